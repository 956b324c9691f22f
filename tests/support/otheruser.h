// Acting as other users on a shared machine, for tests that run as root:
// numeric user and group ids that no account on the machine has, and a way
// to run a piece of the test in a child process as one of them.
#pragma once
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace otheruser {

// The user who writes (with a group of the same number), another user of
// the machine (likewise), and a group that neither of them is in.
constexpr uid_t kUser = 64101;
constexpr uid_t kOther = 64102;
constexpr gid_t kForeignGroup = 64103;

// Runs fn in a child process as user uid (its group gid, no supplementary
// groups; real, effective and saved ids all changed) and returns the text
// fn returned, or a text that says how the child failed. fn must not use
// the test framework's assertions: what it finds goes into its text.
inline std::string RunAs(uid_t uid, gid_t gid, const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(3);
        std::string text = fn();
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(4);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3) return "child could not become user " + std::to_string(uid);
    if (WEXITSTATUS(status) != 0) return "child failed with " + std::to_string(WEXITSTATUS(status));
    return text;
}

inline std::string RunAs(uid_t uid, const std::function<std::string()>& fn) { return RunAs(uid, uid, fn); }

// A symbolic link at path to target, owned by uid.
inline bool MakeLink(const std::string& target, const std::string& path, uid_t uid) {
    return symlink(target.c_str(), path.c_str()) == 0 && lchown(path.c_str(), uid, uid) == 0;
}

// A folder at path with the given owner and mode (chmod after chown, so
// that the sticky bit stays).
inline bool MakeFolder(const std::string& path, uid_t uid, mode_t mode) {
    return (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && chown(path.c_str(), uid, uid) == 0 &&
           chmod(path.c_str(), mode) == 0;
}

}  // namespace otheruser
