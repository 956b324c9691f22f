// The curve database writer: stores one imported curve in the digital curve
// that its layer of the target log names, and fills the layer combo.
#include <cmath>
#include <cstring>

#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/loglayerset.h"
#include "lasimport/curvemerge.h"
#include "lasimport/lasimportdlg.h"
#include "lasimport/progdlg.h"
#include "res/resource.h"
#include "win32/globalmem.h"

namespace {

constexpr COLORREF kInsertingColor = RGB(0, 255, 0);

// Samples equal to the file's NULL value become the row's NULL value.
void MapNullValues(CXYBinary& curve, double dFileNull, double dRowNull) {
    if (curve.m_hData == nullptr) return;
    BYTE* p = static_cast<BYTE*>(::GlobalLock(curve.m_hData));
    if (p == nullptr) return;
    const int n = curve.GetCount();
    for (int i = 0; i < n; ++i) {
        double y;
        std::memcpy(&y, p + static_cast<size_t>(i) * 16 + 8, 8);
        if (y == dFileNull) std::memcpy(p + static_cast<size_t>(i) * 16 + 8, &dRowNull, 8);
    }
    ::GlobalUnlock(curve.m_hData);
}

}  // namespace

BOOL CLasImportDlg::WriteCurveToDatabase(CXYBinary& curve) {
    // The layer that the curve is mapped to: the item being imported (by
    // its place in the curve section), else the first with its mnemonic.
    const CLasCurveItem* item = nullptr;
    if (m_pLasFile != nullptr) {
        if (m_nCurveItem >= 0 && m_nCurveItem < m_pLasFile->GetCurveCount() &&
            m_pLasFile->GetCurve(m_nCurveItem)->m_strMnemonic == m_strCurveName)
            item = m_pLasFile->GetCurve(m_nCurveItem);
        for (int i = 0; item == nullptr && i < m_pLasFile->GetCurveCount(); ++i)
            if (m_pLasFile->GetCurve(i)->m_strMnemonic == m_strCurveName) item = m_pLasFile->GetCurve(i);
    }
    if (item != nullptr) m_strCurveName = item->m_strCurveID;

    BOOL bResult = TRUE;
    BOOL bTransaction = FALSE;
    auto rollback = [this, &bTransaction] {
        if (!bTransaction) return;
        bTransaction = FALSE;
        try {
            m_pDatabase->Rollback();
        } catch (CDBException* e) {
            e->Delete();
        }
    };
    CDigitalCurveSet set;
    CDigitalCurveScaleSet scale;
    try {
        CString curveID;
        if (!FindLayerCurve(m_strCurveName, curveID)) return FALSE;
        m_strCurveName = curveID;

        // A replacement with no point would wipe the stored samples.
        if (m_bReplaceCurves && curve.GetCount() == 0) return FALSE;

        set.m_pDatabase = m_pDatabase;
        set.m_strFilter = "UWI = " + SqlQuote(m_strUWI) + " AND ID = " + SqlQuote(m_strCurveName);
        scale.m_pDatabase = m_pDatabase;
        scale.m_strFilter = "UWI = " + SqlQuote(m_strUWI) + " AND CURVE_ID = " + SqlQuote(m_strCurveName);

        // Stored curves run in ascending depth.
        curve.EnsureDirection(TRUE);
        if (!curve.IsMonotonic(TRUE)) curve.EnsureDirection(TRUE);

        // The curve row and its scale row are written together or not at all.
        bTransaction = m_pDatabase != nullptr && m_pDatabase->BeginTrans();

        // A replacement does not need the stored samples.
        set.m_bFetchLongBinary = !m_bReplaceCurves;
        set.Open(CRecordset::snapshot);
        if (set.IsEOF()) {
            set.AddNew();
            set.m_UWI = m_strUWI;
            set.m_ID = m_strCurveName;
            set.m_UNITS = m_strCurveUnit.IsEmpty() ? CString("N/A") : m_strCurveUnit;
            set.m_DEPTH_UNITS = m_strStorageUnit;
            set.m_NULL_VALUE.SetValue(m_dNullValue);
            set.m_REMARK = "N/A";
        } else {
            set.Edit();
            // Gaps stay gaps in a curve that marks them with another value.
            double rowNull;
            if (ParseLeadingNumber(set.m_NULL_VALUE.m_strText, rowNull) && std::isfinite(rowNull) &&
                rowNull != m_dNullValue)
                MapNullValues(curve, m_dNullValue, rowNull);
        }

        if (m_bReplaceCurves) {
            if (m_pProgress) m_pProgress->SetStatusText("Overwriting " + m_strCurveName);
            // Stored curves are ascending: one that is not, even reversed,
            // is stored as inserting its points into an empty curve leaves
            // it.
            if (!curve.IsMonotonic(TRUE)) {
                CXYBinary sorted;
                if (MergeCurve(sorted, curve) == MERGE_FAILED) AfxThrowMemoryException();
                curve.TakeFrom(sorted);
            }
            set.m_DIGITS.TakeFrom(curve);
        } else {
            if (m_pProgress) {
                m_pProgress->SetStatusText("Inserting " + m_strCurveName);
                m_pProgress->m_progress.SetBarColor(kInsertingColor);
                m_pProgress->SetPercent(0);
            }
            CProgDlg* pProgress = m_pProgress;
            CURVE_MERGE_RESULT merged = MergeCurve(set.m_DIGITS, curve, [pProgress](int j, int count) {
                if (pProgress == nullptr) return;
                pProgress->SetPercent(static_cast<int>(static_cast<double>(j) / count * 100.0));
                CString label;
                label.Format("%u of %u", static_cast<unsigned>(j), static_cast<unsigned>(count));
                pProgress->SetDepthLabel(label);
            });
            if (m_pProgress) m_pProgress->m_progress.SetBarColor(0);
            if (merged == MERGE_FAILED) AfxThrowMemoryException();
        }

        set.SetFieldNull(&set.m_DIGITS, set.m_DIGITS.m_hData == nullptr || set.m_DIGITS.m_dwDataLength == 0);
        set.SetFieldDirty(&set.m_DIGITS, TRUE);
        set.Update();

        scale.Open(CRecordset::snapshot);
        if (scale.IsEOF()) {
            scale.AddNew();
            scale.m_UWI = m_strUWI;
            scale.m_CURVE_ID = m_strCurveName;
            scale.m_TOP_DEPTH.SetText("0");
            scale.m_BOTTOM_DEPTH.SetText("0");
            scale.m_BACKUP_SCALE_TYPE = "straight shi";
            scale.m_LEFT_SCALE.SetValue(m_nMinValue);
            scale.m_RIGHT_SCALE.SetValue(m_nMaxValue);
            scale.Update();
        }
        scale.Close();
        if (bTransaction) {
            m_pDatabase->CommitTrans();
            bTransaction = FALSE;
        }
    } catch (CDBException* e) {
        // Nothing of the curve stays half written, and it counts as not
        // imported.
        rollback();
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
        bResult = FALSE;
    } catch (CMemoryException* e) {
        rollback();
        e->Delete();
        MessageBox("Not enough memory to store the curve " + m_strCurveName + ".", "System Information",
                   MB_OK | MB_ICONERROR);
        bResult = FALSE;
    }

    try {
        if (set.IsOpen()) set.Close();
        if (scale.IsOpen()) scale.Close();
    } catch (CDBException* e) {
        e->Delete();
    }
    if (m_pProgress) m_pProgress->SetStatusText("Finished writing " + m_strCurveName + " to database...");
    FillLayerCombo();
    return bResult;
}

