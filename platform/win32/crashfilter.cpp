#include "win32/crashfilter.h"

#include "win32/procmaps.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#ifndef UC_SIGCONTEXT_SS
#define UC_SIGCONTEXT_SS 0x2
#endif

namespace {

// The fault signals that stand for the platform's hardware exceptions.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The handler formats the report on this stack; a stack overflow leaves
// nothing of the thread's own.
constexpr size_t kAltStackSize = 256 * 1024;

// A fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
void* g_altStack = nullptr;
stack_t g_previousAltStack;
std::atomic<bool> g_reporting{false};

int indexOf(int sig) {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return static_cast<int>(i);
    return -1;
}

DWORD codeFor(int sig, const siginfo_t* si, uintptr_t sp) {
    // Sent by a process (kill, raise) rather than raised by the processor.
    if (si->si_code <= 0) return EXCEPTION_SIGNAL_BASE | static_cast<DWORD>(sig);
    switch (sig) {
    case SIGSEGV: {
        uintptr_t addr = reinterpret_cast<uintptr_t>(si->si_addr);
        if ((si->si_code == SEGV_MAPERR || si->si_code == SEGV_ACCERR) && addr + kStackOverflowReach > sp &&
            addr < sp + kStackOverflowReach)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return si->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE:
        switch (si->si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV: return EXCEPTION_FLT_INVALID_OPERATION;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_SIGNAL_BASE | static_cast<DWORD>(sig);
        }
    case SIGILL:
        return (si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG) ? EXCEPTION_PRIV_INSTRUCTION
                                                                        : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP:
        return si->si_code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
    default:
        return EXCEPTION_SIGNAL_BASE | static_cast<DWORD>(sig);
    }
}

// The segment registers as they are now. User code here never changes them,
// so they are those of the fault too; a signal context carries CS, SS, FS
// and GS but not DS and ES.
void segmentsNow(CONTEXT& c) {
    unsigned short cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    __asm__("movw %%cs, %0" : "=r"(cs));
    __asm__("movw %%ss, %0" : "=r"(ss));
    __asm__("movw %%ds, %0" : "=r"(ds));
    __asm__("movw %%es, %0" : "=r"(es));
    __asm__("movw %%fs, %0" : "=r"(fs));
    __asm__("movw %%gs, %0" : "=r"(gs));
    c.SegCs = cs;
    c.SegSs = ss;
    c.SegDs = ds;
    c.SegEs = es;
    c.SegFs = fs;
    c.SegGs = gs;
}

void contextFrom(const ucontext_t* uc, CONTEXT& c) {
    const greg_t* g = uc->uc_mcontext.gregs;
    c.Rax = static_cast<DWORD64>(g[REG_RAX]);
    c.Rcx = static_cast<DWORD64>(g[REG_RCX]);
    c.Rdx = static_cast<DWORD64>(g[REG_RDX]);
    c.Rbx = static_cast<DWORD64>(g[REG_RBX]);
    c.Rsp = static_cast<DWORD64>(g[REG_RSP]);
    c.Rbp = static_cast<DWORD64>(g[REG_RBP]);
    c.Rsi = static_cast<DWORD64>(g[REG_RSI]);
    c.Rdi = static_cast<DWORD64>(g[REG_RDI]);
    c.R8 = static_cast<DWORD64>(g[REG_R8]);
    c.R9 = static_cast<DWORD64>(g[REG_R9]);
    c.R10 = static_cast<DWORD64>(g[REG_R10]);
    c.R11 = static_cast<DWORD64>(g[REG_R11]);
    c.R12 = static_cast<DWORD64>(g[REG_R12]);
    c.R13 = static_cast<DWORD64>(g[REG_R13]);
    c.R14 = static_cast<DWORD64>(g[REG_R14]);
    c.R15 = static_cast<DWORD64>(g[REG_R15]);
    c.Rip = static_cast<DWORD64>(g[REG_RIP]);
    c.EFlags = static_cast<DWORD64>(g[REG_EFL]);
    // cs, gs, fs and ss share one slot, 16 bits each; ss only when the
    // kernel says it saved it.
    auto segs = static_cast<unsigned long long>(g[REG_CSGSFS]);
    c.SegCs = static_cast<WORD>(segs & 0xFFFF);
    c.SegGs = static_cast<WORD>((segs >> 16) & 0xFFFF);
    c.SegFs = static_cast<WORD>((segs >> 32) & 0xFFFF);
    c.SegSs = (uc->uc_flags & UC_SIGCONTEXT_SS) ? static_cast<WORD>((segs >> 48) & 0xFFFF) : 0;
    CONTEXT now;
    segmentsNow(now);
    c.SegDs = now.SegDs;
    c.SegEs = now.SegEs;
}

void onSignal(int sig, siginfo_t* si, void* ucv) {
    int savedErrno = errno;
    int idx = indexOf(sig);
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
    if (filter != nullptr && !g_reporting.exchange(true)) {
        auto* uc = static_cast<ucontext_t*>(ucv);
        EXCEPTION_RECORD rec;
        std::memset(&rec, 0, sizeof rec);
        CONTEXT ctx;
        std::memset(&ctx, 0, sizeof ctx);
        contextFrom(uc, ctx);
        rec.ExceptionCode = codeFor(sig, si, static_cast<uintptr_t>(ctx.Rsp));
        rec.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
        if (rec.ExceptionCode == EXCEPTION_BREAKPOINT && si->si_code == SI_KERNEL) {
            // int3 leaves the instruction pointer after itself; name the
            // breakpoint instruction instead.
            ctx.Rip -= 1;
        }
        rec.ExceptionAddress = reinterpret_cast<PVOID>(ctx.Rip);
        if (rec.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || rec.ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
            rec.ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
            // Page-fault error code: bit 1 write, bit 4 instruction fetch.
            auto err = static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_ERR]);
            rec.NumberParameters = 2;
            rec.ExceptionInformation[0] = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
            rec.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(si->si_addr);
        }
        EXCEPTION_POINTERS ptrs{&rec, &ctx};
        win32_detail::FreezeMappings();
        LONG verdict = filter(&ptrs);
        win32_detail::ThawMappings();
        if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
            g_reporting.store(false);
            errno = savedErrno;
            return;
        }
    }
    // The normal course: the handling the process had before takes over.
    if (idx >= 0) sigaction(sig, &g_previous[idx], nullptr);
    bool refaults = si->si_code > 0 && sig != SIGTRAP && sig != SIGSYS;
    if (!refaults) raise(sig);
    // A processor fault happens again when the instruction is retried and
    // then reaches the previous handling with all its details.
    errno = savedErrno;
}

