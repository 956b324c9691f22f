// The application object: start-up, the connection to the well database,
// the DDE service, and the loop that runs the export and import dialogs.
//
// The one object, theApp, is defined by the program's own source together
// with the crash report (theExceptionReport), in this order, so that the
// crash report is constructed after the application and destroyed before
// it. The shell library does not define it: a test program that needs the
// application object (the export and import code reach it through theApp)
// defines its own
//     CVEXOApp theApp;
// and links the libraries as the program does (the shell library links the
// export and import libraries, whose dialogs the application runs).
//
// On this platform the program's folder is the folder of its program file
// (paths use "/"): the settings file HALVERON32.INI and the help file
// Manual.chm stand there. When users cannot write to that folder, the
// platform's profile functions keep the settings in the user's own settings
// folder for the program (win32/userfolder.h).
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
    // The single-instance mutex, held for the life of the process.
    HANDLE m_hInstanceMutex;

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
