// The connect dialog against data sources of the test's own (unixODBC's
// user and system files in a private folder): which entries it offers, the
// entry it remembers, its failures, the connection it hands over, and that
// the password is written nowhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "../platform/odbc/odbc_test_db.h"
#include "res/resource.h"
#include "shell/connectdlg.h"
#include "shell/vexoapp.h"
#include "tests/shell/shell_test.h"

// The application object the dialog works against; its profile is where the dialog reads and
// writes "General" settings, and SetUp points that profile at a file in each test's own folder.
CVEXOApp theApp;

namespace {

namespace fs = std::filesystem;
using odbctest::Env;
using odbctest::PgPassword;
using shelltest::BoxTexts;
using shelltest::Items;

// The text for an empty user ID or password; it is also what "Connect" shows when the list is
// empty, as NoDataSourceOfTheProduct expects.
const char kMissing[] = "DB: User ID or password missing.";
// The text for a connection that fails: the server refuses the login, or the cut entry names no
// data source.
const char kInvalid[] = "DB: Invalid user ID or password or system error. Please try again.";

// The data sources of this process: a system file and a user file of its
// own, and a private copy of the empty well database for the SQLite ones.
class DataSources {
public:
    // A function-local static, so the folder is made and the environment is set once per process,
    // on the first SetUp that calls it; it is destroyed at exit, which removes the folder.
    static DataSources& Get() {
        static DataSources s;
        return s;
    }
    std::string dir;

private:
    DataSources() {
        char pattern[] = "/tmp/vexo-connect-XXXXXX";
        dir = mkdtemp(pattern);
        // The fixture folder holds the driver file odbcinst.ini and the empty SQLite database that
        // every SQLite entry shares.
        const std::string fixture = Env("VEXO_TEST_DB_DIR");
        fs::copy_file(fixture + "/odbcinst.ini", dir + "/odbcinst.ini");
        const std::string db = dir + "/wells.sqlite";
        fs::copy_file(fixture + "/vexo_empty.sqlite", db);
        // The copy's rights are set to owner read and write, so the private database can be
        // written whatever rights the fixture file had.
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
        // Builds one SQLite entry; every entry it makes points at the same copy, so connecting
        // through any of them opens one database.
        auto sqlite = [&](const std::string& name, const std::string& description) {
            return "[" + name + "]\nDescription = " + description + "\nDriver = SQLite3\nDatabase = " + db +
                   "\nNoCreat = 1\nTimeout = 5000\n\n";
        };
        // Payroll is the one entry here that the dialog must leave out: unlike the others, neither
        // its name nor its description contains "halveron" in any case.
        std::ofstream(dir + "/odbc.ini")
            << "[Production]\nDescription = halveron production server\nDriver = PostgreSQL\n"
               "Servername = 127.0.0.1\nPort = "
            << Env("VEXO_TEST_PG_PORT") << "\nDatabase = vexo\nSSLmode = disable\nByteaAsLongVarBinary = 1\n\n"
            << sqlite("Payroll", "Accounting database") << sqlite("HALVERON Oracle", "ORACLE copy of the wells")
            << sqlite("HALVERON (old)", "old wells");
        // The user file adds two entries, so the list the dialog builds mixes user and system
        // sources.
        std::ofstream(dir + "/user.ini") << sqlite("HALVERON Wells", "Well database")
                                         << sqlite("Halveron Sybase", "SYBASE and ORACLE");
        // unixODBC reads the system files from the ODBCSYSINI folder and the user file from
        // ODBCINI; both must be set before any dialog lists its sources.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/user.ini").c_str(), 1);
    }
    ~DataSources() {
        std::error_code ec;
        // The error_code overload keeps a failed removal at exit from throwing.
        fs::remove_all(dir, ec);
    }
};

// The list as the dialog must show it, as "name (description)" and ordered by name regardless of
// case. Tests index it as 0 old, 1 Oracle, 2 Sybase, 3 Wells and 4 Production.
const std::vector<std::string> kListed = {
    "HALVERON (old) (old wells)",
    "HALVERON Oracle (ORACLE copy of the wells)",
    "Halveron Sybase (SYBASE and ORACLE)",
    "HALVERON Wells (Well database)",
    "Production (halveron production server)",
};

// The entry selected in the dialog's list; empty when there is none.
CString SelectedEntry(CDialog* d) {
    CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_DATABASES));
    CString text;
    // GetCurSel is negative when nothing is selected, and then text stays empty.
    if (list->GetCurSel() >= 0) list->GetText(list->GetCurSel(), text);
    return text;
}

class ConnectDialogTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Called before any dialog exists, so the ODBC variables already point at the private
        // files.
        DataSources::Get();
        shelltest::InitUi();
        // A profile in the test's temporary folder, so each test starts with no remembered
        // settings.
        m_strProfile = Path("HALVERON32.INI");
        shelltest::SetAppString(theApp.m_pszProfileName, m_strProfile);
    }

    // Runs the dialog with the script; returns its end code.
    INT_PTR Run(CConnectDatabaseDlg& dlg, std::function<void(CDialog*)> script) {
        // The script is registered first because DoModal blocks until the dialog ends; it runs
        // while the dialog is up.
        uitest::OnModal(IDD_CONNECT_DATABASE, std::move(script));
        return dlg.DoModal();
    }
    std::optional<std::string> Setting(const char* key) {
        CString v = theApp.GetProfileString("General", key, "<none>");
        if (v == "<none>") return std::nullopt;
        return std::string(v.GetString());
    }

    std::string m_strProfile;
};

TEST_F(ConnectDialogTest, OffersTheProductsDataSourcesAndSelectsTheFirst) {
    CConnectDatabaseDlg dlg(nullptr);
    EXPECT_EQ(Run(dlg,
                  [&](CDialog* d) {
                      EXPECT_EQ(Items(uitest::Item(d, IDC_DATABASES)), kListed);
                      EXPECT_EQ(SelectedEntry(d), kListed[0].c_str());
                      // The user ID field starts as "halveron" with no setting written, and the
                      // password field starts empty.
                      EXPECT_EQ(uitest::GetText(d, IDC_USER_ID), "halveron");
                      EXPECT_EQ(uitest::GetText(d, IDC_PASSWORD), "");
                      EXPECT_TRUE(d->GetDlgItem(IDC_QUICK_LOAD)->IsWindowVisible());
                      EXPECT_FALSE(d->GetDlgItem(IDC_BACKUP_DATABASE)->IsWindowVisible());
                      EXPECT_FALSE(d->GetDlgItem(IDC_CHANGE_PASSWORD)->IsWindowVisible());
                      uitest::PressKey(d, VK_ESCAPE);
                  }),
              IDCANCEL);
    EXPECT_EQ(dlg.m_pDatabase, nullptr);
    EXPECT_TRUE(uitest::MessageBoxes().empty());
    EXPECT_FALSE(Setting("Database Name"));
}

