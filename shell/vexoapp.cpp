#include "shell/vexoapp.h"

#include <cstdlib>
#include <cstring>

#include "lasexport/lasdlg.h"
#include "lasimport/lasimportdlg.h"
#include "res/resource.h"
#include "shell/connectdlg.h"
#include "win32/desktop.h"
#include "win32/errors.h"
#include "win32/help.h"
#include "win32/mutex.h"

namespace {

const char kFailedToConnect[] = "Failed to connect to database.";
const char kNoInstanceLock[] =
    "The program cannot make the lock that keeps a second copy of it from running, so it cannot tell whether "
    "another copy runs already. It ends.";

// Replaces one of the framework's owned path strings.
void ReplaceAppString(LPCSTR& psz, const CString& value) {
    std::free(const_cast<char*>(psz));
    psz = _tcsdup(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// CVEXOApp

CVEXOApp::CVEXOApp() : m_pConv(nullptr), m_pDatabase(nullptr), m_hInstanceMutex(nullptr) {}

CVEXOApp::~CVEXOApp() {
    // The connection closes before the DDE server (a member) shuts down.
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

BEGIN_MESSAGE_MAP(CVEXOApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

BOOL CVEXOApp::InitInstance() {
    // 1. A second instance brings the first one's window forward and ends.
    if (!IsFirstInstance()) return FALSE;

    // 2. and 3. Help file and settings file beside the program file.
    CString strProgram = AfxGetModuleFileName();
    int nSlash = strProgram.ReverseFind('/');
    CString strFolder = strProgram.Left(nSlash + 1);  // ends in "/"
    m_strHelpPath = strFolder + "Manual.chm";
    ReplaceAppString(m_pszHelpFilePath, m_strHelpPath);
    // 4. and 5.
    ReplaceAppString(m_pszProfileName, strFolder + "HALVERON32.INI");
    WriteProfileString("General", "Printer Settings Path", strFolder);

    // 6. The connection: from the command line, or through the connect dialog.
    if (m_lpCmdLine != nullptr && m_lpCmdLine[0] != '\0') {
        if (!ConnectFromCommandLine(m_lpCmdLine)) {
            AfxMessageBox(kFailedToConnect, MB_OK | MB_ICONERROR);
            PostQuitMessage(0);
            return TRUE;
        }
    } else {
        INT_PTR nResult = -1;
        CDynaDatabase* pConnected = nullptr;
        try {
            CConnectDatabaseDlg dlg(nullptr);
            nResult = dlg.DoModal();
            if (nResult == IDC_CONNECT) {
                pConnected = dlg.m_pDatabase;
                dlg.m_pDatabase = nullptr;
            }
        } catch (CException* e) {
            // No ODBC environment: the dialog could not be made.
            e->ReportError(MB_OK | MB_ICONERROR);
            e->Delete();
        }
        if (pConnected == nullptr) {
            AfxMessageBox(kFailedToConnect, MB_OK | MB_ICONERROR);
            PostQuitMessage(0);
            return TRUE;
        }
        delete m_pDatabase;
        m_pDatabase = pConnected;
    }

    // 7. The DDE service; without it the program ends (its message is shown).
    if (!StartDdeServer()) {
        PostQuitMessage(0);
        return TRUE;
    }

    // 8. The dialog loop: 51 runs the export dialog, 50 the import dialog.
    int nCode = 51;
    while (nCode == 51 || nCode == 50) nCode = nCode == 51 ? RunLasExport() : RunLasImport();

    // 9.
    PostQuitMessage(0);
    return TRUE;
}

BOOL CVEXOApp::IsFirstInstance() {
    m_hInstanceMutex = ::CreateMutexA(nullptr, TRUE, "PreventSecondInstance");
    if (m_hInstanceMutex == nullptr) {
        // Without the lock another copy may well run: the program says so
        // and ends rather than run beside it.
        AfxMessageBox(kNoInstanceLock, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return TRUE;
    // The running instance's window carries the application title: only a
    // framework message box of it does.
    HWND hWnd = desktop::FindWindowA(nullptr, m_pszAppName);
    if (hWnd != nullptr) {
        if (desktop::IsIconic(hWnd)) desktop::ShowWindow(hWnd, SW_SHOWNORMAL);
        desktop::BringWindowToTop(hWnd);
        desktop::BringWindowToTop(desktop::GetLastActivePopup(hWnd));
    }
    return FALSE;
}

BOOL CVEXOApp::ConnectFromCommandLine(CString strCmdLine) {
    // Six fields, each ended by "|": data source, type, user ID, password,
    // UWI, well name. A field that no "|" ends is empty, and so is every
    // field after it.
    CString fields[6];
    BOOL bEnded[6] = {};
    CString strRest = strCmdLine;
    for (int i = 0; i < 6; ++i) {
        int nBar = strRest.IsEmpty() ? -1 : strRest.Find('|');
        if (nBar < 0) continue;
        fields[i] = strRest.Left(nBar);
        strRest = strRest.Mid(nBar + 1);
        bEnded[i] = TRUE;
    }
    const CString& strDSN = fields[0];
    const CString& strType = fields[1];
    const CString& strUserID = fields[2];
    const CString& strPassword = fields[3];
    if (bEnded[4]) m_strUWI = fields[4];
    if (bEnded[5]) m_strWellName = fields[5];

    delete m_pDatabase;
    m_pDatabase = new CDynaDatabase;
    m_pDatabase->m_bUseDynaset = strType == "MICROSOFT JET";
    m_pDatabase->m_bUseDynaset = GetProfileString("General", "Dynaset", m_pDatabase->m_bUseDynaset ? "y" : "n") == "y";

    if (strDSN.IsEmpty() || strUserID.IsEmpty() || strPassword.IsEmpty()) {
        AfxMessageBox("Missing one or more database connection parameters.", MB_OK | MB_ICONERROR);
        PostQuitMessage(0);
        return FALSE;
    }
    CString strConnect = "ODBC;UID=" + strUserID + ";PWD=" + strPassword;
    BOOL bOpen = FALSE;
    try {
        bOpen = m_pDatabase->Open(strDSN, FALSE, FALSE, strConnect, FALSE);
    } catch (CException* e) {
        e->Delete();
    }
    strConnect.Empty();
    if (bOpen) return TRUE;
    AfxMessageBox(kFailedToConnect, MB_OK | MB_ICONERROR);
    PostQuitMessage(0);
    return FALSE;
}

BOOL CVEXOApp::StartDdeServer() {
    CString strService = "VEXO";
    CString strTopic = "REFRESH";
    if (m_server.Create(strService)) {
        m_strService = strService;
        m_strTopic = strTopic;
        return TRUE;
    }
    ::MessageBoxA(nullptr, "Failed to initialize DDE client", "", MB_OK);
    return FALSE;
}

BOOL CVEXOApp::ConnectToMainApp() {
    m_pConv = new CMyConv(&m_server);
    m_pConv->AddRef();
    if (!m_pConv->ConnectTo("VELTRANO", m_strTopic)) {
        m_pConv->Release();
        m_pConv = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CVEXOApp::NotifyWellRefresh(CString strUWI) {
    // The DDE waits below serve other conversations, which may start another
    // notice before this one ends: each notice works on its own conversation
    // and gives m_pConv back as it found it.
    CMyConv* pOuter = m_pConv;
    m_pConv = nullptr;
    if (!ConnectToMainApp()) {
        m_pConv = pOuter;
        return FALSE;
    }
    CMyConv* pConv = m_pConv;

    CString strItem = "UWI " + strUWI;
    void* pData = nullptr;
    DWORD dwSize = 0;
    pConv->Request(strItem, &pData, &dwSize);
    if (pData != nullptr) {
        // The reply's text: its bytes up to the first zero byte.
        const char* pText = static_cast<const char*>(pData);
        CString strReply(pText, static_cast<int>(strnlen(pText, dwSize)));
        delete[] static_cast<BYTE*>(pData);
        if (dwSize > 0) pConv->Advise(strReply);
    }
    pConv->Terminate();
    pConv->Release();
    m_pConv = pOuter;
    return TRUE;
}

int CVEXOApp::RunLasExport() {
    CLasDlg dlg(nullptr);
    dlg.m_pDatabase = m_pDatabase;
    return static_cast<int>(dlg.DoModal());
}

int CVEXOApp::RunLasImport() {
    CLasImportDlg dlg(nullptr);
    dlg.m_pDatabase = m_pDatabase;
    return static_cast<int>(dlg.DoModal());
}

void CVEXOApp::OnAppAbout() {
    CAboutDlg dlg;
    dlg.m_strText.LoadString(IDS_APP_NAME);
    dlg.DoModal();
}

void CVEXOApp::WinHelp(DWORD_PTR, UINT nCmd) {
    m_bHelpMode = FALSE;
    BeginWaitCursor();
    if (HWND hCapture = ::GetCapture()) ::SendMessage(hCapture, WM_CANCELMODE, 0, 0);
    if (!::WinHelpA(nullptr, m_pszHelpFilePath, nCmd, 0x20002)) AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
    EndWaitCursor();
}

// ---------------------------------------------------------------------------
// CAboutDlg

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ABOUT_TEXT, m_strText);
}
