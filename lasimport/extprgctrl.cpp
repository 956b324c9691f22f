#include "lasimport/extprgctrl.h"

CExtPrgCtrl::CExtPrgCtrl() = default;
CExtPrgCtrl::~CExtPrgCtrl() = default;

COLORREF CExtPrgCtrl::SetBarColor(COLORREF clrBar) {
    if (clrBar == 0) clrBar = RGB(255, 0, 0);
    return (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, (LPARAM)clrBar);
}

BEGIN_MESSAGE_MAP(CExtPrgCtrl, CProgressCtrl)
END_MESSAGE_MAP()
