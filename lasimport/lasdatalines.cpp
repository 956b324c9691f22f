#include "lasimport/lasdatalines.h"

#include <algorithm>
#include <cmath>

#include "lasimport/lasfile.h"
#include "lasimport/laslinereader.h"

namespace {

bool IsCommentLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\0", 0, 3);
    return first != std::string::npos && line[first] == '#';
}

}  // namespace

void CLasDataLines::BeginImport(int nCurves, int nDelimiter, BOOL bWrap) {
    m_nCurves = std::max(1, nCurves);
    m_nDelimiter = nDelimiter;
    m_bWrap = bWrap;
    m_import = Tally();
    m_bRange = m_bStep = m_bStart = false;
    m_nHeaderDir = 0;
    const size_t perRecord = static_cast<size_t>(m_nCurves) * 2 + 2;
    m_arrSpans.reserve(perRecord);
    m_arrSplit.reserve(perRecord);
    m_arrFields.reserve(perRecord);
}

void CLasDataLines::SetDepthSequence(BOOL bStart, double dStart, BOOL bStop, double dStop, BOOL bStep,
                                     double dStep) {
    m_bStart = bStart && std::isfinite(dStart);
    m_dStart = dStart;
    m_bRange = m_bStart && bStop && std::isfinite(dStop) && dStop != dStart;
    m_dLo = std::min(dStart, dStop);
    m_dHi = std::max(dStart, dStop);
    m_nHeaderDir = m_bRange ? (dStop > dStart ? 1 : -1) : 0;
    m_bStep = m_bStart && bStep && std::isfinite(dStep) && dStep != 0.0;
    m_dStep = std::fabs(dStep);
}

void CLasDataLines::BeginPass() {
    m_pass = Tally();
    m_bEnded = false;
    m_queue.clear();
    m_arrLayout.clear();
    m_arrEarlySkips.clear();
    m_nFirstFields = 0;
    m_bLast = false;
    m_nDir = m_nHeaderDir;
}

void CLasDataLines::TakePass() {
    m_import.lines = std::max(m_import.lines, m_pass.lines);
    m_import.dataLines = std::max(m_import.dataLines, m_pass.dataLines);
    m_import.records = std::max(m_import.records, m_pass.records);
    m_import.noDepth = std::max(m_import.noDepth, m_pass.noDepth);
    m_import.wrong = std::max(m_import.wrong, m_pass.wrong);
    m_import.longLines = std::max(m_import.longLines, m_pass.longLines);
}

BOOL CLasDataLines::ReadDataLine(CLasLineReader& file, std::string& strLine) {
    if (m_bEnded) return FALSE;
    while (file.ReadLine(strLine)) {
        Add(m_pass.lines);
        if (IsLasSectionLine(strLine.data(), strLine.size())) break;  // the next section
        if (IsCommentLine(strLine)) continue;
        return TRUE;
    }
    m_bEnded = true;
    return FALSE;
}

int CLasDataLines::Fields(const std::string& strLine, bool bSplit, int nMax, std::vector<uint32_t>& spans) const {
    spans.clear();
    CLasFieldReader fields(strLine.data(), strLine.size(), m_nDelimiter);
    const char* f;
    size_t len;
    int n = 0;
    while (n < nMax && fields.Next(f, len)) {
        const size_t start = static_cast<size_t>(f - strLine.data());
        if (bSplit && RunTogetherParts(f, len) > 0) {
            for (size_t s = 0; s < len && n < nMax; ++n) {
                const size_t e = RunTogetherPartEnd(f, len, s);
                spans.push_back(static_cast<uint32_t>(start + s));
                spans.push_back(static_cast<uint32_t>(e - s));
                s = e;
            }
            continue;
        }
        spans.push_back(static_cast<uint32_t>(start));
        spans.push_back(static_cast<uint32_t>(len));
        ++n;
    }
    return n;
}

