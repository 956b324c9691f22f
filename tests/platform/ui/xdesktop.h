// A private X server for the desktop backend's tests, and input given
// through it as a user would give it.
//
//   StartXvfb() / StopXvfb()   Xvfb on a display number it picks itself;
//                              DISPLAY points at it while it runs
//   XInput                     pointer and keyboard through the XTEST
//                              extension, from a thread of its own
//   RunTestsOnDesktop()        a test program's main: the tests run on the
//                              desktop backend on a private Xvfb
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "res/res.h"
#include "ui/wx/wxbackend.h"

namespace xdesktop {

inline pid_t g_xvfb = 0;

// Starts Xvfb on a display number it picks itself (-displayfd) and points
// DISPLAY at it.
inline bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        // The server goes when this program goes, however it ends, and
        // keeps none of its output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        FILE* devnull = std::fopen("/dev/null", "w");
        if (devnull) {
            dup2(fileno(devnull), 1);
            dup2(fileno(devnull), 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    g_xvfb = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

inline void StopXvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = 0;
    }
}

// Input through the X server, as a user would give it, from a thread of
// its own with its own display connection.
class XInput {
public:
    XInput() : m_d(XOpenDisplay(nullptr)) {}
    ~XInput() {
        if (m_d) XCloseDisplay(m_d);
    }
    bool ok() const { return m_d != nullptr; }
    void Click(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XFlush(m_d);
        Pause(100);
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XFlush(m_d);
        Pause(150);
    }
    // Without a window manager, keys go to the window under the pointer.
    void PointAt(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XSetInputFocus(m_d, PointerRoot, RevertToPointerRoot, CurrentTime);
        XFlush(m_d);
        Pause(100);
    }
    void SelectAll() {
        KeyCode ctrl = XKeysymToKeycode(m_d, XK_Control_L), a = XKeysymToKeycode(m_d, XK_a);
        XTestFakeKeyEvent(m_d, ctrl, True, 0);
        XTestFakeKeyEvent(m_d, a, True, 0);
        XTestFakeKeyEvent(m_d, a, False, 0);
        XTestFakeKeyEvent(m_d, ctrl, False, 0);
        XFlush(m_d);
        Pause(100);
    }
    void Key(KeySym sym) {
        KeyCode code = XKeysymToKeycode(m_d, sym);
        XTestFakeKeyEvent(m_d, code, True, 0);
        XTestFakeKeyEvent(m_d, code, False, 0);
        XFlush(m_d);
        Pause(150);
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Waits until a top-level window of this title stands on the screen
    // and gives its middle; false when none came within timeoutMs.
    bool WaitForWindow(const std::string& title, int timeoutMs, int& x, int& y) {
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            Window root = DefaultRootWindow(m_d), parent = 0, *children = nullptr;
            unsigned n = 0;
            bool found = false;
            if (XQueryTree(m_d, root, &root, &parent, &children, &n)) {
                for (unsigned i = 0; i < n && !found; ++i) {
                    char* name = nullptr;
                    XWindowAttributes a;
                    if (XFetchName(m_d, children[i], &name) && name != nullptr && title == name &&
                        XGetWindowAttributes(m_d, children[i], &a) && a.map_state == IsViewable) {
                        x = a.x + a.width / 2;
                        y = a.y + a.height / 2;
                        found = true;
                    }
                    if (name != nullptr) XFree(name);
                }
                if (children != nullptr) XFree(children);
            }
            if (found) return true;
            Pause(50);
        }
        return false;
    }

private:
    Display* m_d;
};

// Runs the program's tests on the desktop backend, with the program's
// resources, on an Xvfb of their own; listing the tests needs neither.
inline int RunTestsOnDesktop(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    if (!StartXvfb()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    RegisterProgramResources();
    if (!AfxInitDesktopBackend(argc, argv)) {
        std::fprintf(stderr, "cannot start the desktop backend\n");
        StopXvfb();
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    AfxTermDesktopBackend();
    StopXvfb();
    return rc;
}

}  // namespace xdesktop
