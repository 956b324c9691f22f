// The application's start-up, step by step: the single-instance guard, the
// help and settings files beside the program, the connection from the
// command line or the connect dialog, the DDE service, the dialog loop and
// the quit that ends the program in every case.
//
// Start-up writes its settings file beside the program file, here the test
// program's: the tests of this program run one at a time (CTest resource
// lock) and each starts without the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "../platform/odbc/odbc_test_db.h"
#include "res/resource.h"
#include "shell/vexoapp.h"
#include "tests/shell/dde_peer_util.h"
#include "tests/shell/shell_test.h"
#include "win32/fileapi.h"
#include "win32/mutex.h"

CVEXOApp theApp;

namespace {

namespace fs = std::filesystem;
using odbctest::Env;
using shelltest::BoxTexts;

const char kMissing[] = "Missing one or more database connection parameters.";
const char kFailed[] = "Failed to connect to database.";

std::string ProgramFolder() {
    std::string path = AfxGetModuleFileName().GetString();
    return path.substr(0, path.rfind('/') + 1);
}

// True when users other than root can reach the folder (every folder on its
// way lets them through).
bool OthersReach(fs::path dir) {
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) return false;
    }
    return true;
}

class StartupTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The single-instance mutex lives in the user's runtime folder: a
        // private one for each test.
        fs::create_directories(Path("runtime"));
        fs::permissions(Path("runtime"), fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
        shelltest::InitUi();
        m_strIni = ProgramFolder() + "HALVERON32.INI";
        fs::remove(m_strIni);
    }
    void TearDown() override {
        shelltest::ResetApp(theApp);
        fs::remove(m_strIni);
        TempDirTest::TearDown();
    }

    // The program's arguments, as main() passes them on.
    void Start(std::vector<std::string> args) {
        std::vector<char*> argv;
        std::string name = "vexo";
        argv.push_back(name.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_TRUE(AfxWinInit(static_cast<int>(args.size() + 1), argv.data()));
    }
    std::vector<UINT> DialogsRun() {
        std::vector<UINT> ids;
        for (const uitest::ModalRecord& m : uitest::ModalDialogs()) ids.push_back(m.nIDTemplate);
        return ids;
    }

    std::string m_strIni;
    DdePeerEnv m_env;
};

// A failed command-line connection says so twice and ends the program
// without a dialog.
TEST_F(StartupTest, CommandLineFailuresEndTheProgram) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {{"VEXO_TEST_SQLITE|MICROSOFT", "JET|halveron|secret"}, {kMissing, kFailed}},
        {{"|||||"}, {kMissing, kFailed}},
        {{"NO_SUCH_SOURCE|MICROSOFT", "JET|halveron|secret|"}, {kFailed, kFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        uitest::Install();
        Start(c.args);
        EXPECT_TRUE(theApp.InitInstance());
        EXPECT_EQ(BoxTexts(), c.boxes);
        for (const uitest::MessageBoxRecord& box : uitest::MessageBoxes()) {
            EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(box.caption, "Veltrano Selvane");
        }
        EXPECT_TRUE(AfxIsQuitPosted());
        EXPECT_EQ(AfxGetQuitCode(), 0);
        EXPECT_TRUE(DialogsRun().empty());
        EXPECT_FALSE(theApp.m_server.m_bCreated) << "no DDE service without a connection";
        EXPECT_EQ(theApp.Run(), 0) << "the loop ends on the posted quit";
        if (theApp.m_hInstanceMutex) CloseHandle(theApp.m_hInstanceMutex);
        theApp.m_hInstanceMutex = nullptr;
    }
}

