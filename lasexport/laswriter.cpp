// The LAS writer: the ~VERSION, ~WELL and ~CURVE blocks, the ~ASCII line and
// one data line per grid depth (members of CLasDlg).
//
// The file is written as a new file beside the target that takes the
// target's name only when it is complete, so that a failed export leaves a
// file that stood there before as it was; where that file cannot be
// replaced (afx/file.h, CReplacementFile), it is written in place, and a
// failed export says that it is now incomplete.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "afx/afxtime.h"
#include "afx/file.h"
#include "db/workscheduleset.h"
#include "lasexport/blobaccess.h"
#include "lasexport/lasdlg.h"
#include "lasexport/lastext.h"
#include "res/resource.h"

namespace {

// The longest data line, its line end counted as one character.
const int kMaxLineLength = 32767;

const char kDashLine[] = "#----- ----     ----------     --------------------------\n";

enum Country { countryOther, countryCanada, countryUnitedStates };

Country Classify(const CString& strCountry) {
    if (strCountry.CompareNoCase("ca") == 0 || strCountry.CompareNoCase("can") == 0 ||
        strCountry.CompareNoCase("canada") == 0)
        return countryCanada;
    if (strCountry.CompareNoCase("us") == 0 || strCountry.CompareNoCase("usa") == 0 ||
        strCountry.CompareNoCase("united states of america") == 0)
        return countryUnitedStates;
    return countryOther;
}

// A text in a header line: a reader takes "~" anywhere in a line for the
// start of a section.
CString NoSectionMark(CString strText) {
    strText.Replace('~', '_');
    return strText;
}

void ReportFileError(const CString& strTarget, const CString& strReason, BOOL bInPlace) {
    AfxMessageBox("The LAS file " + strTarget + " could not be written.\n" + strReason + "\n" +
                      (bInPlace ? "Only part of the export reached it: the file is now incomplete."
                                : "A file that had this name before is left as it was."),
                  MB_OK | MB_ICONEXCLAMATION);
}

// After a failure that has its own message, when the file was being written
// in place.
void ReportIncomplete(const CString& strTarget) {
    AfxMessageBox("The LAS file " + strTarget + " is now incomplete: only part of the export was written to it.",
                  MB_OK | MB_ICONEXCLAMATION);
}

CString FileErrorText(const CFileException& ex, const CString& strTarget) {
    if (ex.m_cause == CFileException::fileNotFound) {
        // A new file that cannot be found where the folder exists: the
        // folder does not take files (such as one of the system's own).
        int slash = strTarget.ReverseFind('/');
        CString folder = slash > 0 ? strTarget.Left(slash) : CString(slash == 0 ? "/" : ".");
        return "The folder " + folder + " does not accept new files.";
    }
    char text[1024];
    if (!ex.GetErrorMessage(text, sizeof text)) return CString();
    return text;
}

}  // namespace

