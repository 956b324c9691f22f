#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "../../support/otheruser.h"
#include "../../support/umaskwatch.h"

#include "afx/app.h"
#include "tempdir.h"

namespace {

class ProfileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        m_path = Path("HALVERON32.INI");
        m_app.m_pszProfileName = _tcsdup(m_path.c_str());
    }
    // Files left in the folder besides the settings file (temporary files).
    size_t OtherFiles() const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename() != "HALVERON32.INI") ++n;
        return n;
    }

    CWinApp m_app;
    std::string m_path;
};

TEST_F(ProfileTest, MissingFileOrEntryGivesTheDefault) {
    EXPECT_EQ(m_app.GetProfileString("General", "Database Name", "none"), CString("none"));
    EXPECT_EQ(m_app.GetProfileString("General", "Database Name"), CString(""));
    EXPECT_EQ(m_app.GetProfileInt("General", "Dynaset", 7), 7u);
    Spit(m_path, "[General]\r\nOther=1\r\n");
    EXPECT_EQ(m_app.GetProfileString("General", "Database Name", "none"), CString("none"));
    EXPECT_EQ(m_app.GetProfileString("Missing", "Other", "d"), CString("d"));
    // The default loses trailing blanks, as the platform's lookup does.
    EXPECT_EQ(m_app.GetProfileString("General", "x", "MICROSOFT JET  "), CString("MICROSOFT JET"));
}

