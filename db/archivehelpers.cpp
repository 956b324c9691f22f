/*
 * Reads and writes the values of a table-transfer archive (texts, numeric texts, timestamps and
 * long binaries), each reader expecting exactly the layout its writer puts down, so both sides
 * must handle the same values in the same order. A long binary is a DWORD count followed by its
 * bytes in 32 KB portions, and the reader checks that count against the bytes left in the file
 * before it allocates. Transfer failures come as CTransferArchiveException, whose message
 * TransferErrorText copies out.
 */
#include "db/archivehelpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "afx/file.h"
#include "win32/globalmem.h"

IMPLEMENT_DYNAMIC(CTransferArchiveException, CArchiveException)

namespace {

// Long binaries move in portions of this size; the stream holds the bytes
// without breaks.
constexpr UINT kBinaryPortion = 32768;

// Leaves the value empty, with a null handle and a length of 0, the same state a count of 0 reads
// back as.
void FreeBlock(CLongBinary& value) {
    if (value.m_hData != nullptr) {
        ::GlobalFree(value.m_hData);
        value.m_hData = nullptr;
    }
    value.m_dwDataLength = 0;
}

}  // namespace

// Copies at most nMaxError - 1 characters and a NUL, so a 50-character message in a 20-byte buffer
// keeps its first 19; only a missing or empty buffer gives FALSE.
BOOL CTransferArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    size_t n = std::min<size_t>(static_cast<size_t>(m_strMessage.GetLength()), nMaxError - 1);
    std::memcpy(lpszError, m_strMessage.GetString(), n);
    lpszError[n] = '\0';
    return TRUE;
}

// Thrown as a pointer made with new, so whoever catches it must call Delete on it.
void ThrowTransferArchiveException(int cause, LPCSTR lpszMessage) {
    throw new CTransferArchiveException(cause, lpszMessage);
}

CString TransferErrorText(CException* e) {
    if (e == nullptr) return CString();
    std::vector<char> buf(4096, '\0');
    if (!e->GetErrorMessage(buf.data(), static_cast<UINT>(buf.size()))) return "An unknown error occurred.";
    return CString(buf.data());
}

CArchive& ArchiveWriteText(CArchive& ar, const CString& value) { return ar << value; }

CArchive& ArchiveWriteText(CArchive& ar, const CNumericText& value) { return ar << value.m_strText; }

CArchive& ArchiveReadText(CArchive& ar, CString& value) {
    CString text;
    ar >> text;
    // Texts reach the database and its statements as C texts, where a NUL
    // would end them early: a key "W1<NUL>x" would stand for the well W1.
    // No text of a database holds one.
    if (text.str().find('\0') != std::string::npos)
        ThrowTransferArchiveException(CArchiveException::genericException, "A text of the archive holds a NUL character.");
    value = text;
    return ar;
}

CArchive& ArchiveReadText(CArchive& ar, CNumericText& value) { return ArchiveReadText(ar, value.m_strText); }

// The year goes as a signed short, month to second as WORDs and the fraction as a DWORD, 16 bytes
// in all; ArchiveReadTimestamp reads back the same widths in the same order.
CArchive& ArchiveWriteTimestamp(CArchive& ar, const TIMESTAMP_STRUCT& value) {
    ar << static_cast<short>(value.year) << static_cast<WORD>(value.month) << static_cast<WORD>(value.day)
       << static_cast<WORD>(value.hour) << static_cast<WORD>(value.minute) << static_cast<WORD>(value.second)
       << static_cast<DWORD>(value.fraction);
    return ar;
}

CArchive& ArchiveReadTimestamp(CArchive& ar, TIMESTAMP_STRUCT& value) {
    short year = 0;
    WORD month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DWORD fraction = 0;
    ar >> year >> month >> day >> hour >> minute >> second >> fraction;
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    value.fraction = fraction;
    return ar;
}

CArchive& ArchiveWriteBinary(CArchive& ar, const CLongBinary& value) {
    // A null handle or a length of 0 both go as a count of 0, which ArchiveReadBinary turns back
    // into an empty value.
    if (value.m_hData == nullptr || value.m_dwDataLength == 0) {
        ar << static_cast<DWORD>(0);
        return ar;
    }
    // A block smaller than the stated length throws before the count is written.
    if (::GlobalSize(value.m_hData) < value.m_dwDataLength) AfxThrowMemoryException();
    const BYTE* p = static_cast<const BYTE*>(::GlobalLock(value.m_hData));
    if (p == nullptr) AfxThrowMemoryException();
    try {
        ar << static_cast<DWORD>(value.m_dwDataLength);
        // 100,000 bytes, for example, go as three portions of 32,768 and one of 1,696.
        for (DWORD done = 0; done < value.m_dwDataLength;) {
            UINT n = static_cast<UINT>(std::min<DWORD>(kBinaryPortion, value.m_dwDataLength - done));
            ar.Write(p + done, n);
            done += n;
        }
    } catch (CException*) {
        ::GlobalUnlock(value.m_hData);
        throw;
    }
    ::GlobalUnlock(value.m_hData);
    return ar;
}

CArchive& ArchiveReadBinary(CArchive& ar, CLongBinary& value) {
    // Emptied first, so every exception below leaves the value empty rather than holding the old
    // block or part of a new one.
    FreeBlock(value);
    DWORD count = 0;
    ar >> count;
    if (count == 0) return ar;
    // A damaged count must not make the program ask for memory that the
    // archive cannot fill.
    if (ArchiveBytesLeft(ar) < count) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    value.m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count);
    if (value.m_hData == nullptr) AfxThrowMemoryException();
    BYTE* p = static_cast<BYTE*>(::GlobalLock(value.m_hData));
    if (p == nullptr) {
        FreeBlock(value);
        AfxThrowMemoryException();
    }
    try {
        for (DWORD done = 0; done < count;) {
            UINT n = static_cast<UINT>(std::min<DWORD>(kBinaryPortion, count - done));
            if (ar.Read(p + done, n) < n) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            done += n;
        }
    } catch (CException*) {
        ::GlobalUnlock(value.m_hData);
        FreeBlock(value);
        throw;
    }
    ::GlobalUnlock(value.m_hData);
    value.m_dwDataLength = count;
    return ar;
}

ULONGLONG ArchiveBytesLeft(CArchive& ar) {
    CFile* pFile = ar.GetFile();
    if (pFile == nullptr) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // Hands the archive's unread buffer back, so the file's position is the
    // archive's.
    ar.Flush();
    // A file of 1,000,000 bytes at position 400,000 leaves 600,000; a position at or past the end
    // gives 0.
    ULONGLONG pos = pFile->GetPosition();
    ULONGLONG len = pFile->GetLength();
    return len > pos ? len - pos : 0;
}
