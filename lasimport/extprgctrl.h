// A progress bar whose colour can be chosen; 0 stands for the default red.
#pragma once
#include "ui/afxwin.h"

class CExtPrgCtrl : public CProgressCtrl {
public:
    CExtPrgCtrl();
    ~CExtPrgCtrl() override;

    // Sets the bar's colour (red for 0) and returns the previous one.
    COLORREF SetBarColor(COLORREF clrBar);

protected:
    DECLARE_MESSAGE_MAP()
};
