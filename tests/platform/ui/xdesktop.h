// Input given through a private X server as a user would give it, and the
// main of the desktop backend's test programs.
//
//   XInput                     pointer and keyboard through the XTEST
//                              extension, from a thread of its own
//   RunTestsOnDesktop()        a test program's main: the tests run on the
//                              desktop backend on a private Xvfb
#pragma once
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <initializer_list>
#include <map>
#include <thread>
#include <vector>

#include "res/res.h"
#include "tests/support/toolkitasserts.h"
#include "tests/support/waitfor.h"
#include "tests/support/xvfb.h"
#include "ui/wx/wxbackend.h"

namespace xdesktop {

// Input through the X server, as a user would give it, from a thread of
// its own with its own display connection.
class XInput {
public:
    XInput() : m_d(XOpenDisplay(nullptr)) {}
    ~XInput() {
        if (m_d) XCloseDisplay(m_d);
    }
    bool ok() const { return m_d != nullptr; }
    // Button 1 is the left one, 3 the right one.
    void Click(int x, int y, unsigned int button = 1) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XFlush(m_d);
        Pause(100);
        XTestFakeButtonEvent(m_d, button, True, 0);
        XTestFakeButtonEvent(m_d, button, False, 0);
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
    // A key with modifiers held (XK_Shift_L, XK_Alt_L, XK_Control_L).
    void KeyWith(std::initializer_list<KeySym> mods, KeySym sym) {
        for (KeySym m : mods) XTestFakeKeyEvent(m_d, XKeysymToKeycode(m_d, m), True, 0);
        KeyCode code = XKeysymToKeycode(m_d, sym);
        XTestFakeKeyEvent(m_d, code, True, 0);
        XTestFakeKeyEvent(m_d, code, False, 0);
        for (KeySym m : mods) XTestFakeKeyEvent(m_d, XKeysymToKeycode(m_d, m), False, 0);
        XFlush(m_d);
        Pause(150);
    }
    // Types printable ASCII text key by key, with Shift where the
    // keyboard needs it.
    void Type(const std::string& text) {
        for (char c : text) {
            KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
            KeyCode code = XKeysymToKeycode(m_d, sym);
            if (code == 0) continue;
            bool shift = XkbKeycodeToKeysym(m_d, code, 0, 0) != sym;
            KeyCode shiftCode = XKeysymToKeycode(m_d, XK_Shift_L);
            if (shift) XTestFakeKeyEvent(m_d, shiftCode, True, 0);
            XTestFakeKeyEvent(m_d, code, True, 0);
            XTestFakeKeyEvent(m_d, code, False, 0);
            if (shift) XTestFakeKeyEvent(m_d, shiftCode, False, 0);
            XFlush(m_d);
            Pause(60);
        }
        Pause(100);
    }
    // Types any text (UTF-8) key by key. A character the keyboard has no
    // key for is typed on a spare key that is given its keysym (the
    // Unicode keysym, or the Latin-1 one below 0x100) and keeps it for the
    // life of the X server.
    void TypeUnicode(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                Type(std::string(1, text[i++]));
                continue;
            }
            const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            unsigned long cp = lead & (0x3F >> (n - 1));
            for (size_t k = 1; k < n && i + k < text.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += n;
            const KeySym sym = cp < 0x100 ? cp : 0x1000000 | cp;
            // This connection's copy of the keyboard map does not hold the
            // keys it gave keysyms to itself.
            KeyCode code = m_mapped.count(sym) ? m_mapped[sym] : XKeysymToKeycode(m_d, sym);
            if (code == 0) code = m_mapped[sym] = MapOnSpareKey(sym);
            if (code == 0) continue;
            XTestFakeKeyEvent(m_d, code, True, 0);
            XTestFakeKeyEvent(m_d, code, False, 0);
            XFlush(m_d);
            Pause(60);
        }
        Pause(100);
    }
    // Two clicks of button 1 in quick succession.
    void DoubleClick(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XFlush(m_d);
        Pause(100);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(m_d, 1, True, 0);
            XTestFakeButtonEvent(m_d, 1, False, 0);
            XFlush(m_d);
            Pause(40);
        }
        Pause(300);
    }
    // Presses button 1 at one point, moves to the other in steps and lets
    // go there.
    void Drag(int x0, int y0, int x1, int y1) {
        XTestFakeMotionEvent(m_d, -1, x0, y0, 0);
        XFlush(m_d);
        Pause(100);
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XFlush(m_d);
        Pause(100);
        for (int i = 1; i <= 10; ++i) {
            XTestFakeMotionEvent(m_d, -1, x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10, 0);
            XFlush(m_d);
            Pause(30);
        }
        Pause(100);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XFlush(m_d);
        Pause(200);
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Waits until a top-level window of this title stands on the screen
    // and gives its middle; false when none came within timeoutMs.
    bool WaitForWindow(const std::string& title, int timeoutMs, int& x, int& y) {
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            for (const Shown& w : TopLevelWindows())
                if (Title(w.id) == title) {
                    x = w.x + w.width / 2;
                    y = w.y + w.height / 2;
                    return true;
                }
            Pause(50);
        }
        return false;
    }

    // The top-level windows on screen, bottom to top, with their places.
    struct Shown {
        Window id;
        int x, y, width, height;
    };
    std::vector<Shown> TopLevelWindows() {
        std::vector<Shown> out;
        Window root = DefaultRootWindow(m_d), parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_d, root, &root, &parent, &children, &n)) return out;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(m_d, children[i], &a) && a.map_state == IsViewable && a.width > 1)
                out.push_back({children[i], a.x, a.y, a.width, a.height});
        }
        if (children) XFree(children);
        return out;
    }
    // The title a window carries (WM_NAME), or nothing.
    std::string Title(Window id) {
        char* name = nullptr;
        std::string out;
        if (XFetchName(m_d, id, &name) && name) out = name;
        if (name) XFree(name);
        return out;
    }
    // Waits until a top-level window of this title stands on the screen
    // and gives it; false when none came within timeoutMs.
    bool WaitForTitled(const std::string& title, int timeoutMs, Shown* pShown) {
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            if (FindTitled(title, pShown)) return true;
            Pause(50);
        }
        return false;
    }
    bool FindTitled(const std::string& title, Shown* pShown = nullptr) {
        for (const Shown& w : TopLevelWindows())
            if (Title(w.id) == title) {
                if (pShown) *pShown = w;
                return true;
            }
        return false;
    }
    // A close request, then a moment for the program to act on it.
    void RequestClose(Window id) {
        CloseRequest(id);
        Pause(150);
    }

    // Waits until the top-level windows on screen (bottom to top) satisfy
    // `done` and gives them as they were then; false when that did not
    // come within timeoutMs (they are then as last seen).
    bool WaitForScreen(const std::function<bool(const std::vector<Shown>&)>& done, std::vector<Shown>* pShown = nullptr,
                       int timeoutMs = 60000) {
        std::vector<Shown> w;
        const bool came = xtest::WaitFor(
            [&] {
                w = TopLevelWindows();
                return done(w);
            },
            std::chrono::milliseconds(timeoutMs));
        if (pShown) *pShown = w;
        return came;
    }
    // Waits until the window of this title is the only one on screen (a
    // case's dialog, once what an earlier case showed has gone).
    bool WaitForAlone(const std::string& title, Shown* pShown, int timeoutMs = 60000) {
        std::vector<Shown> w;
        if (!WaitForScreen([&](const std::vector<Shown>& now) { return now.size() == 1 && Title(now[0].id) == title; },
                           &w, timeoutMs))
            return false;
        if (pShown) *pShown = w[0];
        return true;
    }
    // Waits until the number of windows on screen satisfies `done` and
    // gives the topmost of them; false when that did not come on time.
    bool WaitForWindows(const std::function<bool(size_t)>& done, Shown* pTop, int timeoutMs = 60000) {
        std::vector<Shown> w;
        if (!WaitForScreen([&](const std::vector<Shown>& now) { return done(now.size()); }, &w, timeoutMs)) return false;
        if (pTop && !w.empty()) *pTop = w.back();
        return true;
    }

    // The top-level window on screen with this title, or 0.
    Window Find(const std::string& title) {
        Shown w{};
        return FindTitled(title, &w) ? w.id : 0;
    }
    // What the X server shows of a window (with what stands inside it):
    // 0xRRGGBB per pixel, row after row; empty when the window is gone or
    // not on screen.
    struct Picture {
        int width = 0, height = 0;
        std::vector<unsigned long> pixels;
        bool operator==(const Picture&) const = default;
        unsigned long At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    Picture Pixels(Window id) {
        Picture out;
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_d, id, &a) || a.map_state != IsViewable) return out;
        XImage* img = XGetImage(m_d, id, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img) return out;
        out.width = a.width;
        out.height = a.height;
        out.pixels.reserve(static_cast<size_t>(a.width) * a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) out.pixels.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }
    // The window manager's close request (the title bar's close button,
    // Alt+F4), as a window manager sends it: WM_DELETE_WINDOW.
    void CloseRequest(Window id) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = id;
        e.xclient.message_type = XInternAtom(m_d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_d, id, False, NoEventMask, &e);
        XSync(m_d, False);
    }
    // Waits until the X server has handled everything sent so far.
    void Sync() { XSync(m_d, False); }