TEST_F(ConnectDialogTest, SelectsTheRememberedEntry) {
    struct Case {
        const char* remembered;
        const char* selected;
    };
    // The three cases are an exact match, a beginning matched regardless of case, and a name no
    // longer listed, which falls back to the first entry.
    const Case cases[] = {
        {"Production (halveron production server)", "Production (halveron production server)"},
        {"halveron oracle", "HALVERON Oracle (ORACLE copy of the wells)"},  // a beginning, in any case
        {"Gone (no longer there)", "HALVERON (old) (old wells)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        // Written before the dialog is constructed, since the dialog reads it when it starts.
        theApp.WriteProfileString("General", "Database Name", c.remembered);
        CConnectDatabaseDlg dlg(nullptr);
        CString selected;
        Run(dlg, [&](CDialog* d) {
            selected = SelectedEntry(d);
            uitest::Click(d, IDCANCEL);
        });
        EXPECT_EQ(selected, c.selected);
    }
}

// Failed attempts leave the dialog open and write nothing; the attempt that
// succeeds hands over an open connection and remembers its entry. No
// password typed is in any file afterwards.
TEST_F(ConnectDialogTest, FailedAttemptsThenAConnection) {
    const std::string pgPassword = PgPassword();
    ASSERT_FALSE(pgPassword.empty());
    const int production = 4, wells = 3;
    // The fields take 20 characters: a password typed longer is cut there.
    const std::string wrong = ("x" + pgPassword).substr(0, 20);
    const std::string password = "s3cret pass word";
    struct Attempt {
        const char* what;
        int entry;
        const char* user;
        std::string password;
        const char* box;
    };
    const Attempt attempts[] = {
        {"no password", production, "vexo", "", kMissing},
        {"no user ID", production, "", wrong, kMissing},
        {"wrong password on the server", production, "vexo", wrong, kInvalid},
        {"a name with a parenthesis: cut before it", 0, "vexo", password, kInvalid},
    };
    CConnectDatabaseDlg dlg(nullptr);
    std::vector<std::optional<std::string>> remembered;
    INT_PTR result = Run(dlg, [&](CDialog* d) {
        for (const Attempt& a : attempts) {
            SCOPED_TRACE(a.what);
            const size_t before = uitest::MessageBoxes().size();
            uitest::Select(d, IDC_DATABASES, a.entry);
            uitest::SetText(d, IDC_USER_ID, a.user);
            uitest::SetText(d, IDC_PASSWORD, a.password.c_str());
            uitest::Click(d, IDC_CONNECT);
            // An ASSERT here leaves only the script lambda; the dialog then stays open for the
            // rest of the test.
            ASSERT_EQ(uitest::MessageBoxes().size(), before + 1);
            const uitest::MessageBoxRecord& box = uitest::MessageBoxes().back();
            EXPECT_EQ(box.text, a.box);
            EXPECT_EQ(box.caption, "Veltrano Selvane");
            EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
            EXPECT_FALSE(AfxWndState(d->m_hWnd)->bModalEnded) << "the dialog stays open";
            EXPECT_EQ(static_cast<CConnectDatabaseDlg*>(d)->m_pDatabase, nullptr);
            remembered.push_back(Setting("Database Name"));
        }
        EXPECT_EQ(static_cast<CConnectDatabaseDlg*>(d)->m_strDSN, "HALVERON")
            << "the entry cut before its first '(' and the blank before it";
        uitest::Select(d, IDC_DATABASES, wells);
        uitest::SetText(d, IDC_USER_ID, "halveron");
        uitest::SetText(d, IDC_PASSWORD, password.c_str());
        uitest::PressKey(d, VK_RETURN);  // "Connect" is the default button
    });
    // A connection ends the dialog with the Connect button's ID, not IDOK.
    EXPECT_EQ(result, IDC_CONNECT);
    // *r is only streamed when the expectation fails, that is when r holds a value.
    for (const auto& r : remembered) EXPECT_FALSE(r) << "written after a failed attempt: " << *r;
    // "HALVERON Wells (Well database)" loses " (Well database)", including the blank.
    EXPECT_EQ(dlg.m_strDSN, "HALVERON Wells");
    ASSERT_NE(dlg.m_pDatabase, nullptr);
    EXPECT_TRUE(dlg.m_pDatabase->IsOpen());
    EXPECT_EQ(dlg.m_strDatabaseType, "MICROSOFT JET");
    EXPECT_TRUE(dlg.m_pDatabase->m_bUseDynaset);
    EXPECT_EQ(Setting("Database Name"), kListed[wells]);
    // The quick-load check box, left unchecked, is stored as "n" when the connection succeeds.
    EXPECT_EQ(Setting("Quick Dictionary Load"), "n");
    const std::string ini = Slurp(m_strProfile);
    size_t at = ini.find("Database Name");
    ASSERT_NE(at, std::string::npos);
    // Searching again from just past the first match shows the key appears once in the profile
    // file.
    EXPECT_EQ(ini.find("Database Name", at + 1), std::string::npos) << "written once";

    for (const std::string& secret : {password, wrong}) {
        // Every regular file under the test folder, the profile included, plus every message box
        // text, must be free of both passwords typed.
        for (auto& entry : fs::recursive_directory_iterator(m_dir)) {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(Slurp(entry.path().string()).find(secret), std::string::npos) << entry.path();
        }
        for (const uitest::MessageBoxRecord& box : uitest::MessageBoxes())
            EXPECT_EQ(box.text.Find(secret.c_str()), -1) << box.text.GetString();
    }
}

// The type comes from the entry's text; it decides the defaults of
// "Dynaset" and "CursorLib", which the settings can override ("y" only).
TEST_F(ConnectDialogTest, TypeFromTheEntryAndTheDynasetSetting) {
    struct Case {
        int entry;
        std::optional<std::string> dynaset;
        const char* type;
        BOOL bDynaset;
    };
    // JET defaults to dynaset on and the others to off. Only a lower-case "y" turns it on, so "Y"
    // counts as off. The Sybase entry names both SYBASE and ORACLE and is taken as SYBASE.
    const Case cases[] = {
        {3, {}, "MICROSOFT JET", TRUE},
        {3, "n", "MICROSOFT JET", FALSE},
        {3, "Y", "MICROSOFT JET", FALSE},
        {1, {}, "ORACLE", FALSE},
        {1, "y", "ORACLE", TRUE},
        {2, {}, "SYBASE", FALSE},  // SYBASE wins over ORACLE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kListed[c.entry] + " Dynaset=" + c.dynaset.value_or("(none)"));
        // Removed so a Dynaset value from the previous case does not carry over.
        fs::remove(m_strProfile);
        if (c.dynaset) theApp.WriteProfileString("General", "Dynaset", c.dynaset->c_str());
        CConnectDatabaseDlg dlg(nullptr);
        INT_PTR result = Run(dlg, [&](CDialog* d) {
            uitest::Select(d, IDC_DATABASES, c.entry);
            // The user ID keeps its default "halveron", so only the password must be filled for
            // the attempt to go past kMissing.
            uitest::SetText(d, IDC_PASSWORD, "any");
            uitest::Click(d, IDC_CONNECT);
        });
        ASSERT_EQ(result, IDC_CONNECT) << (BoxTexts().empty() ? "" : BoxTexts().back());
        EXPECT_EQ(dlg.m_strDatabaseType, c.type);
        EXPECT_EQ(dlg.m_pDatabase->m_bUseDynaset, c.bDynaset);
        // All these entries use the SQLite driver, so the type shown comes only from the entry's
        // text, not from the database behind it.
        EXPECT_EQ(dlg.m_pDatabase->GetDbmsKind(), CDatabase::dbmsSQLite);
        EXPECT_EQ(Setting("Database Name"), kListed[c.entry]);
    }
}

TEST_F(ConnectDialogTest, FieldsTakeTwentyCharacters) {
    CConnectDatabaseDlg dlg(nullptr);
    Run(dlg, [&](CDialog* d) {
        // 21 and 26 characters typed; both fields keep their first 20.
        uitest::SetText(d, IDC_PASSWORD, "123456789012345678901");
        uitest::SetText(d, IDC_USER_ID, "abcdefghijklmnopqrstuvwxyz");
        EXPECT_EQ(uitest::GetText(d, IDC_PASSWORD), "12345678901234567890");
        EXPECT_EQ(uitest::GetText(d, IDC_USER_ID), "abcdefghijklmnopqrst");
        uitest::Close(d);
    });
    // Closing the window ends the dialog as Cancel would.
    EXPECT_EQ(uitest::ModalDialogs().back().nResult, IDCANCEL);
}

// The fields' limit counts bytes: a password of six three-byte characters
// fits, a seventh typed after them is left out whole, and the password the
// server knows connects.
TEST_F(ConnectDialogTest, APasswordOfThreeByteCharactersConnects) {
    // The process ID in the role name keeps parallel runs from dropping each other's role.
    const std::string role = "vexo_cjk_" + std::to_string(getpid());
    // Six three-byte UTF-8 characters make 18 bytes. A seventh would reach 21, over the 20-byte
    // limit, so it is left out entirely rather than cut inside its bytes.
    const std::string password = "中中中中中中";
    const int production = 4;
    // Opens Production with the test server's own login text; the ASSERT inside it leaves only
    // this lambda.
    auto admin = [&](const std::string& sql) {
        CDatabase db;
        ASSERT_TRUE(db.Open("Production", FALSE, FALSE, odbctest::PgConnectText(), FALSE));
        db.ExecuteSQL(sql.c_str());
    };
    // The role is dropped first in case an earlier run with the same process ID left it behind.
    admin("DROP ROLE IF EXISTS " + role);
    admin("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    {
        CConnectDatabaseDlg dlg(nullptr);
        INT_PTR result = Run(dlg, [&](CDialog* d) {
            uitest::Select(d, IDC_DATABASES, production);
            uitest::SetText(d, IDC_USER_ID, role.c_str());
            uitest::SetText(d, IDC_PASSWORD, (password + "中").c_str());
            EXPECT_EQ(uitest::GetText(d, IDC_PASSWORD), password);
            uitest::Click(d, IDC_CONNECT);
        });
        EXPECT_EQ(result, IDC_CONNECT) << (BoxTexts().empty() ? "" : BoxTexts().back());
        ASSERT_NE(dlg.m_pDatabase, nullptr);
        EXPECT_TRUE(dlg.m_pDatabase->IsOpen());
        // The dialog's connection is closed inside the block, before the role it logged in as is
        // dropped.
        dlg.m_pDatabase->Close();
    }
    admin("DROP ROLE " + role);
}

TEST_F(ConnectDialogTest, HelpOpensTheManualAtTheFileMenuChapter) {
    shelltest::FakeHelpViewer viewer(m_dir);
    std::ofstream(Path("Manual.chm")) << "help";
    shelltest::SetAppString(theApp.m_pszHelpFilePath, Path("Manual.chm"));
    CConnectDatabaseDlg dlg(nullptr);
    Run(dlg, [&](CDialog* d) {
        uitest::PressKey(d, VK_F1);
        uitest::Click(d, IDCANCEL);
    });
    // The topic is percent-encoded in the URL: %20 stands for each blank and %23 for the "#"
    // before its anchor.
    EXPECT_EQ(viewer.Arguments(),
              std::vector<std::string>{"file://" + Path("Manual.chm") + "#/Chapter%20One-File%20Menu.htm%23a"});
}

// With no data source of the product, the list is empty and "Connect" says
// what is missing.
TEST_F(ConnectDialogTest, NoDataSourceOfTheProduct) {
    // The variables are saved so they can be restored for later tests, which share DataSources.
    const std::string sys = Env("ODBCSYSINI"), user = Env("ODBCINI");
    fs::create_directories(Path("odbc"));
    fs::copy_file(sys + "/odbcinst.ini", Path("odbc/odbcinst.ini"));
    // The only system entry is Payroll, which the dialog filters out, and no user file is created.
    std::ofstream(Path("odbc/odbc.ini")) << "[Payroll]\nDescription = Accounting\nDriver = SQLite3\nDatabase = "
                                         << Path("none.sqlite") << "\n";
    setenv("ODBCSYSINI", Path("odbc").c_str(), 1);
    setenv("ODBCINI", Path("odbc/user.ini").c_str(), 1);
    CConnectDatabaseDlg dlg(nullptr);
    Run(dlg, [&](CDialog* d) {
        EXPECT_TRUE(Items(uitest::Item(d, IDC_DATABASES)).empty());
        uitest::SetText(d, IDC_PASSWORD, "secret");
        uitest::Click(d, IDC_CONNECT);
        uitest::Click(d, IDCANCEL);
    });
    // Restored before the checks, so later tests see the shared sources again.
    setenv("ODBCSYSINI", sys.c_str(), 1);
    setenv("ODBCINI", user.c_str(), 1);
    // Exactly one box, the one from Connect; Cancel shows none.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kMissing});
}

}  // namespace
