// A digital curve of a well: one row of HV_DIGITAL_CURVE, its samples in DIGITS.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"
#include "db/xybinary.h"

class CDigitalCurveSet : public CExtRecordset {
    DECLARE_DYNAMIC(CDigitalCurveSet)
public:
    explicit CDigitalCurveSet(CDatabase* pDatabase = nullptr);
    ~CDigitalCurveSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // Serialize (the row in the transfer archive) goes here.
    // AfterSerialize (the transfer archive) goes here.
    void BuildKeyFilter() override;

    // The columns of HV_DIGITAL_CURVE, in the order the set selects them.
    CString m_UWI;
    CString m_ID;
    CString m_UNITS;
    CString m_DEPTH_UNITS;
    CNumericText m_NULL_VALUE;
    CString m_REMARK;
    CXYBinary m_DIGITS;

    // Used by the transfer archive only; not bound.
    CStringArray m_arrLoadedIDs;
    CString m_strChunkUWI;
    CString m_strChunkCurveID;
    CXYBinary m_chunkDigits;
};
