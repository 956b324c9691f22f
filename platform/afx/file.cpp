/*
 * Wraps POSIX file descriptors in file classes that report every failure as a CFileException built
 * from errno. CFile reads and writes the descriptor directly. CStdioFile puts a read-ahead buffer
 * and a write buffer in front of it, and in text mode turns LF into CR LF on write and CR LF into
 * LF on read. Only one of the two buffers is active at a time: reading flushes pending writes, and
 * writing drops the read-ahead and seeks the descriptor back to the caller's position.
 * CReplacementFile takes its descriptor from filereplace::Replacement, commits the replacement on
 * Close and abandons it on Abort.
 */
#include "afx/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/filereplace.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CReplacementFile, CStdioFile)

namespace {

// Serves both as the size of each read-ahead chunk and as the fill level at which the write buffer
// is flushed.
constexpr size_t kBufferSize = 4096;

// The full path of a file name: relative names are taken from the current
// directory.
CString fullPath(LPCSTR name) {
    // Null, empty and absolute names are returned as given, and a failed getcwd leaves the name
    // relative. With cwd "/home/u", "a.txt" becomes "/home/u/a.txt"; with cwd "/", no second slash
    // is added, giving "/a.txt".
    if (name == nullptr || *name == '\0' || *name == '/') return CString(name);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return CString(name);
    CString path(cwd);
    if (path.IsEmpty() || path[path.GetLength() - 1] != '/') path += '/';
    path += name;
    return path;
}

// write() to a pipe whose reader has gone, failing with EPIPE where the
// system would end the process with SIGPIPE: the signal is held back for
// this thread during the call, and the one the call raised is taken. The
// call raises it also when the reader leaves after part of a long write
// has gone (it then returns that part, and the next call fails).
ssize_t writeToPipe(int fd, const void* buf, size_t count) {
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    // A SIGPIPE that was already pending before the call is left alone, so it is still delivered
    // once the old mask returns. Only a signal that this write raised is consumed.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n = ::write(fd, buf, count);
    // errno is saved here because the signal calls that follow can overwrite it, and WriteRaw
    // reads errno after this function returns.
    int err = errno;
    if (!wasPending) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            // The zero timeout means the wait only collects the pending signal and never blocks;
            // EINTR is retried.
            timespec now{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

}  // namespace

namespace {

// Times are kept to the second, except that the modification time also keeps its nanoseconds.
// readOnly is set only when no write bit is set for owner, group or others. The full name is cut
// to fit m_szFullName.
void fillStatus(const struct stat& st, LPCSTR lpszFullName, CFileStatus& rStatus) {
    rStatus.m_ctime = CTime(st.st_ctim.tv_sec);
    rStatus.m_mtime = CTime(st.st_mtim.tv_sec);
    rStatus.m_atime = CTime(st.st_atim.tv_sec);
    rStatus.m_mtimeNsec = static_cast<LONG>(st.st_mtim.tv_nsec);
    rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
    rStatus.m_attribute = 0;
    if (S_ISDIR(st.st_mode)) rStatus.m_attribute |= CFile::directory;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) rStatus.m_attribute |= CFile::readOnly;
    std::snprintf(rStatus.m_szFullName, sizeof rStatus.m_szFullName, "%s", lpszFullName ? lpszFullName : "");
}

}  // namespace

// ---------------------------------------------------------------------------
// CFile

CFile::CFile() = default;

// Fails with FALSE when there is no handle or fstat fails. The name reported is the full path that
// Open stored.
BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    struct stat st;
    if (m_hFile == hFileNull || fstat(m_hFile, &st) != 0) return FALSE;
    fillStatus(st, m_strFilePath, rStatus);
    return TRUE;
}

// Opens into a local exception, then throws a new heap exception with the same cause, errno and
// name.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

// Uses Abort rather than Close, so errors from closing are never thrown out of a destructor. When
// m_bCloseOnDelete is off, the descriptor is left open.
CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

