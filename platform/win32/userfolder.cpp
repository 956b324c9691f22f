#include "win32/userfolder.h"

#include "win32/errors.h"
#include "win32/module.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program file's path; empty when it cannot be told.
std::string programPath() {
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    return std::string(path, n);
}

// The user's home folder: $HOME, else the user database's entry.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

}  // namespace

BOOL IsProgramFolderWritable() {
    std::string path = programPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return TRUE;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? TRUE : FALSE;
}

DWORD GetUserFilePathA(UINT nFolder, LPCSTR lpFileName, LPSTR lpPath, DWORD nSize) {
    if (lpFileName == nullptr || *lpFileName == '\0' || std::strchr(lpFileName, '/') != nullptr || lpPath == nullptr ||
        (nFolder != USERFOLDER_SETTINGS && nFolder != USERFOLDER_STATE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string program = programPath();
    program = program.substr(program.rfind('/') + 1);
    size_t dot = program.rfind('.');
    if (dot != std::string::npos && dot > 0) program.resize(dot);
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const char* var = std::getenv(nFolder == USERFOLDER_SETTINGS ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME");
    std::string base;
    if (var != nullptr && var[0] == '/') {
        base = var;
    } else {
        std::string home = homeFolder();
        if (home.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        base = home + (nFolder == USERFOLDER_SETTINGS ? "/.config" : "/.local/state");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string path = base + "/" + program + "/" + lpFileName;
    if (path.size() >= nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpPath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL CreateFolderForFileA(LPCSTR lpPath) {
    char path[4096];
    size_t len = lpPath != nullptr ? std::strlen(lpPath) : 0;
    if (len == 0 || len >= sizeof path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::memcpy(path, lpPath, len + 1);
    char* last = std::strrchr(path, '/');
    if (last == nullptr || last == path) return TRUE;  // the current folder, or the root
    *last = '\0';
    // Each folder along the path in turn, from the top.
    for (char* p = path + 1;; ++p) {
        if (*p != '/' && *p != '\0') continue;
        char c = *p;
        *p = '\0';
        if (::mkdir(path, 0700) != 0 && errno != EEXIST) {
            SetLastError(errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED
                                                                               : ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        *p = c;
        if (c == '\0') break;
    }
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
