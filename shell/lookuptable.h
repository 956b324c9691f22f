// The modal dialog that hosts a record picker with its "Query" button and
// paging scroll bar. DoModal: IDOK when a row was selected (the picker's
// recordset stands on it), 5001 for "Clear Field", IDCANCEL otherwise.
#pragma once
#include "shell/recordpicker.h"
#include "ui/afxwin.h"

class CLookupTable : public CDialog {
public:
    CLookupTable(UINT nIDTemplate, CWnd* pParent);
    ~CLookupTable() override;

    CStatic m_staticLabel;
    CRecordComboBox* m_pCombo;
    CString m_strSelection;
    CString m_strCaption;
    CScrollBar m_scrollBar;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnQuery();
    afx_msg void OnClearField();
    DECLARE_MESSAGE_MAP()
};
