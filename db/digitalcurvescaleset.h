// A curve's scale over a depth range: one row of HV_DIGITAL_CURVE_SCALE.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CDigitalCurveScaleSet : public CExtRecordset {
    DECLARE_DYNAMIC(CDigitalCurveScaleSet)
public:
    explicit CDigitalCurveScaleSet(CDatabase* pDatabase = nullptr);
    ~CDigitalCurveScaleSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void BuildKeyFilter() override;
    BOOL IsRecordValid() override;

    // The columns of HV_DIGITAL_CURVE_SCALE, in the order the set selects them.
    CString m_UWI;
    CString m_CURVE_ID;
    CNumericText m_TOP_DEPTH;
    CNumericText m_BOTTOM_DEPTH;
    CString m_BACKUP_SCALE_TYPE;
    CString m_MATRIX;
    CString m_VERT_SCALE_RATIO;
    CString m_TRANSFORM_TYPE;
    CNumericText m_LEFT_SCALE;
    CNumericText m_RIGHT_SCALE;
};