BOOL CLasDlg::WriteLasFile(CPtrArray& arrCurveValues) {
    if (arrCurveValues.GetSize() == 0) return FALSE;
    if (m_xyGrid.GetCount() == 0) return FALSE;
    if (m_strFileName.IsEmpty()) return FALSE;
    const CString strNull = LasNumberText(m_dNullValue, 4, "");
    if (strNull.IsEmpty()) {
        AfxMessageBox("The NULL value cannot be written to a LAS file.\nPlease set another NULL value.",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

    // Every read of the database comes before the file is opened: a file
    // that has to be written in place is emptied only when nothing but
    // writing is left.
    try {
        m_strServiceLine = ServiceCompanyLine();
    } catch (CDBException* e) {
        // A database error leaves the line out.
        e->Delete();
        m_strServiceLine.Empty();
    }

    // A new file takes the name when it is complete; where the file cannot
    // be replaced it is written in place.
    const CString strTarget = m_strFileName;
    CReplacementFile file;
    CFileException ex;
    if (!file.Open(strTarget, CFile::modeWrite | CFile::typeText, &ex)) {
        ReportFileError(strTarget, FileErrorText(ex, strTarget), FALSE);
        return FALSE;
    }

    try {
        m_dPercent = 0;
        SetProgressPercent(0);
        ShowProgressLabel("Writing LAS Header....");
        WriteHeaderBlocks(file);
        ShowProgressLabel("Writing Data to LAS file....");
        if (!WriteDataLines(file, arrCurveValues, strNull)) {
            file.Abort();
            if (file.IsWrittenInPlace()) ReportIncomplete(strTarget);
            return FALSE;
        }
        m_dPercent = 0;
        SetProgressPercent(0);
        SetProgressStatus("");
        file.Close();
    } catch (CFileException* e) {
        CString reason = FileErrorText(*e, strTarget);
        e->Delete();
        file.Abort();
        ReportFileError(strTarget, reason, file.IsWrittenInPlace());
        return FALSE;
    } catch (...) {
        file.Abort();
        if (file.IsWrittenInPlace()) ReportIncomplete(strTarget);
        throw;
    }

    m_strFileName.Empty();
    if (m_hWnd != nullptr) SetDlgItemText(IDC_FILE_NAME, "");
    m_xyGrid.FreeData();
    m_xySurvey.FreeData();
    return TRUE;
}

BOOL CLasDlg::WriteDataLines(CStdioFile& file, CPtrArray& arrCurveValues, const CString& strNull) {
    const int n = m_xyGrid.GetCount();
    const INT_PTR nCurves = arrCurveValues.GetSize();
    CSampleFinder grid(m_xyGrid);

    // The values are either all there, or resampled here from the curves'
    // own samples one block of lines at a time, each block's value blobs
    // covering its lines only.
    const bool bBlocks = nCurves > 0 && m_arrCurveSamples.GetSize() == nCurves;
    std::vector<std::unique_ptr<CSampleFinder>> samples;
    if (bBlocks)
        for (INT_PTR c = 0; c < nCurves; ++c)
            samples.push_back(std::make_unique<CSampleFinder>(*static_cast<CXYBinary*>(m_arrCurveSamples[c])));
    const int nBlock = bBlocks ? std::min(ValueBlockLines(nCurves), n) : n;
    // The grid indices that the values cover, as the resampling took them.
    int nValuesFirst = 0, nValuesLast = n - 1;
    if (bBlocks && !m_bExtractAll) GetGridExtractRange(nValuesFirst, nValuesLast);
    std::vector<std::unique_ptr<CSampleFinder>> curves;

    // While the lines are made, the conversions use one finder on the
    // survey, and show themselves only on the lines whose progress is shown.
    CSampleFinder survey(m_xySurvey);
    struct ConversionScope {
        CLasDlg& dlg;
        ConversionScope(CLasDlg& d, CSampleFinder& f) : dlg(d) { dlg.m_pSurveyFinder = &f; }
        ~ConversionScope() {
            dlg.m_pSurveyFinder = nullptr;
            dlg.m_bShowConversions = TRUE;
        }
    } scope(*this, survey);

    std::string line;
    char number[kLasNumberMax];
    // Every finite number is written whole; a value that is no number (none
    // of the stored samples gives one) is the null value.
    auto append = [&](double v) {
        int len = FormatLasNumber(v, 4, number);
        if (len < 0) line.append(strNull.GetString(), static_cast<size_t>(strNull.GetLength()));
        else line.append(number, static_cast<size_t>(len));
        line.append("     ", 5);
    };

    double dLastShown = 0;
    for (int nStart = 0; nStart < n; nStart += nBlock) {
        const int nEnd = n - nStart > nBlock ? nStart + nBlock : n;
        // A blob is refilled only while no finder reads it. The block's
        // resampling shows no progress of its own: the bar and its text
        // stay the writer's.
        curves.clear();
        if (bBlocks) {
            const int first = nValuesFirst + nStart;
            const int last = std::min(nValuesLast, nValuesFirst + nEnd - 1);
            for (INT_PTR c = 0; c < nCurves; ++c) {
                if (!ResampleCurve(grid, *samples[static_cast<size_t>(c)], m_arrCurveNulls[c], first, last, 0,
                                   *static_cast<CXYBinary*>(arrCurveValues[c]))) {
                    ReportOutOfMemory();
                    return FALSE;
                }
            }
        }
        for (INT_PTR c = 0; c < nCurves; ++c)
            curves.push_back(std::make_unique<CSampleFinder>(*static_cast<CXYBinary*>(arrCurveValues[c])));

        for (int i = nStart; i < nEnd; ++i) {
            double p = static_cast<double>(i) / n * 100;
            m_dPercent = p;
            m_bShowConversions = FALSE;
            if (IsProgressDue(p, dLastShown)) {
                SetProgressPercent(p);
                SetProgressStatus("Proccessing line " + ProgressNumber(i) + " of " + ProgressNumber(n) + "[ " +
                                  ProgressNumber(p) + "%]");
                dLastShown = p;
                m_bShowConversions = TRUE;
            }

            const double d = grid.GetX(i);
            const int k = i - nStart;  // the line's point in the block's value blobs
            line.clear();
            append(d);
            if (m_bTVD) append(ConvertDepth(d, TRUE));
            if (m_bSSL) append(ConvertDepth(d, FALSE));
            for (size_t c = 0; c < curves.size(); ++c) {
                // Each line's values were resampled at its own depth: a value
                // blob that ends before this line, or holds another depth
                // here, is a fault of the export, and never written as the
                // null value.
                const CSampleFinder& values = *curves[c];
                if (k >= values.GetCount() || values.GetX(k) != d) {
                    ReportMissingValue(static_cast<INT_PTR>(c), d);
                    return FALSE;
                }
                append(values.GetY(k));
            }
            line += '\n';

            if (static_cast<int>(line.size()) > kMaxLineLength) {
                CString text;
                text.Format(
                    "Line exceeds maximun length by %d chars at depth %s. Please select fewer curves to export.",
                    static_cast<int>(line.size()) - kMaxLineLength, LasNumberText(d, 4, strNull).GetString());
                AfxMessageBox(text, MB_OK);
                return FALSE;
            }
            file.WriteString(line.c_str());
        }
    }
    return TRUE;
}

void CLasDlg::ReportMissingValue(INT_PTR nCurve, double dDepth) {
    const CString id = nCurve < m_arrCurveIds.GetSize() ? m_arrCurveIds[nCurve] : CString();
    AfxMessageBox("The export has no value of the curve " + id + " for the depth " +
                      LasNumberText(dDepth, 4, CString()) + ".\nThe export stopped at that line.",
                  MB_OK | MB_ICONEXCLAMATION);
}

void CLasDlg::WriteHeaderBlocks(CStdioFile& file) {
    SetProgressStatus("Writing LAS Version Block");
    WriteVersionBlock(file);
    SetProgressStatus("Writing LAS Well Information Block");
    WriteWellBlock(file);
    SetProgressStatus("Writing LAS Curve Information Block");
    WriteCurveBlock(file);
    SetProgressStatus("Writing LAS ASCII Data...");
    WriteAsciiHeader(file);
}

void CLasDlg::WriteVersionBlock(CStdioFile& file) {
    CString text = "~VERSION INFORMATION\n";
    text += m_bLasV2 ? "VERS.     2.0     :CWLS LOG ASCII STANDARD -VERSION 2.0\n"
                     : "VERS.     3.0     :CWLS LOG ASCII STANDARD -VERSION 3.0\n";
    text += "WRAP.     NO     :ONE LINE PER DEPTH STEP\n";
    text += "DLM .                        SPACE  : DELIMITING CHARACTER BETWEEN DATA COLUMNS\n";
    file.WriteString(text);
}

CString CLasDlg::DepthUnit() { return NoSectionMark(SanitizeUnit(m_strStorageUnit)); }

CString CLasDlg::WellLine(LPCSTR lpszPrefix, const CString& strValue, LPCSTR lpszSuffix) {
    return lpszPrefix + NoSectionMark(strValue) + lpszSuffix + "\n";
}

CString CLasDlg::ServiceCompanyLine() {
    CWorkScheduleSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = "UWI = " + SqlQuoted(m_strUWI);
    set.Open(CRecordset::snapshot);
    CString contractor = set.IsEOF() ? CString() : SanitizeValue(set.m_CONTRACTOR);
    set.Close();
    return WellLine("SRVC.      ", contractor, "     :SERVICE COMPANY");
}

void CLasDlg::WriteWellBlock(CStdioFile& file) {
    const CString unit = DepthUnit();
    const CString strNull = LasNumberText(m_dNullValue, 4, "");
    CString text = "~WELL INFORMATION\n";
    text += "#MNEM.UNIT     DATA     DESCRIPTION OF MNEMONIC\n";
    text += kDashLine;
    text += WellLine("STRT." + unit + "     ", LasNumberText(m_dStartDepth, 4, strNull), "     :START DEPTH");
    text += WellLine("STOP." + unit + "     ", LasNumberText(m_dStopDepth, 4, strNull), "     :STOP DEPTH");
    text += WellLine("STEP." + unit + "     ", LasNumberText(m_nDepthMode == 1 ? 0.0 : m_dStep, 5, strNull),
                     "     :STEP");
    text += WellLine("NULL.     ", strNull, "     :NULL VALUE");
    text += WellLine("COMP.     ", m_strCompany, "     :COMPANY");
    text += WellLine("WELL.     ", m_strWellName, "     :WELL");
    text += WellLine("FLD.     ", m_strField, "     :FIELD");
    text += WellLine("LOC.     ", m_strLocation, "     :LOCATION");
    text += WellLine("BTMHL.     ", m_strBottomHole, "     :BOTTOM HOLE LOCATION");
    text += WellLine("KB.     ", m_strKbElev, "     :KELLY BUSHING ELEVATION");
    text += WellLine("GL.     ", m_strGroundElev, "     :GROUND ELEVATION");

    const Country country = Classify(m_strCountry);
    if (country == countryCanada) {
        text += "CTRY.     CA     : COUNTRY\n";
        text += WellLine("PROV.     ", m_strProvState, "     :PROVINCE");
    } else if (country == countryUnitedStates) {
        text += "CTRY.     US     : COUNTRY\n";
        text += WellLine("STAT.     ", m_strProvState, "     :STATE");
        text += WellLine("CNTY.     ", m_strCounty, "     :COUNTY");
    } else if (m_strCountry.IsEmpty()) {
        text += "CTRY.     NA     : COUNTRY\n";
    } else if (m_strCountry.GetLength() == 2) {
        text += WellLine("CTRY.     ", m_strCountry, "     : COUNTRY");
    } else {
        text += "# valid internet country code should be used here.\n";
        text += WellLine("CTRY.     ", m_strCountry.Left(2), "     : COUNTRY");
    }

    // The service company: the contractor of the well's first work-schedule
    // row, read before the file was opened.
    text += m_strServiceLine;

    CTime now = CTime::GetCurrentTime();
    CString date;
    date.Format("%d-%d-%d", now.GetDay(), now.GetMonth(), now.GetYear());
    text += WellLine("DATE.     ", date, "     :LOG DATE     DD/MM/YYYY");

    // The UWI is written as a value, like every other well text.
    const CString uwi = SanitizeValue(m_strUWI);
    if (country == countryCanada) {
        text += WellLine("UWI.     ", uwi, "     :UNIQUE WELL ID");
        text += WellLine("LIC.     ", m_strLicenceNo, "     :LICENSE NUMBER");
    } else if (country == countryUnitedStates) {
        text += WellLine("API.     ", uwi, "     : API Number");
    }
    text += WellLine("LATI.DEG     ", m_strLatitude, "     : Latitude  ");
    text += WellLine("LONG.DEG     ", m_strLongitude, "     : Longitude  ");
    text += "GDAT.     NAD83     : Geodetic Datum\n";
    file.WriteString(text);
}

CString CLasDlg::CurveMnemonic(int c) {
    // One ~CURVE line per data column: a mnemonic never starts a comment or
    // a section, and is never empty.
    CString mnemonic = NoSectionMark(SanitizeMnemonic(m_arrCurveIds[c]));
    if (mnemonic.IsEmpty()) return "_";
    if (mnemonic[0] == '#') mnemonic.SetAt(0, '_');
    return mnemonic;
}

CString CLasDlg::CurveUnit(int c) {
    return NoSectionMark(SanitizeUnit(c < m_arrCurveUnits.GetSize() ? m_arrCurveUnits[c] : CString()));
}

void CLasDlg::WriteCurveBlock(CStdioFile& file) {
    const CString unit = DepthUnit();
    CString text = "~CURVE INFORMATION\n";
    text += "#MNEM.UNIT     API CODES     CURVE DESCRIPTION\n";
    text += kDashLine;
    text += "DEPT." + unit + "  001   :1 Depths are in Measured Depth (MD)\n";
    int column = 1;
    if (m_bTVD) text.AppendFormat("TVD.%s  960   :%d True Vertical Depth\n", unit.GetString(), ++column);
    if (m_bSSL) text.AppendFormat("SSL.%s  745   :%d Sub Seal Level\n", unit.GetString(), ++column);
    for (int c = 0; c < m_arrCurveIds.GetSize(); ++c)
        text.AppendFormat("%s.%s          :%d\n", CurveMnemonic(c).GetString(), CurveUnit(c).GetString(), ++column);
    file.WriteString(text);
}

void CLasDlg::WriteAsciiHeader(CStdioFile& file) {
    CString text = "~ASCII DEPT     ";
    if (m_bTVD) text += "TVD     ";
    if (m_bSSL) text += "SSL     ";
    for (int c = 0; c < m_arrCurveIds.GetSize(); ++c) text += CurveMnemonic(c) + "     ";
    text += "\n";
    file.WriteString(text);
}
