// Resources addressed by number: dialog templates (in dialog units), string
// table entries and bitmaps. The resource script registers them at start-up
// through AfxRegisterResources(); the window layer looks them up here.
#pragma once
#include <vector>

#include "afx/cstring.h"

// One control of a dialog template.
struct AFX_DLGITEM {
    UINT nID;            // control id (IDC_STATIC is (UINT)-1)
    CString strClass;    // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR",
                         // "SysTreeView32", "msctls_progress32", or a registered custom class
    CString strText;     // caption / initial text; for a static bitmap or icon, "#<id>"
    DWORD dwStyle;       // WS_* | class styles (BS_*, ES_*, LBS_*, CBS_*, SS_*, ...)
    DWORD dwExStyle;     // WS_EX_*
    int x, y, cx, cy;    // dialog units
};

struct AFX_DLGTEMPLATE {
    UINT nID;
    DWORD dwStyle;       // DS_* | WS_*
    DWORD dwExStyle;
    int x, y, cx, cy;    // dialog units
    CString strCaption;
    CString strFontName; // e.g. "MS Sans Serif"
    int nFontSize;       // points
    CString strClass;    // window class name given in the template, usually empty
    std::vector<AFX_DLGITEM> items;
};

// A bitmap resource: 24-bit colour pixels, row by row from the top.
struct AFX_BITMAP {
    UINT nID;
    int cx, cy;
    std::vector<DWORD> pixels;  // COLORREF values, cx * cy of them
};

struct AFX_RESOURCES {
    std::vector<AFX_DLGTEMPLATE> dialogs;
    std::vector<std::pair<UINT, CString>> strings;
    std::vector<AFX_BITMAP> bitmaps;
    std::vector<AFX_BITMAP> icons;
};

// Installs the program's resources (also feeds CString::LoadString).
void AfxRegisterResources(const AFX_RESOURCES* pResources);
const AFX_DLGTEMPLATE* AfxFindDialogTemplate(UINT nID);
LPCSTR AfxFindStringResource(UINT nID);
const AFX_BITMAP* AfxFindBitmapResource(UINT nID);
const AFX_BITMAP* AfxFindIconResource(UINT nID);
