// The desktop face of the window layer, built on wxWidgets 3.2 (GTK 3).
//
// Every window record gets a wx window: dialogs become wxDialog, controls
// the matching native control, windows of registered classes a plain
// wxWindow that paints through the layer (WM_PAINT with a CDC). The records
// stay the truth: the face shows them (OnCreate/OnChange) and reports what
// the user does through the Afx*User* entry points, which update the record
// and notify the program. Changes the face makes itself while showing a
// record are not reported back (m_nQuiet).
#include "ui/wx/wxbackend.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/fontutil.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "ui/afxwin.h"

namespace {

// ---------------------------------------------------------------------------
// Texts

// The layer's texts are bytes: UTF-8 from the database, the file system and
// what the user types here. They are shown as UTF-8 whatever the process's
// locale (the toolkit keeps the C locale); bytes that are not UTF-8 (a file
// written in a Windows code page) are shown one character per byte rather
// than not at all.
wxString FromBytes(const char* p, size_t n) {
    if (n == 0) return wxString();
    wxString text = wxString::FromUTF8(p, n);
    return text.empty() ? wxString(p, wxConvISO8859_1, n) : text;
}

wxString Label(const CString& s) { return FromBytes(s.GetString(), static_cast<size_t>(s.GetLength())); }

// ---------------------------------------------------------------------------
// Fonts and pictures

// The dialog fonts of the resource script are Windows faces; they are shown
// in the desktop's sans-serif face at the same point size.
wxFont MapFont(LPCSTR lpszFace, int nPointSize) {
    if (nPointSize <= 0) nPointSize = 8;
    CString face(lpszFace ? lpszFace : "");
    wxFontInfo info(nPointSize);
    if (face.CompareNoCase("Courier") == 0 || face.CompareNoCase("Courier New") == 0 ||
        face.CompareNoCase("Fixedsys") == 0)
        info.Family(wxFONTFAMILY_TELETYPE);
    else if (face.CompareNoCase("Times New Roman") == 0 || face.CompareNoCase("MS Serif") == 0)
        info.Family(wxFONTFAMILY_ROMAN);
    else
        info.Family(wxFONTFAMILY_SWISS);
    return wxFont(info);
}

wxFont MapLogFont(const LOGFONT& lf) {
    int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    if (px == 0) px = 13;
    wxFontInfo info(wxSize(0, px));
    CString face(lf.lfFaceName);
    if ((lf.lfPitchAndFamily & 0xF0) == 0x30 || face.CompareNoCase("Courier New") == 0)
        info.Family(wxFONTFAMILY_TELETYPE);
    else if ((lf.lfPitchAndFamily & 0xF0) == 0x10)
        info.Family(wxFONTFAMILY_ROMAN);
    else
        info.Family(wxFONTFAMILY_SWISS);
    if (lf.lfWeight >= 600) info.Bold();
    if (lf.lfItalic) info.Italic();
    if (lf.lfUnderline) info.Underlined();
    return wxFont(info);
}

wxColour Colour(COLORREF cr) { return wxColour(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

// A bitmap resource as a wx image; pixels of the mask colour become
// transparent when bMask is set.
wxImage ImageOf(const AFX_BITMAP& bmp, BOOL bMask, COLORREF crMask) {
    wxImage img(bmp.cx, bmp.cy, false);
    if (bMask) img.InitAlpha();
    for (int y = 0; y < bmp.cy; ++y)
        for (int x = 0; x < bmp.cx; ++x) {
            COLORREF c = bmp.pixels[static_cast<size_t>(y) * bmp.cx + x];
            img.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
            if (bMask) img.SetAlpha(x, y, (c & 0xFFFFFF) == (crMask & 0xFFFFFF) ? 0 : 255);
        }
    return img;
}

// ---------------------------------------------------------------------------
// Drawing surface over a wx bitmap (painting is double-buffered, so that
// InvertRect can read back what was drawn).

class CWxDCFace : public CDCFace {
public:
    explicit CWxDCFace(const wxSize& size) : m_bmp(wxMax(size.x, 1), wxMax(size.y, 1), 24) {
        m_dc.SelectObject(m_bmp);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
    }
    ~CWxDCFace() override { m_dc.SelectObject(wxNullBitmap); }

    const wxBitmap& Finish() {
        m_dc.SelectObject(wxNullBitmap);
        return m_bmp;
    }

    CSize GetSize() override { return CSize(m_bmp.GetWidth(), m_bmp.GetHeight()); }
    void FillRect(const RECT& rc, COLORREF color) override {
        m_dc.SetPen(*wxTRANSPARENT_PEN);
        m_dc.SetBrush(wxBrush(Colour(color)));
        m_dc.DrawRectangle(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    }
    void InvertRect(const RECT& rc) override {
        CRect r(rc);
        r.IntersectRect(r, CRect(0, 0, m_bmp.GetWidth(), m_bmp.GetHeight()));
        if (r.IsRectEmpty()) return;
        m_dc.SelectObject(wxNullBitmap);
        wxImage img = m_bmp.ConvertToImage();
        unsigned char* p = img.GetData();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                unsigned char* px = p + 3 * (static_cast<size_t>(y) * img.GetWidth() + x);
                px[0] = 255 - px[0];
                px[1] = 255 - px[1];
                px[2] = 255 - px[2];
            }
        m_bmp = wxBitmap(img, 24);
        m_dc.SelectObject(m_bmp);
    }
    void DrawText(int x, int yTop, LPCSTR lpsz, int nCount, const LOGFONT& font, COLORREF color,
                  const RECT& rcClip) override {
        wxDCClipper clip(m_dc, wxRect(rcClip.left, rcClip.top, rcClip.right - rcClip.left,
                                      rcClip.bottom - rcClip.top));
        m_dc.SetFont(MapLogFont(font));
        m_dc.SetTextForeground(Colour(color));
        m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        m_dc.DrawText(FromBytes(lpsz, static_cast<size_t>(nCount)), x, yTop);
    }
    CSize MeasureText(LPCSTR lpsz, int nCount, const LOGFONT& font) override {
        m_dc.SetFont(MapLogFont(font));
        wxSize s = m_dc.GetTextExtent(FromBytes(lpsz, static_cast<size_t>(nCount)));
        if (nCount == 0) s.x = 0;
        if (s.y == 0) s.y = m_dc.GetCharHeight();
        return CSize(s.x, s.y);
    }
    void GetTextMetrics(const LOGFONT& font, TEXTMETRIC* ptm) override {
        m_dc.SetFont(MapLogFont(font));
        wxFontMetrics fm = m_dc.GetFontMetrics();
        *ptm = TEXTMETRIC{};
        ptm->tmHeight = fm.height;
        ptm->tmAscent = fm.ascent;
        ptm->tmDescent = fm.descent;
        ptm->tmInternalLeading = fm.internalLeading;
        ptm->tmExternalLeading = fm.externalLeading;
        ptm->tmAveCharWidth = fm.averageWidth;
        ptm->tmMaxCharWidth = m_dc.GetTextExtent("W").x;
        ptm->tmWeight = font.lfWeight ? font.lfWeight : 400;
    }
    void DrawBitmap(int x, int y, const AFX_BITMAP& bmp, int xSrc, int ySrc, int cx, int cy, BOOL bMask,
                    COLORREF crMask, const RECT& rcClip) override {
        wxDCClipper clip(m_dc, wxRect(rcClip.left, rcClip.top, rcClip.right - rcClip.left,
                                      rcClip.bottom - rcClip.top));
        wxImage img = ImageOf(bmp, bMask, crMask);
        wxRect src(xSrc, ySrc, cx, cy);
        src.Intersect(wxRect(0, 0, bmp.cx, bmp.cy));
        if (src.IsEmpty()) return;
        m_dc.DrawBitmap(wxBitmap(img.GetSubImage(src)), x, y, bMask != FALSE);
    }

private:
    wxBitmap m_bmp;
    wxMemoryDC m_dc;
};

// ---------------------------------------------------------------------------
// Faces

class CWxBackend;
CWxBackend* g_pBackend = nullptr;

// How deep the face is in painting through the layer (WM_PAINT handlers
// run inside the toolkit's drawing, which must not be started again).
int g_nPainting = 0;
struct Painting {
    Painting() { ++g_nPainting; }
    ~Painting() { --g_nPainting; }
};

// What the backend keeps about one window (in AFX_WNDSTATE::pFace).
struct WxFace {
    HWND hWnd = nullptr;
    wxWindow* win = nullptr;          // the face itself (a panel for a simple combo box)
    wxTextCtrl* comboEdit = nullptr;  // simple combo box: its edit field
    wxListBox* comboList = nullptr;   // and its list
    std::map<AFX_TREEITEM*, wxTreeItemId> treeItems;
    std::unique_ptr<wxImageList> images;
    wxEventLoopBase* modalLoop = nullptr;
    std::unique_ptr<wxWindowDisabler> disabler;
    // A multiple-selection list: its last press (time and row), which a
    // second press on the same row within the double-click time completes.
    guint32 lastPressTime = 0;
    int lastPressRow = -1;
    bool bMapAwaited = false;    // a top-level window shown: its mapping has been waited for
    bool bLayoutPending = true;  // a top-level window: something in it changed its layout since drawn
};

WxFace* FaceOf(HWND hWnd) {
    return hWnd && IsWindow(hWnd) ? static_cast<WxFace*>(AfxWndState(hWnd)->pFace) : nullptr;
}

// Painting child window of a registered class: the layer paints it.
class CPaintedWindow : public wxWindow {
public:
    CPaintedWindow(wxWindow* parent, HWND hWnd, const wxRect& rc, long style)
        : wxWindow(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), style), m_hWnd(hWnd) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPaintedWindow::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (!IsWindow(m_hWnd)) return;
        Painting painting;
        CWxDCFace face(GetClientSize());
        AfxPaintWindow(m_hWnd, &face, TRUE);
        dc.DrawBitmap(face.Finish(), 0, 0);
    }
    HWND m_hWnd;
};

// A progress bar drawn here, so that its bar colour shows (native GTK bars
// take the theme's colour only).
class CProgressFace : public wxWindow {
public:
    CProgressFace(wxWindow* parent, HWND hWnd, const wxRect& rc, long style)
        : wxWindow(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), style), m_hWnd(hWnd) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CProgressFace::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (!IsWindow(m_hWnd)) return;
        const AFX_WNDSTATE* s = AfxWndState(m_hWnd);
        wxSize sz = GetClientSize();
        COLORREF bk = s->crBarBk == CLR_DEFAULT ? RGB(0xF0, 0xF0, 0xF0) : s->crBarBk;
        COLORREF bar = s->crBar == CLR_DEFAULT ? RGB(0x06, 0xB0, 0x25) : s->crBar;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(Colour(bk)));
        dc.DrawRectangle(0, 0, sz.x, sz.y);
        int range = s->nRangeMax - s->nRangeMin;
        int pos = s->nPos - s->nRangeMin;
        if (range > 0 && pos > 0) {
            int w = static_cast<int>(static_cast<long long>(sz.x) * wxMin(pos, range) / range);
            dc.SetBrush(wxBrush(Colour(bar)));
            dc.DrawRectangle(0, 0, w, sz.y);
        }
    }
    HWND m_hWnd;
};

