/*
 * Binds one row of the HV_WELL table to member fields through ODBC record field exchange, and
 * gives the set its key, display name and two column captions. The constructor gives most numeric
 * columns a starting value of -1 and sets their decimals before any row is read. DoFieldExchange
 * then moves each column in turn between the row and its member: text through RFX_Text, numbers
 * through RFX_NumericText and dates through RFX_Date. BuildKeyFilter and GetKeyText both rest on
 * UWI, the one column this set uses as its key.
 */
#include "db/wellset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CWellSet, CExtRecordset)

CString WellStorageUnit(const CString& strStorageUnits) {
    // Only the first character counts: "metric" gives "M", "imperial" or "Imperial" gives "FT",
    // and an empty string gives an empty result.
    CString unit = strStorageUnits.Left(1);
    // Both cases are tested before upper-casing; any other first letter is kept and only
    // upper-cased, so "m" becomes "M".
    if (unit == "i" || unit == "I") unit = "FT";
    unit.MakeUpper();
    return unit;
}

CWellSet::CWellSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    // Numeric columns that start at -1, all from one value of 0 decimals.
    CNumericText minusOne;
    // Twenty columns below are copied from this one value; m_UTM_NORTH, m_UTM_EAST and m_RIG_NO
    // are left as CNumericText constructs them.
    minusOne.SetValue(-1.0);
    m_CONF_INDEX_RATIO = minusOne;
    m_CONF_INDEX_LEVEL = minusOne;
    m_WHIPSTOCK_DEPTH = minusOne;
    m_WATER_DEPTH = minusOne;
    m_TVD_DEPTH = minusOne;
    m_REF_ELEV = minusOne;
    m_PLUGBACK_DEPTH = minusOne;
    m_KB_ELEV = minusOne;
    m_GROUND_ELEV = minusOne;
    m_DRILL_TOTAL_DEPTH = minusOne;
    m_CONFIDLTY_DEPTH = minusOne;
    m_CASING_FLANGE_ELEV = minusOne;
    m_CONFIDENCE_INDEX = minusOne;
    m_CUT = minusOne;
    m_FILL = minusOne;
    m_KB_TO_GROUND = minusOne;
    m_STEEL_LINE_DEPTH = minusOne;
    m_STEEL_LINE_TVD = minusOne;
    m_LOGGER_DEPTH = minusOne;
    m_LOGGER_TVD = minusOne;
    // Two decimals go to the six depth and TVD columns and the two UTM coordinates; the other
    // numeric columns keep the decimals they already have.
    m_TVD_DEPTH.SetDecimals(2);
    m_DRILL_TOTAL_DEPTH.SetDecimals(2);
    m_STEEL_LINE_DEPTH.SetDecimals(2);
    m_STEEL_LINE_TVD.SetDecimals(2);
    m_LOGGER_DEPTH.SetDecimals(2);
    m_LOGGER_TVD.SetDecimals(2);
    m_UTM_NORTH.SetDecimals(2);
    m_UTM_EAST.SetDecimals(2);
    // Value-initialised, so every part of each date, year included, starts at zero until a row is
    // fetched.
    m_SPUD_DATE = TIMESTAMP_STRUCT{};
    m_RIG_RELEASE_DATE = TIMESTAMP_STRUCT{};
    m_CONFIDLTY_RM_DATE = TIMESTAMP_STRUCT{};
    m_FINAL_DRILL_DATE = TIMESTAMP_STRUCT{};
    // Must equal the number of RFX calls in DoFieldExchange, 78 here; adding or removing a column
    // means changing both in step.
    m_nFields = 78;
}

CWellSet::~CWellSet() = default;

CString CWellSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

// Only a table name, so the set selects from HV_WELL the columns bound in DoFieldExchange.
CString CWellSet::GetDefaultSQL() { return "HV_WELL"; }

