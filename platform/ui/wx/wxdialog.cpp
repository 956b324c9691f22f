// The face of a dialog (its keys, close box and system menu items) and the
// keyboard focus between top-level windows.
#include "ui/wx/wxface.h"

namespace wxface {

namespace {

// The face of a dialog: keys and the close box go to the layer.
class CDialogFace : public wxDialog {
public:
    HWND GetHwnd() const { return m_hWnd; }
    CDialogFace(wxWindow* owner, HWND hWnd, const wxString& title, long style)
        : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style), m_hWnd(hWnd) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CDialogFace::OnPaint, this);
        Bind(wxEVT_CHAR_HOOK, &CDialogFace::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, &CDialogFace::OnClose, this);
        Bind(wxEVT_CONTEXT_MENU, &CDialogFace::OnContextMenu, this);
    }

private:
    // The items the program added to the system menu: the desktop's own
    // title-bar menu cannot take them, so they come up on a right click in
    // the dialog and on Alt+Space.
    bool ShowSystemMenu(wxPoint at) {
        if (!IsWindow(m_hWnd)) return false;
        const std::vector<AFX_MENUITEM> items = AfxWndState(m_hWnd)->sysMenu;
        if (items.empty()) return false;
        wxMenu menu;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].nFlags & MF_SEPARATOR) {
                // The separator parts the program's items from the
                // platform's own, which this menu does not have: none at
                // the ends, none twice.
                size_t n = menu.GetMenuItemCount();
                bool itemFollows = false;
                for (size_t k = i + 1; k < items.size() && !itemFollows; ++k)
                    itemFollows = !(items[k].nFlags & MF_SEPARATOR);
                if (n > 0 && !menu.FindItemByPosition(n - 1)->IsSeparator() && itemFollows) menu.AppendSeparator();
                continue;
            }
            wxMenuItem* item = menu.Append(wxID_HIGHEST + 1 + static_cast<int>(i), Label(items[i].text));
            item->Enable(!(items[i].nFlags & (MF_GRAYED | MF_DISABLED)));
        }
        int chosen = GetPopupMenuSelectionFromUser(menu, at);
        if (chosen == wxID_NONE || !IsWindow(m_hWnd)) return true;
        size_t index = static_cast<size_t>(chosen - wxID_HIGHEST - 1);
        if (index < items.size()) AfxUserSysCommand(m_hWnd, static_cast<UINT>(items[index].nID));
        return true;
    }
    void OnContextMenu(wxContextMenuEvent& e) {
        wxPoint at = e.GetPosition() == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(e.GetPosition());
        if (!ShowSystemMenu(at)) e.Skip();
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxSize sz = GetClientSize();
        if (!IsWindow(m_hWnd)) return;
        CWxDCFace face(sz);
        face.FillRect(CRect(0, 0, sz.x, sz.y), AfxGetUiBackend()->GetSysColor(COLOR_BTNFACE));
        Painting painting;
        AfxPaintWindow(m_hWnd, &face, FALSE);
        dc.DrawBitmap(face.Finish(), 0, 0);
    }
    void OnCharHook(wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_SPACE && e.GetModifiers() == wxMOD_ALT && ShowSystemMenu(wxPoint(0, 0))) return;
        // Tab and Shift+Tab move through the dialog's tab stops as the
        // layer orders them (an edit field reached so has its text
        // selected).
        if (e.GetKeyCode() == WXK_TAB && (e.GetModifiers() == wxMOD_NONE || e.GetModifiers() == wxMOD_SHIFT) &&
            IsWindow(m_hWnd)) {
            AfxUserKey(m_hWnd, VK_TAB, e.GetModifiers() == wxMOD_SHIFT);
            return;
        }
        UINT vk = 0;
        switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: vk = VK_RETURN; break;
        case WXK_ESCAPE: vk = VK_ESCAPE; break;
        case WXK_F1: vk = VK_F1; break;
        default: break;
        }
        if (vk == VK_RETURN) {
            // A multi-line edit field that wants Enter keeps it.
            if (auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus())) {
                if (text->IsMultiLine() && text->IsEditable()) vk = 0;
            }
        }
        if (vk == 0 || e.HasModifiers() || !IsWindow(m_hWnd)) {
            e.Skip();
            return;
        }
        AfxUserKey(m_hWnd, vk);
    }
    void OnClose(wxCloseEvent& e) {
        if (e.CanVeto()) e.Veto();
        if (IsWindow(m_hWnd)) AfxUserClose(m_hWnd);
    }
    HWND m_hWnd;
};

}  // namespace

