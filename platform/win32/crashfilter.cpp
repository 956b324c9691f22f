#include "win32/crashfilter.h"

#include "win32/module.h"
#include "win32/procmaps.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <exception>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#ifndef UC_SIGCONTEXT_SS
#define UC_SIGCONTEXT_SS 0x2
#endif

namespace {

// The fault signals that stand for the platform's hardware exceptions, and
// the one with which the process aborts itself.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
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
// The thread that writes a report (its thread id), 0 while none does.
std::atomic<pid_t> g_reporter{0};

// Makes the calling thread the one that writes the report: true when it now
// is. False when it already was, that is, it crashed again while writing the
// report or aborts after reporting an uncaught exception; its crash then
// takes its normal course at once. While another thread writes its report,
// this one waits: that thread ends the process when it is done (and this one
// never returns), or lets it go on, and then this one writes its own.
bool takeReport() {
    const pid_t self = gettid();
    for (;;) {
        pid_t writer = 0;
        if (g_reporter.compare_exchange_strong(writer, self)) return true;
        if (writer == self) return false;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

int indexOf(int sig) {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return static_cast<int>(i);
    return -1;
}

DWORD codeFor(int sig, const siginfo_t* si, uintptr_t sp) {
    // abort() raises it, from the program or from the C library (a corrupt
    // heap, a failed check).
    if (sig == SIGABRT) return EXCEPTION_FATAL_APP_EXIT;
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

// The base of the module that holds an address; nullptr outside every one.
const void* moduleOf(DWORD64 address) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &mbi, sizeof mbi) == 0 || mbi.State != MEM_COMMIT ||
        mbi.Type != MEM_IMAGE)
        return nullptr;
    return mbi.AllocationBase;
}

// A process that aborts itself stops inside the C library, whose code keeps
// no frame pointers: the report's call stack would end there. The context
// becomes that of the call into the library instead (found with the unwind
// tables), as for an uncaught C++ exception; it stays as it is when the
// tables do not lead out of the library.
void callerOfLibrary(CONTEXT& ctx) {
    const void* library = moduleOf(ctx.Rip);
    if (library == nullptr) return;
    CONTEXT at = ctx;
    for (int depth = 0; depth < 64; ++depth) {
        if (!VirtualUnwindFrame(&at)) return;
        // The return address less one lies inside the call instruction (a
        // call to abort, which never returns, may end its function).
        at.Rip -= 1;
        if (moduleOf(at.Rip) != library) {
            ctx = at;
            return;
        }
    }
}

void onSignal(int sig, siginfo_t* si, void* ucv) {
    int savedErrno = errno;
    int idx = indexOf(sig);
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
    if (filter != nullptr && takeReport()) {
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
        if (sig == SIGABRT && si->si_code <= 0 && si->si_pid == getpid()) {
            callerOfLibrary(ctx);
            rec.ExceptionAddress = reinterpret_cast<PVOID>(ctx.Rip);
        }
        LONG verdict = filter(&ptrs);
        win32_detail::ThawMappings();
        if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
            g_reporter.store(0);
            errno = savedErrno;
            return;
        }
    }
    // The normal course: the handling the process had before takes over. It
    // ends the process (the default) with every thread that waits above.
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
        // The return address less one lies inside the call into the
        // run-time, so the context names an instruction of the function that
        // threw (the return address itself may already lie past its end).
        site.ctx->Rip = ip - 1;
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
    if (filter != nullptr && takeReport()) {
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
        // As for a signal: the report asks for the memory map once per
        // frame, and one copy taken here serves every ask.
        win32_detail::FreezeMappings();
        filter(&ptrs);
        win32_detail::ThawMappings();
    }
    std::terminate_handler previous = g_previousTerminate;
    if (previous != nullptr && previous != onTerminate) previous();
    std::abort();
}

// Gives the calling thread a signal stack of kAltStackSize, keeping the one
// it had in previous. nullptr when there is none to be had.
void* pushSignalStack(stack_t& previous) {
    void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return nullptr;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, &previous) != 0) {
        munmap(mem, kAltStackSize);
        return nullptr;
    }
    return mem;
}

