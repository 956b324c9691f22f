#include "lasimport/lasdatalines.h"

#include <algorithm>

#include "lasimport/lasfile.h"
#include "lasimport/laslinereader.h"

namespace {

bool IsCommentLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\0", 0, 3);
    return first != std::string::npos && line[first] == '#';
}

}  // namespace

void CLasDataLines::BeginImport(int nCurves, int nDelimiter, BOOL bWrap, int nDataLines) {
    m_nCurves = std::max(1, nCurves);
    m_nDelimiter = nDelimiter;
    m_bWrap = bWrap;
    m_import = Tally();
    const unsigned long long lines = static_cast<unsigned long long>(std::max(0, nDataLines));
    const unsigned long long spanBytes = lines * static_cast<unsigned long long>(m_nCurves) * 2u * sizeof(uint32_t);
    // What a wrapped file's lines are is found again by each reading.
    m_bKeepKinds = !bWrap && lines <= kMemoryBudget;
    m_bKeepSpans = m_bKeepKinds && spanBytes <= kMemoryBudget;
    // Reserved here: the buffers never grow past it. What the last import
    // reserved is used again when it is large enough (its pages are in
    // memory already), and given back when it is not needed.
    m_arrKinds.clear();
    m_arrKeptSpans.clear();
    const size_t kinds = m_bKeepKinds ? static_cast<size_t>(lines) : 0;
    const size_t spans = m_bKeepSpans ? static_cast<size_t>(lines) * static_cast<size_t>(m_nCurves) * 2 : 0;
    if (kinds == 0 || m_arrKinds.capacity() < kinds) std::vector<unsigned char>().swap(m_arrKinds);
    if (spans == 0 || m_arrKeptSpans.capacity() < spans) std::vector<uint32_t>().swap(m_arrKeptSpans);
    m_arrKinds.reserve(kinds);
    m_arrKeptSpans.reserve(spans);
    const size_t perRecord = static_cast<size_t>(m_nCurves) * 2 + 2;
    m_arrSpans.reserve(perRecord);
    m_arrSplit.reserve(perRecord);
    m_arrFields.reserve(perRecord);
}

size_t CLasDataLines::ReservedBytes() const {
    return m_arrKinds.capacity() + m_arrKeptSpans.capacity() * sizeof(uint32_t) +
           (m_arrSpans.capacity() + m_arrSplit.capacity() + m_arrFields.capacity()) * sizeof(uint32_t);
}