// Gives a shown top-level window the keyboard, as the platform activates a
// window it shows and the owner of a window that goes. A window manager
// would do it; without one (a bare X server) nobody else does.
void FocusTopLevel(wxWindow* win) {
    if (!win || !win->IsShown() || win->IsBeingDeleted()) return;
    GtkWidget* widget = static_cast<GtkWidget*>(win->GetHandle());
    GdkWindow* gdkwin = widget ? gtk_widget_get_window(widget) : nullptr;
    if (gdkwin && gdk_window_is_viewable(gdkwin)) gdk_window_focus(gdkwin, GDK_CURRENT_TIME);
}

// The window that takes the keyboard when `gone` goes: its owner, else the
// top-level window shown last.
void FocusAfter(wxWindow* gone) {
    wxWindow* owner = gone ? gone->GetParent() : nullptr;
    if (owner && owner->IsShown() && !owner->IsBeingDeleted()) {
        FocusTopLevel(owner);
        return;
    }
    for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetLast(); n; n = n->GetPrevious()) {
        wxWindow* w = n->GetData();
        if (w != gone && w->IsShown() && !w->IsBeingDeleted()) {
            FocusTopLevel(w);
            return;
        }
    }
}

// Every top-level window (dialogs, message boxes, the file chooser) takes
// the keyboard when it comes on screen; menus and tooltips do not.
gboolean FocusOnMap(GSignalInvocationHint*, guint nParams, const GValue* params, gpointer) {
    if (nParams < 1) return TRUE;
    GObject* obj = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(obj)) return TRUE;
    GtkWindow* window = GTK_WINDOW(obj);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_window_get_accept_focus(window))
        return TRUE;
    if (GdkWindow* gdkwin = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_focus(gdkwin, GDK_CURRENT_TIME);
    return TRUE;
}

void CWxBackend::CreateTopLevel(AFX_WNDSTATE* s, WxFace& face) {
    wxWindow* owner = nullptr;
    if (s->owner) {
        if (WxFace* of = FaceOf(AfxHandleOf(s->owner))) owner = of->win;
    }
    long style = wxCLIP_CHILDREN;
    if (s->style & WS_CAPTION) style |= wxCAPTION;
    if (s->style & WS_SYSMENU) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (s->style & WS_MINIMIZEBOX) style |= wxMINIMIZE_BOX;
    if (s->style & WS_MAXIMIZEBOX) style |= wxMAXIMIZE_BOX;
    if (s->style & WS_THICKFRAME) style |= wxRESIZE_BORDER;
    auto* dlg = new CDialogFace(owner, face.hWnd, Label(s->text), style);
    dlg->SetFont(MapFont(s->fontName, s->nFontSize));
    face.win = dlg;
    SetIcon(dlg);
    ApplyRect(s, face);
}

// A dialog that has been disabled (while a dialog or box over it was
// up) has lost its toolkit focus: keys would go to no control, and
// Escape or Enter would do nothing until Tab is pressed. The control
// the layer holds as focused takes it again.
void CWxBackend::RestoreFocusIn(HWND hTop) {
    WxFace* face = FaceOf(hTop);
    if (!face || !face->win || !face->win->IsTopLevel() || !face->win->IsShown()) return;
    AFX_WNDSTATE* s = AfxWndState(hTop);
    if (!s->IsEnabled()) return;
    auto* window = GTK_WINDOW(face->win->GetHandle());
    GtkWidget* has = gtk_window_get_focus(window);
    if (has && gtk_widget_is_sensitive(has) && gtk_widget_get_visible(has)) return;
    WxFace* target = IsWindow(s->hWndFocus) ? FaceOf(s->hWndFocus) : nullptr;
    wxWindow* w = target ? (target->comboEdit ? target->comboEdit : target->win) : nullptr;
    if (w && w->IsShownOnScreen() && w->IsEnabled()) w->SetFocus();
    else face->win->SetFocus();
}

void CWxBackend::RestoreFocusAfterBox(wxWindow* owner) {
    if (auto* d = dynamic_cast<CDialogFace*>(owner)) RestoreFocusIn(d->GetHwnd());
}

}  // namespace wxface
