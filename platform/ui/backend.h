// The face of the window layer. CWnd, CDialog and the controls keep every
// bit of window state themselves (ui/wndstate.h); a backend shows that state
// and reports the user's input back. Two backends exist: the headless one
// (ui/headless.h, no display, driven by tests through ui/testdriver.h) and
// the desktop one (a separate library).
//
// How a backend works with the layer
// ----------------------------------
// * Creation. The layer builds a window's record completely (class, style,
//   text, rectangle, items) and then calls OnCreate(hWnd). Parents are
//   created before their children; a dialog's controls are created, in
//   template order, right after the dialog itself and before WM_INITDIALOG.
//   OnDestroy(hWnd) comes when the window goes away, children (and owned
//   windows) before their parent, while the record is still readable.
// * Changes. Whenever the layer changes a record it calls OnChange(hWnd,
//   AFX_CHANGE_* flags) so the face can refresh what changed. The rectangle
//   of a child is in its parent's client coordinates; of a top-level window
//   in screen coordinates (the layer computes dialog units to pixels with
//   GetDialogBaseUnits, and client areas with GetFrameInsets, so that the
//   model and the face agree to the pixel).
// * Painting. Windows of a registered class (AFX_KIND_WINDOW) and dialogs
//   can paint themselves. Invalidate marks the record and calls
//   OnInvalidate; the face must then, either at once (UpdateWindow) or when
//   its own loop gets to it, call AfxPaintWindow(hWnd, pFace) with a drawing
//   surface for the window's client area. The layer then sends
//   WM_ERASEBKGND and WM_PAINT, whose CDC draws on that surface. A CClientDC
//   made outside painting asks GetClientFace for a surface.
// * User input. The face reports what the user did through the Afx*User*
//   entry points below (typed text, a click, a selection, a key in a dialog,
//   the close box). Those update the record and send the notifications the
//   program expects (EN_CHANGE, BN_CLICKED, LBN_SELCHANGE, WM_COMMAND IDOK,
//   WM_HELP ...). The test driver uses the same entry points.
// * Loops. RunModalLoop(hDlg) runs until the layer calls EndModalLoop(hDlg)
//   (from EndDialog) or a quit is posted; the face keeps other windows
//   working as it sees fit (nested modal loops happen: message boxes and
//   dialogs inside dialogs). PumpMessages lets pending input, posted
//   messages and watched descriptors through without waiting.
//   RunMessageLoop is the application's loop; it returns the exit code of
//   PostQuitMessage. Messages posted with PostMessage sit in the layer's
//   queue; the layer calls Wake() and the face must call
//   AfxDispatchPostedMessages() from its loop soon after.
// * Standard boxes. MessageBox and FileDialog show the platform's boxes and
//   return the answer. The caption and flags come already decided (the
//   framework's default icon rule has been applied).
// * Descriptors. WatchFd calls back on the UI thread when the descriptor is
//   readable (or closed), from whatever loop is running.
#pragma once
#include <functional>
#include <vector>

#include "afx/cstring.h"
#include "ui/resource.h"
#include "ui/types.h"
#include "ui/wndstate.h"

// What changed in a window record (flags for CUiBackend::OnChange).
enum : UINT {
    AFX_CHANGE_TEXT = 0x0001,      // text / caption
    AFX_CHANGE_STYLE = 0x0002,     // style or extended style (also enable/disable)
    AFX_CHANGE_VISIBLE = 0x0004,   // WS_VISIBLE
    AFX_CHANGE_RECT = 0x0008,      // rect (position or size)
    AFX_CHANGE_ITEMS = 0x0010,     // items of a list/combo box or tree (content)
    AFX_CHANGE_SELECTION = 0x0020, // selection, caret, current item, tree selection
    AFX_CHANGE_CHECK = 0x0040,     // button check state
    AFX_CHANGE_VALUE = 0x0080,     // scroll bar range/position, progress range/position/colours
    AFX_CHANGE_FONT = 0x0100,      // font
    AFX_CHANGE_FOCUS = 0x0200,     // the focus moved to this window
    AFX_CHANGE_IMAGE = 0x0400,     // picture of a static, image list of a tree
    AFX_CHANGE_ZORDER = 0x0800,    // brought to the top
    AFX_CHANGE_MENU = 0x1000,      // items added to the system menu
    AFX_CHANGE_LIMIT = 0x2000,     // the most characters an edit field (or a combo box's) takes
};