void CLasDataLines::BeginPass() {
    m_pass = Tally();
    m_bEnded = m_bResync = false;
    m_nIndex = 0;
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
    const int u = Fields(strLine, false, m_nCurves + 1, m_arrSpans);
    if (u == 0) return kLineEmpty;
    if (u >= m_nCurves) {
        m_arrSpans.resize(static_cast<size_t>(m_nCurves) * 2);
        return u == m_nCurves ? kLineWhole : kLineLong;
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

BOOL CLasDataLines::Next(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue) {
    if (m_bWrap) {
        for (;;) {
            if (!NextWrappedRecord(file)) return FALSE;
            Add(m_pass.records);
            if (!Value(m_strRecord.data(), m_arrSpans.data(), dDepth)) {
                Add(m_pass.noDepth);
                continue;
            }
            bValue = nColumn >= 1 && nColumn <= m_nCurves &&
                     Value(m_strRecord.data(), m_arrSpans.data() + static_cast<size_t>(nColumn - 1) * 2, dValue);
            return TRUE;
        }
    }
    return NextLine(file, nColumn, dDepth, bValue, dValue);
}

BOOL CLasDataLines::NextLine(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue) {
    const size_t nPerLine = static_cast<size_t>(m_nCurves) * 2;
    if (nColumn < 1 || nColumn > m_nCurves) nColumn = 0;
    while (ReadDataLine(file, m_strLine)) {
        const size_t index = m_nIndex++;
        unsigned char kind = index < m_arrKinds.size() ? m_arrKinds[index] : static_cast<unsigned char>(kLineUnread);
        const uint32_t* spans = nullptr;
        if (kind == kLineUnread) {
            kind = Classify(m_strLine);
            if (m_bKeepKinds && index == m_arrKinds.size() && m_arrKinds.size() < m_arrKinds.capacity())
                m_arrKinds.push_back(kind);
            const size_t first = index * nPerLine;
            const bool bValues = kind == kLineWhole || kind == kLineLong || kind == kLineSplit;
            if (m_bKeepSpans && first == m_arrKeptSpans.size() && first + nPerLine <= m_arrKeptSpans.capacity()) {
                if (bValues)
                    m_arrKeptSpans.insert(m_arrKeptSpans.end(), m_arrSpans.begin(), m_arrSpans.end());
                else
                    m_arrKeptSpans.resize(first + nPerLine, 0);
            }
            if (bValues) spans = m_arrSpans.data();
        } else if (index * nPerLine + nPerLine <= m_arrKeptSpans.size()) {
            spans = m_arrKeptSpans.data() + index * nPerLine;
        }
        if (kind == kLineEmpty) continue;
        Add(m_pass.dataLines);
        if (kind == kLineShort) {
            Add(m_pass.wrong);
            continue;
        }
        Add(m_pass.records);
        if (kind == kLineLong) Add(m_pass.longLines);
        if (spans == nullptr) {
            // Not kept: the line is split again, only as far as the column.
            Fields(m_strLine, kind == kLineSplit, std::max(1, nColumn), m_arrSpans);
            spans = m_arrSpans.data();
        }
        if (!Value(m_strLine.data(), spans, dDepth)) {
            Add(m_pass.noDepth);
            continue;
        }
        bValue = nColumn >= 1 && Value(m_strLine.data(), spans + static_cast<size_t>(nColumn - 1) * 2, dValue);
        return TRUE;
    }
    return FALSE;
}

bool CLasDataLines::CanComplete(CLasLineReader& file, int nNeeded) {
    const ULONGLONG pos = file.GetPosition();
    int held = 0;
    while (held < nNeeded && file.ReadLine(m_strPeek)) {
        if (IsLasSectionLine(m_strPeek.data(), m_strPeek.size())) break;
        if (IsCommentLine(m_strPeek)) continue;
        held += Fields(m_strPeek, false, nNeeded - held + 1, m_arrFields);
    }
    file.Seek(pos);
    return held == nNeeded;
}

BOOL CLasDataLines::NextWrappedRecord(CLasLineReader& file) {
    const int n = m_nCurves;
    int held = 0, heldSplit = 0;  // values as written, and with run-together numbers split
    bool bSplitAlive = false;
    auto restart = [&] {
        m_strRecord.clear();
        m_arrSpans.clear();
        m_arrSplit.clear();
        held = heldSplit = 0;
        bSplitAlive = m_nDelimiter == LAS_DLM_SPACE;
    };
    auto append = [](std::vector<uint32_t>& to, const std::vector<uint32_t>& from, size_t base) {
        for (size_t i = 0; i < from.size(); i += 2) {
            to.push_back(static_cast<uint32_t>(from[i] + base));
            to.push_back(from[i + 1]);
        }
    };
    restart();
    while (ReadDataLine(file, m_strLine)) {
        const int u = Fields(m_strLine, false, n - held + 1, m_arrFields);
        if (u == 0) continue;
        Add(m_pass.dataLines);
        if (m_bResync) {
            if (u != 1) continue;  // still inside the record passed over
            m_bResync = false;
        }
        if (m_strRecord.size() + m_strLine.size() + 1 > UINT32_MAX) {
            // No record of a LAS file is near this long: passed over.
            Add(m_pass.wrong);
            m_bResync = true;
            restart();
            continue;
        }
        const size_t base = m_strRecord.size();
        m_strRecord += m_strLine;
        m_strRecord += '\n';
        append(m_arrSpans, m_arrFields, base);
        held += u;
        if (bSplitAlive) {
            heldSplit += Fields(m_strLine, true, n - heldSplit + 1, m_arrFields);
            append(m_arrSplit, m_arrFields, base);
        }
        if (held == n) return TRUE;
        if (held > n) {
            Add(m_pass.wrong);
            m_bResync = true;
            restart();
            continue;
        }
        if (bSplitAlive && heldSplit == n) {
            // Split, the record ends here; as written, it needs more. When
            // the lines that follow could give it those, which reading is
            // right cannot be told: the record is passed over.
            if (!CanComplete(file, n - held)) {
                m_arrSpans.swap(m_arrSplit);
                return TRUE;
            }
            Add(m_pass.wrong);
            m_bResync = true;
            restart();
            continue;
        }
        if (heldSplit > n) bSplitAlive = false;
    }
    if (held > 0) Add(m_pass.wrong);  // cut short by the end of the data
    return FALSE;
}
