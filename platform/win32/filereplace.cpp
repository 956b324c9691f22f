#include "win32/filereplace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filereplace {

namespace {

// The most symbolic links one path may pass through, as the system counts.
constexpr int kMaxLinks = 40;

// Puts the parts of text in front of parts, in order. A text that ends in
// "/" names a folder: its last part is ".".
void prependParts(const std::string& text, std::deque<std::string>& parts) {
    std::deque<std::string> front;
    size_t at = 0;
    while (at < text.size()) {
        size_t slash = text.find('/', at);
        if (slash == std::string::npos) slash = text.size();
        if (slash > at) front.push_back(text.substr(at, slash - at));
        at = slash + 1;
    }
    if (!text.empty() && text.back() == '/') front.push_back(".");
    parts.insert(parts.begin(), front.begin(), front.end());
}

// The path of name in a folder, as a message shows it.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Whether a new file could not be made because the folder takes none from
// this user (its permissions, a read-only mount), as opposed to a passing
// want of room or handles.
bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void closeQuietly(int fd) {
    if (fd >= 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
}

}  // namespace

mode_t CurrentUmask() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 077;
    char text[4096];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 077;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) return 077;
    unsigned mask = 0;
    if (std::sscanf(line + 7, "%o", &mask) != 1) return 077;
    return static_cast<mode_t>(mask & 0777);
}

Replacement::~Replacement() { Abandon(); }

bool Replacement::Fail(Failure::Kind kind, int error, const std::string& path) {
    Abandon();
    m_failure.kind = kind;
    m_failure.error = error;
    m_failure.path = path;
    return false;
}

void Replacement::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_dir >= 0) ::close(m_dir);
    m_dir = -1;
    m_temp.clear();
    m_unnamed = false;
}

void Replacement::Abandon() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlinkat(m_dir, m_temp.c_str(), 0);
    Close();
    m_existed = false;
}

// A name of its own for the new file beside the name: a dot, the name
// (cut short), a dot and six random characters. False with errno set.
bool Replacement::TempName(std::string& name) const {
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    name = "." + m_name.substr(0, 200) + ".";
    for (unsigned char b : bytes) name += "abcdefghijklmnopqrstuvwxyz0123456789-_"[b % 38];
    return true;
}

