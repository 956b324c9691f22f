/*
 * Menu items are kept on the owner window's record (sysMenu), not in the CMenu object. Each method
 * finds that record through m_hWndOwner and fails quietly once the window is gone. GetSystemMenu
 * makes the window's single CMenu on first request, and the window record owns it. Adding items or
 * reverting the menu reports AFX_CHANGE_MENU so a backend can show the change.
 */
#include "ui/menu.h"

#include "ui/backend.h"
#include "ui/wnd.h"
#include "ui/wndimpl.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {

// A null result for a destroyed or unknown owner is the failure path of every method below.
AFX_WNDSTATE* ownerState(HWND hWnd) { return IsWindow(hWnd) ? AfxWndState(hWnd) : nullptr; }

}  // namespace

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    AFX_WNDSTATE* s = ownerState(m_hWndOwner);
    if (s == nullptr) return FALSE;
    AFX_MENUITEM item;
    item.nFlags = nFlags;
    // Separators keep id 0 and empty text, so GetMenuItemID reports 0 for them. A null text
    // becomes empty.
    item.nID = (nFlags & MF_SEPARATOR) ? 0 : nIDNewItem;
    item.text = (nFlags & MF_SEPARATOR) || lpszNewItem == nullptr ? "" : lpszNewItem;
    s->sysMenu.push_back(item);
    AfxNotifyChange(s, AFX_CHANGE_MENU);
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
    AFX_WNDSTATE* s = ownerState(m_hWndOwner);
    // When the owner is gone, the count is (UINT)-1, the largest UINT.
    return s ? static_cast<UINT>(s->sysMenu.size()) : static_cast<UINT>(-1);
}

UINT CMenu::GetMenuItemID(int nPos) const {
    AFX_WNDSTATE* s = ownerState(m_hWndOwner);
    if (s == nullptr || nPos < 0 || static_cast<size_t>(nPos) >= s->sysMenu.size()) return static_cast<UINT>(-1);
    return static_cast<UINT>(s->sysMenu[static_cast<size_t>(nPos)].nID);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    rString.Empty();
    AFX_WNDSTATE* s = ownerState(m_hWndOwner);
    if (s == nullptr) return 0;
    for (size_t i = 0; i < s->sysMenu.size(); ++i) {
        const AFX_MENUITEM& item = s->sysMenu[i];
        // By position, nIDItem is compared with the index. By command, separators are skipped,
        // because their stored id 0 would otherwise match a request for command 0. An item with
        // empty text also returns 0.
        if ((nFlags & MF_BYPOSITION) ? i == nIDItem : (!(item.nFlags & MF_SEPARATOR) && item.nID == nIDItem)) {
            rString = item.text;
            return rString.GetLength();
        }
    }
    return 0;
}

// Only WS_SYSMENU windows have a system menu. Reverting drops every added item and returns null.
// Otherwise, repeated calls return the same record-owned CMenu.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    AFX_WNDSTATE* s = GetState();
    if (s == nullptr || !(s->style & WS_SYSMENU)) return nullptr;
    if (bRevert) {
        s->sysMenu.clear();
        AfxNotifyChange(s, AFX_CHANGE_MENU);
        return nullptr;
    }
    if (!s->pSysMenu) {
        s->pSysMenu = std::make_unique<CMenu>();
        s->pSysMenu->m_hWndOwner = m_hWnd;
    }
    return s->pSysMenu.get();
}
