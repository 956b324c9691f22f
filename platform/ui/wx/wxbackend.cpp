// The desktop face of the window layer, built on wxWidgets 3.2 (GTK 3):
// starting and ending the toolkit, metrics, creating and destroying the
// faces of windows, the cursor, descriptors, and what the tests read back
// from the screen. ui/wx/wxface.h says which file holds the rest.
//
// Every window record gets a wx window: dialogs become wxDialog, controls
// the matching native control, windows of registered classes a plain
// wxWindow that paints through the layer (WM_PAINT with a CDC). The records
// stay the truth: the face shows them (OnCreate/OnChange) and reports what
// the user does through the Afx*User* entry points, which update the record
// and notify the program. Changes the face makes itself while showing a
// record are not reported back (m_nQuiet).
#include "ui/wx/wxface.h"

namespace wxface {

CSize CWxBackend::GetScreenSize() {
    wxSize s = wxGetDisplaySize();
    return CSize(s.x, s.y);
}

CSize CWxBackend::GetDialogBaseUnits(LPCSTR lpszFace, int nPointSize) {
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
COLORREF CWxBackend::GetSysColor(int nIndex) {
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

// The height of a row as the toolkit's lists draw it: the text cell
// with its padding and the space between rows (taller than the
// font's height), so that a page of rows counted with it is visible.
int CWxBackend::GetItemHeight(LPCSTR lpszFace, int nPointSize) {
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

void CWxBackend::OnCreate(HWND hWnd) {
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

void CWxBackend::OnDestroy(HWND hWnd) {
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

void CWxBackend::OnInvalidate(HWND hWnd, BOOL) {
    if (WxFace* face = FaceOf(hWnd)) face->win->Refresh(false);
}

// Outside painting, GTK 3 cannot draw on a window. A client surface is
// a scratch bitmap (measuring works); the window is repainted through
// WM_PAINT when the surface is released.
CDCFace* CWxBackend::GetClientFace(HWND hWnd) {
    WxFace* face = FaceOf(hWnd);
    wxSize sz = face ? face->win->GetClientSize() : wxSize(1, 1);
    return new CWxDCFace(sz);
}

void CWxBackend::ReleaseClientFace(HWND hWnd, CDCFace* pFace) {
    delete pFace;
    if (WxFace* face = FaceOf(hWnd)) face->win->Refresh(false);
}

void CWxBackend::SetWaitCursor(BOOL bWait) {
    if (bWait) {
        ++m_nWait;
        wxBeginBusyCursor();
    } else if (m_nWait > 0) {
        --m_nWait;
        wxEndBusyCursor();
    }
}

UINT_PTR CWxBackend::WatchFd(int fd, std::function<void()> fnReadable) {
    auto watch = std::make_unique<FdWatch>();
    watch->handler.fn = std::move(fnReadable);
    watch->source.reset(wxEventLoopBase::AddSourceForFD(fd, &watch->handler,
                                                        wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
    if (!watch->source) return 0;
    UINT_PTR id = ++m_nLastWatch;
    m_watches[id] = std::move(watch);
    return id;
}

wxWindow* CWxBackend::OwnerWindow(HWND hWnd) {
    if (WxFace* f = FaceOf(hWnd)) return wxGetTopLevelParent(f->win);
    // No owner given: the active window, else the last one shown; never
    // a hidden window or one on its way out.
    wxWindow* active = wxGetActiveWindow();
    if (active && active->IsShown() && !active->IsBeingDeleted()) return active;
    for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetLast(); n; n = n->GetPrevious())
        if (n->GetData()->IsShown() && !n->GetData()->IsBeingDeleted()) return n->GetData();
    return nullptr;
}

void CWxBackend::SetIcon(wxTopLevelWindow* win) {
    const AFX_BITMAP* icon = AfxFindIconResource(128);
    if (!icon) return;
    wxIcon ic;
    ic.CopyFromBitmap(wxBitmap(ImageOf(*icon, FALSE, 0)));
    win->SetIcon(ic);
}

}  // namespace wxface

using namespace wxface;

namespace {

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