TEST_F(ProfileTest, LookupRules) {
    Spit(m_path,
         "Loose=ignored\r\n"
         "; comment=not a key\r\n"
         "[ General ]\r\n"
         "  Database Name  =  Wells DB  \r\n"
         ";Dynaset=n\r\n"
         "Dynaset=y\r\n"
         "dynaset=second\r\n"
         "Quoted=\"  padded  \"\r\n"
         "Expr=a=b\r\n"
         "Empty=\r\n"
         "[Data Transfer Parameters]\r\n"
         "Database Server=ORACLE\r\n"
         "[general]\r\n"
         "Late=too late\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"general", "DATABASE NAME", "Wells DB"},
        {"GENERAL", "Dynaset", "y"},
        {"General", "Quoted", "  padded  "},
        {"General", "Expr", "a=b"},
        {"General", "Empty", ""},
        {"General", "Loose", "default"},
        {"General", "; comment", "default"},
        {"General", "Late", "default"},  // only the first of two equal sections counts
        {"Data Transfer Parameters", "database server", "ORACLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(m_app.GetProfileString(c.section, c.key, "default"), CString(c.expected));
    }
}

TEST_F(ProfileTest, IntegersReadTheirLeadingDigits) {
    Spit(m_path, "[N]\nplain=42\ntail=17abc\nblank=  9  \nneg=-3\nword=abc\nnone=\n");
    struct Case {
        const char* key;
        UINT expected;
    } cases[] = {
        {"plain", 42}, {"tail", 17}, {"blank", 9}, {"neg", static_cast<UINT>(-3)},
        {"word", 5},   {"none", 5},  {"missing", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(m_app.GetProfileInt("N", c.key, 5), c.expected);
    }
}

TEST_F(ProfileTest, WritingCreatesFileSectionAndKeyWithCrLf) {
    EXPECT_TRUE(m_app.WriteProfileString("General", "Printer Settings Path", "/opt/vexo"));
    EXPECT_EQ(Slurp(m_path), "[General]\r\nPrinter Settings Path=/opt/vexo\r\n");
    EXPECT_TRUE(m_app.WriteProfileInt("General", "Dynaset", -12));
    EXPECT_TRUE(m_app.WriteProfileString("Data Transfer Parameters", "Database Server", "SYBASE"));
    EXPECT_EQ(Slurp(m_path),
              "[General]\r\nPrinter Settings Path=/opt/vexo\r\nDynaset=-12\r\n"
              "[Data Transfer Parameters]\r\nDatabase Server=SYBASE\r\n");
    EXPECT_EQ(m_app.GetProfileInt("General", "Dynaset", 0), static_cast<UINT>(-12));
    EXPECT_EQ(OtherFiles(), 0u);
}

TEST_F(ProfileTest, WritingKeepsEveryOtherLine) {
    Spit(m_path,
         "; settings\r\n"
         "[General]\r\n"
         "Database Name=old\r\n"
         "; keep me\r\n"
         "CursorLib=y\r\n"
         "\r\n"
         "[Other]\r\n"
         "x=1");
    EXPECT_TRUE(m_app.WriteProfileString("general", "DATABASE NAME", "new"));
    EXPECT_TRUE(m_app.WriteProfileString("General", "Backup Database", "n"));
    EXPECT_TRUE(m_app.WriteProfileString("Other", "y", "2"));
    EXPECT_EQ(Slurp(m_path),
              "; settings\r\n"
              "[General]\r\n"
              "Database Name=new\r\n"
              "; keep me\r\n"
              "CursorLib=y\r\n"
              "Backup Database=n\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "y=2\r\n");
}

TEST_F(ProfileTest, FileKeepsItsOwnLineEnds) {
    Spit(m_path, "[A]\nk=v\n");
    EXPECT_TRUE(m_app.WriteProfileString("B", "k", "w"));
    EXPECT_EQ(Slurp(m_path), "[A]\nk=v\n[B]\nk=w\n");
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
    Spit(m_path, "[A]\r\nk=v\r\nj=w\r\n[B]\r\nx=1\r\n[C]\r\nz=3\r\n");
    EXPECT_TRUE(m_app.WriteProfileString("a", "K", nullptr));
    EXPECT_EQ(Slurp(m_path), "[A]\r\nj=w\r\n[B]\r\nx=1\r\n[C]\r\nz=3\r\n");
    EXPECT_TRUE(m_app.WriteProfileString("b", nullptr, nullptr));
    EXPECT_EQ(Slurp(m_path), "[A]\r\nj=w\r\n[C]\r\nz=3\r\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(m_app.WriteProfileString("A", "missing", nullptr));
    EXPECT_TRUE(m_app.WriteProfileString("Missing", nullptr, nullptr));
    EXPECT_EQ(Slurp(m_path), "[A]\r\nj=w\r\n[C]\r\nz=3\r\n");
}

TEST_F(ProfileTest, WritesThatWouldBreakLinesAreRefused) {
    Spit(m_path, "[A]\r\nk=v\r\n");
    EXPECT_FALSE(m_app.WriteProfileString("A", "k", "v\r\n[B]\r\nx=1"));
    EXPECT_FALSE(m_app.WriteProfileString("A\n", "k", "v"));
    EXPECT_FALSE(m_app.WriteProfileString("A", "k\n", "v"));
    EXPECT_FALSE(m_app.WriteProfileString("A", "a=b", "v"));
    EXPECT_EQ(Slurp(m_path), "[A]\r\nk=v\r\n");
}

TEST_F(ProfileTest, NoProfileNameMeansNoSettings) {
    std::free(const_cast<char*>(m_app.m_pszProfileName));
    m_app.m_pszProfileName = nullptr;
    EXPECT_FALSE(m_app.WriteProfileString("A", "k", "v"));
    EXPECT_EQ(m_app.GetProfileString("A", "k", "d"), CString("d"));
}

TEST_F(ProfileTest, FailedWriteLosesNothing) {
    std::string original = "[General]\r\nDatabase Name=wells\r\n; a comment that makes the file longer\r\n";
    Spit(m_path, original);
    // A file-size limit below the file's size stands in for a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BOOL ok = m_app.WriteProfileString("General", "Dynaset", "y");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Slurp(m_path), original);
    EXPECT_EQ(OtherFiles(), 0u);
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFails) {
    std::free(const_cast<char*>(m_app.m_pszProfileName));
    m_app.m_pszProfileName = _tcsdup(Path("gone/HALVERON32.INI").c_str());
    EXPECT_FALSE(m_app.WriteProfileString("A", "k", "v"));
}

// A settings file in a folder that takes no new files is written in place;
// one that cannot be read is not written at all.
TEST_F(ProfileTest, ReadOnlyFolderWritesInPlaceAndAnUnreadableFileFails) {
    Spit(m_path, "[A]\r\nk=v\r\n");
    // Permissions do not bind the superuser, so as root the checks run as
    // another user who owns the folder.
    auto checks = [this]() -> std::string {
        namespace fs = std::filesystem;
        std::string failures;
        struct stat before{}, after{};
        ::stat(m_path.c_str(), &before);
        fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
        if (!m_app.WriteProfileString("A", "k", "w")) failures += "the write in place failed; ";
        fs::permissions(m_dir, fs::perms::owner_all);
        ::stat(m_path.c_str(), &after);
        if (Slurp(m_path) != "[A]\r\nk=w\r\n") failures += "the file holds " + Slurp(m_path) + "; ";
        if (after.st_ino != before.st_ino) failures += "the file was replaced; ";
        fs::permissions(m_path, fs::perms::owner_write);
        if (m_app.WriteProfileString("A", "j", "x")) failures += "an unreadable file was written; ";
        fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
        if (Slurp(m_path) != "[A]\r\nk=w\r\n") failures += "the unreadable file changed; ";
        return failures;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(checks(), "");
        return;
    }
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(m_dir.c_str(), otheruser::kUser, otheruser::kUser), 0);
    ASSERT_EQ(chown(m_path.c_str(), otheruser::kUser, otheruser::kUser), 0);
    EXPECT_EQ(otheruser::RunAs(otheruser::kUser, checks), "");
}

// The settings file is written by the rules of every file the program
// writes anew: a link that another user planted in a shared folder is not
// followed, and another user's file there does not receive the settings.
TEST_F(ProfileTest, SettingsOnASharedMachine) {
    using namespace otheruser;
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolder(Path("home"), kUser, 0700));
    ASSERT_TRUE(MakeFolder(Path("shared"), 0, 01777));
    Spit(Path("home/secret"), "the user's own\n");
    ASSERT_EQ(chown(Path("home/secret").c_str(), kUser, kUser), 0);
    ASSERT_TRUE(MakeLink(Path("home/secret"), Path("shared/planted.ini"), kOther));
    Spit(Path("shared/theirs.ini"), "[A]\nk=v\n");
    ASSERT_EQ(chown(Path("shared/theirs.ini").c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod(Path("shared/theirs.ini").c_str(), 0666), 0);
    struct Case {
        const char* name;
        bool written;
        const char* file;  // what holds the settings after
        std::string text;
        uid_t owner;
    } cases[] = {
        {"planted.ini", false, "home/secret", "the user's own\n", kUser},
        {"theirs.ini", false, "shared/theirs.ini", "[A]\nk=v\n", kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::free(const_cast<char*>(m_app.m_pszProfileName));
        m_app.m_pszProfileName = _tcsdup(Path(std::string("shared/") + c.name).c_str());
        EXPECT_EQ(RunAs(kUser, [&] { return std::string(m_app.WriteProfileString("A", "k", "w") ? "written" : "not"); }),
                  c.written ? "written" : "not");
        EXPECT_EQ(Slurp(Path(c.file)), c.text);
        struct stat st{};
        ASSERT_EQ(stat(Path(c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("shared")), std::filesystem::directory_iterator()),
              2);
}

// A settings name that is a pipe whose reader leaves while the settings go
// into it: the write fails, and the program goes on.
TEST_F(ProfileTest, APipeWhoseReaderLeavesFailsTheWriteNotTheProgram) {
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // More than a pipe holds.
        const std::string value(1 << 20, 'x');
        _exit(m_app.WriteProfileString("General", "Long", value.c_str()) ? 0 : 1);
    }
    // The program reads the settings first: a writer that comes and goes
    // gives it none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int writer;
    while ((writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        usleep(1000);
    ASSERT_GE(writer, 0) << "the program never opened the settings to read them";
    int reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    close(writer);
    // The reader takes the first byte of the settings and leaves. (Until
    // the program opens the pipe to write, a read finds no writer and
    // returns nothing; then none has come yet.)
    char first = 0;
    while (read(reader, &first, 1) != 1 && std::chrono::steady_clock::now() < deadline) usleep(1000);
    EXPECT_EQ(first, '[');
    close(reader);
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the program was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write was reported as done";
    struct stat st{};
    ASSERT_EQ(lstat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The settings are read by the same rule for links as they are written: a
// link that another user planted in a shared folder is not followed, the
// user's own is.
TEST_F(ProfileTest, ReadingFollowsLinksByTheSameRule) {
    using namespace otheruser;
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolder(Path("home"), kUser, 0700));
    ASSERT_TRUE(MakeFolder(Path("shared"), 0, 01777));
    Spit(Path("home/vexo.ini"), "[General]\nDatabase Name=the user's wells\n");
    ASSERT_EQ(chown(Path("home/vexo.ini").c_str(), kUser, kUser), 0);
    ASSERT_TRUE(MakeLink(Path("home/vexo.ini"), Path("shared/planted.ini"), kOther));
    ASSERT_TRUE(MakeLink(Path("home/vexo.ini"), Path("shared/own.ini"), kUser));
    struct Case {
        const char* name;
        const char* read;
    } cases[] = {{"planted.ini", "none"}, {"own.ini", "the user's wells"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::free(const_cast<char*>(m_app.m_pszProfileName));
        m_app.m_pszProfileName = _tcsdup(Path(std::string("shared/") + c.name).c_str());
        EXPECT_EQ(RunAs(kUser, [&] { return std::string(m_app.GetProfileString("General", "Database Name", "none")); }),
                  c.read);
    }
}

// Writing a new settings file learns the umask without changing it: files
// that another thread makes meanwhile get the umask they should.
TEST_F(ProfileTest, NewFilesLeaveTheUmaskOfOtherThreadsAlone) {
    // A folder in memory, where syncing a file costs nothing, when there is one.
    std::string folder = m_dir.string();
    char shm[] = "/dev/shm/vexo-profile-XXXXXX";
    const bool inMemory = std::filesystem::is_directory("/dev/shm") && mkdtemp(shm) != nullptr;
    if (inMemory) folder = shm;
    std::free(const_cast<char*>(m_app.m_pszProfileName));
    m_app.m_pszProfileName = _tcsdup((folder + "/HALVERON32.INI").c_str());

    UmaskWatch watch(folder + "/other");
    bool allWritten = true;
    for (int i = 0; i < 2000; ++i) {
        ::unlink(m_app.m_pszProfileName);
        allWritten &= m_app.WriteProfileString("General", "Dynaset", "y") == TRUE;
    }
    watch.Stop();
    struct stat st{};
    EXPECT_EQ(::stat(m_app.m_pszProfileName, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (inMemory) std::filesystem::remove_all(shm);
    EXPECT_TRUE(allWritten);
    EXPECT_GT(watch.Made(), 0);
    EXPECT_EQ(watch.Wrong(), 0) << "of " << watch.Made() << " files";
}

TEST_F(ProfileTest, FileModeIsKept) {
    Spit(m_path, "[A]\r\nk=v\r\n");
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    EXPECT_TRUE(m_app.WriteProfileString("A", "k", "w"));
    EXPECT_EQ(std::filesystem::status(m_path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

}  // namespace
