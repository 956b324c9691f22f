/*
 * Binds CLogTrackSet to the HV_LOG_TRACK table through the framework's record field exchange, with
 * text and numeric columns both exchanged as varchar text of up to 255 characters. The constructor
 * and ClearFields both leave the three border flags at "Y", so a new set and a cleared one hold
 * the same defaults. BuildKeyFilter keys a row by project, configuration and track ID.
 */
#include "db/logtrackset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CLogTrackSet, CExtRecordset)

CLogTrackSet::CLogTrackSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_LEFT_BORDER = "Y";
    m_RIGHT_BORDER = "Y";
    m_SHOW_HEADER_BORDER = "Y";
    // Only WIDTH, LENGTH and DEPTH_OFFSET get two decimals; the other numeric columns keep 0 and
    // are written as whole numbers by SetValue.
    m_WIDTH.SetDecimals(2);
    m_LENGTH.SetDecimals(2);
    m_DEPTH_OFFSET.SetDecimals(2);
    // Must match the twenty-three columns bound in DoFieldExchange.
    m_nFields = 23;
}

CLogTrackSet::~CLogTrackSet() = default;

CString CLogTrackSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CLogTrackSet::GetDefaultSQL() { return "HV_LOG_TRACK"; }

void CLogTrackSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "PRJ_ID", m_PRJ_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LOG_CONFIG_ID", m_LOG_CONFIG_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "REMARK", m_REMARK, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "SEQ_NO", m_SEQ_NO, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "ORIGIN_X", m_ORIGIN_X, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "ORIGIN_Y", m_ORIGIN_Y, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "WIDTH", m_WIDTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LENGTH", m_LENGTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEPTH_OFFSET", m_DEPTH_OFFSET, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "FG_COLOR", m_FG_COLOR, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BG_COLOR", m_BG_COLOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISPLAY", m_DISPLAY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ACTIVE_LAYER_ID", m_ACTIVE_LAYER_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HEADER_LINE_1", m_HEADER_LINE_1, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "FMT_HEADER_LINE_1", m_FMT_HEADER_LINE_1, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HEADER_LINE_2", m_HEADER_LINE_2, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "FMT_HEADER_LINE_2", m_FMT_HEADER_LINE_2, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HEADER_LINE_3", m_HEADER_LINE_3, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "FMT_HEADER_LINE_3", m_FMT_HEADER_LINE_3, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LEFT_BORDER", m_LEFT_BORDER, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "RIGHT_BORDER", m_RIGHT_BORDER, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SHOW_HEADER_BORDER", m_SHOW_HEADER_BORDER, 255, SQL_VARCHAR, 0);
}

void CLogTrackSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // No filter without an ID; otherwise the three key parts are each passed through SqlQuote and
    // joined with AND.
    if (!m_ID.IsEmpty()) m_strKeyFilter = "PRJ_ID = " + SqlQuote(m_PRJ_ID) + " AND LOG_CONFIG_ID = " + SqlQuote(m_LOG_CONFIG_ID) + " AND ID = " + SqlQuote(m_ID);
}

// A positive m_nTableLevel wins; zero or a negative value gives 2.
int CLogTrackSet::GetTableLevel() { return m_nTableLevel > 0 ? m_nTableLevel : 2; }

void CLogTrackSet::ClearFields() {
    m_PRJ_ID.Empty();
    m_LOG_CONFIG_ID.Empty();
    m_ID.Empty();
    m_REMARK.Empty();
    // Numeric columns are emptied to the NULL form; their old m_dValue stays until new text
    // parses.
    m_SEQ_NO.SetText("");
    m_ORIGIN_X.SetText("");
    m_ORIGIN_Y.SetText("");
    m_WIDTH.SetText("");
    m_LENGTH.SetText("");
    m_DEPTH_OFFSET.SetText("");
    m_FG_COLOR.SetText("");
    m_BG_COLOR.SetText("");
    m_DISPLAY.Empty();
    m_ACTIVE_LAYER_ID.Empty();
    m_HEADER_LINE_1.Empty();
    m_FMT_HEADER_LINE_1.Empty();
    m_HEADER_LINE_2.Empty();
    m_FMT_HEADER_LINE_2.Empty();
    m_HEADER_LINE_3.Empty();
    m_FMT_HEADER_LINE_3.Empty();
    m_LEFT_BORDER = "Y";
    m_RIGHT_BORDER = "Y";
    m_SHOW_HEADER_BORDER = "Y";
}
