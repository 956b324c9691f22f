/*
 * Binds CLogLayerSet to the HV_LOG_LAYER table through the framework's record field exchange. The
 * constructor sets how many decimals each numeric column is written with and how many columns are
 * bound, and DoFieldExchange pairs each column with its member. BuildKeyFilter and ClearFields
 * fill the extension points of CExtRecordset. Text columns go through RFX_Text and numeric ones
 * through RFX_NumericText, both as varchar of up to 255 characters, so every value reaches the
 * database as text. ClearFields returns each member to its empty state, which for a CNumericText
 * is empty text, the form of a NULL column.
 */
#include "db/loglayerset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CLogLayerSet, CExtRecordset)

CLogLayerSet::CLogLayerSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    // Decimals only shape text produced by Format or SetValue; text read from the database or set
    // with SetText keeps its own form. Columns not listed here keep the 0 decimals of the default
    // constructor.
    m_DEPTH_OFFSET.SetDecimals(2);
    m_X_GRID_LEFT_SCALE.SetDecimals(5);
    m_X_GRID_RIGHT_SCALE.SetDecimals(5);
    m_LINE_WIDTH.SetDecimals(2);
    m_SCALE_INTERVAL.SetDecimals(3);
    m_SCALE_START.SetDecimals(3);
    m_X_GRID_LEFT_SCALE2.SetDecimals(5);
    m_X_GRID_RIGHT_SCALE2.SetDecimals(5);
    // Must match the sixty columns bound in DoFieldExchange; adding a column means changing both
    // places.
    m_nFields = 60;
}

CLogLayerSet::~CLogLayerSet() = default;

// The framework uses this connect string only when the set is constructed without an open
// database.
CString CLogLayerSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

// A bare table name: the framework builds the SELECT of the bound columns from it, adding
// m_strFilter and m_strSort.
CString CLogLayerSet::GetDefaultSQL() { return "HV_LOG_LAYER"; }

