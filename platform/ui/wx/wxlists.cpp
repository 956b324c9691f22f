// List boxes (and a simple combo box's list): what the program hears of a
// click or a key, focus that selects nothing, and multiple selection as the
// platform has it.
#include "ui/wx/wxface.h"

namespace wxface {

void CWxBackend::BindList(wxListBox* lb, HWND h, bool inCombo) {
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

gboolean CWxBackend::ListGrabFocusBefore(GtkWidget*, gpointer) {
    ++s_nListFocusing;
    return FALSE;
}

gboolean CWxBackend::ListGrabFocusAfter(GtkWidget*, gpointer data) {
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
void CWxBackend::MoveListCaret(HWND h, GtkTreeView* tv, int row) {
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

int CWxBackend::ListCaret(GtkTreeView* tv) {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tv, &path, nullptr);
    if (!path) return -1;
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

gboolean CWxBackend::MultiListPressed(GtkWidget* widget, GdkEventButton* e, gpointer data) {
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

gboolean CWxBackend::MultiListKey(GtkWidget* widget, GdkEventKey* e, gpointer data) {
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

}  // namespace wxface
