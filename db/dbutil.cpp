/*
 * Adds MB_TASKMODAL to the shared message box, and accepts every key text without looking at it.
 */
#include "db/dbutil.h"

#include "db/dbmsgbox.h"

int TaskModalMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType) {
    return DbMessageBox(hWnd, lpszText, lpszCaption, uType | MB_TASKMODAL);
}

BOOL IsValidKeyText(CString /*strText*/, CString /*strLabel*/, BOOL /*bFlag1*/, BOOL /*bFlag2*/) { return TRUE; }
