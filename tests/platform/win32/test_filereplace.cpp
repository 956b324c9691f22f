// Writing a file anew over what its name holds, as a user of a shared
// machine: which links are followed (against a model of the system's guard
// for shared folders, over every kind of folder and owner), chains and
// loops of links, and the umask that another thread sees meanwhile; on a
// full file system, the old file stays as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "../../support/otheruser.h"
#include "../../support/umaskwatch.h"
#include "../afx/tempdir.h"
#include "win32/errors.h"
#include "win32/filereplace.h"
#include "win32/userfolder.h"

namespace {

using namespace otheruser;

// What writing text to path came to, as a text a test can compare: "ok",
// "ok in place", "link not followed: <link>", "missing folder: <path>" or
// "<error text>: <path>".
std::string Write(const std::string& path, const std::string& text) {
    filereplace::Replacement file;
    bool ok = file.Open(path);
    if (ok) {
        if (::write(file.Fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            const int error = errno;
            file.Abandon();
            return std::string(std::strerror(error)) + ": " + path;
        }
        ok = file.Commit();
    }
    if (ok) return file.InPlace() ? "ok in place" : "ok";
    const filereplace::Failure& f = file.GetFailure();
    switch (f.kind) {
    case filereplace::Failure::linkNotFollowed: return "link not followed: " + f.path;
    case filereplace::Failure::missingFolder: return "missing folder: " + f.path;
    default: return std::string(std::strerror(f.error)) + ": " + f.path;
    }
}

class FileReplaceTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
        // Every user may pass through the test's folder.
        ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
        // The writing user's own folder and private file.
        ASSERT_TRUE(MakeFolder(Path("home"), kUser, 0700));
        Spit(Path("home/secret"), "the user's own\n");
        ASSERT_EQ(chown(Path("home/secret").c_str(), kUser, kUser), 0);
        ASSERT_EQ(chmod(Path("home/secret").c_str(), 0600), 0);
    }
    std::string WriteAsUser(const std::string& path) {
        return RunAs(kUser, [&] { return Write(path, "new\n"); });
    }
};

// A link is followed exactly where the system's guard would follow it: the
// folder is not both sticky and writable by everyone, or the link belongs
// to the user or to the folder's owner. Any other is refused, naming it, and
// nothing changes.
TEST_F(FileReplaceTest, LinksAreFollowedOnlyWhereTheSharedFolderGuardWould) {
    const mode_t modes[] = {0755, 0777, 01755, 01775, 01777, 01773};
    const uid_t owners[] = {0, kUser, kOther};
    for (mode_t mode : modes) {
        for (uid_t folderOwner : owners) {
            for (uid_t linkOwner : owners) {
                SCOPED_TRACE("folder " + std::to_string(mode) + " of " + std::to_string(folderOwner) + ", link of " +
                             std::to_string(linkOwner));
                // The model: the guard's rule as the system documents it.
                const bool shared = (mode & S_ISVTX) && (mode & S_IWOTH);
                const bool follows = !shared || linkOwner == kUser || linkOwner == folderOwner;

                std::filesystem::remove_all(Path("shared"));
                ASSERT_TRUE(MakeFolder(Path("shared"), folderOwner, mode));
                ASSERT_TRUE(MakeLink(Path("home/secret"), Path("shared/out.las"), linkOwner));
                Spit(Path("home/secret"), "the user's own\n");

                const std::string result = WriteAsUser(Path("shared/out.las"));
                EXPECT_EQ(result, follows ? "ok" : "link not followed: " + Path("shared/out.las"));
                EXPECT_EQ(Slurp(Path("home/secret")), follows ? "new\n" : "the user's own\n");
                EXPECT_TRUE(std::filesystem::is_symlink(Path("shared/out.las")));
                struct stat st{};
                ASSERT_EQ(stat(Path("home/secret").c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                EXPECT_EQ(st.st_uid, kUser);
                // Nothing else was made anywhere.
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("shared")),
                                        std::filesystem::directory_iterator()), 1);
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("home")),
                                        std::filesystem::directory_iterator()), 1);
            }
        }
    }
}

