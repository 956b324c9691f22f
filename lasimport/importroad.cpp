// The import road: what "Import LAS" runs. Each selected curve is read from
// the file's ASCII section into a blob and handed to the curve database
// writer, with the import's progress window on screen.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "lasimport/lasimportdlg.h"
#include "lasimport/laslinereader.h"
#include "lasimport/progdlg.h"
#include "res/resource.h"
#include "shell/vexoapp.h"

namespace {

// A value cut toward zero to a whole number, kept inside the int range.
int CutToInt(double v) {
    // Values at or past the int limits are clamped first, because converting an out-of-range
    // double to int is undefined; inside the range the cast truncates, so 2.9 gives 2 and -2.9
    // gives -2.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

bool SameFile(const CFileStatus& a, const CFileStatus& b) {
    // The file counts as unchanged only when its size, modification time and the nanoseconds of
    // that time all match the status recorded in m_scanStatus.
    return a.m_size == b.m_size && a.m_mtime == b.m_mtime && a.m_mtimeNsec == b.m_mtimeNsec;
}

}  // namespace

// The checks run in a fixed order, and each one that fails shows its own message and stops before
// anything is read: dialog data, a chosen log, selected curves, distinct target curves, then
// confirmation when curves are replaced.
void CLasImportDlg::OnImportLas() {
    if (!UpdateData(TRUE)) return;
    if (m_strLog.IsEmpty()) {
        ::MessageBox(nullptr, "Please select a Log to import data into.", "System Message", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // This fills m_arrSelectedCurves and m_arrSelectedItems side by side; CheckDistinctTargets and
    // ImportSelectedCurves both depend on them.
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
    // The progress window is opened before the import and closed only after the result message is
    // dismissed, so it stays on screen behind that message.
    OpenProgress();
    ImportSelectedCurves();
    EndWaitCursor();
    CString text = m_bImportErrors ? "LAS Imported with errors, not all selected curves imported."
                                   : "LAS Imported successfully";
    ::MessageBox(nullptr, text + ImportNotes(), "", MB_OK);
    CloseProgress();
    // The well is refreshed even when some curves failed, because the others may already have been
    // written.
    theApp.NotifyWellRefresh(m_strUWI);
}

void CLasImportDlg::CutAtTab(CString& strText) {
    int tab = strText.Find('\t');
    // Only the text before the first tab is kept, so "GR\tGamma" becomes "GR"; a line with no tab
    // becomes empty.
    strText = tab >= 0 ? strText.Left(tab) : CString();
}

BOOL CLasImportDlg::GetSelectedCurveNames() {
    m_arrSelectedCurves.RemoveAll();
    m_arrSelectedItems.clear();
    // Without a loaded file nCurves is 0, so no line can be selected as a curve.
    const int nCurves = m_pLasFile ? m_pLasFile->GetCurveCount() : 0;
    for (int i = 0; i < m_listLasCurves.GetCount(); ++i) {
        // Lines are curves by their place in the list: two curves with one
        // mnemonic stay two curves. The heading lines name none.
        const int nItem = i - kHeadingLines;
        // For example, list line kHeadingLines + 3 is curve 3; a selected heading line, or a line
        // past the file's curves, is skipped.
        if (!m_listLasCurves.GetSel(i) || nItem < 0 || nItem >= nCurves) continue;
        CString text;
        m_listLasCurves.GetText(i, text);
        CutAtTab(text);
        m_arrSelectedCurves.Add(text);
        // The curve index is kept at the same position as its name, which is how
        // ImportSelectedCurves pairs each name with its curve.
        m_arrSelectedItems.push_back(nItem);
    }
    return TRUE;
}

void CLasImportDlg::OpenProgress() {
    // Auto-delete stays off while Create may fail, so the delete below cannot free the object a
    // second time; it is switched on only once the window exists.
    m_pProgress = new CProgDlg(this);
    m_pProgress->m_strTitle = "Importing LAS File...";
    // The window deletes its object once it has one; until then the object
    // is ours.
    m_pProgress->m_bAutoDelete = FALSE;
    if (!m_pProgress->Create(this)) {
        // No window to show the progress in: the import goes on without.
        delete m_pProgress;
        // With no progress window, m_pProgress stays null, and every later progress call checks
        // for that.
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
    // Destroying the window also deletes the object through auto-delete, so the pointer must be
    // cleared and never used again.
    m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
}

BOOL CLasImportDlg::ImportSelectedCurves() {
    CBusyScope busy;
    // Every counter and flag read by ImportNotes is reset here, so the notes describe only this
    // import.
    m_bImportErrors = FALSE;
    m_bFileFailed = FALSE;
    m_nImportEmpty = 0;
    m_nOutOfOrder = m_nOutside = 0;
    m_arrNotNumbers.clear();
    m_arrTableColumns.clear();
    m_arrGroupColumns.clear();
    if (m_pLasFile != nullptr)
        m_dataLines.BeginImport(m_pLasFile->GetCurveCount(), m_pLasFile->m_nDelimiter, m_pLasFile->m_bWrap);
    // The selected curves are read together, in as few readings as keep
    // their values within the budget: each record's depth and one value
    // per curve.
    const unsigned long long perCurve = 8ull * static_cast<unsigned long long>(std::max(1, DataLineCount()));
    // One share of the budget goes to the depths, and at least one column is read even when a
    // single curve exceeds the budget. For example, with 1000 data lines each column needs 8000
    // bytes; a budget of 80000 bytes gives 10 shares, so 9 columns are read per pass.
    const size_t perReading = static_cast<size_t>(std::max(1ull, kTableBudget / perCurve - 1));
    const int nCurves = m_pLasFile != nullptr ? m_pLasFile->GetCurveCount() : 0;
    // When the two arrays differ in length, a missing index gives -1, which is treated as an
    // unknown curve.
    auto itemAt = [&](INT_PTR i) {
        return i < static_cast<INT_PTR>(m_arrSelectedItems.size()) ? m_arrSelectedItems[static_cast<size_t>(i)] : -1;
    };
    // While this flag is set, ReadCurvePoints reuses the table already read for the current group.
    m_bImportRunning = TRUE;
    for (INT_PTR i = 0; i < m_arrSelectedCurves.GetSize(); ++i) {
        const int nItem = itemAt(i);
        if (nItem >= 0 && nItem < nCurves) {
            const int column = m_pLasFile->GetCurve(nItem)->m_nColumn;
            // A new group is formed only when the curve's column is not in the current one.
            // Example: selected columns 3, 5, 3, 7 with two per reading: column 3 forms {3,5}; the
            // next 5 and 3 reuse that table; column 7 forms {7}.
            if (std::find(m_arrGroupColumns.begin(), m_arrGroupColumns.end(), column) == m_arrGroupColumns.end()) {
                // The next reading: this curve and those selected after it.
                m_arrGroupColumns.clear();
                for (INT_PTR j = i; j < m_arrSelectedCurves.GetSize() && m_arrGroupColumns.size() < perReading; ++j) {
                    const int nOther = itemAt(j);
                    if (nOther < 0 || nOther >= nCurves) continue;
                    const int c = m_pLasFile->GetCurve(nOther)->m_nColumn;
                    // A column selected twice takes only one place in the group.
                    if (std::find(m_arrGroupColumns.begin(), m_arrGroupColumns.end(), c) == m_arrGroupColumns.end())
                        m_arrGroupColumns.push_back(c);
                }
            }
        }
        // ReadCurveData sets m_bCurveEmpty when a curve ends up with no points.
        m_bCurveEmpty = FALSE;
        // After the file itself failed, the curves that follow cannot be
        // read either.
        if (m_bFileFailed || !ImportCurve(m_arrSelectedCurves[i], nItem)) m_bImportErrors = TRUE;
        if (m_bCurveEmpty) ++m_nImportEmpty;
    }
    m_bImportRunning = FALSE;
    // The table's memory is given back.
    std::vector<double>().swap(m_arrTableDepths);
    std::vector<double>().swap(m_arrTableValues);
    std::vector<unsigned char>().swap(m_arrTaken);
    // The columns are cleared so that a later reading outside an import cannot match a table that
    // no longer exists.
    m_arrTableColumns.clear();
    m_arrGroupColumns.clear();
    return TRUE;
}

namespace {

CString Count(int n, LPCSTR lpszOne, LPCSTR lpszMany) {
    CString text;
    // Picks the singular only for exactly one: "1 data line", but "0 data lines" and "2 data
    // lines".
    text.Format("%d %s", n, n == 1 ? lpszOne : lpszMany);
    return text;
}

CString Depth(double d) {
    CString text;
    // Prints up to ten significant digits without trailing zeros: 1500 gives "1500" and 1500.25
    // gives "1500.25".
    text.Format("%.10g", d);
    return text;
}

}  // namespace

CString CLasImportDlg::ImportNotes() const {
    CString notes;
    const bool bWrap = m_pLasFile != nullptr && m_pLasFile->m_bWrap;
    const CLasDataLines& lines = m_dataLines;
    // Only the first matching reason is given: no data line at all, then no record with a usable
    // count of values, then every record lacking a depth, and finally the chosen interval.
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
    if (nWrong > 0) {
        // Wrapped files build a record from several lines, so a bad record is described by layout
        // and depth sequence rather than by its number of values.
        if (bWrap)
            notes += "\n" + Count(nWrong, "data record", "data records") + " did" +
                     " not fit the file's layout and depth sequence and " + (nWrong == 1 ? "was" : "were") +
                     " not imported.";
        else
            notes += "\n" + Count(nWrong, "data line had", "data lines had") + " the wrong number of values and " +
                     (nWrong == 1 ? "was" : "were") + " not imported.";
    }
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
    if (m_nOutside > 0) {
        // m_nOutside is counted only when both STRT and STOP parse, so the interval shown is the
        // one that was used.
        const CLasWellBlock& well = m_pLasFile->m_wellBlock;
        double start = 0.0, stop = 0.0;
        ParseLeadingNumber(well.m_items[CLasWellBlock::STRT].m_strData, start);
        ParseLeadingNumber(well.m_items[CLasWellBlock::STOP].m_strData, stop);
        notes += "\n" + Count(m_nOutside, bWrap ? "data record had" : "data line had",
                               bWrap ? "data records had" : "data lines had") +
                 " a depth outside the file's interval from " + Depth(start) + " to " + Depth(stop) + " and " +
                 (m_nOutside == 1 ? "was" : "were") + " not imported.";
    }
    if (m_nOutOfOrder > 0)
        notes += "\n" + Count(m_nOutOfOrder, bWrap ? "data record had" : "data line had",
                               bWrap ? "data records had" : "data lines had") +
                 " a depth out of the order of the file's depths and " + (m_nOutOfOrder == 1 ? "was" : "were") +
                 " not imported.";
    if (m_nOtherDataSections > 0)
        notes += "\nThe file holds " + Count(m_nOtherDataSections, "more data section", "more data sections") +
                 " after the first, which " + (m_nOtherDataSections == 1 ? "was" : "were") + " not read.";
    // Each reading of a curve that had values which were not numbers adds one entry with its own
    // count.
    for (const auto& curve : m_arrNotNumbers) {
        if (curve.second <= 0) continue;
        notes += "\n" + Count(curve.second, "value of ", "values of ") + curve.first +
                 (curve.second == 1 ? " was not a number and was not imported." : " were not numbers and were not imported.");
    }
    return notes;
}

BOOL CLasImportDlg::CheckDistinctTargets() {
    // With no file there is nothing to check, and the import goes on.
    if (m_pLasFile == nullptr) return TRUE;
    // The curve each selected column goes to, in the order of selection.
    std::vector<std::pair<CString, const CLasCurveItem*>> targets;
    try {
        for (int nItem : m_arrSelectedItems) {
            if (nItem < 0 || nItem >= m_pLasFile->GetCurveCount()) continue;
            const CLasCurveItem* item = m_pLasFile->GetCurve(nItem);
            CString curve;
            // Each selected column is mapped through FindLayerCurve to the curve it would be
            // written to, and the targets are compared with one another.
            if (!FindLayerCurve(item->m_strCurveID, curve)) continue;  // reported as not imported
            for (const auto& earlier : targets) {
                // Two columns that map to the same curve stop the whole import before anything is
                // written; both columns are named in the message.
                if (earlier.first != curve) continue;
                CString text;
                text.Format("The LAS columns %d (%s) and %d (%s) both go to the curve %s. Select only one of them; "
                            "nothing was imported.",
                            earlier.second->m_nColumn, earlier.second->m_strMnemonic.GetString(), item->m_nColumn,
                            item->m_strMnemonic.GetString(), curve.GetString());
                ::MessageBox(nullptr, text, "System Message", MB_OK | MB_ICONINFORMATION);
                return FALSE;
            }
            // The item is kept alongside its target so that a later clash can name the earlier
            // column as well.
            targets.emplace_back(curve, item);
        }
    } catch (CDBException* e) {
        // The MFC exception is shown, then freed with Delete, and the import is refused.
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CLasImportDlg::ImportCurve(CString strMnemonic, int nItem) {
    if (m_pProgress) m_pProgress->SetStatusText("Finding curve " + strMnemonic + ".........");
    const CLasCurveItem* item = nullptr;
    // The curve is found by its list index rather than by its name, so two curves with the same
    // mnemonic resolve to their own columns.
    if (m_pLasFile != nullptr && nItem >= 0 && nItem < m_pLasFile->GetCurveCount()) item = m_pLasFile->GetCurve(nItem);
    if (item == nullptr) {
        ::MessageBox(nullptr, "Cannot find ASCII data for selected curve " + strMnemonic, "System Error",
                     MB_OK | MB_ICONERROR);
        return FALSE;
    }
    const int column = item->m_nColumn;
    // These members describe the curve now being imported; m_strCurveName also names it in the
    // status text and in the not-a-number note.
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
    // Only the first file failure of an import shows a message; the flag also stops
    // ImportSelectedCurves from reading again until the next import resets it.
    if (m_bFileFailed) return;
    m_bFileFailed = TRUE;
    ::MessageBox(nullptr, strText, "LAS File Error", MB_OK | MB_ICONERROR);
}

int CLasImportDlg::DataLineCount() const {
    // The data section runs to its end line when that lies after its start, and otherwise to the
    // last line of the file. For example, a start of 40, an end of 0 and 1040 lines give 1000; the
    // result is never negative.
    const int nEnd = m_nAsciiEndLine > m_nAsciiLine ? m_nAsciiEndLine : m_nLineCount;
    return std::max(0, nEnd - m_nAsciiLine);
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
        // The depth and value fields are cleared because they describe the reading, which has
        // finished.
        m_pProgress->SetDepthLabel("");
        m_pProgress->SetDepthText("");
        m_pProgress->SetValueLabel("");
        m_pProgress->SetValueText("");
    }
    return WriteCurveToDatabase(curve);
}

BOOL CLasImportDlg::ReadCurvePoints(int nColumn, CXYBinary& curve) {
    auto at = std::find(m_arrTableColumns.begin(), m_arrTableColumns.end(), nColumn);
    // Outside an import, every call reads the file again, because a table left from an earlier
    // call may be from a different state of the file.
    if (at == m_arrTableColumns.end() || !m_bImportRunning) {
        // A reading of its own (outside an import) starts from nothing known.
        if (!m_bImportRunning && m_pLasFile != nullptr) {
            m_dataLines.BeginImport(m_pLasFile->GetCurveCount(), m_pLasFile->m_nDelimiter, m_pLasFile->m_bWrap);
            m_nOutOfOrder = m_nOutside = 0;
        }
        const bool bGroup =
            std::find(m_arrGroupColumns.begin(), m_arrGroupColumns.end(), nColumn) != m_arrGroupColumns.end();
        // A column in the current group is read together with its whole group; otherwise only the
        // column itself is read.
        if (!ReadTable(bGroup ? m_arrGroupColumns : std::vector<int>{nColumn})) return FALSE;
        // After a successful ReadTable, m_arrTableColumns equals the columns just read, so nColumn
        // is found in it.
        at = std::find(m_arrTableColumns.begin(), m_arrTableColumns.end(), nColumn);
    }
    // Values are stored one record after another, so record r's value for column k is at r *
    // nColumns + k; with 3 columns, record 2 and k 1, that is index 7.
    const size_t k = static_cast<size_t>(at - m_arrTableColumns.begin());
    const size_t nColumns = m_arrTableColumns.size();
    const size_t nRecords = m_arrTableDepths.size();

    // -9999 remains in both when no point is taken.
    m_nMaxValue = m_nMinValue = -9999;
    size_t nTaken = 0;
    for (size_t r = 0; r < nRecords; ++r) nTaken += m_arrTaken[r];
    // No point taken returns TRUE with an empty curve, and ReadCurveData marks it empty.
    if (nTaken == 0) return TRUE;
    // Each point takes 16 bytes (depth then value, as doubles); this limit keeps the byte count
    // within the DWORD passed to TakeBlock.
    if (nTaken > UINT32_MAX / 16) {
        ReportFileFailure("Not enough memory to read the LAS file.");
        return FALSE;
    }
    HGLOBAL hBlock = ::GlobalAlloc(GMEM_MOVEABLE, nTaken * 16);
    BYTE* p = hBlock != nullptr ? static_cast<BYTE*>(::GlobalLock(hBlock)) : nullptr;
    if (p == nullptr) {
        // A block that was allocated but could not be locked is freed here, since no one else
        // holds it.
        if (hBlock != nullptr) ::GlobalFree(hBlock);
        ReportFileFailure("Not enough memory to read the LAS file.");
        return FALSE;
    }
    BOOL bRangeStarted = FALSE;
    int nNotNumbers = 0;
    for (size_t r = 0; r < nRecords; ++r) {
        if (!m_arrTaken[r]) continue;
        const double depth = m_arrTableDepths[r];
        double value = m_arrTableValues[r * nColumns + k];
        // A value that is not a number is a gap: the NULL value.
        if (std::isnan(value)) {
            // The gap is written as the NULL value and counted for the notes.
            value = m_dNullValue;
            if (nNotNumbers < INT_MAX) ++nNotNumbers;
        }
        std::memcpy(p, &depth, 8);
        std::memcpy(p + 8, &value, 8);
        p += 16;
        const bool bNull = value == m_dNullValue || !std::isfinite(value);
        // The first point taken sets both ends of the range: its cut value, or 0 when it is null
        // or not finite.
        if (!bRangeStarted) {
            bRangeStarted = TRUE;
            m_nMaxValue = m_nMinValue = bNull ? 0 : CutToInt(value);
        }
        if (!bNull) {
            // The value is compared before it is cut, so 3.5, -1.2 and 7.9 give a range from -1 to
            // 7.
            if (value > m_nMaxValue) m_nMaxValue = CutToInt(value);
            if (value < m_nMinValue) m_nMinValue = CutToInt(value);
        }
    }
    ::GlobalUnlock(hBlock);
    // The block is unlocked before TakeBlock hands the handle to curve.
    curve.TakeBlock(hBlock, static_cast<DWORD>(nTaken * 16));
    if (nNotNumbers > 0) m_arrNotNumbers.emplace_back(m_strCurveName, nNotNumbers);
    return TRUE;
}

BOOL CLasImportDlg::ReadTable(const std::vector<int>& columns) {
    m_arrTableColumns.clear();
    m_arrTableDepths.clear();
    m_arrTableValues.clear();
    m_arrTaken.clear();
    // At least 1, so the percentage below never divides by zero.
    const int lines = std::max(1, DataLineCount());
    if (m_pProgress) m_pProgress->SetPercent(0);

    if (m_pLasFile != nullptr) {
        const CLasWellBlock& well = m_pLasFile->m_wellBlock;
        double start = 0.0, stop = 0.0, step = 0.0;
        const BOOL bStart = ParseLeadingNumber(well.m_items[CLasWellBlock::STRT].m_strData, start);
        const BOOL bStop = ParseLeadingNumber(well.m_items[CLasWellBlock::STOP].m_strData, stop);
        const BOOL bStep = ParseLeadingNumber(well.m_items[CLasWellBlock::STEP].m_strData, step);
        // The well block's STRT, STOP and STEP are passed along with whether each one parsed.
        m_dataLines.SetDepthSequence(bStart, start, bStop, stop, bStep, step);
    }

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
        // The file is checked against the status from the earlier scan before m_nAsciiPos is
        // trusted as the start of the data section.
        if (!file.GetStatus(status) || !SameFile(status, m_scanStatus)) {
            ReportFileFailure("The LAS file has changed since it was opened. Open it again to import it.");
            return FALSE;
        }
        file.Seek(static_cast<DWORD>(m_nAsciiPos));
        // BeginPass and TakePass bracket each reading of the file.
        m_dataLines.BeginPass();
        // As many records as the data section has lines at most.
        const size_t reserve = static_cast<size_t>(lines);
        m_arrTableDepths.reserve(reserve);
        m_arrTableValues.reserve(reserve * columns.size());
        // NaN marks a value that could not be read; ReadCurvePoints turns it into the NULL value
        // and counts it.
        const double kNotNumber = std::numeric_limits<double>::quiet_NaN();
        unsigned nRecords = 0;
        while (m_dataLines.NextRecord(file)) {
            const double depth = m_dataLines.Depth();
            m_arrTableDepths.push_back(depth);
            for (int c : columns) {
                double v;
                m_arrTableValues.push_back(m_dataLines.GetValue(c, v) ? v : kNotNumber);
            }
            // The window is drawn a few dozen times a second: its texts are
            // set only when it will be, with the record being read then.
            if (m_pProgress && (++nRecords & 63) == 0 && m_pProgress->IsDrawDue()) {
                m_pProgress->SetPercent(
                    static_cast<int>(std::min<long long>(100, 100LL * m_dataLines.LinesRead() / lines)));
                char text[CProgDlg::kValueTextSize];
                m_pProgress->SetDepthLabel("Depth:");
                m_pProgress->SetDepthText(CProgDlg::FormatValue(depth, text));
                m_pProgress->SetValueLabel("Value:");
                // size minus the number of columns is the index of the first column's value in the
                // record just stored.
                const double v = m_arrTableValues[m_arrTableValues.size() - columns.size()];
                m_pProgress->SetValueText(CProgDlg::FormatValue(std::isnan(v) ? m_dNullValue : v, text));
            }
        }
        m_dataLines.TakePass();
        // The check is repeated after reading, so a file changed during the read is refused as
        // well.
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
    // The file is closed before SelectRecords, which needs only the table in memory.
    file.Close();
    try {
        SelectRecords();
    } catch (const std::bad_alloc&) {
        ReportFileFailure("Not enough memory to read the LAS file.");
        return FALSE;
    }
    // The columns are recorded only after a full success; the table was cleared at the start, so a
    // failed read never looks like a finished one.
    m_arrTableColumns = columns;
    return TRUE;
}

namespace {

// The longest run of the depths at idx (in file order) that never goes
// down (bUp) or never up; marks its members in keep and gives its length.
// Of runs as long, the one that keeps the earlier lines: the runs are built
// from the end of the file backwards.
size_t LongestRun(const std::vector<double>& depths, const std::vector<uint32_t>& idx, bool bUp,
                  std::vector<unsigned char>& keep) {
    const size_t n = idx.size();
    std::vector<uint32_t> tails;   // per run length, the index (into idx) starting the best run
    std::vector<uint32_t> parent(n, UINT32_MAX);
    // For bUp the depths are negated, so one routine finds both directions: a run that never goes
    // down in file order is a run of non-decreasing keys when read from the end.
    auto key = [&](uint32_t i) { return bUp ? -depths[idx[i]] : depths[idx[i]]; };
    // For depths 1, 2, 5, 3, 4 with bUp, the kept run is 1, 2, 3, 4 with a length of 4, and the 5
    // is left out.
    for (uint32_t i = static_cast<uint32_t>(n); i-- > 0;) {
        const double v = key(i);
        // The first run whose last depth is beyond v (upper bound: equal
        // depths extend a run).
        size_t lo = 0, hi = tails.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            // Equal keys move lo to the right, so a repeated depth lengthens a run instead of
            // replacing it.
            if (key(tails[mid]) <= v) lo = mid + 1;
            else hi = mid;
        }
        // parent links i to the start of the best run one shorter, which follows i in the file.
        if (lo > 0) parent[i] = tails[lo - 1];
        if (lo == tails.size()) tails.push_back(i);
        else tails[lo] = i;
    }
    keep.assign(depths.size(), 0);
    if (tails.empty()) return 0;
    // The chain runs from the start of the longest run through its parents; keep is sized to every
    // record, with a mark only for those in the run.
    for (uint32_t i = tails.back(); i != UINT32_MAX; i = parent[i]) keep[idx[i]] = 1;
    return tails.size();
}

}  // namespace

void CLasImportDlg::SelectRecords() {
    const std::vector<double>& depths = m_arrTableDepths;
    const size_t n = depths.size();
    // The chosen interval works in either order: from 2000 to 1000 behaves like from 1000 to 2000,
    // and both ends are included.
    const double lo = std::min(m_dFrom, m_dTo), hi = std::max(m_dFrom, m_dTo);
    // The file's own interval: a depth outside it and outside the chosen
    // interval is a damaged depth, and counted.
    double start = 0.0, stop = 0.0;
    bool bRange = false;
    if (m_pLasFile != nullptr) {
        const CLasWellBlock& well = m_pLasFile->m_wellBlock;
        bRange = ParseLeadingNumber(well.m_items[CLasWellBlock::STRT].m_strData, start) &&
                 ParseLeadingNumber(well.m_items[CLasWellBlock::STOP].m_strData, stop);
    }
    const double fileLo = std::min(start, stop), fileHi = std::max(start, stop);
    std::vector<uint32_t> inside;
    inside.reserve(n);
    int nOutside = 0;
    for (size_t r = 0; r < n; ++r) {
        const double d = depths[r];
        if (d >= lo && d <= hi) {
            inside.push_back(static_cast<uint32_t>(r));
        } else if (bRange && (d < fileLo || d > fileHi) && nOutside < INT_MAX) {
            ++nOutside;
        }
    }
    // The depths run one way through the file: the records taken are the
    // longest run of them in one direction; a depth against it is passed
    // over. Most files run one way throughout.
    bool bUp = true, bDown = true;
    // The scan stops as soon as the depths have gone both up and down.
    for (size_t i = 1; i < inside.size() && (bUp || bDown); ++i) {
        const double a = depths[inside[i - 1]], b = depths[inside[i]];
        if (b < a) bUp = false;
        if (b > a) bDown = false;
    }
    // Depths that run one way, or are all equal, keep every record inside the interval, and the
    // run search is skipped.
    if (bUp || bDown) {
        m_arrTaken.assign(n, 0);
        for (uint32_t r : inside) m_arrTaken[r] = 1;
    } else {
        std::vector<unsigned char> up, down;
        const size_t nUp = LongestRun(depths, inside, true, up);
        const size_t nDown = LongestRun(depths, inside, false, down);
        bool bDescending = nDown > nUp;
        // For example, with depths 10, 9, 11, 8, 12 both runs have length 3 (10, 11, 12 and 10, 9,
        // 8); the first different depth is 9, below 10, so the descending run is chosen.
        if (nDown == nUp) {
            // As long either way: the first two different depths decide.
            for (size_t i = 1; i < inside.size(); ++i) {
                const double a = depths[inside[0]], b = depths[inside[i]];
                if (b != a) {
                    bDescending = b < a;
                    break;
                }
            }
        }
        // Swapping moves the chosen marks into m_arrTaken without copying them.
        m_arrTaken.swap(bDescending ? down : up);
    }
    size_t nTaken = 0;
    for (unsigned char t : m_arrTaken) nTaken += t;
    // When no record is taken, the end message says so; the depths outside
    // STRT to STOP are then the header's fault, not the lines'.
    if (nTaken == 0) nOutside = 0;
    // Every reading of an import goes through the same lines, so taking the maximum stops a count
    // from growing with each group read.
    m_nOutside = std::max(m_nOutside, nOutside);
    // Records inside the interval but not taken were against the run's direction: 10 inside with 8
    // taken counts 2.
    m_nOutOfOrder = std::max(m_nOutOfOrder, static_cast<int>(std::min<size_t>(INT_MAX, inside.size() - nTaken)));
}
