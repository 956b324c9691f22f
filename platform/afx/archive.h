// A binary stream over a file: numbers little-endian, texts with a length
// prefix. One archive either stores or loads.
#pragma once
#include <cstring>
#include <vector>

#include "afx/cstring.h"
#include "afx/except.h"
#include "afx/file.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // lpBuf is accepted for compatibility; the archive keeps its own buffer
    // of nBufSize bytes.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes a storing archive that was not closed (errors are dropped).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // Reads up to nMax bytes; fewer only at the end of the file.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Storing: writes the buffer to the file. Loading: gives unread
    // buffered bytes back to the file, so its position follows the archive.
    void Flush();
    // Flushes and detaches from the file (the file stays open).
    void Close();
    // Detaches without writing what is still buffered.
    void Abort();

    CArchive& operator<<(BYTE by) { return WriteValue(by); }
    CArchive& operator<<(WORD w) { return WriteValue(w); }
    CArchive& operator<<(DWORD dw) { return WriteValue(dw); }
    CArchive& operator<<(LONG l) { return WriteValue(l); }
    CArchive& operator<<(short s) { return WriteValue(s); }
    CArchive& operator<<(char ch) { return WriteValue(ch); }
    CArchive& operator<<(float f) { return WriteValue(f); }
    CArchive& operator<<(double d) { return WriteValue(d); }
    CArchive& operator<<(LONGLONG ll) { return WriteValue(ll); }
    CArchive& operator<<(ULONGLONG ull) { return WriteValue(ull); }
    CArchive& operator<<(bool b) { return WriteValue(static_cast<BYTE>(b ? 1 : 0)); }

    CArchive& operator>>(BYTE& by) { return ReadValue(by); }
    CArchive& operator>>(WORD& w) { return ReadValue(w); }
    CArchive& operator>>(DWORD& dw) { return ReadValue(dw); }
    CArchive& operator>>(LONG& l) { return ReadValue(l); }
    CArchive& operator>>(short& s) { return ReadValue(s); }
    CArchive& operator>>(char& ch) { return ReadValue(ch); }
    CArchive& operator>>(float& f) { return ReadValue(f); }
    CArchive& operator>>(double& d) { return ReadValue(d); }
    CArchive& operator>>(LONGLONG& ll) { return ReadValue(ll); }
    CArchive& operator>>(ULONGLONG& ull) { return ReadValue(ull); }
    CArchive& operator>>(bool& b) {
        BYTE by = 0;
        ReadValue(by);
        b = by != 0;
        return *this;
    }

    // Name of the file, for error messages.
    CString m_strFileName;

private:
    template <typename T>
    CArchive& WriteValue(T value);
    template <typename T>
    CArchive& ReadValue(T& value);
    void CheckStoring();
    void CheckLoading();
    // Makes sure nBytes unread bytes are in the buffer; raises the
    // end-of-file archive exception when the file has fewer.
    void FillBuffer(UINT nBytes);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buf;
    size_t m_nCur = 0;  // next byte to read or write
    size_t m_nMax = 0;  // loading: end of the valid bytes
};

template <typename T>
inline CArchive& CArchive::WriteValue(T value) {
    CheckStoring();
    if (m_buf.size() - m_nCur < sizeof(T)) Flush();
    std::memcpy(m_buf.data() + m_nCur, &value, sizeof(T));
    m_nCur += sizeof(T);
    return *this;
}

template <typename T>
inline CArchive& CArchive::ReadValue(T& value) {
    FillBuffer(sizeof(T));
    std::memcpy(&value, m_buf.data() + m_nCur, sizeof(T));
    m_nCur += sizeof(T);
    return *this;
}

// Text length prefixes: 1 byte below 255, then 0xFF and a WORD below 0xFFFE,
// then 0xFF 0xFFFF and a DWORD below 0xFFFFFFFF, else 0xFF 0xFFFF
// 0xFFFFFFFF and 8 bytes. A UTF-16 text carries the marker 0xFF 0xFFFE
// before its prefix, which then counts 2-byte characters.
void AfxWriteStringLength(CArchive& ar, UINT_PTR nLength, BOOL bUnicode);
// The length of the next text; nCharSize becomes 1 or 2 (UTF-16). A length
// above 2147483647 raises CArchiveException(genericException).
UINT_PTR AfxReadStringLength(CArchive& ar, int& nCharSize);

CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator<<(CArchive& ar, LPCSTR psz);
// UTF-16 texts are converted to the program's code page, UTF-8; a lone
// surrogate becomes '?'.
// A text that ends early raises CArchiveException(endOfFile).
CArchive& operator>>(CArchive& ar, CString& str);
