// A layer of a log track: one row of HV_LOG_LAYER.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CLogLayerSet : public CExtRecordset {
    DECLARE_DYNAMIC(CLogLayerSet)
public:
    explicit CLogLayerSet(CDatabase* pDatabase = nullptr);
    ~CLogLayerSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void ClearFields() override;
    void BuildKeyFilter() override;
    int GetTableLevel() override;

    // The columns of HV_LOG_LAYER, in the order the set selects them.
    CString m_PRJ_ID;
    CString m_LOG_CONFIG_ID;
    CString m_TRACK_ID;
    CString m_ID;
    CString m_REMARK;
    CNumericText m_OBJ_TYPE;
    CNumericText m_DATASET;
    CNumericText m_SEQ_NO;
    CNumericText m_FG_COLOR;
    CNumericText m_BG_COLOR;
    CString m_DISPLAY;
    CNumericText m_DISPLAY_FORMAT;
    CNumericText m_DEPTH_OFFSET;
    CString m_MEASURE_UNITS;
    CString m_Y_GRID_STYLE;
    CString m_Y_SCALE_DIRECTION;
    CString m_Y_GRID_ALIGNMENT;
    CNumericText m_X_INC_CYCLE;
    CNumericText m_X_MINOR_CYCLE;
    CNumericText m_X_MAJOR_CYCLE;
    CString m_X_GRID_TYPE;
    CNumericText m_X_GRID_CYCLE;
    CString m_X_GRID_STYLE;
    CString m_X_SCALE_DIRECTION;
    CString m_X_GRID_ALIGNMENT;
    CNumericText m_X_GRID_LEFT_SCALE;
    CNumericText m_X_GRID_RIGHT_SCALE;
    CString m_X_GRID_SCALE_UNITS;
    CString m_LINE_PATTERN;
    CNumericText m_LINE_WIDTH;
    CString m_LINE_STYLE;
    CNumericText m_LINE_COLOR;
    CString m_X_GRID_DISPLAY;
    CString m_Y_GRID_DISPLAY;
    CString m_X_SCALE_DISPLAY;
    CString m_HV_DIGITAL_CURVE_ID;
    CString m_PPDM_DIGITAL_CURVE_ID;
    CString m_LITH_LOG_ID;
    CString m_ANNOTATION_GROUP_ID;
    CString m_DIR_SURVEY_ID;
    CString m_UWI;
    CString m_SCALE_CHANGES;
    CString m_POINT_INDICATOR;
    CString m_BACKUP_SCALE;
    CNumericText m_SCALE_INTERVAL;
    CNumericText m_SCALE_START;
    CNumericText m_BITMASK;
    CString m_LITHO_FACIES_ID;
    CString m_PERCENT_ID;
    CString m_GRAPHICS_ID;
    CString m_CORE_PLUG_DATA_ID;
    CString m_DIP_ID;
    CNumericText m_X_GRID_LEFT_SCALE2;
    CNumericText m_X_GRID_RIGHT_SCALE2;
    CString m_MULTI_ID;
    CNumericText m_MDT_RUN_NO;
    CString m_VISUAL_GROUP_ID;
    CString m_GENERIC_SYMBOL_ID;
    CString m_DISPLAY_SCALE_LINE;
    CString m_CORE_ANALYSIS_GROUP_ID;

private:
    // TRUE when the layer's log (the HV_PROJECT row whose ID is PRJ_ID) is
    // horizontal: its OBJ_TYPE is "horz" in any case.
    BOOL IsHorizontalLog();
};
