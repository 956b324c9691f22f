// The connect dialog (dialog 104): lists the data sources of the product's
// well database, takes a user ID and a password, and opens the connection
// that the application then takes over. It stays open after a failed
// attempt, and remembers the chosen entry (never the password).
#pragma once
#include "db/datasource.h"
#include "ui/afxwin.h"

class CConnectDatabaseDlg : public CDialog {
public:
    // Raises CMemoryException when no ODBC environment can be had.
    explicit CConnectDatabaseDlg(CWnd* pParent = nullptr);
    ~CConnectDatabaseDlg() override;

    CListBox m_listDatabases;
    // The selected entry: data source name, a blank, the description in
    // parentheses.
    CString m_strDatabase;
    // "SYBASE", "ORACLE" or "MICROSOFT JET", from the entry at connect time.
    CString m_strDatabaseType;
    CString m_strPassword;
    CString m_strUserID;
    BOOL m_bQuickLoad;
    BOOL m_bBackup;
    CDataSource m_dataSource;
    // The open connection after "Connect" succeeded (DoModal gave 1000);
    // the caller takes it over and sets this to NULL. A connection still
    // held here when the dialog goes is closed with it.
    CDynaDatabase* m_pDatabase;
    CString m_strDSN;
    // When TRUE, "Quick Dictionary Load" is exchanged with m_bQuickLoad.
    BOOL m_bShowQuickLoad;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnConnect();
    afx_msg void OnChangePassword();
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    DECLARE_MESSAGE_MAP()
};
