// Crash reports written by real crashing processes: the crash program is
// copied into a fresh folder, run with a command that makes it crash, and
// its report file is read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Another user to run the program as, and changes to its environment (a
// value of nullptr unsets the variable).
struct RunAs {
    uid_t uid;
    std::vector<std::pair<std::string, const char*>> env;
};

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/crashreport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Copies the crash program to dir_/name and returns its path.
    std::string Install(const std::string& name) {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        fs::copy_file(CRASHPROBE_PATH, p, fs::copy_options::overwrite_existing);
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }

    // Runs the program with one command; stackLimit > 0 sets the child's
    // stack size so that a stack overflow comes quickly; previousFilter has
    // the program install a filter of its own before the crash report;
    // fileSizeLimit > 0 makes every write past that size fail.
    // as runs it as another user.
    static RunResult Run(const std::string& program, const std::string& command, rlim_t stackLimit = 0,
                         bool previousFilter = false, rlim_t fileSizeLimit = 0, const RunAs* as = nullptr) {
        int fds[2], errFds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(pipe(errFds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(errFds[1], 2);
            for (int fd : {fds[0], fds[1], errFds[0], errFds[1]}) close(fd);
            if (as != nullptr) {
                for (const auto& [name, value] : as->env) {
                    if (value != nullptr) setenv(name.c_str(), value, 1);
                    else unsetenv(name.c_str());
                }
                if (setgroups(0, nullptr) != 0 || setresgid(as->uid, as->uid, as->uid) != 0 ||
                    setresuid(as->uid, as->uid, as->uid) != 0)
                    _exit(126);
            }
            if (previousFilter) setenv("CRASHPROBE_PREVIOUS", "1", 1);
            if (fileSizeLimit > 0) {
                // A write past the limit fails (instead of ending the process).
                signal(SIGXFSZ, SIG_IGN);
                rlimit rl{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            if (stackLimit > 0) {
                rlimit rl{stackLimit, stackLimit};
                setrlimit(RLIMIT_STACK, &rl);
            }
            // No core files from the deliberate crashes.
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            execl(program.c_str(), program.c_str(), command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        close(errFds[1]);
        RunResult r;
        pollfd p[2] = {{fds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
        std::string* text[2] = {&r.out, &r.err};
        for (int open = 2; open > 0;) {
            if (poll(p, 2, -1) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (p[i].fd < 0 || p[i].revents == 0) continue;
                char buf[512];
                ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n > 0) {
                    text[i]->append(buf, static_cast<size_t>(n));
                } else {
                    close(p[i].fd);
                    p[i].fd = -1;
                    --open;
                }
            }
        }
        waitpid(pid, &r.status, 0);
        return r;
    }

    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Splits a report into its blocks, each starting with the separator line.
std::vector<std::vector<std::string>> Blocks(const std::string& report) {
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& line : Lines(report)) {
        if (line == "//=====================================================") blocks.emplace_back();
        if (blocks.empty()) {
            ADD_FAILURE() << "text before the first block: " << line;
        } else {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

unsigned long long Hex(const std::string& s) { return std::stoull(s, nullptr, 16); }

// The loaded segments of an ELF file: (virtual address relative to the
// first one, size in memory).
std::vector<std::pair<unsigned long long, unsigned long long>> Segments(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh{};
    in.read(reinterpret_cast<char*>(&eh), sizeof eh);
    std::vector<std::pair<unsigned long long, unsigned long long>> segs;
    unsigned long long first = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        in.seekg(static_cast<std::streamoff>(eh.e_phoff + i * sizeof ph));
        in.read(reinterpret_cast<char*>(&ph), sizeof ph);
        if (ph.p_type != PT_LOAD) continue;
        if (segs.empty()) first = ph.p_vaddr & ~0xFFFull;
        segs.emplace_back(ph.p_vaddr - first, ph.p_memsz);
    }
    return segs;
}

struct Frame {
    unsigned long long address, frame;
    unsigned section, offset;
    std::string module;
};

// The parsed block: the fault line, the registers and the call stack.
struct Report {
    std::string codeLine;
    unsigned long long faultAddress = 0;
    unsigned faultSection = 0, faultOffset = 0;
    std::string faultModule;
    unsigned long long rip = 0, rbp = 0;
    std::vector<Frame> frames;
    // A stack too deep to list whole: the number of frames left out, and
    // the index in frames of the first frame listed after them.
    unsigned long long leftOut = 0;
    size_t leftOutAt = 0;
};

Report Parse(const std::vector<std::string>& block) {
    Report r;
    static const std::regex fault(R"(Fault address:  ([0-9A-F]{16}) ([0-9A-F]{2}):([0-9A-F]{8}) ?(.*))");
    static const std::regex frame(R"(([0-9A-F]{16})  ([0-9A-F]{16})  ([0-9A-F]{4}):([0-9A-F]{8}) ?(.*))");
    static const std::regex reg(R"([A-Z]{3}:[0-9A-F]{16})");
    std::smatch m;
    // Fixed layout: separator, code, fault, blank, "Registers:", six
    // registers, CS:RIP, SS:RSP, DS/ES/FS/GS, flags, blank, "Call stack:", heading,
    // frames, and a closing blank line.
    EXPECT_GE(block.size(), 20u);
    if (block.size() < 20) return r;
    r.codeLine = block[1];
    EXPECT_TRUE(std::regex_match(block[2], m, fault)) << block[2];
    if (!m.empty()) {
        r.faultAddress = Hex(m[1]);
        r.faultSection = static_cast<unsigned>(Hex(m[2]));
        r.faultOffset = static_cast<unsigned>(Hex(m[3]));
        r.faultModule = m[4];
    }
    EXPECT_EQ(block[3], "");
    EXPECT_EQ(block[4], "Registers:");
    const char* names[] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::regex_match(block[5 + i], reg)) << block[5 + i];
        EXPECT_EQ(block[5 + i].substr(0, 3), names[i]);
    }
    EXPECT_TRUE(std::regex_match(block[11], m, std::regex(R"(CS:RIP:([0-9A-F]{4}):([0-9A-F]{16}))"))) << block[11];
    if (!m.empty()) r.rip = Hex(m[2]);
    EXPECT_TRUE(std::regex_match(block[12], m,
                                 std::regex(R"(SS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:([0-9A-F]{16}))")))
        << block[12];
    if (!m.empty()) r.rbp = Hex(m[1]);
    EXPECT_TRUE(std::regex_match(block[13], std::regex(R"(DS:[0-9A-F]{4}  ES:[0-9A-F]{4}  FS:[0-9A-F]{4}  GS:[0-9A-F]{4})")))
        << block[13];
    EXPECT_TRUE(std::regex_match(block[14], std::regex(R"(Flags:[0-9A-F]{16})"))) << block[14];
    EXPECT_EQ(block[15], "");
    EXPECT_EQ(block[16], "Call stack:");
    EXPECT_EQ(block[17], "Address           Frame             Logical addr  Module");
    static const std::regex gap(R"(\.\.\. ([0-9]+) frames left out \.\.\.)");
    size_t i = 18;
    for (; i < block.size(); ++i) {
        if (std::regex_match(block[i], m, frame)) {
            r.frames.push_back({Hex(m[1]), Hex(m[2]), static_cast<unsigned>(Hex(m[3])),
                                static_cast<unsigned>(Hex(m[4])), m[5]});
        } else if (r.leftOut == 0 && !r.frames.empty() && std::regex_match(block[i], m, gap)) {
            r.leftOut = std::stoull(m[1]);
            r.leftOutAt = r.frames.size();
            EXPECT_GT(r.leftOut, 0u);
        } else {
            break;
        }
    }
    EXPECT_TRUE(r.leftOut == 0 || r.leftOutAt < r.frames.size()) << "frames follow the ones left out";
    EXPECT_EQ(i + 1, block.size()) << "the block ends with one blank line after the frames";
    if (i < block.size()) {
        EXPECT_EQ(block[i], "");
    }
    return r;
}

// "base=0x... fn=0x..." printed by the crash program before it crashes.
void Addresses(const std::string& out, unsigned long long& base, unsigned long long& fn) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(base=0x([0-9a-f]+) fn=0x([0-9a-f]+))"))) << out;
    base = Hex(m[1]);
    fn = Hex(m[2]);
}

// The section number and offset that the report gives for an address of the
// program must name the same place as the program file's own segments.
void ExpectLogicalAddress(const std::string& program, unsigned long long base, unsigned long long address,
                          unsigned section, unsigned offset) {
    auto segs = Segments(program);
    ASSERT_GE(section, 1u);
    ASSERT_LE(section, segs.size());
    EXPECT_EQ(segs[section - 1].first + offset, address - base);
    EXPECT_LE(offset, segs[section - 1].second);
}

struct CrashCase {
    const char* command;
    const char* codeLine;
    int signal;
    rlim_t stackLimit;
    // false: the signal is raised inside the C library, called from the
    // crashing function.
    bool faultInProgram;
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) { return os << c.command; }

class CrashKinds : public CrashReportTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashKinds, OneBlockWithCodeRegistersAndCallStack) {
    const CrashCase& c = GetParam();
    std::string program = Install("crashprobe");
    RunResult run = Run(program, c.command, c.stackLimit);

    // The process still ends with its own signal.
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), c.signal);

    // A program file without an extension gets ".TXT" and ".BAD" added.
    fs::path marker = dir_ / "crashprobe.BAD";
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(fs::file_size(marker), 0u);
    auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
    ASSERT_EQ(blocks.size(), 1u);
    Report r = Parse(blocks[0]);
    EXPECT_EQ(r.codeLine, c.codeLine);

    unsigned long long base = 0, fn = 0;
    Addresses(run.out, base, fn);
    // The fault lies in the crashing function, in the program file.
    if (c.faultInProgram) {
        EXPECT_GE(r.faultAddress, fn);
        EXPECT_LT(r.faultAddress, fn + 0x100);
        EXPECT_EQ(r.faultModule, program);
        ExpectLogicalAddress(program, base, r.faultAddress, r.faultSection, r.faultOffset);
    } else {
        EXPECT_NE(r.faultModule, program);
        EXPECT_NE(r.faultModule, "");
        EXPECT_GE(r.faultSection, 1u);
    }
    EXPECT_EQ(r.rip, r.faultAddress);

    // The call stack starts at the fault and climbs the frames: the crashing
    // function, the command dispatcher and main, all in the program.
    ASSERT_GE(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[0].address, r.faultAddress);
    EXPECT_EQ(r.frames[0].frame, r.rbp);
    EXPECT_EQ(r.frames[0].module, r.faultModule);
    for (size_t i = 0; i < r.frames.size(); ++i) {
        // Frames climb the stack; only the caller of a function stopped
        // without a frame of its own (a stack overflow may fault in the
        // callee's prologue) shares the first line's frame.
        if (i == 1) {
            EXPECT_GE(r.frames[i].frame, r.frames[i - 1].frame);
        } else if (i > 1) {
            EXPECT_GT(r.frames[i].frame, r.frames[i - 1].frame);
        }
        // A fault inside the C library may list its caller there too.
        if (!c.faultInProgram && (i == 0 || (i == 1 && r.frames[1].module == r.faultModule))) continue;
        if (i + 1 < r.frames.size() || r.frames[i].module == program) {
            EXPECT_EQ(r.frames[i].module, program) << "frame " << i;
            ExpectLogicalAddress(program, base, r.frames[i].address, r.frames[i].section, r.frames[i].offset);
        }
    }
    if (std::string(c.command) == "stack") {
        EXPECT_GT(r.frames.size(), 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashKinds,
    ::testing::Values(CrashCase{"null", "Exception code: C0000005 ACCESS_VIOLATION", SIGSEGV, 0, true},
                      CrashCase{"divide", "Exception code: C0000094 INT_DIVIDE_BY_ZERO", SIGFPE, 0, true},
                      CrashCase{"stack", "Exception code: C00000FD STACK_OVERFLOW", SIGSEGV, 1 << 20, true},
                      CrashCase{"throw", "Exception code: E06D7363 Uncaught C++ exception", SIGABRT, 0, true},
                      CrashCase{"breakpoint", "Exception code: 80000003 BREAKPOINT", SIGTRAP, 0, true},
                      CrashCase{"illegal", "Exception code: C000001D ILLEGAL_INSTRUCTION", SIGILL, 0, true},
                      // A cause outside the named set: the system's text.
                      CrashCase{"signal", "Exception code: E053471F Bad system call", SIGSYS, 0, false},
                      // The process aborts itself: abort(), and the C library
                      // finding its heap corrupt. The fault is the call into
                      // the library.
                      CrashCase{"abort", "Exception code: 40000015 FATAL_APP_EXIT", SIGABRT, 0, true},
                      CrashCase{"doublefree", "Exception code: 40000015 FATAL_APP_EXIT", SIGABRT, 0, true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.command); });

// Crashes on threads other than the first, each run several times since
// the threads race: every run ends with the signal and leaves one complete
// block and the marker.
struct ThreadCrashCase {
    const char* command;
    const char* codeLine;
    rlim_t stackLimit;
    int runs;
};

std::ostream& operator<<(std::ostream& os, const ThreadCrashCase& c) { return os << c.command; }

class ThreadCrashes : public CrashReportTest, public ::testing::WithParamInterface<ThreadCrashCase> {};

TEST_P(ThreadCrashes, OneReportEveryRun) {
    const ThreadCrashCase& c = GetParam();
    std::string program = Install("crashprobe");
    for (int i = 0; i < c.runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        fs::remove(dir_ / "crashprobe.TXT");
        fs::remove(dir_ / "crashprobe.BAD");
        RunResult run = Run(program, c.command, c.stackLimit);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
        ASSERT_TRUE(fs::exists(dir_ / "crashprobe.BAD"));
        auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
        ASSERT_EQ(blocks.size(), 1u);
        Report r = Parse(blocks[0]);
        EXPECT_EQ(r.codeLine, c.codeLine);
        unsigned long long base = 0, fn = 0;
        Addresses(run.out, base, fn);
        EXPECT_GE(r.faultAddress, fn);
        EXPECT_LT(r.faultAddress, fn + 0x100);
        EXPECT_EQ(r.faultModule, program);
        ASSERT_GE(r.frames.size(), 2u);
        EXPECT_EQ(r.frames[0].address, r.faultAddress);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadCrashes,
    ::testing::Values(
        // Sixteen threads fault at the same instant: the first one writes the
        // report, the others wait for it.
        ThreadCrashCase{"together", "Exception code: C0000005 ACCESS_VIOLATION", 0, 10},
        // A second thread runs out of stack: it has a signal stack of its own.
        ThreadCrashCase{"threadstack", "Exception code: C00000FD STACK_OVERFLOW", 1 << 20, 3}),
    [](const ::testing::TestParamInfo<ThreadCrashCase>& info) { return std::string(info.param.command); });

// A stack overflow of hundreds of thousands of small frames: the report
// lists the first frames (where the stack ran out) and the last ones (down to
// main), says how many it left out between them, and the process ends within
// seconds.
TEST_F(CrashReportTest, DeepStackOverflowGivesABoundedReport) {
    std::string program = Install("crashprobe");
    auto start = std::chrono::steady_clock::now();
    RunResult run = Run(program, "deep", 8 << 20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_LT(seconds, 30.0) << "the crash took that long to end";
    auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_LT(blocks[0].size(), 1000u);
    Report r = Parse(blocks[0]);
    EXPECT_EQ(r.codeLine, "Exception code: C00000FD STACK_OVERFLOW");
    unsigned long long base = 0, fn = 0;
    Addresses(run.out, base, fn);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(caller=0x([0-9a-f]+))"))) << run.out;
    const unsigned long long runFn = Hex(m[1]);
    auto inRecursion = [&](const Frame& f) { return f.address >= fn && f.address < fn + 0x100; };

    ASSERT_GT(r.leftOut, 100000u) << "the deep stack is not listed whole";
    ASSERT_GE(r.leftOutAt, 100u);
    ASSERT_GE(r.frames.size() - r.leftOutAt, 100u);
    // The first frames: the fault, in the recursing function.
    EXPECT_EQ(r.frames[0].address, r.faultAddress);
    for (size_t i = 0; i < r.leftOutAt; ++i) EXPECT_TRUE(inRecursion(r.frames[i])) << "frame " << i;
    // The last frames: the recursion's start, then the function that began
    // it, all in the program.
    bool sawRun = false;
    for (size_t i = r.leftOutAt; i < r.frames.size(); ++i) {
        EXPECT_GT(r.frames[i].frame, r.frames[i - 1].frame) << "frame " << i;
        sawRun = sawRun || (r.frames[i].address > runFn && r.frames[i].address < runFn + 0x100);
    }
    EXPECT_TRUE(sawRun) << "the bottom of the stack is listed";
    EXPECT_EQ(r.frames[r.leftOutAt].module, program);
    // The recursion's frames lie a fixed step apart: the number left out is
    // the gap between the frames listed around it, in steps, less one.
    const unsigned long long step = r.frames[r.leftOutAt - 1].frame - r.frames[r.leftOutAt - 2].frame;
    ASSERT_GT(step, 0u);
    ASSERT_TRUE(inRecursion(r.frames[r.leftOutAt]));
    EXPECT_EQ(r.frames[r.leftOutAt + 1].frame - r.frames[r.leftOutAt].frame, step);
    const unsigned long long gapBytes = r.frames[r.leftOutAt].frame - r.frames[r.leftOutAt - 1].frame;
    EXPECT_EQ(gapBytes % step, 0u);
    EXPECT_EQ(gapBytes / step - 1, r.leftOut);
}

TEST_F(CrashReportTest, SecondCrashAppendsSecondBlock) {
    std::string program = Install("crashprobe");
    Run(program, "null");
    std::string first = ReadFile(dir_ / "crashprobe.TXT");
    RunResult second = Run(program, "divide");
    ASSERT_TRUE(WIFSIGNALED(second.status));
    std::string both = ReadFile(dir_ / "crashprobe.TXT");
    ASSERT_EQ(both.compare(0, first.size(), first), 0) << "the first block stays as it was";
    auto blocks = Blocks(both);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][1], "Exception code: C0000005 ACCESS_VIOLATION");
    EXPECT_EQ(blocks[1][1], "Exception code: C0000094 INT_DIVIDE_BY_ZERO");
    EXPECT_EQ(fs::file_size(dir_ / "crashprobe.BAD"), 0u);
}

TEST_F(CrashReportTest, CleanRunWritesNothing) {
    std::string program = Install("crashprobe");
    RunResult r = Run(program, "none");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_FALSE(fs::exists(dir_ / "crashprobe.TXT"));
    EXPECT_FALSE(fs::exists(dir_ / "crashprobe.BAD"));
}

// A jump to address 0: the fault lies in no module (no section, no path),
// and the call stack still goes on from the caller's frame.
TEST_F(CrashReportTest, FaultOutsideEveryModule) {
    std::string program = Install("crashprobe");
    RunResult run = Run(program, "nullcall");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][2], "Fault address:  0000000000000000 00:00000000 ");
    Report r = Parse(blocks[0]);
    ASSERT_GE(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[0].address, 0u);
    EXPECT_EQ(r.frames[0].section, 0u);
    EXPECT_EQ(r.frames[0].module, "");
    EXPECT_EQ(r.frames[1].module, program);
}

// A null write in a leaf function without locals: an optimising compiler
// gives it no frame, and RBP still holds its caller's. The call stack lists
// the leaf, then its caller, then the caller's caller.
TEST_F(CrashReportTest, LeafFunctionWithoutFrameKeepsItsCaller) {
    std::string program = Install("crashprobe");
    RunResult run = Run(program, "leaf");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    unsigned long long base = 0, fn = 0;
    Addresses(run.out, base, fn);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(caller=0x([0-9a-f]+))"))) << run.out;
    unsigned long long caller = Hex(m[1]);
    auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
    ASSERT_EQ(blocks.size(), 1u);
    Report r = Parse(blocks[0]);
    EXPECT_EQ(r.codeLine, "Exception code: C0000005 ACCESS_VIOLATION");
    ASSERT_GE(r.frames.size(), 4u);
    EXPECT_GE(r.frames[0].address, fn);
    EXPECT_LT(r.frames[0].address, fn + 0x40);
    EXPECT_GT(r.frames[1].address, caller) << "the return address into the leaf's caller";
    EXPECT_LT(r.frames[1].address, caller + 0x40);
    // The same frame where the leaf kept none (optimised builds); its
    // caller's own where it kept one.
    EXPECT_GE(r.frames[1].frame, r.frames[0].frame);
    EXPECT_EQ(r.frames[1].module, program);
    ExpectLogicalAddress(program, base, r.frames[1].address, r.frames[1].section, r.frames[1].offset);
    for (size_t i = 2; i < r.frames.size(); ++i) {
        EXPECT_GT(r.frames[i].frame, r.frames[i - 1].frame) << "frame " << i;
        EXPECT_NE(r.frames[i].address, r.frames[1].address) << "the caller is listed once";
    }
    EXPECT_EQ(r.frames[2].module, program);
}

// A frame pointer of 0 in the faulting context: one call-stack line, the
// fault with frame 0, and nothing read from address 0.
TEST_F(CrashReportTest, ZeroFramePointerGivesOneLine) {
    std::string program = Install("crashprobe");
    RunResult run = Run(program, "noframe");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
    ASSERT_EQ(blocks.size(), 1u);
    Report r = Parse(blocks[0]);
    EXPECT_EQ(r.codeLine, "Exception code: C0000005 ACCESS_VIOLATION");
    EXPECT_EQ(r.rbp, 0u);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].address, r.faultAddress);
    EXPECT_EQ(r.frames[0].frame, 0u);
    EXPECT_EQ(r.frames[0].module, program);
}

