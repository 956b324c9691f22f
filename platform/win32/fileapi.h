// File creation and writing on handles. Safe to call from a signal handler:
// every call is one or two system calls and allocates nothing.
#pragma once
#include "win32/windef.h"

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_APPEND_DATA 0x00000004u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Opens or creates a file. FILE_APPEND_DATA without GENERIC_WRITE makes every
// write go to the end of the file; FILE_FLAG_WRITE_THROUGH makes each write
// reach the disk before it returns. Share modes are accepted and not
// enforced. OPEN_ALWAYS and CREATE_ALWAYS on an existing file set
// ERROR_ALREADY_EXISTS. The handle is not inherited by child programs.
// Attributes are hints only (FILE_ATTRIBUTE_TEMPORARY asks for caching, as
// on the platform): a new file gets 0666 less the process's umask. To write
// a file's whole contents anew, see win32/filereplace.h.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
// Puts what was written to the file on the disk.
BOOL FlushFileBuffers(HANDLE hFile);
// Renames a file. With MOVEFILE_REPLACE_EXISTING a file of the new name is
// replaced in one step (whoever opens that name sees the old file or the new
// one, never neither), unless it is read-only (no write permission for
// anyone: ERROR_ACCESS_DENIED); without it an existing name gives
// ERROR_ALREADY_EXISTS. MOVEFILE_WRITE_THROUGH puts the file's data and the
// new name on the disk before the call returns. Both names must be on one
// file system (ERROR_NOT_SAME_DEVICE).
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL DeleteFileA(LPCSTR lpFileName);
// Closes any handle of this layer (file, named mutex).
BOOL CloseHandle(HANDLE hObject);

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

// The process's standard input, output or error as a handle (for
// WriteFile); the process keeps it, it is not to be closed.
// INVALID_HANDLE_VALUE for any other value.
HANDLE GetStdHandle(DWORD nStdHandle);
