// The header of one directional survey of a well: one row of HV_DIRECTIONAL_SURVEY.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

// Survey header recordset. Its stations are rows of CDirSurveyPointSet, which carry UWI and
// DIR_SURVEY_ID.
class CDirSurveySet : public CExtRecordset {
    DECLARE_DYNAMIC(CDirSurveySet)
public:
    explicit CDirSurveySet(CDatabase* pDatabase = nullptr);
    ~CDirSurveySet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    // Binds the 41 columns in the member order below. The field count set in the constructor must
    // match it.
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    // Keys on UWI and ID, and leaves m_strKeyFilter empty when m_ID is empty.
    void BuildKeyFilter() override;

    // The columns of HV_DIRECTIONAL_SURVEY, in the order the set selects them.
    CString m_UWI;
    CString m_ID;
    CString m_SURVEY_COMPANY;
    CString m_DIRECTIONAL_DRILLER;
    CString m_MWD_HAND;
    CString m_SURVEY_TYPE;
    CString m_SURVEY_MODE;
    // Starts zeroed by the constructor. ValidateTimestamp treats any year from 1900 down as
    // invalid.
    TIMESTAMP_STRUCT m_SURVEY_DATE;
    CString m_CALCULATION_METHOD;
    // Starts at 6, with two decimals.
    CNumericText m_VERT_SECTION_PLANE;
    CNumericText m_KICK_OFF_DEPTH;
    CNumericText m_KICK_OFF_TVD;
    CString m_KICK_OFF_LONGITUDE;
    CString m_KICK_OFF_LATITUDE;
    CString m_KICK_OFF_NS;
    CString m_KICK_OFF_EW;
    CNumericText m_TIE_IN_DEPTH;
    CNumericText m_TIE_IN_TVD;
    CString m_TIE_IN_LONGITUDE;
    CString m_TIE_IN_LATITUDE;
    CString m_TIE_IN_NS;
    CString m_TIE_IN_EW;
    // Bound with a length of 40000, not 255.
    CString m_REMARK;
    CNumericText m_KICKOFF_INC;
    CNumericText m_KICKOFF_AZ;
    CNumericText m_KICKOFF_E;
    CNumericText m_KICKOFF_N;
    CNumericText m_KICKOFF_VSEC;
    CNumericText m_KICKOFF_DOGLEG;
    CNumericText m_TIEIN_DOGLEG;
    CNumericText m_TIEIN_VSEC;
    CNumericText m_TIEIN_N;
    CNumericText m_TIEIN_E;
    CNumericText m_TIEIN_AZ;
    CNumericText m_TIEIN_INC;
    CNumericText m_DLSC;
    CString m_TVD_ID;
    CString m_USER_CALC;
    CString m_USER_CALC_METHOD;
    CString m_USER_CALC_FROM;
    // A new set starts with "N".
    CString m_PROGNOSIS;
};
