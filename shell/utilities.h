// Small helpers of the dialogs.
#pragma once
#include "ui/afxwin.h"

// Centres the window on the desktop window.
void CenterOnDesktop(CWnd* pWnd);

// FALSE when the text holds a single or double quote; then, unless quiet,
// tells the user that the labelled field may not contain them.
BOOL CheckNoQuotes(CString strText, CString strLabel, BOOL bQuiet);

// Opens the manual's topic (a page and anchor inside the application's help
// file, "::/page.htm#anchor>window") for the window.
void ShowHelpTopic(CWnd* pWnd, LPCSTR lpszTopic);
