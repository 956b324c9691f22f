// The window object: one CWnd is attached to a window record (its HWND) and
// receives the window's messages through its message map.
#pragma once
#include "afx/afx.h"
#include "ui/types.h"
#include "ui/winuser.h"
#include "ui/wndstate.h"

// Only pointers to these classes appear in this header, so forward declarations are enough and
// their headers need not be included here.
class CDC;
class CScrollBar;
class CFont;
class CDataExchange;

// Derives from CCmdTarget because message-map entries store functions that take a CCmdTarget*.
// Each entry casts that pointer back to ThisClass before calling the handler, so an entry only
// works for objects of the class whose map holds it, or of a class derived from it.
class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    // The window this object is attached to. It is null until a window is created or attached, and
    // while it is null GetState returns null instead of looking up a record.
    HWND m_hWnd = nullptr;

    // Returns m_hWnd as it is, so an object with no window yields null.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The implicit conversion lets a CWnd be passed straight to the HWND-taking free functions
    // declared below, for example ShowWindow(*pWnd, nCmdShow).
    operator HWND() const { return GetSafeHwnd(); }
    // The object attached to hWnd; when none is attached, a temporary object
    // of the control's class that lives as long as the window.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creation. lpszClassName is a registered class (AfxRegisterClass) or a
    // control class ("BUTTON", "EDIT", ...); rect is in the parent's client
    // coordinates (screen coordinates for a top-level window).
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    // Takes Create's parameters plus an extended style, with lpParam in the place of Create's
    // pContext.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* lpParam = nullptr);
    virtual BOOL DestroyWindow();

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Entries made by ON_NOTIFY carry the notification code and put the control id in both id
    // slots. Their handler gets a result that starts at 0 and keeps 0 if the handler never writes
    // it.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void PostNcDestroy();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Default processing of the message being handled.
    LRESULT Default();

    // Text.
    void SetWindowText(LPCSTR lpszString);
    // nMaxCount is the size of lpszStringBuf. GetWindowTextLength gives the length to size the
    // buffer by.
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    // lpTrans defaults to null, so callers may leave it out. bSigned defaults to TRUE, matching
    // SetDlgItemInt's default.
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

    // Relations.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    CWnd* GetLastActivePopup() const;
    BOOL IsChild(const CWnd* pWnd) const;

    // State.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL BringWindowToTop();
    // Does only what BringWindowToTop does. Its BOOL result is dropped, so callers cannot tell
    // whether it worked.
    void SetForegroundWindow() { BringWindowToTop(); }
    CWnd* SetFocus();
    // Static because the answer does not depend on any particular CWnd object.
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // dwRemove and dwAdd are bit masks of style flags; nFlags defaults to 0.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;

    // Geometry.
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    // The object from GetDesktopWindow can be passed here to centre on the screen instead of on
    // the owner.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // Painting.
    // A device context for the client area (release it with ReleaseDC).
    CDC* GetDC();
    // Each CDC obtained from GetDC is handed back here, on the same window that gave it.
    int ReleaseDC(CDC* pDC);
    // The screen as a window: its rectangle is the screen's, its device
    // context gives the screen's metrics, centring on it centres on the screen.
    static CWnd* GetDesktopWindow();
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    // The default flags combine invalidating, erasing and updating at once. The region parameter
    // is untyped here and defaults to null, like the rectangle.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, void* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    // Scrolling (scroll-bar controls).
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;

    // The window's system menu (WS_SYSMENU windows only); bRevert TRUE
    // removes the items the program added and returns NULL.
    class CMenu* GetSystemMenu(BOOL bRevert) const;

    // Help and message boxes.
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
    void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001);

    // Message handlers with the framework's default behaviour.
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnCancelMode();

    // The record behind this window (NULL without a window).
    AFX_WNDSTATE* GetState() const { return m_hWnd ? AfxWndState(m_hWnd) : nullptr; }

protected:
    // Makes the record for a new window and has the backend create its face.
    BOOL CreateRecord(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                      const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The entry macros below cast to ThisClass, so that name must denote the class whose map is
    // being built wherever they are expanded.
    DECLARE_MESSAGE_MAP()
};



// Window-message entries of message maps.
#define ON_MESSAGE(message, memberFxn)                                                      \
    {(UINT)(message), 0, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {           \
         return static_cast<ThisClass*>(p)->memberFxn(w, l);                               \
     }},
// Each entry is laid out as {message, code, id, id, function}. Window-message entries leave the
// three middle fields 0. For void handlers such as OnPaint, the function itself returns 0.
#define ON_WM_PAINT()                                                                       \
    {WM_PAINT, 0, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                      \
         static_cast<ThisClass*>(p)->OnPaint();                                            \
         return 0;                                                                         \
     }},
// wParam is read as a CDC pointer, not a device-context handle, so anything sending WM_ERASEBKGND
// must pass a CDC* there. The handler's BOOL becomes the message result.
#define ON_WM_ERASEBKGND()                                                                  \
    {WM_ERASEBKGND, 0, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {               \
         return static_cast<ThisClass*>(p)->OnEraseBkgnd(reinterpret_cast<CDC*>(w));       \
     }},