// A static text with a sunken edge (SS_SUNKEN): GTK labels draw no border,
// so this one draws the edge and its text itself.
class CSunkenText : public wxWindow {
public:
    CSunkenText(wxWindow* parent, const wxRect& rc, int align)
        : wxWindow(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE), m_align(align) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CSunkenText::OnPaint, this);
    }
    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) {
        if (text == m_text) return;
        m_text = text;
        Refresh(false);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxSize sz = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
        dc.DrawRectangle(0, 0, sz.x, sz.y);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(0, 0, sz.x - 1, 0);
        dc.DrawLine(0, 0, 0, sz.y - 1);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(sz.x - 1, 0, sz.x - 1, sz.y);
        dc.DrawLine(0, sz.y - 1, sz.x, sz.y - 1);
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
        dc.DrawLabel(m_text, wxRect(2, 0, sz.x - 4, sz.y), m_align | wxALIGN_TOP);
    }
    wxString m_text;
    int m_align;
};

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

// Text of a list line with its tabs laid out at the list's tab stops (a
// list without LBS_USETABSTOPS shows a tab as a blank).
wxString ExpandTabs(const AFX_WNDSTATE* s, wxWindow* win, const CString& text) {
    if (text.Find('\t') < 0) return Label(text);
    if (s->kind != AFX_KIND_LISTBOX || !(s->style & LBS_USETABSTOPS)) {
        wxString plain = Label(text);
        plain.Replace("\t", " ");
        return plain;
    }
    wxClientDC dc(win);
    dc.SetFont(win->GetFont());
    CSize base = s->parent ? s->parent->baseUnits : CSize(6, 13);
    if (base.cx <= 0) base.cx = 6;
    std::vector<int> stops;
    for (int t : s->tabStops) stops.push_back(t * base.cx / 4);
    wxString out;
    int spaceW = wxMax(dc.GetTextExtent(" ").x, 1);
    // A tab is one byte in every encoding the texts come in: the pieces
    // between tabs are converted whole.
    for (int start = 0;;) {
        int tab = text.Find('\t', start);
        int end = tab < 0 ? text.GetLength() : tab;
        out += FromBytes(text.GetString() + start, static_cast<size_t>(end - start));
        if (tab < 0) break;
        start = tab + 1;
        int w = dc.GetTextExtent(out).x;
        int next = -1;
        for (int stop : stops)
            if (stop > w) {
                next = stop;
                break;
            }
        if (next < 0) {
            int every = (stops.size() == 1 ? stops[0] : 8 * base.cx);
            if (every <= 0) every = 8 * base.cx;
            next = (w / every + 1) * every;
        }
        do out += ' ';
        while (dc.GetTextExtent(out).x + spaceW / 2 < next);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Keyboard focus between windows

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

// ---------------------------------------------------------------------------
// Message boxes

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

// ---------------------------------------------------------------------------
// The backend

// The length of a scroll bar control's arrows, as kCompactCss sizes them.
constexpr int kArrowPx = 16;

class CWxBackend : public CUiBackend {
public:
    LPCSTR GetName() const override { return "desktop"; }

    CSize GetScreenSize() override {
        wxSize s = wxGetDisplaySize();
        return CSize(s.x, s.y);
    }

    CSize GetDialogBaseUnits(LPCSTR lpszFace, int nPointSize) override {
        CString key;
        key.Format("%s/%d", lpszFace ? lpszFace : "", nPointSize);
        auto it = m_baseUnits.find(key.str());
        if (it != m_baseUnits.end()) return it->second;
        wxBitmap bmp(8, 8);
        wxMemoryDC dc(bmp);
        dc.SetFont(MapFont(lpszFace, nPointSize));
        // The platform's rule: the average width of the 52 letters, rounded,
        // and the font's height.
        wxSize ext = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        CSize units((ext.x / 26 + 1) / 2, dc.GetCharHeight());
        m_baseUnits[key.str()] = units;
        return units;
    }

    // Colours of the desktop theme for the classic system colours.
    COLORREF GetSysColor(int nIndex) override {
        wxSystemColour sc;
        switch (nIndex) {
        case COLOR_BTNFACE: sc = wxSYS_COLOUR_BTNFACE; break;
        case COLOR_BTNTEXT: sc = wxSYS_COLOUR_BTNTEXT; break;
        case COLOR_WINDOW: sc = wxSYS_COLOUR_WINDOW; break;
        case COLOR_WINDOWTEXT: sc = wxSYS_COLOUR_WINDOWTEXT; break;
        case COLOR_HIGHLIGHT: sc = wxSYS_COLOUR_HIGHLIGHT; break;
        case COLOR_HIGHLIGHTTEXT: sc = wxSYS_COLOUR_HIGHLIGHTTEXT; break;
        case COLOR_GRAYTEXT: sc = wxSYS_COLOUR_GRAYTEXT; break;
        default: return CUiBackend::GetSysColor(nIndex);
        }
        wxColour c = wxSystemSettings::GetColour(sc);
        return RGB(c.Red(), c.Green(), c.Blue());
    }

    // Without a window manager to ask, top-level windows are placed by
    // their client area: the layer's window rectangle is the client area.
    CRect GetFrameInsets(DWORD, DWORD) override { return CRect(0, 0, 0, 0); }

    // The height of a row as the toolkit's lists draw it: the text cell
    // with its padding and the space between rows (taller than the
    // font's height), so that a page of rows counted with it is visible.
    int GetItemHeight(LPCSTR lpszFace, int nPointSize) override {
        CString key;
        key.Format("%s/%d", lpszFace ? lpszFace : "", nPointSize);
        auto it = m_itemHeights.find(key.str());
        if (it != m_itemHeights.end()) return it->second;
        wxFont font = MapFont(lpszFace, nPointSize);
        wxBitmap bmp(8, 8);
        wxMemoryDC dc(bmp);
        dc.SetFont(font);
        int height = dc.GetCharHeight() + 4;
        GtkWidget* view = gtk_tree_view_new();
        g_object_ref_sink(view);
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        g_object_ref_sink(cell);
        g_object_set(cell, "font-desc", font.GetNativeFontInfo()->description, "text", "Xg", nullptr);
        gint minimum = 0, natural = 0, separator = 0;
        gtk_cell_renderer_get_preferred_height(cell, view, &minimum, &natural);
        gtk_widget_style_get(view, "vertical-separator", &separator, nullptr);
        g_object_unref(cell);
        g_object_unref(view);
        height = wxMax(height, natural + separator);
        m_itemHeights[key.str()] = height;
        return height;
    }

    // --- windows -----------------------------------------------------------

    void OnCreate(HWND hWnd) override {
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        auto face = std::make_unique<WxFace>();
        face->hWnd = hWnd;
        Quiet q(this);
        if (s->kind == AFX_KIND_DIALOG || !s->IsChild()) {
            CreateTopLevel(s, *face);
        } else {
            WxFace* parent = s->parent ? FaceOf(AfxHandleOf(s->parent)) : nullptr;
            if (!parent || !parent->win) return;
            CreateControl(s, *face, parent->win);
        }
        if (!face->win) return;
        s->pFace = face.release();
        // Everything the record holds, except focus and z-order, which the
        // layer gives when they change.
        Refresh(hWnd, ~0u & ~(AFX_CHANGE_FOCUS | AFX_CHANGE_ZORDER));
    }

    void OnDestroy(HWND hWnd) override {
        WxFace* face = FaceOf(hWnd);
        if (!face) return;
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        s->pFace = nullptr;
        if (face->modalLoop) face->modalLoop->Exit(0);
        face->disabler.reset();
        if (face->win) {
            Quiet q(this);
            // The window may be destroyed from one of its own event handlers
            // (a button that closes its dialog): the wx window goes away when
            // the loop is idle. The layer destroys children before their
            // parent, and they are deleted in that order.
            const bool had = face->win->IsTopLevel() && face->win->IsShown();
            face->win->Hide();
            if (had) FocusAfter(face->win);
            if (face->win->IsTopLevel()) face->win->Destroy();
            else wxTheApp->ScheduleForDestruction(face->win);
        }
        delete face;
    }

    void OnChange(HWND hWnd, UINT nWhat) override { Refresh(hWnd, nWhat); }

    void OnInvalidate(HWND hWnd, BOOL) override {
        if (WxFace* face = FaceOf(hWnd)) face->win->Refresh(false);
    }

    void UpdateWindow(HWND hWnd) override {
        WxFace* face = FaceOf(hWnd);
        if (!face) return;
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        if (!s->bInvalid) return;
        face->win->Refresh(false);
        // Drawn before the caller's work goes on: GTK 3 draws from its loop
        // only, and its loop would let the user's input through as well.
        PaintNow(hWnd);
    }

    // Outside painting, GTK 3 cannot draw on a window. A client surface is
    // a scratch bitmap (measuring works); the window is repainted through
    // WM_PAINT when the surface is released.
    CDCFace* GetClientFace(HWND hWnd) override {
        WxFace* face = FaceOf(hWnd);
        wxSize sz = face ? face->win->GetClientSize() : wxSize(1, 1);
        return new CWxDCFace(sz);
    }
    void ReleaseClientFace(HWND hWnd, CDCFace* pFace) override {
        delete pFace;
        if (WxFace* face = FaceOf(hWnd)) face->win->Refresh(false);
    }

    // --- loops -------------------------------------------------------------

    void RunModalLoop(HWND hDlg) override {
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

    void EndModalLoop(HWND hDlg) override {
        WxFace* face = FaceOf(hDlg);
        if (face && face->modalLoop && face->modalLoop->IsRunning()) face->modalLoop->ScheduleExit(0);
    }

    void PumpMessages() override {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop) {
            if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_ALL);
        } else {
            wxEventLoopGuarantor guarantor;
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
        }
        AfxDispatchPostedMessages();
    }

    int RunMessageLoop() override {
        AfxDispatchPostedMessages();
        if (!AfxIsQuitPosted()) {
            wxGUIEventLoop loop;
            m_mainLoop = &loop;
            loop.Run();
            m_mainLoop = nullptr;
        }
        return AfxGetQuitCode();
    }

    void Wake() override {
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

    // --- standard boxes ----------------------------------------------------

    int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
        wxWindow* owner = OwnerWindow(hWndOwner);
        CMessageBoxFace dlg(owner, Label(lpszText), Label(lpszCaption), nType);
        EndWaitForBox wait(this);
        int r = static_cast<int>(dlg.ShowModal());
        FocusAfter(&dlg);
        RestoreFocusAfterBox(owner);
        const std::vector<int> buttons = AfxMessageBoxButtons(nType);
        // Only a button's answer comes back; a box ended otherwise gives
        // what Escape gives, else its last button ("No", "Ignore"), never
        // the one that goes ahead.
        if (std::find(buttons.begin(), buttons.end(), r) != buttons.end()) return r;
        const int cancel = AfxMessageBoxCancelAnswer(nType);
        return cancel ? cancel : buttons.back();
    }

    BOOL FileDialog(AFX_FILEDIALOG_PARAMS& p) override {
        // "Desc|pattern|Desc|pattern||" -> wx's wildcard, blanks around the
        // patterns dropped.
        std::vector<CString> parts;
        CString rest = p.strFilter;
        while (!rest.IsEmpty()) {
            int bar = rest.Find('|');
            CString part = bar < 0 ? rest : rest.Left(bar);
            rest = bar < 0 ? CString() : rest.Mid(bar + 1);
            parts.push_back(part);
        }
        wxString wildcard;
        int pairs = 0;
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            CString desc = parts[i], pattern = parts[i + 1];
            desc.TrimLeft();
            desc.TrimRight();
            pattern.TrimLeft();
            pattern.TrimRight();
            if (desc.IsEmpty() && pattern.IsEmpty()) break;
            if (pairs++) wildcard += "|";
            wildcard += Label(desc) + "|" + Label(pattern);
        }
        if (wildcard.empty()) wildcard = wxFileSelectorDefaultWildcardStr;
        long style = p.bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
        if (p.bOpenFileDialog && (p.dwFlags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
        if (p.dwFlags & OFN_ALLOWMULTISELECT) style |= wxFD_MULTIPLE;
        // The question whether to replace a file is asked here, once the
        // default extension is on the name, so that every name that ends up
        // naming an existing file is asked about (the chooser's own question
        // sees the name as typed, without the extension).
        const bool askReplace = !p.bOpenFileDialog && (p.dwFlags & OFN_OVERWRITEPROMPT);
        // A name with wildcards is a filter on the platform, not a name.
        CString name = p.strFileName;
        if (name.FindOneOf("*?") >= 0) name.Empty();
        wxString title = p.strTitle.IsEmpty() ? wxString(p.bOpenFileDialog ? "Open" : "Save As")
                                              : Label(p.strTitle);
        wxWindow* owner = OwnerWindow(p.hWndOwner);
        wxString dir = Label(p.strInitialDir), fileName = Label(name);
        int filterIndex = pairs > 0 && p.nFilterIndex >= 1 && p.nFilterIndex <= pairs ? p.nFilterIndex - 1 : -1;
        EndWaitForBox wait(this);
        for (;;) {
            wxFileDialog dlg(owner, title, dir, fileName, wildcard, style);
            if (filterIndex >= 0) dlg.SetFilterIndex(filterIndex);
            const int answer = dlg.ShowModal();
            FocusAfter(&dlg);
            RestoreFocusAfterBox(dlg.GetParent());
            if (answer != wxID_OK) return FALSE;
            wxString path = dlg.GetPath();
            if (!p.bOpenFileDialog && !p.strDefExt.IsEmpty()) {
                wxString base = path.AfterLast('/');
                if (!base.Contains(".")) path += "." + Label(p.strDefExt);
            }
            filterIndex = dlg.GetFilterIndex();
            if (askReplace && wxFileExists(path)) {
                // No: the chooser again, on the same folder and name.
                CMessageBoxFace ask(owner, path.AfterLast('/') + " already exists.\nDo you want to replace it?",
                                    "Confirm Save As", MB_YESNO | MB_ICONEXCLAMATION);
                const int replace = static_cast<int>(ask.ShowModal());
                FocusAfter(&ask);
                RestoreFocusAfterBox(owner);
                if (replace != IDYES) {
                    dir = path.BeforeLast('/');
                    fileName = path.AfterLast('/');
                    continue;
                }
            }
            p.strPathName = CString(path.utf8_str().data());
            p.nFilterIndexChosen = filterIndex + 1;
            return TRUE;
        }
    }

    // --- cursor and descriptors -----------------------------------------------

    void SetWaitCursor(BOOL bWait) override {
        if (bWait) {
            ++m_nWait;
            wxBeginBusyCursor();
        } else if (m_nWait > 0) {
            --m_nWait;
            wxEndBusyCursor();
        }
    }

    UINT_PTR WatchFd(int fd, std::function<void()> fnReadable) override {
        auto watch = std::make_unique<FdWatch>();
        watch->handler.fn = std::move(fnReadable);
        watch->source.reset(wxEventLoopBase::AddSourceForFD(fd, &watch->handler,
                                                            wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
        if (!watch->source) return 0;
        UINT_PTR id = ++m_nLastWatch;
        m_watches[id] = std::move(watch);
        return id;
    }

    void UnwatchFd(UINT_PTR nWatch) override { m_watches.erase(nWatch); }

    // --- used by the face's event handlers -------------------------------------

    bool IsQuiet() const { return m_nQuiet > 0; }

    // Draws now what the top-level window of hWnd has waiting to be drawn,
    // and lets through nothing but what drawing needs: the X server's word
    // that a window stands on the screen and where, its exposures and
    // property changes. Descriptors and timers are not looked at. So
    // nothing the program takes as input runs in the middle of the work
    // that asked for the drawing (only work asks for it: the thread does
    // not return to a loop until the work ends). What the user pressed
    // meanwhile (keys, buttons, the wheel) and the window manager's close
    // requests are ignored, as a busy program ignores them: held until
    // the work ends they would act on whatever comes next, the box that
    // tells the work's end. The rest (releases, pointer moves and
    // crossings, focus) waits in the queue for the next loop.
    void PaintNow(HWND hWnd) {
        if (g_nPainting > 0 || !IsWindow(hWnd)) return;  // no drawing inside drawing
        AFX_WNDSTATE* top = AfxWndState(hWnd);
        while (top->parent) top = top->parent;
        WxFace* face = FaceOf(AfxHandleOf(top));
        if (!face || !face->win || !face->win->IsTopLevel() || !face->win->IsShown() || face->win->IsBeingDeleted())
            return;
        GtkWidget* widget = static_cast<GtkWidget*>(face->win->GetHandle());
        GdkDisplay* display = widget ? gtk_widget_get_display(widget) : nullptr;
        if (!display || !GDK_IS_X11_DISPLAY(display)) return;
        // A window just shown is drawn once it stands on the screen, which
        // a window manager may take a moment to do (waited for once).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(face->bMapAwaited ? 0 : 500);
        GdkWindow* gdkwin = nullptr;
        for (;;) {
            // What has come is taken; a window just shown waits for the
            // server's word.
            if (!face->bMapAwaited) gdk_display_sync(display);
            TakeDrawingEvents(display);
            gdkwin = gtk_widget_get_window(widget);
            if (!gdkwin || gdk_window_is_viewable(gdkwin) || std::chrono::steady_clock::now() >= until) break;
            pollfd ready{ConnectionNumber(GDK_DISPLAY_XDISPLAY(display)), POLLIN, 0};
            poll(&ready, 1, 5);
        }
        face->bMapAwaited = true;
        if (!gdkwin || !gdk_window_is_viewable(gdkwin)) return;
        // Lay out what changed size (a button's caption), then draw.
        if (face->bLayoutPending) {
            face->bLayoutPending = false;
            gtk_container_check_resize(GTK_CONTAINER(widget));
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(gdkwin, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        // On the screen, not only sent to it.
        gdk_display_sync(display);
        ValidateControls(top);
    }

    void YieldUi() {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop) {
            if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
        } else {
            wxEventLoopGuarantor guarantor;
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
        }
    }

private:
    // The events that drawing needs (PaintNow handles them at once).
    static bool IsDrawingEvent(GdkEventType type) {
        switch (type) {
        case GDK_EXPOSE:
        case GDK_DAMAGE:
        case GDK_MAP:
        case GDK_UNMAP:
        case GDK_CONFIGURE:
        case GDK_VISIBILITY_NOTIFY:
        case GDK_WINDOW_STATE:
        case GDK_PROPERTY_NOTIFY:
        // Other programs asking for the clipboard are answered.
        case GDK_SELECTION_CLEAR:
        case GDK_SELECTION_REQUEST:
        case GDK_SELECTION_NOTIFY:
        case GDK_OWNER_CHANGE:
        case GDK_SETTING: return true;
        default: return false;
        }
    }
    // What the user presses and the window manager's close request.
    static bool IsPressEvent(GdkEventType type) {
        switch (type) {
        case GDK_KEY_PRESS:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_SCROLL:
        case GDK_TOUCH_BEGIN:
        case GDK_DELETE: return true;
        default: return false;
        }
    }
    // Handles the queued events that drawing needs, drops presses and
    // close requests and puts the others back, in their order (of pointer
    // moves in a row only the last).
    static void TakeDrawingEvents(GdkDisplay* display) {
        std::vector<GdkEvent*> waiting;
        while (GdkEvent* e = gdk_display_get_event(display)) {
            if (IsDrawingEvent(e->type)) gtk_main_do_event(e);
            if (IsDrawingEvent(e->type) || IsPressEvent(e->type)) {
                gdk_event_free(e);
                continue;
            }
            if (e->type == GDK_MOTION_NOTIFY && !waiting.empty() && waiting.back()->type == GDK_MOTION_NOTIFY &&
                waiting.back()->any.window == e->any.window) {
                gdk_event_free(waiting.back());
                waiting.back() = e;
                continue;
            }
            waiting.push_back(e);
        }
        for (GdkEvent* e : waiting) {
            gdk_display_put_event(display, e);
            gdk_event_free(e);
        }
    }
    // After drawing, the controls that the toolkit draws show what their
    // records hold.
    static void ValidateControls(AFX_WNDSTATE* s) {
        for (AFX_WNDSTATE* c : s->children) {
            if (c->kind != AFX_KIND_WINDOW && c->kind != AFX_KIND_DIALOG) {
                c->bInvalid = c->bEraseNeeded = FALSE;
                c->rcInvalid.SetRectEmpty();
            }
            ValidateControls(c);
        }
    }

    struct Quiet {
        explicit Quiet(CWxBackend* b) : p(b) { ++p->m_nQuiet; }
        ~Quiet() { --p->m_nQuiet; }
        CWxBackend* p;
    };
    // A standard box shows the normal cursor while it is up.
    struct EndWaitForBox {
        explicit EndWaitForBox(CWxBackend* b) : p(b), n(b->m_nWait) {
            for (int i = 0; i < n; ++i) wxEndBusyCursor();
        }
        ~EndWaitForBox() {
            for (int i = 0; i < n; ++i) wxBeginBusyCursor();
        }
        CWxBackend* p;
        int n;
    };
    struct FdHandler : wxEventLoopSourceHandler {
        std::function<void()> fn;
        void OnReadWaiting() override { if (fn) fn(); }
        void OnWriteWaiting() override {}
        void OnExceptionWaiting() override { if (fn) fn(); }
    };
    struct FdWatch {
        FdHandler handler;
        std::unique_ptr<wxEventLoopSource> source;
        ~FdWatch() { source.reset(); }
    };

    wxWindow* OwnerWindow(HWND hWnd) {
        if (WxFace* f = FaceOf(hWnd)) return wxGetTopLevelParent(f->win);
        // No owner given: the active window, else the last one shown; never
        // a hidden window or one on its way out.
        wxWindow* active = wxGetActiveWindow();
        if (active && active->IsShown() && !active->IsBeingDeleted()) return active;
        for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetLast(); n; n = n->GetPrevious())
            if (n->GetData()->IsShown() && !n->GetData()->IsBeingDeleted()) return n->GetData();
        return nullptr;
    }

    void CreateTopLevel(AFX_WNDSTATE* s, WxFace& face) {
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

    void SetIcon(wxTopLevelWindow* win) {
        const AFX_BITMAP* icon = AfxFindIconResource(128);
        if (!icon) return;
        wxIcon ic;
        ic.CopyFromBitmap(wxBitmap(ImageOf(*icon, FALSE, 0)));
        win->SetIcon(ic);
    }

    // A line or page of a scroll bar control goes to the layer, and the bar
    // shows the position the layer then holds.
    static void ScrollBy(GtkRange* range, HWND h, int code) {
        if (!g_pBackend || g_pBackend->IsQuiet() || !IsWindow(h)) return;
        int pos = AfxWndState(h)->nScrollMin + static_cast<int>(gtk_range_get_value(range) + 0.5);
        AfxUserScroll(h, code, pos);
        if (IsWindow(h)) g_pBackend->OnChange(h, AFX_CHANGE_VALUE);
    }

    // The arrows at the ends of a scroll bar control (kArrowPx long, as
    // kCompactCss sizes them) scroll by lines, once per click and again and
    // again while the button is held. GTK itself would glide the slider for
    // as long as the button is down, and not at all for a short click.
    struct ArrowRepeat {
        GtkRange* range = nullptr;
        HWND h = nullptr;
        int code = 0;
        guint timer = 0;
    };
    static ArrowRepeat& Repeat() {
        static ArrowRepeat r;
        return r;
    }
    static void StopArrowRepeat() {
        if (Repeat().timer) g_source_remove(Repeat().timer);
        Repeat() = ArrowRepeat{};
    }
    static gboolean ArrowRepeatTick(gpointer first) {
        ArrowRepeat& r = Repeat();
        if (!IsWindow(r.h)) {
            r.timer = 0;
            StopArrowRepeat();
            return G_SOURCE_REMOVE;
        }
        ScrollBy(r.range, r.h, r.code);
        if (first) {
            r.timer = g_timeout_add(50, ArrowRepeatTick, nullptr);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean ScrollArrowPressed(GtkWidget* widget, GdkEventButton* e, gpointer data) {
        if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_PRIMARY) return FALSE;
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL;
        double at = vertical ? e->y : e->x;
        int length = vertical ? a.height : a.width;
        int arrow = std::min(kArrowPx, length / 2);
        int code;
        if (at < arrow) code = SB_LINEUP;
        else if (at >= length - arrow) code = SB_LINEDOWN;
        else return FALSE;  // the trough or the slider: GTK's
        StopArrowRepeat();
        auto* range = GTK_RANGE(widget);
        Repeat() = ArrowRepeat{range, static_cast<HWND>(data), code, 0};
        ScrollBy(range, static_cast<HWND>(data), code);
        if (Repeat().h) Repeat().timer = g_timeout_add(350, ArrowRepeatTick, GINT_TO_POINTER(1));
        return TRUE;
    }
    static gboolean ScrollArrowReleased(GtkWidget*, GdkEventButton* e, gpointer data) {
        if (e->button != GDK_BUTTON_PRIMARY || Repeat().h != data) return FALSE;
        StopArrowRepeat();
        return TRUE;
    }

    // "change-value" of a scroll bar control: steps and pages (the keys) go
    // to the layer as lines and pages (TRUE: GTK leaves the value alone); a
    // jump (the slider dragged) takes its course, and wx reports it as
    // tracking.
    static gboolean ScrollBarStep(GtkRange* range, GtkScrollType scroll, gdouble, gpointer data) {
        HWND h = static_cast<HWND>(data);
        int code;
        switch (scroll) {
        case GTK_SCROLL_STEP_BACKWARD:
        case GTK_SCROLL_STEP_UP:
        case GTK_SCROLL_STEP_LEFT: code = SB_LINEUP; break;
        case GTK_SCROLL_STEP_FORWARD:
        case GTK_SCROLL_STEP_DOWN:
        case GTK_SCROLL_STEP_RIGHT: code = SB_LINEDOWN; break;
        case GTK_SCROLL_PAGE_BACKWARD:
        case GTK_SCROLL_PAGE_UP:
        case GTK_SCROLL_PAGE_LEFT: code = SB_PAGEUP; break;
        case GTK_SCROLL_PAGE_FORWARD:
        case GTK_SCROLL_PAGE_DOWN:
        case GTK_SCROLL_PAGE_RIGHT: code = SB_PAGEDOWN; break;
        case GTK_SCROLL_START: code = SB_TOP; break;
        case GTK_SCROLL_END: code = SB_BOTTOM; break;
        default: return FALSE;
        }
        ScrollBy(range, h, code);
        return TRUE;
    }

    void CreateControl(AFX_WNDSTATE* s, WxFace& face, wxWindow* parent) {
        const DWORD st = s->style;
        wxRect rc(s->rect.left, s->rect.top, s->rect.Width(), s->rect.Height());
        long border = (st & WS_BORDER) ? wxBORDER_SIMPLE : 0;
        if (s->exStyle & WS_EX_CLIENTEDGE) border = wxBORDER_SUNKEN;
        if (s->exStyle & WS_EX_STATICEDGE) border = wxBORDER_THEME;
        // For a tree view and a progress bar a plain border is the theme's
        // frame, as the other controls have.
        const long themeBorder = border == wxBORDER_SIMPLE ? long(wxBORDER_THEME) : border;
        wxWindow* win = nullptr;
        const HWND h = face.hWnd;
        switch (s->kind) {
        case AFX_KIND_BUTTON: {
            UINT type = st & 0xF;
            if (type == BS_GROUPBOX) {
                win = new wxStaticBox(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize());
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                long cs = (type == BS_3STATE || type == BS_AUTO3STATE) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0;
                if (st & BS_LEFTTEXT) cs |= wxALIGN_RIGHT;
                auto* cb = new wxCheckBox(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize(), cs);
                cb->Bind(wxEVT_CHECKBOX, [this, h, cb](wxCommandEvent&) {
                    if (IsQuiet() || !IsWindow(h)) return;
                    AfxUserClick(h);
                    // The layer decides the state (a plain check box does
                    // not toggle itself).
                    if (IsWindow(h)) ShowCheck(AfxWndState(h), cb);
                });
                win = cb;
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                long rs = (st & WS_GROUP) ? wxRB_GROUP : 0;
                auto* rb = new wxRadioButton(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize(), rs);
                rb->Bind(wxEVT_RADIOBUTTON, [this, h](wxCommandEvent&) {
                    if (IsQuiet() || !IsWindow(h)) return;
                    AfxUserClick(h);
                    RefreshSiblingsChecks(h);
                });
                win = rb;
            } else {
                auto* b = new wxButton(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize(), wxBU_EXACTFIT);
                b->Bind(wxEVT_BUTTON, [this, h](wxCommandEvent&) {
                    if (!IsQuiet() && IsWindow(h)) AfxUserClick(h);
                });
                // As on the platform the dialogs come from, a push button
                // with the focus shows as the default (Enter presses it);
                // otherwise the dialog's default push button does.
                auto* widget = static_cast<GtkWidget*>(b->GetHandle());
                gtk_widget_set_can_default(widget, TRUE);
                gtk_widget_set_receives_default(widget, TRUE);
                win = b;
            }
            break;
        }
        case AFX_KIND_EDIT: {
            long es = border ? border : long(wxBORDER_NONE);
            if (st & ES_MULTILINE) es |= wxTE_MULTILINE;
            if (st & ES_PASSWORD) es |= wxTE_PASSWORD;
            if (st & ES_READONLY) es |= wxTE_READONLY;
            if ((st & 3) == ES_CENTER) es |= wxTE_CENTRE;
            if ((st & 3) == ES_RIGHT) es |= wxTE_RIGHT;
            auto* t = new wxTextCtrl(parent, wxID_ANY, "", rc.GetPosition(), rc.GetSize(), es);
            t->Bind(wxEVT_TEXT, [this, h, t](wxCommandEvent&) {
                if (IsQuiet() || !IsWindow(h)) return;
                AfxUserSetText(h, t->GetValue().utf8_str().data());
                // The layer may refuse or change the text (limits): the
                // field shows what the record holds.
                if (IsWindow(h) && t->GetValue() != Label(AfxWndState(h)->text)) {
                    Quiet q(this);
                    long at = t->GetInsertionPoint();
                    t->ChangeValue(Label(AfxWndState(h)->text));
                    t->SetInsertionPoint(wxMin(at, t->GetLastPosition()));
                }
            });
            win = t;
            break;
        }
        case AFX_KIND_STATIC: {
            UINT type = st & 0x1F;
            if (type == SS_ICON || type == SS_BITMAP) {
                win = new wxStaticBitmap(parent, wxID_ANY, wxNullBitmap, rc.GetPosition(),
                                         type == SS_ICON && rc.width == 0 ? wxSize(32, 32) : rc.GetSize());
            } else if (type == SS_BLACKRECT || type == SS_GRAYRECT || type == SS_WHITERECT ||
                       type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME ||
                       type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) {
                auto* p = new wxPanel(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(),
                                      type <= SS_WHITERECT ? wxBORDER_NONE : wxBORDER_SIMPLE);
                if (type == SS_BLACKRECT) p->SetBackgroundColour(*wxBLACK);
                if (type == SS_GRAYRECT) p->SetBackgroundColour(wxColour(128, 128, 128));
                if (type == SS_WHITERECT) p->SetBackgroundColour(*wxWHITE);
                win = p;
            } else if (st & SS_SUNKEN) {
                int align = type == SS_CENTER ? wxALIGN_CENTRE_HORIZONTAL : type == SS_RIGHT ? wxALIGN_RIGHT : wxALIGN_LEFT;
                win = new CSunkenText(parent, rc, align);
            } else {
                long ss = wxST_NO_AUTORESIZE | border;
                if (type == SS_CENTER) ss |= wxALIGN_CENTRE_HORIZONTAL;
                else if (type == SS_RIGHT) ss |= wxALIGN_RIGHT;
                else ss |= wxALIGN_LEFT;
                if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) ss |= wxST_ELLIPSIZE_END;
                win = new wxStaticText(parent, wxID_ANY, "", rc.GetPosition(), rc.GetSize(), ss);
            }
            break;
        }
        case AFX_KIND_LISTBOX: {
            long ls = border | wxLB_NEEDED_SB;
            if (st & LBS_EXTENDEDSEL) ls |= wxLB_EXTENDED;
            else if (st & LBS_MULTIPLESEL) ls |= wxLB_MULTIPLE;
            else ls |= wxLB_SINGLE;
            if (st & WS_HSCROLL) ls |= wxLB_HSCROLL;
            auto* lb = new wxListBox(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), 0, nullptr, ls);
            BindList(lb, h, false);
            win = lb;
            break;
        }
        case AFX_KIND_COMBOBOX: {
            UINT type = st & 3;
            if (type == CBS_SIMPLE) {
                // An edit field above a list that is always shown.
                auto* panel = new wxPanel(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE);
                int editH = s->nEditHeight > 0 ? s->nEditHeight : GetItemHeight(s->fontName, s->nFontSize) + 4;
                face.comboEdit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(0, 0), wxSize(rc.width, editH));
                face.comboList = new wxListBox(panel, wxID_ANY, wxPoint(0, editH),
                                               wxSize(rc.width, wxMax(rc.height - editH, 1)), 0, nullptr,
                                               wxLB_SINGLE | wxBORDER_SIMPLE);
                wxTextCtrl* edit = face.comboEdit;
                edit->Bind(wxEVT_TEXT, [this, h, edit](wxCommandEvent&) {
                    if (!IsQuiet() && IsWindow(h)) AfxUserSetText(h, edit->GetValue().utf8_str().data());
                });
                BindList(face.comboList, h, true);
                win = panel;
            } else {
                long cs = (type == CBS_DROPDOWNLIST) ? wxCB_READONLY : wxCB_DROPDOWN;
                // The template's height is that of the dropped-down list.
                auto* cb = new wxComboBox(parent, wxID_ANY, "", rc.GetPosition(), wxSize(rc.width, -1), 0, nullptr, cs);
                cb->Bind(wxEVT_COMBOBOX, [this, h, cb](wxCommandEvent&) {
                    if (!IsQuiet() && IsWindow(h)) AfxUserSelect(h, cb->GetSelection());
                });
                cb->Bind(wxEVT_TEXT, [this, h, cb](wxCommandEvent&) {
                    if (!IsQuiet() && IsWindow(h)) AfxUserSetText(h, cb->GetValue().utf8_str().data());
                });
                win = cb;
            }
            break;
        }
        case AFX_KIND_SCROLLBAR: {
            auto* sb = new wxScrollBar(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(),
                                       (st & SBS_VERT) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
            // A scroll bar of its own, with arrows at its ends (kCompactCss).
            // An arrow, a page or a key moves it by lines or pages, as the
            // program decides: GTK neither moves nor animates it itself, and
            // the layer hears of the line or page.
            auto* widget = static_cast<GtkWidget*>(sb->GetHandle());
            gtk_style_context_add_class(gtk_widget_get_style_context(widget), "vexo-arrows");
            g_signal_connect(widget, "change-value", G_CALLBACK(ScrollBarStep), h);
            g_signal_connect(widget, "button-press-event", G_CALLBACK(ScrollArrowPressed), h);
            g_signal_connect(widget, "button-release-event", G_CALLBACK(ScrollArrowReleased), h);
            auto report = [this, h, sb](int code) {
                return [this, h, sb, code](wxScrollEvent&) {
                    if (IsQuiet() || !IsWindow(h)) return;
                    AFX_WNDSTATE* rec = AfxWndState(h);
                    int pos = rec->nScrollMin + sb->GetThumbPosition();
                    AfxUserScroll(h, code, pos);
                    // While the thumb is dragged it follows the pointer;
                    // it shows the position the program holds once it is
                    // let go (the release ends the scroll, as on the
                    // platform).
                    if (code == SB_THUMBTRACK || !IsWindow(h)) return;
                    if (code == SB_THUMBPOSITION) AfxUserScroll(h, SB_ENDSCROLL, 0);
                    if (IsWindow(h)) Refresh(h, AFX_CHANGE_VALUE);
                };
            };
            sb->Bind(wxEVT_SCROLL_LINEUP, report(SB_LINEUP));
            sb->Bind(wxEVT_SCROLL_LINEDOWN, report(SB_LINEDOWN));
            sb->Bind(wxEVT_SCROLL_PAGEUP, report(SB_PAGEUP));
            sb->Bind(wxEVT_SCROLL_PAGEDOWN, report(SB_PAGEDOWN));
            sb->Bind(wxEVT_SCROLL_THUMBTRACK, report(SB_THUMBTRACK));
            sb->Bind(wxEVT_SCROLL_THUMBRELEASE, report(SB_THUMBPOSITION));
            sb->Bind(wxEVT_SCROLL_TOP, report(SB_TOP));
            sb->Bind(wxEVT_SCROLL_BOTTOM, report(SB_BOTTOM));
            win = sb;
            break;
        }
        case AFX_KIND_TREE: {
            auto* tc = new wxTreeCtrl(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), TreeStyle(st) | themeBorder);
            tc->Bind(wxEVT_TREE_SEL_CHANGED, [this, h, tc](wxTreeEvent& e) {
                if (IsQuiet() || !IsWindow(h)) return;
                WxFace* f = FaceOf(h);
                if (!f) return;
                for (auto& [item, id] : f->treeItems)
                    if (id == e.GetItem()) {
                        AfxUserSelectTreeItem(h, item);
                        return;
                    }
                (void)tc;
            });
            win = tc;
            break;
        }
        case AFX_KIND_PROGRESS:
            win = new CProgressFace(parent, h, rc, themeBorder);
            break;
        default:
            win = new CPaintedWindow(parent, h, rc, border);
            break;
        }
        face.win = win;
        win->SetFont(parent->GetFont());
        if (s->kind != AFX_KIND_PROGRESS && s->kind != AFX_KIND_WINDOW) {
            auto onFocus = [this, h](wxFocusEvent& e) {
                e.Skip();
                if (IsQuiet() || !IsWindow(h)) return;
                // Focus the layer gave itself comes back from the toolkit
                // later: it is not news.
                AFX_WNDSTATE* top = AfxWndState(h);
                while (top->parent) top = top->parent;
                if (top->hWndFocus != h) AfxUserSetFocus(h);
            };
            win->Bind(wxEVT_SET_FOCUS, onFocus);
            if (face.comboEdit) face.comboEdit->Bind(wxEVT_SET_FOCUS, onFocus);
            if (face.comboList) face.comboList->Bind(wxEVT_SET_FOCUS, onFocus);
        }
    }

    static long TreeStyle(DWORD st) {
        // The tree's roots are the items the program inserts: the
        // toolkit's own root is not shown.
        long ts = wxTR_SINGLE | wxTR_HIDE_ROOT;
        ts |= (st & TVS_HASBUTTONS) ? wxTR_HAS_BUTTONS : wxTR_NO_BUTTONS;
        ts |= (st & TVS_HASLINES) ? 0 : wxTR_NO_LINES;
        if (st & TVS_LINESATROOT) ts |= wxTR_LINES_AT_ROOT;
        if (st & TVS_EDITLABELS) ts |= wxTR_EDIT_LABELS;
        return ts;
    }

    // The most a single-line field takes, as the platform's edit controls
    // keep it: a key past it is refused and the text and the caret stay as
    // they were; a paste is cut to the room left. The limit counts what the
    // program keeps, the bytes of the field's UTF-8 text (as the platform's
    // counts the program's chars), so a character that does not fit whole
    // is left out. The toolkit's own limit cannot be used: it counts
    // characters and refuses a paste that does not fit whole. The limit
    // rides on the entry, and an insert handler of ours cuts what comes in.
    static void ShowLimit(AFX_WNDSTATE* s, WxFace& face) {
        GtkWidget* entry = nullptr;
        if (face.comboEdit) {
            entry = static_cast<GtkWidget*>(face.comboEdit->GetHandle());
        } else if (auto* t = dynamic_cast<wxTextCtrl*>(face.win)) {
            if (!t->IsMultiLine()) entry = static_cast<GtkWidget*>(t->GetHandle());
        } else if (auto* cb = dynamic_cast<wxComboBox*>(face.win)) {
            auto* combo = static_cast<GtkWidget*>(cb->GetHandle());
            if (GTK_IS_BIN(combo)) entry = gtk_bin_get_child(GTK_BIN(combo));
        }
        if (!entry || !GTK_IS_ENTRY(entry)) return;
        g_object_set_data(G_OBJECT(entry), kLimitKey, GINT_TO_POINTER(s->nLimitText > 0 ? s->nLimitText : 0));
        if (!g_object_get_data(G_OBJECT(entry), kLimitHookedKey)) {
            g_object_set_data(G_OBJECT(entry), kLimitHookedKey, GINT_TO_POINTER(1));
            g_signal_connect(entry, "insert-text", G_CALLBACK(LimitInsert), nullptr);
        }
    }
    static constexpr const char* kLimitKey = "vexo-limit";
    static constexpr const char* kLimitHookedKey = "vexo-limit-hooked";
    static void LimitInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer) {
        const int limit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editable), kLimitKey));
        if (limit <= 0 || !text) return;
        if (length < 0) length = static_cast<gint>(strlen(text));
        const glong room = limit - static_cast<glong>(strlen(gtk_entry_get_text(GTK_ENTRY(editable))));
        if (length <= room) return;
        // Too much: nothing of it goes in as it is; the whole characters
        // that fit go in instead (the caret follows them, or stays where it
        // was).
        g_signal_stop_emission_by_name(editable, "insert-text");
        gtk_widget_error_bell(GTK_WIDGET(editable));
        const gchar* cut = text;
        for (;;) {
            const gchar* next = g_utf8_next_char(cut);
            if (next - text > room) break;
            cut = next;
        }
        if (cut == text) return;
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(LimitInsert), nullptr);
        gtk_editable_insert_text(editable, text, static_cast<gint>(cut - text), position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(LimitInsert), nullptr);
    }

    void BindList(wxListBox* lb, HWND h, bool inCombo) {
        lb->Bind(wxEVT_LISTBOX, [this, h, lb, inCombo](wxCommandEvent&) {
            if (IsQuiet() || s_nListFocusing > 0 || !IsWindow(h)) return;
            if (!inCombo && (lb->HasMultipleSelection())) {
                wxArrayInt sels;
                lb->GetSelections(sels);
                std::vector<int> v(sels.begin(), sels.end());
                AfxUserSetSelection(h, v);
            } else {
                // The toolkit may tell of one move twice (the cursor, then
                // the selection): the program hears of changes only.
                const int sel = lb->GetSelection();
                if (sel == AfxWndState(h)->nCurSel) return;
                AfxUserSelect(h, sel);
            }
        });
        lb->Bind(wxEVT_LISTBOX_DCLICK, [this, h, lb](wxCommandEvent& e) {
            if (IsQuiet() || !IsWindow(h)) return;
            // The toolkit's list reports Enter as a double click; on the
            // platform Enter is the dialog's (its default button).
            if (GdkEvent* now = gtk_get_current_event()) {
                const bool key = now->type == GDK_KEY_PRESS || now->type == GDK_KEY_RELEASE;
                gdk_event_free(now);
                if (key) return;
            }
            // The item double-clicked (a multiple-selection list has no
            // single selection to ask for).
            int index = lb->HasMultipleSelection() ? e.GetInt() : lb->GetSelection();
            if (index >= 0) AfxUserDoubleClick(h, index);
        });
        GtkWidget* tv = GTK_WIDGET(lb->m_treeview);
        if (!tv) return;
        // The focus alone selects nothing: GTK puts the cursor on the first
        // row of a list it focuses and selects that row; the record's
        // selection is shown again once the focus is in.
        g_signal_connect(tv, "grab-focus", G_CALLBACK(ListGrabFocusBefore), h);
        g_signal_connect_after(tv, "grab-focus", G_CALLBACK(ListGrabFocusAfter), h);
        // A multiple-selection list as the platform has it: a click toggles
        // the item clicked, Space the item with the caret, the arrows move
        // the caret only (GTK's list replaces the selection unless Ctrl is
        // held). Extended selection keeps GTK's Shift and Ctrl.
        if (!inCombo && (AfxWndState(h)->style & LBS_MULTIPLESEL) && !(AfxWndState(h)->style & LBS_EXTENDEDSEL)) {
            g_signal_connect(tv, "button-press-event", G_CALLBACK(MultiListPressed), h);
            g_signal_connect(tv, "key-press-event", G_CALLBACK(MultiListKey), h);
        }
    }

    // A dialog that has been disabled (while a dialog or box over it was
    // up) has lost its toolkit focus: keys would go to no control, and
    // Escape or Enter would do nothing until Tab is pressed. The control
    // the layer holds as focused takes it again.
    static void RestoreFocusIn(HWND hTop) {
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
    static void RestoreFocusAfterBox(wxWindow* owner) {
        if (auto* d = dynamic_cast<CDialogFace*>(owner)) RestoreFocusIn(d->GetHwnd());
    }

    static inline int s_nListFocusing = 0;
    static gboolean ListGrabFocusBefore(GtkWidget*, gpointer) {
        ++s_nListFocusing;
        return FALSE;
    }
    static gboolean ListGrabFocusAfter(GtkWidget*, gpointer data) {
        if (s_nListFocusing > 0) --s_nListFocusing;
        if (!g_pBackend) return FALSE;
        HWND h = static_cast<HWND>(data);
        WxFace* face = FaceOf(h);
        if (!face) return FALSE;
        wxListBox* lb = face->comboList ? face->comboList : dynamic_cast<wxListBox*>(face->win);
        if (!lb) return FALSE;
        Quiet q(g_pBackend);
        g_pBackend->ShowListSelection(AfxWndState(h), lb, !face->comboList && lb->HasMultipleSelection());
        return FALSE;
    }

    // Puts the caret of a multiple-selection list on a row without
    // changing what is selected.
    static void MoveListCaret(HWND h, GtkTreeView* tv, int row) {
        WxFace* face = FaceOf(h);
        auto* lb = face ? dynamic_cast<wxListBox*>(face->win) : nullptr;
        if (!lb || row < 0 || row >= static_cast<int>(lb->GetCount())) return;
        AFX_WNDSTATE* s = AfxWndState(h);
        Quiet q(g_pBackend);
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(tv, path, nullptr, FALSE);
        gtk_tree_path_free(path);
        s->nCaret = row;
        g_pBackend->ShowListSelection(s, lb, true);
    }
    static int ListCaret(GtkTreeView* tv) {
        GtkTreePath* path = nullptr;
        gtk_tree_view_get_cursor(tv, &path, nullptr);
        if (!path) return -1;
        int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        return row;
    }
    static gboolean MultiListPressed(GtkWidget* widget, GdkEventButton* e, gpointer data) {
        auto* tv = GTK_TREE_VIEW(widget);
        HWND h = static_cast<HWND>(data);
        if (e->button != GDK_BUTTON_PRIMARY || !g_pBackend || !IsWindow(h)) return FALSE;
        if (e->window != gtk_tree_view_get_bin_window(tv)) return FALSE;
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_2BUTTON_PRESS) return TRUE;
        GtkTreePath* path = nullptr;
        if (!gtk_tree_view_get_path_at_pos(tv, static_cast<gint>(e->x), static_cast<gint>(e->y), &path, nullptr,
                                           nullptr, nullptr)) {
            if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
            return TRUE;
        }
        int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
        if (!IsWindow(h)) return TRUE;
        // GTK reports a double click as a press, a press and a double
        // press; the platform as a press and a double click. The second
        // press on the same row within the double-click time is the
        // double click's own.
        // Each list keeps its own last press: a press on another list is
        // never the second half of a double click.
        WxFace* face = FaceOf(h);
        if (!face) return TRUE;
        gint doubleTime = 400;
        g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &doubleTime, nullptr);
        if (e->type == GDK_BUTTON_PRESS) {
            bool second = row == face->lastPressRow && e->time - face->lastPressTime <= static_cast<guint32>(doubleTime);
            face->lastPressTime = e->time;
            face->lastPressRow = row;
            if (second) return TRUE;
        }
        MoveListCaret(h, tv, row);
        if (!IsWindow(h)) return TRUE;
        if (e->type == GDK_2BUTTON_PRESS) {
            if (WxFace* f = FaceOf(h)) f->lastPressRow = -1;
            AfxUserDoubleClick(h, row);
        } else {
            AfxUserSelect(h, row);
        }
        return TRUE;
    }
    static gboolean MultiListKey(GtkWidget* widget, GdkEventKey* e, gpointer data) {
        auto* tv = GTK_TREE_VIEW(widget);
        HWND h = static_cast<HWND>(data);
        if (!g_pBackend || !IsWindow(h)) return FALSE;
        if (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK)) return FALSE;
        const int count = static_cast<int>(AfxWndState(h)->items.size());
        if (count == 0) return FALSE;
        int caret = ListCaret(tv);
        GdkRectangle visible;
        gtk_tree_view_get_visible_rect(tv, &visible);
        GdkRectangle cell{};
        GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
        gtk_tree_view_get_background_area(tv, first, nullptr, &cell);
        gtk_tree_path_free(first);
        int page = cell.height > 0 ? wxMax(visible.height / cell.height - 1, 1) : 1;
        switch (e->keyval) {
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            if (caret < 0) {
                caret = 0;
                MoveListCaret(h, tv, caret);
            }
            AfxUserSelect(h, caret);
            return TRUE;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: MoveListCaret(h, tv, wxMax(caret - 1, 0)); return TRUE;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: MoveListCaret(h, tv, wxMin(caret + 1, count - 1)); return TRUE;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: MoveListCaret(h, tv, 0); return TRUE;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: MoveListCaret(h, tv, count - 1); return TRUE;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: MoveListCaret(h, tv, wxMax(caret - page, 0)); return TRUE;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: MoveListCaret(h, tv, wxMin(wxMax(caret, 0) + page, count - 1)); return TRUE;
        default: return FALSE;
        }
    }

    void ShowCheck(AFX_WNDSTATE* s, wxWindow* win) {
        Quiet q(this);
        if (auto* cb = dynamic_cast<wxCheckBox*>(win)) {
            if (cb->Is3State())
                cb->Set3StateValue(s->nCheck == BST_CHECKED ? wxCHK_CHECKED
                                   : s->nCheck == BST_INDETERMINATE ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
            else
                cb->SetValue(s->nCheck == BST_CHECKED);
        } else if (auto* rb = dynamic_cast<wxRadioButton*>(win)) {
            if (s->nCheck == BST_CHECKED) rb->SetValue(true);
        }
    }

    void RefreshSiblingsChecks(HWND h) {
        AFX_WNDSTATE* s = AfxWndState(h);
        if (!s->parent) return;
        for (AFX_WNDSTATE* c : s->parent->children)
            if (c->kind == AFX_KIND_BUTTON)
                if (WxFace* f = FaceOf(AfxHandleOf(c))) ShowCheck(c, f->win);
    }

    void ApplyRect(AFX_WNDSTATE* s, WxFace& face) {
        if (face.win->IsTopLevel()) {
            CRect client(s->rect);
            client.DeflateRect(s->insets.left, s->insets.top, s->insets.right, s->insets.bottom);
            face.win->SetClientSize(client.Width(), client.Height());
            face.win->Move(s->rect.left, s->rect.top);
            return;
        }
        int h = s->rect.Height();
        if (s->kind == AFX_KIND_COMBOBOX && (s->style & 3) != CBS_SIMPLE) h = -1;
        face.win->SetSize(s->rect.left, s->rect.top, s->rect.Width(), h);
        if (face.comboEdit) {
            int editH = face.comboEdit->GetSize().y;
            face.comboEdit->SetSize(0, 0, s->rect.Width(), editH);
            face.comboList->SetSize(0, editH, s->rect.Width(), wxMax(s->rect.Height() - editH, 1));
        }
    }

    // Tab stops (dialog units) of a multi-line edit field, on its text view.
    void ShowEditTabStops(AFX_WNDSTATE* s, wxTextCtrl* t) {
        if (s->tabStops.empty()) return;
        GtkWidget* scrolled = static_cast<GtkWidget*>(t->GetHandle());
        GtkWidget* view = scrolled && GTK_IS_BIN(scrolled) ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
        if (!view || !GTK_IS_TEXT_VIEW(view)) return;
        CSize base = s->parent ? s->parent->baseUnits : CSize(6, 13);
        if (base.cx <= 0) base.cx = 6;
        PangoTabArray* tabs = pango_tab_array_new(static_cast<gint>(s->tabStops.size()), TRUE);
        for (size_t i = 0; i < s->tabStops.size(); ++i)
            pango_tab_array_set_tab(tabs, static_cast<gint>(i), PANGO_TAB_LEFT, s->tabStops[i] * base.cx / 4);
        gtk_text_view_set_tabs(GTK_TEXT_VIEW(view), tabs);
        pango_tab_array_free(tabs);
    }

    void FillList(AFX_WNDSTATE* s, wxListBox* lb) {
        wxArrayString items;
        for (const AFX_LISTITEM& it : s->items) items.Add(ExpandTabs(s, lb, it.text));
        lb->Set(items);
    }

    void ShowListSelection(AFX_WNDSTATE* s, wxListBox* lb, bool multi) {
        if (multi) {
            for (size_t i = 0; i < s->items.size() && i < lb->GetCount(); ++i) {
                bool sel = s->items[i].selected != FALSE;
                if (lb->IsSelected(static_cast<int>(i)) != sel) {
                    if (sel) lb->SetSelection(static_cast<int>(i));
                    else lb->Deselect(static_cast<int>(i));
                }
            }
        } else if (s->nCurSel >= 0 && s->nCurSel < static_cast<int>(lb->GetCount())) {
            lb->SetSelection(s->nCurSel);
        } else {
            lb->SetSelection(wxNOT_FOUND);
        }
        if (s->nTopIndex > 0 && s->nTopIndex < static_cast<int>(lb->GetCount())) lb->SetFirstItem(s->nTopIndex);
    }

    void FillTree(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc) {
        face.treeItems.clear();
        tc->DeleteAllItems();
        wxTreeItemId root = tc->AddRoot("");
        std::function<void(AFX_TREEITEM&, wxTreeItemId)> add = [&](AFX_TREEITEM& parent, wxTreeItemId pid) {
            for (auto& child : parent.children) {
                wxTreeItemId id = tc->AppendItem(pid, Label(child->text), face.images ? child->image : -1,
                                                 face.images ? child->selectedImage : -1);
                face.treeItems[child.get()] = id;
                if (child->state & TVIS_BOLD) tc->SetItemBold(id);
                add(*child, id);
                if ((child->state & TVIS_EXPANDED) && tc->ItemHasChildren(id)) tc->Expand(id);
            }
        };
        add(s->treeRoot, root);
    }

    void ShowTreeImages(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc) {
        face.images.reset();
        CImageList* il = s->pImageList;
        if (il && il->GetImageCount() > 0) {
            CSize sz;
            il->GetImageSize(sz);
            auto list = std::make_unique<wxImageList>(sz.cx, sz.cy, true, il->GetImageCount());
            for (int i = 0; i < il->GetImageCount(); ++i) {
                const AFX_BITMAP* bmp = il->GetImage(i);
                if (!bmp) continue;
                list->Add(wxBitmap(ImageOf(*bmp, il->UsesMask(), il->GetMaskColor(i))));
            }
            face.images = std::move(list);
        }
        tc->SetImageList(face.images.get());
        tc->SetIndent(s->nIndent);
    }

    // Whether a change needs the toolkit's layout before the window is
    // drawn: a label's new text or a bar's value does not (their places are
    // fixed), the rest may (a button's caption is laid out inside it).
    static void NoteLayout(AFX_WNDSTATE* s, wxWindow* win, UINT what) {
        const bool plainText = dynamic_cast<wxStaticText*>(win) || dynamic_cast<CSunkenText*>(win);
        UINT needs = what & ~(AFX_CHANGE_VALUE | AFX_CHANGE_FOCUS | AFX_CHANGE_ZORDER | AFX_CHANGE_SELECTION);
        if (plainText) needs &= ~AFX_CHANGE_TEXT;
        if (needs == 0) return;
        AFX_WNDSTATE* top = s;
        while (top->parent) top = top->parent;
        if (WxFace* f = FaceOf(AfxHandleOf(top))) f->bLayoutPending = true;
    }

    // Shows what changed in a record.
    void Refresh(HWND hWnd, UINT what) {
        WxFace* face = FaceOf(hWnd);
        if (!face || !face->win) return;
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        wxWindow* win = face->win;
        Quiet q(this);
        NoteLayout(s, win, what);
        if (what & AFX_CHANGE_FONT) {
            wxFont f = MapFont(s->fontName, s->nFontSize);
            win->SetFont(f);
        }
        if (what & AFX_CHANGE_TEXT) {
            if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(win)) tlw->SetTitle(Label(s->text));
            else if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
                if (t->GetValue() != Label(s->text)) t->ChangeValue(Label(s->text));
            } else if (auto* cb = dynamic_cast<wxComboBox*>(win)) {
                if (cb->GetValue() != Label(s->text)) cb->ChangeValue(Label(s->text));
            } else if (face->comboEdit) {
                if (face->comboEdit->GetValue() != Label(s->text)) face->comboEdit->ChangeValue(Label(s->text));
            } else if (auto* sunken = dynamic_cast<CSunkenText*>(win)) {
                sunken->SetText(Label(s->text));
            } else if (auto* st = dynamic_cast<wxStaticText*>(win)) {
                if (s->style & SS_NOPREFIX) st->SetLabelText(Label(s->text));
                else st->SetLabel(Label(s->text));
            } else if (dynamic_cast<wxStaticBitmap*>(win)) {
                // The picture follows the image id.
            } else if (!dynamic_cast<wxPanel*>(win) && !dynamic_cast<wxListBox*>(win) &&
                       !dynamic_cast<wxTreeCtrl*>(win) && !dynamic_cast<wxScrollBar*>(win)) {
                win->SetLabel(Label(s->text));
            }
        }
        if (what & AFX_CHANGE_STYLE) {
            win->Enable(s->IsEnabled());
            if (win->IsTopLevel() && s->IsEnabled()) RestoreFocusIn(hWnd);
            if (auto* t = dynamic_cast<wxTextCtrl*>(win)) t->SetEditable(!(s->style & ES_READONLY));
            if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
                if (t->IsMultiLine()) ShowEditTabStops(s, t);
            }
            // Tab stops of a list box: its lines are laid out again.
            if (auto* lb = dynamic_cast<wxListBox*>(win)) {
                if (!(what & AFX_CHANGE_ITEMS)) {
                    FillList(s, lb);
                    ShowListSelection(s, lb, lb->HasMultipleSelection());
                }
            }
            if (auto* b = dynamic_cast<wxButton*>(win)) {
                // The dialog's default push button is the one DM_GETDEFID
                // names (a template may mark more than one).
                auto* widget = static_cast<GtkWidget*>(b->GetHandle());
                GtkWidget* top = gtk_widget_get_toplevel(widget);
                bool isDefault = (s->style & 0xF) == BS_DEFPUSHBUTTON && s->parent && s->parent->nDefID == s->nID;
                if (isDefault) {
                    b->SetDefault();
                } else if (GTK_IS_WINDOW(top) && gtk_window_get_default_widget(GTK_WINDOW(top)) == widget) {
                    gtk_window_set_default(GTK_WINDOW(top), nullptr);  // no longer the default (DM_SETDEFID)
                }
            }
            if (auto* tc = dynamic_cast<wxTreeCtrl*>(win)) tc->SetWindowStyleFlag(TreeStyle(s->style) | (tc->GetWindowStyleFlag() & wxBORDER_MASK));
        }
        if (what & AFX_CHANGE_LIMIT) ShowLimit(s, *face);
        if (what & AFX_CHANGE_RECT) ApplyRect(s, *face);
        if (what & (AFX_CHANGE_ITEMS | AFX_CHANGE_SELECTION | AFX_CHANGE_IMAGE)) {
            if (auto* lb = dynamic_cast<wxListBox*>(win)) {
                if (what & AFX_CHANGE_ITEMS) FillList(s, lb);
                ShowListSelection(s, lb, lb->HasMultipleSelection());
            } else if (face->comboList) {
                if (what & AFX_CHANGE_ITEMS) FillList(s, face->comboList);
                ShowListSelection(s, face->comboList, false);
            } else if (auto* cb = dynamic_cast<wxComboBox*>(win)) {
                if (what & AFX_CHANGE_ITEMS) {
                    wxArrayString items;
                    for (const AFX_LISTITEM& it : s->items) items.Add(Label(it.text));
                    cb->Set(items);
                }
                if (s->nCurSel >= 0 && s->nCurSel < static_cast<int>(cb->GetCount())) cb->SetSelection(s->nCurSel);
                if (cb->GetValue() != Label(s->text)) cb->ChangeValue(Label(s->text));
            } else if (auto* tc = dynamic_cast<wxTreeCtrl*>(win)) {
                if (what & AFX_CHANGE_IMAGE) ShowTreeImages(s, *face, tc);
                if (what & (AFX_CHANGE_ITEMS | AFX_CHANGE_IMAGE)) FillTree(s, *face, tc);
                auto it = face->treeItems.find(s->pTreeSel);
                if (it != face->treeItems.end()) tc->SelectItem(it->second);
                else if (tc->GetSelection().IsOk()) tc->Unselect();
            } else if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
                if (what & AFX_CHANGE_SELECTION) t->SetSelection(s->nSelStart, s->nSelEnd);
            } else if (auto* sb = dynamic_cast<wxStaticBitmap*>(win)) {
                UINT id = s->nImageID;
                if (id == 0 && s->text.GetLength() > 1 && s->text[0] == '#') id = static_cast<UINT>(atoi(s->text.Mid(1)));
                const AFX_BITMAP* bmp = ((s->style & 0x1F) == SS_ICON) ? AfxFindIconResource(id) : AfxFindBitmapResource(id);
                if (bmp) sb->SetBitmap(wxBitmap(ImageOf(*bmp, FALSE, 0)));
            }
        }
        if (what & AFX_CHANGE_CHECK) ShowCheck(s, win);
        if (what & AFX_CHANGE_VALUE) {
            if (auto* sb = dynamic_cast<wxScrollBar*>(win)) {
                int range = wxMax(s->nScrollMax - s->nScrollMin + 1, 1);
                sb->SetScrollbar(s->nScrollPos - s->nScrollMin, 1, range, 1);
            } else {
                win->Refresh(false);
            }
        }
        if (what & AFX_CHANGE_VISIBLE) {
            if (win->IsTopLevel()) {
                if (s->IsVisible() && !win->IsShown()) {
                    win->Show();
                    win->Raise();
                    face->bMapAwaited = false;
                } else if (!s->IsVisible() && win->IsShown()) {
                    win->Hide();
                    FocusAfter(win);
                }
            } else {
                win->Show(s->IsVisible());
            }
        }
        if (what & AFX_CHANGE_FOCUS) {
            // Focus that is already in the window stays where it is (a
            // click in a simple combo box's list keeps it in the list).
            if (!win->IsDescendant(wxWindow::FindFocus())) {
                if (face->comboEdit) face->comboEdit->SetFocus();
                else win->SetFocus();
            }
        }
        if (what & AFX_CHANGE_ZORDER) win->Raise();
    }

    std::map<std::string, CSize> m_baseUnits;
    std::map<std::string, int> m_itemHeights;
    std::vector<wxEventLoopBase*> m_modalLoops;
    wxEventLoopBase* m_mainLoop = nullptr;
    std::map<UINT_PTR, std::unique_ptr<FdWatch>> m_watches;
    UINT_PTR m_nLastWatch = 0;
    int m_nQuiet = 0;
    int m_nWait = 0;
    bool m_bWakePending = false;
};

