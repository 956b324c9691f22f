// The twelve well-database tables with their columns as the recordsets bind
// them, in binding order: the one list that the schema tests (what the
// servers hold) and the recordset tests (what the sets bind) check against.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace dbtest {

// Kinds: t text 255, T text 40000, s text read back verbatim (DATASET), nD
// numeric text of D decimals, d date, b long binary.
struct TableColumns {
  // Name of the database table.
  const char* table;
  const char* set;  // the recordset class over the table
  // Space-separated NAME:kind tokens; each piece ends in a space, so adjacent literals join
  // without running names together.
  const char* columns;
};

// Declared inline so that every test file including this header shares one array, whose entry
// order is the order in which the tests walk the tables.
inline const TableColumns kBoundColumns[] = {
    {"HV_WELL", "CWellSet",
     "UWI:t STORAGE_UNITS:t AGENT:t LICENSEE:t OPERATOR:t "
     "SURFACE_LONGITUDE:t SURFACE_LATITUDE:t SURFACE_NS:t SURFACE_EW:t "
     "BASE_LONGITUDE:t BASE_LATITUDE:t BASE_NS:t BASE_EW:t "
     "TERMINATING_FORM:t CONFIDENTIAL_FORM:t ASSIGNED_FIELD:t "
     "CONF_INDEX_RATIO:n0 CONF_INDEX_LEVEL:n0 WHIPSTOCK_DEPTH:n0 "
     "WELL_NO:t WELL_NAME:t WATER_DEPTH_REF:t WATER_DEPTH:n0 "
     "TVD_DEPTH:n2 SPUD_DATE:d SHORT_NAME:t RIG_RELEASE_DATE:d "
     "REF_ELEV:n0 PROVINCE_STATE:t PROPRIETARY_IND:t PLUGBACK_DEPTH:n0 "
     "PLOT_SYMBOL:t DISTRICT:t DISCOVERY_IND:t DEVIATION_IND:t COUNTY:t "
     "COUNTRY:t CONFIDLTY_TYPE:t CONFIDLTY_RM_DATE:d CONFIDLTY_IND:t "
     "PLOT_NAME:t ORIGINAL_UNITS:t LEASE_NUMBER:t LEASE_NAME:t "
     "KB_ELEV:n0 INITIAL_CLASS:t HOLE_DIRECTION:t GROUND_ELEV:n0 "
     "GOVT_ASSIGN_NUMBER:t GEOLOGIC_PROVINCE:t FINAL_DRILL_DATE:d "
     "FIELD_POOL_WILDCAT:t FAULTED_IND:t ELEVATION_REF:t "
     "DRILL_TOTAL_DEPTH:n2 DISTRICT_NUMBER:t CONFIDLTY_DEPTH:n0 "
     "CASING_FLANGE_ELEV:n0 CONFIDENCE_INDEX:n0 CLASS:t CUT:n0 FILL:n0 "
     "KB_TO_GROUND:n0 STEEL_LINE_DEPTH:n2 STEEL_LINE_TVD:n2 "
     "LOGGER_DEPTH:n2 LOGGER_TVD:n2 REMARK:T WELL_STATUS:t UTM_NORTH:n2 "
     "UTM_EAST:n2 HOLE_ID:t ICP_LONGITUDE:t ICP_LATITUDE:t ICP_NS:t "
     "ICP_EW:t RIG_NO:n0 SURFACE_LOCATION:t "},
    {"HV_DIGITAL_CURVE", "CDigitalCurveSet",
     "UWI:t ID:t UNITS:t DEPTH_UNITS:t NULL_VALUE:n5 REMARK:t DIGITS:b "},
    {"HV_DIGITAL_CURVE_SCALE", "CDigitalCurveScaleSet",
     "UWI:t CURVE_ID:t TOP_DEPTH:n5 BOTTOM_DEPTH:n5 BACKUP_SCALE_TYPE:t "
     "MATRIX:t VERT_SCALE_RATIO:t TRANSFORM_TYPE:t LEFT_SCALE:n5 "
     "RIGHT_SCALE:n5 "},
    {"HV_DIRECTIONAL_SURVEY_POINT", "CDirSurveyPointSet",
     "UWI:t DIR_SURVEY_ID:t MEASURED_DEPTH:n2 TV_DEPTH:n2 DERIVED_IND:t "
     "DEVIATION_N:n2 DEVIATION_E:n2 DEVIATION_ANGLE:n6 "
     "DEVIATION_AZIMUTH:n6 DOG_LEG_SERVERITY:n2 N_S_DIR:t "
     "VERTICAL_SECTION:n2 E_W_DIR:t DISPLAY_DEPTH:n2 ALIGNMENT:t "
     "MISRUN:t POSX:n2 "},
    {"HV_WORK_SCHEDULE", "CWorkScheduleSet",
     "UWI:t OBJ_TYPE:t TOP_DEPTH:n0 BASE_DEPTH:n0 START_DATE:d "
     "END_DATE:d CONTRACTOR:t WORKER:t REMARK:t "},
    {"HV_PROJECT", "CProjectSet",
     "ID:t OBJ_TYPE:t REMARK:t CREATOR:t CREATION_DATE:d START_DATE:d "
     "END_DATE:d CLIENT:t CLIENT_CONTACT_1:t CLIENT_CONTACT_2:t "
     "CONTRACTOR:t CONTRACTOR_CONTACT_1:t CONTRACTOR_CONTACT_2:t "
     "PRIMARY_UWI:t MEASURE_UNITS:t INPUT_LITH_TP_ID:t "
     "OUTPUT_LITH_TP_ID:t SURVEY_SYS:t TP_NAME:t "},
    {"HV_LOG_TRACK", "CLogTrackSet",
     "PRJ_ID:t LOG_CONFIG_ID:t ID:t REMARK:t SEQ_NO:n0 ORIGIN_X:n0 "
     "ORIGIN_Y:n0 WIDTH:n2 LENGTH:n2 DEPTH_OFFSET:n2 FG_COLOR:n0 "
     "BG_COLOR:n0 DISPLAY:t ACTIVE_LAYER_ID:t HEADER_LINE_1:t "
     "FMT_HEADER_LINE_1:t HEADER_LINE_2:t FMT_HEADER_LINE_2:t "
     "HEADER_LINE_3:t FMT_HEADER_LINE_3:t LEFT_BORDER:t RIGHT_BORDER:t "
     "SHOW_HEADER_BORDER:t "},
    {"HV_LOG_LAYER", "CLogLayerSet",
     "PRJ_ID:t LOG_CONFIG_ID:t TRACK_ID:t ID:t REMARK:t OBJ_TYPE:n0 "
     "DATASET:s SEQ_NO:n0 FG_COLOR:n0 BG_COLOR:n0 DISPLAY:t "
     "DISPLAY_FORMAT:n0 DEPTH_OFFSET:n2 MEASURE_UNITS:t Y_GRID_STYLE:t "
     "Y_SCALE_DIRECTION:t Y_GRID_ALIGNMENT:t X_INC_CYCLE:n0 "
     "X_MINOR_CYCLE:n0 X_MAJOR_CYCLE:n0 X_GRID_TYPE:t X_GRID_CYCLE:n0 "
     "X_GRID_STYLE:t X_SCALE_DIRECTION:t X_GRID_ALIGNMENT:t "
     "X_GRID_LEFT_SCALE:n5 X_GRID_RIGHT_SCALE:n5 X_GRID_SCALE_UNITS:t "
     "LINE_PATTERN:t LINE_WIDTH:n2 LINE_STYLE:t LINE_COLOR:n0 "
     "X_GRID_DISPLAY:t Y_GRID_DISPLAY:t X_SCALE_DISPLAY:t "
     "HV_DIGITAL_CURVE_ID:t PPDM_DIGITAL_CURVE_ID:t LITH_LOG_ID:t "
     "ANNOTATION_GROUP_ID:t DIR_SURVEY_ID:t UWI:t SCALE_CHANGES:t "
     "POINT_INDICATOR:t BACKUP_SCALE:t SCALE_INTERVAL:n3 SCALE_START:n3 "
     "BITMASK:n0 LITHO_FACIES_ID:t PERCENT_ID:t GRAPHICS_ID:t "
     "CORE_PLUG_DATA_ID:t DIP_ID:t X_GRID_LEFT_SCALE2:n5 "
     "X_GRID_RIGHT_SCALE2:n5 MULTI_ID:t MDT_RUN_NO:n0 VISUAL_GROUP_ID:t "
     "GENERIC_SYMBOL_ID:t DISPLAY_SCALE_LINE:t CORE_ANALYSIS_GROUP_ID:t "},
    {"HV_DIRECTIONAL_SURVEY", "CDirSurveySet",
     "UWI:t ID:t SURVEY_COMPANY:t DIRECTIONAL_DRILLER:t MWD_HAND:t "
     "SURVEY_TYPE:t SURVEY_MODE:t SURVEY_DATE:d CALCULATION_METHOD:t "
     "VERT_SECTION_PLANE:n2 KICK_OFF_DEPTH:n2 KICK_OFF_TVD:n2 "
     "KICK_OFF_LONGITUDE:t KICK_OFF_LATITUDE:t KICK_OFF_NS:t "
     "KICK_OFF_EW:t TIE_IN_DEPTH:n2 TIE_IN_TVD:n2 TIE_IN_LONGITUDE:t "
     "TIE_IN_LATITUDE:t TIE_IN_NS:t TIE_IN_EW:t REMARK:T KICKOFF_INC:n5 "
     "KICKOFF_AZ:n5 KICKOFF_E:n5 KICKOFF_N:n5 KICKOFF_VSEC:n5 "
     "KICKOFF_DOGLEG:n5 TIEIN_DOGLEG:n5 TIEIN_VSEC:n5 TIEIN_N:n5 "
     "TIEIN_E:n5 TIEIN_AZ:n5 TIEIN_INC:n5 DLSC:n5 TVD_ID:t USER_CALC:t "
     "USER_CALC_METHOD:t USER_CALC_FROM:t PROGNOSIS:t "},
    {"HV_DIGITAL_CURVE_DIGIT", "CDigitalCurveDigitSet",
     "UWI:t CURVE_ID:t SEQ_NO:n0 DIGITS:b "},
    {"HV_PERCENT_LAYER", "CPercentSet",
     "ID:t UWI:t TOP_DEPTH:n2 BASE_DEPTH:n2 PCTVAL:n0 "},
    {"HV_SYSTEM_SETUP", "CSystemSetupSet",
     "HVDM_VERSION_NO:t INSTALL_DATE:d INSTALL_SITE:t INSTALL_STATUS:t "
     "MEASURE_UNITS:t STATION_ID:t "},
};

