// The faces of the controls: each kind of record as its native control (or
// one drawn here), the user's input on it reported to the layer, and a
// record's changes shown on its face.
#include "ui/wx/wxface.h"

namespace wxface {

namespace {

// Painting child window of a registered class: the layer paints it.
class CPaintedWindow : public wxWindow {
public:
    // The window is placed at the record's rectangle, which for a child is already in the parent's
    // client coordinates; only the handle is kept, so each paint reads the record as it is then.
    CPaintedWindow(wxWindow* parent, HWND hWnd, const wxRect& rc, long style)
        : wxWindow(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), style), m_hWnd(hWnd) {
        // With wxBG_STYLE_PAINT the toolkit does not erase the background first; OnPaint covers
        // the whole client area with the layer's bitmap.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPaintedWindow::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&) {
        // The wxPaintDC is made before any early return, because a paint handler has to create one
        // even when it draws nothing.
        wxPaintDC dc(this);
        // The record can be gone while the wx window still waits for its scheduled destruction
        // (OnDestroy hides it and deletes it when the loop is idle); then nothing is drawn.
        if (!IsWindow(m_hWnd)) return;
        Painting painting;
        // The layer paints into an off-screen surface the size of the client area; the finished
        // bitmap is then copied to the window at its origin.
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
    // Fills the whole client area with the background colour, then draws the bar from the left
    // edge in proportion to the position within the range.
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (!IsWindow(m_hWnd)) return;
        const AFX_WNDSTATE* s = AfxWndState(m_hWnd);
        wxSize sz = GetClientSize();
        // A record colour of CLR_DEFAULT means a fixed colour of this face; any other value is
        // used as it stands.
        COLORREF bk = s->crBarBk == CLR_DEFAULT ? RGB(0xF0, 0xF0, 0xF0) : s->crBarBk;
        COLORREF bar = s->crBar == CLR_DEFAULT ? RGB(0x06, 0xB0, 0x25) : s->crBar;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(Colour(bk)));
        dc.DrawRectangle(0, 0, sz.x, sz.y);
        // Worked example: range 0..100, nPos 30, client width 200 gives pos 30 and w = 200*30/100
        // = 60 pixels; nPos 150 is clamped to the range and gives the full 200.
        int range = s->nRangeMax - s->nRangeMin;
        int pos = s->nPos - s->nRangeMin;
        // An empty or inverted range, or a position at or below the minimum, leaves only the
        // background.
        if (range > 0 && pos > 0) {
            // The product is taken in 64 bits so that a wide bar times a large range cannot
            // overflow an int.
            int w = static_cast<int>(static_cast<long long>(sz.x) * wxMin(pos, range) / range);
            dc.SetBrush(wxBrush(Colour(bar)));
            dc.DrawRectangle(0, 0, w, sz.y);
        }
    }
    HWND m_hWnd;
};
// Text of a list line with its tabs laid out at the list's tab stops (a
// list without LBS_USETABSTOPS shows a tab as a blank).
wxString ExpandTabs(const AFX_WNDSTATE* s, wxWindow* win, const CString& text) {
    // Text without a tab needs no measuring and is only converted for display.
    if (text.Find('\t') < 0) return Label(text);
    if (s->kind != AFX_KIND_LISTBOX || !(s->style & LBS_USETABSTOPS)) {
        wxString plain = Label(text);
        plain.Replace("\t", " ");
        return plain;
    }
    // Widths are measured with the control's own font, so Refresh sets the font before it fills
    // the list.
    wxClientDC dc(win);
    dc.SetFont(win->GetFont());
    // Base units come from the parent dialog; without a parent, or when the parent has none (cx
    // 0), a width of 6 is used.
    CSize base = s->parent ? s->parent->baseUnits : CSize(6, 13);
    if (base.cx <= 0) base.cx = 6;
    std::vector<int> stops;
    // A horizontal dialog unit is a quarter of the base width: a stop of 40 units with cx 6 lies
    // at 40*6/4 = 60 pixels.
    for (int t : s->tabStops) stops.push_back(t * base.cx / 4);
    wxString out;
    // The width of one blank, at least 1, sets the tolerance used when padding up to a stop.
    int spaceW = wxMax(dc.GetTextExtent(" ").x, 1);
    // A tab is one byte in every encoding the texts come in: the pieces
    // between tabs are converted whole.
    for (int start = 0;;) {
        int tab = text.Find('\t', start);
        int end = tab < 0 ? text.GetLength() : tab;
        out += FromBytes(text.GetString() + start, static_cast<size_t>(end - start));
        if (tab < 0) break;
        start = tab + 1;
        // Measured on everything laid out so far, so each stop is compared with the line's current
        // end.
        int w = dc.GetTextExtent(out).x;
        int next = -1;
        // Takes the first stop beyond the current end; the stops are used in the order the record
        // keeps them.
        for (int stop : stops)
            if (stop > w) {
                next = stop;
                break;
            }
        // Past the last stop (or with none), a single stop repeats at multiples of itself,
        // otherwise every eight base widths: w 70 and every 48 give next = (70/48+1)*48 = 96.
        if (next < 0) {
            int every = (stops.size() == 1 ? stops[0] : 8 * base.cx);
            // A single stop of zero or less would make the division fail, so the default interval
            // is used instead.
            if (every <= 0) every = 8 * base.cx;
            next = (w / every + 1) * every;
        }
        // At least one blank is always added; blanks follow until the text ends within half a
        // blank of the stop.
        do out += ' ';
        while (dc.GetTextExtent(out).x + spaceW / 2 < next);
    }
    return out;
}

}  // namespace

