/*
 * Runs a window layer with no native windows: each window is an AFX_WNDSTATE record, a handle and
 * its record convert into each other, and process-lifetime tables keep the live records, the
 * registered classes, the top-level z-order and the posted-message queue. CWnd objects attach to a
 * record, either permanently through pWnd or as a temporary of the matching control class through
 * pTempWnd. Messages are sent synchronously along AfxSendTo, WindowProc, OnWndMsg and the message
 * map, and fall back to DefWindowProc; a stack of the messages in progress lets Default replay the
 * current one. A CUiBackend, headless unless another is set, is told of every creation, change,
 * invalidation and destruction, and supplies message boxes, metrics, painting and the loop.
 * Destruction tears down owned windows, sends WM_DESTROY, destroys children, sends WM_NCDESTROY
 * and then frees the record.
 */
#include "ui/wnd.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_set>

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/headless.h"
#include "ui/wndimpl.h"

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {
// The layer's tables live as long as the process, so that window objects
// destroyed during the program's exit still find them.
std::unordered_set<AFX_WNDSTATE*>& liveWindows() {
    // IsWindow consults this set, so a record counts as a window only between AfxNewWindowRecord
    // and AfxFreeWindowRecord.
    static auto& s = *new std::unordered_set<AFX_WNDSTATE*>;
    return s;
}
std::map<CString, WNDCLASS>& windowClasses() {
    // Keys are upper-cased names, so class lookups ignore case.
    static auto& m = *new std::map<CString, WNDCLASS>;
    return m;
}
// Messages wait here until AfxDispatchPostedMessages runs. PostQuitMessage sets the quit flag and
// code beside the queue, and AfxResetMessageQueue clears all three.
struct Posted {
    std::deque<MSG> queue;
    BOOL bQuit = FALSE;
    int nQuitCode = 0;
};
Posted& posted() {
    static auto& p = *new Posted;
    return p;
}
// One entry for each WindowProc call in progress, innermost at the back; Default searches it to
// find the message its caller is handling.
struct CurrentMsg {
    CWnd* pWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<CurrentMsg>& currentMessages() {
    static auto& v = *new std::vector<CurrentMsg>;
    return v;
}
// Stays null until a backend is set or AfxGetUiBackend first needs one.
CUiBackend* g_pBackend = nullptr;

// A null name becomes the empty string, so callers can compare without checking.
CString upper(LPCSTR s) {
    CString u(s ? s : "");
    u.MakeUpper();
    return u;
}

// The owner is whichever top-level window is active when the box is shown; the last argument is
// ignored.
int defaultMessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType, UINT) {
    return AfxGetUiBackend()->MessageBox(GetActiveWindow(), lpszText, lpszCaption, nType);
}
void waitCursorHook(BOOL bWait) { AfxGetUiBackend()->SetWaitCursor(bWait); }
int runHook() { return AfxGetUiBackend()->RunMessageLoop(); }

// The layer takes over the application's message boxes, loop and wait
// cursor as soon as it is linked in.
const bool g_hooksInstalled = [] {
    AfxSetMessageBoxHandler(defaultMessageBox);
    AfxSetWaitCursorHook(waitCursorHook);
    AfxSetRunHook(runHook);
    return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
// Backend and records

void AfxSetUiBackend(CUiBackend* pBackend) {
    (void)g_hooksInstalled;
    // Passing null makes the next AfxGetUiBackend call fall back to the headless backend.
    g_pBackend = pBackend;
}

CUiBackend* AfxGetUiBackend() {
    if (g_pBackend == nullptr) g_pBackend = AfxGetHeadlessBackend();
    return g_pBackend;
}

// Checked by membership in the live set, so a handle whose record has been freed reports FALSE.
BOOL IsWindow(HWND hWnd) { return hWnd != nullptr && liveWindows().count(AfxWndState(hWnd)) != 0; }

std::vector<AFX_WNDSTATE*>& AfxTopLevelWindows() {
    // Ordered bottom to top: BringWindowToTop moves a window to the back, and GetActiveWindow
    // scans from the back.
    static auto& v = *new std::vector<AFX_WNDSTATE*>;  // back: top of the z-order
    return v;
}

// Maps a class name, ignoring case, to the built-in control kinds; any other name is
// AFX_KIND_WINDOW, which AfxNewWindowRecord accepts only for a registered class.
AFX_WNDKIND AfxKindOfClass(LPCSTR lpszClassName) {
    CString u = upper(lpszClassName);
    if (u == "BUTTON") return AFX_KIND_BUTTON;
    if (u == "EDIT") return AFX_KIND_EDIT;
    if (u == "STATIC") return AFX_KIND_STATIC;
    if (u == "LISTBOX") return AFX_KIND_LISTBOX;
    if (u == "COMBOBOX") return AFX_KIND_COMBOBOX;
    if (u == "SCROLLBAR") return AFX_KIND_SCROLLBAR;
    if (u == "SYSTREEVIEW32") return AFX_KIND_TREE;
    if (u == "MSCTLS_PROGRESS32") return AFX_KIND_PROGRESS;
    if (u == "#32770") return AFX_KIND_DIALOG;
    return AFX_KIND_WINDOW;
}

// Returns null for an unregistered custom class or for a WS_CHILD window with no parent. A child
// joins the end of its parent's children, which sets both sibling and tab order, and takes the
// parent's font. A top-level window's owner is the top-level ancestor of pParent, and the window
// goes to the top of the z-order.
AFX_WNDSTATE* AfxNewWindowRecord(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                                 const RECT& rect, AFX_WNDSTATE* pParent, UINT nID) {
    AFX_WNDKIND kind = AfxKindOfClass(lpszClassName);
    if (kind == AFX_KIND_WINDOW && windowClasses().count(upper(lpszClassName)) == 0) return nullptr;
    if ((dwStyle & WS_CHILD) && pParent == nullptr) return nullptr;
    CUiBackend* be = AfxGetUiBackend();
    auto* s = new AFX_WNDSTATE;
    s->className = lpszClassName;
    s->kind = kind;
    s->nID = nID;
    s->style = dwStyle;
    s->exStyle = dwExStyle;
    s->text = lpszWindowName ? lpszWindowName : "";
    s->rect = rect;
    s->insets = be->GetFrameInsets(dwStyle, dwExStyle);
    if (dwStyle & WS_CHILD) {
        s->parent = pParent;
        pParent->children.push_back(s);
        s->fontName = pParent->fontName;
        s->nFontSize = pParent->nFontSize;
    } else {
        AFX_WNDSTATE* owner = pParent;
        while (owner && owner->parent) owner = owner->parent;
        s->owner = owner;
        AfxTopLevelWindows().push_back(s);
    }
    // A window still without a font gets the fallback face at 8 points.
    if (s->fontName.IsEmpty()) {
        s->fontName = "MS Sans Serif";
        s->nFontSize = 8;
    }
    s->nItemHeight = be->GetItemHeight(s->fontName, s->nFontSize);
    // Edit fields are 8 pixels taller than a list row: an item height of 13 gives 21.
    s->nEditHeight = s->nItemHeight + 8;
    // Creating a default push button makes its id the parent's default id; when there are several,
    // the last one created wins.
    if (kind == AFX_KIND_BUTTON && (dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON && pParent) pParent->nDefID = nID;
    if (kind == AFX_KIND_STATIC) {
        UINT type = dwStyle & SS_TYPEMASK;
        // A bitmap or icon label whose text is "#" followed by a number takes that number as its
        // image id, so "#123" gives 123; a lone "#" is skipped.
        if ((type == SS_BITMAP || type == SS_ICON) && s->text.GetLength() > 1 && s->text[0] == '#')
            s->nImageID = (UINT)std::atoi(s->text.Mid(1));
    }
    // Scroll bars start with a range maximum of 100.
    if (kind == AFX_KIND_SCROLLBAR) s->nScrollMax = 100;
    // The record joins the live set only once it is fully set up.
    liveWindows().insert(s);
    return s;
}

// The temporary object's handle is cleared first, so that object's destructor does not try to
// destroy the window again when it goes with the record.
void AfxFreeWindowRecord(AFX_WNDSTATE* s) {
    liveWindows().erase(s);
    if (s->pTempWnd) s->pTempWnd->m_hWnd = nullptr;
    delete s;
}

// A framework exception that leaves a message handler stops there, as it
// does on the platform the program was written for: it reports itself in a
// message box (nothing for the user's own cancel, CUserException), and the
// program goes on with the next message. A window whose creation raised one
// is not created; a paint that raised one is not repeated.
static LRESULT processWndProcException(CException* e, AFX_WNDSTATE* s, UINT message, LPARAM lParam) {
    const UINT kInternalFailure = 61704;  // "An unsupported operation was attempted."
    const UINT kCommandFailure = 61705;   // "Command failed."
    if (message == WM_CREATE) return -1;
    // Marks the window valid so the backend does not ask for the same paint again; the IsWindow
    // check covers a handler that destroyed the window before throwing.
    if (message == WM_PAINT) {
        if (IsWindow(s)) {
            s->bInvalid = FALSE;
            s->rcInvalid.SetRectEmpty();
        }
        return 0;
    }
    UINT nIDP = kInternalFailure;
    LRESULT result = 0;
    // A WM_COMMAND with no control handle came from a menu or an accelerator; returning TRUE
    // treats the command as handled.
    if (message == WM_COMMAND) {
        if (lParam == 0) nIDP = kCommandFailure;  // a menu command, not a control's
        result = TRUE;
    }
    // Memory failures are reported system-modal with an exclamation icon, CUserException stays
    // silent, and every other framework exception shows a stop icon.
    if (e->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        e->ReportError(MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, nIDP);
    else if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
        e->ReportError(MB_OK | MB_ICONSTOP, nIDP);
    return result;
}

// Only CException pointers are caught and deleted here; any other C++ exception, such as
// uitest::Failure, passes through to the caller.
static LRESULT callWndProc(CWnd* p, AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return p->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        LRESULT result = processWndProcException(e, s, message, lParam);
        e->Delete();
        return result;
    }
}

// Sends a message to a window through its object (a temporary one when the
// window has none).
LRESULT AfxSendTo(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam) {
    // Sending to a destroyed or null handle returns 0 without calling any code.
    if (!IsWindow(s)) return 0;
    // Makes a temporary object when the window has no permanent one.
    CWnd* p = CWnd::FromHandle(s);
    return callWndProc(p, s, message, wParam, lParam);
}

// Changes to windows already destroyed are not passed to the backend.
void AfxNotifyChange(AFX_WNDSTATE* s, UINT nWhat) {
    if (IsWindow(s)) AfxGetUiBackend()->OnChange(s, nWhat);
}

// Adds up the client offsets of every ancestor. A top-level window at (100,50) with insets (3,21)
// has its client origin at (103,71); a child at (10,10) inside it has its own origin at (113,81)
// plus its own insets.
CPoint AfxClientOrigin(const AFX_WNDSTATE* s) {
    // Screen position of the client area's top-left corner.
    CPoint p(s->rect.left + s->insets.left, s->rect.top + s->insets.top);
    if (s->parent) {
        CPoint q = AfxClientOrigin(s->parent);
        p.Offset(q.x, q.y);
    }
    return p;
}

// Returns null for null, and returns the window itself when it is already top-level.
AFX_WNDSTATE* AfxTopLevelOf(AFX_WNDSTATE* s) {
    while (s && s->parent) s = s->parent;
    return s;
}

// bDestroying stops re-entry, for instance from a WM_DESTROY handler that calls DestroyWindow
// again, or through the recursion over owned windows.
static void destroyRecord(AFX_WNDSTATE* s) {
    if (!IsWindow(s) || s->bDestroying) return;
    s->bDestroying = TRUE;
    // Owned windows go first.
    std::vector<AFX_WNDSTATE*> owned;
    // Collected into a copy first, because each recursive call removes entries from the top-level
    // list.
    for (AFX_WNDSTATE* t : AfxTopLevelWindows())
        if (t->owner == s) owned.push_back(t);
    for (AFX_WNDSTATE* t : owned) destroyRecord(t);
    // A modal loop still running on this window is told to end, so the loop returns instead of
    // waiting on a dead window.
    if (s->bInModalLoop && !s->bModalEnded) {
        s->bModalEnded = TRUE;
        AfxGetUiBackend()->EndModalLoop(s);
    }
    // Sent only when an object is attached, so a bare record does not get a temporary object just
    // to be torn down.
    if (s->pWnd || s->pTempWnd) AfxSendTo(s, WM_DESTROY, 0, 0);
    // Copied because each child's destruction removes it from this vector.
    std::vector<AFX_WNDSTATE*> kids = s->children;
    for (AFX_WNDSTATE* c : kids) destroyRecord(c);
    AfxGetUiBackend()->OnDestroy(s);
    if (s->parent) {
        auto& v = s->parent->children;
        v.erase(std::remove(v.begin(), v.end(), s), v.end());
        // Clears the top-level window's focus record when it pointed at this child.
        if (AFX_WNDSTATE* top = AfxTopLevelOf(s->parent); top && top->hWndFocus == s) top->hWndFocus = nullptr;
    } else {
        auto& v = AfxTopLevelWindows();
        v.erase(std::remove(v.begin(), v.end(), s), v.end());
        // Any window still naming this one as its owner is cleared, so no owner pointer outlives
        // the record.
        for (AFX_WNDSTATE* t : v)
            if (t->owner == s) t->owner = nullptr;
    }
    // WM_NCDESTROY comes last, after the record has left every table; OnNcDestroy then detaches
    // the objects.
    if (s->pWnd || s->pTempWnd) AfxSendTo(s, WM_NCDESTROY, 0, 0);
    AfxFreeWindowRecord(s);
}

void AfxDestroyWindowRecord(AFX_WNDSTATE* s) { destroyRecord(s); }

// ---------------------------------------------------------------------------
// Posted messages

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null handle is accepted as a thread message, which dispatch later drops; a handle to a
    // destroyed window is refused.
    if (hWnd != nullptr && !IsWindow(hWnd)) return FALSE;
    posted().queue.push_back(MSG{hWnd, message, wParam, lParam});
    // Wake lets a backend that is waiting for input notice the new message.
    AfxGetUiBackend()->Wake();
    return TRUE;
}

// The quit request is a flag beside the queue rather than a queued message; the loop reads it
// through AfxIsQuitPosted and AfxGetQuitCode.
void PostQuitMessage(int nExitCode) {
    posted().bQuit = TRUE;
    posted().nQuitCode = nExitCode;
    AfxGetUiBackend()->Wake();
}

BOOL AfxIsQuitPosted() { return posted().bQuit; }
int AfxGetQuitCode() { return posted().nQuitCode; }

void AfxResetMessageQueue() {
    posted().queue.clear();
    posted().bQuit = FALSE;
    posted().nQuitCode = 0;
}

// The queue is re-read on every pass, so messages that handlers post during dispatch are handled
// in the same call. Messages for windows destroyed since posting are skipped. Only WM_KEYDOWN is
// first offered to the top-level window's PreTranslateMessage, and it is dropped when that returns
// TRUE.
void AfxDispatchPostedMessages() {
    while (!posted().queue.empty()) {
        MSG m = posted().queue.front();
        posted().queue.pop_front();
        if (m.hwnd == nullptr) continue;  // thread messages: nobody listens
        if (!IsWindow(m.hwnd)) continue;
        CWnd* p = CWnd::FromHandle(m.hwnd);
        AFX_WNDSTATE* top = AfxTopLevelOf(AfxWndState(m.hwnd));
        if (top && (m.message == WM_KEYDOWN)) {
            CWnd* pTop = CWnd::FromHandle(top);
            if (pTop->PreTranslateMessage(&m)) continue;
        }
        callWndProc(p, AfxWndState(m.hwnd), m.message, m.wParam, m.lParam);
    }
}

void AfxPumpMessages() { AfxGetUiBackend()->PumpMessages(); }

// ---------------------------------------------------------------------------
// Painting

void AfxPaintWindow(HWND hWnd, CDCFace* pFace, BOOL bErase) {
    // The face becomes the window's paint target for the erase and the paint, and the previous one
    // is put back afterwards. Each IsWindow check covers a handler that destroyed the window; the
    // paint count rises only when the window survives its WM_PAINT.
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (!IsWindow(hWnd)) return;
    CDCFace* pOld = s->pPaintFace;
    s->pPaintFace = pFace;
    if (s->bEraseNeeded || bErase) {
        s->bEraseNeeded = FALSE;
        CDC dc;
        // The erase message carries a CDC drawing on the same face, as the handler's wParam.
        dc.AttachFace(pFace);
        AfxSendTo(s, WM_ERASEBKGND, (WPARAM)(CDC*)&dc, 0);
    }
    if (IsWindow(hWnd)) {
        AfxSendTo(s, WM_PAINT, 0, 0);
        if (IsWindow(hWnd)) {
            ++s->nPaintCount;
            s->bInvalid = FALSE;
            s->rcInvalid.SetRectEmpty();
            s->pPaintFace = pOld;
        }
    }
}

// ---------------------------------------------------------------------------
// Window classes

BOOL AfxRegisterClass(WNDCLASS* lpWndClass) {
    // The first registration of a name stays and later ones still succeed; the stored copy holds
    // no pointer to the caller's name string, since the map key keeps the name.
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr) return FALSE;
    CString key = upper(lpWndClass->lpszClassName);
    if (windowClasses().count(key)) return TRUE;  // already there: the first registration stays
    WNDCLASS wc = *lpWndClass;
    wc.lpszClassName = nullptr;
    windowClasses()[key] = wc;
    return TRUE;
}

// Built-in control classes succeed with a zeroed structure even though nobody registered them;
// unknown custom names fail.
BOOL GetClassInfoA(HINSTANCE, LPCSTR lpszClassName, WNDCLASS* lpWndClass) {
    auto it = windowClasses().find(upper(lpszClassName));
    if (it == windowClasses().end()) {
        if (AfxKindOfClass(lpszClassName) == AFX_KIND_WINDOW) return FALSE;
        if (lpWndClass) std::memset(lpWndClass, 0, sizeof *lpWndClass);
        return TRUE;
    }
    if (lpWndClass) *lpWndClass = it->second;
    return TRUE;
}

const WNDCLASS* AfxFindWndClass(LPCSTR lpszClassName) {
    auto it = windowClasses().find(upper(lpszClassName));
    return it == windowClasses().end() ? nullptr : &it->second;
}

HINSTANCE AfxGetInstanceHandle() {
    // The address of a static serves as a unique, non-null instance handle.
    static int instance;
    return &instance;
}

// No cursor is loaded: the requested name value itself becomes the handle.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR lpCursorName) { return (HCURSOR)lpCursorName; }

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd() = default;

// The permanent object destroys its window. A temporary object leaves the window alone, since the
// record owns and frees it. Any other object only forgets the handle.
CWnd::~CWnd() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        AFX_WNDSTATE* s = AfxWndState(m_hWnd);
        if (s->pWnd == this) {
            DestroyWindow();
        } else if (s->pTempWnd.get() != this) {
            m_hWnd = nullptr;
        }
    }
}

