// The tree control of the layer/curve mapping dialog: a tree view whose
// window style can be changed after it is made.
#pragma once
#include "ui/afxwin.h"

class CExtTreeCtrl : public CTreeCtrl {
public:
    CExtTreeCtrl();
    ~CExtTreeCtrl() override;

    // Sets (bSet TRUE) or clears the style bits and lets the control take
    // up its new style.
    void ChangeStyle(DWORD dwBits, BOOL bSet);

protected:
    DECLARE_MESSAGE_MAP()
};