// A new file in the folder, private to this user, kept open in m_fd; false
// with errno set. Where the file system allows it, the file has no name
// until it is complete (LinkIn), so that a process killed while writing it
// leaves nothing behind; elsewhere it has a name of its own from the start.
bool Replacement::OpenNewFile() {
    // The unnamed file is linked in through its entry in /proc (which
    // needs no privilege); without one, only a named file will do.
    if (::access("/proc/self/fd", X_OK) == 0) {
        int fd = ::openat(m_dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_unnamed = true;
            return true;
        }
        // The file system makes no unnamed files (EOPNOTSUPP), the system
        // does not know them (EISDIR, EINVAL), or the folder refuses one with
        // an answer of its own (/proc says EPERM where a name gets ENOENT):
        // a named file gets the answer that counts.
    }
    for (int tries = 0; tries < 100; ++tries) {
        std::string name;
        if (!TempName(name)) return false;
        int fd = ::openat(m_dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Gives the complete unnamed file a name of its own beside the name, from
// which it is renamed over the name (a file cannot be linked over another).
// False with errno set.
bool Replacement::LinkIn() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name;
        if (!TempName(name)) return false;
        if (::linkat(AT_FDCWD, self.c_str(), m_dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temp = name;
            m_unnamed = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

namespace {

// Where a path leads, found one part at a time from the folder it starts in.
struct Walk {
    int dir = -1;        // the folder that holds the last name (O_PATH); the caller closes it
    std::string name;    // the last name
    std::string shown;   // the path of that name, as a message shows it
    bool exists = false; // the name holds something (never a link), whose status is st
    struct stat st {};
};

Failure failure(Failure::Kind kind, int error, const std::string& path) {
    Failure f;
    f.kind = kind;
    f.error = error;
    f.path = path;
    return f;
}

// Follows the links on the way only where MayFollowLink allows it; each part is
// opened without following a link, so that what is checked is what is used.
// A failure's kind is none when the walk found its way.
Failure walkPath(const std::string& path, Walk& walk) {
    if (path.empty()) return failure(Failure::system, ENOENT, path);
    const bool absolute = path[0] == '/';
    walk.dir = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (walk.dir < 0) return failure(Failure::system, errno, path);
    std::string shownFolder = absolute ? "/" : "";
    std::deque<std::string> parts;
    prependParts(path, parts);
    int links = 0;

    while (!parts.empty()) {
        const std::string name = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (name == "." && !last) continue;
        if (last && (name == "." || name == "..")) return failure(Failure::system, EISDIR, path);
        const std::string shown = joined(shownFolder, name);

        int fd = ::openat(walk.dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && last) {
            walk.name = name;
            walk.shown = shown;
            return Failure();
        }
        if (fd < 0) return failure(errno == ENOENT ? Failure::missingFolder : Failure::system, errno, path);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            closeQuietly(fd);
            return failure(Failure::system, errno, path);
        }

        if (S_ISLNK(st.st_mode)) {
            struct stat folder;
            if (++links > kMaxLinks) {
                ::close(fd);
                return failure(Failure::system, ELOOP, path);
            }
            if (::fstat(walk.dir, &folder) != 0) {
                closeQuietly(fd);
                return failure(Failure::system, errno, path);
            }
            if (!MayFollowLink(st, folder)) {
                ::close(fd);
                return failure(Failure::linkNotFollowed, EACCES, shown);
            }
            char target[PATH_MAX];
            ssize_t n = ::readlinkat(fd, "", target, sizeof target);
            closeQuietly(fd);
            if (n < 0) return failure(Failure::system, errno, path);
            if (n == 0) return failure(Failure::system, ENOENT, path);
            if (static_cast<size_t>(n) >= sizeof target) return failure(Failure::system, ENAMETOOLONG, path);
            const std::string text(target, static_cast<size_t>(n));
            if (text[0] == '/') {
                int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0) return failure(Failure::system, errno, path);
                ::close(walk.dir);
                walk.dir = root;
                shownFolder = "/";
            }
            prependParts(text, parts);
            continue;
        }

        if (!last) {
            if (!S_ISDIR(st.st_mode)) {
                ::close(fd);
                return failure(Failure::system, ENOTDIR, path);
            }
            ::close(walk.dir);
            walk.dir = fd;
            shownFolder = shown;
            continue;
        }
        ::close(fd);
        walk.name = name;
        walk.shown = shown;
        walk.exists = true;
        walk.st = st;
        return Failure();
    }
    return failure(Failure::system, EISDIR, path);
}

// The system's guard for shared folders (fs.protected_regular and
// fs.protected_fifos) as it stands for a plain create: in a folder that is
// both sticky and writable by everyone, a file or pipe that belongs neither
// to this user nor to the folder's owner is not opened for writing, so that
// another user cannot set one up to receive what is written.
bool mayWriteInto(const struct stat& file, const struct stat& folder) {
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return true;
    return MayFollowLink(file, folder);
}

}  // namespace

int OpenToRead(const std::string& path, Failure& result) {
    Walk walk;
    result = walkPath(path, walk);
    int fd = -1;
    if (result.kind == Failure::none && !walk.exists) {
        result = failure(Failure::system, ENOENT, path);
    } else if (result.kind == Failure::none) {
        fd = ::openat(walk.dir, walk.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) result = failure(Failure::system, errno, path);
    }
    closeQuietly(walk.dir);
    return fd;
}

bool Replacement::Open(const std::string& path) {
    Abandon();
    m_failure = Failure();
    m_inPlace = false;
    m_path = path;
    Walk walk;
    const Failure found = walkPath(path, walk);
    m_dir = walk.dir;
    if (found.kind != Failure::none) return Fail(found.kind, found.error, found.path);
    m_name = walk.name;

    int fd = -1;
    if (walk.exists) {
        // What the name holds is weighed before it is opened (opening a
        // pipe is seen at its other end), and again once it is open.
        struct stat folder;
        if (::fstat(m_dir, &folder) != 0) return Fail(Failure::system, errno, path);
        if (!mayWriteInto(walk.st, folder)) return Fail(Failure::system, EACCES, walk.shown);
        // Opened without waiting: a pipe without a reader fails at once
        // rather than hang.
        fd = ::openat(m_dir, m_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) return Fail(Failure::system, errno, path);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            closeQuietly(fd);
            return Fail(Failure::system, errno, path);
        }
        if (fd >= 0 && !mayWriteInto(st, folder)) {
            ::close(fd);
            return Fail(Failure::system, EACCES, walk.shown);
        }
        if (fd >= 0) return OpenExisting(fd, st);
    }
    // The name holds nothing (or no longer does).
    if (!OpenNewFile()) return Fail(Failure::system, errno, path);
    return true;
}

// fd: the existing file, opened for writing; st: its status.
bool Replacement::OpenExisting(int fd, const struct stat& st) {
    // It was opened without waiting; its writes may wait.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(st.st_mode)) {
        // A device or a pipe is written as it is.
        m_fd = fd;
        m_inPlace = true;
        return true;
    }
    // No write permission for anyone is the platform's read-only file.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return Fail(Failure::system, EACCES, m_path);
    }
    m_existed = true;
    m_mode = st.st_mode & 07777 & ~(S_ISUID | S_ISGID);
    if (st.st_nlink <= 1) {
        if (OpenNewFile()) {
            struct stat own;
            if (::fstat(m_fd, &own) == 0 &&
                ((own.st_uid == st.st_uid && own.st_gid == st.st_gid) || ::fchown(m_fd, st.st_uid, st.st_gid) == 0)) {
                ::close(fd);
                return true;
            }
            // The new file cannot have the old one's owner and group.
            ::close(m_fd);
            m_fd = -1;
            if (!m_temp.empty()) ::unlinkat(m_dir, m_temp.c_str(), 0);
            m_temp.clear();
            m_unnamed = false;
        } else if (!folderRefuses(errno)) {
            // A full disk, no free handle and the like: writing in place
            // would cost the old file, so nothing is written.
            const int error = errno;
            ::close(fd);
            return Fail(Failure::system, error, m_path);
        }
    }
    // In place: the file itself is emptied and written.
    if (::ftruncate(fd, 0) != 0) {
        closeQuietly(fd);
        return Fail(Failure::system, errno, m_path);
    }
    if (st.st_mode & (S_ISUID | S_ISGID)) (void)::fchmod(fd, m_mode);
    m_fd = fd;
    m_inPlace = true;
    return true;
}

bool Replacement::Commit() {
    if (m_fd < 0) return Fail(Failure::system, EBADF, m_path);
    if (m_inPlace) {
        // Pipes and character devices cannot be synced; that is no error.
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(Failure::system, errno, m_path);
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) return Fail(Failure::system, errno, m_path);
        Close();
        return true;
    }
    const mode_t mode = m_existed ? m_mode : (0666 & ~CurrentUmask());
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) return Fail(Failure::system, errno, m_path);
    if (m_unnamed && !LinkIn()) return Fail(Failure::system, errno, m_path);
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return Fail(Failure::system, errno, m_path);
    if (::renameat(m_dir, m_temp.c_str(), m_dir, m_name.c_str()) != 0) return Fail(Failure::system, errno, m_path);
    m_temp.clear();
    // The new name lives in the folder's entries.
    int folder = ::openat(m_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    Close();
    return true;
}

}  // namespace filereplace
