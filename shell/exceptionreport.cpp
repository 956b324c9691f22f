#include "shell/exceptionreport.h"

#include "win32/errors.h"
#include "win32/fileapi.h"
#include "win32/module.h"
#include "win32/userfolder.h"
#include "win32/wsprintf.h"

#include <cstdarg>
#include <cstring>

char CExceptionReport::m_szReportPath[MAX_PATH];
char CExceptionReport::m_szMarkerPath[MAX_PATH];
LPTOP_LEVEL_EXCEPTION_FILTER CExceptionReport::m_pfnPreviousFilter = nullptr;
HANDLE CExceptionReport::m_hReportFile = nullptr;
char CExceptionReport::m_szErrorText[512];

namespace {

struct ExceptionName {
    DWORD code;
    const char* name;
};

constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "ACCESS_VIOLATION"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, "BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "SINGLE_STEP"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "FLT_UNDERFLOW"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "INT_OVERFLOW"},
    {EXCEPTION_PRIV_INSTRUCTION, "PRIV_INSTRUCTION"},
    {EXCEPTION_IN_PAGE_ERROR, "IN_PAGE_ERROR"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "ILLEGAL_INSTRUCTION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_STACK_OVERFLOW, "STACK_OVERFLOW"},
    {EXCEPTION_INVALID_DISPOSITION, "INVALID_DISPOSITION"},
    {EXCEPTION_GUARD_PAGE, "GUARD_PAGE"},
    {EXCEPTION_INVALID_HANDLE, "INVALID_HANDLE"},
    {EXCEPTION_FATAL_APP_EXIT, "FATAL_APP_EXIT"},
};

// The program file's path with its extension replaced by ext when at least
// three characters follow the file name's last "."; otherwise "." and ext are
// appended, so the report never lands on the program file itself. Only a "."
// inside the file name counts, not one in a folder name. A path that does not
// fit leaves the result empty, which writes no file.
void MakeSiblingPath(char* dst, const char* programPath, const char* ext) {
    dst[0] = '\0';
    size_t len = std::strlen(programPath);
    if (len == 0) return;
    size_t nameStart = 0;
    for (size_t i = 0; i < len; ++i)
        if (programPath[i] == '/' || programPath[i] == '\\') nameStart = i + 1;
    const char* dot = std::strrchr(programPath + nameStart, '.');
    size_t keep = len;
    bool addDot = true;
    if (dot != nullptr && std::strlen(dot + 1) >= 3) {
        keep = static_cast<size_t>(dot + 1 - programPath);
        addDot = false;
    }
    size_t extLen = std::strlen(ext);
    if (keep + (addDot ? 1 : 0) + extLen >= MAX_PATH) return;
    std::memcpy(dst, programPath, keep);
    size_t pos = keep;
    if (addDot) dst[pos++] = '.';
    std::memcpy(dst + pos, ext, extLen + 1);
}

// The program file's path, or an empty text when it does not fit.
void ProgramPath(char (&path)[MAX_PATH]) {
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) path[0] = '\0';
}

// The path of the report (ext "TXT") or the marker ("BAD"): beside the
// program file, or, when the program's folder takes no writes (a system
// install), under the same name in the user's state folder for the program.
// Without such a folder the path stays beside the program, where writing
// it fails.
void MakeReportPath(char* dst, const char* ext) {
    char path[MAX_PATH];
    ProgramPath(path);
    MakeSiblingPath(dst, path, ext);
    if (dst[0] == '\0' || IsProgramFolderWritable()) return;
    const char* name = std::strrchr(dst, '/');
    char user[MAX_PATH];
    if (GetUserFilePathA(USERFOLDER_STATE, name != nullptr ? name + 1 : dst, user, MAX_PATH) != 0)
        std::memcpy(dst, user, std::strlen(user) + 1);
}

