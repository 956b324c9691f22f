/*
 * Maps file handles onto POSIX descriptors: HandleFromFd makes each handle and FdFromHandle turns
 * it back, so a handle from one call works in the others. Failures turn errno into a last-error
 * code through errorFromErrno. System calls interrupted by a signal are retried. MoveFileExA and
 * its write-through path use syncPath to make data and names durable around rename.
 */
#include "win32/fileapi.h"

#include "win32/errors.h"
#include "win32/fdhandle.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using win32_detail::FdFromHandle;
using win32_detail::HandleFromFd;

namespace {

// Several errno values share one code, for example ENOTEMPTY from renaming onto a non-empty folder
// gives ERROR_FILE_EXISTS. Anything not listed becomes ERROR_INVALID_PARAMETER.
DWORD errorFromErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST:
    case ENOTEMPTY: return ERROR_FILE_EXISTS;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// The errno of the last attempt is left for the caller to translate.
int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool read = (dwDesiredAccess & GENERIC_READ) != 0;
    // FILE_APPEND_DATA counts as write access, so GENERIC_READ | FILE_APPEND_DATA opens O_RDWR.
    bool write = (dwDesiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    // With GENERIC_WRITE also present, writes go to the file pointer rather than always to the
    // end.
    if ((dwDesiredAccess & FILE_APPEND_DATA) && !(dwDesiredAccess & GENERIC_WRITE)) flags |= O_APPEND;
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    // open subtracts the umask, so a umask of 022 leaves 0644.
    const mode_t mode = 0666;

    int fd = -1;
    bool existed = false;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        fd = openRetrying(lpFileName, flags | O_CREAT | O_EXCL, mode);
        break;
    case OPEN_EXISTING:
        fd = openRetrying(lpFileName, flags, mode);
        break;
    case TRUNCATE_EXISTING:
        fd = openRetrying(lpFileName, flags | O_TRUNC, mode);
        break;
    case OPEN_ALWAYS:
    case CREATE_ALWAYS: {
        // A newly made file is already empty, so only the reopen of an existing file truncates.
        int extra = dwCreationDisposition == CREATE_ALWAYS ? O_TRUNC : 0;
        // Try to create it first so we know whether it was there before.
        fd = openRetrying(lpFileName, flags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST) {
            fd = openRetrying(lpFileName, flags | extra, mode);
            existed = fd >= 0;
        }
        break;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // ERROR_ALREADY_EXISTS is set on success, since callers read GetLastError after a returned
    // handle.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HandleFromFd(fd);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED) {
    // Zeroed first so every early return reports no bytes written.
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    int fd = FdFromHandle(hFile);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* p = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    // Short writes are continued until all bytes are out. On an error the count so far is
    // reported, and a zero-byte request returns TRUE without a system call.
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::write(fd, p + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errorFromErrno(errno));
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    int fd = FdFromHandle(hFile);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    int fd = FdFromHandle(hFile);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the two halves form one 64-bit offset: high 1 and low 0 give 4294967296.
    // Without one the low LONG is sign-extended, so -10 moves back ten bytes.
    off_t dist = lpDistanceToMoveHigh
                     ? static_cast<off_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                          static_cast<uint32_t>(lDistanceToMove))
                     : static_cast<off_t>(lDistanceToMove);
    // Any other method is treated as FILE_BEGIN.
    int whence = dwMoveMethod == FILE_END ? SEEK_END : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    off_t pos = ::lseek(fd, dist, whence);
    if (pos < 0) {
        SetLastError(errorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // The new position is split back: 0x100000005 gives high 1 and a return of 5. A low half of
    // 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so the ERROR_SUCCESS set below is what tells
    // success apart.
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

namespace {

// Makes what was written to the file at path durable; false with errno set.
bool syncPath(const char* path, int flags) {
    // Mode 0 is harmless because no O_CREAT is passed.
    int fd = openRetrying(path, flags | O_CLOEXEC, 0);
    if (fd < 0) return false;
    // EINVAL counts as success, covering files that cannot be synced.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    // Preserves fsync's errno across close for the caller's errorFromErrno.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

}  // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (lpExistingFileName == nullptr || *lpExistingFileName == '\0' || lpNewFileName == nullptr ||
        *lpNewFileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat st;
    // lstat looks at a link at the new name itself, not at its target.
    if (::lstat(lpNewFileName, &st) == 0) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // A regular file with no write bit for anyone is treated as read-only.
        if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // The data is synced before rename, so the durable new name never points at unwritten
    // contents.
    if ((dwFlags & MOVEFILE_WRITE_THROUGH) && !syncPath(lpExistingFileName, O_RDONLY)) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    if (::rename(lpExistingFileName, lpNewFileName) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        // The new name lives in its folder's entries.
        char folder[PATH_MAX];
        const char* slash = std::strrchr(lpNewFileName, '/');
        // Folder of the new name: "a/b/c" gives "a/b", "/c" gives "/" (length 1), and "c" gives
        // ".". A folder path too long for the buffer is not synced.
        size_t len = slash == nullptr ? 0 : static_cast<size_t>(slash - lpNewFileName);
        if (slash == lpNewFileName) len = 1;
        if (len < sizeof folder) {
            if (len == 0) {
                folder[0] = '.';
                len = 1;
            } else {
                std::memcpy(folder, lpNewFileName, len);
            }
            folder[len] = '\0';
            // Its result is ignored because the rename has already taken effect.
            syncPath(folder, O_RDONLY | O_DIRECTORY);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr || ::unlink(lpFileName) != 0) {
        SetLastError(lpFileName == nullptr ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
    int fd = FdFromHandle(hObject);
    // Any close failure is reported as ERROR_INVALID_HANDLE.
    if (fd < 0 || ::close(fd) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    switch (nStdHandle) {
    case STD_INPUT_HANDLE: return HandleFromFd(0);
    case STD_OUTPUT_HANDLE: return HandleFromFd(1);
    case STD_ERROR_HANDLE: return HandleFromFd(2);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
}
