// The rows of the table sets in the transfer archive, each in its table's
// archive order with its schema gates (the curve row and the layer row have
// files of their own).
#include <iterator>

#include "db/digitalcurvedigitset.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dirsurveypointset.h"
#include "db/dirsurveyset.h"
#include "db/logtrackset.h"
#include "db/percentset.h"
#include "db/projectset.h"
#include "db/transferrow.h"
#include "db/wellset.h"
#include "db/workscheduleset.h"

// The well row: columns every version has, then the gated ones, oldest gate first. Loading must
// meet the columns in exactly this order, so a new column goes at the end behind its own Since
// gate.
void CWellSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("UWI", m_UWI)
        .Text("STORAGE_UNITS", m_STORAGE_UNITS)
        .Text("AGENT", m_AGENT)
        .Text("LICENSEE", m_LICENSEE)
        .Text("OPERATOR", m_OPERATOR)
        .Text("SURFACE_LONGITUDE", m_SURFACE_LONGITUDE)
        .Text("SURFACE_LATITUDE", m_SURFACE_LATITUDE)
        .Text("SURFACE_NS", m_SURFACE_NS)
        .Text("SURFACE_EW", m_SURFACE_EW)
        .Text("BASE_LONGITUDE", m_BASE_LONGITUDE)
        .Text("BASE_LATITUDE", m_BASE_LATITUDE)
        .Text("BASE_NS", m_BASE_NS)
        .Text("BASE_EW", m_BASE_EW)
        .Text("TERMINATING_FORM", m_TERMINATING_FORM)
        .Text("CONFIDENTIAL_FORM", m_CONFIDENTIAL_FORM)
        .Text("ASSIGNED_FIELD", m_ASSIGNED_FIELD)
        .Numeric("CONF_INDEX_RATIO", m_CONF_INDEX_RATIO)
        .Numeric("CONF_INDEX_LEVEL", m_CONF_INDEX_LEVEL)
        .Numeric("WHIPSTOCK_DEPTH", m_WHIPSTOCK_DEPTH)
        .Text("WELL_NO", m_WELL_NO)
        .Text("WELL_NAME", m_WELL_NAME)
        .Text("WATER_DEPTH_REF", m_WATER_DEPTH_REF)
        .Numeric("WATER_DEPTH", m_WATER_DEPTH)
        .Numeric("TVD_DEPTH", m_TVD_DEPTH)
        .Date("SPUD_DATE", m_SPUD_DATE)
        .Text("SHORT_NAME", m_SHORT_NAME)
        .Date("RIG_RELEASE_DATE", m_RIG_RELEASE_DATE)
        .Numeric("REF_ELEV", m_REF_ELEV)
        .Text("PROVINCE_STATE", m_PROVINCE_STATE)
        .Text("PROPRIETARY_IND", m_PROPRIETARY_IND)
        .Numeric("PLUGBACK_DEPTH", m_PLUGBACK_DEPTH)
        .Text("PLOT_SYMBOL", m_PLOT_SYMBOL)
        .Text("DISTRICT", m_DISTRICT)
        .Text("DISCOVERY_IND", m_DISCOVERY_IND)
        .Text("DEVIATION_IND", m_DEVIATION_IND)
        .Text("COUNTY", m_COUNTY)
        .Text("COUNTRY", m_COUNTRY)
        .Text("CONFIDLTY_TYPE", m_CONFIDLTY_TYPE)
        .Date("CONFIDLTY_RM_DATE", m_CONFIDLTY_RM_DATE)
        .Text("CONFIDLTY_IND", m_CONFIDLTY_IND)
        .Text("PLOT_NAME", m_PLOT_NAME)
        .Text("ORIGINAL_UNITS", m_ORIGINAL_UNITS)
        .Text("LEASE_NUMBER", m_LEASE_NUMBER)
        .Text("LEASE_NAME", m_LEASE_NAME)
        .Numeric("KB_ELEV", m_KB_ELEV)
        .Text("INITIAL_CLASS", m_INITIAL_CLASS)
        .Text("HOLE_DIRECTION", m_HOLE_DIRECTION)
        .Numeric("GROUND_ELEV", m_GROUND_ELEV)
        .Text("GOVT_ASSIGN_NUMBER", m_GOVT_ASSIGN_NUMBER)
        .Text("GEOLOGIC_PROVINCE", m_GEOLOGIC_PROVINCE)
        .Date("FINAL_DRILL_DATE", m_FINAL_DRILL_DATE)
        .Text("FIELD_POOL_WILDCAT", m_FIELD_POOL_WILDCAT)
        .Text("FAULTED_IND", m_FAULTED_IND)
        .Text("ELEVATION_REF", m_ELEVATION_REF)
        .Numeric("DRILL_TOTAL_DEPTH", m_DRILL_TOTAL_DEPTH)
        .Text("DISTRICT_NUMBER", m_DISTRICT_NUMBER)
        .Numeric("CONFIDLTY_DEPTH", m_CONFIDLTY_DEPTH)
        .Numeric("CASING_FLANGE_ELEV", m_CASING_FLANGE_ELEV)
        .Numeric("CONFIDENCE_INDEX", m_CONFIDENCE_INDEX)
        .Text("CLASS", m_CLASS)
        .Numeric("CUT", m_CUT)
        .Numeric("FILL", m_FILL)
        .Numeric("KB_TO_GROUND", m_KB_TO_GROUND)
        .Numeric("STEEL_LINE_DEPTH", m_STEEL_LINE_DEPTH)
        .Numeric("STEEL_LINE_TVD", m_STEEL_LINE_TVD)
        .Numeric("LOGGER_DEPTH", m_LOGGER_DEPTH)
        .Numeric("LOGGER_TVD", m_LOGGER_TVD)
        .Text("REMARK", m_REMARK);
    // The well-name key check comes after the ungated columns and before the gated ones; when
    // storing it does nothing.
    row.CheckKey("Well Name", m_WELL_NAME);
    // If the set's version is 3.0, no WELL_STATUS is read and the member is left empty.
    row.Text("WELL_STATUS", m_WELL_STATUS, row.Since("3.1"));
    // One gate value serves the three columns that came with it.
    BOOL b71 = row.Since("7.1.0.0");
    row.Numeric("UTM_NORTH", m_UTM_NORTH, b71).Numeric("UTM_EAST", m_UTM_EAST, b71).Text("HOLE_ID", m_HOLE_ID, b71);
    BOOL b909 = row.Since("9.0.0.9");
    row.Text("ICP_LONGITUDE", m_ICP_LONGITUDE, b909)
        .Text("ICP_LATITUDE", m_ICP_LATITUDE, b909)
        .Text("ICP_NS", m_ICP_NS, b909)
        .Text("ICP_EW", m_ICP_EW, b909);
    row.Numeric("RIG_NO", m_RIG_NO, row.Since("10.0.0.0"));
    row.Text("SURFACE_LOCATION", m_SURFACE_LOCATION, row.Since("12.0.0.0"));
    // Storing ends here; what follows only adjusts a loaded row.
    if (!row.IsLoading()) return;
    // Trailing blanks are removed before the UWI and name are handed on: "AB12  " becomes "AB12",
    // the value later curve rows are checked against.
    m_UWI.TrimRight();
    m_WELL_NAME.TrimRight();
    // LoadRecord copies these back after AfterSerialize and gives them to the sets of later
    // records.
    m_strLoadedUWI = m_UWI;
    m_strLoadedWellName = m_WELL_NAME;
    // Each well date that ValidateTimestamp refuses becomes NULL.
    row.CheckDate(m_RIG_RELEASE_DATE);
    row.CheckDate(m_SPUD_DATE);
    row.CheckDate(m_CONFIDLTY_RM_DATE);
    row.CheckDate(m_FINAL_DRILL_DATE);
}

