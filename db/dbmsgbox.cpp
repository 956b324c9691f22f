#include "db/dbmsgbox.h"

int DbMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType) {
    (void)hWnd;
    // The installed handler, read without changing it.
    AFX_MESSAGEBOX_HANDLER handler = AfxSetMessageBoxHandler(nullptr);
    AfxSetMessageBoxHandler(handler);
    return handler(lpszText, lpszCaption ? lpszCaption : "", uType, 0);
}
