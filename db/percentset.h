// A percent layer over a depth interval: one row of HV_PERCENT_LAYER.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CPercentSet : public CExtRecordset {
    DECLARE_DYNAMIC(CPercentSet)
public:
    explicit CPercentSet(CDatabase* pDatabase = nullptr);
    ~CPercentSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void BuildKeyFilter() override;

    // The columns of HV_PERCENT_LAYER, in the order the set selects them.
    CString m_ID;
    CString m_UWI;
    CNumericText m_TOP_DEPTH;
    CNumericText m_BASE_DEPTH;
    CNumericText m_PCTVAL;
};
