// The log layer row in the transfer archive: sixty columns behind seventeen
// schema gates, and three values that a load from an older database derives
// (the scale interval, the bit mask and, for one object type, the colour).
#include "afx/app.h"
#include "db/loglayerset.h"
#include "db/projectset.h"
#include "db/transferrow.h"

namespace {

// The layer object types whose bit mask depends on a horizontal log, for
// databases of versions 5.0 to 8.0.
BOOL IsHorizontalMaskType(const CString& strObjType) {
    // Matched against OBJ_TYPE's text exactly, so a type written differently, such as "3.0",
    // matches no entry.
    static const char* const kTypes[] = {"3",  "4",  "6",  "9",  "12", "13", "14", "15", "16", "17", "18", "19", "21",
                                         "22", "23", "24", "26", "31", "32", "33", "34", "35", "36", "37", "38", "39",
                                         "40", "41", "42", "43", "44", "45", "48", "50", "51", "52", "53", "54", "55",
                                         "56", "57", "59", "60", "61", "62", "63", "64", "65", "66"};
    for (const char* t : kTypes)
        if (strObjType == t) return TRUE;
    return FALSE;
}

// The scale interval of databases before 3.3: by the units the settings
// name for the database.
CString DefaultScaleInterval() {
    // With no application object the settings are not read and the name counts as METRIC, giving
    // "50".
    CWinApp* app = AfxGetApp();
    CString name = app != nullptr ? app->GetProfileString("General", "Database Name", "METRIC") : CString("METRIC");
    // Upper-cased so the match ignores case. A setting of "Imperial feet" becomes "IMPERIAL FEET",
    // contains IMPERIAL and yields "200"; any name without it, the default included, yields "50".
    name.MakeUpper();
    return name.Find("IMPERIAL") >= 0 ? "200" : "50";
}

}  // namespace