// Compact look for controls laid out in dialog units: the theme's padding
// is sized for larger layouts than a classic dialog's 14-unit buttons.
const char kCompactCss[] =
    "button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
    "entry { padding: 0px 3px; min-height: 0px; }\n"
    "checkbutton, radiobutton { padding: 0px; min-height: 0px; }\n"
    "checkbutton check, radiobutton radio { min-width: 11px; min-height: 11px; margin: 0px 4px 0px 0px; padding: 0px; }\n"
    "combobox button, combobox entry { padding-top: 0px; padding-bottom: 0px; min-height: 0px; }\n"
    "treeview.view { padding: 0px; }\n"
    "scrollbar slider { min-width: 8px; min-height: 8px; }\n"
    "frame > border { border-width: 1px; }\n"
    // A dialog's default push button (Enter presses it) stands out with the
    // theme's selection colour, which the theme itself does not do.
    "button.default { border-color: @theme_selected_bg_color; box-shadow: inset 0 0 0 1px @theme_selected_bg_color; }\n"
    // A scroll bar control is a classic one: arrows at its ends and a
    // slider a user can take hold of, not a trough with a dot.
    "scrollbar.vexo-arrows { -GtkScrollbar-has-backward-stepper: true; -GtkScrollbar-has-forward-stepper: true; }\n"
    "scrollbar.vexo-arrows button { min-width: 16px; min-height: 16px; padding: 0px; margin: 0px; }\n"
    "scrollbar.vexo-arrows slider { border-radius: 3px; border-width: 2px; }\n"
    "scrollbar.vexo-arrows.vertical slider { min-height: 16px; }\n"
    "scrollbar.vexo-arrows.horizontal slider { min-width: 16px; }\n";

