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

// Holds the choice lock of each folder (a lock on the folder itself) until
// destroyed; taken in the folders' order, so that two processes never wait
// for each other.
class ChoiceLocks {
public:
    explicit ChoiceLocks(const std::vector<std::string>& folders) {
        for (const std::string& dir : folders) {
            int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                ok_ = false;
                gone_ = errno == ENOENT;
                return;
            }
            fds_.push_back(fd);
            int rc;
            do {
                rc = ::flock(fd, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                ok_ = false;
                return;
            }
        }
    }
    ~ChoiceLocks() {
        for (int fd : fds_) ::close(fd);  // closing lets go of the lock
    }
    bool ok() const { return ok_; }
    // A folder was removed after it was listed.
    bool gone() const { return gone_; }

private:
    std::vector<int> fds_;
    bool ok_ = true;
    bool gone_ = false;
};

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || *lpName == '\0') {
        // Only named mutexes are needed: they are what other processes see.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string file = fileNameFor(lpName);
    // Processes that start together may each make a folder of their own
    // (when the plain name is taken by another user), and a later process
    // may find the plain name free again: the lock can be held in any of
    // the user's folders. Whether a process is the first is therefore
    // decided while it holds the choice lock of every folder there is, so
    // that no two processes decide at once over folders they share: it
    // looks for the lock held in any folder, and takes it in the first one
    // when there is none. A folder made in the meantime (the list differs
    // once the locks are held) starts the choice over; folders are made
    // only while there is none of ours, or under the plain name, so this
    // ends.
    for (;;) {
        std::vector<std::string> folders;
        if (!lockFolders(folders)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        ChoiceLocks choice(folders);
        if (choice.gone()) continue;
        if (!choice.ok()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        std::vector<std::string> now;
        if (!lockFolders(now) || now != folders) continue;

        bool held = false;
        for (const std::string& dir : folders) held = held || heldElsewhere(dir + "/" + file);
        // Not inherited: a program started by this one must not keep the
        // mutex alive after this process has ended.
        const std::string path = folders.front() + "/" + file;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (held) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return win32_detail::HandleFromFd(fd);
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // Held after all, by a process that took it without the choice
            // locks.
            bool busy = errno == EWOULDBLOCK;
            if (!busy) ::close(fd);
            SetLastError(busy ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
            return busy ? win32_detail::HandleFromFd(fd) : nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return win32_detail::HandleFromFd(fd);
    }
}
