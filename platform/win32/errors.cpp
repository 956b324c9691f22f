/*
 * Keeps a last-error code per thread and looks up fixed message texts for error and exception
 * codes. SetLastError and GetLastError share g_lastError. FormatMessageA reads kMessages and falls
 * back to the signal's description, copying the text into the caller's buffer without allocating
 * anything.
 */
#include "win32/errors.h"

#include "win32/crashfilter.h"

#include <cstring>
#include <signal.h>

namespace {

// thread_local: a code set on one thread is never seen by GetLastError on another.
thread_local DWORD g_lastError = 0;

struct MessageText {
    DWORD code;
    const char* text;
};

// Texts of the error codes this layer sets, and of the exception codes that
// the crash filter raises for causes that have no name of their own.
constexpr MessageText kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_NOT_LOCKED, "The segment is already unlocked."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_LOCKED, "The segment is locked and cannot be reallocated."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {EXCEPTION_CPP_UNCAUGHT, "Uncaught C++ exception"},
};

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                     va_list*) {
    const char* text = nullptr;
    if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        // Without FORMAT_MESSAGE_FROM_SYSTEM no lookup happens, so text stays null and the call
        // fails with ERROR_MR_MID_NOT_FOUND.
        for (const MessageText& m : kMessages)
            if (m.code == dwMessageId) text = m.text;
        // Exception codes raised for a signal outside the named set take the
        // signal's own description.
        if (text == nullptr && (dwMessageId & 0xFFFFFF00u) == EXCEPTION_SIGNAL_BASE)
            text = sigdescr_np(static_cast<int>(dwMessageId & 0xFF));
    }
    // A missing text is checked first, so an unknown code reports ERROR_MR_MID_NOT_FOUND even when
    // the buffer arguments are also bad.
    if (text == nullptr || lpBuffer == nullptr || nSize == 0 || (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) {
        SetLastError(text == nullptr ? ERROR_MR_MID_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = std::strlen(text);
    // The terminator needs room too: "Access is denied." is 17 characters, so nSize must be at
    // least 18.
    if (len >= nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text, len + 1);
    return static_cast<DWORD>(len);
}
