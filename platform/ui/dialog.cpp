/*
 * Turns dialog templates into windows, runs modal dialogs, moves values between controls and
 * variables, and wraps the file chooser and the wait cursor. CreateFromTemplate scales the
 * template from dialog units to pixels, makes the dialog and one child per item, then sends
 * WM_INITDIALOG; Create, CreateIndirect and DoModal all go through it. DoModal disables the owner
 * and runs the backend's modal loop until EndDialog sets bModalEnded. Each DDX call records its
 * control through PrepareCtrl, so a later DDX or DDV failure can focus that control before
 * CUserException is thrown. CFileDialog::DoModal reopens the chooser while a replace question gets
 * No.
 */
#include "ui/dialog.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/backend.h"
#include "ui/wndimpl.h"

IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

void AfxThrowUserException() { throw new CUserException; }

// ---------------------------------------------------------------------------
// CDialog

CDialog::CDialog() = default;

// The template id and parent are only stored here; Create, CreateIndirect and DoModal read them
// later.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // The window is destroyed only while its record still names this object as its pWnd; a handle
    // already gone, or a record bound to another CWnd, is left alone.
    if (m_hWnd && IsWindow(m_hWnd) && AfxWndState(m_hWnd)->pWnd == this) DestroyWindow();
}

// Returns FALSE for a null template, for an object that already has a window, when a record cannot
// be made, or when the WM_INITDIALOG handler destroys the dialog.
BOOL CDialog::CreateFromTemplate(const AFX_DLGTEMPLATE* pTemplate, CWnd* pParentWnd, BOOL bModal) {
    if (pTemplate == nullptr || m_hWnd != nullptr) return FALSE;
    CUiBackend* be = AfxGetUiBackend();
    // A template without a font gets MS Sans Serif at 8 points; the backend measures that face to
    // give the base units every later conversion uses.
    CString face = pTemplate->strFontName.IsEmpty() ? CString("MS Sans Serif") : pTemplate->strFontName;
    int points = pTemplate->nFontSize > 0 ? pTemplate->nFontSize : 8;
    CSize bu = be->GetDialogBaseUnits(face, points);
    // Horizontal dialog units are quarters of bu.cx, vertical ones eighths of bu.cy. With bu (6,
    // 13), x 10, cx 40, y 8, cy 16 give left 15, right 75, top 13, bottom 39. The right and bottom
    // edges are scaled from x+cx and y+cy rather than by adding a scaled width, so rounding does
    // not pile up.
    auto du = [&](int x, int y, int cx, int cy) {
        return CRect(MulDiv(x, bu.cx, 4), MulDiv(y, bu.cy, 8), MulDiv(x + cx, bu.cx, 4), MulDiv(y + cy, bu.cy, 8));
    };
    DWORD style = pTemplate->dwStyle;
    // WS_VISIBLE is taken off so the dialog stays hidden while its controls are added and
    // WM_INITDIALOG runs; it is shown at the end for modeless dialogs, or by DoModal.
    BOOL bVisible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    if (!(style & WS_CHILD)) style |= WS_POPUP;
    // The template gives the client size, so the frame insets are added to the window rectangle to
    // keep the client area exactly cx by cy dialog units.
    CRect insets = be->GetFrameInsets(style, pTemplate->dwExStyle);
    CRect rc = du(pTemplate->x, pTemplate->y, pTemplate->cx, pTemplate->cy);
    // With bu (6, 13), a template cx of 100 and cy of 40 give a client area of 150 by 65 pixels.
    CSize client(MulDiv(pTemplate->cx, bu.cx, 4), MulDiv(pTemplate->cy, bu.cy, 8));
    CPoint origin(rc.left, rc.top);
    AFX_WNDSTATE* parent = pParentWnd ? pParentWnd->GetState() : nullptr;
    // A popup's position is taken relative to its parent's client origin; DS_ABSALIGN keeps the
    // template's numbers as they are.
    if (!(style & WS_CHILD) && parent && !(style & DS_ABSALIGN)) {
        CPoint o = AfxClientOrigin(parent);
        origin.Offset(o.x, o.y);
    }
    CRect wr(origin.x, origin.y, origin.x + client.cx + insets.left + insets.right,
             origin.y + client.cy + insets.top + insets.bottom);
    // A null record means the window could not be made, and nothing else has been created yet.
    AFX_WNDSTATE* s = AfxNewWindowRecord(pTemplate->dwExStyle, "#32770", pTemplate->strCaption, style, wr, parent, 0);
    if (s == nullptr) return FALSE;
    // Font and base units are kept on the record so that MapDialogRect later converts with the
    // same units the template used.
    s->fontName = face;
    s->nFontSize = points;
    s->baseUnits = bu;
    s->bModal = bModal;
    // Binding pWnd is what the destructor checks before destroying the window.
    s->pWnd = this;
    m_hWnd = s;
    be->OnCreate(s);
    for (const AFX_DLGITEM& item : pTemplate->items) {
        CRect r = du(item.x, item.y, item.cx, item.cy);
        // Each control is forced to be a child of the dialog, with the template's coordinates read
        // as the dialog's client coordinates and item.nID as its id.
        AFX_WNDSTATE* c = AfxNewWindowRecord(item.dwExStyle, item.strClass, item.strText, item.dwStyle | WS_CHILD, r, s,
                                             item.nID);
        if (c == nullptr) {
            // A control of an unknown class: the dialog cannot be made.
            DestroyWindow();
            return FALSE;
        }
        be->OnCreate(c);
    }
    // A dialog without a position of its own (its template says 0, 0)
    // stands centred over its owner, as the framework places it.
    if ((style & DS_CENTER) || (!(style & WS_CHILD) && pTemplate->x == 0 && pTemplate->y == 0)) CenterWindow();
    // The framework's initialisation; TRUE asks for the focus on the first
    // control that takes it.
    AFX_WNDSTATE* first = nullptr;
    // The first control in child order that has WS_TABSTOP and is visible and enabled is handed to
    // WM_INITDIALOG as its wParam; it stays null if no control qualifies.
    for (AFX_WNDSTATE* c : s->children)
        if ((c->style & WS_TABSTOP) && c->IsVisible() && c->IsEnabled()) {
            first = c;
            break;
        }
    LRESULT focus = AfxSendTo(s, WM_INITDIALOG, (WPARAM)(HWND)first, 0);
    // The WM_INITDIALOG handler may destroy the dialog, and then creation reports failure.
    if (!IsWindow(s)) return FALSE;
    // Focus moves only when the handler returned nonzero and the chosen control still exists.
    if (focus && first && IsWindow(first)) CWnd::FromHandle(first)->SetFocus();
    // A modal dialog is shown by DoModal instead, and one already ended during WM_INITDIALOG is
    // never shown.
    if (bVisible && !bModal && !s->bModalEnded) ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    // The parent is the argument, else the one given to the constructor, else the main window.
    if (pParentWnd == nullptr) pParentWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    return CreateFromTemplate(AfxFindDialogTemplate(nIDTemplate), pParentWnd, FALSE);
}

