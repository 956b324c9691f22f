// One station of a well's directional survey: one row of HV_DIRECTIONAL_SURVEY_POINT.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CDirSurveyPointSet : public CExtRecordset {
    DECLARE_DYNAMIC(CDirSurveyPointSet)
public:
    explicit CDirSurveyPointSet(CDatabase* pDatabase = nullptr);
    ~CDirSurveyPointSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void BuildKeyFilter() override;
    int GetTableLevel() override;

    // The columns of HV_DIRECTIONAL_SURVEY_POINT, in the order the set selects them.
    CString m_UWI;
    CString m_DIR_SURVEY_ID;
    CNumericText m_MEASURED_DEPTH;
    CNumericText m_TV_DEPTH;
    CString m_DERIVED_IND;
    CNumericText m_DEVIATION_N;
    CNumericText m_DEVIATION_E;
    CNumericText m_DEVIATION_ANGLE;
    CNumericText m_DEVIATION_AZIMUTH;
    CNumericText m_DOG_LEG_SERVERITY;
    CString m_N_S_DIR;
    CNumericText m_VERTICAL_SECTION;
    CString m_E_W_DIR;
    CNumericText m_DISPLAY_DEPTH;
    CString m_ALIGNMENT;
    CString m_MISRUN;
    CNumericText m_POSX;
};
