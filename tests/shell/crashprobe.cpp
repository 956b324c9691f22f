// A program that crashes on command, with the crash report installed. It
// prints where its code lies before it crashes so the test can check the
// report against it:
//   base=<module base> fn=<crashing function> [caller=<a function under it>]
// Like the application object, a static object of this file is constructed
// before the crash report and destroyed after it. With CRASHPROBE_PREVIOUS
// set, it installs a filter of its own first, which prints
//   previous=<exception code>
// when it is called.
#include "shell/exceptionreport.h"
#include "win32/wsprintf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <atomic>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" const char __ehdr_start[];

namespace {

volatile int g_zero = 0;
int* volatile g_null = nullptr;
void (*volatile g_nullFn)() = nullptr;
bool g_crashAtExit = false;

LONG PreviousFilter(PEXCEPTION_POINTERS p) {
    char line[64];
    int n = wsprintfA(line, "previous=%08X\n", p->ExceptionRecord->ExceptionCode);
    ssize_t written = write(1, line, static_cast<size_t>(n));
    (void)written;
    return EXCEPTION_EXECUTE_HANDLER;
}

// Stands for the application object: constructed before the crash report
// and destroyed after it.
struct Application {
    Application() {
        if (std::getenv("CRASHPROBE_PREVIOUS") != nullptr) SetUnhandledExceptionFilter(PreviousFilter);
    }
    ~Application() {
        if (g_crashAtExit) *g_null = 1;
    }
};
Application theApplication;

}  // namespace

CExceptionReport theExceptionReport;

namespace {

// Each crashing function keeps a frame of its own (the local array), so the
// report's call stack shows it, its caller and main.
#define FRAME                                         \
    volatile char frame[16] __attribute__((unused)); \
    frame[0] = 0

__attribute__((noinline)) void crashNull() {
    FRAME;
    *g_null = 42 + frame[0];
}

__attribute__((noinline)) int crashDivide() {
    FRAME;
    return 100 / (g_zero + frame[0]);
}

__attribute__((noinline)) int crashRecurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return crashRecurse(depth + 1) + pad[0];
}

// Small frames: a stack of hundreds of thousands of them runs out.
__attribute__((noinline)) int crashRecurseSmall(int depth) {
    FRAME;
    return crashRecurseSmall(depth + 1) + frame[0];
}

__attribute__((noinline)) void crashThrow() {
    FRAME;
    if (frame[0] == 0) throw std::runtime_error("nobody catches this");
}

__attribute__((noinline)) void crashNullCall() {
    FRAME;
    g_nullFn();
    frame[0] = 1;
}

__attribute__((noinline)) void crashBreakpoint() {
    FRAME;
    __asm__ volatile("int3");
}

__attribute__((noinline)) void crashIllegal() {
    FRAME;
    if (frame[0] == 0) __builtin_trap();
}

__attribute__((noinline)) void crashSignal() {
    FRAME;
    raise(SIGSYS + frame[0]);
}

__attribute__((noinline)) void crashAbort() {
    FRAME;
    if (frame[0] == 0) std::abort();
}

// The C library finds the block freed twice and aborts the process.
__attribute__((noinline)) void crashDoubleFree() {
    FRAME;
    void* volatile block = std::malloc(64 + frame[0]);
    std::free(block);
    std::free(block);
}

// Sixteen threads wait until all of them run, then fault at once.
__attribute__((noinline)) void crashTogether() {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (!go.load()) sched_yield();
            crashNull();
        });
    }
    while (ready.load() < kThreads) sched_yield();
    go.store(true);
    for (std::thread& t : threads) t.join();
}

// A thread other than the first runs out of stack.
__attribute__((noinline)) void crashThreadStack() {
    std::thread([] { crashRecurse(0); }).join();
}

// A leaf function without locals: nothing makes the compiler give it a
// frame of its own. Its caller must not be left out of the call stack.
__attribute__((noinline)) void crashLeaf() { *g_null = 7; }

