// The database's own set-up row: HV_SYSTEM_SETUP.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CSystemSetupSet : public CExtRecordset {
    DECLARE_DYNAMIC(CSystemSetupSet)
public:
    explicit CSystemSetupSet(CDatabase* pDatabase = nullptr);
    ~CSystemSetupSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;

    // The columns of HV_SYSTEM_SETUP, in the order the set selects them.
    CString m_HVDM_VERSION_NO;
    TIMESTAMP_STRUCT m_INSTALL_DATE;
    CString m_INSTALL_SITE;
    CString m_INSTALL_STATUS;
    CString m_MEASURE_UNITS;
    CString m_STATION_ID;
};