// Unlike FromHandle, never makes a temporary object: a window without a permanent one gives null.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    return AfxWndState(hWnd)->pWnd;
}

// The permanent object wins. Otherwise one temporary object per record is made, of the class
// matching the window's kind, so that GetDlgItem on an edit field returns a CEdit. That object is
// reused on later calls and lives until the record is freed.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (s->pWnd) return s->pWnd;
    if (!s->pTempWnd) {
        CWnd* p;
        switch (s->kind) {
        case AFX_KIND_BUTTON: p = new CButton; break;
        case AFX_KIND_EDIT: p = new CEdit; break;
        case AFX_KIND_STATIC: p = new CStatic; break;
        case AFX_KIND_LISTBOX: p = new CListBox; break;
        case AFX_KIND_COMBOBOX: p = new CComboBox; break;
        case AFX_KIND_SCROLLBAR: p = new CScrollBar; break;
        case AFX_KIND_TREE: p = new CTreeCtrl; break;
        case AFX_KIND_PROGRESS: p = new CProgressCtrl; break;
        case AFX_KIND_DIALOG: p = new CDialog; break;
        default: p = new CWnd; break;
        }
        p->m_hWnd = hWnd;
        s->pTempWnd.reset(p);
    }
    return s->pTempWnd.get();
}

