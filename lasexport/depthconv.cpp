// True vertical and sub-sea depths from the well's directional survey
// (members of CLasDlg).
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "db/dirsurveypointset.h"
#include "db/numerictext.h"
#include "lasexport/blobaccess.h"
#include "lasexport/lasdlg.h"
#include "lasexport/lastext.h"

BOOL CLasDlg::LoadDirectionalSurvey() {
    ResetBlob(m_xySurvey);
    m_dElevation = 0;
    ShowProgressInfo("Converting MD to TVD....");

    const CString uwiFilter = "UWI = " + SqlQuoted(m_strUWI);
    CDirSurveyPointSet set;
    set.m_pDatabase = m_pDatabase;
    try {
        // The survey "SYSTEM" when the well has one, else the survey of the
        // first row the database returns.
        set.m_strFilter = uwiFilter + " AND DIR_SURVEY_ID = 'SYSTEM'";
        set.Open(CRecordset::snapshot);
        if (set.IsEOF()) {
            set.Close();
            set.m_strFilter = uwiFilter;
            set.Open(CRecordset::snapshot);
            if (set.IsEOF()) {
                set.Close();
            } else {
                CString id = set.m_DIR_SURVEY_ID;
                set.Close();
                set.m_strFilter = uwiFilter + " AND DIR_SURVEY_ID = " + SqlQuoted(id);
                set.Open(CRecordset::snapshot);
            }
        }
        if (set.IsOpen()) {
            std::vector<std::pair<double, double>> points;
            for (; !set.IsEOF(); set.MoveNext()) {
                double md = set.m_MEASURED_DEPTH.GetValue(0);
                double tvd = set.m_TV_DEPTH.GetValue(0);
                if (std::isfinite(md) && std::isfinite(tvd)) points.emplace_back(md, tvd);
            }
            set.Close();
            // The searches need ascending measured depths; stations of equal
            // depth keep the database's order.
            std::stable_sort(points.begin(), points.end(),
                             [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                                 return a.first < b.first;
                             });
            CPointFiller survey(m_xySurvey, static_cast<int>(points.size()));
            for (const auto& p : points) survey.Add(p.first, p.second);
        }
    } catch (CDBException* e) {
        if (set.IsOpen()) set.Close();
        if (ReportDatabaseError(e)) return FALSE;
    }

    if (!LoadElevation()) return FALSE;

    if (m_xySurvey.GetCount() == 0) {
        ShowProgressInfo("");
        AfxMessageBox("There are no Directional Surveys available for TVD calculations.\nDepths will be output in MD.",
                      MB_ICONINFORMATION);
    }
    return TRUE;
}

BOOL CLasDlg::LoadElevation() {
    // Read whether or not the SSL column is on: the column may be switched
    // on in this very export.
    CWellSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = "UWI = " + SqlQuoted(m_strUWI);
    try {
        set.Open(CRecordset::snapshot);
        if (!set.IsEOF()) m_dElevation = set.m_KB_ELEV.GetValue(0);
        set.Close();
    } catch (CDBException* e) {
        if (set.IsOpen()) set.Close();
        if (ReportDatabaseError(e)) return FALSE;
    }
    return TRUE;
}

double CLasDlg::ConvertDepth(double md, BOOL bTVD) {
    auto out = [&](double t) {
        double result = bTVD ? t : m_dElevation - t;
        if (m_bShowConversions) ShowConversion(md, result, bTVD);
        return result;
    };
    std::optional<CSampleFinder> own;
    if (m_pSurveyFinder == nullptr) own.emplace(m_xySurvey);
    CSampleFinder& survey = m_pSurveyFinder != nullptr ? *m_pSurveyFinder : *own;
    const int n = survey.GetCount();
    if (n == 0) return out(md);

    // The last station at or above md.
    int i = survey.Find(md, CSampleFinder::opLessEqual);
    if (i < 0) return out(md);
    const double x0 = survey.GetX(i), y0 = survey.GetY(i);
    if (x0 == md) return out(y0);

    // The first station at or below md.
    int j = survey.Find(md, CSampleFinder::opGreaterEqual);
    if (j < 0) {
        // Below the last station: the last two stations' slope goes on; a
        // single station, or two at one depth, give no slope and the well
        // goes on vertically.
        const double xb = survey.GetX(n - 1), yb = survey.GetY(n - 1);
        if (n == 1 || IsDoubleEqual(survey.GetX(n - 2), xb)) return out(yb + (md - xb));
        const double xa = survey.GetX(n - 2), ya = survey.GetY(n - 2);
        const double slope = (yb - ya) / (xb - xa);
        return out((md - xb) * slope + yb);
    }
    const double x1 = survey.GetX(j), y1 = survey.GetY(j);
    if (x1 == md) return out(y1);
    if (y1 - y0 == 0) return bTVD ? y1 : m_dElevation - y1;

    double t = ((y1 - y0) / (x1 - x0)) * (md - x0) + y0;
    if (t < 0) t = md;
    return out(t);
}

void CLasDlg::ShowConversion(double md, double dResult, BOOL bTVD) {
    if (m_pProgressDlg == nullptr) return;
    ShowProgressInfo("Converting MD " + CNumericText(md, 4).m_strText + (bTVD ? " to TVD " : " to SSL ") +
                     CNumericText(dResult, 4).m_strText);
}
