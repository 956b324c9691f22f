// One chunk of a curve's digits: one row of HV_DIGITAL_CURVE_DIGIT.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"
#include "db/xybinary.h"

class CDigitalCurveDigitSet : public CExtRecordset {
    DECLARE_DYNAMIC(CDigitalCurveDigitSet)
public:
    explicit CDigitalCurveDigitSet(CDatabase* pDatabase = nullptr);
    ~CDigitalCurveDigitSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;

    // The columns of HV_DIGITAL_CURVE_DIGIT, in the order the set selects them.
    CString m_UWI;
    CString m_CURVE_ID;
    CNumericText m_SEQ_NO;
    CXYBinary m_DIGITS;
};
