#include "lasimport/extprgctrl.h"

CExtPrgCtrl::CExtPrgCtrl() = default;
CExtPrgCtrl::~CExtPrgCtrl() = default;

COLORREF CExtPrgCtrl::SetBarColor(COLORREF clrBar) {
    if (clrBar == 0) clrBar = RGB(255, 0, 0);
    COLORREF previous = (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, (LPARAM)clrBar);
    // The new colour is on the screen before the caller's work goes on.
    UpdateWindow();
    return previous;
}

BEGIN_MESSAGE_MAP(CExtPrgCtrl, CProgressCtrl)
END_MESSAGE_MAP()
