// Drawing while work runs: UpdateWindow draws a window at once, without
// returning to the toolkit's loop.
#include "ui/wx/wxface.h"

namespace wxface {

void CWxBackend::UpdateWindow(HWND hWnd) {
    WxFace* face = FaceOf(hWnd);
    if (!face) return;
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (!s->bInvalid) return;
    face->win->Refresh(false);
    // Drawn before the caller's work goes on: GTK 3 draws from its loop
    // only, and its loop would let the user's input through as well.
    PaintNow(hWnd);
}

// Draws now what the top-level window of hWnd has waiting to be drawn,
// and lets through nothing but what drawing needs: the X server's word
// that a window stands on the screen and where, its exposures and
// property changes. Descriptors and timers are not looked at. So
// nothing the program takes as input runs in the middle of the work
// that asked for the drawing. Inside a busy scope (ui/busy.h) what the
// user pressed meanwhile (keys, buttons, the wheel) and the window
// manager's close requests are dropped; outside one they wait in the
// queue for the next loop, as the rest does (releases, pointer moves and
// crossings, focus).
void CWxBackend::PaintNow(HWND hWnd) {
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

// The events that drawing needs (PaintNow handles them at once).
bool CWxBackend::IsDrawingEvent(GdkEventType type) {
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
bool CWxBackend::IsPressEvent(GdkEventType type) {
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

// Handles the queued events that drawing needs, drops presses and close
// requests inside a busy scope and puts the others back, in their order
// (of pointer moves in a row only the last).
void CWxBackend::TakeDrawingEvents(GdkDisplay* display) {
    std::vector<GdkEvent*> waiting;
    const bool busy = AfxIsBusy();
    while (GdkEvent* e = gdk_display_get_event(display)) {
        if (IsDrawingEvent(e->type)) gtk_main_do_event(e);
        if (IsDrawingEvent(e->type) || (busy && IsPressEvent(e->type))) {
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
void CWxBackend::ValidateControls(AFX_WNDSTATE* s) {
    for (AFX_WNDSTATE* c : s->children) {
        if (c->kind != AFX_KIND_WINDOW && c->kind != AFX_KIND_DIALOG) {
            c->bInvalid = c->bEraseNeeded = FALSE;
            c->rcInvalid.SetRectEmpty();
        }
        ValidateControls(c);
    }
}

}  // namespace wxface
