/*
 * Implements CArchive, a buffered binary stream over a CFile, along with the length-prefixed text
 * format. One byte buffer `m_buf` is shared by both directions, with the cursor `m_nCur` and, when
 * loading, the end mark `m_nMax`. The header's numeric operators copy values in and out of the
 * buffer through WriteValue and ReadValue. Those rely on Flush to empty a full buffer and on
 * FillBuffer to top up a short one. Write and Read bypass the buffer for pieces at least as large
 * as it. Close and the destructor flush and then detach, while Abort detaches and drops the
 * buffered bytes.
 */
#include "afx/archive.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

// Values are copied byte for byte with memcpy, so the file is little-endian only because the host
// is.
static_assert(std::endian::native == std::endian::little, "the archive writes numbers as they lie in memory");

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* /*lpBuf*/)
    : m_pFile(pFile), m_nMode(nMode) {
    // Any size below 128, including zero or a negative one, becomes 128, so the buffer always
    // holds the 8-byte values that WriteValue and FillBuffer need in one piece.
    if (nBufSize < 128) nBufSize = 128;
    m_buf.resize(static_cast<size_t>(nBufSize));
    // The name is kept here so exceptions can still report it after the archive has detached from
    // the file.
    if (pFile) m_strFileName = pFile->GetFilePath();
}

CArchive::~CArchive() {
    // The destructor flushes only while still attached and only without bNoFlushOnDelete. An
    // exception from the flush is caught and released here, because letting it leave a destructor
    // would terminate the program.
    if (m_pFile != nullptr && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

void CArchive::CheckStoring() {
    // A detached archive, after Close or Abort, raises genericException for any further reading or
    // writing.
    if (m_pFile == nullptr) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::CheckLoading() {
    if (m_pFile == nullptr) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    CheckStoring();
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        if (m_nCur == m_buf.size()) Flush();
        // With a 4096-byte buffer holding 10 bytes, a 5000-byte write copies 4086 bytes and
        // flushes, then buffers the other 914. Only an empty buffer lets a large piece go straight
        // to the file, which keeps the byte order intact.
        if (m_nCur == 0 && nMax >= m_buf.size()) {
            // Large pieces go straight to the file.
            m_pFile->Write(p, nMax);
            return;
        }
        size_t n = std::min<size_t>(nMax, m_buf.size() - m_nCur);
        std::memcpy(m_buf.data() + m_nCur, p, n);
        m_nCur += n;
        p += n;
        nMax -= static_cast<UINT>(n);
    }
}

// Buffered bytes are used first. The rest comes from one direct file read when it is at least a
// buffer long, and otherwise from refills of the buffer.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
    CheckLoading();
    BYTE* p = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_nCur < m_nMax) {
            size_t n = std::min<size_t>(nMax - done, m_nMax - m_nCur);
            std::memcpy(p + done, m_buf.data() + m_nCur, n);
            m_nCur += n;
            done += static_cast<UINT>(n);
            continue;
        }
        UINT want = nMax - done;
        if (want >= m_buf.size()) {
            UINT n = m_pFile->Read(p + done, want);
            done += n;
            break;
        }
        m_nCur = 0;
        // A refill that returns 0 bytes means end of file, so the loop stops and the caller gets
        // fewer bytes than it asked for.
        m_nMax = m_pFile->Read(m_buf.data(), static_cast<UINT>(m_buf.size()));
        if (m_nMax == 0) break;
    }
    return done;
}

void CArchive::FillBuffer(UINT nBytes) {
    CheckLoading();
    // Nothing is read from the file while enough unread bytes are already buffered.
    if (m_nMax - m_nCur >= nBytes) return;
    size_t have = m_nMax - m_nCur;
    // The unread tail is moved to the front, using memmove because the ranges may overlap, so the
    // file read can fill the space after it. For example, 2 bytes left at offset 4094 move to
    // offset 0 before a 4-byte value is read.
    std::memmove(m_buf.data(), m_buf.data() + m_nCur, have);
    m_nCur = 0;
    m_nMax = have;
    while (m_nMax < nBytes) {
        UINT n = m_pFile->Read(m_buf.data() + m_nMax, static_cast<UINT>(m_buf.size() - m_nMax));
        if (n == 0) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        m_nMax += n;
    }
}

void CArchive::Flush() {
    if (m_pFile == nullptr) return;
    if (IsLoading()) {
        // Unread bytes are handed back by seeking, so 100 bytes still unread move the file 100
        // bytes back.
        if (m_nMax > m_nCur) m_pFile->Seek(-static_cast<LONGLONG>(m_nMax - m_nCur), CFile::current);
        m_nCur = m_nMax = 0;
    } else {
        if (m_nCur > 0) {
            size_t n = m_nCur;
            // The cursor is cleared before the write, so if Write throws, a later Flush or the
            // destructor sends nothing a second time.
            m_nCur = 0;
            m_pFile->Write(m_buf.data(), static_cast<UINT>(n));
        }
    }
}

void CArchive::Close() {
    if (m_pFile == nullptr) return;
    try {
        Flush();
    } catch (CException*) {
        // The archive detaches even when the flush throws, so the destructor does not retry the
        // flush.
        m_pFile = nullptr;
        throw;
    }
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_nCur = m_nMax = 0;
    m_pFile = nullptr;
}

