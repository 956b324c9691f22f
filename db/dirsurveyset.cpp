/*
 * Maps the header of one directional survey, a row of HV_DIRECTIONAL_SURVEY, onto forty-one
 * members: texts, one timestamp and numeric texts. The constructor gives each numeric text its
 * decimal count and gives a new set its starting values: a vertical section plane of 6, PROGNOSIS
 * "N" and a zeroed survey date. BuildKeyFilter keys a row by UWI and ID. BuildSurveyDeleteSQL
 * lists surveys by the same pair.
 */
#include "db/dirsurveyset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CDirSurveySet, CExtRecordset)

CDirSurveySet::CDirSurveySet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_VERT_SECTION_PLANE.SetValue(6.0);  // at 0 decimals: the text "6"
    m_PROGNOSIS = "N";
    // The SetValue above formed its text with the decimals then in force, so the order of these
    // two lines decides how the default 6 is first written.
    m_VERT_SECTION_PLANE.SetDecimals(2);
    m_KICK_OFF_DEPTH.SetDecimals(2);
    m_KICK_OFF_TVD.SetDecimals(2);
    m_TIE_IN_DEPTH.SetDecimals(2);
    m_TIE_IN_TVD.SetDecimals(2);
    // The kick-off and tie-in offsets, angles and dogleg values, and DLSC, keep five decimals. The
    // depths and TVDs above keep two.
    m_KICKOFF_INC.SetDecimals(5);
    m_KICKOFF_AZ.SetDecimals(5);
    m_KICKOFF_E.SetDecimals(5);
    m_KICKOFF_N.SetDecimals(5);
    m_KICKOFF_VSEC.SetDecimals(5);
    m_KICKOFF_DOGLEG.SetDecimals(5);
    m_TIEIN_DOGLEG.SetDecimals(5);
    m_TIEIN_VSEC.SetDecimals(5);
    m_TIEIN_N.SetDecimals(5);
    m_TIEIN_E.SetDecimals(5);
    m_TIEIN_AZ.SetDecimals(5);
    m_TIEIN_INC.SetDecimals(5);
    m_DLSC.SetDecimals(5);
    // Zeroes every part, fraction included. ValidateTimestamp would report this date as invalid,
    // since year 0 is at or below 1900.
    m_SURVEY_DATE = TIMESTAMP_STRUCT{};
    // Forty-one, one per RFX call in DoFieldExchange below.
    m_nFields = 41;
}

CDirSurveySet::~CDirSurveySet() = default;

CString CDirSurveySet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CDirSurveySet::GetDefaultSQL() { return "HV_DIRECTIONAL_SURVEY"; }

void CDirSurveySet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURVEY_COMPANY", m_SURVEY_COMPANY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DIRECTIONAL_DRILLER", m_DIRECTIONAL_DRILLER, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MWD_HAND", m_MWD_HAND, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURVEY_TYPE", m_SURVEY_TYPE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURVEY_MODE", m_SURVEY_MODE, 255, SQL_VARCHAR, 0);
    // The only date column; the other forty are exchanged as text or numeric text.
    RFX_Date(pFX, "SURVEY_DATE", m_SURVEY_DATE);
    RFX_Text(pFX, "CALCULATION_METHOD", m_CALCULATION_METHOD, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "VERT_SECTION_PLANE", m_VERT_SECTION_PLANE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICK_OFF_DEPTH", m_KICK_OFF_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICK_OFF_TVD", m_KICK_OFF_TVD, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "KICK_OFF_LONGITUDE", m_KICK_OFF_LONGITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "KICK_OFF_LATITUDE", m_KICK_OFF_LATITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "KICK_OFF_NS", m_KICK_OFF_NS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "KICK_OFF_EW", m_KICK_OFF_EW, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIE_IN_DEPTH", m_TIE_IN_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIE_IN_TVD", m_TIE_IN_TVD, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TIE_IN_LONGITUDE", m_TIE_IN_LONGITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TIE_IN_LATITUDE", m_TIE_IN_LATITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TIE_IN_NS", m_TIE_IN_NS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TIE_IN_EW", m_TIE_IN_EW, 255, SQL_VARCHAR, 0);
    // REMARK alone is allowed 40000 characters, against 255 for every other text column.
    RFX_Text(pFX, "REMARK", m_REMARK, 40000, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_INC", m_KICKOFF_INC, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_AZ", m_KICKOFF_AZ, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_E", m_KICKOFF_E, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_N", m_KICKOFF_N, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_VSEC", m_KICKOFF_VSEC, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KICKOFF_DOGLEG", m_KICKOFF_DOGLEG, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_DOGLEG", m_TIEIN_DOGLEG, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_VSEC", m_TIEIN_VSEC, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_N", m_TIEIN_N, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_E", m_TIEIN_E, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_AZ", m_TIEIN_AZ, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TIEIN_INC", m_TIEIN_INC, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DLSC", m_DLSC, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TVD_ID", m_TVD_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "USER_CALC", m_USER_CALC, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "USER_CALC_METHOD", m_USER_CALC_METHOD, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "USER_CALC_FROM", m_USER_CALC_FROM, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PROGNOSIS", m_PROGNOSIS, 255, SQL_VARCHAR, 0);
}

void CDirSurveySet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // Without an ID no filter is built, since UWI alone would cover every survey of the well.
    if (!m_ID.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND ID = " + SqlQuote(m_ID);
}
