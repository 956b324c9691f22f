/*
 * Maps each row of HV_DIGITAL_CURVE_SCALE onto the recordset's members, with the depth and scale
 * columns held as numeric text. DoFieldExchange moves all ten columns in select order.
 * BuildKeyFilter turns a row's UWI and depth pair into a filter string, and IsRecordValid just
 * reports m_bCurveExists, which the constructor sets to TRUE.
 */
#include "db/digitalcurvescaleset.h"

#include "db/rfxnumerictext.h"

IMPLEMENT_DYNAMIC(CDigitalCurveScaleSet, CExtRecordset)

CDigitalCurveScaleSet::CDigitalCurveScaleSet(CDatabase* pDatabase) : CExtRecordset(pDatabase) {
    m_TOP_DEPTH.SetDecimals(5);
    m_BOTTOM_DEPTH.SetDecimals(5);
    m_LEFT_SCALE.SetDecimals(5);
    m_RIGHT_SCALE.SetDecimals(5);
    m_bCurveExists = TRUE;
    // MFC requires this count to equal the number of RFX calls in DoFieldExchange, so adding or
    // removing a column means changing both.
    m_nFields = 10;
}

CDigitalCurveScaleSet::~CDigitalCurveScaleSet() = default;

CString CDigitalCurveScaleSet::GetDefaultConnect() { return "ODBC;DSN=HALVERON;"; }

CString CDigitalCurveScaleSet::GetDefaultSQL() { return "HV_DIGITAL_CURVE_SCALE"; }

void CDigitalCurveScaleSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, "UWI", m_UWI, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "CURVE_ID", m_CURVE_ID, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "TOP_DEPTH", m_TOP_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "BOTTOM_DEPTH", m_BOTTOM_DEPTH, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "BACKUP_SCALE_TYPE", m_BACKUP_SCALE_TYPE, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "MATRIX", m_MATRIX, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "VERT_SCALE_RATIO", m_VERT_SCALE_RATIO, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, "TRANSFORM_TYPE", m_TRANSFORM_TYPE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "LEFT_SCALE", m_LEFT_SCALE, 255, SQL_VARCHAR, 0);
    RFX_NumericText(pFX, "RIGHT_SCALE", m_RIGHT_SCALE, 255, SQL_VARCHAR, 0);
}

void CDigitalCurveScaleSet::BuildKeyFilter() {
    // Emptied first so a row lacking either depth leaves no filter from an earlier row behind.
    m_strKeyFilter.Empty();
    // Both depth texts must be non-empty; if either is empty the filter stays empty and UWI alone
    // does not produce one.
    if (!m_TOP_DEPTH.m_strText.IsEmpty() && !m_BOTTOM_DEPTH.m_strText.IsEmpty()) m_strKeyFilter = "UWI = " + SqlQuote(m_UWI) + " AND TOP_DEPTH = " + SqlKeyNumber(m_TOP_DEPTH.m_strText) + "  AND BOTTOM_DEPTH = " + SqlKeyNumber(m_BOTTOM_DEPTH.m_strText);
}

// A row stays valid while m_bCurveExists holds; nothing in this class clears it.
BOOL CDigitalCurveScaleSet::IsRecordValid() { return m_bCurveExists; }
