// The application object: the command-line connection, the dialogs it runs,
// its help entry, and the refresh notice to the main application, which a
// real partner process receives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "../platform/odbc/odbc_test_db.h"
#include "lasexport/lasdlg.h"
#include "lasimport/lasimportdlg.h"
#include "res/resource.h"
#include "shell/vexoapp.h"
#include "tests/shell/dde_peer_util.h"
#include "tests/shell/shell_test.h"
#include "win32/help.h"

CVEXOApp theApp;

namespace {

namespace fs = std::filesystem;
using odbctest::Env;
using odbctest::PgPassword;
using shelltest::BoxTexts;

const char kMissing[] = "Missing one or more database connection parameters.";
const char kFailed[] = "Failed to connect to database.";

// The application as start-up leaves it before the connection, with its
// settings in a file of the test's own.
class AppTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        shelltest::InitUi();
        m_strProfile = Path("HALVERON32.INI");
        shelltest::SetAppString(theApp.m_pszProfileName, m_strProfile);
    }
    void TearDown() override {
        shelltest::ResetApp(theApp);
        TempDirTest::TearDown();
    }
    void OpenTestDatabase() {
        theApp.m_pDatabase = new CDynaDatabase;
        ASSERT_TRUE(theApp.m_pDatabase->Open("VEXO_TEST_SQLITE", FALSE, FALSE, "ODBC;", FALSE));
    }

    std::string m_strProfile;
    DdePeerEnv m_env;  // a private DDE folder; partners started by the test
};

// --- the command line ---------------------------------------------------------

TEST_F(AppTest, CommandLineFieldsMessagesAndTheDynasetFlag) {
    const std::string pg = "VEXO_TEST_PG|POSTGRESQL|" + Env("VEXO_TEST_PG_UID") + "|";
    struct Case {
        std::string cmdLine;
        std::optional<std::string> dynasetSetting;  // "Dynaset" in the settings file
        const char* box;                            // the message shown, if any
        BOOL bOpen;
        BOOL bDynaset;
        const char* uwi;
        const char* wellName;
    };
    const Case cases[] = {
        // Four fields: connected, no well.
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|", {}, nullptr, TRUE, TRUE, "", ""},
        // Six fields preset the well; without the last "|" only the UWI.
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|W-1|North 7|", {}, nullptr, TRUE, TRUE, "W-1", "North 7"},
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|W-1|North 7", {}, nullptr, TRUE, TRUE, "W-1", ""},
        // Blanks belong to the fields; what follows the sixth field is not read.
        {"VEXO_TEST_SQLITE|MICROSOFT JET| halveron |s p|100/06-12-045-23W4/00 |HALVERON LEDUC 6-12|more|", {},
         nullptr, TRUE, TRUE, "100/06-12-045-23W4/00 ", "HALVERON LEDUC 6-12"},
        // The type decides the "Dynaset" default, spelled exactly.
        {"VEXO_TEST_SQLITE|Microsoft Jet|halveron|secret|", {}, nullptr, TRUE, FALSE, "", ""},
        {"VEXO_TEST_SQLITE||halveron|secret|", {}, nullptr, TRUE, FALSE, "", ""},
        // Only "y" in lower case is yes.
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|", "Y", nullptr, TRUE, FALSE, "", ""},
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret|", "yes", nullptr, TRUE, FALSE, "", ""},
        {"VEXO_TEST_SQLITE|SQLITE|halveron|secret|", "y", nullptr, TRUE, TRUE, "", ""},
        // Missing parameters: a password that no "|" ends, no "|" at all, an
        // empty data source or user ID.
        {"VEXO_TEST_SQLITE|MICROSOFT JET|halveron|secret", {}, kMissing, FALSE, TRUE, "", ""},
        {"VEXO_TEST_SQLITE MICROSOFT JET halveron secret", {}, kMissing, FALSE, FALSE, "", ""},
        {"|MICROSOFT JET|halveron|secret|W-1|North 7|", {}, kMissing, FALSE, TRUE, "W-1", "North 7"},
        {"VEXO_TEST_SQLITE|MICROSOFT JET||secret|", {}, kMissing, FALSE, TRUE, "", ""},
        // Refused connections.
        {"NO_SUCH_SOURCE|MICROSOFT JET|halveron|secret|", {}, kFailed, FALSE, TRUE, "", ""},
        {pg + "wrong-" + PgPassword() + "|", {}, kFailed, FALSE, FALSE, "", ""},
        {pg + PgPassword() + "|W-2|", {}, nullptr, TRUE, FALSE, "W-2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        uitest::Install();
        fs::remove(m_strProfile);
        if (c.dynasetSetting) theApp.WriteProfileString("General", "Dynaset", c.dynasetSetting->c_str());
        theApp.m_strUWI.Empty();
        theApp.m_strWellName.Empty();

        BOOL bResult = theApp.ConnectFromCommandLine(c.cmdLine.c_str());
        EXPECT_EQ(bResult, c.bOpen);
        ASSERT_NE(theApp.m_pDatabase, nullptr) << "made also when the parameters are missing";
        EXPECT_EQ(theApp.m_pDatabase->IsOpen(), c.bOpen);
        EXPECT_EQ(theApp.m_pDatabase->m_bUseDynaset, c.bDynaset);
        EXPECT_EQ(theApp.m_strUWI, c.uwi);
        EXPECT_EQ(theApp.m_strWellName, c.wellName);
        if (c.box) {
            ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.box});
            EXPECT_EQ(uitest::MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(uitest::MessageBoxes()[0].caption, "Veltrano Selvane");
            EXPECT_TRUE(AfxIsQuitPosted());
        } else {
            EXPECT_TRUE(uitest::MessageBoxes().empty()) << BoxTexts().front();
            EXPECT_FALSE(AfxIsQuitPosted());
        }
        delete theApp.m_pDatabase;
        theApp.m_pDatabase = nullptr;
    }
}

