// The depth grid of an export and the resampling of every selected curve
// onto it (members of CLasDlg).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "lasexport/blobaccess.h"
#include "lasexport/lasdlg.h"
#include "lasexport/lastext.h"
#include "res/resource.h"

namespace {

// One point (depth, value) of a value blob.
constexpr size_t kValuePointBytes = 16;

// Adds the depths of one curve to the union of the curves read before: a
// depth that the union already holds (within the depth tolerance) is not
// added again. Both lists ascend, and so does the result; it holds the same
// depths that inserting the curve's depths one by one into the union
// (skipping those it finds equal) would give.
void MergeDepths(std::vector<double>& unionDepths, std::vector<double>& curveDepths) {
    if (!std::is_sorted(curveDepths.begin(), curveDepths.end())) std::stable_sort(curveDepths.begin(), curveDepths.end());
    std::vector<double> merged;
    merged.reserve(unionDepths.size() + curveDepths.size());
    size_t j = 0;
    for (double d : curveDepths) {
        while (j < unionDepths.size() && unionDepths[j] <= d) merged.push_back(unionDepths[j++]);
        // The nearest depths below and above d among those already taken.
        if (!merged.empty() && IsDoubleEqual(merged.back(), d)) continue;
        if (j < unionDepths.size() && IsDoubleEqual(unionDepths[j], d)) continue;
        merged.push_back(d);
    }
    merged.insert(merged.end(), unionDepths.begin() + static_cast<std::ptrdiff_t>(j), unionDepths.end());
    unionDepths.swap(merged);
}

}  // namespace

CString CLasDlg::BuildCurveFilter() {
    CString uwi = SqlQuoted(m_strUWI);
    CString filter = "UWI = " + uwi;
    for (INT_PTR i = 0; i < m_arrCurveIds.GetSize(); ++i) {
        if (i == 0) filter += " AND ID = " + SqlQuoted(m_arrCurveIds[i]);
        else filter += " OR UWI = " + uwi + " AND ID = " + SqlQuoted(m_arrCurveIds[i]);
    }
    return filter;
}

BOOL CLasDlg::IsProgressDue(double dPercent, double dLastShown) {
    if (dPercent >= dLastShown + 10) return TRUE;
    // From 99 on, each new whole percentage once: a loop of a hundred
    // thousand points would otherwise repaint the window for every one of
    // its last thousand.
    return dPercent >= 99 && std::nearbyint(dPercent) != std::nearbyint(dLastShown);
}

void CLasDlg::StepRecordProgress(double done, double total, double& dLastShown) {
    if (total <= 0) return;
    m_dPercent = done / total * 100.0;
    if (IsProgressDue(m_dPercent, dLastShown)) {
        ShowRecordProgress(done, total);
        dLastShown = m_dPercent;
    }
}

void CLasDlg::ShowRecordProgress(double done, double total) {
    SetProgressPercent(m_dPercent);
    SetProgressStatus("Proccessing record " + ProgressNumber(done) + " of " + ProgressNumber(total) + "[ " +
                      ProgressNumber(m_dPercent) + "%]");
}

BOOL CLasDlg::GetCurveExtractRange(CDigitalCurveSet& set, int& first, int& last) {
    return GetCurveExtractRange(set.m_DIGITS, first, last);
}

BOOL CLasDlg::GetCurveExtractRange(const CXYBinary& digits, int& first, int& last) {
    first = digits.FindDepth(m_dExtractFrom, ">=");
    if (first == -1) return FALSE;
    last = digits.FindDepth(m_dExtractTo, "<=");
    if (last == -1) last = first;
    return TRUE;
}

double CLasDlg::CurveNullValue(const CDigitalCurveSet& set) {
    // An empty NULL_VALUE: the curve has no null value, and every sample is
    // a reading (NaN equals no sample value).
    return set.m_NULL_VALUE.GetValue(std::numeric_limits<double>::quiet_NaN());
}

void CLasDlg::FreeKeptCurves() { m_keptCurves.clear(); }

BOOL CLasDlg::IsAboveIntervalBottom(double dDepth) const {
    // What FindDepth(m_dExtractTo, "<=") takes: the samples of an interval
    // are chosen by it, and so are the grid's depths and their values.
    return m_bExtractAll || dDepth < m_dExtractTo || IsDoubleEqual(dDepth, m_dExtractTo);
}

BOOL CLasDlg::GetGridExtractRange(int& first, int& last) {
    // The grid holds only depths of the interval (its first depth is a
    // sample at or below the top, its last passes neither the deepest sample
    // nor the bottom): the range is the whole grid.
    first = m_xyGrid.FindDepth(m_dExtractFrom, ">=");
    if (first == -1) first = 0;
    last = m_xyGrid.FindDepth(m_dExtractTo, "<=");
    if (last == -1) last = m_xyGrid.GetCount() - 1;
    return TRUE;
}