// One parsed column token.
struct BoundColumn {
  std::string name;
  // The letter after the colon, one of the kinds listed above.
  char kind;
  // ParseColumns sets this to 0 for every kind other than 'n'.
  int decimals;  // numeric text only
};

// Splits the column string on whitespace and each token at its first colon; "DEPTH_OFFSET:n2"
// becomes {"DEPTH_OFFSET", 'n', 2} and "UWI:t" becomes {"UWI", 't', 0}.
inline std::vector<BoundColumn> ParseColumns(const char* columns) {
  std::vector<BoundColumn> out;
  std::istringstream in(columns);
  std::string tok;
  // Stream extraction skips runs of whitespace, so the trailing space yields no empty token.
  while (in >> tok) {
    size_t colon = tok.find(':');
    // Only the single character after the colon is the kind; anything after it is read only for
    // 'n'.
    char kind = tok[colon + 1];
    // The digits after "n" are read by std::stoi, so "n10" gives 10; with no digits, stoi throws
    // std::invalid_argument.
    int decimals = kind == 'n' ? std::stoi(tok.substr(colon + 2)) : 0;
    // The name is everything before the colon.
    out.push_back({tok.substr(0, colon), kind, decimals});
  }
  // Columns come out in input order, which is the binding order the tests compare against.
  return out;
}

}  // namespace dbtest
