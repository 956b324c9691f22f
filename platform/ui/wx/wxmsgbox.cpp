// The platform's message boxes on the desktop.
#include "ui/wx/wxface.h"

namespace wxface {

namespace {

// A message box as the platform has it: its icon, its text and its buttons
// in the platform's order, the default one (MB_DEFBUTTONn) with the focus.
// Enter presses the button with the focus; Escape and the close box give
// what AfxMessageBoxCancelAnswer says, and nothing at all in a box whose
// buttons are all choices (Yes/No, Abort/Retry/Ignore), which only a
// button answers.
class CMessageBoxFace : public wxDialog {
public:
    CMessageBoxFace(wxWindow* owner, const wxString& text, const wxString& caption, UINT nType)
        : m_nCancel(AfxMessageBoxCancelAnswer(nType)) {
        long style = wxCAPTION;
        if (m_nCancel) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
        Create(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, style);
        // Escape and the close box are this box's own business.
        SetEscapeId(wxID_NONE);
        auto* body = new wxBoxSizer(wxHORIZONTAL);
        wxArtID art;
        switch (nType & MB_ICONMASK) {
        case MB_ICONHAND: art = wxART_ERROR; break;
        case MB_ICONQUESTION: art = wxART_QUESTION; break;
        case MB_ICONEXCLAMATION: art = wxART_WARNING; break;
        case MB_ICONASTERISK: art = wxART_INFORMATION; break;
        default: break;
        }
        if (!art.empty()) {
            wxBitmap bmp = wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX);
            if (bmp.IsOk()) body->Add(new wxStaticBitmap(this, wxID_ANY, bmp), 0, wxALL, 10);
        }
        auto* label = new wxStaticText(this, wxID_ANY, wxString());
        label->SetLabelText(text);
        label->Wrap(wxGetDisplaySize().x / 2);
        body->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 12);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        const int def = AfxMessageBoxDefaultButton(nType);
        wxButton* first = nullptr;
        for (int id : AfxMessageBoxButtons(nType)) {
            auto* b = new wxButton(this, wxID_ANY, ButtonLabel(id));
            b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Answer(id); });
            m_buttons.emplace_back(b, id);
            row->Add(b, 0, wxLEFT | wxRIGHT, 4);
            if (!first) first = b;
            if (id == def) m_default = b;
        }
        if (!m_default) m_default = first;
        auto* all = new wxBoxSizer(wxVERTICAL);
        all->Add(body, 1, wxEXPAND);
        all->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 10);
        SetSizerAndFit(all);
        if (owner) CentreOnParent();
        else Centre(wxBOTH);
        m_default->SetDefault();
        m_default->SetFocus();
        Bind(wxEVT_CHAR_HOOK, &CMessageBoxFace::OnKey, this);
        Bind(wxEVT_CLOSE_WINDOW, &CMessageBoxFace::OnClose, this);
    }

private:
    static wxString ButtonLabel(int id) {
        switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "&Abort";
        case IDRETRY: return "&Retry";
        case IDIGNORE: return "&Ignore";
        case IDYES: return "&Yes";
        case IDNO: return "&No";
        default: return wxString();
        }
    }
    void Answer(int id) {
        if (IsModal()) EndModal(id);
    }
    void OnKey(wxKeyEvent& e) {
        switch (e.GetKeyCode()) {
        case WXK_ESCAPE:
            if (m_nCancel) Answer(m_nCancel);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            wxWindow* focus = wxWindow::FindFocus();
            for (const auto& [button, id] : m_buttons)
                if (button == focus) {
                    Answer(id);
                    return;
                }
            for (const auto& [button, id] : m_buttons)
                if (button == m_default) Answer(id);
            return;
        }
        default: e.Skip();
        }
    }
    void OnClose(wxCloseEvent& e) {
        if (m_nCancel) Answer(m_nCancel);
        else if (e.CanVeto()) e.Veto();
    }

    int m_nCancel;
    wxButton* m_default = nullptr;
    std::vector<std::pair<wxButton*, int>> m_buttons;
};

}  // namespace

int CWxBackend::ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, UINT nType) {
    CMessageBoxFace dlg(owner, text, caption, nType);
    const int r = static_cast<int>(dlg.ShowModal());
    FocusAfter(&dlg);
    RestoreFocusAfterBox(owner);
    return r;
}

int CWxBackend::MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    wxWindow* owner = OwnerWindow(hWndOwner);
    EndWaitForBox wait(this);
    const int r = ShowBox(owner, Label(lpszText), Label(lpszCaption), nType);
    const std::vector<int> buttons = AfxMessageBoxButtons(nType);
    // Only a button's answer comes back; a box ended otherwise gives
    // what Escape gives, else its last button ("No", "Ignore"), never
    // the one that goes ahead.
    if (std::find(buttons.begin(), buttons.end(), r) != buttons.end()) return r;
    const int cancel = AfxMessageBoxCancelAnswer(nType);
    return cancel ? cancel : buttons.back();
}

}  // namespace wxface