// The rule holds for every link of a chain and for a folder on the way; a
// chain that comes back to itself is a loop of links.
TEST_F(FileReplaceTest, ChainsFoldersOnTheWayAndLoops) {
    ASSERT_TRUE(MakeFolder(Path("shared"), 0, 01777));
    ASSERT_TRUE(MakeLink(Path("home/secret"), Path("shared/planted"), kOther));
    ASSERT_TRUE(MakeLink(Path("shared/planted"), Path("home/mine.las"), kUser));
    ASSERT_TRUE(MakeLink(Path("home"), Path("shared/dir"), kOther));
    ASSERT_TRUE(MakeLink("b", Path("home/a"), kUser));
    ASSERT_TRUE(MakeLink("a", Path("home/b"), kUser));
    ASSERT_TRUE(MakeLink("self", Path("home/self"), kUser));
    ASSERT_TRUE(MakeLink("../home/secret", Path("shared/own"), kUser));
    struct Case {
        std::string path;
        std::string result;
        std::string secret;
    } cases[] = {
        {Path("home/mine.las"), "link not followed: " + Path("shared/planted"), "the user's own\n"},
        {Path("shared/dir/secret"), "link not followed: " + Path("shared/dir"), "the user's own\n"},
        {Path("home/a"), std::string(std::strerror(ELOOP)) + ": " + Path("home/a"), "the user's own\n"},
        {Path("home/self"), std::string(std::strerror(ELOOP)) + ": " + Path("home/self"), "the user's own\n"},
        {Path("nowhere/x.las"), "missing folder: " + Path("nowhere/x.las"), "the user's own\n"},
        {Path("home/secret/"), std::string(std::strerror(ENOTDIR)) + ": " + Path("home/secret/"), "the user's own\n"},
        // The user's own link in the shared folder, with a relative path.
        {Path("shared/own"), "ok", "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WriteAsUser(c.path), c.result);
        EXPECT_EQ(Slurp(Path("home/secret")), c.secret);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("home")), std::filesystem::directory_iterator()),
              5);
}

// In a folder that is sticky and writable by everyone, a file or pipe that
// another user made ready there before the write (even one open to all) is
// refused as the system's guard refuses it to a plain create, naming it;
// nothing reaches it. The folder owner's and the user's own files, and
// another user's in a folder without the sticky bit, are written.
TEST_F(FileReplaceTest, AnotherUsersFileOrPipeInASharedFolderIsRefused) {
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t owner;  // of out.las
        bool pipe;
        uid_t writer;
        const char* result;  // "refused": the guard's refusal naming the file
    } cases[] = {
        {"another user's file, written by the user", 01777, 0, kOther, false, kUser, "refused"},
        {"another user's file, written by root", 01777, 0, kOther, false, 0, "refused"},
        {"another user's pipe", 01777, 0, kOther, true, kUser, "refused"},
        {"the user's own file", 01777, 0, kUser, false, kUser, "ok"},
        {"the folder owner's file", 01777, kOther, kOther, false, kUser, "ok in place"},
        {"another user's file in a folder without the sticky bit", 0777, 0, kOther, false, kUser, "ok in place"},
        {"another user's pipe in a folder without the sticky bit", 0777, 0, kOther, true, kUser, "ok in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path("shared/out.las");
        std::filesystem::remove_all(Path("shared"));
        ASSERT_TRUE(MakeFolder(Path("shared"), c.folderOwner, c.folderMode));
        int reader = -1;
        if (c.pipe) {
            ASSERT_EQ(mkfifo(target.c_str(), 0666), 0);
            // A reader waits at the other end.
            reader = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        } else {
            Spit(target, "planted\n");
        }
        ASSERT_EQ(chown(target.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);

        const std::string result = RunAs(c.writer, [&] { return Write(target, "new\n"); });
        const bool refused = std::string(c.result) == "refused";
        EXPECT_EQ(result, refused ? std::string(std::strerror(EACCES)) + ": " + target : c.result);
        std::string received;
        if (c.pipe) {
            char buf[64];
            ssize_t n = read(reader, buf, sizeof buf);
            if (n > 0) received.assign(buf, static_cast<size_t>(n));
            close(reader);
        } else {
            received = Slurp(target);
        }
        EXPECT_EQ(received, refused ? (c.pipe ? "" : "planted\n") : "new\n");
        struct stat st{};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, std::string(c.result) == "ok" ? kUser : c.owner);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("shared")),
                                std::filesystem::directory_iterator()), 1);
    }
}

