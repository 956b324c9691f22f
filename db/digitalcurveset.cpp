/*
 * Binds one row of HV_DIGITAL_CURVE to its members and keys the row by UWI and ID. DoFieldExchange
 * always exchanges the DIGITS samples except in the Fixup pass, where m_bFetchLongBinary decides.
 * ExportTable uses this to count rows without reading their samples.
 */
#include "db/digitalcurveset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CDigitalCurveSet, CExtRecordset)

CDigitalCurveSet::CDigitalCurveSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_NULL_VALUE.SetDecimals(5);
    m_DIGITS.FreeData();  // no memory until a row is fetched or handed over
    // Seven, one per RFX call in DoFieldExchange; the count must change with them.
    m_nFields = 7;
}

CDigitalCurveSet::~CDigitalCurveSet() = default;

CString CDigitalCurveSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CDigitalCurveSet::GetDefaultSQL() { return "HV_DIGITAL_CURVE"; }

void CDigitalCurveSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "UNITS", m_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DEPTH_UNITS", m_DEPTH_UNITS, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "NULL_VALUE", m_NULL_VALUE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "REMARK", m_REMARK, 255, SQL_VARCHAR, 0);
    // The samples are read after a fetch only when asked for.
    if (pFX->m_nOperation != CFieldExchange::Fixup || m_bFetchLongBinary) RFX_LongBinary(pFX, "DIGITS", m_DIGITS);
}

void CDigitalCurveSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // An empty ID leaves the filter empty rather than matching every curve of the UWI.
    if (!m_ID.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND ID = " + SqlQuote(m_ID);
}