BOOL CLasDlg::BuildDepthGrid() {
    if (!UpdateData(TRUE)) return FALSE;
    if (!ResetBlob(m_xyGrid)) {
        ReportOutOfMemory();
        return FALSE;
    }
    m_dMinDepth = 9999999.99;
    m_dMaxDepth = 0;
    bool bAnyDepth = false;
    std::vector<double> unionDepths;
    ShowProgressLabel("Getting Depths....");

    // Every curve's samples are kept for the resampling: each curve is read
    // once. They are the export's memory anyway: values over the whole grid
    // that do not fit the value budget are resampled from them block by
    // block while the file is written.
    FreeKeptCurves();
    CDigitalCurveSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = BuildCurveFilter();
    try {
        set.Open(CRecordset::snapshot);
        for (; !set.IsEOF(); set.MoveNext()) {
            ShowProgressLabel("Getting Depths from curve " + set.m_ID);
            DropNonFinitePoints(set.m_DIGITS);
            // Another program may store a curve deepest first: the depths
            // are taken, and later the values looked up, in depth order.
            SortPointsByDepth(set.m_DIGITS);
            // The row's block is taken over, not copied: the set reads the
            // next row into a block of its own.
            KeptCurve kept{set.m_ID, set.m_UNITS, CurveNullValue(set), std::make_unique<CXYBinary>()};
            kept.pSamples->TakeFrom(set.m_DIGITS);
            m_keptCurves.push_back(std::move(kept));
            CXYBinary& digits = *m_keptCurves.back().pSamples;
            int n = digits.GetCount();
            if (n == 0) continue;
            m_dPercent = 0;
            SetProgressPercent(0);
            int first = 0, last = n - 1;
            double total = n;
            if (!m_bExtractAll) {
                if (m_dExtractFrom >= m_dExtractTo) {
                    AfxMessageBox("Invalid Extract Range", MB_OK);
                    set.Close();
                    return FALSE;
                }
                if (!GetCurveExtractRange(digits, first, last)) continue;
                total = last - first;
                if (total <= 0) continue;
            }
            std::vector<double> curveDepths;
            if (m_nDepthMode == 1) curveDepths.reserve(static_cast<size_t>(last - first + 1));
            {
                CSampleFinder points(digits);
                double dLastShown = 0;
                for (int i = first; i <= last; ++i) {
                    StepRecordProgress(i - first, total, dLastShown);
                    double d = points.GetX(i);
                    // The range starts at the first depth taken, so that a
                    // well whose depths are all negative keeps them.
                    if (!bAnyDepth) {
                        m_dMinDepth = m_dMaxDepth = d;
                        bAnyDepth = true;
                    }
                    if (d < m_dMinDepth) m_dMinDepth = d;
                    if (d > m_dMaxDepth) m_dMaxDepth = d;
                    if (m_nDepthMode == 1) curveDepths.push_back(d);
                }
            }
            if (m_nDepthMode == 1) MergeDepths(unionDepths, curveDepths);
            ShowProgressLabel("Finished Getting Depths.");
            m_dPercent = 0;
            SetProgressPercent(0);
        }
        set.Close();
    } catch (CDBException* e) {
        FreeKeptCurves();
        if (set.IsOpen()) set.Close();
        if (ReportDatabaseError(e)) return FALSE;
        // No rows: the grid stays empty; the resampling reports that.
        return TRUE;
    }

    if (m_nDepthMode == 1) {
        if (unionDepths.size() > static_cast<size_t>(kMaxGridPoints)) {
            CString text;
            text.Format("The selected curves have more than %d different depths.\n"
                        "Please select fewer curves or a shorter extract interval.",
                        kMaxGridPoints);
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        CPointFiller grid(m_xyGrid, static_cast<int>(unionDepths.size()));
        if (!grid.IsReady()) {
            ReportOutOfMemory();
            return FALSE;
        }
        for (double d : unionDepths) grid.Add(d, 0);
    } else if (!BuildConstantStepGrid()) {
        return FALSE;
    }

    int n = m_xyGrid.GetCount();
    m_dStartDepth = n > 0 ? m_xyGrid.GetX(0) : 0;
    m_dStopDepth = n > 0 ? m_xyGrid.GetX(n - 1) : 0;
    return TRUE;
}

BOOL CLasDlg::BuildConstantStepGrid() {
    m_dPercent = 0;
    SetProgressPercent(0);
    ShowProgressLabel("Building Constant Step Depths.....");
    // No curve gave a depth: no grid.
    if (!(m_dMinDepth <= m_dMaxDepth)) return TRUE;

    // A step that cannot move the depth on stops the export before any
    // depth is made: tried at both ends, where the depths are largest.
    for (double d : {m_dMinDepth, m_dMaxDepth}) {
        double next = d + m_dStep;
        if (!(next > d) || IsDoubleEqual(next, d)) {
            CString text;
            text.Format("The STEP value %s is too small to move on from the depth %s.\n"
                        "Please choose a larger STEP value.",
                        LasNumberText(m_dStep, 5, "").GetString(), LasNumberText(d, 4, "").GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
    }
    // The last depth: the deepest that does not pass the largest sample
    // depth, or that this sample lies on; in an interval, one that does not
    // pass its bottom either. A sample just above the bottom may lie on a
    // depth just below it: that depth is outside the interval, and no line
    // is written for it.
    const double dTolerance = GridDepthTolerance();
    auto isGridDepth = [&](double d) { return d <= m_dMaxDepth + dTolerance && IsAboveIntervalBottom(d); };
    const double dSteps = (m_dMaxDepth - m_dMinDepth) / m_dStep;
    long long nLast = dSteps > kMaxGridPoints ? static_cast<long long>(kMaxGridPoints) : static_cast<long long>(dSteps);
    if (nLast < 0) nLast = 0;
    while (nLast <= kMaxGridPoints && isGridDepth(GridDepth(nLast + 1))) ++nLast;
    while (nLast > 0 && !isGridDepth(GridDepth(nLast))) --nLast;
    if (nLast >= kMaxGridPoints) {
        CString text;
        text.Format("The export would write more than %d depths, from %s to %s at a STEP of %s.\n"
                    "Please choose a larger STEP value or a shorter extract interval.",
                    kMaxGridPoints, LasNumberText(m_dMinDepth, 4, "").GetString(),
                    LasNumberText(m_dMaxDepth, 4, "").GetString(), LasNumberText(m_dStep, 5, "").GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const int nCount = static_cast<int>(nLast) + 1;

    CPointFiller grid(m_xyGrid, nCount);
    if (!grid.IsReady()) {
        ReportOutOfMemory();
        return FALSE;
    }
    for (int i = 0; i < nCount; ++i) {
        const double d = GridDepth(i);
        double p = d / m_dMaxDepth * 100;
        if (std::isfinite(p) && p >= m_dPercent + 10) {
            m_dPercent = p;
            SetProgressPercent(p);
            ShowProgressLabel("Building Constant Step Depths.....( " + ProgressNumber(p) + " %) ");
        }
        grid.Add(d, 0);
    }
    return TRUE;
}

double CLasDlg::GridDepth(long long i) const {
    // One product and one sum from the smallest depth: the i-th depth is as
    // exact at the millionth line as at the first. Summing the step line by
    // line would drift by some units in the last place per line.
    return m_dMinDepth + static_cast<double>(i) * m_dStep;
}

double CLasDlg::GridDepthTolerance() const {
    // A quarter of the step at most, so that no sample lies on two depths
    // (the dialog takes no step below 0.001, where this never applies).
    return std::min(kGridDepthTolerance, m_dStep / 4);
}

BOOL CLasDlg::ResampleCurve(CSampleFinder& grid, CSampleFinder& curve, double dCurveNull, int first, int last,
                            double total, CXYBinary& values) {
    CPointFiller out(values, last - first + 1);
    if (!out.IsReady()) return FALSE;
    const double dTolerance = GridDepthTolerance();
    double dLastShown = 0;
    for (int i = first; i <= last; ++i) {
        StepRecordProgress(i - first, total, dLastShown);
        const double d = grid.GetX(i);
        double v = m_dNullValue;
        if (m_nDepthMode == 1) {
            // The grid holds the curves' own depths: a curve has a value
            // only where it has a sample.
            int k = curve.Find(d, CSampleFinder::opEqual);
            if (k >= 0) {
                v = curve.GetY(k);
                if (v == dCurveNull) v = m_dNullValue;
            }
        } else {
            int lo = -1, hi = -1;
            int k = curve.FindWithin(d, dTolerance, lo, hi);
            if (k >= 0) {
                v = curve.GetY(k);
                if (v == dCurveNull) v = m_dNullValue;
            } else if (lo >= 0 && hi >= 0) {
                // Between the neighbours, never beyond the curve's ends.
                double x0 = curve.GetX(lo), y0 = curve.GetY(lo);
                double x1 = curve.GetX(hi), y1 = curve.GetY(hi);
                if (y0 != dCurveNull && y1 != dCurveNull) {
                    v = ((y1 - y0) / (x1 - x0)) * (d - x0) + y0;
                    // Neighbours near the largest doubles overflow the slope;
                    // the weighted mean of the two cannot.
                    if (!std::isfinite(v)) {
                        const double t = (d - x0) / (x1 - x0);
                        v = y0 * (1 - t) + y1 * t;
                    }
                }
            }
        }
        out.Add(d, v);
    }
    return TRUE;
}

int CLasDlg::ValueBlockLines(INT_PTR nCurves) const {
    size_t lineBytes = static_cast<size_t>(nCurves > 0 ? nCurves : 1) * kValuePointBytes;
    size_t lines = m_nValueBudget / 4 / lineBytes;
    if (lines < 1) return 1;
    return lines > static_cast<size_t>(kMaxGridPoints) ? kMaxGridPoints : static_cast<int>(lines);
}

BOOL CLasDlg::GetCurveValues() {
    const int nGrid = m_xyGrid.GetCount();
    if (nGrid == 0) {
        CString range;
        range.Format("%0.4f to %0.4f", m_dExtractFrom, m_dExtractTo);
        AfxMessageBox("No data in selected curve(s) over the chosen\nextract interval of  " + range, MB_OK);
        return FALSE;
    }
    // Values over the whole grid that would not fit the budget are left to
    // the writer, which resamples them block by block from the curves' own
    // samples, kept here.
    const bool bBlocks = static_cast<double>(nGrid) * static_cast<double>(m_arrCurveIds.GetSize()) *
                             kValuePointBytes >
                         static_cast<double>(m_nValueBudget);
    m_arrCurveIds.RemoveAll();
    m_arrCurveUnits.RemoveAll();
    ShowProgressLabel("Getting Curve Values....");
    int first = 0, last = nGrid - 1;
    double total = nGrid;
    if (!m_bExtractAll) {
        GetGridExtractRange(first, last);
        total = last - first;
    }

    // The samples the grid building read (each curve is read once), each
    // released once used.
    for (KeptCurve& kept : m_keptCurves) {
        ShowProgressLabel("Getting Curve Values from  " + kept.strID);
        const BOOL bStored =
            TakeCurveValues(kept.strID, kept.strUnits, kept.dNull, *kept.pSamples, bBlocks, first, last, total);
        kept.pSamples.reset();
        if (!bStored) {
            FreeKeptCurves();
            ReportOutOfMemory();
            return FALSE;
        }
    }
    FreeKeptCurves();
    return WriteCurveValues();
}

BOOL CLasDlg::TakeCurveValues(const CString& strID, const CString& strUnits, double dCurveNull, CXYBinary& samples,
                              bool bBlocks, int first, int last, double total) {
    if (samples.GetCount() == 0 &&
        AfxMessageBox("Curve '" + strID + "' has no data.\nDo you wish to exclude it from the LAS File?",
                      MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        DeselectCurve(strID, strUnits);
        return TRUE;
    }
    m_arrCurveIds.Add(strID);
    m_arrCurveUnits.Add(strUnits);
    CXYBinary* pValues = new CXYBinary;
    m_arrCurveValues.Add(pValues);
    m_dPercent = 0;
    if (bBlocks) {
        CXYBinary* pSamples = new CXYBinary;
        m_arrCurveSamples.Add(pSamples);
        m_arrCurveNulls.Add(dCurveNull);
        // Taken over, not copied.
        if (samples.GetCount() > 0) pSamples->TakeFrom(samples);
        return TRUE;
    }
    CSampleFinder grid(m_xyGrid);
    CSampleFinder curve(samples);
    return ResampleCurve(grid, curve, dCurveNull, first, last, total, *pValues);
}

BOOL CLasDlg::WriteCurveValues() {
    SetProgressStatus("");
    if (m_arrCurveValues.GetSize() == 0) return FALSE;
    if (!WriteLasFile(m_arrCurveValues)) return FALSE;
    FreeCurveValues();
    m_arrCurveIds.RemoveAll();
    m_arrCurveUnits.RemoveAll();
    return TRUE;
}

void CLasDlg::DeselectCurve(CDigitalCurveSet& set) { DeselectCurve(set.m_ID, set.m_UNITS); }

void CLasDlg::DeselectCurve(const CString& strID, const CString& strUnits) {
    if (m_hWnd == nullptr) return;
    CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_CURVES));
    int i = pList->FindStringExact(-1, strID + ".\t" + strUnits);
    if (i != LB_ERR) pList->SetSel(i, FALSE);
}
