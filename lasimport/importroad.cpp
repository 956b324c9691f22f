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
    m_bImportErrors = FALSE;
    m_bFileFailed = FALSE;
    m_nImportWrongCount = m_nImportNoDepth = m_nImportEmpty = 0;
    m_bImportAnyDepth = FALSE;
    // The file stays as it was opened for the whole import (each pass
    // checks it), so what one pass learnt of its lines holds for the next.
    m_arrLineKinds.clear();
    m_arrFieldSpans.clear();
    {
        // Eight bytes per value of the data section, while that stays within
        // 64 MB.
        const unsigned long long nCurves = m_pLasFile ? unsigned(std::max(1, m_pLasFile->GetCurveCount())) : 1u;
        m_bKeepFieldSpans = static_cast<unsigned long long>(DataLineCount()) * nCurves * 8u <= (64ull << 20);
    }
    for (INT_PTR i = 0; i < m_arrSelectedCurves.GetSize(); ++i) {
        const int nItem = i < static_cast<INT_PTR>(m_arrSelectedItems.size()) ? m_arrSelectedItems[static_cast<size_t>(i)] : -1;
        m_bCurveEmpty = FALSE;
        // After the file itself failed, the curves that follow cannot be
        // read either.
        if (m_bFileFailed || !ImportCurve(m_arrSelectedCurves[i], nItem)) m_bImportErrors = TRUE;
        // Every curve reads the same lines: what one passed over, all did.
        m_nImportWrongCount = std::max(m_nImportWrongCount, m_nWrongCountLines);
        m_nImportNoDepth = std::max(m_nImportNoDepth, m_nNoDepthLines);
        if (m_bDepthRead) m_bImportAnyDepth = TRUE;
        if (m_bCurveEmpty) ++m_nImportEmpty;
    }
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
    if (m_nImportEmpty > 0) {
        if (!m_bImportAnyDepth)
            notes += "\nNo depth could be read from the data lines, so no point was imported.";
        else
            notes += "\nNo data line fell inside the interval from " + Depth(m_dFrom) + " to " + Depth(m_dTo) +
                     ", so no point was imported.";
    }
    const bool bWrap = m_pLasFile != nullptr && m_pLasFile->m_bWrap;
    if (m_nImportWrongCount > 0)
        notes += "\n" +
                 Count(m_nImportWrongCount, bWrap ? "data record had" : "data line had",
                       bWrap ? "data records had" : "data lines had") +
                 " the wrong number of values and " + (m_nImportWrongCount == 1 ? "was" : "were") + " not imported.";
    if (m_nImportNoDepth > 0)
        notes += "\n" + Count(m_nImportNoDepth, "data line had", "data lines had") +
                 " no depth that could be read and " + (m_nImportNoDepth == 1 ? "was" : "were") + " not imported.";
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