// A good command line: the files beside the program, the DDE service, and
// the dialog loop on the end codes 51 (export) and 50 (import).
TEST_F(StartupTest, CommandLineConnectsAndTheLoopFollowsTheEndCodes) {
    // The arguments are joined by single blanks.
    Start({"VEXO_TEST_SQLITE|MICROSOFT", "JET|halveron|secret|W-1|North", "7|"});
    EXPECT_EQ(std::string(theApp.m_lpCmdLine), "VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|W-1|North 7|");

    // Each dialog's end code, in order.
    std::vector<int> codes = {50, 51, 51, 50, 50, IDCANCEL};
    size_t next = 0;
    std::vector<std::string> presetWells;
    std::vector<std::string> systemTopics;
    auto end = [&](CDialog* d) {
        ASSERT_LT(next, codes.size());
        d->EndDialog(codes[next++]);
    };
    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        presetWells.push_back((theApp.m_strUWI + "/" + theApp.m_strWellName).GetString());
        if (next == 0) {
            // The service answers while the first dialog runs.
            pid_t peer = m_env.start("partner", {"--service", "PARTNER", "--only-system", "--exit",
                                                 "connect|VEXO|System", "request|Topics", "disconnect"},
                                     false);
            EXPECT_EQ(m_env.waitExit(peer), 0);
        }
        end(d);
    });
    uitest::OnModal(IDD_LAS_IMPORT, end);

    EXPECT_TRUE(theApp.InitInstance());
    const std::vector<UINT> expected = {IDD_LAS, IDD_LAS_IMPORT, IDD_LAS, IDD_LAS, IDD_LAS_IMPORT, IDD_LAS_IMPORT};
    EXPECT_EQ(DialogsRun(), expected);
    EXPECT_EQ(next, codes.size());
    EXPECT_EQ(presetWells, std::vector<std::string>(3, "W-1/North 7"));
    EXPECT_TRUE(m_env.has("partner", "OK request Topics size=7 text=System"));
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_TRUE(uitest::MessageBoxes().empty()) << BoxTexts().front();

    ASSERT_NE(theApp.m_pDatabase, nullptr);
    EXPECT_TRUE(theApp.m_pDatabase->IsOpen());
    EXPECT_TRUE(theApp.m_pDatabase->m_bUseDynaset);
    EXPECT_EQ(theApp.m_strService, "VEXO");
    EXPECT_EQ(std::string(theApp.m_pszHelpFilePath), ProgramFolder() + "Manual.chm");
    EXPECT_EQ(theApp.m_strHelpPath, theApp.m_pszHelpFilePath);
    EXPECT_EQ(std::string(theApp.m_pszProfileName), m_strIni);
    EXPECT_EQ(theApp.GetProfileString("General", "Printer Settings Path"), ProgramFolder().c_str());
    EXPECT_EQ(std::string(theApp.m_pszAppName), "Veltrano Selvane");
}

// Without a command line the connect dialog connects; closed any other way
// it ends the program.
TEST_F(StartupTest, ConnectDialogRoad) {
    Start({});
    uitest::OnModal(IDD_CONNECT_DATABASE, [](CDialog* d) {
        CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_DATABASES));
        int demo = list->FindStringExact(-1, "HALVERON Demo (HALVERON demo well database)");
        ASSERT_GE(demo, 0);
        uitest::Select(d, IDC_DATABASES, demo);
        uitest::SetText(d, IDC_PASSWORD, "secret");
        uitest::Click(d, IDC_CONNECT);
    });
    CDynaDatabase* pSeen = nullptr;
    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        pSeen = theApp.m_pDatabase;
        d->EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_EQ(DialogsRun(), (std::vector<UINT>{IDD_CONNECT_DATABASE, IDD_LAS}));
    ASSERT_NE(pSeen, nullptr);
    EXPECT_TRUE(pSeen->IsOpen());
    EXPECT_TRUE(theApp.m_strUWI.IsEmpty());
    EXPECT_EQ(theApp.GetProfileString("General", "Database Name"), "HALVERON Demo (HALVERON demo well database)");
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_TRUE(uitest::MessageBoxes().empty());
}

TEST_F(StartupTest, ConnectDialogCancelledEndsTheProgram) {
    Start({});
    uitest::OnModal(IDD_CONNECT_DATABASE, [](CDialog* d) { uitest::Close(d); });
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_EQ(DialogsRun(), std::vector<UINT>{IDD_CONNECT_DATABASE});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kFailed});
    EXPECT_EQ(uitest::MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(theApp.m_pDatabase, nullptr);
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_FALSE(theApp.m_server.m_bCreated);
}