BOOL CDialog::CreateIndirect(const AFX_DLGTEMPLATE* pTemplate, CWnd* pParentWnd) {
    if (pParentWnd == nullptr) pParentWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    return CreateFromTemplate(pTemplate, pParentWnd, FALSE);
}

INT_PTR CDialog::DoModal() {
    // A template set in m_lpDialogTemplate wins over the resource id; without either, DoModal
    // returns -1 at once.
    const AFX_DLGTEMPLATE* pTemplate = m_lpDialogTemplate ? m_lpDialogTemplate : AfxFindDialogTemplate(m_nIDTemplate);
    if (pTemplate == nullptr) return -1;
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    if (pOwner && !IsWindow(pOwner->m_hWnd)) pOwner = nullptr;
    // Without a parent or a main window the owner is the window the user
    // works in: the dialog comes over it and keeps it waiting.
    if (pOwner == nullptr) pOwner = CWnd::GetActiveWindow();
    HWND hOwner = pOwner ? pOwner->m_hWnd : nullptr;
    // The owner is disabled only if it was enabled, and restoreOwner enables it only in that case,
    // so an owner already disabled, say by an outer modal dialog, stays disabled afterwards.
    BOOL bEnableOwner = hOwner && ::IsWindow(hOwner) && CWnd::FromHandle(hOwner)->IsWindowEnabled();
    if (bEnableOwner) ::EnableWindow(hOwner, FALSE);
    // -1 stays the result when creation fails or the loop ends without EndDialog.
    m_nModalResult = -1;
    auto restoreOwner = [&] {
        if (bEnableOwner && ::IsWindow(hOwner)) ::EnableWindow(hOwner, TRUE);
    };
    try {
        // bModal TRUE makes EndDialog end the loop instead of merely hiding the dialog.
        if (CreateFromTemplate(pTemplate, pOwner, TRUE)) {
            AFX_WNDSTATE* s = GetState();
            // EndDialog called during WM_INITDIALOG has already set bModalEnded, so the loop is
            // skipped; a posted quit skips it as well.
            if (s && !s->bModalEnded && !AfxIsQuitPosted()) {
                ShowWindow(SW_SHOWNORMAL);
                // This flag tells EndDialog whether the backend loop has to be told to stop.
                s->bInModalLoop = TRUE;
                AfxGetUiBackend()->RunModalLoop(s);
                // Handlers run inside the loop may have destroyed the dialog, so the record is
                // touched only if it still exists.
                if (IsWindow(s)) s->bInModalLoop = FALSE;
                if (IsWindow(s) && !s->bModalEnded) m_nModalResult = -1;  // the loop ended on a quit
            }
            // The dialog is hidden first; the owner is enabled again and the window destroyed only
            // afterwards.
            if (m_hWnd) SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
        }
    } catch (...) {
        // On any exception the owner is enabled again and the dialog destroyed before the
        // exception goes on, so a throwing handler never leaves the owner disabled.
        restoreOwner();
        if (m_hWnd) DestroyWindow();
        throw;
    }
    restoreOwner();
    if (m_hWnd) DestroyWindow();
    return m_nModalResult;
}