// --- the dialogs the application runs --------------------------------------------

TEST_F(AppTest, ExportAndImportDialogsGetTheConnectionAndGiveTheirEndCode) {
    OpenTestDatabase();
    CDynaDatabase* pSeen = nullptr;
    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        pSeen = static_cast<CLasDlg*>(d)->m_pDatabase;
        d->EndDialog(50);
    });
    EXPECT_EQ(theApp.RunLasExport(), 50);
    EXPECT_EQ(pSeen, theApp.m_pDatabase);
    ASSERT_EQ(uitest::ModalDialogs().size(), 1u);
    EXPECT_EQ(uitest::ModalDialogs()[0].strClass, "CLasDlg");

    pSeen = nullptr;
    uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
        pSeen = static_cast<CLasImportDlg*>(d)->m_pDatabase;
        d->EndDialog(51);
    });
    EXPECT_EQ(theApp.RunLasImport(), 51);
    EXPECT_EQ(pSeen, theApp.m_pDatabase);
    EXPECT_EQ(uitest::ModalDialogs().back().strClass, "CLasImportDlg");
}

// Any dialog passes ID_APP_ABOUT on to the application, which shows the
// About box.
TEST_F(AppTest, AboutCommandReachesTheApplication) {
    CDialog host(IDD_HEAD);
    ASSERT_TRUE(host.Create(IDD_HEAD));
    CString shown;
    uitest::OnModal(IDD_ABOUTBOX, [&](CDialog* d) {
        shown = uitest::GetText(d, IDC_ABOUT_TEXT);
        uitest::Click(d, IDOK);
    });
    host.SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    ASSERT_EQ(uitest::ModalDialogs().size(), 1u);
    EXPECT_EQ(uitest::ModalDialogs()[0].nResult, IDOK);
    EXPECT_EQ(uitest::ModalDialogs()[0].strCaption, "About");
    EXPECT_EQ(shown, "Veltrano Selvane");
    host.DestroyWindow();
}