// The DDE service cannot start: its message, no dialog, and the program
// ends by a posted quit (it has no main window that could end it).
TEST_F(StartupTest, DdeServiceThatCannotStartEndsTheProgram) {
    CDDEServer other;
    ASSERT_TRUE(other.Create("OTHER"));
    Start({"VEXO_TEST_SQLITE||halveron|secret|"});
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Failed to initialize DDE client"});
    EXPECT_TRUE(DialogsRun().empty());
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_EQ(theApp.Run(), 0);
    other.Shutdown();
}

// A runtime folder of any legal length (long ones are common on cluster and
// container machines; a socket's own path holds at most 107 bytes): the
// program starts, its DDE service answers a partner there, and nothing is
// said.
TEST_F(StartupTest, LongRuntimeFolder) {
    std::string folder = Path("long");
    while (folder.size() < 1000) folder += "/" + std::string(200, 'r');
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    unsetenv("VEXO_DDE_DIR");
    Start({"VEXO_TEST_SQLITE|MICROSOFT", "JET|halveron|secret|"});
    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        pid_t peer = m_env.start("partner", {"--service", "PARTNER", "--only-system", "--exit",
                                             "connect|VEXO|System", "request|Topics", "disconnect"},
                                 false);
        EXPECT_EQ(m_env.waitExit(peer), 0);
        d->EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(uitest::MessageBoxes().empty()) << BoxTexts().front();
    EXPECT_EQ(DialogsRun(), std::vector<UINT>{IDD_LAS});
    EXPECT_TRUE(m_env.has("partner", "OK request Topics size=7 text=System"));
}

// A second instance ends at once, silently, before it touches anything.
TEST_F(StartupTest, SecondInstanceEndsSilently) {
    HANDLE first = CreateMutexA(nullptr, TRUE, "PreventSecondInstance");
    ASSERT_NE(first, nullptr);
    Start({"VEXO_TEST_SQLITE||halveron|secret|"});
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(uitest::MessageBoxes().empty());
    EXPECT_TRUE(DialogsRun().empty());
    EXPECT_EQ(theApp.m_pDatabase, nullptr);
    EXPECT_FALSE(fs::exists(m_strIni)) << "the settings file is not written";
    CloseHandle(first);
}