// Any handle already open is abandoned first. The full path is stored even when the open then
// fails. Of the four values of the two low mode bits, three pick the access mode and the fourth is
// refused with EINVAL. O_CLOEXEC keeps the descriptor from child programs. The 0666 mode is
// further limited by the process umask.
BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (m_hFile != hFileNull) Abort();
    m_strFilePath = fullPath(lpszFileName);

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default:
        if (pError) {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = EINVAL;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
    }

    int err = 0;
    int fd = -1;
    // A null or empty name is reported as ENOENT without calling open.
    if (lpszFileName == nullptr || *lpszFileName == '\0') {
        err = ENOENT;
    } else {
        fd = ::open(lpszFileName, flags, 0666);
        if (fd < 0) err = errno;
    }
    // m_bPipe is reset on every open; when set, WriteRaw sends writes to pipes and sockets through
    // writeToPipe.
    m_bPipe = FALSE;
    if (fd >= 0) {
        struct stat st;
        const bool known = fstat(fd, &st) == 0;
        if (known) m_bPipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
        // open succeeds on a directory in read-only mode, so directories are refused here; EISDIR
        // then maps to accessDenied.
        if (known && S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if ((nOpenFlags & 0x70) == shareExclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Only an exclusive share is enforced: another holder of the file
            // through this class with shareExclusive refuses the open.
            err = EBUSY;
        }
        // Any error found after a successful open closes the descriptor before the failure is
        // reported.
        if (err != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (pError) {
            pError->m_cause = CFileException::OsErrorToException(err);
            // A missing folder is a bad path, a missing file in a folder that
            // exists is a file not found.
            if (err == ENOENT && lpszFileName != nullptr && *lpszFileName != '\0') {
                // For "/no/such/f", the folder "/no/such" is missing, so the cause is badPath. For
                // "f" the folder checked is "."; for "/f" it is "/". Since both exist, the cause
                // stays fileNotFound.
                CString dir(lpszFileName);
                int slash = dir.ReverseFind('/');
                dir = slash > 0 ? dir.Left(slash) : CString(slash == 0 ? "/" : ".");
                struct stat ds;
                if (::stat(dir, &ds) != 0 || !S_ISDIR(ds.st_mode)) pError->m_cause = CFileException::badPath;
            }
            pError->m_lOsError = err;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // The handle is stored only on success, so a failed Open leaves the object closed.
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// Reports the full path recorded by Open, not the name the caller passed.
void CFile::ThrowOsError(int nErrno) const {
    AfxThrowFileException(CFileException::OsErrorToException(nErrno), nErrno, m_strFilePath);
}

// Keeps reading until nCount bytes have arrived or the end of the file is reached, so a short
// count means the end of the file. EINTR is retried, and any other error throws.
size_t CFile::ReadRaw(void* lpBuf, size_t nCount) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    size_t done = 0;
    char* p = static_cast<char*>(lpBuf);
    while (done < nCount) {
        ssize_t n = ::read(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Loops until every byte has gone, because write may take only part of the data. A write that
// takes zero bytes is reported as ENOSPC, which keeps the loop from spinning.
void CFile::WriteRaw(const void* lpBuf, size_t nCount) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    const char* p = static_cast<const char*>(lpBuf);
    while (nCount > 0) {
        ssize_t n = m_bPipe ? writeToPipe(m_hFile, p, nCount) : ::write(m_hFile, p, nCount);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (n == 0) ThrowOsError(ENOSPC);
        p += n;
        nCount -= static_cast<size_t>(n);
    }
}

// A count of zero returns without looking at the handle.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    return static_cast<UINT>(ReadRaw(lpBuf, nCount));
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    WriteRaw(lpBuf, nCount);
}

// An nFrom other than begin, current or end throws EINVAL. The return value is the new absolute
// position.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0) ThrowOsError(EINVAL);
    off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    struct stat st;
    if (fstat(m_hFile, &st) != 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(pos);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0) ThrowOsError(errno);
}

// Does nothing when there is no handle; otherwise it asks the system to write the data through to
// the device.
void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    // Pipes and character devices cannot be synced; that is no error.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

// The handle is cleared before close, so even when close throws, the object counts as closed and
// the destructor does not close the descriptor again. EINTR is not reported, because the
// descriptor is treated as released.
void CFile::Close() {
    if (m_hFile == hFileNull) return;
    int fd = m_hFile;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

// Errors from close are ignored; afterwards the object is always closed.
void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

// Returns the text after the last '/' of the stored path: "/home/u/report.txt" gives "report.txt".
CString CFile::GetFileName() const {
    int slash = m_strFilePath.ReverseFind('/');
    return m_strFilePath.Mid(slash + 1);
}

// "report.txt" gives "report" and "a.b.c" gives "a.b". A name whose only dot comes first, such as
// ".profile", is kept whole.
CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

// The exception carries the name as passed, not a full path.
void CFile::Remove(LPCSTR lpszFileName) {
    if (::unlink(lpszFileName) != 0) {
        int err = errno;
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
    }
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    // The platform's rename never replaces an existing file.
    struct stat st;
    // lstat makes even a dangling link at the new name block the rename. The error is reported as
    // accessDenied with EEXIST against the old name.
    if (::lstat(lpszNewName, &st) == 0) {
        AfxThrowFileException(CFileException::accessDenied, EEXIST, lpszOldName);
    }
    if (::rename(lpszOldName, lpszNewName) != 0) {
        int err = errno;
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszOldName);
    }
}

// ---------------------------------------------------------------------------
// CStdioFile

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

// Pending text is flushed; any exception from the flush is deleted here, and the descriptor is
// then abandoned.
CStdioFile::~CStdioFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) {
        // Written text still goes out; errors can no longer be reported.
        try {
            FlushWriteBuffer();
        } catch (CException* e) {
            e->Delete();
        }
        Abort();
    }
}

// Abort drops both buffers left from any earlier file. Text mode is on unless typeBinary is set,
// and the type bits are cleared so that they never reach CFile's mode switch.
BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    Abort();
    m_bText = (nOpenFlags & typeBinary) ? FALSE : TRUE;
    return CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary), pError);
}