volatile int g_afterLeaf = 0;

__attribute__((noinline)) void callLeaf() {
    crashLeaf();
    g_afterLeaf = 1;  // not a tail call: callLeaf stays on the stack
}

// Clears the frame pointer, then writes to address 0.
__attribute__((noinline)) void crashNoFrame() {
    FRAME;
    __asm__ volatile("xorl %%ebp, %%ebp\n\tmovl $1, 0" ::: "memory");
}

// The filter called directly, as the system would call it, with codes of
// another language run-time: 0xE0434352 has no text of the system. The
// verdict of each call is printed as "verdict=<n>".
__attribute__((noinline)) void callFilter() {
    const DWORD codes[] = {0xE0434352u, EXCEPTION_SIGNAL_BASE | SIGSYS, 0xE0434352u};
    for (DWORD code : codes) {
        EXCEPTION_RECORD rec{};
        rec.ExceptionCode = code;
        rec.ExceptionAddress = reinterpret_cast<PVOID>(&callFilter);
        CONTEXT ctx{};
        ctx.Rip = reinterpret_cast<DWORD64>(&callFilter);
        EXCEPTION_POINTERS ptrs{&rec, &ctx};
        std::printf("verdict=%d\n", static_cast<int>(CExceptionReport::ExceptionFilter(&ptrs)));
        std::fflush(stdout);
    }
}

struct Command {
    const char* name;
    void* fn;
    void (*run)();
    void* caller = nullptr;  // a function under fn that the report must show (its caller for "leaf")
};

__attribute__((noinline)) void run(const Command& c);

const Command kCommands[] = {
    {"null", reinterpret_cast<void*>(&crashNull), [] { crashNull(); }},
    {"divide", reinterpret_cast<void*>(&crashDivide), [] { crashDivide(); }},
    {"stack", reinterpret_cast<void*>(&crashRecurse), [] { crashRecurse(0); }},
    {"deep", reinterpret_cast<void*>(&crashRecurseSmall), [] { crashRecurseSmall(0); },
     reinterpret_cast<void*>(&run)},
    {"throw", reinterpret_cast<void*>(&crashThrow), [] { crashThrow(); }},
    {"nullcall", reinterpret_cast<void*>(&crashNullCall), [] { crashNullCall(); }},
    {"breakpoint", reinterpret_cast<void*>(&crashBreakpoint), [] { crashBreakpoint(); }},
    {"illegal", reinterpret_cast<void*>(&crashIllegal), [] { crashIllegal(); }},
    {"signal", reinterpret_cast<void*>(&crashSignal), [] { crashSignal(); }},
    {"abort", reinterpret_cast<void*>(&crashAbort), [] { crashAbort(); }},
    {"together", reinterpret_cast<void*>(&crashNull), [] { crashTogether(); }},
    {"threadstack", reinterpret_cast<void*>(&crashRecurse), [] { crashThreadStack(); }},
    {"doublefree", reinterpret_cast<void*>(&crashDoubleFree), [] { crashDoubleFree(); }},
    {"noframe", reinterpret_cast<void*>(&crashNoFrame), [] { crashNoFrame(); }},
    {"leaf", reinterpret_cast<void*>(&crashLeaf), [] { callLeaf(); }, reinterpret_cast<void*>(&callLeaf)},
    {"filter", reinterpret_cast<void*>(&callFilter), [] { callFilter(); }},
    // Ends normally, then faults in the application object's destructor.
    {"atexit", nullptr, [] { g_crashAtExit = true; }},
};

__attribute__((noinline)) void run(const Command& c) {
    FRAME;
    c.run();
    frame[0] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "none") == 0) return 0;
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            std::printf("base=%p fn=%p", static_cast<const void*>(__ehdr_start), c.fn);
            if (c.caller) std::printf(" caller=%p", c.caller);
            std::printf("\n");
            std::fflush(stdout);
            run(c);
            return 0;
        }
    }
    return 2;
}
