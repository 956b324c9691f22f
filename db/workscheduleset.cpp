/*
 * Binds one row of HV_WORK_SCHEDULE to its nine members through ODBC record field exchange, with
 * text, numeric-text and date columns each going through their own RFX routine. A row is keyed by
 * UWI, OBJ_TYPE and TOP_DEPTH together, and BuildKeyFilter writes a filter only when the top depth
 * has text.
 */
#include "db/workscheduleset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CWorkScheduleSet, CExtRecordset)

CWorkScheduleSet::CWorkScheduleSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_START_DATE = TIMESTAMP_STRUCT{};
    m_END_DATE = TIMESTAMP_STRUCT{};
    // Matches the nine RFX calls in DoFieldExchange.
    m_nFields = 9;
}

CWorkScheduleSet::~CWorkScheduleSet() = default;

CString CWorkScheduleSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CWorkScheduleSet::GetDefaultSQL() { return "HV_WORK_SCHEDULE"; }

void CWorkScheduleSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "OBJ_TYPE", m_OBJ_TYPE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TOP_DEPTH", m_TOP_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BASE_DEPTH", m_BASE_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "START_DATE", m_START_DATE);
    RFX_Date(pFX, "END_DATE", m_END_DATE);
    RFX_Text(pFX, "CONTRACTOR", m_CONTRACTOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "WORKER", m_WORKER, 255, SQL_VARCHAR, 0);
    // REMARK here is limited to 255 characters.
    RFX_Text(pFX, "REMARK", m_REMARK, 255, SQL_VARCHAR, 0);
}

void CWorkScheduleSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // With no top-depth text the filter stays empty, because the three-column key would be
    // incomplete.
    if (!m_TOP_DEPTH.m_strText.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND OBJ_TYPE = " + SqlQuote(m_OBJ_TYPE) + " AND TOP_DEPTH = " + SqlKeyNumber(m_TOP_DEPTH.m_strText);
}

void CWorkScheduleSet::ClearFields() {
    // The dates keep their values.
    m_UWI.Empty();
    m_OBJ_TYPE.Empty();
    m_TOP_DEPTH.SetText("");
    m_BASE_DEPTH.SetText("");
    m_CONTRACTOR.Empty();
    m_WORKER.Empty();
    m_REMARK.Empty();
}