// Fails when another object is already attached; attaching the same object again succeeds.
BOOL CWnd::Attach(HWND hWnd) {
    if (!IsWindow(hWnd)) return FALSE;
    AFX_WNDSTATE* s = AfxWndState(hWnd);
    if (s->pWnd != nullptr && s->pWnd != this) return FALSE;
    s->pWnd = this;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (IsWindow(h) && AfxWndState(h)->pWnd == this) AfxWndState(h)->pWnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

// An object that already has a window cannot take another.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (m_hWnd != nullptr) return FALSE;
    return Attach(hWnd);
}

// Fails when the parent is null or has no child with that id.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    CWnd* pItem = pParent ? pParent->GetDlgItem((int)nID) : nullptr;
    return pItem ? SubclassWindow(pItem->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

// Refuses an object that already has a window. The record gets this object as its permanent one,
// the backend is told, and a window created visible is queued for a full paint with erase.
BOOL CWnd::CreateRecord(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (m_hWnd != nullptr) return FALSE;
    AFX_WNDSTATE* parent = pParentWnd ? pParentWnd->GetState() : nullptr;
    AFX_WNDSTATE* s = AfxNewWindowRecord(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, parent, nID);
    if (s == nullptr) return FALSE;
    s->pWnd = this;
    m_hWnd = s;
    AfxGetUiBackend()->OnCreate(s);
    if (s->IsVisible()) Invalidate(TRUE);
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void*) {
    // Forces WS_CHILD, so a parent is required.
    return CreateRecord(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, void*) {
    return CreateRecord(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CWnd::DestroyWindow() {
    if (!IsWindow(m_hWnd)) return FALSE;
    destroyRecord(AfxWndState(m_hWnd));
    return TRUE;
}

void CWnd::PostNcDestroy() {}

// A temporary object returns without PostNcDestroy, because the record owns it and frees it. A
// permanent object is detached and then gets PostNcDestroy, which subclasses may override.
void CWnd::OnNcDestroy() {
    HWND h = m_hWnd;
    if (IsWindow(h)) {
        AFX_WNDSTATE* s = AfxWndState(h);
        if (s->pWnd == this) s->pWnd = nullptr;
        if (s->pTempWnd.get() == this) {
            m_hWnd = nullptr;
            return;  // temporary objects go with the record
        }
    }
    m_hWnd = nullptr;
    PostNcDestroy();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Synchronous: the handler has run by the time this returns; a dead window gives 0.
    if (!IsWindow(m_hWnd)) return 0;
    return AfxSendTo(AfxWndState(m_hWnd), message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // With no window, the handle is null and the message becomes a thread message that dispatch
    // drops.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* p = GetDlgItem(nID);
    return p ? p->SendMessage(message, wParam, lParam) : 0;
}

// The Pop guard removes the entry even when a handler throws, so the stack stays balanced for
// callWndProc's catch.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    currentMessages().push_back(CurrentMsg{this, message, wParam, lParam});
    struct Pop {
        ~Pop() { currentMessages().pop_back(); }
    } pop;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// WM_COMMAND and WM_NOTIFY go through their routing functions, and an unhandled command returns
// FALSE so DefWindowProc runs. WM_NCDESTROY always reaches OnNcDestroy. WM_INITDIALOG reaches
// OnInitDialog only on a CDialog. Everything else is looked up in the message map, and the first
// matching entry handles it.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT r = 0;
    switch (message) {
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(wParam, lParam, pResult);
    case WM_NCDESTROY:
        OnNcDestroy();
        *pResult = 0;
        return TRUE;
    case WM_INITDIALOG:
        if (CDialog* pDlg = dynamic_cast<CDialog*>(this)) {
            *pResult = pDlg->OnInitDialog();
            return TRUE;
        }
        break;
    default:
        break;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    if (e == nullptr) return FALSE;
    r = e->pfn(this, wParam, lParam);
    *pResult = r;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word is the command or control id and the high word is the notification code.
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Finds a handler by the notification code and the sender's id; the handler receives the NMHDR
// pointer as its lParam.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (pHdr == nullptr) return FALSE;
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_NOTIFY, pHdr->code, (UINT)pHdr->idFrom);
    if (e == nullptr) return FALSE;
    *pResult = e->pfn(this, 0, lParam);
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Replays the most recent message this object is handling through DefWindowProc: OnClose calls
// Default, which reaches WM_CLOSE in DefWindowProc and destroys the window. Outside any handler it
// returns 0.
LRESULT CWnd::Default() {
    for (auto it = currentMessages().rbegin(); it != currentMessages().rend(); ++it)
        if (it->pWnd == this) return DefWindowProc(it->message, it->wParam, it->lParam);
    return 0;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// A CUserException from DoDataExchange marks failed validation and gives FALSE; other exceptions
// pass through to the caller.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// Default processing: window text, closing, help, background, and the
// controls' own messages.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return 0;
    LRESULT r = 0;
    // The controls' own default processing may claim the message before the generic cases.
    if (AfxControlDefProc(s, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_SETTEXT:
        // A null text is stored as empty.
        s->text = reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "";
        AfxNotifyChange(s, AFX_CHANGE_TEXT);
        // A label or button showing a new text is to be drawn again
        // (UpdateWindow draws it at once).
        if (IsWindow(s) && (s->kind == AFX_KIND_STATIC || s->kind == AFX_KIND_BUTTON)) InvalidateRect(nullptr, TRUE);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return s->text.GetLength();
    // Copies at most n-1 characters and always terminates: text "Hello" with n=4 gives "Hel" and
    // returns 3. When n is zero or less, or the buffer is null, nothing is written.
    case WM_GETTEXT: {
        int n = (int)wParam;
        if (n <= 0 || lParam == 0) return 0;
        int len = std::min(n - 1, s->text.GetLength());
        std::memcpy(reinterpret_cast<char*>(lParam), (LPCSTR)s->text, (size_t)len);
        reinterpret_cast<char*>(lParam)[len] = '\0';
        return len;
    }
    case WM_CLOSE:
        // Closing destroys the window unless a handler for WM_CLOSE stops before reaching here.
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before matching.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_HELP:
        // Children pass help requests up to their parent.
        if (s->parent) return AfxSendTo(s->parent, WM_HELP, wParam, lParam);
        return TRUE;
    case WM_ERASEBKGND: {
        CDC* pDC = reinterpret_cast<CDC*>(wParam);
        if (pDC == nullptr) return 0;
        const WNDCLASS* wc = AfxFindWndClass(s->className);
        if (wc == nullptr || wc->hbrBackground == nullptr) return 0;
        CRect rc = s->ClientRect();
        HBRUSH hbr = wc->hbrBackground;
        // Class brushes up to 31 are a system colour index plus one: a class brush of
        // COLOR_WINDOW+1 fills with GetSysColor(COLOR_WINDOW).
        if ((UINT_PTR)hbr <= 31) {  // COLOR_xxx + 1, as classes give it
            pDC->FillSolidRect(rc, ::GetSysColor((int)(UINT_PTR)hbr - 1));
        } else {
            pDC->FillRect(rc, CBrush::FromHandle(hbr));
        }
        // Nonzero tells the caller the background was erased.
        return 1;
    }
    case WM_PAINT:
        return 0;
    default:
        return 0;
    }
}

// Text.

void CWnd::SetWindowText(LPCSTR lpszString) { SendMessage(WM_SETTEXT, 0, (LPARAM)(lpszString ? lpszString : "")); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return (int)const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, (WPARAM)nMaxCount, (LPARAM)lpszStringBuf);
}

// Asks for the length first, then passes length+1 so the whole text fits with its terminator.
void CWnd::GetWindowText(CString& rString) const {
    CWnd* self = const_cast<CWnd*>(this);
    int n = (int)self->SendMessage(WM_GETTEXTLENGTH);
    std::vector<char> buf((size_t)n + 1, '\0');
    self->SendMessage(WM_GETTEXT, (WPARAM)n + 1, (LPARAM)buf.data());
    rString = buf.data();
}

int CWnd::GetWindowTextLength() const { return (int)const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH); }

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    if (CWnd* p = GetDlgItem(nID)) p->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    rString.Empty();
    if (CWnd* p = GetDlgItem(nID)) p->GetWindowText(rString);
    return rString.GetLength();
}

// Signed formatting reinterprets the value, so 4294967295 is written as -1.
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    CString s;
    if (bSigned) s.Format("%d", (int)nValue);
    else s.Format("%u", nValue);
    SetDlgItemText(nID, s);
}

// Trims whitespace, then requires the whole text to parse: " 42 " gives 42 with *lpTrans TRUE,
// while "42a" or an empty field gives 0 with FALSE.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    CString s;
    GetDlgItemText(nID, s);
    s.Trim();
    char* end = nullptr;
    long v = bSigned ? std::strtol(s, &end, 10) : (long)std::strtoul(s, &end, 10);
    BOOL ok = !s.IsEmpty() && end && *end == '\0';
    if (lpTrans) *lpTrans = ok;
    return ok ? (UINT)v : 0;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck, 0); }

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return (UINT)const_cast<CWnd*>(this)->SendDlgItemMessage(nIDButton, BM_GETCHECK, 0, 0);
}