// Modal dialogs keep the latest result, but the loop is ended only by the first call. Modeless
// dialogs are only hidden: no result is kept and the window is not destroyed.
void CDialog::EndDialog(int nResult) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    if (s->bModal) {
        m_nModalResult = nResult;
        if (!s->bModalEnded) {
            s->bModalEnded = TRUE;
            // Before the loop has started, as in OnInitDialog, only the flag is set, and DoModal
            // then skips the loop.
            if (s->bInModalLoop) AfxGetUiBackend()->EndModalLoop(s);
        }
    } else {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() {
    // UpdateData(FALSE) loads the controls from the member variables through the DDX calls.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If saving the controls into the variables fails, the dialog stays open and EndDialog is not
    // called.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Commands (not control notifications) go on to the application.
    if (nCode != CN_COMMAND || nID < 0x8000 || nID >= 0xF000) return FALSE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return 0;
    switch (message) {
    case WM_CLOSE: {
        // The dialog manager turns closing into the Cancel button, unless
        // that button is there and disabled.
        CWnd* pCancel = GetDlgItem(IDCANCEL);
        if (pCancel && !pCancel->IsWindowEnabled()) return 0;
        // The command goes through the message map to OnCancel whether or not a Cancel button
        // exists; lParam is that button's handle or null.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)(pCancel ? pCancel->m_hWnd : nullptr));
        return 0;
    }
    case WM_ERASEBKGND: {
        CDC* pDC = reinterpret_cast<CDC*>(wParam);
        // The client area is filled with the button-face colour; 1 is returned even without a DC.
        if (pDC) pDC->FillSolidRect(CRect(s->ClientRect()), ::GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl == nullptr) return;
    pWndCtrl->SetFocus();
    AFX_WNDSTATE* c = pWndCtrl->GetState();
    // An edit control also gets all its text selected (0 to -1), so typing replaces it; a null
    // control is ignored.
    if (c && c->kind == AFX_KIND_EDIT) pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
}

void CDialog::NextDlgCtrl() const {
    // Moves from the focused control to the next tab stop; const_cast is needed because moving
    // focus goes through the non-const GotoDlgCtrl.
    CWnd* p = GetNextDlgTabItem(GetFocus(), FALSE);
    if (p) const_cast<CDialog*>(this)->GotoDlgCtrl(p);
}

void CDialog::PrevDlgCtrl() const {
    CWnd* p = GetNextDlgTabItem(GetFocus(), TRUE);
    if (p) const_cast<CDialog*>(this)->GotoDlgCtrl(p);
}

void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }

DWORD CDialog::GetDefID() const { return (DWORD)const_cast<CDialog*>(this)->SendMessage(DM_GETDEFID); }

void CDialog::MapDialogRect(LPRECT lpRect) const {
    AFX_WNDSTATE* s = GetState();
    // Without a record the base units (6, 13) are used. With them, (4, 8, 44, 24) becomes (6, 13,
    // 66, 39).
    CSize bu = s ? s->baseUnits : CSize(6, 13);
    lpRect->left = MulDiv(lpRect->left, bu.cx, 4);
    lpRect->right = MulDiv(lpRect->right, bu.cx, 4);
    lpRect->top = MulDiv(lpRect->top, bu.cy, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, bu.cy, 8);
}

// OK and Cancel commands, including the one WM_CLOSE sends, reach OnOK and OnCancel through this
// map.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
// Data exchange

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    CWnd* p = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    // A missing control throws instead of returning null, so every DDX function can use the handle
    // directly.
    if (p == nullptr) AfxThrowNotSupportedException();  // a control the template does not have
    // The last control is remembered so that Fail can focus it and DDV_MaxChars can limit it; the
    // edit flag is cleared here and set again by PrepareEditCtrl.
    m_idLastControl = p->m_hWnd;
    m_bEditLastControl = FALSE;
    return p->m_hWnd;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    // Marks the control as an edit, so Fail selects its text and DDV_MaxChars may set its limit.
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail() {
    // Focus moves to the failing control only while saving; the exception is thrown in every case.
    if (m_bSaveAndValidate && IsWindow(m_idLastControl)) {
        CWnd* p = CWnd::FromHandle(m_idLastControl);
        p->SetFocus();
        if (m_bEditLastControl) p->SendMessage(EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {
CString windowText(HWND h) {
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}

void setWindowText(HWND h, LPCSTR text) {
    // Only a different text is written, so that the field does not flicker
    // nor lose its selection.
    CWnd* p = CWnd::FromHandle(h);
    CString old;
    p->GetWindowText(old);
    if (old != text) p->SetWindowText(text);
}

// A whole number with optional blanks around it.
BOOL parseLong(const CString& text, long& value, BOOL bUnsigned) {
    const char* s = text;
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '\0') return FALSE;
    // strtoll would accept a minus sign, so a negative entry is refused before parsing when the
    // target is unsigned.
    if (bUnsigned && *s == '-') return FALSE;
    char* end = nullptr;
    errno = 0;
    // Parsed as long long and range-checked below, so " 42 " gives 42, "12a" fails at the trailing
    // check, and "4294967295" passes unsigned but fails signed, being above INT32_MAX.
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE) return FALSE;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return FALSE;
    if (bUnsigned ? (v < 0 || v > 0xFFFFFFFFLL) : (v < INT32_MIN || v > INT32_MAX)) return FALSE;
    value = (long)v;
    return TRUE;
}

BOOL parseDouble(const CString& text, double& value) {
    const char* s = text;
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '\0') return FALSE;
    char* end = nullptr;
    errno = 0;
    // "1.5 " gives 1.5, while "1.5kg" fails at the trailing check and "1e3" gives 1000.
    double v = std::strtod(s, &end);
    if (end == s) return FALSE;
    // Hexadecimal, infinity and NaN spellings are no numbers for the user.
    for (const char* p = s; p < end; ++p)
        if (!(std::isdigit((unsigned char)*p) || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E'))
            return FALSE;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return FALSE;
    value = v;
    return TRUE;
}

// The prompt's text from the string table, else the built-in one.
CString prompt(UINT nID, LPCSTR lpszDefault) {
    CString s;
    // An id missing from the string table, or an empty entry, falls back to the built-in text.
    if (!s.LoadString(nID) || s.IsEmpty()) s = lpszDefault;
    return s;
}

// Shows the message, then Fail throws, so this never returns; that is why the unsigned branch in
// ddxLong never falls through into the signed message.
[[noreturn]] void failWith(CDataExchange* pDX, const CString& text, UINT nIDHelp) {
    AfxMessageBox(text, MB_ICONEXCLAMATION, nIDHelp);
    pDX->Fail();
}

// "between %1 and %2" with "0" and "10" becomes "between 0 and 10".
CString formatRange(const CString& fmt, LPCSTR a, LPCSTR b) {
    CString s(fmt);
    s.Replace("%1", a);
    s.Replace("%2", b);
    return s;
}
}  // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // A control object already bound is skipped, so repeated UpdateData calls bind it only once; a
    // failed subclass throws.
    if (rControl.m_hWnd != nullptr) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = windowText(h);
    else setWindowText(h, value);
}

static void ddxLong(CDataExchange* pDX, int nIDC, long& value, BOOL bUnsigned, LPCSTR fmt) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long v;
        if (!parseLong(windowText(h), v, bUnsigned)) {
            // Only this message shows for unsigned targets, because failWith does not return.
            if (bUnsigned) failWith(pDX, prompt(AFX_IDP_PARSE_UINT, "Please enter a positive integer."), AFX_IDP_PARSE_UINT);
            failWith(pDX, prompt(AFX_IDP_PARSE_INT, "Please enter an integer."), AFX_IDP_PARSE_INT);
        }
        // On failure the exception leaves the variable unchanged.
        value = v;
    } else {
        CString s;
        s.Format(fmt, value);
        setWindowText(h, s);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    // An int goes through long; on loading it comes back unchanged, on saving it gets the parsed
    // value, already limited to the int32 range.
    long v = value;
    ddxLong(pDX, nIDC, v, FALSE, "%ld");
    value = (int)v;
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { ddxLong(pDX, nIDC, value, FALSE, "%ld"); }

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    // A UINT goes through long with the unsigned rules and is printed with "%lu".
    long v = (long)value;
    ddxLong(pDX, nIDC, v, TRUE, "%lu");
    value = (UINT)v;
}

static void ddxFloat(CDataExchange* pDX, int nIDC, double& value, int nDigits) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v;
        if (!parseDouble(windowText(h), v)) failWith(pDX, prompt(AFX_IDP_PARSE_REAL, "Please enter a number."), AFX_IDP_PARSE_REAL);
        value = v;
    } else {
        CString s;
        // DBL_DIG significant digits: 0.1 prints as "0.1", 1e20 as "1e+20"; through FLT_DIG a
        // float near 3.14159274 prints as "3.14159".
        s.Format("%.*g", nDigits, value);
        setWindowText(h, s);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { ddxFloat(pDX, nIDC, value, DBL_DIG); }

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    double v = value;
    ddxFloat(pDX, nIDC, v, FLT_DIG);
    value = (float)v;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CWnd* p = CWnd::FromHandle(h);
    if (pDX->m_bSaveAndValidate) {
        value = (int)p->SendMessage(BM_GETCHECK);
    } else {
        // Values other than 0, 1 or 2 are reset to 0, and the variable keeps that reset value.
        if (value < 0 || value > 2) value = 0;
        p->SendMessage(BM_SETCHECK, (WPARAM)value);
    }
}

// nIDC names the group's first button, and value is the index among its radio buttons only, from
// 0; -1 means none. Loading 1 checks the second radio and unchecks the rest; saving gives the last
// checked one's index, or -1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    AFX_WNDSTATE* first = AfxWndState(h);
    // When loading, anything below -1 becomes -1, which unchecks every button.
    if (!pDX->m_bSaveAndValidate && value < -1) value = -1;
    if (pDX->m_bSaveAndValidate) value = -1;
    // The group: from the first button up to the next control with WS_GROUP.
    auto& kids = first->parent->children;
    size_t i = 0;
    while (i < kids.size() && kids[i] != first) ++i;
    int index = 0;
    for (; i < kids.size(); ++i) {
        AFX_WNDSTATE* c = kids[i];
        // The group ends at the next control, other than the first, that has WS_GROUP; controls in
        // it that are not radio buttons are skipped without taking an index.
        if (c != first && (c->style & WS_GROUP)) break;
        DWORD type = c->style & BS_TYPEMASK;
        if (c->kind != AFX_KIND_BUTTON || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)) continue;
        if (pDX->m_bSaveAndValidate) {
            // The check state is read straight from the record rather than asked for by message.
            if (c->nCheck == BST_CHECKED) value = index;
        } else {
            AfxSendTo(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CListBox* p = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        int i = p->GetCurSel();
        // Saving gives the selected item's text, or an empty string when nothing is selected.
        if (i != LB_ERR) p->GetText(i, value);
        else value.Empty();
    } else {
        // Loading searches by prefix, without regard to case, from the top of the list.
        p->SelectString(-1, value);
    }
}

void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CListBox* p = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        // Saving works as in DDX_LBString; loading needs a whole-text match and leaves the
        // selection as it is when none is found.
        DDX_LBString(pDX, nIDC, value);
    } else {
        int i = p->FindStringExact(-1, value);
        if (i != LB_ERR) p->SetCurSel(i);
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CListBox* p = static_cast<CListBox*>(CWnd::FromHandle(h));
    // Saving gives LB_ERR when nothing is selected.
    if (pDX->m_bSaveAndValidate) index = p->GetCurSel();
    else p->SetCurSel(index);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CComboBox* p = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        // Text in the edit field wins; only an empty field falls back to the selected item, then
        // to an empty string.
        if (p->GetWindowTextLength() > 0) {
            p->GetWindowText(value);
        } else {
            int i = p->GetCurSel();
            if (i != CB_ERR) p->GetLBText(i, value);
            else value.Empty();
        }
    } else {
        // The low two style bits give the combo type; when no item matches, boxes with an edit
        // field show the text there, while drop-down lists are left unchanged.
        if (p->SelectString(-1, value) == CB_ERR && (p->GetStyle() & 3) != CBS_DROPDOWNLIST) p->SetWindowText(value);
    }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CComboBox* p = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, nIDC, value);
    } else {
        int i = p->FindStringExact(-1, value);
        // Loading needs a whole-text match; otherwise the text goes into the edit field, where the
        // box has one.
        if (i != CB_ERR) p->SetCurSel(i);
        else if ((p->GetStyle() & 3) != CBS_DROPDOWNLIST) p->SetWindowText(value);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CComboBox* p = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) index = p->GetCurSel();
    else p->SetCurSel(index);
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CWnd* p = CWnd::FromHandle(h);
    // SB_CTL addresses the scroll bar control's own position.
    if (pDX->m_bSaveAndValidate) value = p->GetScrollPos(SB_CTL);
    else p->SetScrollPos(SB_CTL, value);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    // Saving fails when the text is longer than nChars; with nChars 10 the message says no more
    // than 10 characters.
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        CString n;
        n.Format("%d", nChars);
        CString text = prompt(AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters.");
        text.Replace("%1", n);
        failWith(pDX, text, AFX_IDP_PARSE_STRING_SIZE);
    } else if (!pDX->m_bSaveAndValidate && IsWindow(pDX->m_idLastControl) && pDX->m_bEditLastControl) {
        CWnd* p = CWnd::FromHandle(pDX->m_idLastControl);
        AFX_WNDSTATE* s = p->GetState();
        p->SendMessage(s->kind == AFX_KIND_COMBOBOX ? CB_LIMITTEXT : EM_LIMITTEXT, (WPARAM)nChars);
    }
}

