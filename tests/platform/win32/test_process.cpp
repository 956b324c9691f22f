// Process services: the named mutex between processes, the desktop's
// windows of another program, and help files opened in a viewer.
#include "win32/desktop.h"
#include "win32/errors.h"
#include "win32/fileapi.h"
#include "win32/help.h"
#include "win32/mutex.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/process-test-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Waits until pred() holds, for at most ten seconds.
template <class Pred>
bool WaitFor(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// ---------------------------------------------------------------------------
// Named mutex

// A program started with its output on a pipe; lines are read as they come.
class Child {
public:
    Child(std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
    }
    // The next line of output ("" at its end or after ten seconds).
    std::string Line() {
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return "";
            char buf[256];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return "";
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    void Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        pid_ = -1;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A runtime folder of the test's own, so that runs do not meet.
        fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::replace);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    // The probe's answer; with a user id other than 0, run as that user.
    std::string Probe(const std::string& name, uid_t uid = 0) {
        Child c(AsUser(uid, {INSTANCEPROBE_PATH, name}));
        std::string line = c.Line();
        c.Wait();
        return line;
    }
    // The command run as another user, with the probe taken from a copy that
    // user can reach (the build folder may lie where only root can).
    std::vector<std::string> AsUser(uid_t uid, std::vector<std::string> args) {
        if (uid == 0) return args;
        fs::path probe = dir_.path() / "instanceprobe";
        if (!fs::exists(probe)) {
            fs::copy_file(INSTANCEPROBE_PATH, probe);
            fs::permissions(dir_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
            fs::permissions(probe, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        }
        if (args[0] == INSTANCEPROBE_PATH) args[0] = probe.string();
        std::string id = std::to_string(uid);
        std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    TempDir dir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(NamedMutexTest, SecondInstanceUntilTheFirstIsKilled) {
    const std::string name = "PreventSecondInstance";
    {
        Child first({INSTANCEPROBE_PATH, name, "hold"});
        ASSERT_EQ(first.Line(), "first");
        EXPECT_EQ(Probe(name), "second");
        EXPECT_EQ(Probe(name), "second");
        EXPECT_EQ(Probe("SomeOtherName"), "first");
        // A crashed or killed holder lets go of the mutex.
        first.Kill();
    }
    EXPECT_EQ(Probe(name), "first");
}

// A program that the holder started (a help viewer, say) must not keep the
// mutex once the holder is gone.
TEST_F(NamedMutexTest, ChildrenOfTheHolderDoNotKeepIt) {
    const std::string name = "PreventSecondInstance";
    Child holder({INSTANCEPROBE_PATH, name, "spawn"});
    std::string childLine = holder.Line();
    ASSERT_EQ(childLine.rfind("child=", 0), 0u) << childLine;
    pid_t grandchild = std::stoi(childLine.substr(6));
    ASSERT_EQ(holder.Line(), "first");
    holder.Kill();
    EXPECT_EQ(kill(grandchild, 0), 0) << "the holder's child still runs";
    EXPECT_EQ(Probe(name), "first");
    kill(grandchild, SIGKILL);
}

// Without a runtime folder the locks live in /tmp/named-mutexes-<uid>, a name
// that another user may make first. A user for these tests: an id that
// nobody on this machine has, whose folder name the other user (nobody)
// has taken first, open to all. The folders are removed at the end.
class TakenFolderTest : public NamedMutexTest {
protected:
    void SetUp() override {
        NamedMutexTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        for (uid_t u = 43000 + static_cast<uid_t>(getpid() % 1000); uid_ == 0; ++u) {
            taken_ = "/tmp/named-mutexes-" + std::to_string(u);
            if (getpwuid(u) == nullptr && mkdir(taken_.c_str(), 0700) == 0) uid_ = u;
        }
        ASSERT_EQ(chown(taken_.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(taken_.c_str(), 0777), 0);
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        RemoveOwnFolders();
        std::error_code ec;
        if (!taken_.empty()) fs::remove_all(taken_, ec);
        NamedMutexTest::TearDown();
    }
    // The user's own folders beside the taken name.
    void RemoveOwnFolders() {
        std::error_code ec;
        if (taken_.empty()) return;
        for (auto& e : fs::directory_iterator("/tmp", ec))
            if (e.path().string().rfind(taken_ + ".", 0) == 0) fs::remove_all(e.path(), ec);
    }

    uid_t uid_ = 0;
    std::string taken_;
};

// The guard then lives in a private folder of the user's own beside it, and
// holds: a second process of the user is a second instance, also once the
// name is free again and a process takes the plain folder.
TEST_F(TakenFolderTest, SecondInstanceOfTheUser) {
    const std::string name = "PreventSecondInstance";
    {
        Child first(AsUser(uid_, {INSTANCEPROBE_PATH, name, "hold"}));
        ASSERT_EQ(first.Line(), "first");
        EXPECT_EQ(Probe(name, uid_), "second");
        EXPECT_TRUE(fs::is_empty(taken_)) << "nothing of ours in the other user's folder";
        // The other user lets the name go; the next process takes the plain
        // folder and still finds the first.
        ASSERT_EQ(rmdir(taken_.c_str()), 0);
        EXPECT_EQ(Probe(name, uid_), "second");
        struct stat st {};
        ASSERT_EQ(lstat(taken_.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uid_);
        first.Kill();
    }
    EXPECT_EQ(Probe(name, uid_), "first");
}

// Copies of the user's that start at one instant, while no folder of the
// user's exists yet, each may make a folder of its own: exactly one of them
// is the first, in every trial.
TEST_F(TakenFolderTest, ExactlyOneFirstOfSimultaneousStarts) {
    const std::string name = "PreventSecondInstance";
    const int kTrials = 20;
    const int kProbes = 4;
    const std::string go = (dir_.path() / "go").string();
    int wrongTrials = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        RemoveOwnFolders();
        fs::remove(go);
        ASSERT_EQ(mkfifo(go.c_str(), 0666), 0);
        ASSERT_EQ(chmod(go.c_str(), 0666), 0);
        std::vector<std::unique_ptr<Child>> probes;
        for (int i = 0; i < kProbes; ++i) {
            probes.push_back(std::make_unique<Child>(AsUser(uid_, {INSTANCEPROBE_PATH, name, "hold", go})));
            ASSERT_EQ(probes.back()->Line(), "ready");
        }
        // Let every probe reach the open of the FIFO, then release them all.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int fd = open(go.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int firsts = 0;
        std::string answers;
        for (auto& p : probes) {
            std::string line = p->Line();
            answers += line + " ";
            firsts += line == "first";
        }
        close(fd);
        if (firsts != 1) {
            ++wrongTrials;
            ADD_FAILURE() << "trial " << trial << ": " << answers;
        }
    }
    EXPECT_EQ(wrongTrials, 0) << "of " << kTrials;
}

TEST_F(NamedMutexTest, InOneProcessAndAfterClose) {
    // Names with characters a file name cannot hold are still distinct.
    HANDLE a = CreateMutexA(nullptr, TRUE, "Local\\vexo/one");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexA(nullptr, TRUE, "Local\\vexo/one");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE other = CreateMutexA(nullptr, TRUE, "Local\\vexo_one");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_TRUE(CloseHandle(a));
    HANDLE again = CreateMutexA(nullptr, TRUE, "Local\\vexo/one");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
    CloseHandle(other);
    // Nothing was made outside the runtime folder's own subfolder.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir_.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// ---------------------------------------------------------------------------
// Desktop windows of another program, on a display of the test's own.

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override { StopServer(); }

    void StartServer() {
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin"})
            if (access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) xvfb = std::string(dir) + "/Xvfb";
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string fdText = std::to_string(fds[1]);
        std::vector<std::string> args = {xvfb, "-displayfd", fdText, "-nolisten", "tcp", "-screen", "0", "320x240x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&server_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        dpy_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(dpy_, nullptr);
    }
    void StopServer() {
        if (dpy_) XCloseDisplay(dpy_);
        dpy_ = nullptr;
        unsetenv("DISPLAY");
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = -1;
        }
    }

    // A mapped top-level window with the given title, as another program
    // would show it.
    Window MakeWindow(const char* title, Window transientFor = 0) {
        Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 100, 100, 0, 0, 0);
        XStoreName(dpy_, w, title);
        if (transientFor) XSetTransientForHint(dpy_, w, transientFor);
        XMapWindow(dpy_, w);
        XSync(dpy_, False);
        return w;
    }
    void SetWmState(Window w, long state) {
        Atom wmState = XInternAtom(dpy_, "WM_STATE", False);
        long data[2] = {state, 0};
        XChangeProperty(dpy_, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
        XSync(dpy_, False);
    }
    int MapState(Window w) {
        XSync(dpy_, False);
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, w, &a);
        return a.map_state;
    }
    Window Topmost() {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n);
        Window top = n ? children[n - 1] : 0;
        if (children) XFree(children);
        return top;
    }
    static HWND H(Window w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }

    pid_t server_ = -1;
    std::string display_;
    Display* dpy_ = nullptr;
};

TEST_F(DesktopTest, FindsTheWindowWithExactlyThatTitle) {
    Window app = MakeWindow("Veltrano Selvane");
    MakeWindow("Veltrano Selvane - LAS Export");
    MakeWindow("Veltrano");
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selvane"), H(app));
    EXPECT_EQ(desktop::FindWindowA(nullptr, "veltrano selvane"), nullptr);
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selv"), nullptr);
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Nobody"), nullptr);
}

TEST_F(DesktopTest, RestoresAMinimisedWindowAndRaisesIt) {
    Window app = MakeWindow("Veltrano Selvane");
    Window other = MakeWindow("Other");
    EXPECT_FALSE(desktop::IsIconic(H(app)));

    // Minimised as a window manager does it: unmapped, WM_STATE iconic.
    XUnmapWindow(dpy_, app);
    SetWmState(app, 3);
    EXPECT_TRUE(desktop::IsIconic(H(app)));
    EXPECT_FALSE(desktop::ShowWindow(H(app), SW_RESTORE)) << "it was not visible";
    EXPECT_EQ(MapState(app), IsViewable);
    EXPECT_EQ(Topmost(), app);

    EXPECT_TRUE(desktop::BringWindowToTop(H(other)));
    XSync(dpy_, False);
    EXPECT_EQ(Topmost(), other);
    EXPECT_TRUE(desktop::BringWindowToTop(H(app)));
    XSync(dpy_, False);
    EXPECT_EQ(Topmost(), app);
}

TEST_F(DesktopTest, LastActivePopupIsTheOwnersVisibleDialog) {
    Window app = MakeWindow("Veltrano Selvane");
    Window unrelated = MakeWindow("Dialog of another window", 0);
    (void)unrelated;
    EXPECT_EQ(desktop::GetLastActivePopup(H(app)), H(app));
    Window popup = MakeWindow("Failed to connect", app);
    EXPECT_EQ(desktop::GetLastActivePopup(H(app)), H(popup));
    XUnmapWindow(dpy_, popup);
    XSync(dpy_, False);
    EXPECT_EQ(desktop::GetLastActivePopup(H(app)), H(app));
}

TEST_F(DesktopTest, VanishedWindowIsAnsweredNotFatal) {
    Window app = MakeWindow("Veltrano Selvane");
    XDestroyWindow(dpy_, app);
    XSync(dpy_, False);
    EXPECT_FALSE(desktop::IsIconic(H(app)));
    EXPECT_FALSE(desktop::ShowWindow(H(app), SW_RESTORE));
    EXPECT_FALSE(desktop::BringWindowToTop(H(app)));
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selvane"), nullptr);
}

// The connection to a server that went away is closed once a new one takes
// its place: servers that come and go (restarted, or another display each
// time) leave no connection open in the process.
TEST_F(DesktopTest, ConnectionToAServerThatWentAwayIsClosed) {
    auto openDescriptors = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            (void)e;
            ++n;
        }
        return n;
    };
    Window app = MakeWindow("Veltrano Selvane");
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selvane"), H(app));
    const int before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        StopServer();
        ASSERT_NO_FATAL_FAILURE(StartServer());
        app = MakeWindow("Veltrano Selvane");
        EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selvane"), H(app));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(DesktopHeadless, NoDisplayFindsNothing) {
    unsetenv("DISPLAY");
    HWND someWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x400001));
    EXPECT_EQ(desktop::FindWindowA(nullptr, "Veltrano Selvane"), nullptr);
    EXPECT_FALSE(desktop::IsIconic(someWindow));
    EXPECT_FALSE(desktop::ShowWindow(someWindow, SW_RESTORE));
    EXPECT_FALSE(desktop::BringWindowToTop(someWindow));
    EXPECT_EQ(desktop::GetLastActivePopup(someWindow), someWindow);
}