unsigned char CLasDataLines::Classify(const std::string& strLine) {
    const int u = Fields(strLine, false, m_nCurves + 2, m_arrSpans);
    if (u == 0) return kLineEmpty;
    // A separator at the end of the line (an empty last field) is how some
    // programs end every line: it adds no value.
    const bool bTrailing = m_nDelimiter != LAS_DLM_SPACE && u == m_nCurves + 1 && m_arrSpans.back() == 0;
    if (u == m_nCurves || bTrailing) {
        m_arrSpans.resize(static_cast<size_t>(m_nCurves) * 2);
        return kLineWhole;
    }
    if (u > m_nCurves) {
        m_arrSpans.resize(static_cast<size_t>(m_nCurves) * 2);
        return kLineLong;
    }
    // Short of values: numbers run together by a minus are split apart when
    // that gives one value per curve exactly.
    if (m_nDelimiter != LAS_DLM_SPACE) return kLineShort;
    const int s = Fields(strLine, true, m_nCurves + 1, m_arrSplit);
    if (s != m_nCurves) return kLineShort;
    m_arrSpans.swap(m_arrSplit);
    return kLineSplit;
}

BOOL CLasDataLines::Value(const char* p, const uint32_t* span, double& dValue) {
    return span[1] > 0 && ParseLasNumber(p + span[0], span[1], dValue);
}

BOOL CLasDataLines::GetValue(int nColumn, double& dValue) const {
    if (nColumn < 1 || nColumn > m_nCurves || m_pRecord == nullptr) return FALSE;
    const size_t at = static_cast<size_t>(nColumn - 1) * 2;
    return at + 1 < m_arrSpans.size() && Value(m_pRecord, m_arrSpans.data() + at, dValue);
}

BOOL CLasDataLines::Next(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue) {
    if (!NextRecord(file)) return FALSE;
    dDepth = m_dDepth;
    bValue = GetValue(nColumn, dValue);
    return TRUE;
}

BOOL CLasDataLines::NextRecord(CLasLineReader& file) {
    return m_bWrap ? NextWrappedRecord(file) : NextLine(file);
}

BOOL CLasDataLines::NextLine(CLasLineReader& file) {
    while (ReadDataLine(file, m_strLine)) {
        const unsigned char kind = Classify(m_strLine);
        if (kind == kLineEmpty) continue;
        Add(m_pass.dataLines);
        if (kind == kLineShort) {
            Add(m_pass.wrong);
            continue;
        }
        Add(m_pass.records);
        if (!Value(m_strLine.data(), m_arrSpans.data(), m_dDepth)) {
            Add(m_pass.noDepth);
            continue;
        }
        if (kind == kLineLong) Add(m_pass.longLines);
        m_pRecord = m_strLine.data();
        return TRUE;
    }
    return FALSE;
}

// --- wrapped records -----------------------------------------------------------------

bool CLasDataLines::Peek(CLasLineReader& file, size_t k) {
    while (m_queue.size() <= k) {
        if (!ReadDataLine(file, m_strLine)) return false;
        CLasFieldReader fields(m_strLine.data(), m_strLine.size(), m_nDelimiter);
        const char* f;
        size_t len;
        if (!fields.Next(f, len)) continue;  // white space alone
        Add(m_pass.dataLines);
        m_queue.push_back(m_strLine);
    }
    return true;
}

void CLasDataLines::Pop(size_t n) {
    for (size_t i = 0; i < n && !m_queue.empty(); ++i) m_queue.pop_front();
}

void CLasDataLines::ClearRecord() {
    m_strRecord.clear();
    m_arrSpans.clear();
}

bool CLasDataLines::TakeLine(size_t k, int nWant) {
    const std::string& line = m_queue[k];
    int u = Fields(line, false, nWant + 1, m_arrFields);
    if (u != nWant) {
        if (u > nWant || m_nDelimiter != LAS_DLM_SPACE) return false;
        u = Fields(line, true, nWant + 1, m_arrFields);
        if (u != nWant) return false;
    }
    if (m_strRecord.size() + line.size() + 1 > UINT32_MAX) return false;  // no record is near this long
    const size_t base = m_strRecord.size();
    m_strRecord += line;
    m_strRecord += '\n';
    for (size_t i = 0; i < m_arrFields.size(); i += 2) {
        m_arrSpans.push_back(static_cast<uint32_t>(m_arrFields[i] + base));
        m_arrSpans.push_back(m_arrFields[i + 1]);
    }
    return true;
}

