#include "win32/userfolder.h"

#include "win32/errors.h"
#include "win32/filereplace.h"
#include "win32/module.h"

#include <cerrno>
#include <climits>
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

namespace {

// Why a folder could not be made, as the platform says it.
BOOL folderFailure(int error) {
    SetLastError(error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return FALSE;
}

// Walks path (a folder) one part at a time from the folder it starts in,
// making each folder that is not there yet (closed to other users). Each
// part is looked at without following a link; a link is followed only as
// the file writer follows one (win32/filereplace.h): not a link of another
// user's in a folder that is both sticky and writable by everyone. path is
// worked on in place; nothing is allocated.
BOOL makeFolders(char (&path)[4096]) {
    int dir = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return folderFailure(errno);
    size_t at = 0;
    int links = 0;
    for (;;) {
        while (path[at] == '/') ++at;
        if (path[at] == '\0') break;
        char name[NAME_MAX + 1];
        size_t end = at;
        while (path[end] != '\0' && path[end] != '/') ++end;
        if (end - at > NAME_MAX) {
            ::close(dir);
            return folderFailure(ENAMETOOLONG);
        }
        std::memcpy(name, path + at, end - at);
        name[end - at] = '\0';
        at = end;
        if (std::strcmp(name, ".") == 0) continue;

        int fd = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(dir);
                return folderFailure(error);
            }
            fd = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            ::close(dir);
            return folderFailure(error);
        }
        if (S_ISLNK(st.st_mode)) {
            // Its target takes its place in what is left of the path.
            struct stat folder;
            char target[4096];
            ssize_t n = -1;
            int error = ELOOP;
            if (++links <= 40) {
                if (::fstat(dir, &folder) != 0) {
                    error = errno;
                } else if (!filereplace::MayFollowLink(st, folder)) {
                    error = EACCES;
                } else {
                    n = ::readlinkat(fd, "", target, sizeof target);
                    error = n < 0 ? errno : ENAMETOOLONG;
                }
            }
            ::close(fd);
            const size_t tail = std::strlen(path + at);
            if (n <= 0 || static_cast<size_t>(n) + tail >= sizeof path) {
                ::close(dir);
                return folderFailure(n == 0 ? ENOENT : error);
            }
            std::memmove(path + n, path + at, tail + 1);
            std::memcpy(path, target, static_cast<size_t>(n));
            at = 0;
            if (target[0] == '/') {
                ::close(dir);
                dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (dir < 0) return folderFailure(errno);
            }
            continue;
        }
        ::close(dir);
        dir = fd;
        if (!S_ISDIR(st.st_mode)) {
            ::close(dir);
            return folderFailure(ENOTDIR);
        }
    }
    ::close(dir);
    return TRUE;
}

}  // namespace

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
    return makeFolders(path);
}