// A writer killed part-way leaves nothing beside the name: the new file has
// no name until it is complete, and an old file stays as it was.
TEST_F(FileReplaceTest, AWriterKilledPartWayLeavesNothingBehind) {
    int probe = open(m_dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (probe < 0 && errno == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system makes no unnamed files";
    ASSERT_GE(probe, 0) << std::strerror(errno);
    close(probe);
    struct Case {
        const char* name;
        bool old;  // a file stands there before
        int signal;
    } cases[] = {{"over an old file", true, SIGKILL}, {"a new name", false, SIGKILL}, {"terminated", true, SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("out"));
        ASSERT_TRUE(MakeFolder(Path("out"), kUser, 0755));
        const std::string target = Path("out/well.las");
        if (c.old) Spit(target, "the well's last export\n");
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Part of the export is written, then the writer waits to be killed.
            filereplace::Replacement file;
            const std::string part(100000, 'x');
            if (!file.Open(target) || ::write(file.Fd(), part.data(), part.size()) != static_cast<ssize_t>(part.size()))
                _exit(1);
            if (::write(ready[1], "w", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char written = 0;
        ssize_t n;
        while ((n = read(ready[0], &written, 1)) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        EXPECT_EQ(n, 1) << "the writer did not get as far as writing";
        kill(writer, c.signal);
        int status = 0;
        while (waitpid(writer, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);

        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.old ? std::vector<std::string>{"well.las"} : std::vector<std::string>{});
        if (c.old) {
            EXPECT_EQ(Slurp(target), "the well's last export\n");
        }
    }
}

// The folders that lead to a user's settings (along XDG_CONFIG_HOME) are
// made by the same rule: a link that another user left in a shared folder
// on the way is not followed, and nothing is made past it.
TEST_F(FileReplaceTest, FoldersOnTheWayToAFileFollowLinksByTheSameRule) {
    ASSERT_TRUE(MakeFolder(Path("shared"), 0, 01777));
    ASSERT_TRUE(MakeLink(Path("home"), Path("shared/planted"), kOther));
    ASSERT_TRUE(MakeLink(Path("shared/planted"), Path("shared/chain"), kUser));
    ASSERT_TRUE(MakeLink("../home", Path("shared/own"), kUser));
    struct Case {
        const char* path;     // of the file, from the test's folder
        bool made;
        const char* folder;   // where the file's folder is (or would be) made
    } cases[] = {
        {"shared/planted/vexo/HALVERON32.INI", false, "home/vexo"},
        {"shared/chain/cfg/vexo/HALVERON32.INI", false, "home/cfg"},
        {"shared/own/config/vexo/HALVERON32.INI", true, "home/config/vexo"},
        {"shared/fresh/vexo/HALVERON32.INI", true, "shared/fresh/vexo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string result = RunAs(kUser, [&] {
            if (CreateFolderForFileA(Path(c.path).c_str())) return std::string("made");
            return "not made, error " + std::to_string(GetLastError());
        });
        EXPECT_EQ(result, c.made ? "made" : "not made, error " + std::to_string(ERROR_ACCESS_DENIED));
        struct stat st{};
        EXPECT_EQ(lstat(Path(c.folder).c_str(), &st) == 0, c.made);
        if (c.made) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, kUser);
        }
    }
    // The user's home holds only what the user's own link led to.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("home")), std::filesystem::directory_iterator()),
              2);
}

// A new file gets 0666 less the umask; learning the umask never changes it,
// so that files another thread makes meanwhile get the umask they should.
TEST_F(FileReplaceTest, TheUmaskIsReadWithoutChangingIt) {
    for (mode_t mask : {022, 027, 077, 002}) {
        SCOPED_TRACE(mask);
        mode_t old = umask(mask);
        EXPECT_EQ(filereplace::CurrentUmask(), mask);
        std::filesystem::remove(Path("fresh"));
        EXPECT_EQ(Write(Path("fresh"), "x"), "ok");
        umask(old);
        struct stat st{};
        ASSERT_EQ(stat(Path("fresh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }

    // Files of another thread, made the plain way.
    UmaskWatch watch(Path("other"));
    for (int i = 0; i < 20000; ++i) filereplace::CurrentUmask();
    watch.Stop();
    EXPECT_GT(watch.Made(), 0);
    EXPECT_EQ(watch.Wrong(), 0) << "of " << watch.Made() << " files";
}

// A file system of 16 inodes and 64 KiB that a test fills up.
class SmallFileSystemTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        m_mount = Path("small");
        ASSERT_EQ(mkdir(m_mount.c_str(), 0755), 0);
        if (mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=64k,nr_inodes=16") != 0)
            GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno) << ")";
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) {
            EXPECT_EQ(umount(m_mount.c_str()), 0) << std::strerror(errno);
        }
        TempDirTest::TearDown();
    }
    std::string In(const std::string& name) const { return m_mount + "/" + name; }
    // Makes empty files until no inode is left.
    void UseUpInodes() {
        for (int i = 0;; ++i) {
            int fd = ::open(In("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
                return;
            }
            ::close(fd);
        }
    }
    // Writes one file until no block is left.
    void UseUpBlocks() {
        int fd = ::open(In("blocks").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> page(4096, 'x');
        while (::write(fd, page.data(), page.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
        ::close(fd);
    }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_mount),
                                                 std::filesystem::directory_iterator()));
    }

    std::string m_mount;
    bool m_mounted = false;
};

// A full disk, or a process out of file handles, keeps the old file byte for
// byte and says why: only a folder that takes no new files from the user
// has the file written in place.
TEST_F(SmallFileSystemTest, AFullDiskOrNoFreeHandleKeepsTheOldFile) {
    const std::string old = "the well's last export\r\n";
    struct Case {
        const char* name;
        bool noBlock, noInode, noHandle;
        int error;
    } cases[] = {
        {"no inode left", false, true, false, ENOSPC},
        {"no block left", true, false, false, ENOSPC},
        {"neither left", true, true, false, ENOSPC},
        {"no free handle", false, false, true, EMFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(m_mount)) std::filesystem::remove(entry);
        Spit(In("old.las"), old);
        if (c.noBlock) UseUpBlocks();
        if (c.noInode) UseUpInodes();
        const size_t entries = Entries();

        std::string result;
        if (c.noHandle) {
            // Every handle taken but the two that reach the old file.
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
            rlimit low = saved;
            low.rlim_cur = 64;
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
            std::vector<int> taken;
            for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
            for (int i = 0; i < 2 && !taken.empty(); ++i) {
                ::close(taken.back());
                taken.pop_back();
            }
            result = Write(In("old.las"), "the new export\r\n");
            for (int fd : taken) ::close(fd);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        } else {
            result = Write(In("old.las"), "the new export\r\n");
        }
        EXPECT_EQ(result, std::string(std::strerror(c.error)) + ": " + In("old.las"));
        EXPECT_EQ(Slurp(In("old.las")), old);
        EXPECT_EQ(Entries(), entries);
    }
}

}  // namespace
