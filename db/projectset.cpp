/*
 * Maps HV_PROJECT rows onto CProjectSet through MFC record field exchange, and lists the project
 * IDs of one well. The constructor seeds the three dates and the field count. DoFieldExchange
 * binds the nineteen columns that the count must match. BuildKeyFilter turns the loaded ID into a
 * key filter. ReadWellLogIDs opens a private read-only set filtered by PRIMARY_UWI and copies its
 * IDs out.
 */
#include "db/projectset.h"

#include "afx/afxtime.h"
#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CProjectSet, CExtRecordset)

CProjectSet::CProjectSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    // Today's local date; the time of day stays 0.
    CTime now = CTime::GetCurrentTime();
    // Only year, month and day are filled in. A new row that is never given dates carries today's
    // date, while a loaded row's Serialize overwrites all three.
    TIMESTAMP_STRUCT today{};
    today.year = static_cast<SQLSMALLINT>(now.GetYear());
    today.month = static_cast<SQLUSMALLINT>(now.GetMonth());
    today.day = static_cast<SQLUSMALLINT>(now.GetDay());
    m_CREATION_DATE = today;
    m_START_DATE = today;
    m_END_DATE = today;
    // Must equal the number of RFX calls in DoFieldExchange, which is 19 here, so adding a column
    // means changing both.
    m_nFields = 19;
}

CProjectSet::~CProjectSet() = default;

CString CProjectSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CProjectSet::GetDefaultSQL() { return "HV_PROJECT"; }

void CProjectSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "OBJ_TYPE", m_OBJ_TYPE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "REMARK", m_REMARK, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CREATOR", m_CREATOR, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "CREATION_DATE", m_CREATION_DATE);
    RFX_Date(pFX, "START_DATE", m_START_DATE);
    RFX_Date(pFX, "END_DATE", m_END_DATE);
    RFX_Text(pFX, "CLIENT", m_CLIENT, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CLIENT_CONTACT_1", m_CLIENT_CONTACT_1, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CLIENT_CONTACT_2", m_CLIENT_CONTACT_2, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CONTRACTOR", m_CONTRACTOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CONTRACTOR_CONTACT_1", m_CONTRACTOR_CONTACT_1, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CONTRACTOR_CONTACT_2", m_CONTRACTOR_CONTACT_2, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PRIMARY_UWI", m_PRIMARY_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MEASURE_UNITS", m_MEASURE_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "INPUT_LITH_TP_ID", m_INPUT_LITH_TP_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "OUTPUT_LITH_TP_ID", m_OUTPUT_LITH_TP_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURVEY_SYS", m_SURVEY_SYS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TP_NAME", m_TP_NAME, 255, SQL_VARCHAR, 0);
}

void CProjectSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // With an empty ID the filter stays empty. Otherwise the ID enters the SQL only through
    // SqlQuote, as a literal.
    if (!m_ID.IsEmpty()) m_strKeyFilter = "ID = " + SqlQuote(m_ID);
}

void ReadWellLogIDs(CDatabase* pDatabase, const CString& strUWI, CStringArray& arrIDs) {
    arrIDs.RemoveAll();
    CProjectSet logs;
    logs.m_pDatabase = pDatabase;
    // Rows whose PRIMARY_UWI equals strUWI, sorted by ID, with the UWI embedded through SqlQuote.
    logs.m_strFilter = "PRIMARY_UWI = " + SqlQuote(strUWI);
    logs.m_strSort = "ID";
    // A failed Open returns with arrIDs empty, because it was cleared first.
    if (!logs.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly)) return;
    for (; logs.IsOpen() && !logs.IsEOF(); logs.MoveNext()) arrIDs.Add(logs.m_ID);
}
