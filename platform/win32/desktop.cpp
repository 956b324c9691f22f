#include "win32/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace desktop {
namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE value

Display* g_display = nullptr;
std::string g_displayName;

int quietIOError(Display*) { return 0; }
void quietIOErrorExit(Display*, void*) {}

// Closes a connection whose server went away. The X library reports the lost
// server while it closes, and its handlers (and the toolkit's) end the
// process; for this one connection the report is heard and nothing more.
void closeLost(Display* d) {
    XIOErrorHandler previous = XSetIOErrorHandler(quietIOError);
    XSetIOErrorExitHandler(d, quietIOErrorExit, nullptr);
    XCloseDisplay(d);
    XSetIOErrorHandler(previous);
}

// Whether the server of d has closed the connection (it stopped, or was
// restarted under the same name). Events waiting on the connection are left
// where they are.
bool ServerGone(Display* d) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    char c;
    return ::recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The connection to the display named by DISPLAY, opened when first needed
// and again when DISPLAY names another one or the server went away. Without
// a display the desktop calls do nothing.
Display* display() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    if (g_display != nullptr && ServerGone(g_display)) {
        closeLost(g_display);
        g_display = nullptr;
    }
    if (g_display != nullptr && g_displayName != name) {
        XCloseDisplay(g_display);
        g_display = nullptr;
    }
    if (g_display == nullptr) {
        g_display = XOpenDisplay(name);
        if (g_display != nullptr) g_displayName = name;
    }
    return g_display;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Windows of other programs may vanish at any time; the errors that brings
// are ignored for the length of one call instead of ending the program.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : d_(d) {
        XSync(d_, False);
        previous_ = XSetErrorHandler(ignoreErrors);
    }
    ~ErrorTrap() {
        XSync(d_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* d_;
    XErrorHandler previous_;
};

Window toWindow(HWND h) { return static_cast<Window>(reinterpret_cast<uintptr_t>(h)); }
HWND toHandle(Window w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The first 32-bit values of a window property, or none.
std::vector<long> cardinals(Display* d, Window w, Atom property, Atom type) {
    std::vector<long> values;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 64, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (format == 32) {
            const long* p = reinterpret_cast<const long*>(data);
            values.assign(p, p + count);
        }
        XFree(data);
    }
    return values;
}

bool hasWmState(Display* d, Window w) {
    Atom wmState = atom(d, "WM_STATE");
    return !cardinals(d, w, wmState, wmState).empty();
}

// The client window inside a window manager's frame (the one that carries
// WM_STATE), searched a few levels down.
Window clientIn(Display* d, Window w, int depth) {
    if (hasWmState(d, w)) return w;
    if (depth == 0) return 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = count; i-- > 0 && found == 0;) found = clientIn(d, children[i], depth - 1);
        if (children) XFree(children);
    }
    return found;
}

// The user's top-level windows, topmost first. Without a window manager the
// root's children are the windows themselves.
std::vector<Window> topLevelWindows(Display* d) {
    std::vector<Window> result;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return result;
    for (unsigned i = count; i-- > 0;) {
        Window client = clientIn(d, children[i], 2);
        result.push_back(client != 0 ? client : children[i]);
    }
    if (children) XFree(children);
    return result;
}

bool title(Display* d, Window w, std::string& out) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 1024, False, atom(d, "UTF8_STRING"), &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        bool ok = format == 8;
        if (ok) out.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (ok) return true;
    }
    XTextProperty text;
    if (!XGetWMName(d, w, &text) || text.value == nullptr) return false;
    bool ok = false;
    if (text.encoding == XA_STRING || text.encoding == atom(d, "UTF8_STRING")) {
        out.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        ok = true;
    } else {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && n > 0 && list != nullptr) {
            out = list[0];
            ok = true;
        }
        if (list) XFreeStringList(list);
    }
    XFree(text.value);
    return ok;
}

bool className(Display* d, Window w, std::string& out) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    out = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return true;
}

bool exists(Display* d, Window w, XWindowAttributes* attrs = nullptr) {
    XWindowAttributes a;
    if (w == 0 || !XGetWindowAttributes(d, w, &a)) return false;
    if (attrs) *attrs = a;
    return true;
}

void requestActivation(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    Display* d = display();
    if (d == nullptr) return nullptr;
    ErrorTrap trap(d);
    for (Window w : topLevelWindows(d)) {
        std::string text;
        if (lpWindowName != nullptr && !(title(d, w, text) && text == lpWindowName)) continue;
        if (lpClassName != nullptr && !(className(d, w, text) && strcasecmp(text.c_str(), lpClassName) == 0))
            continue;
        return toHandle(w);
    }
    return nullptr;
}

BOOL IsIconic(HWND hWnd) {
    Display* d = display();
    if (d == nullptr || hWnd == nullptr) return FALSE;
    ErrorTrap trap(d);
    Atom wmState = atom(d, "WM_STATE");
    std::vector<long> state = cardinals(d, toWindow(hWnd), wmState, wmState);
    return !state.empty() && state[0] == kIconicState;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Display* d = display();
    if (d == nullptr || hWnd == nullptr) return FALSE;
    ErrorTrap trap(d);
    Window w = toWindow(hWnd);
    XWindowAttributes attrs;
    if (!exists(d, w, &attrs)) return FALSE;
    BOOL wasVisible = attrs.map_state != IsUnmapped;
    switch (nCmdShow) {
    case SW_HIDE:
        XUnmapWindow(d, w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        XIconifyWindow(d, w, XScreenNumberOfScreen(attrs.screen));
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // Mapping an iconic window restores it.
        XMapWindow(d, w);
        break;
    default:
        XMapRaised(d, w);
        requestActivation(d, w);
        break;
    }
    XFlush(d);
    return wasVisible;
}

BOOL BringWindowToTop(HWND hWnd) {
    Display* d = display();
    if (d == nullptr || hWnd == nullptr) return FALSE;
    ErrorTrap trap(d);
    Window w = toWindow(hWnd);
    if (!exists(d, w)) return FALSE;
    XRaiseWindow(d, w);
    requestActivation(d, w);
    XFlush(d);
    return TRUE;
}

HWND GetLastActivePopup(HWND hWnd) {
    Display* d = display();
    if (d == nullptr || hWnd == nullptr) return hWnd;
    ErrorTrap trap(d);
    Window owner = toWindow(hWnd);
    for (Window w : topLevelWindows(d)) {
        Window transientFor = 0;
        XWindowAttributes attrs;
        if (w != owner && XGetTransientForHint(d, w, &transientFor) && transientFor == owner &&
            exists(d, w, &attrs) && attrs.map_state == IsViewable)
            return toHandle(w);
    }
    return hWnd;
}

}  // namespace desktop