BOOL CLasImportDlg::FindLayerCurve(const CString& strLayerID, CString& strCurveID) {
    CLogLayerSet layers;
    layers.m_pDatabase = m_pDatabase;
    layers.m_strFilter = "PRJ_ID = " + SqlQuote(m_strLog) + " AND OBJ_TYPE = 1 AND ID = " + SqlQuote(strLayerID);
    if (!layers.Open(CRecordset::snapshot) || layers.IsEOF()) {
        if (layers.IsOpen()) layers.Close();
        return FALSE;
    }
    // Every matching layer must name one and the same curve: a layer
    // without a curve, or layers that disagree, give no curve to write.
    CString curveID = layers.m_HV_DIGITAL_CURVE_ID;
    for (; !layers.IsEOF(); layers.MoveNext()) {
        if (layers.m_HV_DIGITAL_CURVE_ID.IsEmpty() || layers.m_HV_DIGITAL_CURVE_ID != curveID) {
            layers.Close();
            return FALSE;
        }
    }
    layers.Close();
    strCurveID = curveID;
    return TRUE;
}

void CLasImportDlg::FillLayerCombo() {
    if (m_strUWI.IsEmpty() || m_comboCurveID.GetSafeHwnd() == nullptr) return;
    CLogLayerSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = "PRJ_ID = " + SqlQuote(m_strLog) + " AND OBJ_TYPE = 1";
    try {
        if (set.Open(CRecordset::snapshot) && !set.IsEOF()) {
            m_comboCurveID.ResetContent();
            for (; !set.IsEOF(); set.MoveNext()) m_comboCurveID.AddString(set.m_ID);
        }
    } catch (CDBException* e) {
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
    }
    if (set.IsOpen()) set.Close();
}