// The curve-scale row: ten columns and no gates.
void CDigitalCurveScaleSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("UWI", m_UWI)
        .Text("CURVE_ID", m_CURVE_ID)
        .Numeric("TOP_DEPTH", m_TOP_DEPTH)
        .Numeric("BOTTOM_DEPTH", m_BOTTOM_DEPTH)
        .Text("BACKUP_SCALE_TYPE", m_BACKUP_SCALE_TYPE)
        .Text("MATRIX", m_MATRIX)
        .Text("VERT_SCALE_RATIO", m_VERT_SCALE_RATIO)
        .Text("TRANSFORM_TYPE", m_TRANSFORM_TYPE)
        .Numeric("RIGHT_SCALE", m_RIGHT_SCALE)
        .Numeric("LEFT_SCALE", m_LEFT_SCALE);
    if (!row.IsLoading()) return;
    // The key check on CURVE_ID comes before the server-specific steps, which use the checked
    // text.
    row.CheckKey("Curve Scale Curve_ID", m_CURVE_ID);
    // Under "ORACLE", the curve ID is upper-cased before the lookup, the row's UWI must match the
    // last loaded well, and the row then takes that well's UWI.
    if (m_strDatabaseServer == "ORACLE") {
        m_CURVE_ID.MakeUpper();
        CheckLoadedWell(*this, m_UWI, "HV_DIGITAL_CURVE_SCALE");
        CDigitalCurveSet curves(m_pDatabase);
        // Looks up the curve by the upper-cased ID through a second set on the same connection.
        curves.m_strFilter = "ID = " + SqlQuote(m_CURVE_ID);
        curves.m_bFetchLongBinary = FALSE;
        curves.Open(CRecordset::snapshot, nullptr, CRecordset::none);
        // Only the missing case is recorded; this code never sets m_bCurveExists to TRUE.
        if (curves.IsEOF()) m_bCurveExists = FALSE;
        curves.Close();
        // Once CheckLoadedWell passes, the two UWIs differ at most in trailing blanks, so the
        // stored row takes the well's trimmed UWI.
        m_UWI = m_strLoadedUWI;
    }
}

