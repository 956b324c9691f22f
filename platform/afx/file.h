// Files: CFile reads and writes bytes through an operating-system handle;
// CStdioFile adds buffered line input and output and, in text mode, the
// CR LF line ends of the program's text files.
#pragma once
#include <memory>
#include <vector>

#include "afx/afxtime.h"
#include "afx/cstring.h"
#include "afx/except.h"
#include "afx/object.h"

// What the file system says about a file.
struct CFileStatus {
    CTime m_ctime;           // status change
    CTime m_mtime;           // last modification
    CTime m_atime;           // last access
    LONG m_mtimeNsec = 0;    // the nanoseconds of m_mtime
    ULONGLONG m_size = 0;    // bytes
    BYTE m_attribute = 0;    // CFile::Attribute bits
    char m_szFullName[4096] = {};
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10,
                     archive = 0x20 };
    static constexpr int hFileNull = -1;

    CFile();
    // Opens the file; raises CFileException when that fails.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE when the file cannot be opened; pError, when given, then holds
    // the cause, the system's error number and the file name.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    // Closes the file; raises CFileException when data could not be written.
    virtual void Close();
    // Closes the file without reporting errors.
    virtual void Abort();

    CString GetFilePath() const { return m_strFilePath; }
    CString GetFileName() const;
    CString GetFileTitle() const;

    // The status of the open file; FALSE when the system cannot tell it.
    BOOL GetStatus(CFileStatus& rStatus) const;

    static void Remove(LPCSTR lpszFileName);
    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);

    int m_hFile = hFileNull;
    BOOL m_bCloseOnDelete = FALSE;

protected:
    [[noreturn]] void ThrowOsError(int nErrno) const;
    // Writes every byte or raises CFileException.
    void WriteRaw(const void* lpBuf, size_t nCount);
    size_t ReadRaw(void* lpBuf, size_t nCount);

    CString m_strFilePath;
    // The handle is a pipe (or socket): a write after its reader has gone
    // fails (EPIPE) instead of ending the process.
    BOOL m_bPipe = FALSE;
};

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    // Text mode unless typeBinary is given.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // Writes the text; in text mode each "\n" goes out as CR LF.
    virtual void WriteString(LPCSTR lpsz);
    // Reads one line, at most nMax - 1 characters, keeping its "\n"; NULL at
    // the end of the file.
    virtual LPSTR ReadString(LPSTR lpsz, UINT nMax);
    // Reads one line without its "\n"; FALSE at the end of the file.
    virtual BOOL ReadString(CString& rString);

    BOOL IsTextMode() const { return m_bText; }

protected:
    BOOL m_bText = TRUE;

private:
    // Next byte as the caller sees it (CR LF read as "\n" in text mode), or
    // -1 at the end of the file.
    int GetChar();
    bool FillBuffer();
    void DropReadBuffer();
    void FlushWriteBuffer();

    std::vector<char> m_readBuf;
    size_t m_nReadPos = 0;          // next unread byte in m_readBuf
    ULONGLONG m_nReadBase = 0;      // file offset of m_readBuf[0]
    bool m_bReading = false;        // m_readBuf mirrors the file at m_nReadBase
    std::vector<char> m_writeBuf;   // translated bytes not yet written
};

namespace filereplace {
class Replacement;
}

// A text or binary file written anew as a whole, for writing only, over
// whatever its name holds (see win32/filereplace.h): the name shows the old
// contents until Close puts the complete new ones in its place, except where
// the file has to be written in place. Links are followed only where the
// system's guard for shared folders would follow them.
class CReplacementFile : public CStdioFile {
    DECLARE_DYNAMIC(CReplacementFile)
public:
    CReplacementFile();
    // Abandons what Close did not put in place.
    ~CReplacementFile() override;

    // Opens the file that takes lpszFileName's new contents (modeWrite, and
    // typeText or typeBinary; the other flags mean nothing here). FALSE with
    // the cause in pError: accessDenied for a file this user may not write,
    // linkNotFollowed (naming the link) for a link that is not followed,
    // badPath (system error ELOOP) for a loop of links. Nothing has changed
    // then.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // TRUE when the writes go straight into the existing file (a device or
    // pipe, or a file that cannot be replaced): after Open, a failure leaves
    // it incomplete. It stays so after Close or Abort.
    BOOL IsWrittenInPlace() const { return m_bInPlace; }
    // The complete contents take the file's name, durably (written in place:
    // they are made durable). Raises CFileException when that fails; then
    // the name still shows what it showed before, unless written in place.
    void Close() override;
    // Closes without putting anything in place: a new file is removed; a file
    // written in place keeps what reached it.
    void Abort() override;

private:
    // Lets go of the handle, which the replacement owns, and of the buffers.
    void Detach();

    std::unique_ptr<filereplace::Replacement> m_pReplacement;
    BOOL m_bInPlace = FALSE;
};
