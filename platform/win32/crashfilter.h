// The process's unhandled-exception filter. Faults (invalid memory access,
// division by zero, illegal instructions, breakpoints, stack overflow), the
// process aborting itself (abort()) and C++ exceptions that nothing catches
// are handed to the installed filter as an exception record and the faulting
// thread's register context, on a stack of the thread's own so that a stack
// overflow reaches the filter too (every thread started through
// pthread_create gets one). The filter runs for one thread at a time: a
// thread that crashes meanwhile waits until the filter has returned.
//
// The filter runs inside a signal handler: it may call only functions that
// are safe there (those of win32/fileapi.h, win32/wsprintf.h,
// win32/module.h, FormatMessageA, GetLastError) and must not allocate.
#pragma once
#include "win32/windef.h"

typedef unsigned long long DWORD64;
typedef void* PVOID;

// Exception codes.
// The program ended itself with abort(), which the C library calls too when
// it finds its heap corrupt (std::terminate reports EXCEPTION_CPP_UNCAUGHT
// instead).
#define EXCEPTION_FATAL_APP_EXIT 0x40000015u
#define EXCEPTION_GUARD_PAGE 0x80000001u
#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_SINGLE_STEP 0x80000004u
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_INVALID_HANDLE 0xC0000008u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_NONCONTINUABLE_EXCEPTION 0xC0000025u
#define EXCEPTION_INVALID_DISPOSITION 0xC0000026u
#define EXCEPTION_ARRAY_BOUNDS_EXCEEDED 0xC000008Cu
#define EXCEPTION_FLT_DENORMAL_OPERAND 0xC000008Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_STACK_CHECK 0xC0000092u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
// A C++ exception that left the program uncaught (std::terminate).
#define EXCEPTION_CPP_UNCAUGHT 0xE06D7363u
// Any other cause: this base with the signal number in the low byte; the
// system's text for such a code is the signal's description.
#define EXCEPTION_SIGNAL_BASE 0xE0534700u

#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

// Filter verdicts.
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;  // the faulting instruction
    DWORD NumberParameters;
    // Access violation and in-page error: [0] 0 read, 1 write, 8 execute;
    // [1] the data address.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

// The x86-64 registers of the faulting thread. CS, SS, FS and GS come from
// the signal context; DS and ES, which it does not carry and which user code
// on this system never changes, are read in the handler itself.
struct CONTEXT {
    DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
    DWORD64 Rip;
    DWORD64 EFlags;
    WORD SegCs, SegSs, SegDs, SegEs, SegFs, SegGs;
};
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;
typedef EXCEPTION_POINTERS* LPEXCEPTION_POINTERS;

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(PEXCEPTION_POINTERS ExceptionInfo);
typedef LPTOP_LEVEL_EXCEPTION_FILTER PTOP_LEVEL_EXCEPTION_FILTER;

// Installs lpTopLevelExceptionFilter and returns the filter it replaces
// (NULL when there was none). Installing NULL restores the process's
// original fault handling. After the filter has run, the fault takes its
// normal course (the process ends with the signal), unless the filter
// returned EXCEPTION_CONTINUE_EXECUTION; an uncaught C++ exception always
// goes on to the previous terminate handler.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter);

// Unwinds pContext by one frame with the unwind tables (call-frame
// information) of the module that holds pContext->Rip, taken as the address
// of the instruction the function was stopped at: Rip becomes the return
// address into the caller, Rsp the caller's stack pointer, and the registers
// the function saved (Rbp among them) get the caller's values back. FALSE,
// with the context unchanged, when no table covers the address or the frame
// cannot be read. Safe inside the filter: every read is checked first.
BOOL VirtualUnwindFrame(PCONTEXT pContext);