namespace {

bool IsCommentLine(const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

}  // namespace

int CLasImportDlg::DataLineCount() const {
    const int nEnd = m_nAsciiEndLine > m_nAsciiLine ? m_nAsciiEndLine : m_nLineCount;
    return std::max(0, nEnd - m_nAsciiLine);
}

void CLasImportDlg::CountWrongRecord() {
    if (m_nWrongCountLines < INT_MAX) ++m_nWrongCountLines;
}

int CLasImportDlg::NextLineValues(CLasLineReader& file) {
    const ULONGLONG pos = file.GetPosition();
    int n = 0;
    while (file.ReadLine(m_strPeek)) {
        if (IsLasSectionLine(m_strPeek.data(), m_strPeek.size())) break;
        if (IsCommentLine(m_strPeek)) continue;
        n = CountLasFields(m_strPeek.data(), m_strPeek.size(), m_pLasFile->m_nDelimiter, 2);
        if (n > 0) break;
    }
    file.Seek(pos);
    return n;
}

BOOL CLasImportDlg::ReadDataRecord(CLasLineReader& file, std::string& strRecord, int& nLinesRead, BOOL& bRaw) {
    const int nNeeded = std::max(1, m_pLasFile->GetCurveCount());
    const int nDelimiter = m_pLasFile->m_nDelimiter;
    if (!m_pLasFile->m_bWrap) {
        // One line, one record: its columns are read where they stand
        // (ReadRecordValues counts them).
        bRaw = TRUE;
        while (file.ReadLine(strRecord)) {
            if (nLinesRead < INT_MAX) ++nLinesRead;
            if (IsLasSectionLine(strRecord.data(), strRecord.size())) return FALSE;  // the next section
            if (IsCommentLine(strRecord)) continue;
            return TRUE;
        }
        return FALSE;
    }

    // A wrapped record starts at a line that holds the depth alone, and
    // holds the depth and one value per curve. A record with too few or too
    // many values is passed over, and the reading picks up again at the
    // next line that holds one value: one bad record costs that record only.
    bRaw = FALSE;
    strRecord.clear();
    int nHeld = 0;          // values of the record being joined
    bool bBroken = false;   // lines of a bad record are being passed over
    while (file.ReadLine(m_strLine)) {
        if (nLinesRead < INT_MAX) ++nLinesRead;
        if (IsLasSectionLine(m_strLine.data(), m_strLine.size())) break;  // the next section
        if (IsCommentLine(m_strLine)) continue;
        m_strFields.clear();
        NormalizeLasData(m_strLine.data(), m_strLine.size(), nDelimiter, m_strFields);
        const int n = CountColumns(m_strFields.data(), m_strFields.size());
        if (n == 0) continue;
        // A line of one value that would complete the record is its last
        // value when what follows is a depth line (or the end of the data),
        // and the next record's depth when values follow it.
        if (nHeld > 0 && (n != 1 || (nHeld + 1 == nNeeded && NextLineValues(file) <= 1))) {
            strRecord += m_strFields;
            nHeld += n;
            if (nHeld == nNeeded) return TRUE;
            if (nHeld > nNeeded) {
                CountWrongRecord();
                strRecord.clear();
                nHeld = 0;
                bBroken = true;
            }
            continue;
        }
        if (nHeld > 0) CountWrongRecord();  // cut short by the next depth
        if (n == 1 || n == nNeeded) {
            // A depth line, or a whole record on one line.
            bBroken = false;
            strRecord = m_strFields;
            nHeld = n;
            if (n == nNeeded) return TRUE;
            continue;
        }
        // Values without a depth line before them belong to a bad record.
        strRecord.clear();
        nHeld = 0;
        if (!bBroken) CountWrongRecord();
        bBroken = true;
    }
    if (nHeld > 0) CountWrongRecord();  // cut short by the end of the data
    strRecord.clear();
    return FALSE;
}

BOOL CLasImportDlg::ReadRecordValues(const std::string& strRecord, BOOL bRaw, int nColumn, BOOL& bDepth,
                                     double& dDepth, BOOL& bValue, double& dValue) {
    bDepth = bValue = FALSE;
    if (!bRaw) {
        // A joined record holds every value.
        bDepth = GetColumnValue(strRecord.c_str(), 1, dDepth);
        bValue = GetColumnValue(strRecord.c_str(), nColumn, dValue);
        return TRUE;
    }
    // One pass over the line: its depth, the column's value and whether it
    // has a value for every curve. A line with fewer values than curves is
    // passed over, its values cannot be told apart; one with more keeps its
    // leading columns. A line of white space alone is no data line.
    const size_t nIndex = m_nRecordIndex++;
    if (nIndex >= m_arrLineKinds.size()) m_arrLineKinds.resize(nIndex + 1, kLineUnread);
    unsigned char& kind = m_arrLineKinds[nIndex];
    if (kind == kLineEmpty) return FALSE;
    if (kind == kLineShort) {
        CountWrongRecord();
        return FALSE;
    }
    const int nCurves = std::max(1, m_pLasFile->GetCurveCount());
    // This line's spans, when kept, start at nFirstSpan.
    const size_t nFirstSpan = nIndex * static_cast<size_t>(nCurves) * 2;
    if (kind == kLineWhole && m_bKeepFieldSpans && nFirstSpan < m_arrFieldSpans.size() && nColumn <= nCurves) {
        const uint32_t* span = m_arrFieldSpans.data() + nFirstSpan;
        const char* p = strRecord.data();
        bDepth = span[1] > 0 && ParseLasNumber(p + span[0], span[1], dDepth);
        if (nColumn >= 1) {
            span += static_cast<size_t>(nColumn - 1) * 2;
            bValue = span[1] > 0 && ParseLasNumber(p + span[0], span[1], dValue);
        }
        return TRUE;
    }
    // A line known to be whole is split only as far as the column asked for.
    const int nNeeded = kind == kLineWhole ? std::max(1, nColumn) : nCurves;
    uint32_t* spans = nullptr;
    if (kind == kLineUnread && m_bKeepFieldSpans && nFirstSpan == m_arrFieldSpans.size()) {
        m_arrFieldSpans.resize(nFirstSpan + static_cast<size_t>(nCurves) * 2, 0);
        spans = m_arrFieldSpans.data() + nFirstSpan;
    }
    CLasFieldReader fields(strRecord.data(), strRecord.size(), m_pLasFile->m_nDelimiter);
    const char* f;
    size_t len;
    int nFields = 0;
    while (nFields < nNeeded && fields.Next(f, len)) {
        if (spans != nullptr) {
            spans[2 * nFields] = static_cast<uint32_t>(f - strRecord.data());
            spans[2 * nFields + 1] = static_cast<uint32_t>(len);
        }
        ++nFields;
        if (nFields == 1) bDepth = len > 0 && ParseLasNumber(f, len, dDepth);
        if (nFields == nColumn) bValue = len > 0 && ParseLasNumber(f, len, dValue);
    }
    if (kind == kLineWhole) return TRUE;
    if (nFields == 0) {
        kind = kLineEmpty;
        return FALSE;
    }
    if (nFields < nNeeded) {
        kind = kLineShort;
        CountWrongRecord();
        return FALSE;
    }
    kind = kLineWhole;
    return TRUE;
}

BOOL CLasImportDlg::IsDataDescending(CLasLineReader& file) {
    m_nRecordIndex = 0;
    std::string record;
    int nLines = 0;
    BOOL bFirst = FALSE, bRaw = FALSE;
    double first = 0.0;
    while (ReadDataRecord(file, record, nLines, bRaw)) {
        double depth, value;
        BOOL bDepth, bValue;
        if (!ReadRecordValues(record, bRaw, 1, bDepth, depth, bValue, value) || !bDepth) continue;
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
    m_nMaxValue = m_nMinValue = -9999;
    m_nWrongCountLines = m_nNoDepthLines = 0;
    m_bDepthRead = FALSE;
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
        m_nRecordIndex = 0;
        // The tallies are of the reading itself.
        m_nWrongCountLines = m_nNoDepthLines = 0;
        const double lo = std::min(m_dFrom, m_dTo), hi = std::max(m_dFrom, m_dTo);

        std::string& record = m_strRecord;
        int n = 0;
        BOOL bRangeStarted = FALSE, bRaw = FALSE;
        while (ReadDataRecord(file, record, n, bRaw)) {
            if (m_pProgress) m_pProgress->SetPercent(static_cast<int>(std::min<long long>(100, 100LL * n / lines)));
            double depth, value;
            BOOL bDepth, bValue;
            // A line short of values gives no value for any curve.
            if (!ReadRecordValues(record, bRaw, nColumn, bDepth, depth, bValue, value)) continue;
            // A line whose depth cannot be read gives no point.
            if (!bDepth) {
                if (m_nNoDepthLines < INT_MAX) ++m_nNoDepthLines;
                continue;
            }
            m_bDepthRead = TRUE;
            // A missing or unreadable value is a gap: the NULL value.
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
