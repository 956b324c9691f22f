/*
 * Holds the per-kind state machines of the standard controls and the thin wrapper classes over
 * them. The wrappers for list boxes, combo boxes, edits, buttons and progress bars turn each call
 * into an LB_, CB_, EM_, BM_ or PBM_ message. AfxControlDefProc picks a handler by the state's
 * kind. That handler changes the shared AFX_WNDSTATE and reports what changed through
 * AfxNotifyChange with an AFX_CHANGE_ flag. Tree controls and image lists mostly work on their
 * data directly. Tree items are owned through unique_ptr children vectors, and a HTREEITEM is a
 * raw pointer to one of them, checked by searching the tree before use.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "ui/backend.h"
#include "ui/wndimpl.h"

// Every control class records CWnd as its runtime base, while CImageList records CObject because
// it is not a window.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

void AfxNotifyParent(AFX_WNDSTATE* s, UINT nCode) {
    // Packs the control ID into the low word and the notification code into the high word of
    // wParam, and passes the control's own handle as lParam. Nothing is sent when there is no
    // state or no parent.
    if (s && s->parent) AfxSendTo(s->parent, WM_COMMAND, MAKEWPARAM(s->nID, nCode), (LPARAM)(HWND)s);
}

namespace {
// Reported by EM_GETLIMITTEXT while nLimitText is still 0, meaning no limit has been set.
const int kDefaultEditLimit = 0x7FFFFFFE;

// Only list boxes with a multiple or extended selection style keep per-item selected flags.
// Single-selection lists and combo boxes use nCurSel instead, so several handlers branch on this.
BOOL multiSel(const AFX_WNDSTATE* s) {
    return s->kind == AFX_KIND_LISTBOX && (s->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Case-insensitive ordering used by sorted insertion, so "apple" and "Apple" compare equal.
int compareNoCase(const CString& a, const CString& b) { return a.CompareNoCase(b); }

// Case-insensitive prefix test. For item "Apple" and prefix "ap", Left(2) gives "Ap", which
// matches. An empty prefix has n = 0 and matches every item.
BOOL prefixMatch(const CString& item, LPCSTR prefix) {
    size_t n = std::strlen(prefix);
    if ((size_t)item.GetLength() < n) return FALSE;
    return CString(item.Left((int)n)).CompareNoCase(prefix) == 0;
}

// Search from nStartAfter + 1, wrapping around, as list and combo boxes do.
int findItem(const AFX_WNDSTATE* s, int nStartAfter, LPCSTR lpsz, BOOL bExact) {
    int n = (int)s->items.size();
    if (n == 0 || lpsz == nullptr) return LB_ERR;
    // Any start outside -1..n-1 is treated as -1, so the search then begins at item 0.
    if (nStartAfter < -1 || nStartAfter >= n) nStartAfter = -1;
    for (int k = 1; k <= n; ++k) {
        // With n = 4 and nStartAfter = 2 the loop visits 3, 0, 1, 2, so the start item itself is
        // checked last.
        int i = (nStartAfter + k) % n;
        const CString& t = s->items[(size_t)i].text;
        if (bExact ? t.CompareNoCase(lpsz) == 0 : prefixMatch(t, lpsz)) return i;
    }
    return LB_ERR;
}

// Inserts one item and returns its index. In sorted mode nIndex is ignored and the item goes
// before the first item that compares greater, so equal texts land after the existing ones. With
// items "a" and "c", inserting "b" gives index 1, and inserting "a" also gives index 1. Unsorted,
// -1 appends and any other out-of-range index fails with LB_ERR.
int insertItem(AFX_WNDSTATE* s, int nIndex, LPCSTR lpsz, BOOL bSorted) {
    int n = (int)s->items.size();
    AFX_LISTITEM item;
    item.text = lpsz ? lpsz : "";
    if (bSorted) {
        nIndex = n;
        for (int i = 0; i < n; ++i)
            if (compareNoCase(s->items[(size_t)i].text, item.text) > 0) {
                nIndex = i;
                break;
            }
    } else if (nIndex < 0 || nIndex > n) {
        if (nIndex != -1) return LB_ERR;
        nIndex = n;
    }
    s->items.insert(s->items.begin() + nIndex, item);
    // Keeps nCurSel on the same item. If item 2 is selected and a new item goes in at 1, the
    // selection moves to 3. A value of -1 is never touched because nIndex is at least 0 here.
    if (s->nCurSel >= nIndex) ++s->nCurSel;
    AfxNotifyChange(s, AFX_CHANGE_ITEMS);
    return nIndex;
}

// Returns the number of items left after the removal, or LB_ERR for a bad index.
int deleteItem(AFX_WNDSTATE* s, int nIndex) {
    int n = (int)s->items.size();
    if (nIndex < 0 || nIndex >= n) return LB_ERR;
    s->items.erase(s->items.begin() + nIndex);
    // Deleting the selected item clears the selection, and a selection further down moves up one
    // place to follow its item.
    if (s->nCurSel == nIndex) s->nCurSel = -1;
    else if (s->nCurSel > nIndex) --s->nCurSel;
    // Caret and top index are pulled back onto the last remaining item, or to 0 when the list
    // becomes empty.
    if (s->nCaret >= (int)s->items.size()) s->nCaret = std::max(0, (int)s->items.size() - 1);
    if (s->nTopIndex >= (int)s->items.size()) s->nTopIndex = std::max(0, (int)s->items.size() - 1);
    AfxNotifyChange(s, AFX_CHANGE_ITEMS);
    return (int)s->items.size();
}

// Copies the text with its terminator, so the caller's buffer must hold GetLength() + 1 chars. The
// returned length excludes the terminator, and a null buffer returns LB_ERR.
int copyText(const CString& t, LPARAM lParam) {
    if (lParam == 0) return LB_ERR;
    std::memcpy(reinterpret_cast<char*>(lParam), (LPCSTR)t, (size_t)t.GetLength() + 1);
    return t.GetLength();
}

// A count of 0 or a null array leaves one default stop of 32. Otherwise n ints are copied from the
// array that lParam points to.
void setTabStops(AFX_WNDSTATE* s, WPARAM n, LPARAM l) {
    s->tabStops.clear();
    const int* p = reinterpret_cast<const int*>(l);
    if (n == 0 || p == nullptr) s->tabStops.push_back(32);
    else s->tabStops.assign(p, p + n);
    AfxNotifyChange(s, AFX_CHANGE_STYLE);
}

BOOL validIndex(const AFX_WNDSTATE* s, int i) { return i >= 0 && i < (int)s->items.size(); }

// Returns TRUE once it has handled the message and set *r. For any message it does not know it
// returns FALSE and leaves *r untouched. For most messages wParam carries an item index.
BOOL listProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* r) {
    int i = (int)wParam;
    switch (message) {
    // LB_ADDSTRING inserts in sorted order only under LBS_SORT and otherwise appends.
    // LB_INSERTSTRING below never sorts.
    case LB_ADDSTRING: *r = insertItem(s, -1, reinterpret_cast<LPCSTR>(lParam), (s->style & LBS_SORT) != 0); return TRUE;
    case LB_INSERTSTRING: *r = insertItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE); return TRUE;
    case LB_DELETESTRING: *r = deleteItem(s, i); return TRUE;
    // Empties the list and resets selection, caret, anchor and top index together, then reports
    // both the item and selection changes in one notification.
    case LB_RESETCONTENT:
        s->items.clear();
        s->nCurSel = -1;
        s->nCaret = s->nAnchor = s->nTopIndex = 0;
        AfxNotifyChange(s, AFX_CHANGE_ITEMS | AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    case LB_GETCOUNT: *r = (LRESULT)s->items.size(); return TRUE;
    case LB_GETTEXT: *r = validIndex(s, i) ? copyText(s->items[(size_t)i].text, lParam) : LB_ERR; return TRUE;
    case LB_GETTEXTLEN: *r = validIndex(s, i) ? s->items[(size_t)i].text.GetLength() : LB_ERR; return TRUE;
    case LB_GETITEMDATA: *r = validIndex(s, i) ? (LRESULT)s->items[(size_t)i].data : LB_ERR; return TRUE;
    case LB_SETITEMDATA:
        if (!validIndex(s, i)) { *r = LB_ERR; return TRUE; }
        s->items[(size_t)i].data = (DWORD_PTR)lParam;
        *r = 0;
        return TRUE;
    // A multi-selection list answers with the caret index when any item is selected, and 0
    // otherwise. A single-selection list answers with nCurSel, which is -1 when nothing is
    // selected.
    case LB_GETCURSEL:
        if (multiSel(s)) {
            BOOL any = std::any_of(s->items.begin(), s->items.end(), [](const AFX_LISTITEM& it) { return it.selected; });
            *r = any ? s->nCaret : 0;
        } else {
            *r = s->nCurSel;
        }
        return TRUE;
    // Rejected in multi-selection lists. An index of -1 or out of range clears the selection and
    // still returns LB_ERR. A valid index moves both the selection and the caret to it.
    case LB_SETCURSEL:
        if (multiSel(s)) { *r = LB_ERR; return TRUE; }
        if (i == -1 || !validIndex(s, i)) {
            s->nCurSel = -1;
            AfxNotifyChange(s, AFX_CHANGE_SELECTION);
            *r = LB_ERR;
            return TRUE;
        }
        s->nCurSel = i;
        s->nCaret = i;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = i;
        return TRUE;
    // Reports 1 or 0 from the item's own flag in a multi-selection list, or by comparing with
    // nCurSel otherwise.
    case LB_GETSEL:
        if (!validIndex(s, i)) { *r = LB_ERR; return TRUE; }
        *r = multiSel(s) ? (s->items[(size_t)i].selected ? 1 : 0) : (s->nCurSel == i ? 1 : 0);
        return TRUE;
    case LB_SETSEL: {
        // wParam: select flag; lParam: index (-1 every item).
        int idx = (int)lParam;
        if (!multiSel(s) || (idx != -1 && !validIndex(s, idx))) { *r = LB_ERR; return TRUE; }
        // With index -1 every item takes the flag and the caret and anchor stay where they were.
        // With a single index that item changes and both caret and anchor move to it.
        if (idx == -1) {
            for (auto& it : s->items) it.selected = wParam != 0;
        } else {
            s->items[(size_t)idx].selected = wParam != 0;
            s->nCaret = s->nAnchor = idx;
        }
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    }
    case LB_GETSELCOUNT:
        *r = multiSel(s) ? (LRESULT)std::count_if(s->items.begin(), s->items.end(),
                                                  [](const AFX_LISTITEM& it) { return it.selected; })
                         : LB_ERR;
        return TRUE;
    // wParam is the capacity of the int array at lParam. Selected indices are written in ascending
    // order until that many are stored, and the count written is returned.
    case LB_GETSELITEMS: {
        if (!multiSel(s)) { *r = LB_ERR; return TRUE; }
        int* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        for (int k = 0; k < (int)s->items.size() && n < i; ++k)
            if (s->items[(size_t)k].selected) out[n++] = k;
        *r = n;
        return TRUE;
    }
    // LB_SELITEMRANGE takes the flag in wParam and first/last as the low and high words of lParam.
    // The EX form encodes the direction in the order instead. wParam 2 and lParam 5 select items
    // 2..5, while wParam 5 and lParam 2 deselect 2..5 after the swap.
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!multiSel(s)) { *r = LB_ERR; return TRUE; }
        int first, last;
        BOOL sel;
        if (message == LB_SELITEMRANGE) {
            sel = wParam != 0;
            first = LOWORD(lParam);
            last = HIWORD(lParam);
        } else {
            first = (int)wParam;
            last = (int)lParam;
            sel = first <= last;
            if (!sel) std::swap(first, last);
        }
        // The range is clipped to the existing items, so first below 0 starts at 0 and a last
        // index past the end stops at the last item.
        for (int k = std::max(first, 0); k <= last && k < (int)s->items.size(); ++k) s->items[(size_t)k].selected = sel;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    }
    case LB_GETCARETINDEX: *r = s->nCaret; return TRUE;
    case LB_SETCARETINDEX:
        if (!validIndex(s, i)) { *r = LB_ERR; return TRUE; }
        s->nCaret = i;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    case LB_GETANCHORINDEX: *r = s->nAnchor; return TRUE;
    case LB_GETTOPINDEX: *r = s->nTopIndex; return TRUE;
    // Index 0 is accepted on an empty list, so the top index can be reset before items are added.
    case LB_SETTOPINDEX:
        if (!validIndex(s, i) && !(i == 0 && s->items.empty())) { *r = LB_ERR; return TRUE; }
        s->nTopIndex = i;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    case LB_FINDSTRING: *r = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE); return TRUE;
    case LB_FINDSTRINGEXACT: *r = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), TRUE); return TRUE;
    // Prefix search from wParam + 1 with wrap-around, for single-selection lists only. When
    // nothing matches, the selection is left unchanged and LB_ERR is returned.
    case LB_SELECTSTRING: {
        if (multiSel(s)) { *r = LB_ERR; return TRUE; }
        int k = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE);
        if (k != LB_ERR) {
            s->nCurSel = s->nCaret = k;
            AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        }
        *r = k;
        return TRUE;
    }
    case LB_SETTABSTOPS: setTabStops(s, wParam, lParam); *r = TRUE; return TRUE;
    case LB_GETITEMHEIGHT: *r = s->nItemHeight; return TRUE;
    case LB_SETHORIZONTALEXTENT:
        s->nHorzExtent = (int)wParam;
        AfxNotifyChange(s, AFX_CHANGE_STYLE);
        *r = 0;
        return TRUE;
    case LB_GETHORIZONTALEXTENT: *r = s->nHorzExtent; return TRUE;
    // The height comes from the low word of lParam and must be 1..255. wParam is not read, because
    // all items share the one nItemHeight.
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) { *r = LB_ERR; return TRUE; }
        s->nItemHeight = LOWORD(lParam);
        AfxNotifyChange(s, AFX_CHANGE_ITEMS);
        *r = 0;
        return TRUE;
    default: return FALSE;
    }
}

// The edit part gets the whole new text selected: with text "Blue", nSelStart is 0 and nSelEnd is
// 4.
void setComboText(AFX_WNDSTATE* s, const CString& text) {
    s->text = text;
    s->nSelStart = 0;
    s->nSelEnd = text.GetLength();
    AfxNotifyChange(s, AFX_CHANGE_TEXT);
}

// Same return rule as listProc. Combo boxes keep a single nCurSel and mirror the chosen item's
// text into s->text.
BOOL comboProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* r) {
    int i = (int)wParam;
    switch (message) {
    case CB_ADDSTRING: *r = insertItem(s, -1, reinterpret_cast<LPCSTR>(lParam), (s->style & CBS_SORT) != 0); return TRUE;
    case CB_INSERTSTRING: *r = insertItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE); return TRUE;
    case CB_DELETESTRING: *r = deleteItem(s, i); return TRUE;
    // Clears the items, the selection and the edit text. This produces two notifications: items
    // plus selection first, then the text change from setComboText.
    case CB_RESETCONTENT:
        s->items.clear();
        s->nCurSel = -1;
        s->nTopIndex = 0;
        AfxNotifyChange(s, AFX_CHANGE_ITEMS | AFX_CHANGE_SELECTION);
        setComboText(s, "");
        *r = CB_ERR + 1;
        return TRUE;
    case CB_GETCOUNT: *r = (LRESULT)s->items.size(); return TRUE;
    case CB_GETCURSEL: *r = s->nCurSel; return TRUE;
    // Any invalid index, including -1, clears the selection and the edit text and returns CB_ERR.
    // A valid index copies that item's text into the edit part, fully selected.
    case CB_SETCURSEL:
        if (!validIndex(s, i)) {
            s->nCurSel = -1;
            AfxNotifyChange(s, AFX_CHANGE_SELECTION);
            setComboText(s, "");
            *r = CB_ERR;
            return TRUE;
        }
        s->nCurSel = i;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        setComboText(s, s->items[(size_t)i].text);
        *r = i;
        return TRUE;
    case CB_GETLBTEXT: *r = validIndex(s, i) ? copyText(s->items[(size_t)i].text, lParam) : CB_ERR; return TRUE;
    case CB_GETLBTEXTLEN: *r = validIndex(s, i) ? s->items[(size_t)i].text.GetLength() : CB_ERR; return TRUE;
    case CB_GETITEMDATA: *r = validIndex(s, i) ? (LRESULT)s->items[(size_t)i].data : CB_ERR; return TRUE;
    case CB_SETITEMDATA:
        if (!validIndex(s, i)) { *r = CB_ERR; return TRUE; }
        s->items[(size_t)i].data = (DWORD_PTR)lParam;
        *r = 0;
        return TRUE;
    case CB_FINDSTRING: *r = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE); return TRUE;
    case CB_FINDSTRINGEXACT: *r = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), TRUE); return TRUE;
    // Prefix search with wrap-around as for list boxes, but with no style restriction. On a match
    // the item's text also replaces the edit text.
    case CB_SELECTSTRING: {
        int k = findItem(s, i, reinterpret_cast<LPCSTR>(lParam), FALSE);
        if (k != CB_ERR) {
            s->nCurSel = k;
            AfxNotifyChange(s, AFX_CHANGE_SELECTION);
            setComboText(s, s->items[(size_t)k].text);
        }
        *r = k;
        return TRUE;
    }
    // Uses the same nLimitText field that EM_LIMITTEXT sets on edit controls.
    case CB_LIMITTEXT:
        s->nLimitText = (int)wParam;
        AfxNotifyChange(s, AFX_CHANGE_LIMIT);
        *r = TRUE;
        return TRUE;
    // Each half is read as a signed 16-bit value, so a low word of 0xFFFF becomes -1.
    case CB_SETEDITSEL:
        s->nSelStart = (short)LOWORD(lParam);
        s->nSelEnd = (short)HIWORD(lParam);
        *r = TRUE;
        return TRUE;
    case CB_GETEDITSEL: *r = MAKELONG(s->nSelStart, s->nSelEnd); return TRUE;
    // Index -1 addresses the edit field, whose stored height is 6 more than the value set. Setting
    // 20 stores 26, and reading returns 20 again.
    case CB_GETITEMHEIGHT: *r = i == -1 ? s->nEditHeight - 6 : s->nItemHeight; return TRUE;
    case CB_SETITEMHEIGHT:
        if (i == -1) s->nEditHeight = (int)lParam + 6;
        else s->nItemHeight = (int)lParam;
        AfxNotifyChange(s, AFX_CHANGE_ITEMS);
        *r = 0;
        return TRUE;
    // Returns the combo rectangle shifted by the parent's client origin, with the top moved below
    // the edit field and the bottom kept no higher than the top. For rect (10,10,110,60), origin
    // (4,30) and edit height 26, the result is (14,66,114,90).
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* pr = reinterpret_cast<RECT*>(lParam);
        if (pr == nullptr) { *r = CB_ERR; return TRUE; }
        CRect rc = s->rect;
        if (s->parent) {
            CPoint o = AfxClientOrigin(s->parent);
            rc.OffsetRect(o.x, o.y);
        }
        rc.top += s->nEditHeight;
        if (rc.bottom < rc.top) rc.bottom = rc.top;
        *pr = rc;
        *r = TRUE;
        return TRUE;
    }
    case CB_GETDROPPEDSTATE: *r = s->bDroppedDown; return TRUE;
    // The low two style bits hold the combo type. A CBS_SIMPLE combo never reports itself dropped
    // down, and wParam 0 closes the list.
    case CB_SHOWDROPDOWN:
        s->bDroppedDown = (s->style & 3) != CBS_SIMPLE && wParam != 0;
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = TRUE;
        return TRUE;
    case CB_GETTOPINDEX: *r = s->nTopIndex; return TRUE;
    case CB_SETTOPINDEX:
        if (!validIndex(s, i)) { *r = CB_ERR; return TRUE; }
        s->nTopIndex = i;
        *r = 0;
        return TRUE;
    // A drop-down list accepts only text equal, ignoring case, to an item, and selects that item.
    // Without a match it returns CB_ERR and keeps the old text. Other combo types take any text
    // and keep their selection.
    case WM_SETTEXT:
        if ((s->style & 3) == CBS_DROPDOWNLIST) {
            int k = findItem(s, -1, reinterpret_cast<LPCSTR>(lParam), TRUE);
            if (k == CB_ERR) { *r = CB_ERR; return TRUE; }
            s->nCurSel = k;
            AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        }
        setComboText(s, reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "");
        *r = TRUE;
        return TRUE;
    default: return FALSE;
    }
}

// Same return rule as listProc. Selection offsets are kept as nSelStart <= nSelEnd within the text
// by EM_SETSEL and the text-setting messages.
BOOL editProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* r) {
    switch (message) {
    case EM_LIMITTEXT:
        s->nLimitText = (int)wParam;
        AfxNotifyChange(s, AFX_CHANGE_LIMIT);
        *r = 0;
        return TRUE;
    case EM_GETLIMITTEXT: *r = s->nLimitText ? s->nLimitText : kDefaultEditLimit; return TRUE;
    // A start of -1 collapses the selection to its end, clamped to the length, without any
    // notification. An end below 0 or past the text means the end of the text, and the order is
    // normalised. With length 5, (4,1) gives 1..4 and (2,-1) gives 2..5.
    case EM_SETSEL: {
        int a = (int)wParam, b = (int)lParam, n = s->text.GetLength();
        if (a == -1) { s->nSelStart = s->nSelEnd = std::min(s->nSelEnd, n); *r = 0; return TRUE; }
        if (b < 0 || b > n) b = n;
        if (a > n) a = n;
        s->nSelStart = std::min(a, b);
        s->nSelEnd = std::max(a, b);
        AfxNotifyChange(s, AFX_CHANGE_SELECTION);
        *r = 0;
        return TRUE;
    }
    // Both pointer arguments are optional. The offsets are also returned packed, start in the low
    // word and end in the high word.
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = (DWORD)s->nSelStart;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = (DWORD)s->nSelEnd;
        *r = MAKELONG(s->nSelStart, s->nSelEnd);
        return TRUE;
    // Replaces the selected span and puts the caret right after the inserted text. "hello" with
    // selection 1..3 and insertion "XY" becomes "hXYlo" with the caret at 3. The selection must
    // lie within the text, and the undo flag in wParam is not read.
    case EM_REPLACESEL: {
        CString t = s->text;
        LPCSTR ins = reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "";
        s->text = t.Left(s->nSelStart) + ins + t.Mid(s->nSelEnd);
        s->nSelStart = s->nSelEnd = s->nSelStart + (int)std::strlen(ins);
        s->bModified = TRUE;
        AfxNotifyChange(s, AFX_CHANGE_TEXT);
        *r = 0;
        return TRUE;
    }
    case EM_SETREADONLY:
        if (wParam) s->style |= ES_READONLY;
        else s->style &= ~ES_READONLY;
        AfxNotifyChange(s, AFX_CHANGE_STYLE);
        *r = TRUE;
        return TRUE;
    case EM_SETTABSTOPS: setTabStops(s, wParam, lParam); *r = TRUE; return TRUE;
    // A single-line edit always reports 1. A multiline edit counts '\n' plus one, so "a\nb\n"
    // gives 3.
    case EM_GETLINECOUNT: {
        if (!(s->style & ES_MULTILINE)) { *r = 1; return TRUE; }
        int n = 1;
        for (int k = 0; k < s->text.GetLength(); ++k)
            if (s->text[k] == '\n') ++n;
        *r = n;
        return TRUE;
    }
    case EM_GETMODIFY: *r = s->bModified; return TRUE;
    case EM_SETMODIFY: s->bModified = wParam != 0; *r = 0; return TRUE;
    // Setting the text moves the caret to 0 and clears the modified flag. GetModify then stays
    // FALSE until EM_REPLACESEL or EM_SETMODIFY.
    case WM_SETTEXT:
        s->text = reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "";
        s->nSelStart = s->nSelEnd = 0;
        s->bModified = FALSE;
        AfxNotifyChange(s, AFX_CHANGE_TEXT);
        *r = TRUE;
        return TRUE;
    default: return FALSE;
    }
}

// Sends no notification when the check state is unchanged, so repeated SetCheck calls stay quiet.
void checkButton(AFX_WNDSTATE* s, int nCheck) {
    if (s->nCheck == nCheck) return;
    s->nCheck = nCheck;
    AfxNotifyChange(s, AFX_CHANGE_CHECK);
}

BOOL buttonProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM, LRESULT* r) {
    switch (message) {
    // BM_GETSTATE answers with the same check value as BM_GETCHECK.
    case BM_GETCHECK:
    case BM_GETSTATE: *r = s->nCheck; return TRUE;
    case BM_SETCHECK: checkButton(s, (int)wParam); *r = 0; return TRUE;
    // Replaces only the low 16 bits of the style and keeps the high bits. The redraw flag in
    // lParam is not read.
    case BM_SETSTYLE:
        s->style = (s->style & ~0xFFFFu) | (DWORD)(wParam & 0xFFFF);
        AfxNotifyChange(s, AFX_CHANGE_STYLE);
        *r = 0;
        return TRUE;
    default: return FALSE;
    }
}

// Clamps the new position into the range whichever end is larger, and returns the old position.
// With min 10, max 0 and wParam 15, the position becomes 10.
BOOL scrollProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* r) {
    switch (message) {
    case SBM_SETPOS: {
        int old = s->nScrollPos;
        s->nScrollPos = std::clamp((int)wParam, std::min(s->nScrollMin, s->nScrollMax), std::max(s->nScrollMin, s->nScrollMax));
        AfxNotifyChange(s, AFX_CHANGE_VALUE);
        *r = old;
        return TRUE;
    }
    case SBM_GETPOS: *r = s->nScrollPos; return TRUE;
    // Both variants store min and max unchanged, pull the current position back into the new
    // range, and return that position.
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        s->nScrollMin = (int)wParam;
        s->nScrollMax = (int)lParam;
        s->nScrollPos = std::clamp(s->nScrollPos, std::min(s->nScrollMin, s->nScrollMax), std::max(s->nScrollMin, s->nScrollMax));
        AfxNotifyChange(s, AFX_CHANGE_VALUE);
        *r = s->nScrollPos;
        return TRUE;
    case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = s->nScrollMin;
        if (lParam) *reinterpret_cast<int*>(lParam) = s->nScrollMax;
        *r = 0;
        return TRUE;
    default: return FALSE;
    }
}

// Messages that change something break out of the switch to notify and invalidate the bar, while
// pure queries return early.
BOOL progressProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* r) {
    // Clamps into the range even when the range is reversed, by using the smaller end as the
    // floor.
    auto clampPos = [s](int p) { return std::clamp(p, std::min(s->nRangeMin, s->nRangeMax), std::max(s->nRangeMin, s->nRangeMax)); };
    switch (message) {
    // Returns the previous range packed into one value, then reads the new ends as unsigned 16-bit
    // words from lParam.
    case PBM_SETRANGE:
        *r = MAKELONG(s->nRangeMin, s->nRangeMax);
        s->nRangeMin = LOWORD(lParam);
        s->nRangeMax = HIWORD(lParam);
        s->nPos = clampPos(s->nPos);
        break;
    case PBM_SETRANGE32:
        *r = MAKELONG(s->nRangeMin, s->nRangeMax);
        s->nRangeMin = (int)wParam;
        s->nRangeMax = (int)lParam;
        s->nPos = clampPos(s->nPos);
        break;
    // wParam nonzero returns the low end and zero returns the high end. A non-null lParam also
    // receives both ends as two ints.
    case PBM_GETRANGE: {
        struct PBRANGE { int iLow, iHigh; };
        if (lParam) {
            reinterpret_cast<PBRANGE*>(lParam)->iLow = s->nRangeMin;
            reinterpret_cast<PBRANGE*>(lParam)->iHigh = s->nRangeMax;
        }
        *r = wParam ? s->nRangeMin : s->nRangeMax;
        return TRUE;
    }
    case PBM_SETPOS: *r = s->nPos; s->nPos = clampPos((int)wParam); break;
    case PBM_DELTAPOS: *r = s->nPos; s->nPos = clampPos(s->nPos + (int)wParam); break;
    case PBM_SETSTEP: *r = s->nStep; s->nStep = (int)wParam; return TRUE;
    // Stepping past the maximum wraps from the minimum. With range 0..100, position 95 and step
    // 10, the sum is 105 and the result is 0 + 5 = 5.
    case PBM_STEPIT:
        *r = s->nPos;
        s->nPos += s->nStep;
        if (s->nPos > s->nRangeMax) s->nPos = s->nRangeMin + (s->nPos - s->nRangeMax);
        s->nPos = clampPos(s->nPos);
        break;
    case PBM_GETPOS: *r = s->nPos; return TRUE;
    // Both colour setters return the colour they replace.
    case PBM_SETBARCOLOR: *r = (LRESULT)s->crBar; s->crBar = (COLORREF)lParam; break;
    case PBM_SETBKCOLOR: *r = (LRESULT)s->crBarBk; s->crBarBk = (COLORREF)lParam; break;
    default: return FALSE;
    }
    AfxNotifyChange(s, AFX_CHANGE_VALUE);
    // The bar is to be drawn again (UpdateWindow draws it at once).
    if (IsWindow(s)) CWnd::FromHandle(s)->InvalidateRect(nullptr, TRUE);
    return TRUE;
}

// DM_GETDEFID packs the default ID with DC_HASDEFID in the high word. DM_SETDEFID walks only the
// direct children, turning the old default push button into a plain push button and the button
// with the new ID into the default.
BOOL dialogProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM, LRESULT* r) {
    switch (message) {
    case DM_GETDEFID: *r = MAKELONG(s->nDefID, DC_HASDEFID); return TRUE;
    case DM_SETDEFID:
        for (AFX_WNDSTATE* c : s->children) {
            if (c->kind != AFX_KIND_BUTTON) continue;
            DWORD type = c->style & BS_TYPEMASK;
            if (c->nID == s->nDefID && type == BS_DEFPUSHBUTTON) {
                c->style = (c->style & ~BS_TYPEMASK) | BS_PUSHBUTTON;
                AfxNotifyChange(c, AFX_CHANGE_STYLE);
            }
            if (c->nID == (UINT)wParam && type == BS_PUSHBUTTON) {
                c->style = (c->style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON;
                AfxNotifyChange(c, AFX_CHANGE_STYLE);
            }
        }
        s->nDefID = (UINT)wParam;
        *r = TRUE;
        return TRUE;
    default: return FALSE;
    }
}
}  // namespace

// Dispatches by the state's kind. Kinds without a case here, statics among them, return FALSE so
// the caller knows the message was not handled.
BOOL AfxControlDefProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (s->kind) {
    case AFX_KIND_LISTBOX: return listProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_COMBOBOX: return comboProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_EDIT: return editProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_BUTTON: return buttonProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_SCROLLBAR: return scrollProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_PROGRESS: return progressProc(s, message, wParam, lParam, pResult);
    case AFX_KIND_DIALOG: return dialogProc(s, message, wParam, lParam, pResult);
    // Trees handle only these two messages here; the rest of CTreeCtrl reads and writes the state
    // directly.
    case AFX_KIND_TREE:
        if (message == TVM_SETINDENT) {
            s->nIndent = (int)wParam;
            AfxNotifyChange(s, AFX_CHANGE_STYLE);
            *pResult = 0;
            return TRUE;
        }
        if (message == TVM_SETIMAGELIST) {
            // Only the normal image list is kept. Other types return 0 and store nothing. The
            // previous list is returned, and the state keeps only the caller's pointer.
            if (wParam != TVSIL_NORMAL) { *pResult = 0; return TRUE; }
            *pResult = (LRESULT)s->pImageList;
            s->pImageList = reinterpret_cast<CImageList*>(lParam);
            AfxNotifyChange(s, AFX_CHANGE_IMAGE);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// CStatic, CButton, CEdit

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

// Returns the previous image ID, or 0 when the window has no state.
UINT CStatic::SetImageID(UINT nResourceID) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return 0;
    UINT old = s->nImageID;
    s->nImageID = nResourceID;
    AfxNotifyChange(s, AFX_CHANGE_IMAGE);
    return old;
}

UINT CStatic::GetImageID() const { return GetState() ? GetState()->nImageID : 0; }

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
// The const getters cast away const because SendMessage is called through a non-const object.
int CButton::GetCheck() const { return (int)const_cast<CButton*>(this)->SendMessage(BM_GETCHECK); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, (WPARAM)nCheck); }
// Reports only the low 8 style bits, while SetButtonStyle replaces 16 bits through BM_SETSTYLE.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFF; }
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CEdit::LimitText(int nChars) { SendMessage(EM_LIMITTEXT, (WPARAM)nChars); }
UINT CEdit::GetLimitText() const { return (UINT)const_cast<CEdit*>(this)->SendMessage(EM_GETLIMITTEXT); }
// The third argument is not passed on.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) { SendMessage(EM_SETSEL, (WPARAM)nStartChar, nEndChar); }
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD a = 0, b = 0;
    const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    nStartChar = (int)a;
    nEndChar = (int)b;
}
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) { SendMessage(EM_REPLACESEL, bCanUndo, (LPARAM)lpszNewText); }
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return (BOOL)SendMessage(EM_SETREADONLY, bReadOnly); }
// Sends a zero count, which leaves the single default stop of 32.
BOOL CEdit::SetTabStops() { return (BOOL)SendMessage(EM_SETTABSTOPS, 0, 0); }
// One stop is passed as a one-element array through its address.
BOOL CEdit::SetTabStops(const int& cxEachStop) { return (BOOL)SendMessage(EM_SETTABSTOPS, 1, (LPARAM)&cxEachStop); }
BOOL CEdit::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return (BOOL)SendMessage(EM_SETTABSTOPS, (WPARAM)nTabStops, (LPARAM)rgTabStops);
}
int CEdit::GetLineCount() const { return (int)const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT); }
BOOL CEdit::GetModify() const { return (BOOL)const_cast<CEdit*>(this)->SendMessage(EM_GETMODIFY); }
void CEdit::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, bModified); }
// Replaces the selection with nothing, which deletes the selected characters and marks the edit
// modified.
void CEdit::Clear() { ReplaceSel(""); }

// ---------------------------------------------------------------------------
// CListBox

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
int CListBox::GetCount() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETCOUNT); }
int CListBox::AddString(LPCSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
    return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem);
}
int CListBox::DeleteString(UINT nIndex) { return (int)SendMessage(LB_DELETESTRING, nIndex); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)lpszBuffer);
}
// Asks for the length first and sizes a buffer for length + 1. An invalid index gives a negative
// length and leaves the string empty.
void CListBox::GetText(int nIndex, CString& rString) const {
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    std::vector<char> buf((size_t)n + 1, '\0');
    GetText(nIndex, buf.data());
    rString = buf.data();
}
int CListBox::GetTextLen(int nIndex) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex);
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return (DWORD_PTR)const_cast<CListBox*>(this)->SendMessage(LB_GETITEMDATA, (WPARAM)nIndex);
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(LB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}
int CListBox::GetItemHeight(int nIndex) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETITEMHEIGHT, (WPARAM)nIndex);
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    // The height travels in the low word of lParam, where the handler rejects 0 and anything over
    // 255.
    return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELONG(cyItemHeight, 0));
}
int CListBox::GetCurSel() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETCURSEL); }
int CListBox::SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
int CListBox::GetSel(int nIndex) const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETSEL, (WPARAM)nIndex); }
int CListBox::SetSel(int nIndex, BOOL bSelect) { return (int)SendMessage(LB_SETSEL, (WPARAM)bSelect, nIndex); }
int CListBox::GetSelCount() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETSELCOUNT); }
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETSELITEMS, (WPARAM)nMaxItems, (LPARAM)rgIndex);
}
// Always sends the EX form, with the order encoding the direction. Deselecting 3..7 sends (7,3),
// which the handler swaps back and applies as "deselect".
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    return bSelect ? (int)SendMessage(LB_SELITEMRANGEEX, (WPARAM)nFirstItem, nLastItem)
                   : (int)SendMessage(LB_SELITEMRANGEEX, (WPARAM)nLastItem, nFirstItem);
}
int CListBox::GetCaretIndex() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETCARETINDEX); }
int CListBox::SetCaretIndex(int nIndex, BOOL bScroll) { return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)nIndex, bScroll); }
int CListBox::GetAnchorIndex() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETANCHORINDEX); }
int CListBox::GetTopIndex() const { return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETTOPINDEX); }
int CListBox::SetTopIndex(int nIndex) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)nIndex); }
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
}
int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}
int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return (int)SendMessage(LB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
}
void CListBox::SetHorizontalExtent(int cxExtent) { SendMessage(LB_SETHORIZONTALEXTENT, (WPARAM)cxExtent); }
int CListBox::GetHorizontalExtent() const {
    return (int)const_cast<CListBox*>(this)->SendMessage(LB_GETHORIZONTALEXTENT);
}
void CListBox::SetTabStops() { SendMessage(LB_SETTABSTOPS, 0, 0); }
BOOL CListBox::SetTabStops(const int& cxEachStop) { return (BOOL)SendMessage(LB_SETTABSTOPS, 1, (LPARAM)&cxEachStop); }
BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return (BOOL)SendMessage(LB_SETTABSTOPS, (WPARAM)nTabStops, (LPARAM)rgTabStops);
}

// ---------------------------------------------------------------------------
// CComboBox

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
int CComboBox::GetCount() const { return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETCOUNT); }
int CComboBox::AddString(LPCSTR lpszString) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString); }
int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString);
}
int CComboBox::DeleteString(UINT nIndex) { return (int)SendMessage(CB_DELETESTRING, nIndex); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)lpszText);
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    std::vector<char> buf((size_t)n + 1, '\0');
    GetLBText(nIndex, buf.data());
    rString = buf.data();
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex);
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return (DWORD_PTR)const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMDATA, (WPARAM)nIndex);
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}
int CComboBox::GetCurSel() const { return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETCURSEL); }
int CComboBox::SetCurSel(int nSelect) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect); }
int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return (int)const_cast<CComboBox*>(this)->SendMessage(CB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
}
int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return (int)const_cast<CComboBox*>(this)->SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}
int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return (int)SendMessage(CB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
}
BOOL CComboBox::LimitText(int nMaxChars) { return (BOOL)SendMessage(CB_LIMITTEXT, (WPARAM)nMaxChars); }
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    // Start and end are packed as low and high words of lParam, and read back as signed 16-bit
    // values.
    return (BOOL)SendMessage(CB_SETEDITSEL, 0, MAKELONG(nStartChar, nEndChar));
}
DWORD CComboBox::GetEditSel() const { return (DWORD)const_cast<CComboBox*>(this)->SendMessage(CB_GETEDITSEL); }
void CComboBox::Clear() { SetWindowText(""); }
int CComboBox::GetItemHeight(int nIndex) const {
    return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMHEIGHT, (WPARAM)nIndex);
}
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    // Index -1 sets the edit field height; any other index sets the shared item height.
    return (int)SendMessage(CB_SETITEMHEIGHT, (WPARAM)nIndex, (LPARAM)cyItemHeight);
}
void CComboBox::GetDroppedControlRect(LPRECT lprect) const {
    const_cast<CComboBox*>(this)->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)lprect);
}
BOOL CComboBox::GetDroppedState() const { return (BOOL)const_cast<CComboBox*>(this)->SendMessage(CB_GETDROPPEDSTATE); }
void CComboBox::ShowDropDown(BOOL bShowIt) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
int CComboBox::GetTopIndex() const { return (int)const_cast<CComboBox*>(this)->SendMessage(CB_GETTOPINDEX); }
int CComboBox::SetTopIndex(int nIndex) { return (int)SendMessage(CB_SETTOPINDEX, (WPARAM)nIndex); }

// ---------------------------------------------------------------------------
// CScrollBar, CProgressCtrl

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}
// SB_CTL makes the CWnd scroll functions act on this scroll bar control itself.
int CScrollBar::GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) { return CWnd::SetScrollPos(SB_CTL, nPos, bRedraw); }
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const { CWnd::GetScrollRange(SB_CTL, lpMinPos, lpMaxPos); }
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
    CWnd::SetScrollRange(SB_CTL, nMinPos, nMaxPos, bRedraw);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CProgressCtrl::SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
void CProgressCtrl::SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, (WPARAM)nLower, nUpper); }
// Takes two queries: wParam TRUE returns the low end and FALSE the high end.
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    nLower = (int)const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETRANGE, TRUE, 0);
    nUpper = (int)const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETRANGE, FALSE, 0);
}
int CProgressCtrl::GetPos() const { return (int)const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS); }
int CProgressCtrl::SetPos(int nPos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)nPos); }
int CProgressCtrl::OffsetPos(int nPos) { return (int)SendMessage(PBM_DELTAPOS, (WPARAM)nPos); }
int CProgressCtrl::SetStep(int nStep) { return (int)SendMessage(PBM_SETSTEP, (WPARAM)nStep); }
int CProgressCtrl::StepIt() { return (int)SendMessage(PBM_STEPIT); }
COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar) { return (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, (LPARAM)clrBar); }
COLORREF CProgressCtrl::SetBkColor(COLORREF clrNew) { return (COLORREF)SendMessage(PBM_SETBKCOLOR, 0, (LPARAM)clrNew); }

// ---------------------------------------------------------------------------
// CImageList

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
    // Rejects non-positive image sizes. A successful call discards any images already held. The
    // last two arguments are not read.
    if (cx <= 0 || cy <= 0) return FALSE;
    m_bCreated = TRUE;
    m_cx = cx;
    m_cy = cy;
    m_nFlags = nFlags;
    m_bMask = (nFlags & ILC_MASK) != 0;
    m_images.clear();
    m_masks.clear();
    return TRUE;
}

// Loads the bitmap resource, takes its height as the image height, and slices it into cx-wide
// images. A crMask of CLR_NONE creates a list without a mask.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    const AFX_BITMAP* bmp = AfxFindBitmapResource(nBitmapID);
    if (bmp == nullptr || cx <= 0) return FALSE;
    Create(cx, bmp->cy, crMask == CLR_NONE ? ILC_COLOR : ILC_MASK, 0, nGrow);
    CBitmap b;
    if (!b.LoadBitmap(nBitmapID)) return FALSE;
    return Add(&b, crMask) >= 0;
}

// The mask bitmap argument is not read; the images are added with no mask colour.
int CImageList::Add(CBitmap* pbmImage, CBitmap*) { return Add(pbmImage, (COLORREF)CLR_NONE); }

// Cuts the bitmap into m_cx-wide strips from left to right and returns the index of the first one
// added. A 50-pixel-wide source with m_cx 16 yields three images at x 0, 16 and 32, and the last 2
// columns are dropped. Returns -1 when the list was not created, the bitmap has no pixels, or it
// is narrower than one image.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
    AFX_BITMAP* src = pbmImage ? pbmImage->GetPixels() : nullptr;
    if (!m_bCreated || src == nullptr || src->cx < m_cx) return -1;
    int first = (int)m_images.size();
    for (int x0 = 0; x0 + m_cx <= src->cx; x0 += m_cx) {
        AFX_BITMAP img;
        img.nID = src->nID;
        img.cx = m_cx;
        img.cy = m_cy;
        img.pixels.assign((size_t)m_cx * (size_t)m_cy, 0);
        // Rows beyond the source height stay 0 and rows beyond m_cy are cut off.
        for (int y = 0; y < m_cy && y < src->cy; ++y)
            for (int x = 0; x < m_cx; ++x)
                img.pixels[(size_t)y * (size_t)m_cx + (size_t)x] = src->pixels[(size_t)y * (size_t)src->cx + (size_t)(x0 + x)];
        m_images.push_back(std::move(img));
        m_masks.push_back(crMask);
    }
    return first;
}

// Returns whether a list existed before the call.
BOOL CImageList::DeleteImageList() {
    BOOL had = m_bCreated;
    m_bCreated = FALSE;
    m_images.clear();
    m_masks.clear();
    return had;
}

const AFX_BITMAP* CImageList::GetImage(int nImage) const {
    return nImage >= 0 && nImage < (int)m_images.size() ? &m_images[(size_t)nImage] : nullptr;
}

COLORREF CImageList::GetMaskColor(int nImage) const {
    return nImage >= 0 && nImage < (int)m_masks.size() ? m_masks[(size_t)nImage] : CLR_NONE;
}

// Draws transparently only when the list was created with ILC_MASK and the image has a mask
// colour.
BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT) {
    const AFX_BITMAP* img = GetImage(nImage);
    if (img == nullptr || pDC == nullptr) return FALSE;
    COLORREF mask = GetMaskColor(nImage);
    return pDC->DrawBitmap(pt.x, pt.y, *img, m_bMask && mask != CLR_NONE, mask);
}

// ---------------------------------------------------------------------------
// CTreeCtrl

namespace {
// Depth-first search over all descendants. It compares addresses only and never reads through
// item, so any handle value can be passed.
BOOL containsItem(const AFX_TREEITEM* root, const AFX_TREEITEM* item) {
    for (const auto& c : root->children)
        if (c.get() == item || containsItem(c.get(), item)) return TRUE;
    return FALSE;
}

// Counts every descendant but not the root itself.
UINT countItems(const AFX_TREEITEM* root) {
    UINT n = 0;
    for (const auto& c : root->children) n += 1 + countItems(c.get());
    return n;
}

// The item must have a parent; the return value is -1 if it is not among that parent's children.
int indexInParent(const AFX_TREEITEM* item) {
    auto& v = item->parent->children;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].get() == item) return (int)i;
    return -1;
}
}  // namespace

// A handle is valid only if it is reachable from this control's root, so handles from other trees
// or removed items are rejected. Each check walks the tree.
BOOL CTreeCtrl::IsItemOf(const AFX_WNDSTATE* pState, HTREEITEM hItem) {
    return pState && hItem && containsItem(&pState->treeRoot, hItem);
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

// A null parent or TVI_ROOT means the top level. A parent that is not in this tree fails with
// nullptr. The returned handle stays valid until the item or one of its ancestors is deleted.
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    AFX_TREEITEM* parent = (hParent == TVI_ROOT || hParent == nullptr) ? &s->treeRoot : hParent;
    if (parent != &s->treeRoot && !IsItemOf(s, parent)) return nullptr;
    auto item = std::make_unique<AFX_TREEITEM>();
    item->text = lpszItem ? lpszItem : "";
    item->image = nImage;
    item->selectedImage = nSelectedImage;
    item->parent = parent;
    AFX_TREEITEM* p = item.get();
    auto& v = parent->children;
    size_t pos = v.size();
    // TVI_FIRST puts the item first. TVI_LAST, nullptr and an unknown handle keep pos at the end,
    // so the item is appended.
    if (hInsertAfter == TVI_FIRST) {
        pos = 0;
    } else if (hInsertAfter == TVI_SORT) {
        // Siblings in order of their text (without regard to case); equal
        // texts keep their insertion order.
        pos = 0;
        while (pos < v.size() && v[pos]->text.CompareNoCase(p->text) <= 0) ++pos;
    } else if (hInsertAfter != TVI_LAST && hInsertAfter != nullptr) {
        // After a sibling handle the item goes right behind it: with siblings A, B, C and
        // hInsertAfter B, pos becomes 2.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].get() == hInsertAfter) pos = i + 1;
    }
    // Ownership moves into the parent's children vector, while the raw pointer p is handed back as
    // the handle.
    v.insert(v.begin() + (long)pos, std::move(item));
    AfxNotifyChange(s, AFX_CHANGE_ITEMS);
    return p;
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(lpszItem, 0, 0, hParent, hInsertAfter);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    // A null handle or TVI_ROOT clears the whole tree.
    if (hItem == TVI_ROOT || hItem == nullptr) return DeleteAllItems();
    if (!IsItemOf(s, hItem)) return FALSE;
    // Clears the selection if it was the deleted item or anything under it, before erasing frees
    // that subtree. No TVN_ notification is sent.
    if (s->pTreeSel && (s->pTreeSel == hItem || containsItem(hItem, s->pTreeSel))) s->pTreeSel = nullptr;
    auto& v = hItem->parent->children;
    // Erasing the unique_ptr destroys the item together with all its descendants.
    v.erase(v.begin() + indexInParent(hItem));
    AfxNotifyChange(s, AFX_CHANGE_ITEMS);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    s->pTreeSel = nullptr;
    s->treeRoot.children.clear();
    AfxNotifyChange(s, AFX_CHANGE_ITEMS);
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const { return IsItemOf(GetState(), hItem) ? hItem->text : CString(); }

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    hItem->text = lpszItem ? lpszItem : "";
    AfxNotifyChange(GetState(), AFX_CHANGE_ITEMS);
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    nImage = hItem->image;
    nSelectedImage = hItem->selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    hItem->image = nImage;
    hItem->selectedImage = nSelectedImage;
    AfxNotifyChange(GetState(), AFX_CHANGE_ITEMS);
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    return IsItemOf(GetState(), hItem) ? (DWORD_PTR)hItem->data : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    hItem->data = (LPARAM)dwData;
    return TRUE;
}

// Fills only the fields named by mask. Text is cut to cchTextMax - 1 chars plus a terminator, so
// cchTextMax 4 with "Hello" gives "Hel".
BOOL CTreeCtrl::GetItem(TVITEM* pItem) const {
    if (pItem == nullptr || !IsItemOf(GetState(), pItem->hItem)) return FALSE;
    AFX_TREEITEM* it = pItem->hItem;
    if (pItem->mask & TVIF_TEXT && pItem->pszText && pItem->cchTextMax > 0) {
        int n = std::min(pItem->cchTextMax - 1, it->text.GetLength());
        std::memcpy(pItem->pszText, (LPCSTR)it->text, (size_t)n);
        pItem->pszText[n] = '\0';
    }
    if (pItem->mask & TVIF_IMAGE) pItem->iImage = it->image;
    if (pItem->mask & TVIF_SELECTEDIMAGE) pItem->iSelectedImage = it->selectedImage;
    if (pItem->mask & TVIF_PARAM) pItem->lParam = it->data;
    // TVIS_SELECTED is not stored on items; it is added when the item is the current selection,
    // then masked by stateMask.
    if (pItem->mask & TVIF_STATE)
        pItem->state = (it->state | (GetState()->pTreeSel == it ? TVIS_SELECTED : 0)) & pItem->stateMask;
    // cChildren is reduced to 0 or 1.
    if (pItem->mask & TVIF_CHILDREN) pItem->cChildren = it->children.empty() ? 0 : 1;
    return TRUE;
}

UINT CTreeCtrl::GetCount() const { return GetState() ? countItems(&GetState()->treeRoot) : 0; }

HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }

// ROOT gives the first top-level item and CARET the selection; both ignore hItem. CHILD accepts
// null or TVI_ROOT for the top level. NEXT, PREVIOUS and PARENT need an item of this tree.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    switch (nCode) {
    case TVGN_ROOT: return s->treeRoot.children.empty() ? nullptr : s->treeRoot.children.front().get();
    case TVGN_CARET: return s->pTreeSel;
    case TVGN_CHILD: {
        AFX_TREEITEM* p = (hItem == nullptr || hItem == TVI_ROOT) ? &s->treeRoot : hItem;
        if (p != &s->treeRoot && !IsItemOf(s, p)) return nullptr;
        return p->children.empty() ? nullptr : p->children.front().get();
    }
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!IsItemOf(s, hItem)) return nullptr;
        int i = indexInParent(hItem) + (nCode == TVGN_NEXT ? 1 : -1);
        auto& v = hItem->parent->children;
        return i >= 0 && i < (int)v.size() ? v[(size_t)i].get() : nullptr;
    }
    case TVGN_PARENT:
        if (!IsItemOf(s, hItem)) return nullptr;
        // Top-level items report no parent, because the internal root is never handed out.
        return hItem->parent == &s->treeRoot ? nullptr : hItem->parent;
    default: return nullptr;
    }
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const { return IsItemOf(GetState(), hItem) && !hItem->children.empty(); }

// A null handle clears the selection. The change goes through AfxTreeSelect, so the parent is
// notified and can veto it, yet TRUE is returned even when it does.
BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || (hItem != nullptr && !IsItemOf(s, hItem))) return FALSE;
    AfxTreeSelect(m_hWnd, hItem, TVC_UNKNOWN);
    return TRUE;
}

// Does nothing when the item is already selected. Otherwise it sends TVN_SELCHANGING, where a
// nonzero answer cancels, then changes the selection and sends TVN_SELCHANGED. Both carry the old
// and new item with their data.
void AfxTreeSelect(HWND hTree, HTREEITEM hItem, UINT nAction) {
    AFX_WNDSTATE* s = AfxWndState(hTree);
    if (!IsWindow(hTree) || s->pTreeSel == hItem) return;
    auto fill = [](TVITEM& tv, AFX_TREEITEM* it) {
        tv = TVITEM{};
        tv.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        tv.hItem = it;
        if (it) tv.lParam = it->data;
    };
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = hTree;
    nm.hdr.idFrom = s->nID;
    nm.action = nAction;
    fill(nm.itemOld, s->pTreeSel);
    fill(nm.itemNew, hItem);
    if (s->parent) {
        nm.hdr.code = TVN_SELCHANGING;
        if (AfxSendTo(s->parent, WM_NOTIFY, s->nID, (LPARAM)&nm) != 0) return;
    }
    // Checked again because the parent's TVN_SELCHANGING handler may have destroyed the tree.
    if (!IsWindow(hTree)) return;
    s->pTreeSel = hItem;
    // Marks every ancestor of the new selection expanded, stopping below the internal root.
    for (AFX_TREEITEM* p = hItem ? hItem->parent : nullptr; p && p != &s->treeRoot; p = p->parent) p->state |= TVIS_EXPANDED;
    AfxNotifyChange(s, AFX_CHANGE_SELECTION);
    if (s->parent) {
        nm.hdr.code = TVN_SELCHANGED;
        AfxSendTo(s->parent, WM_NOTIFY, s->nID, (LPARAM)&nm);
    }
}

// Any other nCode leaves the state unchanged but still sends the item-change notification.
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    if (nCode == TVE_EXPAND) hItem->state |= TVIS_EXPANDED;
    else if (nCode == TVE_COLLAPSE) hItem->state &= ~(UINT)TVIS_EXPANDED;
    else if (nCode == TVE_TOGGLE) hItem->state ^= TVIS_EXPANDED;
    AfxNotifyChange(GetState(), AFX_CHANGE_ITEMS);
    return TRUE;
}

// Combines the stored state bits with TVIS_SELECTED for the current selection, then masks the
// result.
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    if (!IsItemOf(GetState(), hItem)) return 0;
    return (hItem->state | (GetState()->pTreeSel == hItem ? TVIS_SELECTED : 0)) & nStateMask;
}

// Expands only the ancestors, not the item itself, so the item's own children stay as they were.
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    if (!IsItemOf(GetState(), hItem)) return FALSE;
    for (AFX_TREEITEM* p = hItem->parent; p && p != &GetState()->treeRoot; p = p->parent) p->state |= TVIS_EXPANDED;
    AfxNotifyChange(GetState(), AFX_CHANGE_ITEMS);
    return TRUE;
}

// Goes through TVM_SETIMAGELIST and returns the list it replaces, or nullptr for a type other than
// TVSIL_NORMAL.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    return reinterpret_cast<CImageList*>(SendMessage(TVM_SETIMAGELIST, (WPARAM)nImageListType, (LPARAM)pImageList));
}

// Reads the state directly and returns nullptr for any type but TVSIL_NORMAL.
CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
    return nImageListType == TVSIL_NORMAL && GetState() ? GetState()->pImageList : nullptr;
}

UINT CTreeCtrl::GetIndent() const { return GetState() ? (UINT)GetState()->nIndent : 0; }
// The indent is stored as given; GetIndent reads it back from the state.
void CTreeCtrl::SetIndent(UINT nIndent) { SendMessage(TVM_SETINDENT, nIndent); }
