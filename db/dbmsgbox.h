// The message boxes that the database classes show themselves (not the
// framework's): owner, caption and type exactly as given, no defaults added.
// They reach the same handler as every other message box of the program.
#pragma once
#include "afx/afx.h"

int DbMessageBox(HWND hWnd, LPCSTR lpszText, LPCSTR lpszCaption, UINT uType);
