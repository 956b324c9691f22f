#include "win32/mutex.h"

#include "win32/errors.h"
#include "win32/fdhandle.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can enter: it must be ours, a real folder and
// closed to everybody else, or the lock files in it could be tampered with.
bool isPrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(path);
}

// The folder of the lock files: in the user's runtime folder when there is
// one, else in /tmp under the user's id.
std::string lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && isPrivateFolder(runtime)) {
        std::string dir = std::string(runtime) + "/named-mutexes";
        if (ensurePrivateFolder(dir)) return dir;
    }
    std::string dir = "/tmp/named-mutexes-" + std::to_string(::geteuid());
    return ensurePrivateFolder(dir) ? dir : std::string();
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
    std::string dir = lockFolder();
    if (dir.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::string path = dir + "/" + fileNameFor(lpName);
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
    SetLastError(ERROR_SUCCESS);
    return win32_detail::HandleFromFd(fd);
}
