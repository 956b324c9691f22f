#include "db/dbutil.h"

#include "ui/afxwin.h"

int TaskModalMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType) {
    return ::MessageBoxA(hWnd, lpszText, lpszCaption ? lpszCaption : "", uType | MB_TASKMODAL);
}

BOOL IsValidKeyText(CString /*strText*/, CString /*strLabel*/, BOOL /*bFlag1*/, BOOL /*bFlag2*/) { return TRUE; }
