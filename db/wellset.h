// A well: one row of HV_WELL.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

// The depth unit of a well's STORAGE_UNITS, as the LAS files give it: its
// first letter upper-cased, "FT" for imperial ("i...").
CString WellStorageUnit(const CString& strStorageUnits);

// Holds one HV_WELL row at a time; DoFieldExchange, m_nFields and the member list below have to
// stay in step, with one member for each bound column, 78 in all.
class CWellSet : public CExtRecordset {
    // Paired with IMPLEMENT_DYNAMIC in wellset.cpp to give the class run-time type information.
    DECLARE_DYNAMIC(CWellSet)
public:
    explicit CWellSet(CDatabase* pDatabase = nullptr);
    ~CWellSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    // Returns a caption only for AGENT and LICENSEE, and an empty string for any other column.
    CString GetColumnLabel(CString strColumn) override;
    CString GetKeyText() override;
    CString GetDisplayName() override;
    // Sets the filter to match the current m_UWI and nothing else.
    void BuildKeyFilter() override;

    // The columns of HV_WELL, in the order the set selects them.
    CString m_UWI;
    CString m_STORAGE_UNITS;
    // Captioned "Drilling Contractor" by GetColumnLabel.
    CString m_AGENT;
    // Captioned "Oil Company" by GetColumnLabel.
    CString m_LICENSEE;
    CString m_OPERATOR;
    CString m_SURFACE_LONGITUDE;
    CString m_SURFACE_LATITUDE;
    CString m_SURFACE_NS;
    CString m_SURFACE_EW;
    CString m_BASE_LONGITUDE;
    CString m_BASE_LATITUDE;
    CString m_BASE_NS;
    CString m_BASE_EW;
    CString m_TERMINATING_FORM;
    CString m_CONFIDENTIAL_FORM;
    CString m_ASSIGNED_FIELD;
    // Starts at -1, as do all CNumericText members except m_UTM_NORTH, m_UTM_EAST and m_RIG_NO.
    CNumericText m_CONF_INDEX_RATIO;
    CNumericText m_CONF_INDEX_LEVEL;
    CNumericText m_WHIPSTOCK_DEPTH;
    CString m_WELL_NO;
    // Returned by GetDisplayName.
    CString m_WELL_NAME;
    CString m_WATER_DEPTH_REF;
    CNumericText m_WATER_DEPTH;
    // Starts at -1 and carries two decimals.
    CNumericText m_TVD_DEPTH;
    // Zeroed by the constructor, like the other three TIMESTAMP_STRUCT members.
    TIMESTAMP_STRUCT m_SPUD_DATE;
    CString m_SHORT_NAME;
    TIMESTAMP_STRUCT m_RIG_RELEASE_DATE;
    CNumericText m_REF_ELEV;
    CString m_PROVINCE_STATE;
    CString m_PROPRIETARY_IND;
    CNumericText m_PLUGBACK_DEPTH;
    CString m_PLOT_SYMBOL;
    CString m_DISTRICT;
    CString m_DISCOVERY_IND;
    CString m_DEVIATION_IND;
    CString m_COUNTY;
    CString m_COUNTRY;
    CString m_CONFIDLTY_TYPE;
    TIMESTAMP_STRUCT m_CONFIDLTY_RM_DATE;
    CString m_CONFIDLTY_IND;
    CString m_PLOT_NAME;
    CString m_ORIGINAL_UNITS;
    CString m_LEASE_NUMBER;
    CString m_LEASE_NAME;
    CNumericText m_KB_ELEV;
    CString m_INITIAL_CLASS;
    CString m_HOLE_DIRECTION;
    CNumericText m_GROUND_ELEV;
    CString m_GOVT_ASSIGN_NUMBER;
    CString m_GEOLOGIC_PROVINCE;
    TIMESTAMP_STRUCT m_FINAL_DRILL_DATE;
    CString m_FIELD_POOL_WILDCAT;
    CString m_FAULTED_IND;
    CString m_ELEVATION_REF;
    CNumericText m_DRILL_TOTAL_DEPTH;
    CString m_DISTRICT_NUMBER;
    CNumericText m_CONFIDLTY_DEPTH;
    CNumericText m_CASING_FLANGE_ELEV;
    CNumericText m_CONFIDENCE_INDEX;
    CString m_CLASS;
    CNumericText m_CUT;
    CNumericText m_FILL;
    CNumericText m_KB_TO_GROUND;
    CNumericText m_STEEL_LINE_DEPTH;
    CNumericText m_STEEL_LINE_TVD;
    CNumericText m_LOGGER_DEPTH;
    CNumericText m_LOGGER_TVD;
    // Bound with a 40000-character limit, not the 255 of the other text columns.
    CString m_REMARK;
    CString m_WELL_STATUS;
    // Has two decimals but, unlike most numeric members, no -1 start.
    CNumericText m_UTM_NORTH;
    CNumericText m_UTM_EAST;
    CString m_HOLE_ID;
    CString m_ICP_LONGITUDE;
    CString m_ICP_LATITUDE;
    CString m_ICP_NS;
    CString m_ICP_EW;
    // The constructor sets neither -1 nor decimals for this member.
    CNumericText m_RIG_NO;
    CString m_SURFACE_LOCATION;
};
