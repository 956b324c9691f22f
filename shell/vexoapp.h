// The application object: start-up, the connection to the well database,
// the DDE service, and the loop that runs the export and import dialogs.
#pragma once
#include "db/dynadatabase.h"
#include "shell/ddeclient.h"
#include "ui/afxwin.h"

class CVEXOApp : public CWinApp {
public:
    CVEXOApp();
    ~CVEXOApp() override;

    BOOL InitInstance() override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override;

    BOOL IsFirstInstance();
    BOOL ConnectFromCommandLine(CString strCmdLine);
    BOOL StartDdeServer();
    BOOL ConnectToMainApp();
    BOOL NotifyWellRefresh(CString strUWI);
    // Run one export or import dialog modally on m_pDatabase; return its
    // end code.
    int RunLasExport();
    int RunLasImport();

    afx_msg void OnAppAbout();

    CString m_strHelpPath;
    CMyClient m_server;
    CMyConv* m_pConv;
    CString m_strUWI;
    CString m_strWellName;
    CDynaDatabase* m_pDatabase;
    CString m_strTopic;
    CString m_strService;

protected:
    DECLARE_MESSAGE_MAP()
};

// The About box (dialog 100).
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};

extern CVEXOApp theApp;
