/*
 * Opens a help file in the desktop's opener. The opener is found by searching PATH, and the file's
 * resolved absolute path, with any topic as its fragment, is passed to it as one percent-encoded
 * file URL. The opener is spawned in a session of its own, and a detached thread waits on it.
 * HtmlHelpA splits "file::topic>window" and chooses the topic by command, while WinHelpA passes
 * its whole string as the file. The HWND returned stands for the child's process id, not for a
 * window.
 */
#include "win32/help.h"

#include "win32/errors.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The desktop's opener: it picks the viewer the user has for the file type.
constexpr const char* kOpener = "xdg-open";

// Tries each PATH entry in order and returns the first regular, executable file named program, or
// an empty string. Empty entries are skipped: "/a::/b" tries "/a" and "/b" only. With PATH unset,
// a fixed list is searched.
std::string findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that the entry after the last colon is visited; start = end + 1 then
    // passes size and ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + program;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Percent-encoding for a URL: letters, digits, "-._~" and "/" stay.
std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Each other byte becomes two hex digits, high half first: a space (0x20) becomes
            // "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Starts the viewer without waiting for it. A thread of its own collects
// the viewer's exit so that no finished child is left behind.
bool startViewer(const std::string& viewer, const std::string& argument, pid_t& pid) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // The child gets an empty signal mask, and these four signals at their default action, so
    // whatever this process blocks or ignores is not inherited by the viewer.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own session: the viewer outlives this program and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    // Standard input is /dev/null, so the viewer never reads this program's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::string arg0 = kOpener;
    std::string arg1 = argument;
    // posix_spawn takes non-const char pointers, so the arguments are copied into local strings
    // whose data() is writable.
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    int rc = posix_spawn(&pid, viewer.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    try {
        // Retries the wait when a signal interrupts it, so the finished child is reaped; a failure
        // to create the thread is swallowed and the start still counts.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread: the viewer is collected as soon as this process ends.
    }
    return true;
}

// realpath gives an absolute path with links resolved; only an existing regular file goes on. A
// missing file sets ERROR_FILE_NOT_FOUND, and no opener or a failed spawn sets
// ERROR_NO_ASSOCIATION.
HWND openHelp(const std::string& file, const std::string& topic) {
    char resolved[PATH_MAX];
    struct stat st;
    if (file.empty() || ::realpath(file.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string viewer = findOnPath(kOpener);
    if (viewer.empty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return nullptr;
    }
    std::string url = "file://" + encode(resolved);
    if (!topic.empty()) url += "#" + encode(topic);
    pid_t pid = 0;
    if (!startViewer(viewer, url, pid)) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HWND>(static_cast<intptr_t>(pid));
}

}  // namespace

HWND HtmlHelpA(HWND, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    // Any other command fails with ERROR_INVALID_PARAMETER before the file is looked at.
    switch (uCommand) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TOC:
    case HH_DISPLAY_INDEX:
    case HH_DISPLAY_SEARCH:
    case HH_HELP_CONTEXT:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (pszFile == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // "file[::topic][>window]"; the window name has no meaning here.
    std::string spec = pszFile;
    std::string file = spec, topic;
    // "h.chm::/t.htm>main" gives file "h.chm" and topic "/t.htm"; without "::", "h.chm>main" gives
    // file "h.chm".
    size_t sep = spec.find("::");
    if (sep != std::string::npos) {
        file = spec.substr(0, sep);
        topic = spec.substr(sep + 2);
        size_t window = topic.rfind('>');
        if (window != std::string::npos) topic.erase(window);
    } else {
        size_t window = spec.rfind('>');
        if (window != std::string::npos) file = spec.substr(0, window);
    }
    // A nonzero dwData replaces the topic for HH_DISPLAY_TOPIC; every other command drops the
    // topic, so the URL has no fragment.
    if (uCommand == HH_DISPLAY_TOPIC && dwData != 0) topic = reinterpret_cast<const char*>(dwData);
    else if (uCommand != HH_DISPLAY_TOPIC) topic.clear();
    return openHelp(file, topic);
}

BOOL WinHelpA(HWND, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR) {
    // HELP_QUIT returns TRUE before the path is checked, even when it is null.
    if (uCommand == HELP_QUIT) return TRUE;
    if (lpszHelp == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Every other command opens the file with no topic; dwData is not used.
    return openHelp(lpszHelp, std::string()) != nullptr;
}