// After a read-ahead, the system's position lies past the caller's. For example, with base 0, 4096
// bytes read and 10 used, the descriptor is at 4096 and is moved back to 10. When there is no
// handle, only the state is cleared.
void CStdioFile::DropReadBuffer() {
    if (m_bReading) {
        // Put the system's file position back where the caller is.
        ULONGLONG pos = m_nReadBase + m_nReadPos;
        m_readBuf.clear();
        m_nReadPos = 0;
        m_bReading = false;
        if (m_hFile != hFileNull && ::lseek(m_hFile, static_cast<off_t>(pos), SEEK_SET) < 0)
            ThrowOsError(errno);
    }
}

// The buffer is swapped out before writing, so it is already empty if WriteRaw throws. The bytes
// that failed are not written again by a later flush or by the destructor.
void CStdioFile::FlushWriteBuffer() {
    if (m_writeBuf.empty()) return;
    std::vector<char> pending;
    pending.swap(m_writeBuf);
    WriteRaw(pending.data(), pending.size());
}

// When switching from writing to reading, pending writes are flushed first so that the recorded
// base includes them. If lseek fails, as it does on a pipe, the base counts from 0. Returns true
// only when this call added new bytes, so it returns false at the end of the file even if earlier
// unread bytes remain.
bool CStdioFile::FillBuffer() {
    if (!m_bReading) {
        FlushWriteBuffer();
        off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
        m_nReadBase = pos < 0 ? 0 : static_cast<ULONGLONG>(pos);
        m_readBuf.clear();
        m_nReadPos = 0;
        m_bReading = true;
    }
    // Keep unread bytes (a CR waiting for its LF) at the front.
    if (m_nReadPos > 0) {
        m_readBuf.erase(m_readBuf.begin(), m_readBuf.begin() + static_cast<std::ptrdiff_t>(m_nReadPos));
        m_nReadBase += m_nReadPos;
        m_nReadPos = 0;
    }
    size_t have = m_readBuf.size();
    // Grows the buffer by one chunk, reads into the new space, then shrinks it to what actually
    // arrived.
    m_readBuf.resize(have + kBufferSize);
    size_t n = ReadRaw(m_readBuf.data() + have, kBufferSize);
    m_readBuf.resize(have + n);
    return n > 0;
}