// Called from OnCreate, inside its Quiet scope, for a child record whose parent already has a
// face; most controls are made empty and get their text, items and state from the Refresh that
// OnCreate runs next.
void CWxBackend::CreateControl(AFX_WNDSTATE* s, WxFace& face, wxWindow* parent) {
    const DWORD st = s->style;
    wxRect rc(s->rect.left, s->rect.top, s->rect.Width(), s->rect.Height());
    // Later tests win: a static edge over a client edge over WS_BORDER.
    long border = (st & WS_BORDER) ? wxBORDER_SIMPLE : 0;
    if (s->exStyle & WS_EX_CLIENTEDGE) border = wxBORDER_SUNKEN;
    if (s->exStyle & WS_EX_STATICEDGE) border = wxBORDER_THEME;
    // For a tree view and a progress bar a plain border is the theme's
    // frame, as the other controls have.
    const long themeBorder = border == wxBORDER_SIMPLE ? long(wxBORDER_THEME) : border;
    wxWindow* win = nullptr;
    // Handlers capture the handle, not the record, and check IsWindow first, because the toolkit
    // can deliver an event after the record is destroyed.
    const HWND h = face.hWnd;
    switch (s->kind) {
    case AFX_KIND_BUTTON: {
        // The low four bits of the style hold the button type compared with the BS_ constants
        // below.
        UINT type = st & 0xF;
        if (type == BS_GROUPBOX) {
            win = new wxStaticBox(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize());
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
            long cs = (type == BS_3STATE || type == BS_AUTO3STATE) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0;
            // wxALIGN_RIGHT puts the box to the right of its label, as BS_LEFTTEXT asks.
            if (st & BS_LEFTTEXT) cs |= wxALIGN_RIGHT;
            auto* cb = new wxCheckBox(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize(), cs);
            cb->Bind(wxEVT_CHECKBOX, [this, h, cb](wxCommandEvent&) {
                // IsQuiet is true while the face itself sets a value (ShowCheck, Refresh), so
                // those changes are not reported as clicks.
                if (IsQuiet() || !IsWindow(h)) return;
                AfxUserClick(h);
                // The layer decides the state (a plain check box does
                // not toggle itself).
                if (IsWindow(h)) ShowCheck(AfxWndState(h), cb);
            });
            win = cb;
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            // WS_GROUP starts a new toolkit radio group; radio buttons created after it without
            // the style join that group.
            long rs = (st & WS_GROUP) ? wxRB_GROUP : 0;
            auto* rb = new wxRadioButton(parent, wxID_ANY, Label(s->text), rc.GetPosition(), rc.GetSize(), rs);
            rb->Bind(wxEVT_RADIOBUTTON, [this, h](wxCommandEvent&) {
                if (IsQuiet() || !IsWindow(h)) return;
                AfxUserClick(h);
                // The layer may have changed other buttons of the dialog (an auto radio button
                // clears its siblings), so every sibling button shows its record again.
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
            // can-default lets the button become its window's default; receives-default makes it
            // the default while it has the focus.
            gtk_widget_set_can_default(widget, TRUE);
            gtk_widget_set_receives_default(widget, TRUE);
            win = b;
        }
        break;
    }
    case AFX_KIND_EDIT: {
        // An edit without a border style is given wxBORDER_NONE explicitly rather than the
        // toolkit's default border.
        long es = border ? border : long(wxBORDER_NONE);
        if (st & ES_MULTILINE) es |= wxTE_MULTILINE;
        if (st & ES_PASSWORD) es |= wxTE_PASSWORD;
        if (st & ES_READONLY) es |= wxTE_READONLY;
        // The low two bits of an edit style hold its alignment.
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
                // ChangeValue does not raise wxEVT_TEXT; with Quiet as well the correction is not
                // reported again.
                t->ChangeValue(Label(AfxWndState(h)->text));
                // The caret is kept but clamped: typing a sixth character into a field limited to
                // 5 leaves 5 characters and the caret at 5.
                t->SetInsertionPoint(wxMin(at, t->GetLastPosition()));
            }
        });
        win = t;
        break;
    }
    case AFX_KIND_STATIC: {
        // The low five bits of a static style hold its type.
        UINT type = st & 0x1F;
        if (type == SS_ICON || type == SS_BITMAP) {
            // An icon with no width in the template gets a 32x32 box; the picture itself is set by
            // Refresh from the image id.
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
            // wxST_NO_AUTORESIZE keeps the template's size when the label changes.
            long ss = wxST_NO_AUTORESIZE | border;
            if (type == SS_CENTER) ss |= wxALIGN_CENTRE_HORIZONTAL;
            else if (type == SS_RIGHT) ss |= wxALIGN_RIGHT;
            else ss |= wxALIGN_LEFT;
            // Text that must not wrap is cut with an ellipsis at its end instead.
            if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) ss |= wxST_ELLIPSIZE_END;
            win = new wxStaticText(parent, wxID_ANY, "", rc.GetPosition(), rc.GetSize(), ss);
        }
        break;
    }
    case AFX_KIND_LISTBOX: {
        // wxLB_NEEDED_SB shows a scroll bar only when the lines do not fit.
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
        // The low two bits of a combo style select simple, drop-down or drop-down list.
        UINT type = st & 3;
        if (type == CBS_SIMPLE) {
            // An edit field above a list that is always shown.
            auto* panel = new wxPanel(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE);
            // The edit part takes the record's height for it, else one list row plus 4 pixels.
            int editH = s->nEditHeight > 0 ? s->nEditHeight : GetItemHeight(s->fontName, s->nFontSize) + 4;
            face.comboEdit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(0, 0), wxSize(rc.width, editH));
            // The list fills the rest, at least 1 pixel: a 100-pixel box with a 24-pixel edit
            // leaves 76.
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
            // A drop-down list has no free text, so its toolkit combo is read-only.
            long cs = (type == CBS_DROPDOWNLIST) ? wxCB_READONLY : wxCB_DROPDOWN;
            // The template's height is that of the dropped-down list.
            auto* cb = new wxComboBox(parent, wxID_ANY, "", rc.GetPosition(), wxSize(rc.width, -1), 0, nullptr, cs);
            cb->Bind(wxEVT_COMBOBOX, [this, h, cb](wxCommandEvent&) {
                // The toolkit's selection index is passed as it is; the layer updates the record
                // and notifies the program.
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
        // The class name matches the rules in kCompactCss that give this bar steppers and a larger
        // slider.
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), "vexo-arrows");
        // The handle travels as the signal's user data so the C callbacks can find the record.
        g_signal_connect(widget, "change-value", G_CALLBACK(ScrollBarStep), h);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(ScrollArrowPressed), h);
        g_signal_connect(widget, "button-release-event", G_CALLBACK(ScrollArrowReleased), h);
        // Builds one handler per scroll code; each reports the code with a position in the
        // record's range.
        auto report = [this, h, sb](int code) {
            return [this, h, sb, code](wxScrollEvent&) {
                if (IsQuiet() || !IsWindow(h)) return;
                AFX_WNDSTATE* rec = AfxWndState(h);
                // The toolkit counts from 0: with nScrollMin 10 and thumb 5 the position reported
                // is 15, the inverse of the AFX_CHANGE_VALUE step of Refresh.
                int pos = rec->nScrollMin + sb->GetThumbPosition();
                AfxUserScroll(h, code, pos);
                // While the thumb is dragged it follows the pointer;
                // it shows the position the program holds once it is
                // let go (the release ends the scroll, as on the
                // platform).
                if (code == SB_THUMBTRACK || !IsWindow(h)) return;
                if (code == SB_THUMBPOSITION) AfxUserScroll(h, SB_ENDSCROLL, 0);
                // The bar then shows the position the record holds, which the program may have
                // left unchanged.
                if (IsWindow(h)) Refresh(h, AFX_CHANGE_VALUE);
            };
        };
        sb->Bind(wxEVT_SCROLL_LINEUP, report(SB_LINEUP));
        sb->Bind(wxEVT_SCROLL_LINEDOWN, report(SB_LINEDOWN));
        sb->Bind(wxEVT_SCROLL_PAGEUP, report(SB_PAGEUP));
        sb->Bind(wxEVT_SCROLL_PAGEDOWN, report(SB_PAGEDOWN));
        sb->Bind(wxEVT_SCROLL_THUMBTRACK, report(SB_THUMBTRACK));
        // Letting go of the thumb is reported as SB_THUMBPOSITION, followed by SB_ENDSCROLL.
        sb->Bind(wxEVT_SCROLL_THUMBRELEASE, report(SB_THUMBPOSITION));
        sb->Bind(wxEVT_SCROLL_TOP, report(SB_TOP));
        sb->Bind(wxEVT_SCROLL_BOTTOM, report(SB_BOTTOM));
        win = sb;
        break;
    }
    case AFX_KIND_TREE: {
        auto* tc = new wxTreeCtrl(parent, wxID_ANY, rc.GetPosition(), rc.GetSize(), TreeStyle(st) | themeBorder);
        // The record item is found by searching the map FillTree builds; a toolkit item not in the
        // map is not reported.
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
    // The parent's font for now; OnCreate's Refresh applies the record's font through
    // AFX_CHANGE_FONT.
    win->SetFont(parent->GetFont());
    // Progress bars and windows of registered classes do not report the focus from here.
    if (s->kind != AFX_KIND_PROGRESS && s->kind != AFX_KIND_WINDOW) {
        auto onFocus = [this, h](wxFocusEvent& e) {
            // Skip lets the toolkit's own focus handling go on.
            e.Skip();
            if (IsQuiet() || !IsWindow(h)) return;
            // Focus the layer gave itself comes back from the toolkit
            // later: it is not news.
            AFX_WNDSTATE* top = AfxWndState(h);
            while (top->parent) top = top->parent;
            if (top->hWndFocus != h) AfxUserSetFocus(h);
        };
        win->Bind(wxEVT_SET_FOCUS, onFocus);
        // Both parts of a simple combo box report the focus as the combo box's handle.
        if (face.comboEdit) face.comboEdit->Bind(wxEVT_SET_FOCUS, onFocus);
        if (face.comboList) face.comboList->Bind(wxEVT_SET_FOCUS, onFocus);
    }
}