// Writes that fail (the disk is full within the third line) are ignored: the
// report holds what fitted, and the crash goes on as before.
TEST_F(CrashReportTest, FailedWritesAreIgnored) {
    std::string program = Install("crashprobe");
    const rlim_t limit = 120;
    RunResult run = Run(program, "null", 0, false, limit);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_TRUE(fs::exists(dir_ / "crashprobe.BAD"));
    std::string cut = ReadFile(dir_ / "crashprobe.TXT");
    ASSERT_EQ(cut.size(), limit);
    EXPECT_EQ(cut.rfind("//=====================================================\n"
                        "Exception code: C0000005 ACCESS_VIOLATION\nFault address:  ",
                        0),
              0u)
        << cut;
}

// The filter called with codes that have no name: the system's text, else
// nothing after the code, and then the text held from before. The verdict is
// the previous filter's, or 0 without one.
TEST_F(CrashReportTest, CodesWithoutNameTakeTheSystemText) {
    std::string program = Install("crashprobe");
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "with a previous filter" : "alone");
        fs::remove(dir_ / "crashprobe.TXT");
        RunResult run = Run(program, "filter", 0, previous);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        auto blocks = Blocks(ReadFile(dir_ / "crashprobe.TXT"));
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0][1], "Exception code: E0434352 ");
        EXPECT_EQ(blocks[1][1], "Exception code: E053471F Bad system call");
        EXPECT_EQ(blocks[2][1], "Exception code: E0434352 Bad system call");
        for (const auto& block : blocks) {
            Report r = Parse(block);
            EXPECT_EQ(r.frames.size(), 1u) << "frame pointer 0: one line";
        }
        std::string verdicts = previous ? "previous=E0434352\nverdict=1\nprevious=E053471F\nverdict=1\n"
                                          "previous=E0434352\nverdict=1\n"
                                        : "verdict=0\nverdict=0\nverdict=0\n";
        EXPECT_NE(run.out.find(verdicts), std::string::npos) << run.out;
    }
}