// --- help ---------------------------------------------------------------------------

TEST_F(AppTest, HelpOpensTheHelpFileOrSaysItCannot) {
    shelltest::FakeHelpViewer viewer(m_dir);
    const std::string help = Path("Manual.chm");
    shelltest::SetAppString(theApp.m_pszHelpFilePath, help);

    theApp.m_bHelpMode = TRUE;
    theApp.WinHelp(0, HELP_CONTEXT);  // no help file yet
    EXPECT_FALSE(theApp.m_bHelpMode);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to launch help."});
    EXPECT_EQ(uitest::MessageBoxes()[0].caption, "Veltrano Selvane");
    EXPECT_FALSE(uitest::WaitCursorShown());

    std::ofstream(help) << "help";
    theApp.WinHelp(0, HELP_CONTEXT);
    EXPECT_EQ(uitest::MessageBoxes().size(), 1u) << "no further message";
    EXPECT_EQ(viewer.Arguments(), std::vector<std::string>{"file://" + help});
    EXPECT_FALSE(uitest::WaitCursorShown());
}

// --- the refresh notice -----------------------------------------------------------

class RefreshNoticeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(theApp.StartDdeServer());
        EXPECT_EQ(theApp.m_strService, "VEXO");
        EXPECT_EQ(theApp.m_strTopic, "REFRESH");
    }
};