// Maps tree-view styles to toolkit flags; Refresh uses it again when the style changes, keeping
// the border bits.
long CWxBackend::TreeStyle(DWORD st) {
    // The tree's roots are the items the program inserts: the
    // toolkit's own root is not shown.
    long ts = wxTR_SINGLE | wxTR_HIDE_ROOT;
    ts |= (st & TVS_HASBUTTONS) ? wxTR_HAS_BUTTONS : wxTR_NO_BUTTONS;
    // Lines are shown only with TVS_HASLINES.
    ts |= (st & TVS_HASLINES) ? 0 : wxTR_NO_LINES;
    if (st & TVS_LINESATROOT) ts |= wxTR_LINES_AT_ROOT;
    if (st & TVS_EDITLABELS) ts |= wxTR_EDIT_LABELS;
    return ts;
}

void CWxBackend::ShowCheck(AFX_WNDSTATE* s, wxWindow* win) {
    // Quiet keeps the value set here from coming back as a click.
    Quiet q(this);
    if (auto* cb = dynamic_cast<wxCheckBox*>(win)) {
        if (cb->Is3State())
            cb->Set3StateValue(s->nCheck == BST_CHECKED ? wxCHK_CHECKED
                               : s->nCheck == BST_INDETERMINATE ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
        else
            cb->SetValue(s->nCheck == BST_CHECKED);
    } else if (auto* rb = dynamic_cast<wxRadioButton*>(win)) {
        // A radio button is only ever turned on; the toolkit turns off the others in its group, so
        // an unchecked record shows through its checked sibling.
        if (s->nCheck == BST_CHECKED) rb->SetValue(true);
    }
}

// Push buttons among the siblings pass through too; ShowCheck does nothing for them.
void CWxBackend::RefreshSiblingsChecks(HWND h) {
    AFX_WNDSTATE* s = AfxWndState(h);
    if (!s->parent) return;
    for (AFX_WNDSTATE* c : s->parent->children)
        if (c->kind == AFX_KIND_BUTTON)
            if (WxFace* f = FaceOf(AfxHandleOf(c))) ShowCheck(c, f->win);
}

// Top-level windows: the record holds the outer rectangle, so the client size is it minus the
// insets, e.g. 400x300 with insets 4,24,4,4 gives 392x272.
void CWxBackend::ApplyRect(AFX_WNDSTATE* s, WxFace& face) {
    if (face.win->IsTopLevel()) {
        CRect client(s->rect);
        client.DeflateRect(s->insets.left, s->insets.top, s->insets.right, s->insets.bottom);
        face.win->SetClientSize(client.Width(), client.Height());
        face.win->Move(s->rect.left, s->rect.top);
        return;
    }
    int h = s->rect.Height();
    // A drop-down combo takes the toolkit's height, -1, since the record's height is that of its
    // dropped list.
    if (s->kind == AFX_KIND_COMBOBOX && (s->style & 3) != CBS_SIMPLE) h = -1;
    face.win->SetSize(s->rect.left, s->rect.top, s->rect.Width(), h);
    if (face.comboEdit) {
        // A simple combo's edit keeps its height; the list is stretched to the rest.
        int editH = face.comboEdit->GetSize().y;
        face.comboEdit->SetSize(0, 0, s->rect.Width(), editH);
        face.comboList->SetSize(0, editH, s->rect.Width(), wxMax(s->rect.Height() - editH, 1));
    }
}

// Tab stops (dialog units) of a multi-line edit field, on its text view.
void CWxBackend::ShowEditTabStops(AFX_WNDSTATE* s, wxTextCtrl* t) {
    // With no stops, the text view keeps whatever tabs it already has.
    if (s->tabStops.empty()) return;
    GtkWidget* scrolled = static_cast<GtkWidget*>(t->GetHandle());
    // A multi-line wxTextCtrl is a scrolled window holding a text view; both types are checked
    // before the casts.
    GtkWidget* view = scrolled && GTK_IS_BIN(scrolled) ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
    if (!view || !GTK_IS_TEXT_VIEW(view)) return;
    CSize base = s->parent ? s->parent->baseUnits : CSize(6, 13);
    if (base.cx <= 0) base.cx = 6;
    // TRUE makes the positions pixels, converted with the same quarter-base-width rule as
    // ExpandTabs.
    PangoTabArray* tabs = pango_tab_array_new(static_cast<gint>(s->tabStops.size()), TRUE);
    for (size_t i = 0; i < s->tabStops.size(); ++i)
        pango_tab_array_set_tab(tabs, static_cast<gint>(i), PANGO_TAB_LEFT, s->tabStops[i] * base.cx / 4);
    gtk_text_view_set_tabs(GTK_TEXT_VIEW(view), tabs);
    pango_tab_array_free(tabs);
}

// Replaces every line at once; setting the lines clears the toolkit's selection, so callers show
// the selection again afterwards.
void CWxBackend::FillList(AFX_WNDSTATE* s, wxListBox* lb) {
    wxArrayString items;
    for (const AFX_LISTITEM& it : s->items) items.Add(ExpandTabs(s, lb, it.text));
    lb->Set(items);
}

void CWxBackend::ShowListSelection(AFX_WNDSTATE* s, wxListBox* lb, bool multi) {
    if (multi) {
        // Only lines present in both the record and the control are compared, and only those that
        // differ are changed.
        for (size_t i = 0; i < s->items.size() && i < lb->GetCount(); ++i) {
            bool sel = s->items[i].selected != FALSE;
            if (lb->IsSelected(static_cast<int>(i)) != sel) {
                // In a multiple-selection list SetSelection adds the line without clearing the
                // others.
                if (sel) lb->SetSelection(static_cast<int>(i));
                else lb->Deselect(static_cast<int>(i));
            }
        }
    } else if (s->nCurSel >= 0 && s->nCurSel < static_cast<int>(lb->GetCount())) {
        lb->SetSelection(s->nCurSel);
    } else {
        lb->SetSelection(wxNOT_FOUND);
    }
    // A top index of 0 leaves the scroll position alone; only a positive index within the lines
    // scrolls.
    if (s->nTopIndex > 0 && s->nTopIndex < static_cast<int>(lb->GetCount())) lb->SetFirstItem(s->nTopIndex);
}

// Rebuilds the whole tree and the map from record items to toolkit ids that selection uses; the
// added root stays hidden by wxTR_HIDE_ROOT.
void CWxBackend::FillTree(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc) {
    face.treeItems.clear();
    tc->DeleteAllItems();
    wxTreeItemId root = tc->AddRoot("");
    std::function<void(AFX_TREEITEM&, wxTreeItemId)> add = [&](AFX_TREEITEM& parent, wxTreeItemId pid) {
        for (auto& child : parent.children) {
            // Without an image list the indices are -1, so no item shows a picture.
            wxTreeItemId id = tc->AppendItem(pid, Label(child->text), face.images ? child->image : -1,
                                             face.images ? child->selectedImage : -1);
            face.treeItems[child.get()] = id;
            if (child->state & TVIS_BOLD) tc->SetItemBold(id);
            add(*child, id);
            // An item is expanded only after its children are added, since an item without
            // children cannot be expanded.
            if ((child->state & TVIS_EXPANDED) && tc->ItemHasChildren(id)) tc->Expand(id);
        }
    };
    add(s->treeRoot, root);
}

// Converts the record's image list; the face owns the toolkit list, which SetImageList does not
// take over.
void CWxBackend::ShowTreeImages(AFX_WNDSTATE* s, WxFace& face, wxTreeCtrl* tc) {
    face.images.reset();
    CImageList* il = s->pImageList;
    if (il && il->GetImageCount() > 0) {
        CSize sz;
        il->GetImageSize(sz);
        auto list = std::make_unique<wxImageList>(sz.cx, sz.cy, true, il->GetImageCount());
        for (int i = 0; i < il->GetImageCount(); ++i) {
            const AFX_BITMAP* bmp = il->GetImage(i);
            // An index with no image is skipped.
            if (!bmp) continue;
            list->Add(wxBitmap(ImageOf(*bmp, il->UsesMask(), il->GetMaskColor(i))));
        }
        face.images = std::move(list);
    }
    tc->SetImageList(face.images.get());
    // The indent comes from the record in pixels.
    tc->SetIndent(s->nIndent);
}

// Whether a change needs the toolkit's layout before the window is
// drawn: a label's new text or a bar's value does not (their places are
// fixed), the rest may (a button's caption is laid out inside it).
void CWxBackend::NoteLayout(AFX_WNDSTATE* s, wxWindow* win, UINT what) {
    // Example: new text on a label needs no layout and returns here; new text on a button marks
    // the top-level window's face.
    const bool plainText = dynamic_cast<wxStaticText*>(win) || dynamic_cast<CSunkenText*>(win);
    UINT needs = what & ~(AFX_CHANGE_VALUE | AFX_CHANGE_FOCUS | AFX_CHANGE_ZORDER | AFX_CHANGE_SELECTION);
    if (plainText) needs &= ~AFX_CHANGE_TEXT;
    if (needs == 0) return;
    AFX_WNDSTATE* top = s;
    while (top->parent) top = top->parent;
    if (WxFace* f = FaceOf(AfxHandleOf(top))) f->bLayoutPending = true;
}

// Shows what changed in a record.
void CWxBackend::Refresh(HWND hWnd, UINT what) {
    // Each change bit is handled in a fixed order under Quiet: the font comes before text and
    // items, so lists are measured with the new font.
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
            // Values are set only when they differ, so an unchanged field keeps its caret and
            // selection.
            if (t->GetValue() != Label(s->text)) t->ChangeValue(Label(s->text));
        } else if (auto* cb = dynamic_cast<wxComboBox*>(win)) {
            if (cb->GetValue() != Label(s->text)) cb->ChangeValue(Label(s->text));
        } else if (face->comboEdit) {
            if (face->comboEdit->GetValue() != Label(s->text)) face->comboEdit->ChangeValue(Label(s->text));
        } else if (auto* sunken = dynamic_cast<CSunkenText*>(win)) {
            sunken->SetText(Label(s->text));
        } else if (auto* st = dynamic_cast<wxStaticText*>(win)) {
            // SetLabelText shows an ampersand as it is; SetLabel treats it as a mnemonic marker.
            if (s->style & SS_NOPREFIX) st->SetLabelText(Label(s->text));
            else st->SetLabel(Label(s->text));
        } else if (dynamic_cast<wxStaticBitmap*>(win)) {
            // The picture follows the image id.
        } else if (!dynamic_cast<wxPanel*>(win) && !dynamic_cast<wxListBox*>(win) &&
                   !dynamic_cast<wxTreeCtrl*>(win) && !dynamic_cast<wxScrollBar*>(win)) {
            // Panels, lists, trees and scroll bars show no window text.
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
            // When items change too, the items step below refills the list, so it is not done
            // twice.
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
            // Both the style and the parent's default id must agree: two buttons marked
            // BS_DEFPUSHBUTTON with ids 1 and 2 and nDefID 1 leave only id 1 as the default.
            bool isDefault = (s->style & 0xF) == BS_DEFPUSHBUTTON && s->parent && s->parent->nDefID == s->nID;
            if (isDefault) {
                b->SetDefault();
            } else if (GTK_IS_WINDOW(top) && gtk_window_get_default_widget(GTK_WINDOW(top)) == widget) {
                gtk_window_set_default(GTK_WINDOW(top), nullptr);  // no longer the default (DM_SETDEFID)
            }
        }
        // The tree flags are replaced while the border bits chosen at creation are kept.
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
            // The selection is set only when in range; the record's text then wins over what the
            // selection put in the field.
            if (s->nCurSel >= 0 && s->nCurSel < static_cast<int>(cb->GetCount())) cb->SetSelection(s->nCurSel);
            if (cb->GetValue() != Label(s->text)) cb->ChangeValue(Label(s->text));
        } else if (auto* tc = dynamic_cast<wxTreeCtrl*>(win)) {
            if (what & AFX_CHANGE_IMAGE) ShowTreeImages(s, *face, tc);
            if (what & (AFX_CHANGE_ITEMS | AFX_CHANGE_IMAGE)) FillTree(s, *face, tc);
            // A null or unknown selected item leaves the tree with no selection.
            auto it = face->treeItems.find(s->pTreeSel);
            if (it != face->treeItems.end()) tc->SelectItem(it->second);
            else if (tc->GetSelection().IsOk()) tc->Unselect();
        } else if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
            if (what & AFX_CHANGE_SELECTION) t->SetSelection(s->nSelStart, s->nSelEnd);
        } else if (auto* sb = dynamic_cast<wxStaticBitmap*>(win)) {
            UINT id = s->nImageID;
            // Without an image id a text of the form "#201" gives the id, here 201.
            if (id == 0 && s->text.GetLength() > 1 && s->text[0] == '#') id = static_cast<UINT>(atoi(s->text.Mid(1)));
            // SS_ICON pictures come from icon resources, the other statics here from bitmap
            // resources.
            const AFX_BITMAP* bmp = ((s->style & 0x1F) == SS_ICON) ? AfxFindIconResource(id) : AfxFindBitmapResource(id);
            if (bmp) sb->SetBitmap(wxBitmap(ImageOf(*bmp, FALSE, 0)));
        }
    }
    if (what & AFX_CHANGE_CHECK) ShowCheck(s, win);
    if (what & AFX_CHANGE_VALUE) {
        if (auto* sb = dynamic_cast<wxScrollBar*>(win)) {
            // The toolkit position is zero-based with thumb and page of 1: min 10, max 20, pos 15
            // give range 11 and position 5.
            int range = wxMax(s->nScrollMax - s->nScrollMin + 1, 1);
            sb->SetScrollbar(s->nScrollPos - s->nScrollMin, 1, range, 1);
        } else {
            // Other windows, such as the progress bar, simply repaint from their record.
            win->Refresh(false);
        }
    }
    if (what & AFX_CHANGE_VISIBLE) {
        if (win->IsTopLevel()) {
            if (s->IsVisible() && !win->IsShown()) {
                // A top-level window is raised as it is shown; only a change of visibility acts,
                // so a repeated refresh does nothing.
                win->Show();
                win->Raise();
                face->bMapAwaited = false;
            } else if (!s->IsVisible() && win->IsShown()) {
                win->Hide();
                FocusAfter(win);
            }
        } else {
            // Children simply follow WS_VISIBLE.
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
    // Raising comes last, after the window may have been shown above.
    if (what & AFX_CHANGE_ZORDER) win->Raise();
}

}  // namespace wxface