// ---------------------------------------------------------------------------
// Texts

void AfxWriteStringLength(CArchive& ar, UINT_PTR nLength, BOOL bUnicode) {
    // The marker goes out as FF FE FF, because the WORD 0xFFFE is stored little-endian.
    if (bUnicode) {
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(0xFFFE);
    }
    // A length of 300 is written as FF 2C 01. The WORD form stops below 0xFFFE because readLength
    // takes that value as the UTF-16 marker, and 0xFFFF as the escape to the DWORD form.
    if (nLength < 255) {
        ar << static_cast<BYTE>(nLength);
    } else if (nLength < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(nLength);
    } else if (nLength < 0xFFFFFFFFu) {
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(0xFFFF);
        ar << static_cast<DWORD>(nLength);
    } else {
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(0xFFFF);
        ar << static_cast<DWORD>(0xFFFFFFFFu);
        ar << static_cast<ULONGLONG>(nLength);
    }
}

namespace {

// A length prefix without the UTF-16 marker; bMarker tells whether the
// marker was met in its place.
ULONGLONG readLength(CArchive& ar, bool& bMarker) {
    // Each tier's all-ones value means the length continues in the next, wider field.
    bMarker = false;
    BYTE bLen = 0;
    ar >> bLen;
    if (bLen < 0xFF) return bLen;
    WORD wLen = 0;
    ar >> wLen;
    if (wLen == 0xFFFE) {
        bMarker = true;
        return 0;
    }
    if (wLen < 0xFFFF) return wLen;
    DWORD dwLen = 0;
    ar >> dwLen;
    if (dwLen < 0xFFFFFFFFu) return dwLen;
    ULONGLONG qwLen = 0;
    ar >> qwLen;
    return qwLen;
}

}  // namespace

UINT_PTR AfxReadStringLength(CArchive& ar, int& nCharSize) {
    nCharSize = 1;
    bool marker = false;
    ULONGLONG len = readLength(ar, marker);
    if (marker) {
        nCharSize = 2;
        // After the marker comes the real prefix, which counts 2-byte characters.
        len = readLength(ar, marker);
        // A second marker where the length belongs is not a text.
        if (marker) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    // Texts are addressed with int lengths; longer ones cannot be held.
    if (len > static_cast<ULONGLONG>(INT_MAX))
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    return static_cast<UINT_PTR>(len);
}

CArchive& operator<<(CArchive& ar, const CString& str) {
    // Texts are always stored as single-byte characters, never with the UTF-16 marker.
    UINT_PTR len = static_cast<UINT_PTR>(str.GetLength());
    AfxWriteStringLength(ar, len, FALSE);
    if (len > 0) ar.Write(str.GetString(), static_cast<UINT>(len));
    return ar;
}

CArchive& operator<<(CArchive& ar, LPCSTR psz) { return ar << CString(psz); }

CArchive& operator>>(CArchive& ar, CString& str) {
    int nCharSize = 1;
    UINT_PTR len = AfxReadStringLength(ar, nCharSize);
    // Five UTF-16 characters come to 10 bytes.
    size_t bytes = static_cast<size_t>(len) * static_cast<size_t>(nCharSize);
    // Read in pieces so that a damaged length asks for no more memory than
    // the stream really holds.
    std::string data;
    // Reading in 64 KiB pieces means a bogus prefix of two billion only grows the string one piece
    // past what the file actually holds, and then the read fails.
    constexpr size_t kPiece = 65536;
    while (data.size() < bytes) {
        size_t want = std::min(kPiece, bytes - data.size());
        size_t at = data.size();
        data.resize(at + want);
        UINT got = ar.Read(data.data() + at, static_cast<UINT>(want));
        // A short read means the text runs past the end of the file.
        if (got < want) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    if (nCharSize == 1) {
        str = CString(data);
        return ar;
    }
    // The program's code page is UTF-8: every UTF-16 character has a form in
    // it. A surrogate without its partner becomes '?'.
    std::string text;
    // Each UTF-16 unit becomes at most 3 UTF-8 bytes. A surrogate pair is two units that become 4
    // bytes.
    text.reserve(len * 3);
    for (size_t i = 0; i < len; ++i) {
        // Each unit is assembled little-endian from two bytes.
        unsigned ch = static_cast<unsigned char>(data[2 * i]) | (static_cast<unsigned char>(data[2 * i + 1]) << 8);
        if (ch >= 0xD800 && ch <= 0xDFFF) {
            unsigned next = 0;
            // A high surrogate in the last position sees next as 0 and so becomes '?'.
            if (i + 1 < len)
                next = static_cast<unsigned char>(data[2 * i + 2]) | (static_cast<unsigned char>(data[2 * i + 3]) << 8);
            if (ch <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
                ch = 0x10000 + ((ch - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                // Only the bad unit is consumed, so the unit after it is decoded on its own.
                text += '?';
                continue;
            }
        }
        if (ch < 0x80) {
            text += static_cast<char>(ch);
        } else if (ch < 0x800) {
            text += static_cast<char>(0xC0 | (ch >> 6));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            text += static_cast<char>(0xE0 | (ch >> 12));
            text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            // 0x1F600 becomes F0 9F 98 80.
            text += static_cast<char>(0xF0 | (ch >> 18));
            text += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    str = CString(text);
    return ar;
}
