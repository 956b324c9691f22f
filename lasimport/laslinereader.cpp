#include "lasimport/laslinereader.h"

#include <cstring>
#include <new>

namespace {
constexpr size_t kChunkSize = 256 * 1024;
}

CLasLineReader::CLasLineReader() = default;

CLasLineReader::~CLasLineReader() { Close(); }

BOOL CLasLineReader::Open(LPCSTR lpszPath, CFileException* pError) {
    Close();
    if (!m_file.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, pError)) return FALSE;
    if (!m_buf) m_buf.reset(new char[kChunkSize]);
    m_nPos = m_nEnd = 0;
    m_nBase = 0;
    m_bTextEnded = false;
    m_bTextAfterKnown = false;
    return TRUE;
}

void CLasLineReader::Close() {
    if (IsOpen()) m_file.Abort();
    m_nPos = m_nEnd = 0;
    m_nBase = 0;
    m_bTextEnded = false;
    m_bTextAfterKnown = false;
}

void CLasLineReader::Seek(ULONGLONG nPosition) {
    // A position within the chunk in memory (its end included) only moves
    // the read position: the file stays at the chunk's end, where the next
    // Fill reads on.
    if (m_nEnd > 0 && nPosition >= m_nBase && nPosition - m_nBase <= m_nEnd) {
        m_nPos = static_cast<size_t>(nPosition - m_nBase);
        return;
    }
    m_file.Seek(static_cast<LONGLONG>(nPosition), CFile::begin);
    m_nBase = nPosition;
    m_nPos = m_nEnd = 0;
    m_bTextEnded = false;  // the next Fill finds the mark again
}

bool CLasLineReader::Fill() {
    m_nBase += m_nEnd;
    m_nPos = m_nEnd = 0;
    if (m_bTextEnded) return false;
    m_nEnd = m_file.Read(m_buf.get(), static_cast<UINT>(kChunkSize));
    // A DOS end-of-file mark ends the text when nothing but white space
    // follows it; one with text after it (a file joined to another, a mark
    // a program left mid-file) is read as a blank, so that nothing after it
    // is lost.
    char* p = m_buf.get();
    while (char* mark = static_cast<char*>(std::memchr(p, kEndOfText, m_nEnd - static_cast<size_t>(p - m_buf.get())))) {
        const size_t at = static_cast<size_t>(mark - m_buf.get());
        if (!TextFollows(at + 1)) {
            m_nEnd = at;
            m_bTextEnded = true;
            break;
        }
        *mark = ' ';
        p = mark + 1;
    }
    return m_nEnd > 0;
}

namespace {
inline bool IsBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\f' || c == '\v' || c == '\x1A';
}
}  // namespace

bool CLasLineReader::TextFollows(size_t nAt) {
    const ULONGLONG pos = m_nBase + nAt;
    if (m_bTextAfterKnown && pos <= m_nTextAfter) return true;
    for (size_t i = nAt; i < m_nEnd; ++i) {
        if (!IsBlankByte(m_buf[i])) {
            m_bTextAfterKnown = true;
            m_nTextAfter = m_nBase + i;
            return true;
        }
    }
    // The rest of the file, read past the chunk and then left where it was.
    const ULONGLONG resume = m_nBase + m_nEnd;
    std::unique_ptr<char[]> buf(new char[kChunkSize]);
    ULONGLONG off = resume;
    bool bFound = false;
    for (;;) {
        const UINT n = m_file.Read(buf.get(), static_cast<UINT>(kChunkSize));
        if (n == 0) break;
        for (UINT i = 0; i < n; ++i) {
            if (!IsBlankByte(buf[i])) {
                m_bTextAfterKnown = true;
                m_nTextAfter = off + i;
                bFound = true;
                break;
            }
        }
        if (bFound) break;
        off += n;
    }
    m_file.Seek(static_cast<LONGLONG>(resume), CFile::begin);
    return bFound;
}

BOOL CLasLineReader::ReadLine(std::string& strLine) {
    const bool bFirst = GetPosition() == 0;
    if (!ReadLineText(strLine)) return FALSE;
    // A UTF-8 byte-order mark at the start of the file is not part of the
    // first line.
    if (bFirst && strLine.compare(0, 3, "\xEF\xBB\xBF") == 0) strLine.erase(0, 3);
    return TRUE;
}

BOOL CLasLineReader::ReadLineText(std::string& strLine) {
    strLine.clear();
    bool any = false;
    auto append = [&strLine](const char* p, size_t n) {
        if (n > kMaxLineLength - strLine.size()) AfxThrowMemoryException();
        try {
            strLine.append(p, n);
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    };
    for (;;) {
        if (m_nPos >= m_nEnd && !Fill()) return any ? TRUE : FALSE;
        const char* b = m_buf.get() + m_nPos;
        const size_t n = m_nEnd - m_nPos;
        const char* lf = static_cast<const char*>(std::memchr(b, '\n', n));
        const size_t seg = lf ? static_cast<size_t>(lf - b) : n;
        const char* cr = static_cast<const char*>(std::memchr(b, '\r', seg));
        if (cr != nullptr) {
            // CR ends the line; an LF right after it belongs to the same end.
            append(b, static_cast<size_t>(cr - b));
            m_nPos += static_cast<size_t>(cr - b) + 1;
            if (m_nPos >= m_nEnd) Fill();
            if (m_nPos < m_nEnd && m_buf[m_nPos] == '\n') ++m_nPos;
            return TRUE;
        }
        if (lf != nullptr) {
            append(b, seg);
            m_nPos += seg + 1;
            return TRUE;
        }
        append(b, n);
        m_nPos = m_nEnd;
        any = true;
    }
}
