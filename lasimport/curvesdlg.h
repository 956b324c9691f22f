// "Select Curve" (dialog 117): picks one of the well's digital curves out
// of the caller's list.
#pragma once
#include "ui/afxwin.h"

class CCurvesDlg : public CDialog {
public:
    explicit CCurvesDlg(CWnd* pParent = nullptr);
    ~CCurvesDlg() override;

    CString m_strWell;         // shown after the label's prefix
    CStringArray* m_pCurves;   // the entries to offer; the caller's
    CListBox m_lstCurves;
    CString m_strCurve;        // the chosen entry

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnSelect();
    DECLARE_MESSAGE_MAP()
};
