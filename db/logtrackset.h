// A track of a log's display: one row of HV_LOG_TRACK.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CLogTrackSet : public CExtRecordset {
    DECLARE_DYNAMIC(CLogTrackSet)
public:
    explicit CLogTrackSet(CDatabase* pDatabase = nullptr);
    ~CLogTrackSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void ClearFields() override;
    void BuildKeyFilter() override;
    int GetTableLevel() override;

    // The columns of HV_LOG_TRACK, in the order the set selects them.
    CString m_PRJ_ID;
    CString m_LOG_CONFIG_ID;
    CString m_ID;
    CString m_REMARK;
    CNumericText m_SEQ_NO;
    CNumericText m_ORIGIN_X;
    CNumericText m_ORIGIN_Y;
    CNumericText m_WIDTH;
    CNumericText m_LENGTH;
    CNumericText m_DEPTH_OFFSET;
    CNumericText m_FG_COLOR;
    CNumericText m_BG_COLOR;
    CString m_DISPLAY;
    CString m_ACTIVE_LAYER_ID;
    CString m_HEADER_LINE_1;
    CString m_FMT_HEADER_LINE_1;
    CString m_HEADER_LINE_2;
    CString m_FMT_HEADER_LINE_2;
    CString m_HEADER_LINE_3;
    CString m_FMT_HEADER_LINE_3;
    CString m_LEFT_BORDER;
    CString m_RIGHT_BORDER;
    CString m_SHOW_HEADER_BORDER;
};
