// The record behind every window handle. The window layer keeps all state of
// a window here (text, style, position, items, selection, check state ...);
// an HWND is a pointer to its record. Backends read these records to build
// and refresh a window's face, and report the user's input through the entry
// points of ui/backend.h, never by writing the records themselves.
#pragma once
#include <memory>
#include <vector>

#include "afx/cstring.h"
#include "ui/menu.h"
#include "ui/types.h"

class CWnd;
class CImageList;
class CDCFace;

// What kind of window a record is, derived from its class name.
enum AFX_WNDKIND {
    AFX_KIND_WINDOW,    // a registered window class (e.g. an owner-painted bar)
    AFX_KIND_DIALOG,    // a dialog made from a template
    AFX_KIND_BUTTON,    // "BUTTON": push button, check box, radio button, group box
    AFX_KIND_EDIT,      // "EDIT"
    AFX_KIND_STATIC,    // "STATIC"
    AFX_KIND_LISTBOX,   // "LISTBOX"
    AFX_KIND_COMBOBOX,  // "COMBOBOX"
    AFX_KIND_SCROLLBAR, // "SCROLLBAR"
    AFX_KIND_TREE,      // "SysTreeView32"
    AFX_KIND_PROGRESS,  // "msctls_progress32"
};

struct AFX_LISTITEM {
    CString text;
    DWORD_PTR data = 0;
    BOOL selected = FALSE;  // multiple- and extended-selection list boxes
};

// An item a program added to a window's system menu.
struct AFX_MENUITEM {
    UINT nFlags = 0;      // MF_STRING, MF_SEPARATOR, MF_GRAYED
    UINT_PTR nID = 0;     // the WM_SYSCOMMAND it sends
    CString text;
};

struct AFX_TREEITEM {
    CString text;
    int image = 0;
    int selectedImage = 0;
    LPARAM data = 0;
    UINT state = 0;  // TVIS_EXPANDED, TVIS_BOLD
    AFX_TREEITEM* parent = nullptr;
    std::vector<std::unique_ptr<AFX_TREEITEM>> children;
};

struct AFX_WNDSTATE {
    // Identity and hierarchy.
    CString className;
    AFX_WNDKIND kind = AFX_KIND_WINDOW;
    UINT nID = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    CString text;                            // caption / window text
    AFX_WNDSTATE* parent = nullptr;          // child windows only
    AFX_WNDSTATE* owner = nullptr;           // top-level windows only
    std::vector<AFX_WNDSTATE*> children;     // in creation (tab) order
    CWnd* pWnd = nullptr;                    // the permanent window object, if any
    std::unique_ptr<CWnd> pTempWnd;          // object made by CWnd::FromHandle
    BOOL bDestroying = FALSE;

    // Geometry in pixels. Top-level windows: the window rectangle in screen
    // coordinates. Child windows: the window rectangle in the parent's
    // client coordinates. insets: the non-client widths (frame, caption).
    CRect rect;
    CRect insets;

    // Font the window shows its text in (dialog font for a dialog and its
    // controls); points and face name as the template gives them.
    CString fontName;
    int nFontSize = 0;
    CSize baseUnits;  // dialog base units (dialogs only)

    // Dialogs.
    HWND hWndFocus = nullptr;       // top-level: the child that has the focus
    UINT nDefID = IDOK;             // default push button
    BOOL bModal = FALSE;            // made by DoModal
    BOOL bInModalLoop = FALSE;
    BOOL bModalEnded = FALSE;
    BOOL bIconic = FALSE;

    // Buttons.
    int nCheck = BST_UNCHECKED;

    // Edit fields (and the edit part of a combo box).
    int nLimitText = 0;             // bytes of the text; 0: the platform's default limit
    int nSelStart = 0, nSelEnd = 0;
    std::vector<int> tabStops;      // dialog units, for edits and list boxes
    BOOL bModified = FALSE;

    // List and combo boxes.
    std::vector<AFX_LISTITEM> items;
    int nCurSel = -1;               // single selection; combo boxes
    int nCaret = 0;                 // focus item of a list box
    int nAnchor = 0;
    int nTopIndex = 0;
    int nItemHeight = 0;            // list items (pixels)
    int nHorzExtent = 0;            // list boxes: scrollable width (pixels)
    int nEditHeight = 0;            // the selection field of a combo box (pixels)
    BOOL bDroppedDown = FALSE;

    // Scroll bars.
    int nScrollMin = 0, nScrollMax = 100, nScrollPos = 0;

    // Progress bars.
    int nRangeMin = 0, nRangeMax = 100, nPos = 0, nStep = 10;
    COLORREF crBar = CLR_DEFAULT;
    COLORREF crBarBk = CLR_DEFAULT;

    // Tree views.
    AFX_TREEITEM treeRoot;          // invisible root; top-level items are its children
    AFX_TREEITEM* pTreeSel = nullptr;
    CImageList* pImageList = nullptr;
    int nIndent = 19;

    // The system menu: the items the program added, and the menu object
    // that GetSystemMenu hands out.
    std::vector<AFX_MENUITEM> sysMenu;
    std::unique_ptr<CMenu> pSysMenu;

    // Static pictures: bitmap or icon resource id (SS_BITMAP / SS_ICON).
    UINT nImageID = 0;

    // Painting.
    BOOL bInvalid = FALSE;
    BOOL bEraseNeeded = FALSE;
    CRect rcInvalid;                // client coordinates
    int nPaintCount = 0;            // WM_PAINT messages handled so far
    CDCFace* pPaintFace = nullptr;  // the surface of the paint in progress

    // Free slot for the backend's own data about this window.
    void* pFace = nullptr;

    BOOL IsChild() const { return (style & WS_CHILD) != 0; }
    BOOL IsVisible() const { return (style & WS_VISIBLE) != 0; }
    BOOL IsEnabled() const { return (style & WS_DISABLED) == 0; }
    CRect ClientRect() const {
        return CRect(0, 0, rect.Width() - insets.left - insets.right, rect.Height() - insets.top - insets.bottom);
    }
};

inline AFX_WNDSTATE* AfxWndState(HWND hWnd) { return static_cast<AFX_WNDSTATE*>(hWnd); }
inline HWND AfxHandleOf(AFX_WNDSTATE* p) { return static_cast<HWND>(p); }
// TRUE while hWnd names a window that exists.
BOOL IsWindow(HWND hWnd);
