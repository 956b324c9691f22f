#include "lasimport/selectlogdlg.h"

#include "db/projectset.h"
#include "db/wellset.h"
#include "res/resource.h"

CSelectLogDlg::CSelectLogDlg(CWnd* pParent) : CLookupTable(IDD_SELECT_LOG, pParent), m_pDatabase(nullptr) {
    m_pCombo = &m_wellBox;
    m_wellBox.m_strCaption = "Wells";
}

CSelectLogDlg::~CSelectLogDlg() = default;

BEGIN_MESSAGE_MAP(CSelectLogDlg, CLookupTable)
    ON_CBN_SELCHANGE(IDC_RECORD_COMBO, OnSelChangeWell)
    ON_LBN_DBLCLK(IDC_AVAILABLE_LOGS, OnDblClkLog)
END_MESSAGE_MAP()

CString CSelectLogDlg::StorageUnitOf(const CString& strStorageUnits) { return WellStorageUnit(strStorageUnits); }

void CSelectLogDlg::DoDataExchange(CDataExchange* pDX) {
    CLookupTable::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AVAILABLE_LOGS, m_lstLogs);
}

BOOL CSelectLogDlg::OnInitDialog() {
    m_wellBox.m_setWell.m_pDatabase = m_pDatabase;
    // The starting well: the query starts at its name, so that its page
    // comes first. A quote cannot go into the query; the name up to it does.
    CString startName;
    if (!m_strStartUWI.IsEmpty() && m_pDatabase != nullptr) {
        try {
            CWellSet well;
            well.m_pDatabase = m_pDatabase;
            well.m_strFilter = "UWI = " + SqlQuote(m_strStartUWI);
            if (well.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly) && !well.IsEOF())
                startName = well.m_WELL_NAME;
        } catch (CDBException* e) {
            e->Delete();
        }
    }
    m_strSelection = startName.SpanExcluding("'\"");
    CLookupTable::OnInitDialog();

    if (!startName.IsEmpty()) {
        int index = m_wellBox.FindStringExact(-1, startName + "  [" + m_strStartUWI + "]");
        if (index >= 0) {
            m_wellBox.SetCurSel(index);
            OnSelChangeWell();
        }
    }
    return TRUE;
}

BOOL CSelectLogDlg::ReadSelectedWell(CString& strUWI, CString& strStorageUnits) {
    const int nSel = m_wellBox.GetCurSel();
    if (nSel < 0 || !m_wellBox.SelectCurrentRow()) return FALSE;
    strUWI = m_wellBox.m_setWell.m_UWI;
    strStorageUnits = m_wellBox.m_setWell.m_STORAGE_UNITS;
    // Back to where the page left the set, so that paging goes on from there.
    m_wellBox.m_setWell.Move(m_wellBox.m_nRowsShown - nSel);
    return TRUE;
}

void CSelectLogDlg::FillLogs(const CString& strUWI) {
    m_lstLogs.ResetContent();
    if (strUWI.IsEmpty() || m_pDatabase == nullptr) return;
    // A database error is shown once the logs read before it are listed.
    CStringArray logs;
    CDBException* pError = nullptr;
    try {
        ReadWellLogIDs(m_pDatabase, strUWI, logs);
    } catch (CDBException* e) {
        pError = e;
    }
    for (INT_PTR i = 0; i < logs.GetSize(); ++i) m_lstLogs.AddString(logs[i]);
    if (pError != nullptr) {
        MessageBox(pError->m_strError, "System Information", MB_OK | MB_ICONERROR);
        pError->Delete();
    }
}

void CSelectLogDlg::OnSelChangeWell() {
    m_strWellUWI.Empty();
    m_strWellUnits.Empty();
    try {
        if (!ReadSelectedWell(m_strWellUWI, m_strWellUnits)) m_strWellUWI.Empty();
    } catch (CDBException* e) {
        m_strWellUWI.Empty();
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
    }
    FillLogs(m_strWellUWI);
}

void CSelectLogDlg::OnOK() {
    // "Open" needs a well and one of its logs.
    const int nLog = m_lstLogs.GetCurSel();
    if (m_strWellUWI.IsEmpty() || nLog < 0) return;
    m_strUWI = m_strWellUWI;
    m_lstLogs.GetText(nLog, m_strLog);
    m_strStorageUnit = StorageUnitOf(m_strWellUnits);
    EndDialog(IDOK);
}

void CSelectLogDlg::OnDblClkLog() { OnOK(); }