private:
    // Gives a key that has no keysym this one; its code, or 0 when every
    // key has one.
    KeyCode MapOnSpareKey(KeySym sym) {
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(m_d, &lo, &hi);
        KeySym* map = XGetKeyboardMapping(m_d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
        if (!map) return 0;
        KeyCode spare = 0;
        for (int code = hi; code >= lo && spare == 0; --code) {
            bool empty = true;
            for (const auto& [given, key] : m_mapped) empty = empty && key != code;
            for (int k = 0; k < per; ++k) empty = empty && map[(code - lo) * per + k] == NoSymbol;
            if (empty) spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (spare == 0) return 0;
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(m_d, spare, 2, both, 1);
        XSync(m_d, False);
        return spare;
    }

    Display* m_d;
    std::map<KeySym, KeyCode> m_mapped;
};

// Runs the program's tests on the desktop backend, with the program's
// resources, on an Xvfb of their own; listing the tests needs neither. A
// case during which the toolkit failed a check of its own fails.
inline int RunTestsOnDesktop(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    xtest::FailCasesWithToolkitAsserts();
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    xtest::Xvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    RegisterProgramResources();
    if (!AfxInitDesktopBackend(argc, argv)) {
        std::fprintf(stderr, "cannot start the desktop backend\n");
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    AfxTermDesktopBackend();
    return rc;
}

}  // namespace xdesktop