// Ids in the range with no control are skipped; the chosen id is checked and every other present
// one is cleared.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (GetDlgItem(id)) CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

// Relations.

CWnd* CWnd::GetDlgItem(int nID) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    for (AFX_WNDSTATE* c : s->children)
        if ((int)c->nID == nID || (nID == IDC_STATIC && c->nID == (UINT)IDC_STATIC)) return FromHandle(c);
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    AFX_WNDSTATE* s = GetState();
    return s ? (int)s->nID : 0;
}

// Returns the previous id, or 0 when there is no window.
int CWnd::SetDlgCtrlID(int nID) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return 0;
    int old = (int)s->nID;
    s->nID = (UINT)nID;
    return old;
}

// A child reports its parent; a top-level window reports its owner.
CWnd* CWnd::GetParent() const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    return FromHandle(s->parent ? s->parent : s->owner);
}

// Prefers the owner, falling back to the parent.
CWnd* CWnd::GetOwner() const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    return FromHandle(s->owner ? s->owner : s->parent);
}

// Ignored for child windows; the owner becomes the top-level ancestor of the given window, and
// null clears it.
void CWnd::SetOwner(CWnd* pOwnerWnd) {
    AFX_WNDSTATE* s = GetState();
    if (s && !s->parent) s->owner = AfxTopLevelOf(pOwnerWnd ? pOwnerWnd->GetState() : nullptr);
}

