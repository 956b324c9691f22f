/*
 * Binds CPercentSet to HV_PERCENT_LAYER with five columns exchanged as varchar text; only the two
 * depths are written with two decimals.
 */
#include "db/percentset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CPercentSet, CExtRecordset)

CPercentSet::CPercentSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_TOP_DEPTH.SetDecimals(2);
    m_BASE_DEPTH.SetDecimals(2);
    m_nFields = 5;
}

CPercentSet::~CPercentSet() = default;

CString CPercentSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CPercentSet::GetDefaultSQL() { return "HV_PERCENT_LAYER"; }

void CPercentSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TOP_DEPTH", m_TOP_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BASE_DEPTH", m_BASE_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "PCTVAL", m_PCTVAL, 255, SQL_VARCHAR, 0);
}

void CPercentSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // With an empty ID no key filter is built; otherwise the row is keyed by UWI and ID, both
    // passed through SqlQuote.
    if (!m_ID.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND ID = " + SqlQuote(m_ID);
}