// Returns a byte from 0 to 255, or -1 at the end of the file. For a CR at the end of the buffer,
// one more chunk is read to look at the next byte; that refill moves the CR to index 0. "a\r\nb"
// yields 'a', '\n', 'b'. A CR followed by anything else, or by the end of the file, is returned as
// it is.
int CStdioFile::GetChar() {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    if (!m_bReading || m_nReadPos >= m_readBuf.size()) {
        if (!FillBuffer()) return -1;
    }
    unsigned char c = static_cast<unsigned char>(m_readBuf[m_nReadPos]);
    if (m_bText && c == '\r') {
        if (m_nReadPos + 1 >= m_readBuf.size()) FillBuffer();
        if (m_nReadPos + 1 < m_readBuf.size() && m_readBuf[m_nReadPos + 1] == '\n') {
            m_nReadPos += 2;
            return '\n';
        }
    }
    ++m_nReadPos;
    return c;
}

// The count is taken after text conversion, so CR LF pairs count as one byte. A short count means
// only the end of the file.
UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    char* p = static_cast<char*>(lpBuf);
    UINT n = 0;
    while (n < nCount) {
        int c = GetChar();
        if (c < 0) break;
        p[n++] = static_cast<char>(c);
    }
    return n;
}

// Dropping the read-ahead first makes the write land at the caller's position. In text mode "a\nb"
// is buffered as 4 bytes. The flush check comes after the whole call, so a large write can grow
// the buffer past kBufferSize before it goes out.
void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    DropReadBuffer();
    const char* p = static_cast<const char*>(lpBuf);
    for (UINT i = 0; i < nCount; ++i) {
        if (m_bText && p[i] == '\n') m_writeBuf.push_back('\r');
        m_writeBuf.push_back(p[i]);
    }
    if (m_writeBuf.size() >= kBufferSize) FlushWriteBuffer();
}

