// Crash report: when a fault or an uncaught exception reaches the top of the
// process, a plain-text report block is appended to a file beside the program
// file (its path with the extension "TXT") and an empty marker file (extension
// "BAD") is left beside it; then the fault takes its normal course. When the
// program's folder takes no writes (a system install), the two files go to
// the user's state folder for the program instead (win32/userfolder.h); when
// the report cannot be written at all, standard error says so. The block's
// call stack lists at most the first 256 and the last 256 frames, with one
// line for the number left out between them (a stack overflow's stack may
// hold hundreds of thousands), and the report is put on the disk once, when
// it is complete.
//
// The one object, theExceptionReport, installs the filter when it is
// constructed and restores the previous one when it is destroyed. The
// program's own source defines it right after the application object, so
// that it is constructed after it and destroyed before it.
#pragma once
#include "win32/crashfilter.h"
#include "win32/windef.h"

class CExceptionReport {
public:
    CExceptionReport();
    ~CExceptionReport();

    // Fills m_szMarkerPath from the program file's path (and the program's
    // folder, see above).
    static void SetMarkerFileName();

    // The unhandled-exception filter.
    static LONG ExceptionFilter(PEXCEPTION_POINTERS pExceptionInfo);

private:
    static void WriteReport(PEXCEPTION_POINTERS pExceptionInfo);
    static LPCSTR GetExceptionName(DWORD dwCode);
    static BOOL GetLogicalAddress(PVOID addr, LPSTR szModule, DWORD len, DWORD& section, DWORD& offset);
    static void WriteCallStack(PCONTEXT pContext);
    static int Print(LPCSTR format, ...) __attribute__((format(printf, 1, 2)));

    static char m_szReportPath[MAX_PATH];
    static char m_szMarkerPath[MAX_PATH];
    static LPTOP_LEVEL_EXCEPTION_FILTER m_pfnPreviousFilter;
    static HANDLE m_hReportFile;
    static char m_szErrorText[512];
};

extern CExceptionReport theExceptionReport;
