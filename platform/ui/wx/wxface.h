// What the desktop backend's source files share: the backend class, the
// record each window's face keeps, the drawing surface and the conversions
// of texts, fonts and pictures. Private to the backend (platform/ui/wx/);
// the rest of the program sees wxbackend.h, which includes no wxWidgets.
//
// Every window record gets a wx window: dialogs become wxDialog, controls
// the matching native control, windows of registered classes a plain
// wxWindow that paints through the layer (WM_PAINT with a CDC). The records
// stay the truth: the face shows them (OnCreate/OnChange) and reports what
// the user does through the Afx*User* entry points, which update the record
// and notify the program. Changes the face makes itself while showing a
// record are not reported back (m_nQuiet).
//
// Where what is:
//   wxbackend.cpp     starting and ending the toolkit, metrics, creating and
//                     destroying faces, the cursor, descriptors, the probes
//                     the tests read the screen with
//   wxconvert.cpp     texts, fonts, colours and pictures as wx has them
//   wxcontrols.cpp    the controls' faces and how a record's change is shown
//   wxlists.cpp       list boxes: selection, focus, multiple selection
//   wxscrollbar.cpp   scroll bar controls: arrows, lines and pages
//   wxtextlimit.cpp   the length limit of single-line text fields
//   wxdialog.cpp      the face of a dialog and the keyboard focus between
//                     top-level windows
//   wxloop.cpp        modal loops, the application's loop, posted messages
//   wxpaintnow.cpp    drawing while work runs (UpdateWindow, PaintNow)
//   wxmsgbox.cpp      the platform's message boxes
//   wxfilechooser.cpp the open and save choosers
#pragma once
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

namespace wxface {

// ---------------------------------------------------------------------------
// Texts, fonts and pictures (wxconvert.cpp)

// The layer's texts are bytes: UTF-8 from the database, the file system and
// what the user types here. They are shown as UTF-8 whatever the process's
// locale (the toolkit keeps the C locale); bytes that are not UTF-8 (a file
// written in a Windows code page) are shown one character per byte rather
// than not at all.
wxString FromBytes(const char* p, size_t n);
wxString Label(const CString& s);
// The dialog fonts of the resource script are Windows faces; they are shown
// in the desktop's sans-serif face at the same point size.
wxFont MapFont(LPCSTR lpszFace, int nPointSize);
wxFont MapLogFont(const LOGFONT& lf);
wxColour Colour(COLORREF cr);
// A bitmap resource as a wx image; pixels of the mask colour become
// transparent when bMask is set.
wxImage ImageOf(const AFX_BITMAP& bmp, BOOL bMask, COLORREF crMask);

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
inline CWxBackend* g_pBackend = nullptr;

// How deep the face is in painting through the layer (WM_PAINT handlers
// run inside the toolkit's drawing, which must not be started again).
inline int g_nPainting = 0;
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
inline WxFace* FaceOf(HWND hWnd) {
    return hWnd && IsWindow(hWnd) ? static_cast<WxFace*>(AfxWndState(hWnd)->pFace) : nullptr;
}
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
// ---------------------------------------------------------------------------
// Keyboard focus between windows (wxdialog.cpp)

// Gives a shown top-level window the keyboard, as the platform activates a
// window it shows and the owner of a window that goes.
void FocusTopLevel(wxWindow* win);
// The window that takes the keyboard when `gone` goes: its owner, else the
// top-level window shown last.
void FocusAfter(wxWindow* gone);
// Every top-level window (dialogs, message boxes, the file chooser) takes
// the keyboard when it comes on screen (an emission hook of "map-event").
gboolean FocusOnMap(GSignalInvocationHint*, guint nParams, const GValue* params, gpointer);

// ---------------------------------------------------------------------------
// The backend

class CWxBackend : public CUiBackend {
public:
    LPCSTR GetName() const override { return "desktop"; }

    CSize GetScreenSize() override;
    CSize GetDialogBaseUnits(LPCSTR lpszFace, int nPointSize) override;
    COLORREF GetSysColor(int nIndex) override;

    // Without a window manager to ask, top-level windows are placed by
    // their client area: the layer's window rectangle is the client area.
    CRect GetFrameInsets(DWORD, DWORD) override { return CRect(0, 0, 0, 0); }

    int GetItemHeight(LPCSTR lpszFace, int nPointSize) override;

