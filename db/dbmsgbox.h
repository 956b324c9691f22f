// The message boxes that the database classes show themselves (not the
// framework's): the platform's message box with owner, caption and type
// exactly as given, no defaults added.
#pragma once
#include "afx/afx.h"

int DbMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType);