// One CTransferRow drives both directions, so each column call either writes the field or reads it
// back, and the order of the calls is the order in which the columns travel.
void CLogLayerSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    const BOOL bLoading = row.IsLoading();
    row.Text("PRJ_ID", m_PRJ_ID)
        .Text("LOG_CONFIG_ID", m_LOG_CONFIG_ID)
        .Text("TRACK_ID", m_TRACK_ID)
        .Text("ID", m_ID)
        .Text("REMARK", m_REMARK)
        .Numeric("OBJ_TYPE", m_OBJ_TYPE)
        .Numeric("DATASET", m_DATASET)
        .Numeric("SEQ_NO", m_SEQ_NO)
        .Numeric("FG_COLOR", m_FG_COLOR)
        .Numeric("BG_COLOR", m_BG_COLOR)
        .Text("DISPLAY", m_DISPLAY)
        .Numeric("DISPLAY_FORMAT", m_DISPLAY_FORMAT)
        .Numeric("DEPTH_OFFSET", m_DEPTH_OFFSET)
        .Text("MEASURE_UNITS", m_MEASURE_UNITS)
        .Text("Y_GRID_STYLE", m_Y_GRID_STYLE)
        .Text("Y_SCALE_DIRECTION", m_Y_SCALE_DIRECTION)
        .Text("Y_GRID_ALIGNMENT", m_Y_GRID_ALIGNMENT)
        .Numeric("X_INC_CYCLE", m_X_INC_CYCLE)
        .Numeric("X_MINOR_CYCLE", m_X_MINOR_CYCLE)
        .Numeric("X_MAJOR_CYCLE", m_X_MAJOR_CYCLE)
        .Text("X_GRID_TYPE", m_X_GRID_TYPE)
        .Numeric("X_GRID_CYCLE", m_X_GRID_CYCLE)
        .Text("X_GRID_STYLE", m_X_GRID_STYLE)
        .Text("X_SCALE_DIRECTION", m_X_SCALE_DIRECTION)
        .Text("X_GRID_ALIGNMENT", m_X_GRID_ALIGNMENT)
        .Numeric("X_GRID_LEFT_SCALE", m_X_GRID_LEFT_SCALE)
        .Numeric("X_GRID_RIGHT_SCALE", m_X_GRID_RIGHT_SCALE)
        .Text("X_GRID_SCALE_UNITS", m_X_GRID_SCALE_UNITS)
        .Text("LINE_PATTERN", m_LINE_PATTERN)
        .Numeric("LINE_WIDTH", m_LINE_WIDTH)
        .Text("LINE_STYLE", m_LINE_STYLE)
        .Numeric("LINE_COLOR", m_LINE_COLOR)
        .Text("X_GRID_DISPLAY", m_X_GRID_DISPLAY)
        .Text("Y_GRID_DISPLAY", m_Y_GRID_DISPLAY)
        .Text("X_SCALE_DISPLAY", m_X_SCALE_DISPLAY)
        .Text("HV_DIGITAL_CURVE_ID", m_HV_DIGITAL_CURVE_ID)
        .Text("PPDM_DIGITAL_CURVE_ID", m_PPDM_DIGITAL_CURVE_ID)
        .Text("LITH_LOG_ID", m_LITH_LOG_ID)
        .Text("ANNOTATION_GROUP_ID", m_ANNOTATION_GROUP_ID)
        .Text("DIR_SURVEY_ID", m_DIR_SURVEY_ID)
        .Text("UWI", m_UWI);
    // The key checks follow the key columns, so on loading they see the values just read from the
    // archive.
    row.CheckKey("LAYER Curve ID", m_HV_DIGITAL_CURVE_ID);
    row.CheckKey("LAYER ID", m_ID);
    row.CheckKey("LAYER TRACK_ID", m_TRACK_ID);
    row.CheckKey("LAYER PRJ_ID", m_PRJ_ID);
    row.CheckKey("LAYER Log Config", m_LOG_CONFIG_ID);

    row.Text("SCALE_CHANGES", m_SCALE_CHANGES, row.Since("3.2"), "Y");
    BOOL b33 = row.Since("3.3");
    row.Text("POINT_INDICATOR", m_POINT_INDICATOR, b33)
        .Text("BACKUP_SCALE", m_BACKUP_SCALE, b33, "N")
        .Numeric("SCALE_INTERVAL", m_SCALE_INTERVAL, b33, b33 ? "" : DefaultScaleInterval().GetString())
        .Numeric("SCALE_START", m_SCALE_START, b33, "0");
    BOOL b50 = row.Since("5.0");
    row.Numeric("BITMASK", m_BITMASK, b50);
    if (bLoading) {
        const CString& objType = m_OBJ_TYPE.m_strText;
        if (!b50)
            m_BITMASK.SetValue(IsHorizontalLog() ? (objType == "1" ? 5 : 6) : (objType == "1" ? 4 : 5));
        else if (CompareVersion("8.0.0.0", "<="))
            m_BITMASK.SetValue(IsHorizontalMaskType(objType) && IsHorizontalLog() ? 2 : 1);
    }
    row.Text("LITHO_FACIES_ID", m_LITHO_FACIES_ID, row.Since("5.2"));
    row.Text("PERCENT_ID", m_PERCENT_ID, row.Since("5.2.0"));
    row.Text("GRAPHICS_ID", m_GRAPHICS_ID, row.Since("6.0"));
    row.Text("CORE_PLUG_DATA_ID", m_CORE_PLUG_DATA_ID, row.Since("7.1"));
    row.Text("DIP_ID", m_DIP_ID, row.Since("9.0"));
    BOOL b90 = row.Since("9.0");
    row.Numeric("X_GRID_LEFT_SCALE2", m_X_GRID_LEFT_SCALE2, b90).Numeric("X_GRID_RIGHT_SCALE2", m_X_GRID_RIGHT_SCALE2, b90);
    // MDT_RUN_NO travels before MULTI_ID.
    row.Numeric("MDT_RUN_NO", m_MDT_RUN_NO, row.Since("9.0.0.5"));
    row.Text("MULTI_ID", m_MULTI_ID, row.Since("9.0.0.8"));
    row.Text("VISUAL_GROUP_ID", m_VISUAL_GROUP_ID, row.Since("10.0.0.6"));
    row.Text("GENERIC_SYMBOL_ID", m_GENERIC_SYMBOL_ID, row.Since("10.0.0.4"));
    row.Text("DISPLAY_SCALE_LINE", m_DISPLAY_SCALE_LINE, row.Since("10.0.0.13"), "Y");
    row.Text("CORE_ANALYSIS_GROUP_ID", m_CORE_ANALYSIS_GROUP_ID, row.Since("2015.0.0.0"));
    if (bLoading && CompareVersion("11.0.0.0", "<") && m_OBJ_TYPE.m_strText == "26") m_FG_COLOR.SetValue(11);
    row.FillColumnMap();
}

// Opens a CProjectSet snapshot on the same database on every call, so each derived mask costs one
// query.
BOOL CLogLayerSet::IsHorizontalLog() {
    CProjectSet log(m_pDatabase);
    log.m_strFilter = "ID =" + SqlQuote(m_PRJ_ID);
    log.Open(CRecordset::snapshot, nullptr, CRecordset::none);
    // No matching project row gives FALSE; the type is compared ignoring case, so "HORZ" also
    // counts.
    BOOL bHorizontal = !log.IsEOF() && log.m_OBJ_TYPE.CompareNoCase("horz") == 0;
    log.Close();
    return bHorizontal;
}