bool CLasDataLines::InSequence(double d) const {
    if (m_bRange) {
        const double slack = m_bStep ? m_dStep * 0.05 : 0.0;
        if (d < m_dLo - slack || d > m_dHi + slack) return false;
    }
    if (m_bStep) {
        const double k = (d - m_dStart) / m_dStep;
        if (std::fabs(k - std::nearbyint(k)) > 0.05) return false;
    }
    if (m_bLast) {
        if (m_nDir > 0 && !(d > m_dLast)) return false;
        if (m_nDir < 0 && !(d < m_dLast)) return false;
        if (m_nDir == 0 && d == m_dLast) return false;
    }
    return true;
}

bool CLasDataLines::StartsRecord(size_t k) {
    const std::string& line = m_queue[k];
    // Before the layout is known, a record starts with the depth alone on
    // its line, as LAS writes it, or as the record passed over started, or,
    // when STRT and STOP bound the depths, with a depth among any number of
    // values up to the record's.
    int want = m_arrLayout.empty() ? 1 : m_arrLayout[0];
    int u = Fields(line, false, m_arrLayout.empty() ? m_nCurves + 1 : want + 1, m_arrFields);
    if (m_arrLayout.empty() && u <= m_nCurves && (u == m_nFirstFields || m_bRange)) want = u;
    if (u != want) {
        if (u > want || m_nDelimiter != LAS_DLM_SPACE) return false;
        if (Fields(line, true, want + 1, m_arrFields) != want) return false;
    }
    double d;
    return Value(line.data(), m_arrFields.data(), d) && InSequence(d);
}

bool CLasDataLines::NextStarts(CLasLineReader& file, size_t k, int nFirst, double dDepth) {
    if (!Peek(file, k)) return true;  // the data end after the record
    const std::string& next = m_queue[k];
    int u = Fields(next, false, nFirst + 1, m_arrFields);
    if (u != nFirst && m_nDelimiter == LAS_DLM_SPACE && u < nFirst) u = Fields(next, true, nFirst + 1, m_arrFields);
    if (u != nFirst) return false;
    double d;
    if (!Value(next.data(), m_arrFields.data(), d)) return false;
    const bool bWasLast = m_bLast;
    const double last = m_dLast;
    const int dir = m_nDir;
    if (m_nDir == 0 && bWasLast && dDepth != last) m_nDir = dDepth > last ? 1 : -1;
    m_bLast = true;
    m_dLast = dDepth;
    const bool bIn = InSequence(d);
    m_bLast = bWasLast;
    m_dLast = last;
    m_nDir = dir;
    return bIn;
}

size_t CLasDataLines::FirstRecord(CLasLineReader& file) {
    const int n = m_nCurves;
    // The record read with the fields as written, and with run-together
    // numbers split: where each ends (0 when it cannot end), and the
    // number of fields of each of its lines.
    int held = 0, heldSplit = 0;
    bool bAlive = true, bSplitAlive = m_nDelimiter == LAS_DLM_SPACE;
    size_t nEnd = 0, nSplitEnd = 0;
    std::vector<int> layout, layoutSplit;
    for (size_t k = 0; (bAlive && nEnd == 0) || (bSplitAlive && nSplitEnd == 0); ++k) {
        if (!Peek(file, k)) break;  // cut short by the end of the data
        const std::string& line = m_queue[k];
        if (bAlive && nEnd == 0) {
            const int u = Fields(line, false, n - held + 1, m_arrFields);
            held += u;
            layout.push_back(u);
            if (held == n) nEnd = k + 1;
            if (held > n) bAlive = false;
        }
        if (bSplitAlive && nSplitEnd == 0) {
            const int u = Fields(line, true, n - heldSplit + 1, m_arrFields);
            heldSplit += u;
            layoutSplit.push_back(u);
            if (heldSplit == n) nSplitEnd = k + 1;
            if (heldSplit > n) bSplitAlive = false;
        }
    }
    if (nSplitEnd > 0 && layoutSplit == layout) nSplitEnd = 0;  // nothing was split
    if (nEnd == 0 && nSplitEnd == 0) return 0;
    bool bSplit = nEnd == 0;
    if (nEnd > 0 && nSplitEnd > 0) {
        // Both readings end a record: the one after which the next line can
        // start a record is right; when both or neither can, which is cannot
        // be told, and the record is passed over.
        double depth = 0.0;
        bool bWritten = false, bSplitOk = false;
        ClearRecord();
        if (TakeLine(0, layout[0]) && Value(m_strRecord.data(), m_arrSpans.data(), depth))
            bWritten = NextStarts(file, nEnd, layout[0], depth);
        ClearRecord();
        if (TakeLine(0, layoutSplit[0]) && Value(m_strRecord.data(), m_arrSpans.data(), depth))
            bSplitOk = NextStarts(file, nSplitEnd, layoutSplit[0], depth);
        if (bWritten == bSplitOk) return 0;
        bSplit = bSplitOk;
    }
    m_arrLayout = bSplit ? layoutSplit : layout;
    const size_t nLines = bSplit ? nSplitEnd : nEnd;
    ClearRecord();
    for (size_t j = 0; j < nLines; ++j)
        if (!TakeLine(j, m_arrLayout[j])) return 0;
    return nLines;
}