// Opens the report or the marker for writing at its end, making the user's
// state folder first when that is where it goes. The report is put on the
// disk once it is complete (FlushFileBuffers), not line by line.
HANDLE OpenReportFile(const char* path, DWORD dwAccess) {
    if (path[0] != '\0') CreateFolderForFileA(path);
    return CreateFileA(path, dwAccess, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Tells whether len bytes from p are committed writable memory, asked
// without touching them. The region of the last answer is kept: the frames
// of one stack lie in one region, which is then asked for once rather than
// once a frame (each question reads the memory map).
class WritableMemory {
public:
    BOOL Holds(const void* p, size_t len) {
        uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (at >= m_start && at < m_end && len <= m_end - at) return TRUE;
        MEMORY_BASIC_INFORMATION mbi;
        if (VirtualQuery(p, &mbi, sizeof mbi) == 0 || mbi.State != MEM_COMMIT) return FALSE;
        if ((mbi.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) == 0)
            return FALSE;
        m_start = reinterpret_cast<uintptr_t>(mbi.BaseAddress);
        m_end = m_start + mbi.RegionSize;
        return at + len <= m_end;
    }

private:
    uintptr_t m_start = 0, m_end = 0;
};

// The call stack lists this many frames from its top (where the fault
// happened) and this many from its bottom; a deeper stack (a stack overflow)
// gets one line with the number of frames left out between them.
constexpr size_t kTopFrames = 256;
constexpr size_t kBottomFrames = 256;

}  // namespace

CExceptionReport::CExceptionReport() {
    m_pfnPreviousFilter = SetUnhandledExceptionFilter(ExceptionFilter);
    MakeReportPath(m_szReportPath, "TXT");
    SetMarkerFileName();
}

CExceptionReport::~CExceptionReport() { SetUnhandledExceptionFilter(m_pfnPreviousFilter); }

void CExceptionReport::SetMarkerFileName() { MakeReportPath(m_szMarkerPath, "BAD"); }

LONG CExceptionReport::ExceptionFilter(PEXCEPTION_POINTERS pExceptionInfo) {
    m_hReportFile = OpenReportFile(m_szReportPath, FILE_APPEND_DATA);
    HANDLE hMarker = OpenReportFile(m_szMarkerPath, GENERIC_WRITE);
    if (hMarker != INVALID_HANDLE_VALUE) CloseHandle(hMarker);

    if (m_hReportFile != INVALID_HANDLE_VALUE) {
        SetFilePointer(m_hReportFile, 0, nullptr, FILE_END);
        WriteReport(pExceptionInfo);
        FlushFileBuffers(m_hReportFile);
        CloseHandle(m_hReportFile);
    } else {
        // The crash would leave no trace: standard error says so.
        m_hReportFile = GetStdHandle(STD_ERROR_HANDLE);
        Print("The crash report could not be written to %s.\n",
              m_szReportPath[0] != '\0' ? m_szReportPath : "a file beside the program (its path is too long)");
    }
    m_hReportFile = nullptr;

    if (m_pfnPreviousFilter != nullptr) return m_pfnPreviousFilter(pExceptionInfo);
    return EXCEPTION_CONTINUE_SEARCH;
}

void CExceptionReport::WriteReport(PEXCEPTION_POINTERS pExceptionInfo) {
    PEXCEPTION_RECORD pRecord = pExceptionInfo->ExceptionRecord;
    Print("//=====================================================\n");
    Print("Exception code: %08X %s\n", pRecord->ExceptionCode, GetExceptionName(pRecord->ExceptionCode));

    char szFaultingModule[MAX_PATH];
    szFaultingModule[0] = '\0';
    DWORD section = 0;
    DWORD offset = 0;
    GetLogicalAddress(pRecord->ExceptionAddress, szFaultingModule, sizeof szFaultingModule, section, offset);
    Print("Fault address:  %016llX %02X:%08X %s\n", reinterpret_cast<DWORD64>(pRecord->ExceptionAddress), section,
          offset, szFaultingModule);

    PCONTEXT pCtx = pExceptionInfo->ContextRecord;
    Print("\nRegisters:\n");
    Print("RAX:%016llX\nRBX:%016llX\nRCX:%016llX\nRDX:%016llX\nRSI:%016llX\nRDI:%016llX\n", pCtx->Rax, pCtx->Rbx,
          pCtx->Rcx, pCtx->Rdx, pCtx->Rsi, pCtx->Rdi);
    Print("CS:RIP:%04X:%016llX\n", pCtx->SegCs, pCtx->Rip);
    Print("SS:RSP:%04X:%016llX  RBP:%016llX\n", pCtx->SegSs, pCtx->Rsp, pCtx->Rbp);
    Print("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", pCtx->SegDs, pCtx->SegEs, pCtx->SegFs, pCtx->SegGs);
    Print("Flags:%016llX\n", pCtx->EFlags);

    WriteCallStack(pCtx);
    Print("\n");
}

LPCSTR CExceptionReport::GetExceptionName(DWORD dwCode) {
    for (const ExceptionName& e : kExceptionNames)
        if (e.code == dwCode) return e.name;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwCode, 0, m_szErrorText,
                   sizeof m_szErrorText, nullptr);
    return m_szErrorText;
}