CWnd* CWnd::GetTopLevelParent() const {
    AFX_WNDSTATE* s = GetState();
    return s ? FromHandle(AfxTopLevelOf(s)) : nullptr;
}

// Sibling queries work within the parent's children in creation order; a top-level window has no
// siblings here and gets null.
CWnd* CWnd::GetWindow(UINT nCmd) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    switch (nCmd) {
    case GW_OWNER: return FromHandle(s->owner);
    case GW_CHILD: return s->children.empty() ? nullptr : FromHandle(s->children.front());
    case GW_HWNDNEXT:
    case GW_HWNDPREV:
    case GW_HWNDFIRST:
    case GW_HWNDLAST: {
        if (!s->parent) return nullptr;
        auto& v = s->parent->children;
        auto it = std::find(v.begin(), v.end(), s);
        if (nCmd == GW_HWNDFIRST) return FromHandle(v.front());
        if (nCmd == GW_HWNDLAST) return FromHandle(v.back());
        if (nCmd == GW_HWNDNEXT) return (it + 1 == v.end()) ? nullptr : FromHandle(*(it + 1));
        return it == v.begin() ? nullptr : FromHandle(*(it - 1));
    }
    default: return nullptr;
    }
}

// Scans the children circularly, starting after pWndCtl, for a visible, enabled tab stop. With
// four children and pWndCtl at index 1, forward visits 2, 3, 0, 1 and backward visits 0, 3, 2, 1.
// With no pWndCtl, forward starts at the first child and backward at the last; pWndCtl itself is
// returned when it is the only candidate.
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || s->children.empty()) return nullptr;
    auto& v = s->children;
    int n = (int)v.size();
    int start = -1;
    if (pWndCtl)
        for (int i = 0; i < n; ++i)
            if (v[(size_t)i] == pWndCtl->GetState()) start = i;
    for (int k = 1; k <= n; ++k) {
        int i = bPrevious ? ((start < 0 ? 0 : start) - k + 2 * n) % n : (start + k + n) % n;
        AFX_WNDSTATE* c = v[(size_t)i];
        if ((c->style & WS_TABSTOP) && c->IsVisible() && c->IsEnabled()) return FromHandle(c);
    }
    return nullptr;
}

