#include "win32/mutex.h"

#include "win32/errors.h"
#include "win32/fdhandle.h"
#include "win32/privatefolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders of the lock files, in the order they are searched; locks are
// taken in the first. False when there is none.
// - In the user's runtime folder when there is one: "named-mutexes" there,
//   only.
// - Otherwise in /tmp, which every user may write: "named-mutexes-<uid>" and
//   the private folders of ours beside it (privatefolder::Find).
bool lockFolders(std::vector<std::string>& folders) {
    folders.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && privatefolder::IsPrivate(runtime)) {
        std::string dir = std::string(runtime) + "/named-mutexes";
        if (privatefolder::Make(dir)) {
            folders.push_back(dir);
            return true;
        }
    }
    return privatefolder::Find("/tmp", "named-mutexes-" + std::to_string(::geteuid()), true, folders);
}

// True when another handle holds the lock file at path.
bool heldElsewhere(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Any name becomes one file name: characters other than letters, digits,
// '-', '_' and a '.' that does not lead are written as %XX.
std::string fileNameFor(const char* name) {
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && p != name);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || *lpName == '\0') {
        // Only named mutexes are needed: they are what other processes see.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::string> folders;
    if (!lockFolders(folders)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string file = fileNameFor(lpName);
    std::string path = folders.front() + "/" + file;
    // Not inherited: a program started by this one must not keep the mutex
    // alive after this process has ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
        return win32_detail::HandleFromFd(fd);
    }
    // A process that started while the folders were others (the plain name
    // was taken, or free again) holds its lock in another folder of ours.
    // Looked at only now that ours is held: of two processes that start
    // together, at least the later one sees the other.
    for (size_t i = 1; i < folders.size(); ++i) {
        if (heldElsewhere(folders[i] + "/" + file)) {
            ::flock(fd, LOCK_UN);
            SetLastError(ERROR_ALREADY_EXISTS);
            return win32_detail::HandleFromFd(fd);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return win32_detail::HandleFromFd(fd);
}
