#include "shell/utilities.h"

void CenterOnDesktop(CWnd* pWnd) {
    if (pWnd != nullptr) pWnd->CenterWindow(CWnd::GetDesktopWindow());
}

BOOL CheckNoQuotes(CString strText, CString strLabel, BOOL bQuiet) {
    // Byte by byte: a quote can never be part of a multi-byte character.
    for (int i = 0; i < strText.GetLength(); ++i) {
        char c = strText[i];
        if (c == '\'' || c == '"') {
            if (!bQuiet) AfxMessageBox(strLabel + " may not contain single or double quotations.", MB_OK | MB_ICONERROR);
            return FALSE;
        }
    }
    return TRUE;
}