size_t CLasDataLines::LayoutRecord(CLasLineReader& file) {
    ClearRecord();
    for (size_t k = 0; k < m_arrLayout.size(); ++k)
        if (!Peek(file, k) || !TakeLine(k, m_arrLayout[k])) return 0;
    return m_arrLayout.size();
}

BOOL CLasDataLines::NextWrappedRecord(CLasLineReader& file) {
    while (Peek(file, 0)) {
        const bool bFirst = m_arrLayout.empty();
        const size_t nLines = bFirst ? FirstRecord(file) : LayoutRecord(file);
        bool bGood = nLines > 0;
        double d = 0.0;
        const bool bDepth = bGood && Value(m_strRecord.data(), m_arrSpans.data(), d);
        if (bGood && bDepth) {
            bGood = InSequence(d);
            // The line after the record must be able to start the next one,
            // by its values and its depth: a record short of its last line
            // may take the next record's first line for it when the two
            // hold as many values. Once a record gave the layout, a record
            // of one line stands on its own: the line after it is the next
            // record's business.
            if (bGood && (bFirst || m_arrLayout.size() > 1) && Peek(file, nLines)) {
                const std::string& next = m_queue[nLines];
                int u = Fields(next, false, m_arrLayout[0] + 1, m_arrFields);
                if (u != m_arrLayout[0] && m_nDelimiter == LAS_DLM_SPACE && u < m_arrLayout[0])
                    u = Fields(next, true, m_arrLayout[0] + 1, m_arrFields);
                bGood = u == m_arrLayout[0] && NextStarts(file, nLines, m_arrLayout[0], d);
            }
        }
        if (bGood) {
            Pop(nLines);
            if (bFirst) CountEarlySkips(m_arrLayout.size());
            Add(m_pass.records);
            if (!bDepth) {
                Add(m_pass.noDepth);
                continue;
            }
            if (m_nDir == 0 && m_bLast && d != m_dLast) m_nDir = d > m_dLast ? 1 : -1;
            m_bLast = true;
            m_dLast = d;
            m_dDepth = d;
            m_pRecord = m_strRecord.data();
            return TRUE;
        }
        // The record is passed over; the reading goes on at the next line
        // that can start one.
        // The count is of the records those lines held: a damaged record
        // can cost the one before it, whose lines are passed over with it.
        // Before the layout is known, the lines wait to be counted by the
        // layout the first record read gives.
        const size_t perRecord = bFirst ? 0 : m_arrLayout.size();
        if (bFirst) {
            m_arrLayout.clear();
            m_nFirstFields = Fields(m_queue[0], false, m_nCurves + 1, m_arrFields);
        }
        size_t nSkipped = 1;
        Pop(1);
        while (Peek(file, 0) && !StartsRecord(0)) {
            Pop(1);
            ++nSkipped;
        }
        if (perRecord == 0) {
            m_arrEarlySkips.push_back(nSkipped);
            continue;
        }
        for (size_t i = 0, n = (nSkipped + perRecord - 1) / perRecord; i < n; ++i) Add(m_pass.wrong);
    }
    // No record gave a layout: each run of lines passed over counts once.
    CountEarlySkips(0);
    return FALSE;
}

void CLasDataLines::CountEarlySkips(size_t nPerRecord) {
    for (size_t nLines : m_arrEarlySkips) {
        const size_t n = nPerRecord > 0 ? (nLines + nPerRecord - 1) / nPerRecord : 1;
        for (size_t i = 0; i < n; ++i) Add(m_pass.wrong);
    }
    m_arrEarlySkips.clear();
}