#define ON_WM_DESTROY()                                                                     \
    {WM_DESTROY, 0, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                    \
         static_cast<ThisClass*>(p)->OnDestroy();                                          \
         return 0;                                                                         \
     }},
// Whatever OnClose does, the sender of WM_CLOSE gets 0 back.
#define ON_WM_CLOSE()                                                                       \
    {WM_CLOSE, 0, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                      \
         static_cast<ThisClass*>(p)->OnClose();                                            \
         return 0;                                                                         \
     }},
// wParam is narrowed to UINT for nID, and lParam passes through unchanged.
#define ON_WM_SYSCOMMAND()                                                                  \
    {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {             \
         static_cast<ThisClass*>(p)->OnSysCommand((UINT)w, l);                             \
         return 0;                                                                         \
     }},
// wParam packs two 16-bit halves. With w = 0x00320005 the handler gets code 5 and position 0x32,
// which is 50, so positions above 65535 cannot travel this way. lParam is the scroll bar's handle:
// FromHandle turns it into an object, which is cast straight to CScrollBar*.
#define ON_WM_VSCROLL()                                                                     \
    {WM_VSCROLL, 0, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                \
         static_cast<ThisClass*>(p)->OnVScroll(LOWORD(w), HIWORD(w),                       \
                                               (CScrollBar*)CWnd::FromHandle((HWND)l));    \
         return 0;                                                                         \
     }},
// Unpacked the same way as the vertical entry. Per FromHandle, a temporary object it returns lives
// as long as the scroll-bar window, so the pointer the handler gets stays usable while that window
// exists.
#define ON_WM_HSCROLL()                                                                     \
    {WM_HSCROLL, 0, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                \
         static_cast<ThisClass*>(p)->OnHScroll(LOWORD(w), HIWORD(w),                       \
                                               (CScrollBar*)CWnd::FromHandle((HWND)l));    \
         return 0;                                                                         \
     }},
// WM_HELP is routed to OnHelpInfo with lParam read as a HELPINFO pointer, and the handler's BOOL
// is the result.
#define ON_WM_HELPINFO()                                                                    \
    {WM_HELP, 0, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM l) -> LRESULT {                     \
         return static_cast<ThisClass*>(p)->OnHelpInfo(reinterpret_cast<HELPINFO*>(l));    \
     }},
// OnCancelMode's entry always answers 0.
#define ON_WM_CANCELMODE()                                                                  \
    {WM_CANCELMODE, 0, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                 \
         static_cast<ThisClass*>(p)->OnCancelMode();                                       \
         return 0;                                                                         \
     }},
// WM_NOTIFY from control id with the given code: handler (NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                                                      \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),                                       \
     [](CCmdTarget* p, WPARAM, LPARAM l) -> LRESULT {                                       \
         LRESULT result = 0;                                                               \
         static_cast<ThisClass*>(p)->memberFxn(reinterpret_cast<NMHDR*>(l), &result);      \
         return result;                                                                    \
     }},
// Shorthands that fix the notification code, so each takes only the control id and the handler.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)

// Window classes.
BOOL AfxRegisterClass(WNDCLASS* lpWndClass);
BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpszClassName, WNDCLASS* lpWndClass);
// The unsuffixed names are inline forwarders to the A functions, so only the A versions need
// definitions. LoadCursor, MessageBox and FindWindow below follow the same pattern.
inline BOOL GetClassInfo(HINSTANCE h, LPCSTR n, WNDCLASS* p) { return GetClassInfoA(h, n, p); }
HINSTANCE AfxGetInstanceHandle();
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
inline HCURSOR LoadCursor(HINSTANCE h, LPCSTR n) { return LoadCursorA(h, n); }
HGDIOBJ GetStockObject(int i);

// The platform's window functions that the program calls directly.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// This free MessageBox takes the owner handle and every argument explicitly. The member
// CWnd::MessageBox, by contrast, gives caption and type defaults.
inline int MessageBox(HWND h, LPCSTR t, LPCSTR c, UINT u) { return MessageBoxA(h, t, c, u); }
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
inline HWND FindWindow(LPCSTR c, LPCSTR w) { return FindWindowA(c, w); }
BOOL IsIconic(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL BringWindowToTop(HWND hWnd);
HWND GetLastActivePopup(HWND hWnd);
HWND GetCapture();
HWND GetActiveWindow();
HWND GetFocus();
// Free versions that take the target handle. The member SendMessage and PostMessage take no handle
// and default wParam and lParam to 0.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL DestroyWindow(HWND hWnd);
int MulDiv(int nNumber, int nNumerator, int nDenominator);
int GetSystemMetrics(int nIndex);
COLORREF GetSysColor(int nIndex);
BOOL MessageBeep(UINT uType);
// Returns an object pointer rather than a handle, unlike the free window functions above it.
CWnd* AfxGetMainWnd();
// The string nIDS with %1 (and %2) replaced.
void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);
// Lets pending input, posted messages and watched descriptors through.
void AfxPumpMessages();
