// Scroll bar controls: their arrows, lines and pages go to the layer, which
// decides where the bar stands.
#include "ui/wx/wxface.h"

namespace wxface {

// The length of a scroll bar control's arrows, as kCompactCss sizes them.
constexpr int kArrowPx = 16;

// A line or page of a scroll bar control goes to the layer, and the bar
// shows the position the layer then holds.
void CWxBackend::ScrollBy(GtkRange* range, HWND h, int code) {
    if (!g_pBackend || g_pBackend->IsQuiet() || !IsWindow(h)) return;
    int pos = AfxWndState(h)->nScrollMin + static_cast<int>(gtk_range_get_value(range) + 0.5);
    AfxUserScroll(h, code, pos);
    if (IsWindow(h)) g_pBackend->OnChange(h, AFX_CHANGE_VALUE);
}

CWxBackend::ArrowRepeat& CWxBackend::Repeat() {
    static ArrowRepeat r;
    return r;
}

void CWxBackend::StopArrowRepeat() {
    if (Repeat().timer) g_source_remove(Repeat().timer);
    Repeat() = ArrowRepeat{};
}

gboolean CWxBackend::ArrowRepeatTick(gpointer first) {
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

gboolean CWxBackend::ScrollArrowPressed(GtkWidget* widget, GdkEventButton* e, gpointer data) {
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

gboolean CWxBackend::ScrollArrowReleased(GtkWidget*, GdkEventButton* e, gpointer data) {
    if (e->button != GDK_BUTTON_PRIMARY || Repeat().h != data) return FALSE;
    StopArrowRepeat();
    return TRUE;
}

// "change-value" of a scroll bar control: steps and pages (the keys) go
// to the layer as lines and pages (TRUE: GTK leaves the value alone); a
// jump (the slider dragged) takes its course, and wx reports it as
// tracking.
gboolean CWxBackend::ScrollBarStep(GtkRange* range, GtkScrollType scroll, gdouble, gpointer data) {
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

}  // namespace wxface
