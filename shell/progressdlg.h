// The small window a long operation shows while it runs: a caption, a label
// line, the percent bar with its status text, a second line and a button
// that sets the caller's cancel flag.
#pragma once
#include "shell/status.h"
#include "ui/afxwin.h"

class CProgressDlg : public CDialog {
public:
    explicit CProgressDlg(CWnd* pParent = nullptr);
    ~CProgressDlg() override;

    // Creates the window (dialog 10400) modeless under pParent; OnInitDialog
    // runs during the call.
    BOOL Create(CWnd* pParent);
    void SetPercent(int nPercent);
    void SetStatusText(CString strText);
    void SetButtonText(CString strText);
    // Positions the window by m_chPlacement, relative to pAltOwner when one
    // is given.
    void PlaceWindow(CWnd* pAltOwner);

    CStatic m_staticInfo;
    CStatic m_staticLabel;
    BOOL m_bModeless;
    CString m_strTitle;
    CString m_strLabel;
    CString m_strButtonText;
    CStatus m_status;
    CButton m_btnCancel;
    int* m_pCancelFlag;
    char m_chPlacement;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