void CLogLayerSet::DoFieldExchange(CFieldExchange* pFX) {
    // Every call below binds an output column, and the order of these calls is the order of the
    // columns in the SELECT.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "PRJ_ID", m_PRJ_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LOG_CONFIG_ID", m_LOG_CONFIG_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TRACK_ID", m_TRACK_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ID", m_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "REMARK", m_REMARK, 255, SQL_VARCHAR, 0);
    // The CNumericText is exchanged through its text, with the same length and SQL type as the
    // plain text columns.
    RFX_NumericText(pFX, "OBJ_TYPE", m_OBJ_TYPE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DATASET", m_DATASET.m_strText, 255, SQL_VARCHAR, 0);  // exchanged as plain text
    RFX_NumericText(pFX, "SEQ_NO", m_SEQ_NO, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "FG_COLOR", m_FG_COLOR, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BG_COLOR", m_BG_COLOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISPLAY", m_DISPLAY, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DISPLAY_FORMAT", m_DISPLAY_FORMAT, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DEPTH_OFFSET", m_DEPTH_OFFSET, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MEASURE_UNITS", m_MEASURE_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "Y_GRID_STYLE", m_Y_GRID_STYLE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "Y_SCALE_DIRECTION", m_Y_SCALE_DIRECTION, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "Y_GRID_ALIGNMENT", m_Y_GRID_ALIGNMENT, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_INC_CYCLE", m_X_INC_CYCLE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_MINOR_CYCLE", m_X_MINOR_CYCLE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_MAJOR_CYCLE", m_X_MAJOR_CYCLE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_GRID_TYPE", m_X_GRID_TYPE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_GRID_CYCLE", m_X_GRID_CYCLE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_GRID_STYLE", m_X_GRID_STYLE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_SCALE_DIRECTION", m_X_SCALE_DIRECTION, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_GRID_ALIGNMENT", m_X_GRID_ALIGNMENT, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_GRID_LEFT_SCALE", m_X_GRID_LEFT_SCALE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_GRID_RIGHT_SCALE", m_X_GRID_RIGHT_SCALE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_GRID_SCALE_UNITS", m_X_GRID_SCALE_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LINE_PATTERN", m_LINE_PATTERN, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LINE_WIDTH", m_LINE_WIDTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LINE_STYLE", m_LINE_STYLE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LINE_COLOR", m_LINE_COLOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_GRID_DISPLAY", m_X_GRID_DISPLAY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "Y_GRID_DISPLAY", m_Y_GRID_DISPLAY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "X_SCALE_DISPLAY", m_X_SCALE_DISPLAY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HV_DIGITAL_CURVE_ID", m_HV_DIGITAL_CURVE_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PPDM_DIGITAL_CURVE_ID", m_PPDM_DIGITAL_CURVE_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LITH_LOG_ID", m_LITH_LOG_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ANNOTATION_GROUP_ID", m_ANNOTATION_GROUP_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DIR_SURVEY_ID", m_DIR_SURVEY_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SCALE_CHANGES", m_SCALE_CHANGES, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "POINT_INDICATOR", m_POINT_INDICATOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BACKUP_SCALE", m_BACKUP_SCALE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "SCALE_INTERVAL", m_SCALE_INTERVAL, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "SCALE_START", m_SCALE_START, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BITMASK", m_BITMASK, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LITHO_FACIES_ID", m_LITHO_FACIES_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PERCENT_ID", m_PERCENT_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "GRAPHICS_ID", m_GRAPHICS_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CORE_PLUG_DATA_ID", m_CORE_PLUG_DATA_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DIP_ID", m_DIP_ID, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_GRID_LEFT_SCALE2", m_X_GRID_LEFT_SCALE2, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "X_GRID_RIGHT_SCALE2", m_X_GRID_RIGHT_SCALE2, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MULTI_ID", m_MULTI_ID, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "MDT_RUN_NO", m_MDT_RUN_NO, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "VISUAL_GROUP_ID", m_VISUAL_GROUP_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "GENERIC_SYMBOL_ID", m_GENERIC_SYMBOL_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISPLAY_SCALE_LINE", m_DISPLAY_SCALE_LINE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CORE_ANALYSIS_GROUP_ID", m_CORE_ANALYSIS_GROUP_ID, 255, SQL_VARCHAR, 0);
}

// Empty when the layer has no ID, which leaves no key filter. Otherwise all four key parts are
// joined with AND, each value passed through SqlQuote, even when PRJ_ID, LOG_CONFIG_ID or TRACK_ID
// is empty.
void CLogLayerSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    if (!m_ID.IsEmpty()) m_strKeyFilter = "PRJ_ID = " + SqlQuote(m_PRJ_ID) + " AND LOG_CONFIG_ID = " + SqlQuote(m_LOG_CONFIG_ID) + " AND TRACK_ID = " + SqlQuote(m_TRACK_ID) + " AND ID = " + SqlQuote(m_ID);
}

// A positive m_nTableLevel wins; zero or a negative value gives the layer level 2.
int CLogLayerSet::GetTableLevel() { return m_nTableLevel > 0 ? m_nTableLevel : 2; }

void CLogLayerSet::ClearFields() {
    m_PRJ_ID.Empty();
    m_LOG_CONFIG_ID.Empty();
    m_TRACK_ID.Empty();
    m_ID.Empty();
    m_REMARK.Empty();
    // SetText("") empties the text, and because an empty text does not parse, m_dValue keeps the
    // previous row's number. GetValue still returns its default, because it checks the text first.
    m_OBJ_TYPE.SetText("");
    m_DATASET.SetText("");
    m_SEQ_NO.SetText("");
    m_FG_COLOR.SetText("");
    m_BG_COLOR.SetText("");
    m_DISPLAY.Empty();
    m_DISPLAY_FORMAT.SetText("");
    m_DEPTH_OFFSET.SetText("");
    m_MEASURE_UNITS.Empty();
    m_Y_GRID_STYLE.Empty();
    m_Y_SCALE_DIRECTION.Empty();
    m_Y_GRID_ALIGNMENT.Empty();
    m_X_INC_CYCLE.SetText("");
    m_X_MINOR_CYCLE.SetText("");
    m_X_MAJOR_CYCLE.SetText("");
    m_X_GRID_TYPE.Empty();
    m_X_GRID_CYCLE.SetText("");
    m_X_GRID_STYLE.Empty();
    m_X_SCALE_DIRECTION.Empty();
    m_X_GRID_ALIGNMENT.Empty();
    m_X_GRID_LEFT_SCALE.SetText("");
    m_X_GRID_RIGHT_SCALE.SetText("");
    m_X_GRID_SCALE_UNITS.Empty();
    m_LINE_PATTERN.Empty();
    m_LINE_WIDTH.SetText("");
    m_LINE_STYLE.Empty();
    m_LINE_COLOR.SetText("");
    m_X_GRID_DISPLAY.Empty();
    m_Y_GRID_DISPLAY.Empty();
    m_X_SCALE_DISPLAY.Empty();
    m_HV_DIGITAL_CURVE_ID.Empty();
    m_PPDM_DIGITAL_CURVE_ID.Empty();
    m_LITH_LOG_ID.Empty();
    m_ANNOTATION_GROUP_ID.Empty();
    m_DIR_SURVEY_ID.Empty();
    m_UWI.Empty();
    m_SCALE_CHANGES.Empty();
    m_POINT_INDICATOR.Empty();
    m_BACKUP_SCALE.Empty();
    m_SCALE_INTERVAL.SetText("");
    m_SCALE_START.SetText("");
    // Unlike the other numeric columns, BITMASK is not cleared but set to 5, written with its 0
    // decimals as the text "5".
    m_BITMASK.SetValue(5);
    m_LITHO_FACIES_ID.Empty();
    m_PERCENT_ID.Empty();
    m_GRAPHICS_ID.Empty();
    m_CORE_PLUG_DATA_ID.Empty();
    m_DIP_ID.Empty();
    m_X_GRID_LEFT_SCALE2.SetText("");
    m_X_GRID_RIGHT_SCALE2.SetText("");
    m_MULTI_ID.Empty();
    m_MDT_RUN_NO.SetText("");
    m_VISUAL_GROUP_ID.Empty();
    m_GENERIC_SYMBOL_ID.Empty();
    m_DISPLAY_SCALE_LINE.Empty();
    m_CORE_ANALYSIS_GROUP_ID.Empty();
    // Runs after the text was emptied, so it changes only how a later SetValue or Format writes
    // MDT_RUN_NO.
    m_MDT_RUN_NO.SetDecimals(0);
}
