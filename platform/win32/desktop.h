// Top-level windows of other programs on the user's desktop (X11), for a
// program that looks for a window of its own running instance. The handles
// are the desktop's window ids; they are not windows of this process. With
// no desktop (no display) nothing is found and every call answers FALSE.
#pragma once
#include "win32/windef.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_SHOWMINIMIZED
#define SW_SHOWMINIMIZED 2
#endif
#ifndef SW_SHOWNOACTIVATE
#define SW_SHOWNOACTIVATE 4
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif
#ifndef SW_MINIMIZE
#define SW_MINIMIZE 6
#endif
#ifndef SW_SHOWMINNOACTIVE
#define SW_SHOWMINNOACTIVE 7
#endif
#ifndef SW_SHOWNA
#define SW_SHOWNA 8
#endif
#ifndef SW_RESTORE
#define SW_RESTORE 9
#endif

namespace desktop {

// The first top-level window, topmost first, whose title is exactly
// lpWindowName (and whose class is lpClassName when given, compared without
// regard to case); NULL when there is none.
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
// TRUE when the window is minimised.
BOOL IsIconic(HWND hWnd);
// Shows, restores, minimises or hides the window; returns whether it was
// visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Raises the window above the others and asks the desktop to activate it.
BOOL BringWindowToTop(HWND hWnd);
// The topmost visible dialog or popup that belongs to hWnd, or hWnd itself.
HWND GetLastActivePopup(HWND hWnd);

}  // namespace desktop
