// The loops: a modal dialog's, the application's, and letting pending input
// and posted messages through.
#include "ui/wx/wxface.h"

namespace wxface {

void CWxBackend::RunModalLoop(HWND hDlg) {
    WxFace* face = FaceOf(hDlg);
    if (!face) return;
    AFX_WNDSTATE* s = AfxWndState(hDlg);
    if (s->bModalEnded || AfxIsQuitPosted()) return;
    wxWindow* win = face->win;
    {
        Quiet q(this);
        if (!win->IsShown()) win->Show();
        win->Raise();
    }
    face->disabler = std::make_unique<wxWindowDisabler>(win);
    RestoreFocusIn(hDlg);
    // The control with the focus shows its mark from the start, as a
    // dialog's first control does on the platform.
    gtk_window_set_focus_visible(GTK_WINDOW(win->GetHandle()), TRUE);
    wxGUIEventLoop loop;
    face->modalLoop = &loop;
    m_modalLoops.push_back(&loop);
    AfxDispatchPostedMessages();
    if (!s->bModalEnded && !AfxIsQuitPosted()) loop.Run();
    m_modalLoops.pop_back();
    if (WxFace* f = FaceOf(hDlg)) {
        f->modalLoop = nullptr;
        f->disabler.reset();
    }
}

void CWxBackend::EndModalLoop(HWND hDlg) {
    WxFace* face = FaceOf(hDlg);
    if (face && face->modalLoop && face->modalLoop->IsRunning()) face->modalLoop->ScheduleExit(0);
}

void CWxBackend::PumpMessages() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    } else {
        wxEventLoopGuarantor guarantor;
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    }
    AfxDispatchPostedMessages();
}

int CWxBackend::RunMessageLoop() {
    AfxDispatchPostedMessages();
    if (!AfxIsQuitPosted()) {
        wxGUIEventLoop loop;
        m_mainLoop = &loop;
        loop.Run();
        m_mainLoop = nullptr;
    }
    return AfxGetQuitCode();
}

void CWxBackend::Wake() {
    if (m_bWakePending) return;
    m_bWakePending = true;
    wxTheApp->CallAfter([this] {
        m_bWakePending = false;
        AfxDispatchPostedMessages();
        if (AfxIsQuitPosted()) {
            // A quit ends every loop: the modal ones from the innermost
            // out, then the application's.
            for (auto it = m_modalLoops.rbegin(); it != m_modalLoops.rend(); ++it)
                if ((*it)->IsRunning()) (*it)->ScheduleExit(0);
            if (m_mainLoop && m_mainLoop->IsRunning()) m_mainLoop->ScheduleExit(0);
        }
    });
    wxWakeUpIdle();
}

void CWxBackend::YieldUi() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
    } else {
        wxEventLoopGuarantor guarantor;
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
    }
}

}  // namespace wxface
