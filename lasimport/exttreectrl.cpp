/*
 * Sets or clears style bits on the tree view after it is created, then calls SetWindowPos without
 * moving, sizing or reordering it.
 */
#include "lasimport/exttreectrl.h"

CExtTreeCtrl::CExtTreeCtrl() = default;
CExtTreeCtrl::~CExtTreeCtrl() = default;

void CExtTreeCtrl::ChangeStyle(DWORD dwBits, BOOL bSet) {
    if (bSet)
        ModifyStyle(0, dwBits);
    else
        ModifyStyle(dwBits, 0);
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
}

BEGIN_MESSAGE_MAP(CExtTreeCtrl, CTreeCtrl)
END_MESSAGE_MAP()
