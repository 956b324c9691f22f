// "Choose Log" (dialog 115): picks one log ID out of the caller's list.
#pragma once
#include "ui/afxwin.h"

class CPickLogDlg : public CDialog {
public:
    explicit CPickLogDlg(CWnd* pParent = nullptr);
    ~CPickLogDlg() override;

    CStringArray* m_pLogs;  // the log IDs to offer; the caller's
    CListBox m_lstLogs;
    CString m_strLog;       // the chosen log ID; empty when none was selected

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDblClkLogs();
    DECLARE_MESSAGE_MAP()
};