// Returns the topmost visible top-level window owned by this one, or this window when there is
// none.
CWnd* CWnd::GetLastActivePopup() const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    AFX_WNDSTATE* last = s;
    for (AFX_WNDSTATE* t : AfxTopLevelWindows())
        if (t->owner == s && t->IsVisible()) last = t;
    return FromHandle(last);
}

// Walks up from pWnd, so any descendant at any depth counts; a window is not its own child.
BOOL CWnd::IsChild(const CWnd* pWnd) const {
    AFX_WNDSTATE* me = GetState();
    for (AFX_WNDSTATE* p = pWnd ? pWnd->GetState() : nullptr; p; p = p->parent)
        if (p->parent == me) return TRUE;
    return FALSE;
}

// State.

BOOL CWnd::EnableWindow(BOOL bEnable) {
    // Returns TRUE when the window was disabled before; the backend hears only of a real change.
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    BOOL wasDisabled = !s->IsEnabled();
    if (bEnable) s->style &= ~WS_DISABLED;
    else s->style |= WS_DISABLED;
    if (wasDisabled != !bEnable) AfxNotifyChange(s, AFX_CHANGE_STYLE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    AFX_WNDSTATE* s = GetState();
    return s && s->IsEnabled();
}

// Returns the previous visibility. Minimize commands show the window and mark it iconic,
// restore-type commands clear that mark, and any other command just shows it. A top-level window
// that ends up visible is raised unless the command says not to activate, and a window that
// becomes visible is queued for a full paint.
BOOL CWnd::ShowWindow(int nCmdShow) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    BOOL was = s->IsVisible();
    BOOL wasIconic = s->bIconic;
    switch (nCmdShow) {
    case SW_HIDE: s->style &= ~WS_VISIBLE; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        s->style |= WS_VISIBLE;
        s->bIconic = TRUE;
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
        s->style |= WS_VISIBLE;
        s->bIconic = FALSE;
        break;
    default: s->style |= WS_VISIBLE; break;
    }
    if (was != s->IsVisible() || wasIconic != s->bIconic) AfxNotifyChange(s, AFX_CHANGE_VISIBLE);
    if (!s->parent && s->IsVisible() && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE) BringWindowToTop();
    if (!was && s->IsVisible()) Invalidate(TRUE);
    return was;
}

// Visible only when the window and every ancestor have WS_VISIBLE; no window gives FALSE.
BOOL CWnd::IsWindowVisible() const {
    for (AFX_WNDSTATE* s = GetState(); s; s = s->parent)
        if (!s->IsVisible()) return FALSE;
    return GetState() != nullptr;
}

BOOL CWnd::IsIconic() const {
    AFX_WNDSTATE* s = GetState();
    return s && s->bIconic;
}

// Acts on the top-level ancestor; a window already on top causes no change notice.
BOOL CWnd::BringWindowToTop() {
    AFX_WNDSTATE* s = AfxTopLevelOf(GetState());
    if (s == nullptr) return FALSE;
    auto& v = AfxTopLevelWindows();
    auto it = std::find(v.begin(), v.end(), s);
    if (it != v.end() && it + 1 != v.end()) {
        v.erase(it);
        v.push_back(s);
        AfxNotifyChange(s, AFX_CHANGE_ZORDER);
    }
    return TRUE;
}

// Focus is kept per top-level window in hWndFocus. Focusing a top-level window clears that record,
// so GetFocus then reports the window itself. Edit fields losing or gaining focus send
// EN_KILLFOCUS and then EN_SETFOCUS to their parents. The previously focused object is returned.
CWnd* CWnd::SetFocus() {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return nullptr;
    CWnd* pOld = GetFocus();
    AFX_WNDSTATE* top = AfxTopLevelOf(s);
    HWND hOld = top->hWndFocus;
    top->hWndFocus = s->parent ? s : nullptr;
    // A control that has the focus already keeps it: nothing moves, and
    // the face is not asked to focus it again (a toolkit may select an
    // edit field's whole text when it focuses the field).
    if (hOld == top->hWndFocus && s->parent) return pOld;
    if (hOld != top->hWndFocus) {
        if (IsWindow(hOld) && AfxWndState(hOld)->kind == AFX_KIND_EDIT && AfxWndState(hOld)->parent)
            AfxSendTo(AfxWndState(hOld)->parent, WM_COMMAND, MAKEWPARAM(AfxWndState(hOld)->nID, EN_KILLFOCUS),
                      (LPARAM)hOld);
        if (IsWindow(s) && s->kind == AFX_KIND_EDIT && s->parent)
            AfxSendTo(s->parent, WM_COMMAND, MAKEWPARAM(s->nID, EN_SETFOCUS), (LPARAM)(HWND)s);
    }
    AfxNotifyChange(s, AFX_CHANGE_FOCUS);
    return pOld;
}

// Only the active top-level window's focus counts.
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

DWORD CWnd::GetStyle() const {
    AFX_WNDSTATE* s = GetState();
    return s ? s->style : 0;
}

DWORD CWnd::GetExStyle() const {
    AFX_WNDSTATE* s = GetState();
    return s ? s->exStyle : 0;
}

// Returns FALSE, with no notice and no SetWindowPos, when nothing changed; nFlags is applied
// through SetWindowPos with moving, sizing and z-order suppressed.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    DWORD old = s->style;
    s->style = (s->style & ~dwRemove) | dwAdd;
    if (old == s->style) return FALSE;
    AfxNotifyChange(s, AFX_CHANGE_STYLE);
    if (nFlags != 0) SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    DWORD old = s->exStyle;
    s->exStyle = (s->exStyle & ~dwRemove) | dwAdd;
    if (old == s->exStyle) return FALSE;
    AfxNotifyChange(s, AFX_CHANGE_STYLE);
    if (nFlags != 0) SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | nFlags);
    return TRUE;
}