// The directional survey point row: fifteen ungated columns, then MISRUN from 3.2 and POSX from
// 10.0.0.2.
void CDirSurveyPointSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("UWI", m_UWI)
        .Text("DIR_SURVEY_ID", m_DIR_SURVEY_ID)
        .Numeric("MEASURED_DEPTH", m_MEASURED_DEPTH)
        .Numeric("TV_DEPTH", m_TV_DEPTH)
        .Text("DERIVED_IND", m_DERIVED_IND)
        .Numeric("DEVIATION_N", m_DEVIATION_N)
        .Numeric("DEVIATION_E", m_DEVIATION_E)
        .Numeric("DEVIATION_ANGLE", m_DEVIATION_ANGLE)
        .Numeric("DEVIATION_AZIMUTH", m_DEVIATION_AZIMUTH)
        .Numeric("DOG_LEG_SERVERITY", m_DOG_LEG_SERVERITY)
        .Text("N_S_DIR", m_N_S_DIR)
        .Numeric("VERTICAL_SECTION", m_VERTICAL_SECTION)
        .Text("E_W_DIR", m_E_W_DIR)
        .Numeric("DISPLAY_DEPTH", m_DISPLAY_DEPTH)
        .Text("ALIGNMENT", m_ALIGNMENT);
    row.CheckKey("Dir SurveyPoint Survey ID", m_DIR_SURVEY_ID);
    row.Text("MISRUN", m_MISRUN, row.Since("3.2"));
    row.Numeric("POSX", m_POSX, row.Since("10.0.0.2"));
    // Column names stay in archive order, with nothing moved. The map gets this row's texts,
    // numeric columns included as their text.
    row.FillColumnMap();
}

