// The desktop backend on a real X server (a private Xvfb started by this
// program): every dialog of the resource script opens with each control
// where the layer puts it, and is photographed into the build folder; a
// dialog driven by real mouse and keyboard input ends with the expected
// code; message boxes, descriptor watches and painting through CDC work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "res/res.h"
#include "ui/afxwin.h"
#include "ui/wndimpl.h"
#include "ui/wx/wxbackend.h"
#include "xdesktop.h"

namespace fs = std::filesystem;
using xdesktop::XInput;

namespace {

// Width and height from a PNG file's header.
bool PngSize(const fs::path& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    if (h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return false;
    width = (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
    height = (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    return true;
}

CPoint ScreenCenter(CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return r.CenterPoint();
}

// ---------------------------------------------------------------------------

class DesktopDialog : public testing::TestWithParam<UINT> {};

TEST_P(DesktopDialog, OpensWithEveryControlInPlaceAndIsPhotographed) {
    const UINT id = GetParam();
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(id, nullptr));
    dlg.ShowWindow(SW_SHOW);
    AFX_WNDSTATE* s = dlg.GetState();
    ASSERT_NE(s, nullptr);
    const AFX_DLGTEMPLATE* tmpl = AfxFindDialogTemplate(id);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(s->children.size(), tmpl->items.size());

    // Sample content, so that the photograph shows lines laid out at tab
    // stops as the export and import dialogs set them.
    for (AFX_WNDSTATE* c : s->children) {
        CWnd* w = CWnd::FromHandle(AfxHandleOf(c));
        if (c->kind == AFX_KIND_LISTBOX) {
            int stops[2] = {90, 95};
            w->SendMessage(LB_SETTABSTOPS, 2, (LPARAM)stops);
            for (const char* line : {"DEPT.\tM", "GR.\tGAPI", "NPHI.\tV/V"})
                w->SendMessage(LB_ADDSTRING, 0, (LPARAM)line);
        } else if (c->kind == AFX_KIND_EDIT && (c->style & ES_MULTILINE)) {
            int stops[2] = {70, 95};
            w->SendMessage(EM_SETTABSTOPS, 2, (LPARAM)stops);
            w->SetWindowText("UWI\t100/01-02-003-04W5/00\r\nWell Name\tDEMO 1\r\nCompany\tVELTRANO");
        }
    }

    fs::path dir = VEXO_SCREENSHOT_DIR;
    fs::create_directories(dir);
    fs::path png = dir / ("dialog-" + std::to_string(id) + ".png");
    fs::remove(png);
    ASSERT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, png.string().c_str()));

    // The face's client area is the model's, and so is every visible
    // control's place (a drop-down combo box is as high as its field).
    CRect client;
    ASSERT_TRUE(AfxGetFaceRect(dlg.m_hWnd, &client));
    EXPECT_EQ(client.Width(), s->ClientRect().Width());
    EXPECT_EQ(client.Height(), s->ClientRect().Height());
    for (AFX_WNDSTATE* c : s->children) {
        if (!c->IsVisible()) continue;
        CRect face;
        ASSERT_TRUE(AfxGetFaceRect(AfxHandleOf(c), &face)) << c->nID;
        EXPECT_EQ(face.left, c->rect.left) << "control " << c->nID;
        EXPECT_EQ(face.top, c->rect.top) << "control " << c->nID;
        EXPECT_EQ(face.Width(), c->rect.Width()) << "control " << c->nID;
        if (c->kind != AFX_KIND_COMBOBOX || (c->style & 3) == CBS_SIMPLE) {
            EXPECT_EQ(face.Height(), c->rect.Height()) << "control " << c->nID;
        }
    }

    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(png, w, h));
    EXPECT_EQ(w, client.Width());
    EXPECT_EQ(h, client.Height());
    dlg.DestroyWindow();
}

std::vector<UINT> AllDialogIds() {
    std::vector<UINT> ids;
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs) ids.push_back(d.nID);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(ResourceScript, DesktopDialog, testing::ValuesIn(AllDialogIds()),
                         [](const testing::TestParamInfo<UINT>& info) { return std::to_string(info.param); });