// Stores the face and a point size converted from the pixel height: 13 pixels at 96 per inch gives
// MulDiv(13,72,96) = 10. A negative height counts by its size, and a height of 0 gives 8 points.
void CWnd::SetFont(CFont* pFont, BOOL) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || pFont == nullptr) return;
    LOGFONT lf;
    if (!pFont->GetLogFont(&lf)) return;
    s->fontName = lf.lfFaceName;
    int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    s->nFontSize = h ? MulDiv(h, 72, AfxGetUiBackend()->GetLogPixels()) : 8;
    AfxNotifyChange(s, AFX_CHANGE_FONT);
}

CFont* CWnd::GetFont() const { return nullptr; }

// Geometry.

void CWnd::GetWindowRect(LPRECT lpRect) const {
    if (this == GetDesktopWindow() && lpRect) {
        CSize scr = AfxGetUiBackend()->GetScreenSize();
        *lpRect = CRect(0, 0, scr.cx, scr.cy);
        return;
    }
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || lpRect == nullptr) return;
    CRect r = s->rect;
    if (s->parent) {
        CPoint o = AfxClientOrigin(s->parent);
        r.OffsetRect(o.x, o.y);
    }
    *lpRect = r;
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    if (this == GetDesktopWindow() && lpRect) {
        GetWindowRect(lpRect);
        return;
    }
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || lpRect == nullptr) return;
    *lpRect = s->ClientRect();
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CPoint o = AfxClientOrigin(s);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CPoint o = AfxClientOrigin(s);
    CRect(lpRect).OffsetRect(0, 0);
    lpRect->left += o.x;
    lpRect->right += o.x;
    lpRect->top += o.y;
    lpRect->bottom += o.y;
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CPoint o = AfxClientOrigin(s);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CPoint o = AfxClientOrigin(s);
    lpRect->left -= o.x;
    lpRect->right -= o.x;
    lpRect->top -= o.y;
    lpRect->bottom -= o.y;
}

// With a null target the rectangle is left in screen coordinates.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ClientToScreen(lpRect);
    if (pwndTo) pwndTo->ScreenToClient(lpRect);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    SetWindowPos(nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | (bRepaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// For a child, x and y are relative to the parent's client area, like the stored rectangle;
// negative sizes become 0. Only a change of size repaints, while a move alone does not.
// SWP_SHOWWINDOW shows without activating. For z-order only null or HWND_TOP act, raising the
// window, and other insert-after values are ignored.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    CRect r = s->rect;
    if (!(nFlags & SWP_NOMOVE)) r = CRect(x, y, x + r.Width(), y + r.Height());
    if (!(nFlags & SWP_NOSIZE)) r.SetRect(r.left, r.top, r.left + std::max(cx, 0), r.top + std::max(cy, 0));
    BOOL sizeChanged = r.Width() != s->rect.Width() || r.Height() != s->rect.Height();
    if (r != s->rect) {
        s->rect = r;
        AfxNotifyChange(s, AFX_CHANGE_RECT);
        if (sizeChanged && !(nFlags & SWP_NOREDRAW)) Invalidate(TRUE);
    }
    if (nFlags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
    if (nFlags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    if (!(nFlags & SWP_NOZORDER) && (pWndInsertAfter == nullptr || pWndInsertAfter == (const CWnd*)HWND_TOP))
        BringWindowToTop();
    return TRUE;
}

// A child centres in its parent's client area. A top-level window centres over pAlternateOwner,
// else its owner, else the main window; a hidden or minimised one, or the desktop, means the
// screen. The position is then clamped into the area. On a 1024x768 screen a 300x200 dialog over
// (800,0,1000,100) first gets (750,-50), then is clamped to (724,0).
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CRect rcDlg;
    GetWindowRect(rcDlg);
    CRect rcArea, rcCenter;
    if (s->parent) {
        rcArea = s->parent->ClientRect();
        rcCenter = rcArea;
        // Work in the parent's client coordinates.
        CPoint o = AfxClientOrigin(s->parent);
        rcDlg.OffsetRect(-o.x, -o.y);
    } else {
        CSize scr = AfxGetUiBackend()->GetScreenSize();
        rcArea = CRect(0, 0, scr.cx, scr.cy);
        AFX_WNDSTATE* center = pAlternateOwner ? pAlternateOwner->GetState() : s->owner;
        if (pAlternateOwner == GetDesktopWindow()) {
            center = nullptr;  // centred on the screen
        } else if (center == nullptr) {
            CWnd* pMain = AfxGetMainWnd();
            center = pMain ? pMain->GetState() : nullptr;
        }
        if (center && (!center->IsVisible() || center->bIconic)) center = nullptr;
        if (center) CWnd::FromHandle(center)->GetWindowRect(rcCenter);
        else rcCenter = rcArea;
    }
    int xLeft = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int yTop = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    if (xLeft + rcDlg.Width() > rcArea.right) xLeft = rcArea.right - rcDlg.Width();
    if (xLeft < rcArea.left) xLeft = rcArea.left;
    if (yTop + rcDlg.Height() > rcArea.bottom) yTop = rcArea.bottom - rcDlg.Height();
    if (yTop < rcArea.top) yTop = rcArea.top;
    SetWindowPos(nullptr, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Painting.

CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* pDC) {
    delete pDC;
    return 1;
}

CWnd* CWnd::GetDesktopWindow() {
    static CWnd desktop;  // no window record: its device context has no surface
    return &desktop;
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

// Grows the pending region to cover both rectangles: (0,0,10,10) then (20,20,30,30) leaves
// (0,0,30,30). A null rectangle means the whole client area, and an erase request stays pending
// until the next paint.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    CRect rc = lpRect ? CRect(*lpRect) : s->ClientRect();
    CRect u;
    u.UnionRect(s->rcInvalid, rc);
    s->rcInvalid = u;
    s->bInvalid = TRUE;
    if (bErase) s->bEraseNeeded = TRUE;
    AfxGetUiBackend()->OnInvalidate(s, bErase);
}

// The rectangle is ignored: the whole window becomes valid and any pending erase is dropped.
void CWnd::ValidateRect(LPCRECT) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return;
    s->bInvalid = FALSE;
    s->bEraseNeeded = FALSE;
    s->rcInvalid.SetRectEmpty();
}

// Paints through the backend only when something is invalid.
void CWnd::UpdateWindow() {
    AFX_WNDSTATE* s = GetState();
    if (s != nullptr && s->bInvalid) AfxGetUiBackend()->UpdateWindow(s);
}

// Children are invalidated recursively with the update flags removed; the update step then paints
// this window and then its direct children.
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void*, UINT flags) {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(lpRectUpdate);
    if (flags & RDW_ALLCHILDREN)
        for (AFX_WNDSTATE* c : std::vector<AFX_WNDSTATE*>(s->children))
            FromHandle(c)->RedrawWindow(nullptr, nullptr, flags & ~RDW_UPDATENOW & ~RDW_ERASENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        UpdateWindow();
        if (flags & RDW_ALLCHILDREN)
            for (AFX_WNDSTATE* c : std::vector<AFX_WNDSTATE*>(s->children)) FromHandle(c)->UpdateWindow();
    }
    return TRUE;
}

// Scrolling.

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    // Only SB_CTL, where the window is itself a scroll bar control, does anything; window scroll
    // bars report 0.
    if (nBar != SB_CTL) return 0;
    return (int)SendMessage(SBM_SETPOS, (WPARAM)nPos, bRedraw);
}