BOOL CExceptionReport::GetLogicalAddress(PVOID addr, LPSTR szModule, DWORD len, DWORD& section, DWORD& offset) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(addr, &mbi, sizeof mbi) == 0) return FALSE;
    // Free memory has no allocation base, and reading image headers there
    // would fault inside the report itself.
    if (mbi.State != MEM_COMMIT || mbi.AllocationBase == nullptr) return FALSE;

    HMODULE hMod = static_cast<HMODULE>(mbi.AllocationBase);
    if (GetModuleFileNameA(hMod, szModule, len) == 0) return FALSE;

    PIMAGE_NT_HEADERS pNtHdr = ImageNtHeader(hMod);
    if (pNtHdr != nullptr) {
        PIMAGE_SECTION_HEADER pSection = IMAGE_FIRST_SECTION(pNtHdr);
        DWORD64 rva = reinterpret_cast<DWORD64>(addr) - reinterpret_cast<DWORD64>(hMod);
        for (unsigned i = 0; i < pNtHdr->FileHeader.NumberOfSections; ++i, ++pSection) {
            DWORD64 sectionStart = pSection->VirtualAddress;
            DWORD64 sectionEnd = sectionStart + (pSection->SizeOfRawData > pSection->Misc.VirtualSize
                                                     ? pSection->SizeOfRawData
                                                     : pSection->Misc.VirtualSize);
            if (rva >= sectionStart && rva <= sectionEnd) {
                section = i + 1;
                offset = static_cast<DWORD>(rva - sectionStart);
                return TRUE;
            }
        }
    }
    // Outside every section: no module either.
    szModule[0] = '\0';
    return FALSE;
}

void CExceptionReport::WriteCallStack(PCONTEXT pContext) {
    Print("\nCall stack:\n");
    Print("Address           Frame             Logical addr  Module\n");

    // One line of the stack: the address, the frame it belongs to, and the
    // address's section and offset in its module.
    auto printFrame = [](DWORD64 address, DWORD64* frame) {
        char szModule[MAX_PATH];
        szModule[0] = '\0';
        DWORD section = 0;
        DWORD offset = 0;
        GetLogicalAddress(reinterpret_cast<PVOID>(address), szModule, sizeof szModule, section, offset);
        Print("%016llX  %016llX  %04X:%08X %s\n", address, reinterpret_cast<DWORD64>(frame), section, offset,
              szModule);
    };

    // The first frames are printed as they are found; the last ones found
    // wait in a ring until the walk has ended.
    struct Found {
        DWORD64 address;
        DWORD64* frame;
    };
    Found bottom[kBottomFrames];
    size_t count = 0;
    auto found = [&](DWORD64 address, DWORD64* frame) {
        if (count < kTopFrames) printFrame(address, frame);
        else bottom[(count - kTopFrames) % kBottomFrames] = Found{address, frame};
        ++count;
    };

    const size_t kWord = sizeof(DWORD64);
    WritableMemory writable;
    DWORD64 pc = pContext->Rip;
    DWORD64* pFrame = reinterpret_cast<DWORD64*>(pContext->Rbp);
    bool first = true;
    for (;;) {
        found(pc, pFrame);

        // A function stopped where its own frame is not on the chain (a leaf
        // function that keeps none, or one inside its prologue or epilogue)
        // leaves its caller's frame in RBP, and the chain would go on with
        // the caller's caller. The unwind tables give the return address
        // into that caller; its frame is the one in RBP.
        if (first) {
            CONTEXT caller = *pContext;
            if (VirtualUnwindFrame(&caller) && caller.Rbp == pContext->Rbp) found(caller.Rip, pFrame);
        }

        // The context's own frame gets the checks every next frame gets.
        if (first && ((reinterpret_cast<uintptr_t>(pFrame) & (kWord - 1)) != 0 ||
                      !writable.Holds(pFrame, 2 * kWord)))
            break;
        first = false;

        pc = pFrame[1];
        DWORD64* pPrevFrame = pFrame;
        pFrame = reinterpret_cast<DWORD64*>(pFrame[0]);
        if ((reinterpret_cast<uintptr_t>(pFrame) & (kWord - 1)) != 0) break;
        if (pFrame <= pPrevFrame) break;
        if (!writable.Holds(pFrame, 2 * kWord)) break;
    }

    if (count <= kTopFrames) return;
    size_t kept = count - kTopFrames;
    size_t next = 0;  // the oldest entry of the ring
    if (kept > kBottomFrames) {
        Print("... %llu frames left out ...\n", static_cast<unsigned long long>(kept - kBottomFrames));
        next = kept % kBottomFrames;
        kept = kBottomFrames;
    }
    for (size_t i = 0; i < kept; ++i) {
        const Found& f = bottom[(next + i) % kBottomFrames];
        printFrame(f.address, f.frame);
    }
}

int CExceptionReport::Print(LPCSTR format, ...) {
    char szBuff[WSPRINTF_MAX];
    va_list argptr;
    va_start(argptr, format);
    int retValue = wvsprintfA(szBuff, format, argptr);
    va_end(argptr);
    DWORD cbWritten;
    WriteFile(m_hReportFile, szBuff, static_cast<DWORD>(retValue), &cbWritten, nullptr);
    return retValue;
}