// The null-value dialog, driven by the mouse and the keyboard: a click into
// the edit field, a typed digit, Enter for the default button.
class CNullValueDlg : public CDialog {
public:
    CNullValueDlg() : CDialog(111) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        edit = ScreenCenter(*GetDlgItem(1046));
        ready = true;
        return TRUE;
    }
    CString typed;
    void OnOK() override {
        GetDlgItemText(1046, typed);
        CDialog::OnOK();
    }
    CPoint edit;
    std::atomic<bool> ready{false};
};

TEST(DesktopInput, ClickAndKeysEndTheDialogThroughItsDefaultButton) {
    CNullValueDlg dlg;
    std::thread user([&dlg] {
        XInput in;
        if (!in.ok()) return;
        for (int i = 0; i < 200 && !dlg.ready; ++i) XInput::Pause(25);
        XInput::Pause(800);
        in.PointAt(dlg.edit.x, dlg.edit.y);
        in.Click(dlg.edit.x, dlg.edit.y);
        in.Key(XK_7);
        in.Key(XK_Return);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_STREQ(dlg.typed, "7");
}

// The log chooser: a click on the first line of its sorted list selects
// that line in the window model; Enter ends the dialog.
class CPickDlg : public CDialog {
public:
    CPickDlg() : CDialog(115) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* list = static_cast<CListBox*>(GetDlgItem(1035));
        list->AddString("LOG-B");
        list->AddString("LOG-A");
        CRect r;
        list->GetWindowRect(&r);
        firstLine = CPoint(r.left + 20, r.top + 8);
        ready = true;
        return TRUE;
    }
    void OnOK() override {
        auto* list = static_cast<CListBox*>(GetDlgItem(1035));
        if (list->GetCurSel() >= 0) list->GetText(list->GetCurSel(), chosen);
        CDialog::OnOK();
    }
    CPoint firstLine;
    CString chosen;
    std::atomic<bool> ready{false};
};

TEST(DesktopInput, ClickInAListSelectsTheLineInTheModel) {
    CPickDlg dlg;
    std::thread user([&dlg] {
        XInput in;
        if (!in.ok()) return;
        for (int i = 0; i < 200 && !dlg.ready; ++i) XInput::Pause(25);
        XInput::Pause(800);
        in.PointAt(dlg.firstLine.x, dlg.firstLine.y);
        in.Click(dlg.firstLine.x, dlg.firstLine.y);
        in.Key(XK_Return);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_STREQ(dlg.chosen, "LOG-A");
}

TEST(DesktopInput, MessageBoxAnswersWithTheButtonPressed) {
    std::thread user([] {
        XInput in;
        if (!in.ok()) return;
        XInput::Pause(1200);
        // With no window to own it, the box stands in the middle of the screen.
        in.PointAt(640, 512);
        in.Key(XK_Return);
    });
    int answer = AfxMessageBox("LAS File Created", MB_OK | MB_ICONINFORMATION);
    user.join();
    EXPECT_EQ(answer, IDOK);
}

// The save form of the file dialog: a name typed into it comes back as a
// path in the folder it opened on, with the default extension added.
TEST(DesktopInput, FileDialogReturnsTheTypedName) {
    fs::path dir = fs::temp_directory_path() / ("wx-filedlg-" + std::to_string(getpid()));
    fs::create_directories(dir);
    AFX_FILEDIALOG_PARAMS p;
    p.bOpenFileDialog = FALSE;
    p.strTitle = "Choose LAS filename";
    p.strDefExt = "las";
    p.strFileName = "*.las";
    p.strInitialDir = dir.string().c_str();
    p.strFilter = "LAS files (*.las) | *.las ||";
    p.dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The chooser takes a while to come up the first time: the name is
    // typed again (over whatever the field holds) until the dialog answers.
    std::atomic<bool> answered{false};
    std::thread user([&answered] {
        XInput in;
        if (!in.ok()) return;
        for (int round = 0; round < 20 && !answered; ++round) {
            XInput::Pause(1500);
            if (answered) break;
            in.PointAt(400, 300);
            in.SelectAll();
            for (KeySym k : {XK_w, XK_e, XK_l, XK_l, XK_1}) in.Key(k);
            in.Key(XK_Return);
        }
    });
    BOOL ok = AfxGetDesktopBackend()->FileDialog(p);
    answered = true;
    user.join();
    EXPECT_TRUE(ok);
    EXPECT_STREQ(p.strPathName, (dir / "well1.las").string().c_str());
    fs::remove_all(dir);
}

// A window of a registered class paints itself through CDC; what it draws
// reaches the screen, also while the program is busy (UpdateWindow).
class CSolidBar : public CWnd {
public:
    COLORREF colour = RGB(255, 0, 0);
    int paints = 0;
protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, colour);
        ++paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSolidBar, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DesktopPaint, RegisteredClassPaintsThroughCDC) {
    WNDCLASS wc{};
    wc.lpszClassName = "DesktopTestBar";
    AfxRegisterClass(&wc);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(10400, nullptr));
    CRect place;
    dlg.GetDlgItem(1000)->GetWindowRect(&place);
    dlg.ScreenToClient(&place);
    CSolidBar bar;
    ASSERT_TRUE(bar.Create("DesktopTestBar", "", WS_CHILD | WS_VISIBLE, place, &dlg, 4711));
    CPoint centre = place.CenterPoint();
    COLORREF seen = 0;
    ASSERT_TRUE(AfxGetScreenPixel(dlg.m_hWnd, centre, &seen));
    EXPECT_EQ(seen, RGB(255, 0, 0));
    EXPECT_GT(bar.paints, 0);

    // Busy: no loop runs, only UpdateWindow.
    bar.colour = RGB(0, 0, 255);
    bar.Invalidate();
    bar.UpdateWindow();
    int paints = bar.paints;
    EXPECT_GT(paints, 1);
    ASSERT_TRUE(AfxGetScreenPixel(dlg.m_hWnd, centre, &seen));
    EXPECT_EQ(seen, RGB(0, 0, 255));
    bar.DestroyWindow();
    dlg.DestroyWindow();
}

TEST(DesktopLoop, WatchedDescriptorCallsBackFromTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CUiBackend* backend = AfxGetDesktopBackend();
    ASSERT_NE(backend, nullptr);
    int calls = 0;
    UINT_PTR watch = backend->WatchFd(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) ++calls;
    });
    ASSERT_NE(watch, 0u);
    backend->PumpMessages();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    for (int i = 0; i < 100 && calls == 0; ++i) {
        backend->PumpMessages();
        XInput::Pause(10);
    }
    EXPECT_EQ(calls, 1);
    backend->UnwatchFd(watch);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    for (int i = 0; i < 10; ++i) backend->PumpMessages();
    EXPECT_EQ(calls, 1);
    close(fds[0]);
    close(fds[1]);
}

