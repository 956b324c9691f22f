// The import's progress window: a status line, a coloured bar with its
// percentage beside it, and the depth and value of the sample being read.
#pragma once
#include "lasimport/extprgctrl.h"
#include "ui/afxwin.h"

class CProgDlg : public CDialog {
public:
    explicit CProgDlg(CWnd* pParent = nullptr);
    ~CProgDlg() override;

    // Creates the window (dialog 113, not visible) owned by pParent.
    BOOL Create(CWnd* pParent);
    // The framework's general form: only the parent window counts.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext = nullptr) override;

    void SetPercent(int nPercent);
    void SetStatusText(CString strText);
    void SetDepthLabel(CString strText);
    void SetDepthText(CString strText);
    void SetValueLabel(CString strText);
    void SetValueText(CString strText);

    BOOL m_bAutoDelete;
    CString m_strTitle;
    CStatic m_stcDepthLabel;
    CStatic m_stcPercent;
    CStatic m_stcStatus;
    CExtPrgCtrl m_progress;

private:
    int m_nPercentShown = -1;  // the percentage the static shows

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