int CWnd::GetScrollPos(int nBar) const {
    if (nBar != SB_CTL) return 0;
    return (int)const_cast<CWnd*>(this)->SendMessage(SBM_GETPOS);
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    if (nBar != SB_CTL) return;
    SendMessage(bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, (WPARAM)nMinPos, (LPARAM)nMaxPos);
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
    if (nBar != SB_CTL) {
        *lpMinPos = *lpMaxPos = 0;
        return;
    }
    const_cast<CWnd*>(this)->SendMessage(SBM_GETRANGE, (WPARAM)lpMinPos, (LPARAM)lpMaxPos);
}

// Help and message boxes.

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    // A null caption becomes the application name, and this window owns the box.
    if (lpszCaption == nullptr) lpszCaption = AfxGetAppName();
    return AfxGetUiBackend()->MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

void CWnd::WinHelp(DWORD_PTR, UINT) {}

// Default message handlers.

void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return (BOOL)Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return (BOOL)Default(); }
void CWnd::OnCancelMode() { Default(); }

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
// Holds only the terminating entry, so lookups continue in CCmdTarget's map.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

// ---------------------------------------------------------------------------
// The platform's window functions.

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    // A null text is shown as empty and a null caption as "Error".
    return AfxGetUiBackend()->MessageBox(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType);
}

// Searches top-level windows only, from the bottom of the z-order up, and returns the first match;
// class names ignore case and titles must match exactly.
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    for (AFX_WNDSTATE* s : AfxTopLevelWindows()) {
        if (lpClassName && upper(lpClassName) != upper(s->className)) continue;
        if (lpWindowName && s->text != lpWindowName) continue;
        return s;
    }
    return nullptr;
}

BOOL IsIconic(HWND hWnd) { return IsWindow(hWnd) && AfxWndState(hWnd)->bIconic; }
BOOL ShowWindow(HWND hWnd, int nCmdShow) { return IsWindow(hWnd) ? CWnd::FromHandle(hWnd)->ShowWindow(nCmdShow) : FALSE; }
BOOL BringWindowToTop(HWND hWnd) { return IsWindow(hWnd) ? CWnd::FromHandle(hWnd)->BringWindowToTop() : FALSE; }
// A handle that is not a window is returned unchanged.
HWND GetLastActivePopup(HWND hWnd) {
    CWnd* p = IsWindow(hWnd) ? CWnd::FromHandle(hWnd)->GetLastActivePopup() : nullptr;
    return p ? p->m_hWnd : hWnd;
}
HWND GetCapture() { return nullptr; }

// The topmost visible, enabled top-level window not being destroyed, so an owner disabled behind a
// modal dialog is skipped.
HWND GetActiveWindow() {
    auto& v = AfxTopLevelWindows();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->IsEnabled() && !(*it)->bDestroying) return *it;
    return nullptr;
}

// The active window's focus record counts only while it names a live window; otherwise the active
// window itself is reported.
HWND GetFocus() {
    HWND hActive = GetActiveWindow();
    if (hActive == nullptr) return nullptr;
    AFX_WNDSTATE* s = AfxWndState(hActive);
    return s->hWndFocus && IsWindow(s->hWndFocus) ? s->hWndFocus : hActive;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindow(hWnd) ? AfxSendTo(AfxWndState(hWnd), message, wParam, lParam) : 0;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) { return IsWindow(hWnd) ? CWnd::FromHandle(hWnd)->EnableWindow(bEnable) : FALSE; }
BOOL DestroyWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) return FALSE;
    destroyRecord(AfxWndState(hWnd));
    return TRUE;
}

// The product is formed in 64 bits so it cannot overflow, and a zero denominator gives -1. Halves
// round away from zero: MulDiv(5,1,2) is 3 and MulDiv(-5,1,2) is -3.
int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    long long p = (long long)nNumber * nNumerator;
    long long d = nDenominator;
    // Rounds half away from zero.
    bool neg = (p < 0) != (d < 0);
    long long ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
    long long q = (ap + ad / 2) / ad;
    return (int)(neg ? -q : q);
}

int GetSystemMetrics(int nIndex) { return AfxGetUiBackend()->GetSystemMetrics(nIndex); }
COLORREF GetSysColor(int nIndex) { return AfxGetUiBackend()->GetSysColor(nIndex); }
BOOL MessageBeep(UINT) { return TRUE; }

// %1 is replaced with lpsz1, or with nothing when it is null; %2 is replaced only when lpsz2 is
// given, so the one-argument form leaves a literal %2.
void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2) {
    rString.LoadString(nIDS);
    rString.Replace("%1", lpsz1 ? lpsz1 : "");
    if (lpsz2) rString.Replace("%2", lpsz2);
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1) { AfxFormatString2(rString, nIDS, lpsz1, nullptr); }

// Null when no application object exists.
CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

// Classic colours and metrics; a backend may answer with its platform's.
COLORREF CUiBackend::GetSysColor(int nIndex) {
    switch (nIndex) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_3DLIGHT: return RGB(223, 223, 223);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // Indexes without a listed colour give black.
    default: return 0;
    }
}

// The screen size comes from the backend; metrics not listed give 0.
int CUiBackend::GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN: return GetScreenSize().cx;
    case SM_CYSCREEN: return GetScreenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    default: return 0;
    }
}
