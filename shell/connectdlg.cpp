/*
 * Runs the login dialog that lists matching ODBC data sources, takes a user ID and password, and
 * opens the database connection. OnInitDialog fills the list and restores the last chosen entry
 * and the backup setting from the profile. OnConnect reads the fields, derives the data source
 * name and database type from the chosen entry, and opens a new connection object. On success it
 * saves the entry and ends the dialog, leaving the connection in m_pDatabase for the caller. On
 * failure it shows a message and the dialog stays open.
 */
#include "shell/connectdlg.h"

#include "res/resource.h"
#include "shell/utilities.h"

namespace {

const char kGeneral[] = "General";

// A yes/no setting counts as yes only when it is exactly "y".
BOOL ProfileYes(LPCSTR lpszEntry, BOOL bDefault) {
    CWinApp* pApp = AfxGetApp();
    // Without an application object the caller's default decides the result.
    CString value = pApp ? pApp->GetProfileString(kGeneral, lpszEntry, bDefault ? "y" : "n") : CString(bDefault ? "y" : "n");
    return value == "y";
}

}  // namespace

// These starting values show only until OnInitDialog runs, which always rereads backup from the
// profile and resets quick load to FALSE.
CConnectDatabaseDlg::CConnectDatabaseDlg(CWnd* pParent)
    : CDialog(IDD_CONNECT_DATABASE, pParent),
      m_strUserID("halveron"),
      m_bQuickLoad(FALSE),
      m_bBackup(TRUE),
      m_pDatabase(nullptr),
      m_bShowQuickLoad(FALSE) {}

// Deletes only a connection the caller has not taken over; after a failed attempt the pointer is
// already null, and deleting null does nothing.
CConnectDatabaseDlg::~CConnectDatabaseDlg() { delete m_pDatabase; }

BEGIN_MESSAGE_MAP(CConnectDatabaseDlg, CDialog)
    ON_BN_CLICKED(IDC_CONNECT, OnConnect)
    ON_BN_CLICKED(IDC_CHANGE_PASSWORD, OnChangePassword)
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

void CConnectDatabaseDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DATABASES, m_listDatabases);
    DDX_LBString(pDX, IDC_DATABASES, m_strDatabase);
    DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
    // Limits each text field to 20 characters when the controls are read back.
    DDV_MaxChars(pDX, m_strPassword, 20);
    DDX_Text(pDX, IDC_USER_ID, m_strUserID);
    DDV_MaxChars(pDX, m_strUserID, 20);
    DDX_Check(pDX, IDC_BACKUP_DATABASE, m_bBackup);
    // Skipped unless the caller set m_bShowQuickLoad before the dialog opened; otherwise
    // m_bQuickLoad keeps the FALSE set in OnInitDialog.
    if (m_bShowQuickLoad) DDX_Check(pDX, IDC_QUICK_LOAD, m_bQuickLoad);
}

BOOL CConnectDatabaseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterOnDesktop(this);

    // The product's data sources: the word may stand in the name or in the
    // description, in any case. The list box sorts them.
    m_listDatabases.ResetContent();
    CString strEntry;
    for (BOOL bMore = m_dataSource.GetFirstDataSource(strEntry); bMore;
         bMore = m_dataSource.GetNextDataSource(strEntry)) {
        // Matching is done on an uppercase copy; the list gets the original text, which OnConnect
        // later parses.
        CString strUpper = strEntry;
        strUpper.MakeUpper();
        if (strUpper.Find("HALVERON") >= 0) m_listDatabases.AddString(strEntry);
    }

    m_bQuickLoad = FALSE;
    // The backup check box defaults to checked when the profile has no entry.
    m_bBackup = ProfileYes("Backup Database", TRUE);

    CWinApp* pApp = AfxGetApp();
    CString strLast = pApp ? pApp->GetProfileString(kGeneral, "Database Name", "") : CString();
    if (!strLast.IsEmpty()) m_listDatabases.SelectString(-1, strLast);
    // When no saved name matches, or none was saved, the first sorted entry is chosen, so an entry
    // is selected whenever the list is not empty.
    if (m_listDatabases.GetCurSel() < 0 && m_listDatabases.GetCount() > 0) m_listDatabases.SetCurSel(0);
    // The exchange below selects by m_strDatabase: keep the entry chosen here.
    int nSel = m_listDatabases.GetCurSel();
    if (nSel >= 0) m_listDatabases.GetText(nSel, m_strDatabase);

    UpdateData(FALSE);
    return TRUE;
}