// Gives the calling thread back the signal stack it had before
// pushSignalStack (when that is still the thread's) and frees it.
void popSignalStack(void* mem, const stack_t& previous) {
    if (mem == nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != mem) return;
    if (previous.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        sigaltstack(&previous, nullptr);
    }
    munmap(mem, kAltStackSize);
}

bool install() {
    void* mem = pushSignalStack(g_previousAltStack);
    if (mem == nullptr) return false;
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
    popSignalStack(g_altStack, g_previousAltStack);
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

// ---------------------------------------------------------------------------
// A signal stack for every thread of the process. A thread has none of its
// own until it sets one up, and a stack overflow on a thread without one
// ends the process before the filter can run. Every thread that the program
// or a library starts through pthread_create (std::thread among them) runs
// its start routine with one; the program file's own pthread_create comes
// first for every module that calls it. Not covered: threads the C library
// starts for itself (timer and asynchronous I/O helpers) and threads made
// with clone directly.

namespace {

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

// The thread's signal stack, from its start until it ends (returning from
// its routine, pthread_exit or cancellation: these unwind the thread's
// frames and so run the destructor).
class ThreadSignalStack {
public:
    ThreadSignalStack() : m_mem(pushSignalStack(m_previous)) {}
    ~ThreadSignalStack() { popSignalStack(m_mem, m_previous); }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    stack_t m_previous{};
    void* m_mem;
};

void* startThread(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    std::free(p);
    ThreadSignalStack stack;
    return start.routine(start.arg);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    // The C library's, or that of a module loaded before it that wraps it
    // too (the sanitizers' run-time).
    static const auto next = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) return EAGAIN;
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr) return EAGAIN;
    *start = ThreadStart{routine, arg};
    int rc = next(thread, attr, startThread, start);
    if (rc != 0) std::free(start);
    return rc;
}

// ---------------------------------------------------------------------------
// One frame unwound with the module's call-frame information (the
// .eh_frame_hdr search table and the .eh_frame entries it points at).

namespace {

constexpr int kRaColumn = 16;       // the return address's column on x86-64
constexpr int kColumns = 17;        // the sixteen general registers and the return address
constexpr int kStateStack = 8;      // remember_state depth

// TRUE when len bytes from p are committed readable memory, asked without
// touching them.
bool Readable(uintptr_t p, size_t len) {
    if (len == 0) return true;
    if (p + len < p) return false;
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(p), &mbi, sizeof mbi) == 0 || mbi.State != MEM_COMMIT) return false;
    const DWORD read = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY;
    if ((mbi.Protect & read) == 0) return false;
    return p + len <= reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
}

bool ReadWord(uintptr_t p, DWORD64& v) {
    if (!Readable(p, sizeof v)) return false;
    std::memcpy(&v, reinterpret_cast<const void*>(p), sizeof v);
    return true;
}

// Reads fields from a range whose readability was checked once.
struct Cursor {
    uintptr_t p, end;
    bool ok = true;

