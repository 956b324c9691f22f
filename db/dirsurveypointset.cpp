/*
 * Maps one station of a directional survey, a row of HV_DIRECTIONAL_SURVEY_POINT, onto seventeen
 * members through ODBC field exchange. Numeric columns travel as text through CNumericText, and
 * the constructor gives each its decimal count: six for the deviation angle and azimuth, two for
 * every other numeric column. A station is keyed by UWI, survey ID and measured depth together.
 * The set reports table level 2 unless m_nTableLevel was set above 0.
 */
#include "db/dirsurveypointset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CDirSurveyPointSet, CExtRecordset)

CDirSurveyPointSet::CDirSurveyPointSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_MEASURED_DEPTH.SetDecimals(2);
    m_TV_DEPTH.SetDecimals(2);
    m_DEVIATION_N.SetDecimals(2);
    m_DEVIATION_E.SetDecimals(2);
    m_DEVIATION_ANGLE.SetDecimals(6);
    m_DEVIATION_AZIMUTH.SetDecimals(6);
    m_DOG_LEG_SERVERITY.SetDecimals(2);
    m_VERTICAL_SECTION.SetDecimals(2);
    m_DISPLAY_DEPTH.SetDecimals(2);
    m_POSX.SetDecimals(2);
    // Seventeen, one per RFX call in DoFieldExchange; adding a column means changing both.
    m_nFields = 17;
}

CDirSurveyPointSet::~CDirSurveyPointSet() = default;

CString CDirSurveyPointSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CDirSurveyPointSet::GetDefaultSQL() { return "HV_DIRECTIONAL_SURVEY_POINT"; }

void CDirSurveyPointSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DIR_SURVEY_ID", m_DIR_SURVEY_ID, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "MEASURED_DEPTH", m_MEASURED_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TV_DEPTH", m_TV_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DERIVED_IND", m_DERIVED_IND, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEVIATION_N", m_DEVIATION_N, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEVIATION_E", m_DEVIATION_E, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEVIATION_ANGLE", m_DEVIATION_ANGLE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEVIATION_AZIMUTH", m_DEVIATION_AZIMUTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DOG_LEG_SERVERITY", m_DOG_LEG_SERVERITY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "N_S_DIR", m_N_S_DIR, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "VERTICAL_SECTION", m_VERTICAL_SECTION, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "E_W_DIR", m_E_W_DIR, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DISPLAY_DEPTH", m_DISPLAY_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ALIGNMENT", m_ALIGNMENT, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MISRUN", m_MISRUN, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "POSX", m_POSX, 255, SQL_VARCHAR, 0);
}

void CDirSurveyPointSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // A filter is built only when both the survey ID and the depth text are present, because
    // stations of one survey differ in this key only by MEASURED_DEPTH. The depth goes in through
    // SqlKeyNumber, not SqlQuote like the two text keys.
    if (!m_DIR_SURVEY_ID.IsEmpty() && !m_MEASURED_DEPTH.m_strText.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND DIR_SURVEY_ID = " + SqlQuote(m_DIR_SURVEY_ID) + " AND MEASURED_DEPTH = " + SqlKeyNumber(m_MEASURED_DEPTH.m_strText);
}

// A level set above 0 wins. The -1 from the CExtRecordset constructor gives 2, one above the base
// class's default of 1.
int CDirSurveyPointSet::GetTableLevel() { return m_nTableLevel > 0 ? m_nTableLevel : 2; }
