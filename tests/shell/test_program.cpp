// The program as a user starts it, watched from outside the process on a
// private X server: the README's run command opens the first dialog and
// closing it ends the program cleanly; a second instance finds the first
// one's window and ends; without a display the program says what it needs.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "res/res.h"
#include "res/resource.h"
#include "tests/support/xvfb.h"
#include "ui/resource.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A program started with changes to this process's environment, its output
// and errors in files.
class Process {
public:
    Process(std::vector<std::string> args, const std::map<std::string, std::string>& env, const std::string& out,
            const std::string& err) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            size_t eq = kv.find('=');
            all[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v == "<unset>") all.erase(k);
            else all[k] = v;
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (std::string& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The exit code once the program has ended; -1 when it has not ended in
    // time (or was killed by a signal).
    int Wait(int timeoutMs) {
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
        if (!ended) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// Top-level windows on the test's X server, as another program sees them.
class Screen {
public:
    Screen() {
        // A window of another program may go at any time: errors about
        // windows that are gone are answers, not failures.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_dpy = XOpenDisplay(nullptr);
    }
    ~Screen() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    bool Open() const { return m_dpy != nullptr; }

    // The mapped top-level window with that title, or 0.
    Window Find(const std::string& title) {
        Window found = 0;
        for (Window w : TopLevel()) {
            char* name = nullptr;
            if (XFetchName(m_dpy, w, &name) && name) {
                if (title == name && MapState(w) == IsViewable) found = w;
                XFree(name);
            }
        }
        return found;
    }
    Window WaitFor(const std::string& title, int timeoutMs) {
        Window w = 0;
        ::WaitFor([&] { return (w = Find(title)) != 0; }, timeoutMs);
        return w;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (Window w : TopLevel()) {
            char* name = nullptr;
            if (MapState(w) == IsViewable && XFetchName(m_dpy, w, &name) && name) {
                titles.push_back(name);
                XFree(name);
            }
        }
        return titles;
    }
    // What the close box sends.
    void Close(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(m_dpy, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_dpy, w, False, NoEventMask, &ev);
        XFlush(m_dpy);
    }
    // Minimised the way a window manager does it: unmapped, WM_STATE iconic.
    void Minimise(Window w) {
        XUnmapWindow(m_dpy, w);
        Atom wmState = XInternAtom(m_dpy, "WM_STATE", False);
        long data[2] = {3, 0};  // IconicState
        XChangeProperty(m_dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
        XSync(m_dpy, False);
    }
    Window Cover(const char* title) {
        Window w = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1280, 1024, 0, 0, 0);
        XStoreName(m_dpy, w, title);
        XMapRaised(m_dpy, w);
        XSync(m_dpy, False);
        return w;
    }
    int MapState(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_dpy, w, &a)) return IsUnmapped;
        return a.map_state;
    }
    Window Topmost() {
        std::vector<Window> all = TopLevel();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (MapState(*it) == IsViewable) return *it;
        return 0;
    }

private:
    std::vector<Window> TopLevel() {
        XSync(m_dpy, False);
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &n)) {
            out.assign(children, children + n);
            if (children) XFree(children);
        }
        return out;
    }
    Display* m_dpy = nullptr;
};

class ProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(Path("runtime"));
        fs::permissions(Path("runtime"), fs::perms::owner_all);
        m_env = {
            {"XDG_RUNTIME_DIR", Path("runtime")},
            {"VEXO_DDE_DIR", Path("dde")},
            {"GSETTINGS_BACKEND", "memory"},
            {"LSAN_OPTIONS", "suppressions=" VEXO_WX_LSAN_SUPPRESSIONS ":print_suppressions=0"},
        };
    }
    bool StartDisplay() {
        if (!m_xvfb.Start()) return false;
        m_env["DISPLAY"] = m_xvfb.Display();
        return true;
    }
    std::string Errors() { return Slurp(Path("stderr")); }

    xtest::Xvfb m_xvfb;
    std::map<std::string, std::string> m_env;
};