static void ddvLong(CDataExchange* pDX, long value, long minVal, long maxVal, BOOL bUnsigned) {
    if (!pDX->m_bSaveAndValidate) return;
    // Unsigned limits are compared as unsigned values. With limits 1 and 10, a value of 0 fails
    // with "between 1 and 10".
    BOOL out = bUnsigned ? ((unsigned long)value < (unsigned long)minVal || (unsigned long)value > (unsigned long)maxVal)
                         : (value < minVal || value > maxVal);
    if (!out) return;
    CString a, b;
    a.Format(bUnsigned ? "%lu" : "%ld", minVal);
    b.Format(bUnsigned ? "%lu" : "%ld", maxVal);
    failWith(pDX, formatRange(prompt(AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."), a, b), AFX_IDP_PARSE_INT_RANGE);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { ddvLong(pDX, value, minVal, maxVal, FALSE); }
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) { ddvLong(pDX, value, minVal, maxVal, FALSE); }
// UINT values and limits pass through long and are compared and printed as unsigned.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    ddvLong(pDX, (long)value, (long)minVal, (long)maxVal, TRUE);
}

static void ddvDouble(CDataExchange* pDX, double value, double minVal, double maxVal, int nDigits) {
    // The range is inclusive and checked only while saving.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString a, b;
    // The bounds are printed with the same digit count as the matching DDX_Text.
    a.Format("%.*g", nDigits, minVal);
    b.Format("%.*g", nDigits, maxVal);
    failWith(pDX, formatRange(prompt(AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."), a, b), AFX_IDP_PARSE_REAL_RANGE);
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    ddvDouble(pDX, value, minVal, maxVal, DBL_DIG);
}

void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal) {
    ddvDouble(pDX, value, minVal, maxVal, FLT_DIG);
}

// ---------------------------------------------------------------------------
// CFileDialog

namespace {
// A plain file stands at the path (not a folder).
bool isExistingFile(const CString& strPath) {
    std::error_code ec;
    // The error_code overload gives false for a missing or unreadable path instead of throwing.
    return std::filesystem::is_regular_file(strPath.GetString(), ec);
}
}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd),
      m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName),
      m_strFilter(lpszFilter) {
    m_ofn = {};
    // OFN_EXPLORER and OFN_ENABLESIZING are always added to the caller's flags; the filter index
    // starts at 1, the first filter.
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.nFilterIndex = 1;
}

// The chooser as the platform has it, whichever backend shows it: a name
// without an extension gets the default one, and a save chooser that asks
// before replacing (OFN_OVERWRITEPROMPT) asks once that extension is on, so
// that every name that ends up naming an existing file is asked about. No
// brings the chooser back on the same folder and name.
INT_PTR CFileDialog::DoModal() {
    AFX_FILEDIALOG_PARAMS p;
    p.bOpenFileDialog = m_bOpenFileDialog;
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    // An owner set in m_ofn.hwndOwner wins over the parent's top-level window and the main window.
    p.hWndOwner = m_ofn.hwndOwner ? m_ofn.hwndOwner : (pOwner ? pOwner->m_hWnd : nullptr);
    p.strTitle = m_ofn.lpstrTitle;
    p.strDefExt = m_strDefExt;
    p.strFileName = m_strFileName;
    p.strInitialDir = m_ofn.lpstrInitialDir;
    p.strFilter = m_strFilter;
    p.dwFlags = m_ofn.Flags;
    p.nFilterIndex = (int)m_ofn.nFilterIndex;
    HWND hOwner = p.hWndOwner;
    // The owner is disabled and enabled again with the same rule as in CDialog::DoModal.
    BOOL bEnable = hOwner && IsWindow(hOwner) && CWnd::FromHandle(hOwner)->IsWindowEnabled();
    if (bEnable) ::EnableWindow(hOwner, FALSE);
    CString strPath;
    BOOL bChosen = FALSE;
    try {
        // A FALSE from the backend means the user cancelled, and DoModal returns IDCANCEL.
        while (AfxGetUiBackend()->FileDialog(p)) {
            strPath = p.strPathName;
            const int slash = strPath.ReverseFind('/');
            const CString name = strPath.Mid(slash + 1);
            // With no slash, slash is -1 and the whole path is the name. "/tmp/report" with
            // default extension "txt" becomes "/tmp/report.txt"; "/tmp/report.old" already has a
            // dot and stays as it is.
            if (!m_strDefExt.IsEmpty() && name.Find('.') < 0) strPath += "." + m_strDefExt;
            const CString file = strPath.Mid(slash + 1);
            if (m_bOpenFileDialog || !(p.dwFlags & OFN_OVERWRITEPROMPT) || !isExistingFile(strPath) ||
                AfxGetUiBackend()->AskReplace(p, file) == IDYES) {
                bChosen = TRUE;
                break;
            }
            // After a No the chooser reopens in the path's folder, with the name including any
            // added extension, and the filter last chosen.
            p.strInitialDir = slash < 0 ? CString() : strPath.Left(slash);
            p.strFileName = file;
            p.nFilterIndex = p.nFilterIndexChosen;
        }
    } catch (...) {
        if (bEnable && IsWindow(hOwner)) ::EnableWindow(hOwner, TRUE);
        throw;
    }
    if (bEnable && IsWindow(hOwner)) ::EnableWindow(hOwner, TRUE);
    if (!bChosen) return IDCANCEL;
    m_strPathName = strPath;
    // The chosen filter index is stored only when a file was accepted.
    m_ofn.nFilterIndex = (DWORD)p.nFilterIndexChosen;
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_strPathName; }

// The text after the last '/', or the whole path when it has none.
CString CFileDialog::GetFileName() const { return m_strPathName.Mid(m_strPathName.ReverseFind('/') + 1); }

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // "a.tar.gz" gives "gz"; a name without a dot gives an empty extension.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // "a.tar.gz" gives "a.tar"; a name without a dot is returned whole.
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    int slash = m_strPathName.ReverseFind('/');
    // A path with no '/' has an empty folder.
    return slash < 0 ? CString() : m_strPathName.Left(slash);
}

// ---------------------------------------------------------------------------
// Wait cursor

CWaitCursor::CWaitCursor() {
    // Constructor and destructor pair BeginWaitCursor with EndWaitCursor, so the wait cursor lasts
    // as long as the CWaitCursor object.
    CCmdTarget t;
    t.BeginWaitCursor();
}

CWaitCursor::~CWaitCursor() {
    CCmdTarget t;
    t.EndWaitCursor();
}

void CWaitCursor::Restore() {
    CCmdTarget t;
    t.RestoreWaitCursor();
}
