// Small helpers that the database classes share with the rest of the
// program: the task-modal message box their error texts use, and the check
// that key texts pass before the transfer archive writes them.
#pragma once
#include "afx/afx.h"

// The platform's message box with MB_TASKMODAL added to the flags.
int TaskModalMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType);

// Asked about every key text (and single key character) before a transfer
// writes it. Every text of this system is a valid key text.
BOOL IsValidKeyText(CString strText, CString strLabel, BOOL bFlag1, BOOL bFlag2);
