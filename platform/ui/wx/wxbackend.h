// The desktop backend: windows, dialogs and standard boxes shown with
// wxWidgets (GTK 3). This header does not include wxWidgets; only the
// backend's own source files do.
#pragma once
#include "afx/cstring.h"
#include "ui/backend.h"

// Starts wxWidgets and installs the desktop backend as the window layer's
// face. FALSE (and nothing started) when no display is available or the
// toolkit cannot start. argc/argv may be consumed by the toolkit.
BOOL AfxInitDesktopBackend(int& argc, char** argv);
// Uninstalls the backend and shuts wxWidgets down.
void AfxTermDesktopBackend();
// The installed desktop backend, or NULL.
CUiBackend* AfxGetDesktopBackend();
// How many of the toolkit's own checks have failed in this process (each
// is logged on standard error, never shown in a box).
int AfxGetToolkitAssertCount();

// Writes what the screen shows of a top-level window (its client area) to
// a PNG file, after letting pending paints through. FALSE when the window
// has no face or the file cannot be written.
BOOL AfxSaveWindowImage(HWND hWnd, LPCSTR lpszPngPath);

// The text the face of a window shows, as UTF-8: a top-level window's
// title, an edit's or combo box's value, a list box's lines (one per line),
// a label's text. FALSE when the window has no face.
BOOL AfxGetFaceText(HWND hWnd, CString* pText);

// Where the face of a window actually stands: a child's rectangle in its
// parent's client coordinates, a top-level window's client area on the
// screen. FALSE when the window has no face.
BOOL AfxGetFaceRect(HWND hWnd, LPRECT lpRect);

// The colour the screen shows at a point of a window's client area, after
// letting pending paints through. FALSE when the window has no face.
BOOL AfxGetScreenPixel(HWND hWnd, POINT ptClient, COLORREF* pColor);