    bool need(size_t n) {
        if (!ok || p > end || end - p < n) ok = false;
        return ok;
    }
    template <typename T>
    T fixed() {
        T v{};
        if (need(sizeof v)) {
            std::memcpy(&v, reinterpret_cast<const void*>(p), sizeof v);
            p += sizeof v;
        }
        return v;
    }
    uint64_t uleb() {
        uint64_t v = 0;
        for (int shift = 0; need(1); shift += 7) {
            uint8_t b = fixed<uint8_t>();
            if (shift < 64) v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    }
    int64_t sleb() {
        uint64_t v = 0;
        int shift = 0;
        uint8_t b = 0;
        do {
            if (!need(1)) return 0;
            b = fixed<uint8_t>();
            if (shift < 64) v |= static_cast<uint64_t>(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        if (shift < 64 && (b & 0x40)) v |= ~uint64_t{0} << shift;
        return static_cast<int64_t>(v);
    }
    // A pointer in one of the encodings of the exception tables; dataBase
    // is what data-relative values count from.
    uint64_t encoded(uint8_t enc, uintptr_t dataBase) {
        if (enc == 0xFF) return 0;  // omitted
        uintptr_t at = p;
        uint64_t v = 0;
        switch (enc & 0x0F) {
        case 0x00: v = fixed<uint64_t>(); break;
        case 0x01: v = uleb(); break;
        case 0x02: v = fixed<uint16_t>(); break;
        case 0x03: v = fixed<uint32_t>(); break;
        case 0x04: v = fixed<uint64_t>(); break;
        case 0x09: v = static_cast<uint64_t>(sleb()); break;
        case 0x0A: v = static_cast<uint64_t>(static_cast<int64_t>(fixed<int16_t>())); break;
        case 0x0B: v = static_cast<uint64_t>(static_cast<int64_t>(fixed<int32_t>())); break;
        case 0x0C: v = fixed<uint64_t>(); break;
        default: ok = false; return 0;
        }
        switch (enc & 0x70) {
        case 0x00: break;
        case 0x10: v += at; break;
        case 0x30: v += dataBase; break;
        default: ok = false; return 0;  // text-, function-relative and aligned are not used here
        }
        if (enc & 0x80) ok = false;  // indirect: not used for code addresses
        return v;
    }
};

enum RuleKind : uint8_t { RULE_SAME, RULE_UNDEFINED, RULE_OFFSET, RULE_VAL_OFFSET, RULE_REGISTER, RULE_EXPRESSION };

struct Rule {
    RuleKind kind = RULE_SAME;
    int64_t offset = 0;
    int reg = 0;
};

struct FrameState {
    int cfaReg = 7;
    int64_t cfaOffset = 8;
    bool cfaExpression = false;
    Rule rules[kColumns];
};

struct Cie {
    uint64_t codeAlign = 1;
    int64_t dataAlign = -8;
    int raColumn = kRaColumn;
    uint8_t fdeEncoding = 0;
    bool augmented = false;
    uintptr_t insns = 0, insnsEnd = 0;
};

// An entry of .eh_frame at p: its contents from after the length field to
// its end. FALSE for the terminator or an unreadable entry.
bool EntryAt(uintptr_t p, Cursor& body) {
    if (!Readable(p, 4)) return false;
    uint32_t len32;
    std::memcpy(&len32, reinterpret_cast<const void*>(p), 4);
    uint64_t len = len32;
    uintptr_t start = p + 4;
    if (len32 == 0) return false;
    if (len32 == 0xFFFFFFFFu) {
        if (!Readable(p + 4, 8)) return false;
        std::memcpy(&len, reinterpret_cast<const void*>(p + 4), 8);
        start = p + 12;
    }
    if (len > (64u << 20) || !Readable(start, static_cast<size_t>(len))) return false;
    body = Cursor{start, start + static_cast<uintptr_t>(len)};
    return true;
}

bool ParseCie(uintptr_t p, Cie& cie) {
    Cursor c{0, 0};
    if (!EntryAt(p, c)) return false;
    if (c.fixed<uint32_t>() != 0) return false;  // not a CIE
    uint8_t version = c.fixed<uint8_t>();
    if (version != 1 && version != 3) return false;
    const char* aug = reinterpret_cast<const char*>(c.p);
    size_t augLen = 0;
    while (c.need(augLen + 1) && aug[augLen] != '\0') ++augLen;
    if (!c.ok) return false;
    c.p += augLen + 1;
    cie.codeAlign = c.uleb();
    cie.dataAlign = c.sleb();
    cie.raColumn = version == 1 ? c.fixed<uint8_t>() : static_cast<int>(c.uleb());
    if (augLen > 0 && aug[0] == 'z') {
        cie.augmented = true;
        uint64_t dataLen = c.uleb();
        Cursor data{c.p, c.p + static_cast<uintptr_t>(dataLen)};
        if (!c.need(static_cast<size_t>(dataLen))) return false;
        for (size_t i = 1; i < augLen; ++i) {
            switch (aug[i]) {
            case 'R': cie.fdeEncoding = data.fixed<uint8_t>(); break;
            case 'L': data.fixed<uint8_t>(); break;
            case 'P': {
                uint8_t enc = data.fixed<uint8_t>();
                data.encoded(static_cast<uint8_t>(enc & 0x7F), 0);
                break;
            }
            case 'S': break;
            default: return false;
            }
        }
        if (!data.ok) return false;
        c.p += static_cast<uintptr_t>(dataLen);
    } else if (augLen > 0) {
        return false;  // an augmentation that cannot be skipped
    }
    cie.insns = c.p;
    cie.insnsEnd = c.end;
    return c.ok && cie.raColumn == kRaColumn;
}

// Runs call-frame instructions until the row that covers pc; initial holds
// the state after the CIE's own instructions (for DW_CFA_restore).
bool RunCfa(Cursor c, const Cie& cie, uintptr_t loc, uintptr_t pc, FrameState& fs, const FrameState* initial) {
    FrameState stack[kStateStack];
    int depth = 0;
    auto rule = [&](uint64_t reg) -> Rule* {
        static Rule ignored;  // columns past the general registers do not matter here
        return reg < kColumns ? &fs.rules[reg] : &ignored;
    };
    // A rule with an offset (scaled by the data alignment) for a register.
    auto setRule = [&](uint64_t reg, RuleKind kind, int64_t factoredOffset) {
        Rule* r = rule(reg);
        r->kind = kind;
        r->offset = factoredOffset * cie.dataAlign;
    };
    while (c.ok && c.p < c.end) {
        uint8_t op = c.fixed<uint8_t>();
        uint8_t low = op & 0x3F;
        uint64_t advance = 0;
        switch (op & 0xC0) {
        case 0x40: advance = low; break;
        case 0x80: setRule(low, RULE_OFFSET, static_cast<int64_t>(c.uleb())); continue;
        case 0xC0:
            if (initial && low < kColumns) fs.rules[low] = initial->rules[low];
            continue;
        default: break;
        }
        if ((op & 0xC0) == 0) {
            switch (op) {
            case 0x00: continue;  // nop
            case 0x01: {          // set_loc
                uintptr_t to = static_cast<uintptr_t>(c.encoded(cie.fdeEncoding, 0));
                if (to > pc) return c.ok;
                loc = to;
                continue;
            }
            case 0x02: advance = c.fixed<uint8_t>(); break;
            case 0x03: advance = c.fixed<uint16_t>(); break;
            case 0x04: advance = c.fixed<uint32_t>(); break;
            case 0x05: {  // offset_extended
                uint64_t reg = c.uleb();
                setRule(reg, RULE_OFFSET, static_cast<int64_t>(c.uleb()));
                continue;
            }
            case 0x06: {  // restore_extended
                uint64_t reg = c.uleb();
                if (initial && reg < kColumns) fs.rules[reg] = initial->rules[reg];
                continue;
            }
            case 0x07: rule(c.uleb())->kind = RULE_UNDEFINED; continue;
            case 0x08: rule(c.uleb())->kind = RULE_SAME; continue;
            case 0x09: {  // register
                Rule* r = rule(c.uleb());
                r->kind = RULE_REGISTER;
                r->reg = static_cast<int>(c.uleb());
                continue;
            }
            case 0x0A:  // remember_state
                if (depth == kStateStack) return false;
                stack[depth++] = fs;
                continue;
            case 0x0B:  // restore_state
                if (depth == 0) return false;
                fs = stack[--depth];
                continue;
            case 0x0C:  // def_cfa
                fs.cfaReg = static_cast<int>(c.uleb());
                fs.cfaOffset = static_cast<int64_t>(c.uleb());
                fs.cfaExpression = false;
                continue;
            case 0x0D:  // def_cfa_register
                fs.cfaReg = static_cast<int>(c.uleb());
                fs.cfaExpression = false;
                continue;
            case 0x0E: fs.cfaOffset = static_cast<int64_t>(c.uleb()); continue;  // def_cfa_offset
            case 0x0F: {                                                          // def_cfa_expression
                uint64_t n = c.uleb();
                if (c.need(static_cast<size_t>(n))) c.p += static_cast<uintptr_t>(n);
                fs.cfaExpression = true;
                continue;
            }
            case 0x10:    // expression
            case 0x16: {  // val_expression
                Rule* r = rule(c.uleb());
                uint64_t n = c.uleb();
                if (c.need(static_cast<size_t>(n))) c.p += static_cast<uintptr_t>(n);
                r->kind = RULE_EXPRESSION;
                continue;
            }
            case 0x11: {  // offset_extended_sf
                uint64_t reg = c.uleb();
                setRule(reg, RULE_OFFSET, c.sleb());
                continue;
            }
            case 0x12:  // def_cfa_sf
                fs.cfaReg = static_cast<int>(c.uleb());
                fs.cfaOffset = c.sleb() * cie.dataAlign;
                fs.cfaExpression = false;
                continue;
            case 0x13: fs.cfaOffset = c.sleb() * cie.dataAlign; continue;  // def_cfa_offset_sf
            case 0x14: {                                                    // val_offset
                uint64_t reg = c.uleb();
                setRule(reg, RULE_VAL_OFFSET, static_cast<int64_t>(c.uleb()));
                continue;
            }
            case 0x15: {  // val_offset_sf
                uint64_t reg = c.uleb();
                setRule(reg, RULE_VAL_OFFSET, c.sleb());
                continue;
            }
            case 0x2E: c.uleb(); continue;  // GNU_args_size
            case 0x2F: {                    // GNU_negative_offset_extended
                uint64_t reg = c.uleb();
                setRule(reg, RULE_OFFSET, -static_cast<int64_t>(c.uleb()));
                continue;
            }
            default: return false;
            }
        }
        loc += static_cast<uintptr_t>(advance * cie.codeAlign);
        if (loc > pc) return c.ok;
    }
    return c.ok;
}

// The general registers of a context by their DWARF numbers.
DWORD64* Register(CONTEXT& ctx, int reg) {
    switch (reg) {
    case 0: return &ctx.Rax;
    case 1: return &ctx.Rdx;
    case 2: return &ctx.Rcx;
    case 3: return &ctx.Rbx;
    case 4: return &ctx.Rsi;
    case 5: return &ctx.Rdi;
    case 6: return &ctx.Rbp;
    case 7: return &ctx.Rsp;
    case 8: return &ctx.R8;
    case 9: return &ctx.R9;
    case 10: return &ctx.R10;
    case 11: return &ctx.R11;
    case 12: return &ctx.R12;
    case 13: return &ctx.R13;
    case 14: return &ctx.R14;
    case 15: return &ctx.R15;
    default: return nullptr;
    }
}

// The address of the .eh_frame_hdr section of the module loaded at base.
bool FindFrameHeader(uintptr_t base, uintptr_t& hdr, size_t& size) {
    if (!Readable(base, sizeof(Elf64_Ehdr))) return false;
    Elf64_Ehdr eh;
    std::memcpy(&eh, reinterpret_cast<const void*>(base), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0)
        return false;
    uintptr_t ph = base + static_cast<uintptr_t>(eh.e_phoff);
    if (!Readable(ph, static_cast<size_t>(eh.e_phnum) * sizeof(Elf64_Phdr))) return false;
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    bool haveLoad = false;
    uintptr_t firstLoad = 0, frameVaddr = 0;
    size_t frameSize = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, reinterpret_cast<const void*>(ph + i * sizeof p), sizeof p);
        if (p.p_type == PT_LOAD && (!haveLoad || p.p_vaddr < firstLoad)) {
            firstLoad = static_cast<uintptr_t>(p.p_vaddr);
            haveLoad = true;
        }
        if (p.p_type == PT_GNU_EH_FRAME) {
            frameVaddr = static_cast<uintptr_t>(p.p_vaddr);
            frameSize = static_cast<size_t>(p.p_memsz);
        }
    }
    if (!haveLoad || frameSize == 0) return false;
    hdr = base - (firstLoad & ~(page - 1)) + frameVaddr;
    size = frameSize;
    return Readable(hdr, size);
}

// The .eh_frame entry that covers pc, through the header's search table.
bool FindFde(uintptr_t hdr, size_t size, uintptr_t pc, uintptr_t& fde) {
    Cursor c{hdr, hdr + size};
    if (c.fixed<uint8_t>() != 1) return false;
    uint8_t framePtrEnc = c.fixed<uint8_t>();
    uint8_t countEnc = c.fixed<uint8_t>();
    uint8_t tableEnc = c.fixed<uint8_t>();
    c.encoded(framePtrEnc, hdr);
    uint64_t count = c.encoded(countEnc, hdr);
    // Binary search needs entries of one size: data-relative 4-byte values.
    if (!c.ok || tableEnc != 0x3B || count == 0 || !c.need(static_cast<size_t>(count) * 8)) return false;
    const uintptr_t table = c.p;
    auto entry = [&](uint64_t i, int which) {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(table + i * 8 + which * 4), 4);
        return hdr + static_cast<uintptr_t>(static_cast<intptr_t>(v));
    };
    uint64_t lo = 0, hi = count;
    while (hi - lo > 1) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (entry(mid, 0) <= pc) lo = mid;
        else hi = mid;
    }
    if (entry(lo, 0) > pc) return false;
    fde = entry(lo, 1);
    return true;
}

}  // namespace