// The work-schedule row: nine columns and no gates; both dates are checked after reading.
void CWorkScheduleSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("UWI", m_UWI)
        .Text("OBJ_TYPE", m_OBJ_TYPE)
        .Numeric("TOP_DEPTH", m_TOP_DEPTH)
        .Numeric("BASE_DEPTH", m_BASE_DEPTH)
        .Date("START_DATE", m_START_DATE)
        .Date("END_DATE", m_END_DATE)
        .Text("CONTRACTOR", m_CONTRACTOR)
        .Text("WORKER", m_WORKER)
        .Text("REMARK", m_REMARK);
    row.CheckKey("Work Type", m_OBJ_TYPE);
    row.CheckDate(m_START_DATE);
    row.CheckDate(m_END_DATE);
}

void CProjectSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    // The three dates travel after the texts.
    row.Text("ID", m_ID)
        .Text("OBJ_TYPE", m_OBJ_TYPE)
        .Text("REMARK", m_REMARK)
        .Text("CREATOR", m_CREATOR)
        .Text("CLIENT", m_CLIENT)
        .Text("CLIENT_CONTACT_1", m_CLIENT_CONTACT_1)
        .Text("CLIENT_CONTACT_2", m_CLIENT_CONTACT_2)
        .Text("CONTRACTOR", m_CONTRACTOR)
        .Text("CONTRACTOR_CONTACT_1", m_CONTRACTOR_CONTACT_1)
        .Text("CONTRACTOR_CONTACT_2", m_CONTRACTOR_CONTACT_2)
        .Text("PRIMARY_UWI", m_PRIMARY_UWI)
        .Text("MEASURE_UNITS", m_MEASURE_UNITS)
        .Text("INPUT_LITH_TP_ID", m_INPUT_LITH_TP_ID)
        .Text("OUTPUT_LITH_TP_ID", m_OUTPUT_LITH_TP_ID)
        .Date("CREATION_DATE", m_CREATION_DATE)
        .Date("START_DATE", m_START_DATE)
        .Date("END_DATE", m_END_DATE);
    // Unlike DoFieldExchange, the archive puts SURVEY_SYS and TP_NAME after the three dates, each
    // behind its gate.
    row.CheckKey("Project ID", m_ID);
    row.Text("SURVEY_SYS", m_SURVEY_SYS, row.Since("3.2"));
    row.Text("TP_NAME", m_TP_NAME, row.Since("12.0.0.0"));
    // A loaded row keeps the dates read from the archive in place of the constructor's today; each
    // invalid date becomes NULL.
    row.CheckDate(m_CREATION_DATE);
    row.CheckDate(m_START_DATE);
    row.CheckDate(m_END_DATE);
}

// texts and targets pair by index, and the loop runs over the length of texts, so both lists must
// keep the same members in the same order.
BOOL CProjectSet::CopyFieldsTo(CProjectSet& other) {
    CString* texts[] = {&m_ID,
                        &m_OBJ_TYPE,
                        &m_REMARK,
                        &m_CREATOR,
                        &m_CLIENT,
                        &m_CLIENT_CONTACT_1,
                        &m_CLIENT_CONTACT_2,
                        &m_CONTRACTOR,
                        &m_CONTRACTOR_CONTACT_1,
                        &m_CONTRACTOR_CONTACT_2,
                        &m_PRIMARY_UWI,
                        &m_MEASURE_UNITS,
                        &m_INPUT_LITH_TP_ID,
                        &m_OUTPUT_LITH_TP_ID};
    CString* targets[] = {&other.m_ID,
                          &other.m_OBJ_TYPE,
                          &other.m_REMARK,
                          &other.m_CREATOR,
                          &other.m_CLIENT,
                          &other.m_CLIENT_CONTACT_1,
                          &other.m_CLIENT_CONTACT_2,
                          &other.m_CONTRACTOR,
                          &other.m_CONTRACTOR_CONTACT_1,
                          &other.m_CONTRACTOR_CONTACT_2,
                          &other.m_PRIMARY_UWI,
                          &other.m_MEASURE_UNITS,
                          &other.m_INPUT_LITH_TP_ID,
                          &other.m_OUTPUT_LITH_TP_ID};
    // A NULL source column gives an empty text rather than the member's leftover value.
    for (size_t i = 0; i < std::size(texts); ++i) *targets[i] = IsFieldNull(texts[i]) ? CString() : *texts[i];
    // The dates, SURVEY_SYS and TP_NAME are copied as they stand, without a NULL check.
    other.m_CREATION_DATE = m_CREATION_DATE;
    other.m_START_DATE = m_START_DATE;
    other.m_END_DATE = m_END_DATE;
    other.m_SURVEY_SYS = m_SURVEY_SYS;
    other.m_TP_NAME = m_TP_NAME;
    return TRUE;
}

void CLogTrackSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("PRJ_ID", m_PRJ_ID)
        .Text("LOG_CONFIG_ID", m_LOG_CONFIG_ID)
        .Text("ID", m_ID)
        .Text("REMARK", m_REMARK)
        .Numeric("SEQ_NO", m_SEQ_NO)
        .Numeric("ORIGIN_X", m_ORIGIN_X)
        .Numeric("ORIGIN_Y", m_ORIGIN_Y)
        .Numeric("WIDTH", m_WIDTH)
        .Numeric("LENGTH", m_LENGTH)
        .Numeric("DEPTH_OFFSET", m_DEPTH_OFFSET)
        .Numeric("FG_COLOR", m_FG_COLOR)
        .Numeric("BG_COLOR", m_BG_COLOR)
        .Text("DISPLAY", m_DISPLAY)
        .Text("ACTIVE_LAYER_ID", m_ACTIVE_LAYER_ID)
        .Text("HEADER_LINE_1", m_HEADER_LINE_1)
        .Text("FMT_HEADER_LINE_1", m_FMT_HEADER_LINE_1)
        .Text("HEADER_LINE_2", m_HEADER_LINE_2)
        .Text("FMT_HEADER_LINE_2", m_FMT_HEADER_LINE_2)
        .Text("HEADER_LINE_3", m_HEADER_LINE_3)
        .Text("FMT_HEADER_LINE_3", m_FMT_HEADER_LINE_3);
    row.CheckKey("TRACK ID", m_ID);
    row.CheckKey("TRACK PRJ_ID", m_PRJ_ID);
    row.CheckKey("Track Log Config", m_LOG_CONFIG_ID);
    BOOL b33 = row.Since("3.3");
    // An archive written at 3.2 has no border columns, so both borders load as "Y".
    row.Text("LEFT_BORDER", m_LEFT_BORDER, b33, "Y").Text("RIGHT_BORDER", m_RIGHT_BORDER, b33, "Y");
    row.Text("SHOW_HEADER_BORDER", m_SHOW_HEADER_BORDER, row.Since("10.0.0.11"), "Y");
    // The name list puts DEPTH_OFFSET right after FMT_HEADER_LINE_3 instead of between LENGTH and
    // FG_COLOR; the three border flags follow it.
    row.FillColumnMap("DEPTH_OFFSET", "FMT_HEADER_LINE_3");
}

