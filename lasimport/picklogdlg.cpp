/*
 * Offers the caller's log IDs in a list box and returns the one picked. OnInitDialog fills the
 * list. OK or a double-click reads the selection into m_strLog through data exchange, then closes
 * with IDOK.
 */
#include "lasimport/picklogdlg.h"

#include "res/resource.h"

CPickLogDlg::CPickLogDlg(CWnd* pParent) : CDialog(IDD_PICK_LOG, pParent), m_pLogs(nullptr) {}

CPickLogDlg::~CPickLogDlg() = default;

void CPickLogDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOG_LIST, m_lstLogs);
    DDX_LBString(pDX, IDC_LOG_LIST, m_strLog);
}

BEGIN_MESSAGE_MAP(CPickLogDlg, CDialog)
    ON_LBN_DBLCLK(IDC_LOG_LIST, OnDblClkLogs)
END_MESSAGE_MAP()

BOOL CPickLogDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pLogs == nullptr || m_pLogs->GetSize() == 0) return FALSE;
    // The list sorts them; nothing is selected at first.
    for (INT_PTR i = 0; i < m_pLogs->GetSize(); ++i) m_lstLogs.AddString(m_pLogs->GetAt(i));
    return TRUE;
}

void CPickLogDlg::OnOK() {
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CPickLogDlg::OnDblClkLogs() { OnOK(); }