BOOL VirtualUnwindFrame(PCONTEXT pContext) {
    if (pContext == nullptr) return FALSE;
    const uintptr_t pc = static_cast<uintptr_t>(pContext->Rip);
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(pc), &mbi, sizeof mbi) == 0 || mbi.State != MEM_COMMIT ||
        mbi.Type != MEM_IMAGE || mbi.AllocationBase == nullptr)
        return FALSE;
    uintptr_t hdr = 0, fdeAddr = 0;
    size_t hdrSize = 0;
    if (!FindFrameHeader(reinterpret_cast<uintptr_t>(mbi.AllocationBase), hdr, hdrSize) ||
        !FindFde(hdr, hdrSize, pc, fdeAddr))
        return FALSE;

    Cursor fde{0, 0};
    if (!EntryAt(fdeAddr, fde)) return FALSE;
    uintptr_t ciePointerAt = fde.p;
    uint32_t ciePointer = fde.fixed<uint32_t>();
    if (ciePointer == 0) return FALSE;  // a CIE, not an FDE
    Cie cie;
    if (!ParseCie(ciePointerAt - ciePointer, cie)) return FALSE;
    uintptr_t begin = static_cast<uintptr_t>(fde.encoded(cie.fdeEncoding, 0));
    uintptr_t range = static_cast<uintptr_t>(fde.encoded(static_cast<uint8_t>(cie.fdeEncoding & 0x0F), 0));
    if (!fde.ok || pc < begin || pc - begin >= range) return FALSE;
    if (cie.augmented) {
        uint64_t skip = fde.uleb();
        if (!fde.need(static_cast<size_t>(skip))) return FALSE;
        fde.p += static_cast<uintptr_t>(skip);
    }

    FrameState fs;
    if (!RunCfa(Cursor{cie.insns, cie.insnsEnd}, cie, begin, ~uintptr_t{0}, fs, nullptr)) return FALSE;
    FrameState initial = fs;
    if (!RunCfa(fde, cie, begin, pc, fs, &initial)) return FALSE;

    CONTEXT ctx = *pContext;
    DWORD64* cfaBase = Register(ctx, fs.cfaReg);
    if (fs.cfaExpression || cfaBase == nullptr) return FALSE;
    const DWORD64 cfa = *cfaBase + static_cast<DWORD64>(fs.cfaOffset);
    CONTEXT caller = ctx;
    for (int reg = 0; reg < kColumns; ++reg) {
        const Rule& r = fs.rules[reg];
        DWORD64 value = 0;
        switch (r.kind) {
        case RULE_SAME: continue;
        case RULE_UNDEFINED:
            if (reg == kRaColumn) return FALSE;  // the outermost frame
            continue;
        case RULE_OFFSET:
            if (!ReadWord(static_cast<uintptr_t>(cfa + static_cast<DWORD64>(r.offset)), value)) return FALSE;
            break;
        case RULE_VAL_OFFSET: value = cfa + static_cast<DWORD64>(r.offset); break;
        case RULE_REGISTER: {
            DWORD64* from = Register(ctx, r.reg);
            if (from == nullptr) return FALSE;
            value = *from;
            break;
        }
        case RULE_EXPRESSION: return FALSE;
        }
        if (reg == kRaColumn) caller.Rip = value;
        else if (DWORD64* to = Register(caller, reg)) *to = value;
    }
    if (fs.rules[kRaColumn].kind == RULE_SAME) return FALSE;  // no return address given
    caller.Rsp = cfa;
    *pContext = caller;
    return TRUE;
}
