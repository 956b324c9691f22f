// The user's input as a face reports it: each entry updates the window
// record the way the platform's control would and sends the notification
// the program listens to.
#include <algorithm>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/wndimpl.h"

namespace {
// Can the user reach this window: it, its parents and its top-level window
// visible and enabled?
BOOL reachable(AFX_WNDSTATE* s) {
    // A destroyed or unknown record is refused before its parent chain is read. The loop ends at
    // the top-level window, whose parent is null.
    if (!IsWindow(s)) return FALSE;
    for (AFX_WNDSTATE* p = s; p; p = p->parent)
        if (!p->IsVisible() || !p->IsEnabled()) return FALSE;
    return TRUE;
}

// Lists with either style keep per-item selected flags instead of nCurSel.
BOOL isMulti(AFX_WNDSTATE* s) { return (s->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Observers of the record always hear of the change, but the parent gets LBN_SELCHANGE only with
// LBS_NOTIFY.
void listChanged(AFX_WNDSTATE* s) {
    AfxNotifyChange(s, AFX_CHANGE_SELECTION);
    if (s->style & LBS_NOTIFY) AfxNotifyParent(s, LBN_SELCHANGE);
}

// nIndex runs from -1 (a click beside every item) to the last item. With 3 items, 3 is refused and
// 2 is accepted. A combo box refuses -1, copies the picked item's text into its own text and
// closes its drop-down.
BOOL clickList(AFX_WNDSTATE* s, int nIndex) {
    int n = (int)s->items.size();
    if (nIndex < -1 || nIndex >= n) return FALSE;
    if (s->kind == AFX_KIND_COMBOBOX) {
        if (nIndex < 0) return FALSE;
        s->nCurSel = nIndex;
        s->text = s->items[(size_t)nIndex].text;
        s->bDroppedDown = FALSE;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION | AFX_CHANGE_TEXT);
        AfxNotifyParent(s, CBN_SELCHANGE);
        return TRUE;
    }
    if (s->kind != AFX_KIND_LISTBOX) return FALSE;
    // A single-selection list box clears its selection on -1. Multiple-selection lists refuse it.
    if (nIndex < 0) {
        if (isMulti(s)) return FALSE;
        s->nCurSel = -1;
    } else if (s->style & LBS_MULTIPLESEL) {
        s->items[(size_t)nIndex].selected = !s->items[(size_t)nIndex].selected;
        s->nCaret = s->nAnchor = nIndex;
    } else if (s->style & LBS_EXTENDEDSEL) {
        for (auto& it : s->items) it.selected = FALSE;
        s->items[(size_t)nIndex].selected = TRUE;
        s->nCaret = s->nAnchor = nIndex;
    } else {
        // A single-selection click moves the selection and the caret but not nAnchor.
        s->nCurSel = nIndex;
        s->nCaret = nIndex;
    }
    listChanged(s);
    return TRUE;
}

// The longest start of `text` that takes at most nLimit bytes and does not
// end inside a UTF-8 character: a character that does not fit whole is
// left out. Bytes that are not UTF-8 (text in a Windows code page) are cut
// where the limit falls.
int FittingLength(const CString& text, int nLimit) {
    // When the text does not fit, p[nLimit] is the first byte that does not fit. It exists because
    // the length exceeds nLimit.
    if (text.GetLength() <= nLimit) return text.GetLength();
    const auto* p = reinterpret_cast<const unsigned char*>(text.GetString());
    int lead = nLimit;
    while (lead > 0 && nLimit - lead < 3 && (p[lead] & 0xC0) == 0x80) --lead;
    // If the limit does not fall on a continuation byte, cutting there splits no character.
    if (lead == nLimit) return nLimit;
    const int size = p[lead] >= 0xF0 ? 4 : p[lead] >= 0xE0 ? 3 : p[lead] >= 0xC0 ? 2 : 1;
    // For example, "aé" is the bytes 61 C3 A9. With nLimit 2, lead backs up to 1, where C3 gives
    // size 2. Because 1+2 > 2, the result is 1 and the text becomes "a".
    return lead + size > nLimit && size > 1 ? lead : nLimit;
}
}  // namespace

BOOL AfxUserSetText(HWND hCtrl, LPCSTR lpszText) {
    AFX_WNDSTATE* s = AfxWndState(hCtrl);
    if (!reachable(s)) return FALSE;
    // A null text counts as empty.
    CString text(lpszText ? lpszText : "");
    if (s->kind == AFX_KIND_EDIT) {
        if (s->style & ES_READONLY) return FALSE;
        if (!(s->style & ES_MULTILINE)) {
            // A single-line edit keeps only what comes before the first CR or LF.
            int cut = text.FindOneOf("\r\n");
            if (cut >= 0) text = text.Left(cut);
        }
    } else if (s->kind == AFX_KIND_COMBOBOX) {
        // The low two style bits give the combo type. A drop-down list has no edit field to type
        // into.
        if ((s->style & 3) == CBS_DROPDOWNLIST) return FALSE;
    } else {
        return FALSE;
    }
    // The limit counts the bytes the program keeps.
    if (s->nLimitText > 0) text = text.Left(FittingLength(text, s->nLimitText));
    // Focus moves first, as a click into the control would. The focus change can run program code
    // that destroys the control. The input still counts as taken, so TRUE is returned.
    CWnd::FromHandle(hCtrl)->SetFocus();
    if (!IsWindow(s)) return TRUE;
    s->text = text;
    // Puts the caret after the last character, with an empty selection.
    s->nSelStart = s->nSelEnd = text.GetLength();
    s->bModified = TRUE;
    AfxNotifyChange(s, AFX_CHANGE_TEXT);
    // Edits report EN_CHANGE and combo boxes report CBN_EDITCHANGE, whether or not the text
    // differed.
    AfxNotifyParent(s, s->kind == AFX_KIND_EDIT ? EN_CHANGE : CBN_EDITCHANGE);
    return TRUE;
}

BOOL AfxUserClick(HWND hButton) {
    AFX_WNDSTATE* s = AfxWndState(hButton);
    if (!reachable(s) || s->kind != AFX_KIND_BUTTON) return FALSE;
    DWORD type = s->style & BS_TYPEMASK;
    // Group boxes take no clicks. Other button types without automatic checking change no state
    // here but still report BN_CLICKED.
    if (type == BS_GROUPBOX) return FALSE;
    CWnd::FromHandle(hButton)->SetFocus();
    if (!IsWindow(s)) return TRUE;
    switch (type) {
    case BS_AUTOCHECKBOX:
        // Any state other than checked, including indeterminate, becomes checked.
        s->nCheck = s->nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        AfxNotifyChange(s, AFX_CHANGE_CHECK);
        break;
    case BS_AUTO3STATE:
        // Cycles 0, 1, 2, which are unchecked, checked and indeterminate.
        s->nCheck = (s->nCheck + 1) % 3;
        AfxNotifyChange(s, AFX_CHANGE_CHECK);
        break;
    case BS_AUTORADIOBUTTON: {
        // Unchecks the other automatic radio buttons of its group.
        auto& kids = s->parent->children;
        // The group starts at the nearest earlier sibling with WS_GROUP (or the first child) and
        // ends before the next WS_GROUP sibling. With children A(WS_GROUP), B, C, D(WS_GROUP),
        // clicking C covers A, B and C.
        size_t i = (size_t)(std::find(kids.begin(), kids.end(), s) - kids.begin());
        size_t first = i;
        while (first > 0 && !(kids[first]->style & WS_GROUP)) --first;
        for (size_t k = first; k < kids.size(); ++k) {
            AFX_WNDSTATE* c = kids[k];
            if (k > first && (c->style & WS_GROUP)) break;
            if (c->kind == AFX_KIND_BUTTON && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                // Only buttons whose state actually changes report it. Other kinds of sibling
                // inside the group are passed over.
                int want = c == s ? BST_CHECKED : BST_UNCHECKED;
                if (c->nCheck != want) {
                    c->nCheck = want;
                    AfxNotifyChange(c, AFX_CHANGE_CHECK);
                }
            }
        }
        break;
    }
    default: break;
    }
    // BN_CLICKED goes out after every check change has been made.
    AfxNotifyParent(s, BN_CLICKED);
    return TRUE;
}

BOOL AfxUserSelect(HWND hList, int nIndex) {
    AFX_WNDSTATE* s = AfxWndState(hList);
    if (!reachable(s)) return FALSE;
    return clickList(s, nIndex);
}

// Only multiple-selection list boxes accept this.
BOOL AfxUserSetSelection(HWND hList, const std::vector<int>& indexes) {
    AFX_WNDSTATE* s = AfxWndState(hList);
    if (!reachable(s) || s->kind != AFX_KIND_LISTBOX || !isMulti(s)) return FALSE;
    for (int i : indexes)
        if (i < 0 || i >= (int)s->items.size()) return FALSE;
    for (auto& it : s->items) it.selected = FALSE;
    for (int i : indexes) s->items[(size_t)i].selected = TRUE;
    // An empty list of indexes clears every item but keeps the caret and anchor. The change is
    // still reported.
    if (!indexes.empty()) s->nCaret = s->nAnchor = indexes.back();
    listChanged(s);
    return TRUE;
}

// A double click needs a real item, so -1 is refused.
BOOL AfxUserDoubleClick(HWND hList, int nIndex) {
    AFX_WNDSTATE* s = AfxWndState(hList);
    if (!reachable(s) || nIndex < 0 || nIndex >= (int)s->items.size()) return FALSE;
    // The first click of the two selects (a multiple-selection list keeps
    // the item selected).
    if (s->kind == AFX_KIND_LISTBOX && (s->style & LBS_MULTIPLESEL)) {
        // An item that is already selected gets no click, so no selection change is reported.
        if (!s->items[(size_t)nIndex].selected) clickList(s, nIndex);
    } else if (!clickList(s, nIndex)) {
        return FALSE;
    }
    // The selection notifications may have destroyed the control.
    if (!IsWindow(s)) return TRUE;
    if (s->kind == AFX_KIND_LISTBOX) {
        // List boxes send LBN_DBLCLK only with LBS_NOTIFY. Combo boxes always send CBN_DBLCLK.
        if (s->style & LBS_NOTIFY) AfxNotifyParent(s, LBN_DBLCLK);
    } else {
        AfxNotifyParent(s, CBN_DBLCLK);
    }
    return TRUE;
}

BOOL AfxUserSelectTreeItem(HWND hTree, HTREEITEM hItem) {
    AFX_WNDSTATE* s = AfxWndState(hTree);
    // The item must belong to this tree. TVC_BYMOUSE marks the selection as made by the mouse.
    if (!reachable(s) || s->kind != AFX_KIND_TREE || !CTreeCtrl::IsItemOf(s, hItem)) return FALSE;
    AfxTreeSelect(hTree, hItem, TVC_BYMOUSE);
    return TRUE;
}

BOOL AfxUserScroll(HWND hScrollBar, int nCode, int nPos) {
    AFX_WNDSTATE* s = AfxWndState(hScrollBar);
    if (!reachable(s) || s->kind != AFX_KIND_SCROLLBAR || s->parent == nullptr) return FALSE;
    // wParam carries the code in its low word and the position in its high word, and lParam
    // carries the bar. The bar's own record is left as it is.
    UINT msg = (s->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    AfxSendTo(s->parent, msg, MAKEWPARAM(nCode, nPos), (LPARAM)hScrollBar);
    return TRUE;
}

BOOL AfxUserSetFocus(HWND hCtrl) {
    AFX_WNDSTATE* s = AfxWndState(hCtrl);
    if (!reachable(s)) return FALSE;
    CWnd::FromHandle(hCtrl)->SetFocus();
    return TRUE;
}

BOOL AfxUserClose(HWND hWnd) {
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (!reachable(s)) return FALSE;
    // Like the close box, this asks the window through WM_SYSCOMMAND, so the program's handlers
    // decide whether it closes.
    AfxSendTo(s, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
}

BOOL AfxUserSysCommand(HWND hWnd, UINT nID) {
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (!reachable(s)) return FALSE;
    bool listed = false;
    for (const AFX_MENUITEM& item : s->sysMenu)
        listed = listed || (!(item.nFlags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && item.nID == nID);
    if (!listed) return FALSE;
    AfxSendTo(s, WM_SYSCOMMAND, nID, 0);
    return TRUE;
}

BOOL AfxUserKey(HWND hDlg, UINT nVirtKey, BOOL bShift) {
    AFX_WNDSTATE* s = AfxWndState(hDlg);
    if (!reachable(s)) return FALSE;
    CWnd* pDlg = CWnd::FromHandle(hDlg);
    // A stale focus handle counts as no focus.
    AFX_WNDSTATE* focus = IsWindow(s->hWndFocus) ? AfxWndState(s->hWndFocus) : nullptr;
    MSG msg{focus ? AfxHandleOf(focus) : hDlg, WM_KEYDOWN, nVirtKey, 0};
    // The key goes first to PreTranslateMessage as WM_KEYDOWN aimed at the focused control, or at
    // the dialog when nothing has focus. If it takes the key, nothing more happens.
    if (pDlg->PreTranslateMessage(&msg)) return TRUE;
    if (!IsWindow(s)) return TRUE;
    switch (nVirtKey) {
    case VK_RETURN: {
        if (focus && focus->kind == AFX_KIND_EDIT && (focus->style & ES_MULTILINE) && (focus->style & ES_WANTRETURN)) {
            // Return adds a line break through AfxUserSetText, so the limit and notifications
            // apply. A read-only edit swallows the key.
            if (!(focus->style & ES_READONLY)) AfxUserSetText(focus, focus->text + "\r\n");
            return TRUE;
        }
        UINT id;
        // A focused push button is the one Return presses. Otherwise DM_GETDEFID decides, and IDOK
        // is used unless its high word is DC_HASDEFID.
        if (focus && focus->kind == AFX_KIND_BUTTON &&
            ((focus->style & BS_TYPEMASK) == BS_PUSHBUTTON || (focus->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)) {
            id = focus->nID;
        } else {
            DWORD def = (DWORD)AfxSendTo(s, DM_GETDEFID, 0, 0);
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        }
        CWnd* pButton = pDlg->GetDlgItem((int)id);
        if (pButton && !pButton->IsWindowEnabled()) return TRUE;  // a disabled default button: only a beep
        // The command goes to the dialog with BN_CLICKED. lParam is null when no control has that
        // id.
        AfxSendTo(s, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)(pButton ? pButton->m_hWnd : nullptr));
        return TRUE;
    }
    case VK_ESCAPE: {
        // Escape sends IDCANCEL even without a Cancel button, and the button is not checked for
        // being enabled.
        CWnd* pCancel = pDlg->GetDlgItem(IDCANCEL);
        AfxSendTo(s, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)(pCancel ? pCancel->m_hWnd : nullptr));
        return TRUE;
    }
    case VK_F1: {
        // The HELPINFO lives on the stack, so its pointer is valid only while WM_HELP is being
        // sent.
        AFX_WNDSTATE* target = focus ? focus : s;
        HELPINFO hi{};
        hi.cbSize = sizeof hi;
        hi.iContextType = HELPINFO_WINDOW;
        hi.iCtrlId = (int)target->nID;
        hi.hItemHandle = AfxHandleOf(target);
        AfxSendTo(target, WM_HELP, 0, (LPARAM)&hi);
        return TRUE;
    }
    case VK_TAB: {
        // bShift steps backwards. Dialogs move through GotoDlgCtrl and other windows through
        // SetFocus. With no next item, the key is still taken.
        CWnd* pNext = pDlg->GetNextDlgTabItem(focus ? CWnd::FromHandle(focus) : nullptr, bShift);
        if (pNext) {
            CDialog* d = dynamic_cast<CDialog*>(pDlg);
            if (d) d->GotoDlgCtrl(pNext);
            else pNext->SetFocus();
        }
        return TRUE;
    }
    // Other keys are reported as not handled, even though PreTranslateMessage saw them.
    default: return FALSE;
    }
}