// A null string throws genericException with EINVAL instead of writing nothing.
void CStdioFile::WriteString(LPCSTR lpsz) {
    if (lpsz == nullptr) AfxThrowFileException(CFileException::genericException, EINVAL, m_strFilePath);
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

// Reads at most nMax - 1 characters and keeps the '\n'. With nMax 4 and the line "abcdef\n", it
// returns "abc", and the next call continues at 'd'. It returns null only when nothing was read.
LPSTR CStdioFile::ReadString(LPSTR lpsz, UINT nMax) {
    if (lpsz == nullptr || nMax == 0) return nullptr;
    UINT n = 0;
    while (n + 1 < nMax) {
        int c = GetChar();
        if (c < 0) break;
        lpsz[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    lpsz[n] = '\0';
    return n == 0 ? nullptr : lpsz;
}

// The '\n' is dropped, so an empty line gives TRUE with an empty string. FALSE means the end of
// the file was reached before any byte. A last line without a newline is still returned with TRUE.
BOOL CStdioFile::ReadString(CString& rString) {
    std::string line;
    bool any = false;
    for (;;) {
        int c = GetChar();
        if (c < 0) break;
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    rString = CString(line);
    return any ? TRUE : FALSE;
}

// Pending writes are flushed first, and a relative offset is turned into an absolute one using the
// buffered position before the read-ahead is dropped. With 10 of 4096 read-ahead bytes used,
// Seek(5, current) becomes Seek(15, begin).
ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    FlushWriteBuffer();
    if (nFrom == current) {
        // Relative to where the caller is, not to what was read ahead.
        lOff += static_cast<LONGLONG>(GetPosition());
        nFrom = begin;
    }
    DropReadBuffer();
    return CFile::Seek(lOff, nFrom);
}

// Buffered writes past the end of the file count toward the length. A 100-byte file with 20 bytes
// buffered at position 100 reports 120.
ULONGLONG CStdioFile::GetLength() const {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    ULONGLONG len = CFile::GetLength();
    ULONGLONG end = GetPosition();
    return end > len ? end : len;
}

// While reading, the position comes from the buffer bookkeeping. While writing, it is the system
// position plus the buffered bytes, including any CRs inserted in text mode.
ULONGLONG CStdioFile::GetPosition() const {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    if (m_bReading) return m_nReadBase + m_nReadPos;
    return CFile::GetPosition() + m_writeBuf.size();
}

// Both buffers are settled before truncating, so no buffered data is written past the new end
// afterwards.
void CStdioFile::SetLength(ULONGLONG dwNewLen) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    FlushWriteBuffer();
    DropReadBuffer();
    CFile::SetLength(dwNewLen);
}

// Only hands the buffer to the system; unlike CFile::Flush, it does not sync the data to the
// device.
void CStdioFile::Flush() {
    if (m_hFile == hFileNull) return;
    FlushWriteBuffer();
}

// If the flush fails, the buffers are cleared and the descriptor is abandoned before rethrowing,
// so the object ends up closed either way.
void CStdioFile::Close() {
    if (m_hFile == hFileNull) return;
    try {
        FlushWriteBuffer();
    } catch (CException*) {
        m_readBuf.clear();
        m_bReading = false;
        CFile::Abort();
        throw;
    }
    m_readBuf.clear();
    m_nReadPos = 0;
    m_bReading = false;
    CFile::Close();
}

// Unwritten buffered data is discarded.
void CStdioFile::Abort() {
    m_writeBuf.clear();
    m_readBuf.clear();
    m_nReadPos = 0;
    m_bReading = false;
    CFile::Abort();
}

// ---------------------------------------------------------------------------
// CReplacementFile

namespace {

// Link and missing-folder failures get causes of their own; all others are mapped from errno. The
// name is the path carried by the failure, not the caller's name.
void fillReplaceError(const filereplace::Failure& failure, CFileException* pError) {
    if (pError == nullptr) return;
    switch (failure.kind) {
    case filereplace::Failure::linkNotFollowed: pError->m_cause = CFileException::linkNotFollowed; break;
    case filereplace::Failure::missingFolder: pError->m_cause = CFileException::badPath; break;
    default: pError->m_cause = CFileException::OsErrorToException(failure.error); break;
    }
    pError->m_lOsError = failure.error;
    pError->m_strFileName = failure.path.c_str();
}

}  // namespace

// The Replacement is created here, so m_pReplacement is never null for the object's lifetime.
CReplacementFile::CReplacementFile() : m_pReplacement(std::make_unique<filereplace::Replacement>()) {}

// Without a successful Close nothing is committed, so destroying an open object abandons the
// replacement.
CReplacementFile::~CReplacementFile() { Abort(); }

// Clearing the handle before CStdioFile::Abort matters: otherwise CFile::Abort would close the
// descriptor that the replacement still uses.
void CReplacementFile::Detach() {
    // The buffers go; the handle is the replacement's to close.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CStdioFile::Abort();
}

// CFile::Open is not used, and of nOpenFlags only typeBinary is read. The pipe test matches the
// one in CFile::Open, so pipes and sockets still go through writeToPipe.
BOOL CReplacementFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    Abort();
    m_bText = (nOpenFlags & typeBinary) ? FALSE : TRUE;
    m_strFilePath = fullPath(lpszFileName);
    m_bInPlace = FALSE;
    if (!m_pReplacement->Open(lpszFileName == nullptr ? std::string() : std::string(lpszFileName))) {
        fillReplaceError(m_pReplacement->GetFailure(), pError);
        return FALSE;
    }
    m_bInPlace = m_pReplacement->InPlace() ? TRUE : FALSE;
    m_hFile = m_pReplacement->Fd();
    struct stat st;
    m_bPipe = ::fstat(m_hFile, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// Buffered text is pushed into the replacement's descriptor first; if that fails, the replacement
// is abandoned. Detach runs before Commit, so the object is closed even when Commit fails. A
// Commit failure reports the full path rather than the failure's own path.
void CReplacementFile::Close() {
    if (m_hFile == hFileNull) return;
    try {
        CStdioFile::Flush();
    } catch (CException*) {
        Abort();
        throw;
    }
    Detach();
    if (!m_pReplacement->Commit()) {
        CFileException e;
        fillReplaceError(m_pReplacement->GetFailure(), &e);
        AfxThrowFileException(e.m_cause, e.m_lOsError, m_strFilePath);
    }
}

// Used by both Open and the destructor; it drops the buffers without closing the descriptor, then
// hands the cleanup to the replacement.
void CReplacementFile::Abort() {
    Detach();
    m_pReplacement->Abandon();
}