// The README's run command: the first dialog shows, and closing what the
// program shows ends it with exit code 0 and nothing on its error output
// (in the sanitizer build: no leak report).
TEST_F(ProgramTest, RunCommandOpensTheFirstDialogAndClosingItEndsTheProgram) {
    ASSERT_TRUE(StartDisplay()) << "Xvfb did not start";
    RegisterProgramResources();
    const std::string exportTitle = AfxFindDialogTemplate(IDD_LAS)->strCaption.GetString();
    const std::string connectTitle = AfxFindDialogTemplate(IDD_CONNECT_DATABASE)->strCaption.GetString();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> windows;  // shown, and closed, in this order
        bool bServing;                     // the DDE service answers while the first window is up
    };
    const Case cases[] = {
        // The demo, through the command line, with a well preset.
        {{}, {exportTitle}, true},
        // Without a command line: the connect dialog; closing it says that
        // there is no connection.
        {{"--connect"}, {connectTitle, "Veltrano Selvane"}, false},
    };
    m_env["VEXO_BUILD_DIR"] = VEXO_BUILD_DIR;
    m_env["VEXO_NO_SETUP"] = "1";
    m_env["ODBCSYSINI"] = "<unset>";
    m_env["ODBCINI"] = "<unset>";
    Screen screen;
    ASSERT_TRUE(screen.Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
        std::vector<std::string> args = {"bash", VEXO_SOURCE_DIR "/scripts/run.sh"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Process program(args, m_env, Path("stdout"), Path("stderr"));
        ASSERT_TRUE(program.Started());
        for (const std::string& title : c.windows) {
            Window w = screen.WaitFor(title, 60000);
            ASSERT_NE(w, 0u) << "no window \"" << title << "\"; shown: " << testing::PrintToString(screen.Titles())
                             << "\n" << Errors();
            if (c.bServing && title == c.windows.front()) {
                // A partner reaches the program's service through its dialog's loop.
                Process partner({VELTRANO_PEER, "--record", Path("partner"), "--service", "PARTNER", "--only-system",
                                 "--exit", "connect|VEXO|System", "request|Topics", "disconnect"},
                                m_env, Path("partner.out"), Path("partner.err"));
                EXPECT_EQ(partner.Wait(30000), 0);
                EXPECT_NE(Slurp(Path("partner")).find("OK request Topics size=7 text=System"), std::string::npos)
                    << Slurp(Path("partner"));
            }
            screen.Close(w);
        }
        EXPECT_EQ(program.Wait(60000), 0) << Errors();
        EXPECT_EQ(Errors(), "");
        EXPECT_TRUE(screen.Titles().empty()) << testing::PrintToString(screen.Titles());
    }
}

// A second instance brings the first one's window (a message box with the
// application title) back and to the top, and ends without showing anything.
TEST_F(ProgramTest, SecondInstanceBringsTheFirstForwardAndEnds) {
    ASSERT_TRUE(StartDisplay()) << "Xvfb did not start";
    Screen screen;
    ASSERT_TRUE(screen.Open());
    Process first({VEXO_PROGRAM, "NO_SUCH_SOURCE|MICROSOFT JET|halveron|secret|"}, m_env, Path("stdout1"),
                  Path("stderr1"));
    ASSERT_TRUE(first.Started());
    Window box = screen.WaitFor("Veltrano Selvane", 60000);
    ASSERT_NE(box, 0u) << Slurp(Path("stderr1"));
    screen.Minimise(box);
    Window cover = screen.Cover("Another program");
    ASSERT_EQ(screen.Topmost(), cover);

    Process second({VEXO_PROGRAM}, m_env, Path("stdout2"), Path("stderr2"));
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(60000), 0) << Slurp(Path("stderr2"));
    EXPECT_EQ(screen.MapState(box), IsViewable) << "restored";
    EXPECT_EQ(screen.Topmost(), box) << "brought to the top";
    std::vector<std::string> titles = screen.Titles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Another program", "Veltrano Selvane"}))
        << "the second instance showed nothing";

    // The first instance goes on: its two messages, then it ends.
    for (int i = 0; i < 2; ++i) {
        Window w = screen.WaitFor("Veltrano Selvane", 30000);
        ASSERT_NE(w, 0u);
        screen.Close(w);
        ASSERT_TRUE(WaitFor([&] { return screen.MapState(w) != IsViewable; }, 30000));
    }
    EXPECT_EQ(first.Wait(60000), 0) << Slurp(Path("stderr1"));
}

