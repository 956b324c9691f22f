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
    if (m_bReplaceCurves &&
        MessageBox("This will replace your existing curves.\nDo you wish to continue?", "System Information",
                   MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;

    BeginWaitCursor();
    OpenProgress();
    ImportSelectedCurves();
    EndWaitCursor();
    ::MessageBox(nullptr,
                 m_bImportErrors ? "LAS Imported with errors, not all selected curves imported."
                                 : "LAS Imported successfully",
                 "", MB_OK);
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
    m_bImportErrors = FALSE;
    m_bFileFailed = FALSE;
    for (INT_PTR i = 0; i < m_arrSelectedCurves.GetSize(); ++i) {
        const int nItem = i < static_cast<INT_PTR>(m_arrSelectedItems.size()) ? m_arrSelectedItems[static_cast<size_t>(i)] : -1;
        // After the file itself failed, the curves that follow cannot be
        // read either.
        if (m_bFileFailed || !ImportCurve(m_arrSelectedCurves[i], nItem)) m_bImportErrors = TRUE;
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

BOOL CLasImportDlg::ReadDataRecord(CLasLineReader& file, std::string& strRecord, int& nLinesRead, BOOL& bRaw) {
    strRecord.clear();
    const BOOL bWrap = m_pLasFile->m_bWrap;
    if (!bWrap) {
        // One line, one record: its columns are read where they stand.
        bRaw = TRUE;
        if (!file.ReadLine(strRecord)) return FALSE;
        if (nLinesRead < INT_MAX) ++nLinesRead;
        return TRUE;
    }
    // A wrapped record holds the depth and one value per curve.
    bRaw = FALSE;
    const int nNeeded = std::max(1, m_pLasFile->GetCurveCount());
    while (file.ReadLine(m_strLine)) {
        if (nLinesRead < INT_MAX) ++nLinesRead;
        // Comment lines carry no values.
        size_t first = m_strLine.find_first_not_of(" \t");
        if (first != std::string::npos && m_strLine[first] == '#') continue;
        NormalizeLasData(m_strLine.data(), m_strLine.size(), m_pLasFile->m_nDelimiter, strRecord);
        if (CountColumns(strRecord.data(), strRecord.size()) >= nNeeded) return TRUE;
    }
    // A record cut short by the end of the file still gives what it holds.
    return strRecord.empty() ? FALSE : TRUE;
}

BOOL CLasImportDlg::GetRecordValue(const std::string& strRecord, BOOL bRaw, int nColumn, double& dValue) const {
    return bRaw ? GetLasColumnValue(strRecord.data(), strRecord.size(), m_pLasFile->m_nDelimiter, nColumn, dValue)
                : GetColumnValue(strRecord.c_str(), nColumn, dValue);
}

BOOL CLasImportDlg::IsDataDescending(CLasLineReader& file) {
    std::string record;
    int nLines = 0;
    BOOL bFirst = FALSE, bRaw = FALSE;
    double first = 0.0;
    while (ReadDataRecord(file, record, nLines, bRaw)) {
        double depth;
        if (!GetRecordValue(record, bRaw, 1, depth)) continue;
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
    const int lines = std::max(1, m_nLineCount - m_nAsciiLine);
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
        const double lo = std::min(m_dFrom, m_dTo), hi = std::max(m_dFrom, m_dTo);

        std::string& record = m_strRecord;
        int n = 0;
        BOOL bRangeStarted = FALSE, bRaw = FALSE;
        while (ReadDataRecord(file, record, n, bRaw)) {
            if (m_pProgress) m_pProgress->SetPercent(static_cast<int>(std::min<long long>(100, 100LL * n / lines)));
            double depth;
            // A line whose depth cannot be read gives no point.
            if (!GetRecordValue(record, bRaw, 1, depth)) continue;
            double value;
            // A missing or unreadable value is a gap: the NULL value.
            if (!GetRecordValue(record, bRaw, nColumn, value)) value = m_dNullValue;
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