    // --- windows -----------------------------------------------------------

    void OnCreate(HWND hWnd) override;
    void OnDestroy(HWND hWnd) override;
    void OnChange(HWND hWnd, UINT nWhat) override { Refresh(hWnd, nWhat); }

    void OnInvalidate(HWND hWnd, BOOL) override;
    void UpdateWindow(HWND hWnd) override;
    CDCFace* GetClientFace(HWND hWnd) override;
    void ReleaseClientFace(HWND hWnd, CDCFace* pFace) override;

    // --- loops -------------------------------------------------------------

    void RunModalLoop(HWND hDlg) override;
    void EndModalLoop(HWND hDlg) override;
    void PumpMessages() override;
    int RunMessageLoop() override;
    void Wake() override;

    // --- standard boxes ----------------------------------------------------

    int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override;
    BOOL FileDialog(AFX_FILEDIALOG_PARAMS& p) override;

    // --- cursor and descriptors -----------------------------------------------

    void SetWaitCursor(BOOL bWait) override;
    UINT_PTR WatchFd(int fd, std::function<void()> fnReadable) override;
    void UnwatchFd(UINT_PTR nWatch) override { m_watches.erase(nWatch); }

    // --- used by the face's event handlers -------------------------------------

    bool IsQuiet() const { return m_nQuiet > 0; }

    void PaintNow(HWND hWnd);
    void YieldUi();

private:
    static bool IsDrawingEvent(GdkEventType type);
    static bool IsPressEvent(GdkEventType type);
    static void TakeDrawingEvents(GdkDisplay* display);
    static void ValidateControls(AFX_WNDSTATE* s);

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

    wxWindow* OwnerWindow(HWND hWnd);
    // Shows a message box of the platform's kind over owner; the button
    // that ended it, as the toolkit's dialog reports it.
    int ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, UINT nType);
    void CreateTopLevel(AFX_WNDSTATE* s, WxFace& face);
    void SetIcon(wxTopLevelWindow* win);
    static void ScrollBy(GtkRange* range, HWND h, int code);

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
    static ArrowRepeat& Repeat();
    static void StopArrowRepeat();
    static gboolean ArrowRepeatTick(gpointer first);
    static gboolean ScrollArrowPressed(GtkWidget* widget, GdkEventButton* e, gpointer data);
    static gboolean ScrollArrowReleased(GtkWidget*, GdkEventButton* e, gpointer data);
    static gboolean ScrollBarStep(GtkRange* range, GtkScrollType scroll, gdouble, gpointer data);
    void CreateControl(AFX_WNDSTATE* s, WxFace& face, wxWindow* parent);
    static long TreeStyle(DWORD st);
    static void ShowLimit(AFX_WNDSTATE* s, WxFace& face);
    static constexpr const char* kLimitKey = "vexo-limit";
    static constexpr const char* kLimitHookedKey = "vexo-limit-hooked";
    static void LimitInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer);
    void BindList(wxListBox* lb, HWND h, bool inCombo);
    static void RestoreFocusIn(HWND hTop);
    static void RestoreFocusAfterBox(wxWindow* owner);
    static inline int s_nListFocusing = 0;
    static gboolean ListGrabFocusBefore(GtkWidget*, gpointer);
    static gboolean ListGrabFocusAfter(GtkWidget*, gpointer data);
    static void MoveListCaret(HWND h, GtkTreeView* tv, int row);
    static int ListCaret(GtkTreeView* tv);
    static gboolean MultiListPressed(GtkWidget* widget, GdkEventButton* e, gpointer data);
    static gboolean MultiListKey(GtkWidget* widget, GdkEventKey* e, gpointer data);
    void ShowCheck(AFX_WNDSTATE* s, wxWindow* win);
    void RefreshSiblingsChecks(HWND h);
    void ApplyRect(AFX_WNDSTATE* s, WxFace& face);
    void ShowEditTabStops(AFX_WNDSTATE* s, wxTextCtrl* t);
    void FillList(AFX_WNDSTATE* s, wxListBox* lb);
    void ShowListSelection(AFX_WNDSTATE* s, wxListBox* lb, bool multi);
    void FillTree(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc);
    void ShowTreeImages(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc);
    static void NoteLayout(AFX_WNDSTATE* s, wxWindow* win, UINT what);
    void Refresh(HWND hWnd, UINT what);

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

}  // namespace wxface