TEST_F(RefreshNoticeTest, VeltranoGetsTheWellAndAnAdviseOnItsReply) {
    struct Case {
        const char* uwi;
        const char* reply;              // the partner's --reply
        std::vector<std::string> seen;  // what the partner recorded about the notice
    };
    const Case cases[] = {
        {"100/06-12-045-23W4/00", "WELL %s",
         {"REQUEST REFRESH|UWI 100/06-12-045-23W4/00 fmt=1", "ADVSTART REFRESH|WELL 100/06-12-045-23W4/00 fmt=1"}},
        // Blanks and punctuation go unchanged; an empty UWI keeps the blank.
        {" W 1;x,y|z ", "%s", {"REQUEST REFRESH|UWI  W 1;x,y|z  fmt=1", "ADVSTART REFRESH| W 1;x,y|z  fmt=1"}},
        {"", "EMPTY", {"REQUEST REFRESH|UWI  fmt=1", "ADVSTART REFRESH|EMPTY fmt=1"}},
        // A refused request: no advise.
        {"W-9", "<fail>", {"REQUEST REFRESH|UWI W-9 fmt=1"}},
        // A reply of nothing but its zero byte: the advise is on an empty
        // name, for which DDE has no string handle, so it ends on this side.
        {"W-0", "", {"REQUEST REFRESH|UWI W-0 fmt=1"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uwi);
        const std::string record = "veltrano" + std::to_string(n++);
        pid_t peer = m_env.start(record, {"--reply", c.reply});
        ASSERT_GT(peer, 0);
        EXPECT_TRUE(theApp.NotifyWellRefresh(c.uwi));
        EXPECT_EQ(theApp.m_pConv, nullptr);
        ASSERT_TRUE(m_env.waitLine(record, "LOG Disconnect"));
        std::vector<std::string> seen;
        for (const std::string& line : m_env.lines(record))
            if (line.rfind("REQUEST", 0) == 0 || line.rfind("ADVSTART", 0) == 0) seen.push_back(line);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(theApp.m_server.m_convs.GetCount(), 0) << "the conversation ended";
        kill(peer, SIGTERM);
        EXPECT_EQ(m_env.waitExit(peer), 0);
    }
    EXPECT_TRUE(uitest::MessageBoxes().empty());
}

TEST_F(RefreshNoticeTest, WithoutVeltranoNothingIsShown) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(theApp.NotifyWellRefresh("W-1"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "no transaction was waited for";
    EXPECT_EQ(theApp.m_pConv, nullptr);
    EXPECT_TRUE(uitest::MessageBoxes().empty());
    EXPECT_EQ(theApp.m_server.m_convs.GetCount(), 0);
}

TEST_F(RefreshNoticeTest, TwoNoticesInARowOpenTwoConversations) {
    pid_t peer = m_env.start("veltrano", {});
    ASSERT_GT(peer, 0);
    EXPECT_TRUE(theApp.NotifyWellRefresh("W-1"));
    EXPECT_TRUE(theApp.NotifyWellRefresh("W-2"));
    ASSERT_TRUE(m_env.waitLine("veltrano", "ADVSTART REFRESH|WELL W-2 fmt=1"));
    int connects = 0;
    for (const std::string& line : m_env.lines("veltrano")) connects += line == "LOG Connect to REFRESH";
    EXPECT_EQ(connects, 2);
}

// A topic through which a partner starts a second notice while the first one
// still waits for Veltrano's answer (the wait serves other conversations).
class CStartNoticeTopic : public CDDETopic {
public:
    BOOL Exec(void* pData, DWORD dwSize) override {
        const char* text = static_cast<const char*>(pData);
        theApp.NotifyWellRefresh(CString(text, static_cast<int>(strnlen(text, dwSize))));
        return TRUE;
    }
};

TEST_F(RefreshNoticeTest, NoticeStartedWhileAnotherWaitsLeavesItsConversationAlone) {
    CStartNoticeTopic topic;
    topic.m_strName = "START";
    theApp.m_server.AddTopic(&topic);
    // Veltrano answers each request only after 800 ms, serving its other
    // conversations meanwhile.
    pid_t veltrano = m_env.start("veltrano", {"--reply-delay", "800"});
    ASSERT_GT(veltrano, 0);
    // A partner that, a little later, asks this program for a notice on W-B.
    pid_t other = m_env.start("other", {"--service", "OTHER", "--only-system", "--exit", "sleep|300",
                                         "connect|VEXO|START", "exec|W-B", "disconnect"},
                              false);
    ASSERT_GT(other, 0);

    EXPECT_TRUE(theApp.NotifyWellRefresh("W-A"));
    EXPECT_EQ(theApp.m_pConv, nullptr);
    EXPECT_EQ(m_env.waitExit(other), 0);
    EXPECT_TRUE(m_env.has("other", "OK exec W-B"));
    ASSERT_TRUE(m_env.waitLine("veltrano", "ADVSTART REFRESH|WELL W-A fmt=1"));
    std::vector<std::string> seen;
    for (const std::string& line : m_env.lines("veltrano"))
        if (line.rfind("REQUEST", 0) == 0 || line.rfind("ADVSTART", 0) == 0) seen.push_back(line);
    const std::vector<std::string> expected = {"REQUEST REFRESH|UWI W-A fmt=1", "REQUEST REFRESH|UWI W-B fmt=1",
                                               "ADVSTART REFRESH|WELL W-B fmt=1", "ADVSTART REFRESH|WELL W-A fmt=1"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(DdePeerEnv::pumpUntil([] { return theApp.m_server.m_convs.GetCount() == 0; }, 5000));
}

TEST_F(AppTest, SecondDdeServerCannotStartAndSaysSo) {
    CDDEServer first;
    ASSERT_TRUE(first.Create("OTHER"));
    EXPECT_FALSE(theApp.StartDdeServer());
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to initialize DDE client"});
    const uitest::MessageBoxRecord& box = uitest::MessageBoxes()[0];
    EXPECT_EQ(box.hWndOwner, nullptr);
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.nType, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(theApp.m_strService.IsEmpty());
    EXPECT_TRUE(theApp.m_strTopic.IsEmpty());
    first.Shutdown();
}

}  // namespace