// Messages posted while a loop runs are delivered by that loop: a dialog
// that posts itself Cancel from OnInitDialog ends with IDCANCEL.
class CSelfCancellingDlg : public CDialog {
public:
    CSelfCancellingDlg() : CDialog(111) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
};

TEST(DesktopLoop, PostedMessagesReachTheModalLoop) {
    CSelfCancellingDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A modal dialog run from inside another one's loop ends first; the outer
// one then ends with its own code.
class COuterDlg : public CDialog {
public:
    COuterDlg() : CDialog(115) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_USER + 5);
        return TRUE;
    }
    afx_msg LRESULT OnRunInner(WPARAM, LPARAM) {
        CSelfCancellingDlg inner;
        innerCode = inner.DoModal();
        EndDialog(IDOK);
        return 0;
    }
    INT_PTR innerCode = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COuterDlg, CDialog)
    ON_MESSAGE(WM_USER + 5, OnRunInner)
END_MESSAGE_MAP()

TEST(DesktopLoop, NestedModalLoopsEndInnermostFirst) {
    COuterDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.innerCode, IDCANCEL);
}

TEST(DesktopLoop, QuitPostedFromAWatchEndsTheApplicationLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CUiBackend* backend = AfxGetDesktopBackend();
    UINT_PTR watch = backend->WatchFd(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) PostQuitMessage(7);
    });
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    EXPECT_EQ(backend->RunMessageLoop(), 7);
    backend->UnwatchFd(watch);
    AfxResetMessageQueue();
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