// The report object is destroyed before the application object, and gives
// the previous handling back: a fault in the application's destructor
// writes no report and reaches the filter that was there before.
TEST_F(CrashReportTest, PreviousFilterBackAfterDestruction) {
    std::string program = Install("crashprobe");
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "with a previous filter" : "alone");
        RunResult run = Run(program, "atexit", 0, previous);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
        EXPECT_FALSE(fs::exists(dir_ / "crashprobe.TXT"));
        EXPECT_FALSE(fs::exists(dir_ / "crashprobe.BAD"));
        EXPECT_EQ(run.out.find("previous=C0000005") != std::string::npos, previous) << run.out;
    }
    // While the report is installed, the previous filter decides after it.
    RunResult run = Run(program, "null", 0, true);
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_NE(run.out.find("previous=C0000005"), std::string::npos) << run.out;
    EXPECT_EQ(Blocks(ReadFile(dir_ / "crashprobe.TXT")).size(), 1u);
}

// Where the report and the marker go, by the program file's name.
TEST_F(CrashReportTest, ReportAndMarkerPaths) {
    struct PathCase {
        const char* program;
        const char* report;
        const char* marker;
    };
    const PathCase cases[] = {
        {"a/vx.exe", "a/vx.TXT", "a/vx.BAD"},
        {"b/vx.exec", "b/vx.TXT", "b/vx.BAD"},         // a longer extension is replaced whole
        {"c/vx.ab", "c/vx.ab.TXT", "c/vx.ab.BAD"},     // too short to be replaced
        {"d/vx", "d/vx.TXT", "d/vx.BAD"},              // none at all
        {"e.tools/vx", "e.tools/vx.TXT", "e.tools/vx.BAD"},  // a "." of the folder does not count
        {"f/.vexo", "f/.TXT", "f/.BAD"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.program);
        std::string program = Install(c.program);
        RunResult run = Run(program, "null");
        EXPECT_TRUE(WIFSIGNALED(run.status));
        EXPECT_TRUE(fs::exists(dir_ / c.report));
        EXPECT_TRUE(fs::exists(dir_ / c.marker));
        size_t files = 0;
        for (auto& entry : fs::directory_iterator(fs::path(program).parent_path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 3u) << "program, report and marker only";
    }
}

// A program path too long for the report's path buffer: no report at a cut
// path anywhere; the crash goes on as before.
TEST_F(CrashReportTest, ProgramPathTooLongForTheReport) {
    std::string folder = std::string(200, 'x') + "/" + std::string(60, 'y');
    std::string program = Install(folder + "/vx.exe");
    ASSERT_GT(program.size(), 260u);
    RunResult run = Run(program, "null");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    size_t files = 0;
    for (auto& entry : fs::recursive_directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "only the program itself";
}

// A report file that cannot be opened: no report, the marker is still made
// and the crash goes on as before.
TEST_F(CrashReportTest, ReportThatCannotBeOpened) {
    std::string program = Install("crashprobe");
    fs::create_directory(dir_ / "crashprobe.TXT");
    RunResult run = Run(program, "divide");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGFPE);
    EXPECT_TRUE(fs::is_directory(dir_ / "crashprobe.TXT"));
    EXPECT_TRUE(fs::is_empty(dir_ / "crashprobe.TXT"));
    EXPECT_TRUE(fs::exists(dir_ / "crashprobe.BAD"));
}

// Installed where its user cannot write (a folder of root's, the program run
// as another user), the program leaves its report and marker in the user's
// state folder for it ($XDG_STATE_HOME, else ~/.local/state); when that
// cannot be made either, standard error says so.
TEST_F(CrashReportTest, ProgramFolderThatTheUserCannotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install the program for another user";
    const uid_t nobody = 65534;
    std::string program = Install("crashprobe");
    const fs::perms openToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, openToAll);
    fs::permissions(program, openToAll);
    const std::string home = (dir_ / "home").string();
    const std::string stateHome = home + "/state";
    struct Case {
        const char* name;
        const char* stateHome;  // nullptr: unset
        std::string folder;     // where the report goes
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", stateHome.c_str(), stateHome + "/crashprobe"},
        {"~/.local/state", nullptr, home + "/.local/state/crashprobe"},
        {"a relative XDG_STATE_HOME counts as unset", "state", home + "/.local/state/crashprobe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(home);
        ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
        RunAs as{nobody, {{"HOME", home.c_str()}, {"XDG_STATE_HOME", c.stateHome}}};
        RunResult run = Run(program, "null", 0, false, 0, &as);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
        auto blocks = Blocks(ReadFile(fs::path(c.folder) / "crashprobe.TXT"));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0][1], "Exception code: C0000005 ACCESS_VIOLATION");
        ASSERT_TRUE(fs::exists(fs::path(c.folder) / "crashprobe.BAD"));
        EXPECT_EQ(fs::file_size(fs::path(c.folder) / "crashprobe.BAD"), 0u);
        EXPECT_FALSE(fs::exists(dir_ / "crashprobe.TXT"));
        EXPECT_EQ(run.err, "");
        fs::remove_all(home);
    }

    // A home folder the user cannot write to: nothing is kept, and the user
    // is told on standard error.
    fs::create_directory(home);
    RunAs as{nobody, {{"HOME", home.c_str()}, {"XDG_STATE_HOME", nullptr}}};
    RunResult run = Run(program, "divide", 0, false, 0, &as);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGFPE);
    EXPECT_EQ(run.err, "The crash report could not be written to " + home + "/.local/state/crashprobe/crashprobe.TXT.\n");
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_FALSE(fs::exists(dir_ / "crashprobe.TXT"));
    EXPECT_FALSE(fs::exists(dir_ / "crashprobe.BAD"));
}

}  // namespace
