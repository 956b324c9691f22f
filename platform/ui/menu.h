// Menus: the items a program adds to a window's system menu (the menu of
// its title bar). The platform's own items (Move, Close, ...) are not held
// here; a backend shows the added ones beside them as it can.
#pragma once
#include "afx/afx.h"

#define MF_STRING 0x0000
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002

class CWnd;

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override = default;

    // Adds an item at the end: a text with its command, or a separator.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    UINT GetMenuItemCount() const;
    // The command of the item at nPos; 0 for a separator, -1 without an item.
    UINT GetMenuItemID(int nPos) const;
    // The text of an item by command (MF_BYCOMMAND) or position (MF_BYPOSITION).
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;

    // The window whose system menu this is.
    HWND m_hWndOwner = nullptr;
};
