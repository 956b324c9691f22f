// The calling thread's last-error value, the error codes this layer sets,
// and the system's message texts for error and exception codes.
#pragma once
#include "win32/windef.h"

#include <cstdarg>

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_FAULT 29L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_NOT_LOCKED 158L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_LOCKED 212L
#define ERROR_NO_ASSOCIATION 1155L
#define ERROR_MR_MID_NOT_FOUND 317L

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// Message sources and options of FormatMessageA. Only texts from the system
// table are available (FORMAT_MESSAGE_FROM_SYSTEM); inserts are never
// expanded, so FORMAT_MESSAGE_IGNORE_INSERTS is implied.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Copies the system's text for dwMessageId into lpBuffer (at most nSize
// characters with the terminator) and returns its length; 0 with
// ERROR_MR_MID_NOT_FOUND when the system has no text for the code, in which
// case the buffer is left as it was. Safe to call from a signal handler.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list* Arguments);