// A drawing surface covering one window's client area, in client pixels.
// The layer's CDC clips every rectangle to the surface and to its own clip
// region before it calls these, so a surface may assume the rectangles given
// to FillRect, InvertRect and DrawBitmap lie inside it.
class CDCFace {
public:
    virtual ~CDCFace() = default;
    virtual CSize GetSize() = 0;
    virtual void FillRect(const RECT& rc, COLORREF color) = 0;
    virtual void InvertRect(const RECT& rc) = 0;
    // Draws a run of text whose cell starts at (x, yTop), in the font and
    // colour given, cut at rcClip. Background is never painted here.
    virtual void DrawText(int x, int yTop, LPCSTR lpsz, int nCount, const LOGFONT& font, COLORREF color,
                          const RECT& rcClip) = 0;
    virtual CSize MeasureText(LPCSTR lpsz, int nCount, const LOGFONT& font) = 0;
    virtual void GetTextMetrics(const LOGFONT& font, TEXTMETRIC* ptm) = 0;
    // Draws (part of) a bitmap; pixels of the mask colour are left alone
    // when bMask is TRUE.
    virtual void DrawBitmap(int x, int y, const AFX_BITMAP& bmp, int xSrc, int ySrc, int cx, int cy,
                            BOOL bMask, COLORREF crMask, const RECT& rcClip) = 0;
    // Pixels per logical inch of the surface's device.
    virtual int GetLogPixels() { return 96; }
};

// Parameters and answer of a file dialog.
struct AFX_FILEDIALOG_PARAMS {
    BOOL bOpenFileDialog = TRUE;
    HWND hWndOwner = nullptr;
    CString strTitle;          // empty: the platform's "Open" / "Save As"
    CString strDefExt;         // without the dot
    CString strFileName;       // initial name (may hold wildcards, e.g. "*.las")
    CString strInitialDir;
    CString strFilter;         // "Desc|*.a;*.b|Desc2|*.c||" as the program writes it
    DWORD dwFlags = 0;         // OFN_*
    int nFilterIndex = 1;
    // Answer.
    CString strPathName;       // full path chosen
    int nFilterIndexChosen = 1;
};

class CUiBackend {
public:
    virtual ~CUiBackend() = default;
    virtual LPCSTR GetName() const = 0;

    // Screen and metrics.
    virtual CSize GetScreenSize() = 0;
    virtual int GetLogPixels() { return 96; }
    // Dialog base units (pixels for 4 horizontal / 8 vertical dialog units)
    // of a dialog font.
    virtual CSize GetDialogBaseUnits(LPCSTR lpszFace, int nPointSize) = 0;
    // Widths of the non-client area (frame and caption) of a window with
    // these styles: left, top, right, bottom.
    virtual CRect GetFrameInsets(DWORD dwStyle, DWORD dwExStyle) = 0;
    // Height in pixels of one list item / of a combo box's selection field
    // in the given font.
    virtual int GetItemHeight(LPCSTR lpszFace, int nPointSize) = 0;
    virtual COLORREF GetSysColor(int nIndex);
    virtual int GetSystemMetrics(int nIndex);

    // Windows.
    virtual void OnCreate(HWND hWnd) = 0;
    virtual void OnDestroy(HWND hWnd) = 0;
    virtual void OnChange(HWND hWnd, UINT nWhat) = 0;
    virtual void OnInvalidate(HWND hWnd, BOOL bErase) = 0;
    // Paints hWnd at once if it is invalid (through AfxPaintWindow).
    virtual void UpdateWindow(HWND hWnd) = 0;
    virtual CDCFace* GetClientFace(HWND hWnd) = 0;
    virtual void ReleaseClientFace(HWND hWnd, CDCFace* pFace) = 0;

