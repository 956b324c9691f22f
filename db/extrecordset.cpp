/*
 * Base recordset between CDynaRecordset and the per-table sets. Open forces a dynaset when the
 * connection asks for one. In catalog mode, Open lists the data source's tables through SQLTables
 * instead of the set's own SQL. Update writes the dirty fields and keeps the member values.
 * MoveRelative skips fetching on an empty set and calls OnMove only when a row is current. Most
 * virtuals here return empty defaults that the per-table sets override.
 */
#include "db/extrecordset.h"

#include "afx/app.h"
#include "db/dbutil.h"

IMPLEMENT_DYNAMIC(CExtRecordset, CDynaRecordset)

namespace {
// Reads the server from the application profile. With no application object, or no stored entry,
// "MICROSOFT JET" is used.
CString ReadDatabaseServer() {
    const char* kDefault = "MICROSOFT JET";
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return kDefault;
    return app->GetProfileString("Data Transfer Parameters", "Database Server", kDefault);
}
}  // namespace

// m_bFetchLongBinary starts TRUE, so long binary columns are exchanged unless a caller such as
// ExportTable turns it off. An m_nTableLevel of -1 means no level was set.
CExtRecordset::CExtRecordset(CDatabase* pDatabase)
    : CDynaRecordset(pDatabase),
      m_bCatalogMode(FALSE),
      m_nTableLevel(-1),
      m_strDatabaseServer(ReadDatabaseServer()),
      m_bCurveExists(FALSE),
      m_bSuppressOnMove(FALSE),
      m_bFetchLongBinary(TRUE),
      m_mapColumnValues(10) {}

CExtRecordset::~CExtRecordset() {
    // Closes here and swallows any exception, because a destructor must not let one escape.
    if (IsOpen()) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

BOOL CExtRecordset::Open(UINT nOpenType, LPCSTR lpszSQL, DWORD dwOptions) {
    // Never falls back to a connection of its own.
    if (m_pDatabase == nullptr) return FALSE;
    auto* pDyna = dynamic_cast<CDynaDatabase*>(m_pDatabase);
    // A connection with m_bUseDynaset overrides the type the caller asked for, a snapshot
    // included.
    if (pDyna != nullptr && pDyna->m_bUseDynaset) nOpenType = dynaset;
    if (m_bCatalogMode) {
        // The tables of the data source, as the driver's table catalog lists
        // them.
        if (IsOpen()) Close();
        if (!m_pDatabase->IsOpen()) return FALSE;
        // Drops the field list of any earlier open before the catalog query binds the catalog
        // columns.
        Fields().clear();
        try {
            // With the default type the catalog opens as a snapshot; a dynaset forced above stays
            // a dynaset.
            return OpenStatic(nOpenType == AFX_DB_USE_DEFAULT_TYPE ? static_cast<UINT>(snapshot) : nOpenType, dwOptions,
                              [](HSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); },
                              "SQLTables");
        } catch (CException*) {
            // The half-opened set is closed before the exception goes on, so the next Open starts
            // from a closed set.
            Close();
            throw;
        }
    }
    return CDynaRecordset::Open(nOpenType, lpszSQL, dwOptions);
}

void CExtRecordset::AddNew() {
    CDynaRecordset::AddNew();
    // Subclasses reset their members after the framework has readied the new row, and the row no
    // longer counts as deleted.
    OnFieldsReset();
    m_bDeleted = FALSE;
}

BOOL CExtRecordset::Update() {
    // A bulk-fetching set has no single row to write, so it gives FALSE instead of throwing.
    if (IsMultiRowFetch()) return FALSE;
    if (m_nEditMode != edit && m_nEditMode != addnew) ThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE);
    if (m_nEditMode == addnew) {
        if (!CanAppend()) ThrowDBException(AFX_SQL_ERROR_RECORDSET_READONLY);
    } else {
        if (!CanUpdate()) ThrowDBException(AFX_SQL_ERROR_RECORDSET_READONLY);
        if (!HasCurrentRecord()) ThrowDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD);
    }
    // A FALSE from MarkDirtyFields ends the update before any row is written.
    if (!MarkDirtyFields()) return FALSE;
    WriteRow();
    // The members keep the values just written, also after an insert.
    EndUpdate(FALSE);
    return TRUE;
}

CString CExtRecordset::GetDefaultConnect() { return CString(); }

void CExtRecordset::DoFieldExchange(CFieldExchange* pFX) {
    // Outside catalog mode the base binds nothing; each per-table set binds its own columns.
    if (!m_bCatalogMode) return;
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "table_qualifier", m_strCatalogQualifier, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "table_owner", m_strCatalogOwner, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "table_name", m_strCatalogName, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "table_type", m_strCatalogType, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "remarks", m_strCatalogRemarks, 255, SQL_VARCHAR, 0);
}

CString CExtRecordset::GetColumnLabel(CString) { return CString(); }
CString CExtRecordset::GetExtraText1() { return CString(); }
CString CExtRecordset::GetExtraText2() { return CString(); }
CString CExtRecordset::GetKeyText() { return CString(); }
CString CExtRecordset::GetDisplayName() { return CString(); }
int CExtRecordset::GetExtraValue() { return 0; }
void CExtRecordset::AfterSerialize(CArchive&) {}
BOOL CExtRecordset::GetExtraFlag() { return TRUE; }
void CExtRecordset::OnMove() {}
void CExtRecordset::OnFieldsReset() {}
void CExtRecordset::ClearFields() {}
// By default the key filter is the set's own filter; the per-table sets replace it with their key
// columns.
void CExtRecordset::BuildKeyFilter() { m_strKeyFilter = m_strFilter; }
int CExtRecordset::GetTableLevel() { return 1; }
BOOL CExtRecordset::IsRecordValid() { return TRUE; }

void CExtRecordset::MoveRelative(long nRows) {
    // BOF and EOF together mean the result set is empty.
    if (IsBOF() && IsEOF()) {
        // No rows: nothing to fetch. The fields are left clean and non-NULL
        // and the set leaves any edit.
        ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY | AFX_SQL_FIELD_FLAG_NULL);
        m_nEditMode = noMode;
        return;
    }
    Move(nRows, SQL_FETCH_RELATIVE);
    // OnMove runs only on a current row, and not while m_bSuppressOnMove is set.
    if (!m_bSuppressOnMove && !IsBOF() && !IsEOF()) OnMove();
}

BOOL CExtRecordset::SafeUpdate() {
    // Outside an edit or insert there is nothing to write, so it gives FALSE without a message.
    if (m_nEditMode != edit && m_nEditMode != addnew) return FALSE;
    try {
        Update();
    } catch (CDBException* e) {
        TaskModalMessageBox(nullptr, e->m_strError, "", MB_OK | MB_ICONWARNING);
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CExtRecordset::SetFieldNull(void* pv, BOOL bNull) {
    CDynaRecordset::SetFieldNull(pv, bNull);
    // A null pv means every field, so subclasses get OnFieldsReset to bring their members in line.
    if (pv == nullptr) OnFieldsReset();
}
