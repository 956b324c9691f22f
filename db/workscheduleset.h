// One work period on a well over a depth range: one row of HV_WORK_SCHEDULE.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CWorkScheduleSet : public CExtRecordset {
    DECLARE_DYNAMIC(CWorkScheduleSet)
public:
    explicit CWorkScheduleSet(CDatabase* pDatabase = nullptr);
    ~CWorkScheduleSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void ClearFields() override;
    void BuildKeyFilter() override;

    // The columns of HV_WORK_SCHEDULE, in the order the set selects them.
    CString m_UWI;
    CString m_OBJ_TYPE;
    CNumericText m_TOP_DEPTH;
    CNumericText m_BASE_DEPTH;
    TIMESTAMP_STRUCT m_START_DATE;
    TIMESTAMP_STRUCT m_END_DATE;
    CString m_CONTRACTOR;
    CString m_WORKER;
    CString m_REMARK;
};