void CDirSurveySet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("UWI", m_UWI)
        .Text("ID", m_ID)
        .Text("SURVEY_COMPANY", m_SURVEY_COMPANY)
        .Text("DIRECTIONAL_DRILLER", m_DIRECTIONAL_DRILLER)
        .Text("MWD_HAND", m_MWD_HAND)
        .Text("SURVEY_TYPE", m_SURVEY_TYPE)
        .Text("SURVEY_MODE", m_SURVEY_MODE)
        .Date("SURVEY_DATE", m_SURVEY_DATE)
        .Text("CALCULATION_METHOD", m_CALCULATION_METHOD)
        .Numeric("VERT_SECTION_PLANE", m_VERT_SECTION_PLANE)
        .Numeric("KICK_OFF_DEPTH", m_KICK_OFF_DEPTH)
        .Numeric("KICK_OFF_TVD", m_KICK_OFF_TVD)
        .Text("KICK_OFF_LONGITUDE", m_KICK_OFF_LONGITUDE)
        .Text("KICK_OFF_LATITUDE", m_KICK_OFF_LATITUDE)
        .Text("KICK_OFF_NS", m_KICK_OFF_NS)
        .Text("KICK_OFF_EW", m_KICK_OFF_EW)
        .Numeric("TIE_IN_DEPTH", m_TIE_IN_DEPTH)
        .Numeric("TIE_IN_TVD", m_TIE_IN_TVD)
        .Text("TIE_IN_LONGITUDE", m_TIE_IN_LONGITUDE)
        .Text("TIE_IN_LATITUDE", m_TIE_IN_LATITUDE)
        .Text("TIE_IN_NS", m_TIE_IN_NS)
        .Text("TIE_IN_EW", m_TIE_IN_EW)
        .Text("REMARK", m_REMARK);
    row.CheckKey("Dir Survey", m_ID);
    BOOL b32 = row.Since("3.2");
    row.Numeric("KICKOFF_INC", m_KICKOFF_INC, b32)
        .Numeric("KICKOFF_AZ", m_KICKOFF_AZ, b32)
        .Numeric("KICKOFF_E", m_KICKOFF_E, b32)
        .Numeric("KICKOFF_N", m_KICKOFF_N, b32)
        .Numeric("KICKOFF_VSEC", m_KICKOFF_VSEC, b32)
        .Numeric("KICKOFF_DOGLEG", m_KICKOFF_DOGLEG, b32)
        .Numeric("TIEIN_DOGLEG", m_TIEIN_DOGLEG, b32)
        .Numeric("TIEIN_VSEC", m_TIEIN_VSEC, b32)
        .Numeric("TIEIN_N", m_TIEIN_N, b32)
        .Numeric("TIEIN_E", m_TIEIN_E, b32)
        .Numeric("TIEIN_AZ", m_TIEIN_AZ, b32)
        .Numeric("TIEIN_INC", m_TIEIN_INC, b32)
        .Numeric("DLSC", m_DLSC, b32)
        .Text("TVD_ID", m_TVD_ID, b32);
    BOOL b325 = row.Since("3.2.5");
    row.Text("USER_CALC", m_USER_CALC, b325)
        .Text("USER_CALC_METHOD", m_USER_CALC_METHOD, b325)
        .Text("USER_CALC_FROM", m_USER_CALC_FROM, b325);
    row.Text("PROGNOSIS", m_PROGNOSIS, row.Since("12.0.0.0"), "N");
    // SURVEY_DATE is the only date, and an invalid one becomes NULL.
    row.CheckDate(m_SURVEY_DATE);
}

void CDigitalCurveDigitSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    // The digits row: three texts, then the whole binary through the archive helpers.
    row.Text("UWI", m_UWI).Text("CURVE_ID", m_CURVE_ID).Numeric("SEQ_NO", m_SEQ_NO).Binary("DIGITS", m_DIGITS);
    if (!row.IsLoading()) return;
    // A missing handle or a length of 0 counts as empty and is stored as NULL. Either way the
    // field is marked dirty, so Update writes it.
    BOOL bEmpty = m_DIGITS.m_hData == nullptr || m_DIGITS.m_dwDataLength == 0;
    SetFieldNull(&m_DIGITS, bEmpty);
    SetFieldDirty(&m_DIGITS);
    // Upper-cased under "ORACLE" in the same way as the curve-scale row's CURVE_ID.
    if (m_strDatabaseServer == "ORACLE") m_CURVE_ID.MakeUpper();
}

// The percent row: five columns in the order the set selects them, with no gates, key checks or
// date checks.
void CPercentSet::Serialize(CArchive& ar) {
    CTransferRow row(ar, *this);
    row.Text("ID", m_ID)
        .Text("UWI", m_UWI)
        .Numeric("TOP_DEPTH", m_TOP_DEPTH)
        .Numeric("BASE_DEPTH", m_BASE_DEPTH)
        .Numeric("PCTVAL", m_PCTVAL);
}