int g_nToolkitAsserts = 0;

class CVexoWxApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A failed check inside the toolkit is logged on standard error; a
    // user never sees the toolkit's own box (whose "Stop" ends the
    // program).
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ++g_nToolkitAsserts;
        std::fprintf(stderr, "toolkit assertion failed: %s(%d) in %s(): %s%s%s\n",
                     wxString(file).utf8_str().data(), line, wxString(func).utf8_str().data(),
                     wxString(cond).utf8_str().data(), msg && *msg ? ": " : "",
                     msg ? wxString(msg).utf8_str().data() : "");
    }
    // The layer's loops are the application's; wx must not end the program
    // when its last window closes.
    int OnRun() override { return 0; }
};

bool g_bWxStarted = false;

}  // namespace

BOOL AfxInitDesktopBackend(int& argc, char** argv) {
    if (g_pBackend) return TRUE;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return FALSE;
    // The probe's connection stays open until the toolkit has its own: an X
    // server may still be taking down a connection closed just before and
    // then refuses the toolkit's (seen with Xvfb under load).
    Display* probe = XOpenDisplay(display);
    if (!probe) return FALSE;
    // The toolkit's own diagnostics go to standard error, never to a box of
    // their own: the program's messages are its own boxes. While it starts
    // it says nothing: when it cannot, the caller says so in its own words,
    // and there would be no display to show a box on.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new CVexoWxApp);
    {
        wxLogNull quiet;
        bool bStarted = wxEntryStart(argc, argv);
        XCloseDisplay(probe);
        if (!bStarted) {
            wxEntryCleanup();
            return FALSE;
        }
    }
    g_bWxStarted = true;
    wxTheApp->CallOnInit();
    wxTheApp->SetExitOnFrameDelete(false);
    wxInitAllImageHandlers();

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kCompactCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // As on the platform the dialogs come from, focus alone never selects
    // an edit field's text (tabbing into one does, through the layer), and
    // a click in a scroll bar's trough pages instead of jumping there.
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, FocusOnMap, nullptr, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE,
                 "gtk-primary-button-warps-slider", FALSE, nullptr);

    g_pBackend = new CWxBackend;
    AfxSetUiBackend(g_pBackend);
    return TRUE;
}