    // Loops.
    virtual void RunModalLoop(HWND hDlg) = 0;
    virtual void EndModalLoop(HWND hDlg) = 0;
    virtual void PumpMessages() = 0;
    virtual int RunMessageLoop() = 0;
    virtual void Wake() = 0;

    // Standard boxes.
    virtual int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) = 0;
    virtual BOOL FileDialog(AFX_FILEDIALOG_PARAMS& params) = 0;
    // The save chooser's question whether to replace the file it chose
    // (the window layer asks it once the default extension is on the
    // name): IDYES or IDNO. By default a message box of the platform's.
    virtual int AskReplace(const AFX_FILEDIALOG_PARAMS& params, LPCSTR lpszFileName);

    // Cursor, descriptors.
    virtual void SetWaitCursor(BOOL bWait) = 0;
    virtual UINT_PTR WatchFd(int fd, std::function<void()> fnReadable) = 0;
    virtual void UnwatchFd(UINT_PTR nWatch) = 0;
};

// The platform's message boxes, whichever backend shows them: the buttons
// of a box of type nType (MB_* flags) from left to right; the button that
// has the focus when the box opens (MB_DEFBUTTONn, Enter presses it); and
// what Escape and the close box answer: IDCANCEL where the box has a Cancel
// button, IDOK for a lone OK, else 0 (they do nothing: Yes/No and
// Abort/Retry/Ignore must be answered with a button).
std::vector<int> AfxMessageBoxButtons(UINT nType);
int AfxMessageBoxDefaultButton(UINT nType);
int AfxMessageBoxCancelAnswer(UINT nType);

// The replace question's box: its text for a file name, its caption and type.
CString AfxReplaceQuestion(LPCSTR lpszFileName);
constexpr const char* AFX_REPLACE_CAPTION = "Confirm Save As";
constexpr UINT AFX_REPLACE_TYPE = MB_YESNO | MB_ICONEXCLAMATION;

// Installs a backend (the layer does not own it). Without one, the layer
// makes the headless backend on first use.
void AfxSetUiBackend(CUiBackend* pBackend);
CUiBackend* AfxGetUiBackend();

// Called by a backend with a surface for hWnd's client area: sends
// WM_ERASEBKGND (when an erase is pending or bErase) and WM_PAINT and marks
// the window valid.
void AfxPaintWindow(HWND hWnd, CDCFace* pFace, BOOL bErase = FALSE);
// Delivers the messages waiting in the posted-message queue.
void AfxDispatchPostedMessages();
BOOL AfxIsQuitPosted();
int AfxGetQuitCode();

// The user's input, as the face reports it. Each updates the record and
// sends what the platform sends for that input. Return FALSE when the
// input could not happen (window disabled or hidden, index out of range).
BOOL AfxUserSetText(HWND hCtrl, LPCSTR lpszText);        // typed into an edit / combo edit field
BOOL AfxUserClick(HWND hButton);                         // button click (check boxes toggle, radios check)
BOOL AfxUserSelect(HWND hList, int nIndex);              // list/combo: select one item (-1: none)
BOOL AfxUserSetSelection(HWND hList, const std::vector<int>& indexes);  // multi-selection list
BOOL AfxUserDoubleClick(HWND hList, int nIndex);         // list/combo item double click
BOOL AfxUserSelectTreeItem(HWND hTree, HTREEITEM hItem);
BOOL AfxUserScroll(HWND hScrollBar, int nCode, int nPos); // scroll bar arrows/pages/thumb
BOOL AfxUserKey(HWND hDlg, UINT nVirtKey, BOOL bShift = FALSE);  // VK_RETURN, VK_ESCAPE, VK_F1, VK_TAB (Shift: back) in a dialog
BOOL AfxUserSetFocus(HWND hCtrl);
BOOL AfxUserClose(HWND hWnd);                            // close box / system menu "Close"
BOOL AfxUserSysCommand(HWND hWnd, UINT nID);             // an item the program added to the system menu
