/*
 * Shows the platform's ANSI message box; a null caption is shown empty.
 */
#include "db/dbmsgbox.h"

#include "ui/afxwin.h"

int DbMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType) {
    return ::MessageBoxA(hWnd, lpszText, lpszCaption ? lpszCaption : "", uType);
}