void CConnectDatabaseDlg::OnCancel() { CDialog::OnCancel(); }

void CConnectDatabaseDlg::OnConnect() {
    UpdateData(TRUE);
    // All three fields are required; the dialog stays open after the message.
    if (m_strDatabase.IsEmpty() || m_strUserID.IsEmpty() || m_strPassword.IsEmpty()) {
        AfxMessageBox(IDS_DB_MISSING_LOGIN);
        return;
    }
    // For "Wells (desc)" the "(" is at index 6, so Left(5) gives "Wells". An entry without "("
    // makes the method return with no message, and a "(" at index 0 gives an empty name.
    int nParen = m_strDatabase.Find('(');
    if (nParen < 0) return;
    // The entries read "name (description)": the name ends before the blank.
    m_strDSN = m_strDatabase.Left(nParen > 0 ? nParen - 1 : 0);

    CString strUpper = m_strDatabase;
    strUpper.MakeUpper();
    // The type is the first of the two names found in the entry, in any case, and otherwise the
    // default type; it sets the profile defaults used below.
    if (strUpper.Find("SYBASE") >= 0) m_strDatabaseType = "SYBASE";
    else if (strUpper.Find("ORACLE") >= 0) m_strDatabaseType = "ORACLE";
    else m_strDatabaseType = "MICROSOFT JET";

    CString strConnect = "ODBC;UID=" + m_strUserID + ";PWD=" + m_strPassword;

    delete m_pDatabase;
    m_pDatabase = new CDynaDatabase;
    // Each profile switch defaults to yes only for its matching database type.
    m_pDatabase->m_bUseDynaset = ProfileYes("Dynaset", m_strDatabaseType == "MICROSOFT JET");
    BOOL bCursorLib = ProfileYes("CursorLib", m_strDatabaseType == "ORACLE");
    m_pDatabase->SetLoginTimeout(30);

    BOOL bOpen = FALSE;
    try {
        bOpen = m_pDatabase->Open(m_strDSN, FALSE, FALSE, strConnect, bCursorLib);
    } catch (CException* e) {
        // Wrong user ID or password, unknown data source, driver error.
        e->Delete();
        // The connect string holds the password, so it is emptied on both the failure and the
        // success path.
        strConnect.Empty();
        delete m_pDatabase;
        m_pDatabase = nullptr;
        AfxMessageBox(IDS_DB_LOGIN_FAILED);
        return;
    }
    strConnect.Empty();
    // Open returning FALSE without throwing is reported as a cancelled login, not as a failed one.
    if (!bOpen) {
        delete m_pDatabase;
        m_pDatabase = nullptr;
        AfxMessageBox(IDS_DB_CANCELLED);
        return;
    }
    // Only the chosen entry and the quick-load flag are saved.
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->WriteProfileString(kGeneral, "Database Name", m_strDatabase);
        pApp->WriteProfileString(kGeneral, "Quick Dictionary Load", m_bQuickLoad ? "y" : "n");
    }
    // DoModal returns IDC_CONNECT, which tells the caller that m_pDatabase holds the open
    // connection.
    EndDialog(IDC_CONNECT);
}

void CConnectDatabaseDlg::OnChangePassword() {
    // The button is hidden; changing a password is the database's business.
}

// Returning TRUE marks the help request as handled.
BOOL CConnectDatabaseDlg::OnHelpInfo(HELPINFO*) {
    ShowHelpTopic(this, "::/Chapter One-File Menu.htm#a>Veltrano Help");
    return TRUE;
}