// ---------------------------------------------------------------------------
// Help

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("PATH");
        savedPath_ = old ? old : "";
        bin_ = dir_.path() / "bin";
        fs::create_directories(bin_);
        // Blanks in the folder name, as in a usual install path.
        helpDir_ = dir_.path() / "Program Files";
        fs::create_directories(helpDir_);
        helpFile_ = helpDir_ / "Manual.chm";
        std::ofstream(helpFile_) << "help";
        args_ = dir_.path() / "args";
        release_ = dir_.path() / "release";
        ASSERT_EQ(mkfifo(release_.c_str(), 0600), 0);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    // A viewer on PATH that records its process id and arguments, then waits
    // until the test releases it.
    void InstallFakeViewer() {
        fs::path script = bin_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$$\" \"$@\" > '" << args_.string() << ".tmp'\n"
                              << "mv '" << args_.string() << ".tmp' '" << args_.string() << "'\n"
                              << "read line < '" << release_.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", (bin_.string() + ":" + savedPath_).c_str(), 1);
    }

    // The viewer's arguments once it has started; then releases it and
    // checks that its exit was collected (no finished child left behind).
    std::vector<std::string> ViewerArguments() {
        std::vector<std::string> lines;
        if (!WaitFor([&] { return fs::exists(args_); })) return lines;
        std::ifstream in(args_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        // The viewer waits on the other end. It writes its arguments before
        // it opens that end, so the open (which fails at once while there is
        // no reader, rather than hanging) is tried until the viewer is there.
        int fd = -1;
        EXPECT_TRUE(WaitFor([&] { return (fd = open(release_.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "\n", 1), 1);
            close(fd);
        }
        if (!lines.empty()) {
            std::string proc = "/proc/" + lines[0];
            EXPECT_TRUE(WaitFor([&] { return !fs::exists(proc); })) << "the viewer was not collected";
            lines.erase(lines.begin());
        }
        fs::remove(args_);
        return lines;
    }

    TempDir dir_;
    fs::path bin_, helpDir_, helpFile_, args_, release_;
    std::string savedPath_;
};

// The call returns while the viewer still runs (the viewer waits for the
// test, which goes on only after the call), and the viewer gets the file and
// the topic in one URL.
TEST_F(HelpTest, ViewerGetsFileAndTopicWithoutBlocking) {
    InstallFakeViewer();
    const std::string url = "file://" + dir_.path().string() + "/Program%20Files/Manual.chm";
    struct Case {
        std::string spec;
        const char* topicData;
        std::string expected;
    };
    const Case cases[] = {
        {helpFile_.string() + "::/Chapter One-File Menu.htm#a>Veltrano Help", nullptr,
         url + "#/Chapter%20One-File%20Menu.htm%23a"},
        {helpFile_.string(), "Chapter One-File Menu.htm", url + "#Chapter%20One-File%20Menu.htm"},
        {helpFile_.string() + ">Veltrano Help", nullptr, url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        HWND h = HtmlHelpA(nullptr, c.spec.c_str(), HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(c.topicData));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ViewerArguments(), std::vector<std::string>{c.expected});
    }
    EXPECT_TRUE(WinHelpA(nullptr, helpFile_.c_str(), HELP_CONTEXT, 0x20002));
    EXPECT_EQ(ViewerArguments(), std::vector<std::string>{url});
    EXPECT_TRUE(WinHelpA(nullptr, helpFile_.c_str(), HELP_QUIT, 0));
    EXPECT_FALSE(fs::exists(args_)) << "quitting help starts nothing";
}

TEST_F(HelpTest, MissingFileOrViewerFailsQuietly) {
    InstallFakeViewer();
    std::string missing = (helpDir_ / "Nothing.chm").string();
    EXPECT_EQ(HtmlHelpA(nullptr, (missing + "::/Chapter One-File Menu.htm#a>Veltrano Help").c_str(),
                        HH_DISPLAY_TOPIC, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(WinHelpA(nullptr, missing.c_str(), HELP_CONTEXT, 0));
    EXPECT_EQ(HtmlHelpA(nullptr, helpDir_.c_str(), HH_DISPLAY_TOPIC, 0), nullptr) << "a folder is no help file";
    EXPECT_FALSE(fs::exists(args_)) << "no viewer was started";

    // A file, but no viewer on PATH.
    setenv("PATH", (dir_.path() / "empty").c_str(), 1);
    EXPECT_EQ(HtmlHelpA(nullptr, helpFile_.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
    EXPECT_FALSE(WinHelpA(nullptr, helpFile_.c_str(), HELP_CONTEXT, 0));
}

}  // namespace