// Registers of the frame that called into the C++ run-time to throw (or to
// terminate), found with the unwinder: the innermost frames belong to this
// handler and to the run-time library; the first frame after the run-time's
// is the program's.
struct ThrowSite {
    const void* runtimeBase = nullptr;
    bool inRuntime = false;
    bool found = false;
    DWORD64 previousCfa = 0;
    CONTEXT* ctx = nullptr;
};

_Unwind_Reason_Code visitFrame(struct _Unwind_Context* uc, void* arg) {
    ThrowSite& site = *static_cast<ThrowSite*>(arg);
    uintptr_t ip = _Unwind_GetIP(uc);
    if (ip == 0) return _URC_END_OF_STACK;
    Dl_info info;
    bool runtime = dladdr(reinterpret_cast<void*>(ip - 1), &info) != 0 && info.dli_fbase == site.runtimeBase;
    if (runtime) {
        site.inRuntime = true;
    } else if (site.inRuntime) {
        site.ctx->Rip = ip;
        site.ctx->Rsp = site.previousCfa;
        site.ctx->Rbp = _Unwind_GetGR(uc, 6);
        site.ctx->Rbx = _Unwind_GetGR(uc, 3);
        site.found = true;
        return _URC_END_OF_STACK;
    }
    site.previousCfa = _Unwind_GetCFA(uc);
    return _URC_NO_REASON;
}

void __attribute__((noinline)) captureThrowSite(CONTEXT& ctx) {
    // Fallback: this handler's own frame.
    ctx.Rip = reinterpret_cast<DWORD64>(__builtin_return_address(0));
    ctx.Rbp = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
    ctx.Rsp = ctx.Rbp;
    Dl_info info;
    void* throwFn = reinterpret_cast<void*>(&__cxxabiv1::__cxa_throw);
    if (dladdr(throwFn, &info) == 0) return;
    ThrowSite site;
    site.runtimeBase = info.dli_fbase;
    CONTEXT found;
    std::memset(&found, 0, sizeof found);
    site.ctx = &found;
    _Unwind_Backtrace(visitFrame, &site);
    if (site.found) ctx = found;
}

void onTerminate() {
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
    if (filter != nullptr && !g_reporting.exchange(true)) {
        EXCEPTION_RECORD rec;
        std::memset(&rec, 0, sizeof rec);
        CONTEXT ctx;
        std::memset(&ctx, 0, sizeof ctx);
        captureThrowSite(ctx);
        segmentsNow(ctx);
        rec.ExceptionCode = EXCEPTION_CPP_UNCAUGHT;
        rec.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
        rec.ExceptionAddress = reinterpret_cast<PVOID>(ctx.Rip);
        EXCEPTION_POINTERS ptrs{&rec, &ctx};
        filter(&ptrs);
    }
    std::terminate_handler previous = g_previousTerminate;
    if (previous != nullptr && previous != onTerminate) previous();
    std::abort();
}

bool install() {
    void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, &g_previousAltStack) != 0) {
        munmap(mem, kAltStackSize);
        return false;
    }
    g_altStack = mem;

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    g_previousTerminate = std::set_terminate(onTerminate);
    g_installed = true;
    return true;
}

void uninstall() {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_altStack) {
        if (g_previousAltStack.ss_flags & SS_DISABLE) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        } else {
            sigaltstack(&g_previousAltStack, nullptr);
        }
        munmap(g_altStack, kAltStackSize);
    }
    g_altStack = nullptr;
    g_installed = false;
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(lpTopLevelExceptionFilter);
    if (lpTopLevelExceptionFilter != nullptr && !g_installed) {
        if (!install()) g_filter.store(previous);
    } else if (lpTopLevelExceptionFilter == nullptr && g_installed) {
        uninstall();
    }
    return previous;
}
