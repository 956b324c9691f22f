/*
 * Helpers for dialogs: centring a window on the desktop, rejecting quote characters in query text,
 * and opening a topic of the application's help file.
 */
#include "shell/utilities.h"

#include "win32/help.h"

void CenterOnDesktop(CWnd* pWnd) {
    // A null window is ignored.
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

void ShowHelpTopic(CWnd* pWnd, LPCSTR lpszTopic) {
    CWinApp* pApp = AfxGetApp();
    // With no application object or no help path, the topic alone is passed on; otherwise it is
    // appended to the help file path.
    CString strTopic = pApp != nullptr && pApp->m_pszHelpFilePath != nullptr ? pApp->m_pszHelpFilePath : "";
    strTopic += lpszTopic;
    ::HtmlHelpA(pWnd->m_hWnd, strTopic, HH_DISPLAY_TOPIC, 0);
}