// No display, a display that is not there, or one the toolkit cannot use:
// one line that says what the program needs, exit code 1, no crash.
TEST_F(ProgramTest, WithoutADisplayItSaysWhatItNeeds) {
    ASSERT_TRUE(StartDisplay()) << "Xvfb did not start";
    const std::string running = m_env["DISPLAY"];
    struct Case {
        const char* name;
        std::string display, backend;
    };
    const Case cases[] = {
        {"unset", "<unset>", "<unset>"},
        {"no server", ":64999", "<unset>"},
        {"toolkit cannot start", running, "wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_env["DISPLAY"] = c.display;
        m_env["GDK_BACKEND"] = c.backend;
        Process program({VEXO_PROGRAM, "HALVERON Demo|MICROSOFT JET|halveron|demo|"}, m_env, Path("stdout"),
                        Path("stderr"));
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.Wait(30000), 1);
        const std::string err = Errors();
        EXPECT_NE(err.find("needs a graphical display"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Slurp(Path("stdout")), "");
    }
}

// Installed where its user cannot write (copied into a folder of root's and
// run as another user), the program keeps its settings in ~/.config/vexo and
// leaves its crash report and marker in ~/.local/state/vexo; nothing lands
// in the program's folder.
TEST_F(ProgramTest, InstalledWhereItsUserCannotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install the program for another user";
    ASSERT_TRUE(StartDisplay()) << "Xvfb did not start";
    const uid_t nobody = 65534;
    const fs::perms openToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(m_dir, openToAll);
    const std::string install = Path("install");
    fs::create_directories(install);
    fs::permissions(install, openToAll);
    fs::copy_file(VEXO_PROGRAM, install + "/vexo");
    fs::permissions(install + "/vexo", openToAll);
    const std::string home = Path("home");
    fs::create_directories(home + "/runtime");
    for (const std::string& dir : {home, home + "/runtime"}) {
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    m_env["HOME"] = home;
    m_env["XDG_RUNTIME_DIR"] = home + "/runtime";
    m_env["VEXO_DDE_DIR"] = home + "/dde";
    m_env["XDG_CONFIG_HOME"] = "<unset>";
    m_env["XDG_STATE_HOME"] = "<unset>";
    Screen screen;
    ASSERT_TRUE(screen.Open());
    const std::string id = std::to_string(nobody);
    Process program({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", install + "/vexo",
                     "NO_SUCH_SOURCE|MICROSOFT JET|halveron|secret|"},
                    m_env, Path("stdout"), Path("stderr"));
    ASSERT_TRUE(program.Started());
    // Start-up has written the settings by the time the first message shows.
    ASSERT_NE(screen.WaitFor("Veltrano Selvane", 60000), 0u) << Errors();
    EXPECT_EQ(Slurp(home + "/.config/vexo/HALVERON32.INI"),
              "[General]\r\nPrinter Settings Path=" + install + "/\r\n");
    // A crash.
    ASSERT_EQ(kill(program.Pid(), SIGSEGV), 0);
#if defined(__SANITIZE_ADDRESS__)
    // The report passes the fault on to the sanitizer's handler, which ends
    // the program with its own report.
    EXPECT_EQ(program.Wait(30000), 1);
#else
    EXPECT_EQ(program.Wait(30000), -1) << "ended by the signal";
#endif
    const std::string report = Slurp(home + "/.local/state/vexo/vexo.TXT");
    EXPECT_EQ(report.rfind("//=====================================================\nException code: E053470B", 0), 0u)
        << report << Errors();
    EXPECT_TRUE(fs::exists(home + "/.local/state/vexo/vexo.BAD"));
    std::vector<std::string> installed;
    for (const auto& e : fs::directory_iterator(install)) installed.push_back(e.path().filename().string());
    EXPECT_EQ(installed, std::vector<std::string>{"vexo"});
}

}  // namespace