void AfxTermDesktopBackend() {
    if (g_pBackend) {
        if (AfxGetUiBackend() == g_pBackend) AfxSetUiBackend(nullptr);
        delete g_pBackend;
        g_pBackend = nullptr;
    }
    if (g_bWxStarted) {
        // Let delayed window destruction finish before the toolkit goes.
        if (wxTheApp) wxTheApp->ProcessIdle();
        wxEntryCleanup();
        g_bWxStarted = false;
    }
}

CUiBackend* AfxGetDesktopBackend() { return g_pBackend; }

int AfxGetToolkitAssertCount() { return g_nToolkitAsserts; }

namespace {

// What the screen shows of a window's client area (or part of it).
GdkPixbuf* GrabClient(HWND hWnd, const wxRect* part) {
    WxFace* face = FaceOf(hWnd);
    if (!face || !face->win || !g_pBackend) return nullptr;
    wxWindow* win = face->win;
    // Let the window map and paint.
    for (int i = 0; i < 5; ++i) {
        g_pBackend->YieldUi();
        wxMilliSleep(20);
    }
    GtkWidget* widget = static_cast<GtkWidget*>(win->GetHandle());
    GdkWindow* gdkwin = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkwin) return nullptr;
    wxPoint origin = win->IsTopLevel() ? win->GetClientAreaOrigin() : wxPoint(0, 0);
    if (!win->IsTopLevel() && !gtk_widget_get_has_window(widget)) {
        // A control without a window of its own draws on its parent's.
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        origin = wxPoint(a.x, a.y);
    }
    wxRect r = part ? *part : wxRect(wxPoint(0, 0), win->GetClientSize());
    return gdk_pixbuf_get_from_window(gdkwin, origin.x + r.x, origin.y + r.y, r.width, r.height);
}

}  // namespace