// A single-instance lock that cannot be made at all is no sign that no other
// copy runs: the program says so and ends before it touches anything.
TEST_F(StartupTest, LockThatCannotBeMadeIsReportedAndEndsTheProgram) {
    // The lock's file name is taken by a folder.
    fs::create_directories(Path("runtime/named-mutexes/PreventSecondInstance"));
    fs::permissions(Path("runtime/named-mutexes"), fs::perms::owner_all, fs::perm_options::replace);
    Start({"VEXO_TEST_SQLITE||halveron|secret|"});
    EXPECT_FALSE(theApp.InitInstance());
    ASSERT_EQ(uitest::MessageBoxes().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("cannot make the lock that keeps a second copy of it from running"),
              std::string::npos)
        << BoxTexts()[0];
    EXPECT_EQ(uitest::MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(uitest::MessageBoxes()[0].caption, "Veltrano Selvane");
    EXPECT_TRUE(DialogsRun().empty());
    EXPECT_EQ(theApp.m_pDatabase, nullptr);
    EXPECT_FALSE(fs::exists(m_strIni)) << "the settings file is not written";
}

// Installed where its user cannot write (a folder of root's, the program run
// as another user), the program keeps its settings in the user's settings
// folder for it ($XDG_CONFIG_HOME, else ~/.config) and reads them there: the
// file in the program's folder is read until the user has a copy, the first
// write starts the copy from it, and that file stays as it was.
TEST_F(StartupTest, SettingsOfAProgramFolderTheUserCannotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    if (!OthersReach(ProgramFolder())) GTEST_SKIP() << "other users cannot reach the program's folder";
    const uid_t nobody = 65534;
    const std::string shipped = "[General]\r\nBackup Database=n\r\nDatabase Name=Shipped\r\n";
    Spit(m_strIni, shipped);
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const std::string program = fs::path(AfxGetModuleFileName().GetString()).filename().string();
    struct Case {
        const char* name;
        std::string configHome;  // empty: unset
        std::string userCopy;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", Path("home/config"), Path("home/config/" + program + "/HALVERON32.INI")},
        {"~/.config", "", Path("home/.config/" + program + "/HALVERON32.INI")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(Path("home/runtime"));
        for (const char* dir : {"home", "home/runtime"}) {
            ASSERT_EQ(chown(Path(dir).c_str(), nobody, nobody), 0);
            fs::permissions(Path(dir), fs::perms::owner_all, fs::perm_options::replace);
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("HOME", Path("home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", Path("home/runtime").c_str(), 1);
            if (c.configHome.empty()) unsetenv("XDG_CONFIG_HOME");
            else setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
            if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                setresuid(nobody, nobody, nobody) != 0)
                _exit(90);
            int step = 0;
            auto check = [&](bool ok) {
                ++step;
                if (!ok) _exit(step);
            };
            // No copy of the user's yet: the file in the program's folder.
            shelltest::SetAppString(theApp.m_pszProfileName, m_strIni);
            check(theApp.GetProfileString("General", "Database Name") == "Shipped");
            // Start-up writes the program's folder into the settings: the
            // user's copy, started from that file.
            Start({"|||||"});
            check(theApp.InitInstance());
            check(std::string(theApp.m_pszProfileName) == m_strIni);
            check(Slurp(c.userCopy) == shipped + "Printer Settings Path=" + ProgramFolder() + "\r\n");
            // From now on the user's copy is read and written.
            check(theApp.WriteProfileString("General", "Database Name", "Mine"));
            check(theApp.GetProfileString("General", "Database Name") == "Mine");
            check(theApp.GetProfileString("General", "Backup Database") == "n");
            _exit(0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed, counted from 1 (90: rights not dropped)";
        EXPECT_EQ(Slurp(m_strIni), shipped) << "the file in the program's folder stays as it was";
        struct stat st {};
        ASSERT_EQ(stat(fs::path(c.userCopy).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's folder is closed to others";
        fs::remove_all(Path("home"));
    }
}

// Neither the program's folder nor the user's settings folder takes writes
// (the home folder is not the user's): the settings are lost, and standard
// error says so once, however many writes fail.
TEST_F(StartupTest, SettingsThatCannotBeKeptAreSaidOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    if (!OthersReach(ProgramFolder())) GTEST_SKIP() << "other users cannot reach the program's folder";
    const uid_t nobody = 65534;
    const std::string shipped = "[General]\r\nDatabase Name=Shipped\r\n";
    Spit(m_strIni, shipped);
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(Path("home"));
    fs::permissions(Path("home"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::create_directories(Path("runtime-nobody"));
    ASSERT_EQ(chown(Path("runtime-nobody").c_str(), nobody, nobody), 0);
    const std::string errors = Path("stderr");
    const std::string program = fs::path(AfxGetModuleFileName().GetString()).filename().string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(91);
        setenv("HOME", Path("home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Path("runtime-nobody").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
            _exit(90);
        int step = 0;
        auto check = [&](bool ok) {
            ++step;
            if (!ok) _exit(step);
        };
        // Start-up's write of the program's folder fails, then the connect
        // dialog's of the last database.
        Start({"|||||"});
        check(theApp.InitInstance());
        check(!theApp.WriteProfileString("General", "Database Name", "Mine"));
        check(!theApp.WriteProfileString("General", "Database Name", "Mine again"));
        check(theApp.GetProfileString("General", "Database Name") == "Shipped");
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed, counted from 1 (90: rights not dropped)";
    EXPECT_EQ(Slurp(errors),
              "The settings could not be written to " + Path("home") + "/.config/" + program + "/HALVERON32.INI.\n");
    EXPECT_EQ(Slurp(m_strIni), shipped) << "the file in the program's folder stays as it was";
    EXPECT_TRUE(fs::is_empty(Path("home")));
}

}  // namespace
