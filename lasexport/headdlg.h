// The null-value dialog (dialog 111, "Enter LAS Header information"): the
// number the LAS file writes where a curve has no value.
#pragma once
#include "ui/afxwin.h"

class CHeadDlg : public CDialog {
public:
    explicit CHeadDlg(CWnd* pParent = nullptr);
    ~CHeadDlg() override;

    double m_dNullValue;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
