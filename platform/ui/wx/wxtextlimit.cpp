// The length limit of single-line text fields.
#include "ui/wx/wxface.h"

namespace wxface {

// The most a single-line field takes, as the platform's edit controls
// keep it: a key past it is refused and the text and the caret stay as
// they were; a paste is cut to the room left. The limit counts what the
// program keeps, the bytes of the field's UTF-8 text (as the platform's
// counts the program's chars), so a character that does not fit whole
// is left out. The toolkit's own limit cannot be used: it counts
// characters and refuses a paste that does not fit whole. The limit
// rides on the entry, and an insert handler of ours cuts what comes in.
void CWxBackend::ShowLimit(AFX_WNDSTATE* s, WxFace& face) {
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

void CWxBackend::LimitInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer) {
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

}  // namespace wxface
