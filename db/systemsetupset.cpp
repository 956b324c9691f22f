/*
 * Binds the single set-up table HV_SYSTEM_SETUP through record field exchange: five text columns
 * and one date.
 */
#include "db/systemsetupset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CSystemSetupSet, CExtRecordset)

CSystemSetupSet::CSystemSetupSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    // INSTALL_DATE starts zeroed until a fetch fills it.
    m_INSTALL_DATE = TIMESTAMP_STRUCT{};
    // Six, matching the six RFX calls in DoFieldExchange.
    m_nFields = 6;
}

CSystemSetupSet::~CSystemSetupSet() = default;

CString CSystemSetupSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CSystemSetupSet::GetDefaultSQL() { return "HV_SYSTEM_SETUP"; }

void CSystemSetupSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "HVDM_VERSION_NO", m_HVDM_VERSION_NO, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "INSTALL_DATE", m_INSTALL_DATE);
    RFX_Text(pFX, "INSTALL_SITE", m_INSTALL_SITE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "INSTALL_STATUS", m_INSTALL_STATUS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MEASURE_UNITS", m_MEASURE_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "STATION_ID", m_STATION_ID, 255, SQL_VARCHAR, 0);
}
