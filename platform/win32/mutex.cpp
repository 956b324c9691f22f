#include "win32/mutex.h"

#include "win32/errors.h"
#include "win32/fdhandle.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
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

// The folders of the lock files, in the order they are searched; locks are
// taken in the first. False when there is none.
// - In the user's runtime folder when there is one: "named-mutexes" there,
//   only.
// - Otherwise in /tmp, which every user may write: "named-mutexes-<uid>",
//   and every "named-mutexes-<uid>.<random>" that is a private folder of
//   ours. Another user may take the plain name first (or leave something
//   else under it); then the locks go into such a folder of ours, made with
//   an unpredictable name when there is none. Nobody else can make a folder
//   that belongs to us, so what is searched is ours alone.
bool lockFolders(std::vector<std::string>& folders) {
    folders.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && isPrivateFolder(runtime)) {
        std::string dir = std::string(runtime) + "/named-mutexes";
        if (ensurePrivateFolder(dir)) {
            folders.push_back(dir);
            return true;
        }
    }
    const std::string base = "/tmp";
    const std::string prefix = "named-mutexes-" + std::to_string(::geteuid());
    const std::string plain = base + "/" + prefix;
    if (ensurePrivateFolder(plain)) folders.push_back(plain);
    std::vector<std::string> others;
    if (DIR* d = ::opendir(base.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 || e->d_name[prefix.size()] != '.')
                continue;
            std::string dir = base + "/" + e->d_name;
            if (isPrivateFolder(dir)) others.push_back(dir);
        }
        ::closedir(d);
    }
    std::sort(others.begin(), others.end());
    folders.insert(folders.end(), others.begin(), others.end());
    if (folders.empty()) {
        std::string made = plain + ".XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) return false;
        ::chmod(made.c_str(), 0700);
        if (!isPrivateFolder(made)) return false;
        folders.push_back(made);
    }
    return true;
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