void CWellSet::DoFieldExchange(CFieldExchange* pFX) {
    // Every binding below is an output column, and their order is the order in which the columns
    // are selected and fetched.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "STORAGE_UNITS", m_STORAGE_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "AGENT", m_AGENT, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LICENSEE", m_LICENSEE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "OPERATOR", m_OPERATOR, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURFACE_LONGITUDE", m_SURFACE_LONGITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURFACE_LATITUDE", m_SURFACE_LATITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURFACE_NS", m_SURFACE_NS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURFACE_EW", m_SURFACE_EW, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BASE_LONGITUDE", m_BASE_LONGITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BASE_LATITUDE", m_BASE_LATITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BASE_NS", m_BASE_NS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BASE_EW", m_BASE_EW, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TERMINATING_FORM", m_TERMINATING_FORM, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CONFIDENTIAL_FORM", m_CONFIDENTIAL_FORM, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ASSIGNED_FIELD", m_ASSIGNED_FIELD, 255, SQL_VARCHAR, 0);
    // Numeric columns are exchanged as SQL_VARCHAR with a 255-character limit, through
    // RFX_NumericText into CNumericText members.
    RFX_NumericText(pFX, "CONF_INDEX_RATIO", m_CONF_INDEX_RATIO, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "CONF_INDEX_LEVEL", m_CONF_INDEX_LEVEL, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "WHIPSTOCK_DEPTH", m_WHIPSTOCK_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "WELL_NO", m_WELL_NO, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "WELL_NAME", m_WELL_NAME, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "WATER_DEPTH_REF", m_WATER_DEPTH_REF, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "WATER_DEPTH", m_WATER_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TVD_DEPTH", m_TVD_DEPTH, 255, SQL_VARCHAR, 0);
    // Dates go through RFX_Date into TIMESTAMP_STRUCT members, which the constructor zeroes.
    RFX_Date(pFX, "SPUD_DATE", m_SPUD_DATE);
    RFX_Text(pFX, "SHORT_NAME", m_SHORT_NAME, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "RIG_RELEASE_DATE", m_RIG_RELEASE_DATE);
    RFX_NumericText(pFX, "REF_ELEV", m_REF_ELEV, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PROVINCE_STATE", m_PROVINCE_STATE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PROPRIETARY_IND", m_PROPRIETARY_IND, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "PLUGBACK_DEPTH", m_PLUGBACK_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PLOT_SYMBOL", m_PLOT_SYMBOL, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISTRICT", m_DISTRICT, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISCOVERY_IND", m_DISCOVERY_IND, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DEVIATION_IND", m_DEVIATION_IND, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "COUNTY", m_COUNTY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "COUNTRY", m_COUNTRY, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CONFIDLTY_TYPE", m_CONFIDLTY_TYPE, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "CONFIDLTY_RM_DATE", m_CONFIDLTY_RM_DATE);
    RFX_Text(pFX, "CONFIDLTY_IND", m_CONFIDLTY_IND, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "PLOT_NAME", m_PLOT_NAME, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ORIGINAL_UNITS", m_ORIGINAL_UNITS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LEASE_NUMBER", m_LEASE_NUMBER, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "LEASE_NAME", m_LEASE_NAME, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KB_ELEV", m_KB_ELEV, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "INITIAL_CLASS", m_INITIAL_CLASS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HOLE_DIRECTION", m_HOLE_DIRECTION, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "GROUND_ELEV", m_GROUND_ELEV, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "GOVT_ASSIGN_NUMBER", m_GOVT_ASSIGN_NUMBER, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "GEOLOGIC_PROVINCE", m_GEOLOGIC_PROVINCE, 255, SQL_VARCHAR, 0);
    RFX_Date(pFX, "FINAL_DRILL_DATE", m_FINAL_DRILL_DATE);
    RFX_Text(pFX, "FIELD_POOL_WILDCAT", m_FIELD_POOL_WILDCAT, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "FAULTED_IND", m_FAULTED_IND, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ELEVATION_REF", m_ELEVATION_REF, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "DRILL_TOTAL_DEPTH", m_DRILL_TOTAL_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "DISTRICT_NUMBER", m_DISTRICT_NUMBER, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "CONFIDLTY_DEPTH", m_CONFIDLTY_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "CASING_FLANGE_ELEV", m_CASING_FLANGE_ELEV, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "CONFIDENCE_INDEX", m_CONFIDENCE_INDEX, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CLASS", m_CLASS, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "CUT", m_CUT, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "FILL", m_FILL, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "KB_TO_GROUND", m_KB_TO_GROUND, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "STEEL_LINE_DEPTH", m_STEEL_LINE_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "STEEL_LINE_TVD", m_STEEL_LINE_TVD, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LOGGER_DEPTH", m_LOGGER_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LOGGER_TVD", m_LOGGER_TVD, 255, SQL_VARCHAR, 0);
    // REMARK alone allows up to 40000 characters; every other text column here stops at 255.
    RFX_Text(pFX, "REMARK", m_REMARK, 40000, SQL_VARCHAR, 0);
    RFX_Text(pFX, "WELL_STATUS", m_WELL_STATUS, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "UTM_NORTH", m_UTM_NORTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "UTM_EAST", m_UTM_EAST, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "HOLE_ID", m_HOLE_ID, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ICP_LONGITUDE", m_ICP_LONGITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ICP_LATITUDE", m_ICP_LATITUDE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ICP_NS", m_ICP_NS, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "ICP_EW", m_ICP_EW, 255, SQL_VARCHAR, 0);
    // RIG_NO is the one numeric column that gets neither a -1 start nor a decimals setting in the
    // constructor.
    RFX_NumericText(pFX, "RIG_NO", m_RIG_NO, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "SURFACE_LOCATION", m_SURFACE_LOCATION, 255, SQL_VARCHAR, 0);
}

void CWellSet::BuildKeyFilter() {
    m_strKeyFilter.Empty();
    // The filter matches on UWI only: it selects the rows whose UWI equals the current m_UWI, in
    // the form SqlQuote gives it.
    m_strKeyFilter = "UWI = " + SqlQuote(m_UWI);
}

CString CWellSet::GetColumnLabel(CString strColumn) {
    // The comparison ignores case, so "agent" and "Agent" both give "Drilling Contractor"; any
    // column not named here gets an empty string.
    if (strColumn.CompareNoCase("AGENT") == 0) return "Drilling Contractor";
    if (strColumn.CompareNoCase("LICENSEE") == 0) return "Oil Company";
    return CString();
}

// UWI serves as the key text, the same column that BuildKeyFilter matches on.
CString CWellSet::GetKeyText() { return m_UWI; }

CString CWellSet::GetDisplayName() { return m_WELL_NAME; }
