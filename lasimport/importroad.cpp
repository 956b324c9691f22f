// The import road: what "Import LAS" runs. Each selected curve is read from
// the file's ASCII section into a blob and handed to the curve database
// writer, with the import's progress window on screen.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <new>

#include "lasimport/lasimportdlg.h"
#include "lasimport/laslinereader.h"
#include "lasimport/progdlg.h"
#include "res/resource.h"
#include "shell/vexoapp.h"

namespace {

// A value cut toward zero to a whole number, kept inside the int range.
int CutToInt(double v) {
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

bool SameFile(const CFileStatus& a, const CFileStatus& b) {
    return a.m_size == b.m_size && a.m_mtime == b.m_mtime && a.m_mtimeNsec == b.m_mtimeNsec;
}

}  // namespace

void CLasImportDlg::OnImportLas() {
    if (!UpdateData(TRUE)) return;
    if (m_strLog.IsEmpty()) {
        ::MessageBox(nullptr, "Please select a Log to import data into.", "System Message", MB_OK | MB_ICONINFORMATION);
        return;
    }
    GetSelectedCurveNames();
    if (m_arrSelectedCurves.GetSize() == 0) {
        ::MessageBox(nullptr, "Please select some curves to import.", "System Message", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!CheckDistinctTargets()) return;
    if (m_bReplaceCurves &&
        MessageBox("This will replace your existing curves.\nDo you wish to continue?", "System Information",
                   MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;

    BeginWaitCursor();
    OpenProgress();
    ImportSelectedCurves();
    EndWaitCursor();
    CString text = m_bImportErrors ? "LAS Imported with errors, not all selected curves imported."
                                   : "LAS Imported successfully";
    ::MessageBox(nullptr, text + ImportNotes(), "", MB_OK);
    CloseProgress();
    theApp.NotifyWellRefresh(m_strUWI);
}

void CLasImportDlg::CutAtTab(CString& strText) {
    int tab = strText.Find('\t');
    strText = tab >= 0 ? strText.Left(tab) : CString();
}

BOOL CLasImportDlg::GetSelectedCurveNames() {
    m_arrSelectedCurves.RemoveAll();
    m_arrSelectedItems.clear();
    const int nCurves = m_pLasFile ? m_pLasFile->GetCurveCount() : 0;
    for (int i = 0; i < m_listLasCurves.GetCount(); ++i) {
        // Lines are curves by their place in the list: two curves with one
        // mnemonic stay two curves. The heading lines name none.
        const int nItem = i - kHeadingLines;
        if (!m_listLasCurves.GetSel(i) || nItem < 0 || nItem >= nCurves) continue;
        CString text;
        m_listLasCurves.GetText(i, text);
        CutAtTab(text);
        m_arrSelectedCurves.Add(text);
        m_arrSelectedItems.push_back(nItem);
    }
    return TRUE;
}

void CLasImportDlg::OpenProgress() {
    m_pProgress = new CProgDlg(this);
    m_pProgress->m_strTitle = "Importing LAS File...";
    // The window deletes its object once it has one; until then the object
    // is ours.
    m_pProgress->m_bAutoDelete = FALSE;
    if (!m_pProgress->Create(this)) {
        // No window to show the progress in: the import goes on without.
        delete m_pProgress;
        m_pProgress = nullptr;
        return;
    }
    m_pProgress->m_bAutoDelete = TRUE;
    m_pProgress->ShowWindow(SW_SHOW);
}

void CLasImportDlg::CloseProgress() {
    if (m_pProgress == nullptr) return;
    // The object deletes itself with its window.
    m_pProgress->EndDialog(0);
    m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
}

BOOL CLasImportDlg::ImportSelectedCurves() {
    CBusyScope busy;
    m_bImportErrors = FALSE;
    m_bFileFailed = FALSE;
    m_nImportEmpty = 0;
    m_arrNotNumbers.clear();
    // The file stays as it was opened for the whole import (each reading
    // checks it), so what one reading learnt of its lines holds for the next.
    if (m_pLasFile != nullptr)
        m_dataLines.BeginImport(m_pLasFile->GetCurveCount(), m_pLasFile->m_nDelimiter, m_pLasFile->m_bWrap,
                                DataLineCount());
    m_bImportRunning = TRUE;
    for (INT_PTR i = 0; i < m_arrSelectedCurves.GetSize(); ++i) {
        const int nItem = i < static_cast<INT_PTR>(m_arrSelectedItems.size()) ? m_arrSelectedItems[static_cast<size_t>(i)] : -1;
        m_bCurveEmpty = FALSE;
        // After the file itself failed, the curves that follow cannot be
        // read either.
        if (m_bFileFailed || !ImportCurve(m_arrSelectedCurves[i], nItem)) m_bImportErrors = TRUE;
        if (m_bCurveEmpty) ++m_nImportEmpty;
    }
    m_bImportRunning = FALSE;
    return TRUE;
}

namespace {

CString Count(int n, LPCSTR lpszOne, LPCSTR lpszMany) {
    CString text;
    text.Format("%d %s", n, n == 1 ? lpszOne : lpszMany);
    return text;
}

CString Depth(double d) {
    CString text;
    text.Format("%.10g", d);
    return text;
}

}  // namespace

CString CLasImportDlg::ImportNotes() const {
    CString notes;
    const bool bWrap = m_pLasFile != nullptr && m_pLasFile->m_bWrap;
    const CLasDataLines& lines = m_dataLines;
    if (m_nImportEmpty > 0) {
        if (lines.ImportDataLines() == 0)
            notes += "\nThe data section holds no data line, so no point was imported.";
        else if (lines.ImportRecords() == 0)
            notes += bWrap ? "\nNo data record had the right number of values, so no point was imported."
                           : "\nNo data line had the right number of values, so no point was imported.";
        else if (lines.ImportRecords() == lines.ImportNoDepth())
            notes += "\nNo depth could be read from the data lines, so no point was imported.";
        else
            notes += "\nNo data line fell inside the interval from " + Depth(m_dFrom) + " to " + Depth(m_dTo) +
                     ", so no point was imported.";
    }
    const int nWrong = lines.ImportWrongCount();
    if (nWrong > 0)
        notes += "\n" +
                 Count(nWrong, bWrap ? "data record had" : "data line had",
                       bWrap ? "data records had" : "data lines had") +
                 " the wrong number of values and " + (nWrong == 1 ? "was" : "were") + " not imported.";
    const int nLong = lines.ImportLongLines();
    if (nLong > 0) {
        CString text;
        text.Format(" more values than curves, and only %s first %d were imported.", nLong == 1 ? "its" : "their",
                    m_pLasFile != nullptr ? m_pLasFile->GetCurveCount() : 0);
        notes += "\n" + Count(nLong, "data line had", "data lines had") + text;
    }
    const int nNoDepth = lines.ImportNoDepth();
    if (nNoDepth > 0)
        notes += "\n" + Count(nNoDepth, bWrap ? "data record had" : "data line had",
                               bWrap ? "data records had" : "data lines had") +
                 " no depth that could be read and " + (nNoDepth == 1 ? "was" : "were") + " not imported.";
    for (const auto& curve : m_arrNotNumbers) {
        if (curve.second <= 0) continue;
        notes += "\n" + Count(curve.second, "value of ", "values of ") + curve.first +
                 (curve.second == 1 ? " was not a number and was not imported." : " were not numbers and were not imported.");
    }
    return notes;
}

BOOL CLasImportDlg::CheckDistinctTargets() {
    if (m_pLasFile == nullptr) return TRUE;
    // The curve each selected column goes to, in the order of selection.
    std::vector<std::pair<CString, const CLasCurveItem*>> targets;
    try {
        for (int nItem : m_arrSelectedItems) {
            if (nItem < 0 || nItem >= m_pLasFile->GetCurveCount()) continue;
            const CLasCurveItem* item = m_pLasFile->GetCurve(nItem);
            CString curve;
            if (!FindLayerCurve(item->m_strCurveID, curve)) continue;  // reported as not imported
            for (const auto& earlier : targets) {
                if (earlier.first != curve) continue;
                CString text;
                text.Format("The LAS columns %d (%s) and %d (%s) both go to the curve %s. Select only one of them; "
                            "nothing was imported.",
                            earlier.second->m_nColumn, earlier.second->m_strMnemonic.GetString(), item->m_nColumn,
                            item->m_strMnemonic.GetString(), curve.GetString());
                ::MessageBox(nullptr, text, "System Message", MB_OK | MB_ICONINFORMATION);
                return FALSE;
            }
            targets.emplace_back(curve, item);
        }
    } catch (CDBException* e) {
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CLasImportDlg::ImportCurve(CString strMnemonic, int nItem) {
    if (m_pProgress) m_pProgress->SetStatusText("Finding curve " + strMnemonic + ".........");
    const CLasCurveItem* item = nullptr;
    if (m_pLasFile != nullptr && nItem >= 0 && nItem < m_pLasFile->GetCurveCount()) item = m_pLasFile->GetCurve(nItem);
    if (item == nullptr) {
        ::MessageBox(nullptr, "Cannot find ASCII data for selected curve " + strMnemonic, "System Error",
                     MB_OK | MB_ICONERROR);
        return FALSE;
    }
    const int column = item->m_nColumn;
    m_strCurveName = item->m_strMnemonic;
    m_strCurveUnit = item->m_strUnit;
    m_nCurveItem = nItem;
    if (m_pProgress) {
        m_pProgress->SetStatusText("Found curve " + strMnemonic + ".........");
        m_pProgress->SetStatusText("Importing curve " + strMnemonic);
        m_pProgress->SetPercent(0);
    }
    return ReadCurveData(column);
}

void CLasImportDlg::ReportFileFailure(const CString& strText) {
    if (m_bFileFailed) return;
    m_bFileFailed = TRUE;
    ::MessageBox(nullptr, strText, "LAS File Error", MB_OK | MB_ICONERROR);
}

int CLasImportDlg::DataLineCount() const {
    const int nEnd = m_nAsciiEndLine > m_nAsciiLine ? m_nAsciiEndLine : m_nLineCount;
    return std::max(0, nEnd - m_nAsciiLine);
}

BOOL CLasImportDlg::IsDataDescending(CLasLineReader& file) {
    m_dataLines.BeginPass();
    BOOL bFirst = FALSE, bValue = FALSE;
    double first = 0.0, depth = 0.0, value = 0.0;
    while (m_dataLines.Next(file, 1, depth, bValue, value)) {
        if (!bFirst) {
            bFirst = TRUE;
            first = depth;
        } else if (depth != first) {
            return depth < first;
        }
    }
    return FALSE;
}

BOOL CLasImportDlg::ReadCurveData(int nColumn) {
    CXYBinary curve;
    if (!ReadCurvePoints(nColumn, curve)) return FALSE;
    // A curve that received no point is not imported: nothing is written.
    if (curve.GetCount() == 0) {
        m_bCurveEmpty = TRUE;
        return FALSE;
    }
    if (m_pProgress) {
        m_pProgress->SetPercent(100);
        m_pProgress->SetStatusText("Writing " + m_strCurveName + " to database...");
        m_pProgress->SetDepthLabel("");
        m_pProgress->SetDepthText("");
        m_pProgress->SetValueLabel("");
        m_pProgress->SetValueText("");
    }
    return WriteCurveToDatabase(curve);
}

BOOL CLasImportDlg::ReadCurvePoints(int nColumn, CXYBinary& curve) {
    const int lines = std::max(1, DataLineCount());
    // A reading of its own (outside an import) starts from nothing known.
    if (!m_bImportRunning && m_pLasFile != nullptr)
        m_dataLines.BeginImport(m_pLasFile->GetCurveCount(), m_pLasFile->m_nDelimiter, m_pLasFile->m_bWrap,
                                DataLineCount());
    m_nMaxValue = m_nMinValue = -9999;
    if (m_pProgress) m_pProgress->SetPercent(0);

    CLasLineReader file;
    try {
        CFileException error;
        if (!file.Open(m_strFilePath, &error)) {
            char reason[512] = "";
            error.GetErrorMessage(reason, sizeof reason);
            ReportFileFailure(CString("The LAS file cannot be read: ") + reason);
            return FALSE;
        }
        CFileStatus status;
        if (!file.GetStatus(status) || !SameFile(status, m_scanStatus)) {
            ReportFileFailure("The LAS file has changed since it was opened. Open it again to import it.");
            return FALSE;
        }
        const ULONGLONG dataPos = static_cast<DWORD>(m_nAsciiPos);
        file.Seek(dataPos);
        // The interval is taken in the direction in which the file's depths
        // run, whichever end was typed first.
        const BOOL bDescending = IsDataDescending(file);
        file.Seek(dataPos);
        // The tallies are of the reading itself.
        m_dataLines.BeginPass();
        const double lo = std::min(m_dFrom, m_dTo), hi = std::max(m_dFrom, m_dTo);

        BOOL bRangeStarted = FALSE;
        int nNotNumbers = 0;
        double depth = 0.0, value = 0.0;
        BOOL bValue = FALSE;
        while (m_dataLines.Next(file, nColumn, depth, bValue, value)) {
            if (m_pProgress)
                m_pProgress->SetPercent(
                    static_cast<int>(std::min<long long>(100, 100LL * m_dataLines.LinesRead() / lines)));
            // A value that is not a number is a gap: the NULL value.
            if (!bValue) value = m_dNullValue;
            if (m_pProgress) {
                char text[CProgDlg::kValueTextSize];
                m_pProgress->SetDepthLabel("Depth:");
                m_pProgress->SetDepthText(CProgDlg::FormatValue(depth, text));
                m_pProgress->SetValueLabel("Value:");
                m_pProgress->SetValueText(CProgDlg::FormatValue(value, text));
            }
            if (bDescending ? depth > hi : depth < lo) continue;
            if (bDescending ? depth < lo : depth > hi) break;
            if (!curve.AddPoint(depth, value)) {
                ReportFileFailure("Not enough memory to read the LAS file.");
                return FALSE;
            }
            if (!bValue && nNotNumbers < INT_MAX) ++nNotNumbers;

            const bool bNull = value == m_dNullValue || !std::isfinite(value);
            if (!bRangeStarted) {
                bRangeStarted = TRUE;
                m_nMaxValue = m_nMinValue = bNull ? 0 : CutToInt(value);
            }
            if (!bNull) {
                if (value > m_nMaxValue) m_nMaxValue = CutToInt(value);
                if (value < m_nMinValue) m_nMinValue = CutToInt(value);
            }
        }
        m_dataLines.TakePass();
        if (nNotNumbers > 0) m_arrNotNumbers.emplace_back(m_strCurveName, nNotNumbers);
        if (!file.GetStatus(status) || !SameFile(status, m_scanStatus)) {
            ReportFileFailure("The LAS file has changed since it was opened. Open it again to import it.");
            return FALSE;
        }
    } catch (CFileException* e) {
        char reason[512] = "";
        e->GetErrorMessage(reason, sizeof reason);
        e->Delete();
        ReportFileFailure(CString("The LAS file cannot be read: ") + reason);
        return FALSE;
    } catch (CMemoryException* e) {
        e->Delete();
        ReportFileFailure("Not enough memory to read the LAS file: a line of it is too long.");
        return FALSE;
    } catch (const std::bad_alloc&) {
        ReportFileFailure("Not enough memory to read the LAS file.");
        return FALSE;
    }
    file.Close();
    return TRUE;
}