BOOL AfxSaveWindowImage(HWND hWnd, LPCSTR lpszPngPath) {
    GdkPixbuf* pb = GrabClient(hWnd, nullptr);
    if (!pb) return FALSE;
    GError* err = nullptr;
    gboolean ok = gdk_pixbuf_save(pb, lpszPngPath, "png", &err, nullptr);
    if (err) g_error_free(err);
    g_object_unref(pb);
    return ok ? TRUE : FALSE;
}

BOOL AfxGetScreenPixel(HWND hWnd, POINT ptClient, COLORREF* pColor) {
    wxRect one(ptClient.x, ptClient.y, 1, 1);
    GdkPixbuf* pb = GrabClient(hWnd, &one);
    if (!pb) return FALSE;
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    if (pColor) *pColor = RGB(px[0], px[1], px[2]);
    g_object_unref(pb);
    return TRUE;
}

BOOL AfxGetFaceText(HWND hWnd, CString* pText) {
    WxFace* face = FaceOf(hWnd);
    if (!face || !face->win || !pText) return FALSE;
    wxString shown;
    wxWindow* win = face->win;
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(win)) shown = tlw->GetTitle();
    else if (auto* t = dynamic_cast<wxTextCtrl*>(win)) shown = t->GetValue();
    else if (auto* cb = dynamic_cast<wxComboBox*>(win)) shown = cb->GetValue();
    else if (face->comboEdit) shown = face->comboEdit->GetValue();
    else if (auto* lb = dynamic_cast<wxListBox*>(win)) {
        for (unsigned i = 0; i < lb->GetCount(); ++i) shown += (i ? "\n" : "") + lb->GetString(i);
    } else if (auto* sunken = dynamic_cast<CSunkenText*>(win)) shown = sunken->GetText();
    else if (auto* st = dynamic_cast<wxStaticText*>(win)) shown = st->GetLabelText();
    else shown = win->GetLabel();
    *pText = shown.utf8_str().data();
    return TRUE;
}

BOOL AfxGetFaceRect(HWND hWnd, LPRECT lpRect) {
    WxFace* face = FaceOf(hWnd);
    if (!face || !face->win || !lpRect) return FALSE;
    wxRect r;
    if (face->win->IsTopLevel()) {
        wxPoint origin = face->win->ClientToScreen(wxPoint(0, 0));
        r = wxRect(origin, face->win->GetClientSize());
    } else {
        r = face->win->GetRect();
    }
    *lpRect = CRect(r.x, r.y, r.x + r.width, r.y + r.height);
    return TRUE;
}
