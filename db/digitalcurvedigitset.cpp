#include "db/digitalcurvedigitset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CDigitalCurveDigitSet, CExtRecordset)

CDigitalCurveDigitSet::CDigitalCurveDigitSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_DIGITS.FreeData();  // no memory until a row is fetched or handed over
    m_nFields = 4;
}

CDigitalCurveDigitSet::~CDigitalCurveDigitSet() = default;

CString CDigitalCurveDigitSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CDigitalCurveDigitSet::GetDefaultSQL() { return "HV_DIGITAL_CURVE_DIGIT"; }

void CDigitalCurveDigitSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CURVE_ID", m_CURVE_ID, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "SEQ_NO", m_SEQ_NO, 255, SQL_VARCHAR, 0);
    // The samples are read after a fetch only when asked for.
    if (pFX->m_nOperation != CFieldExchange::Fixup || m_bFetchLongBinary) RFX_LongBinary(pFX, "DIGITS", m_DIGITS);
}
