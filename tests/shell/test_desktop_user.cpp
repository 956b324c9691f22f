// The shell's dialogs on the desktop face, on a private Xvfb, driven by
// keys and clicks through the X server as a user drives them: the connect
// dialog with a typed user ID and password against the PostgreSQL test
// server, and the well list over a database with more wells than a page
// (rows, thumb, trough, arrows). All cases share one process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "odbc/odbc_test_db.h"
#include "res/resource.h"
#include "shell/connectdlg.h"
#include "shell/lookuptable.h"
#include "shell/recordpicker.h"
#include "shell/vexoapp.h"
#include "tests/shell/shell_test.h"
#include "tests/support/waitfor.h"
#include "ui/afxwin.h"
#include "ui/wx/wxbackend.h"
#include "ui/xdesktop.h"

CVEXOApp theApp;

namespace {

namespace fs = std::filesystem;
using odbctest::Env;
using xdesktop::XInput;

CPoint ScreenCenter(CWnd* pWnd) {
    CRect r;
    pWnd->GetWindowRect(&r);
    return r.CenterPoint();
}

// Lets the user's thread have the UI thread look at the dialog between two
// of its steps: Look() runs `fn` from the running loop and returns once it
// has run.
class Looker {
public:
    explicit Looker(std::function<void()> fn) : m_fn(std::move(fn)) {
        if (pipe(m_fds) != 0) return;
        m_id = AfxGetUiBackend()->WatchFd(m_fds[0], [this] {
            char c;
            if (read(m_fds[0], &c, 1) != 1) return;
            m_fn();
            m_done = true;
        });
    }
    ~Looker() {
        AfxGetUiBackend()->UnwatchFd(m_id);
        close(m_fds[0]);
        close(m_fds[1]);
    }
    // False when the loop did not run it within the deadline.
    bool Look() {
        m_done = false;
        if (write(m_fds[1], "x", 1) != 1) return false;
        return xtest::WaitFor([this] { return m_done.load(); });
    }

private:
    std::function<void()> m_fn;
    int m_fds[2] = {-1, -1};
    UINT_PTR m_id = 0;
    std::atomic<bool> m_done{false};
};

class DesktopUser : public testing::Test {
protected:
    void SetUp() override {
        // The application's names, as start-up gives them.
        char arg0[] = "vexo";
        char* args[] = {arg0, nullptr};
        AfxWinInit(1, args);
        std::string pattern = (fs::temp_directory_path() / "vexo-desktop-user-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        shelltest::SetAppString(theApp.m_pszProfileName, (m_dir / "HALVERON32.INI").string());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

// ---------------------------------------------------------------------------
// The connect dialog: a user ID and a password typed (letters, digits, "-",
// ".", a blank), "Connect" by Enter; the server takes them.

class CTypedConnectDlg : public CConnectDatabaseDlg {
public:
    CTypedConnectDlg() : CConnectDatabaseDlg(nullptr) {}
    CPoint user, password;
    std::atomic<bool> ready{false}, ended{false};

protected:
    BOOL OnInitDialog() override {
        BOOL r = CConnectDatabaseDlg::OnInitDialog();
        user = ScreenCenter(GetDlgItem(IDC_USER_ID));
        password = ScreenCenter(GetDlgItem(IDC_PASSWORD));
        ready = true;
        return r;
    }
};

// The password as typed, and as the server knows it. Keys past the fields'
// 20 characters are refused, so a password of 20 typed with more keys after
// it connects.
struct TypedPassword {
    const char* name;
    const char* secret;
    const char* typed;
};
const TypedPassword kPasswords[] = {
    {"letters, digits, a blank, - and .", "Pa55 w-rd.9", "Pa55 w-rd.9"},
    {"20 characters and two keys more", "abcdefghij0123456789", "abcdefghij0123456789XY"},
};

TEST_F(DesktopUser, ConnectsToTheServerWithATypedUserIdAndPassword) {
    ASSERT_FALSE(odbctest::PgPassword().empty()) << "the database test fixture is not set up";
    CDatabase admin;
    ASSERT_NO_THROW(admin.Open("VEXO_TEST_PG", FALSE, FALSE, odbctest::PgConnectText(), FALSE));

    // The server as the product's only data source.
    std::ofstream(m_dir / "odbc.ini") << "[Production]\nDescription = halveron production server\n"
                                         "Driver = PostgreSQL\nServername = 127.0.0.1\nPort = "
                                      << Env("VEXO_TEST_PG_PORT")
                                      << "\nDatabase = vexo\nSSLmode = disable\nByteaAsLongVarBinary = 1\n";
    std::ofstream(m_dir / "user.ini") << "";
    const std::string sysIni = Env("ODBCSYSINI"), userIni = Env("ODBCINI");
    fs::copy_file(sysIni + "/odbcinst.ini", m_dir / "odbcinst.ini");
    setenv("ODBCSYSINI", m_dir.c_str(), 1);
    setenv("ODBCINI", (m_dir / "user.ini").c_str(), 1);

    int n = 0;
    for (const TypedPassword& c : kPasswords) {
        SCOPED_TRACE(c.name);
        // A role of this case's own whose name and password take a user's keys.
        const std::string role = "typist_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        admin.ExecuteSQL(("CREATE ROLE " + role + " LOGIN PASSWORD '" + c.secret + "'").c_str());
        CTypedConnectDlg dlg;
        std::thread userThread([&] {
            XInput in;
            if (!in.ok()) return;
            // The dialog on the screen (the steps go on without it: the
            // check below then fails, and the dialog is still left).
            if (xtest::WaitFor([&] { return dlg.ready.load(); })) in.WaitForTitled("Connect Database", 60000, nullptr);
            XInput::Pause(300);
            in.Click(dlg.user.x, dlg.user.y);
            in.SelectAll();
            in.Type(role);
            in.Click(dlg.password.x, dlg.password.y);
            in.Type(c.typed);
            in.Key(XK_Return);
            // A refused connection says so in a box (Enter ends it) and the
            // dialog stays: the user gives up.
            if (!xtest::WaitFor([&] { return dlg.ended.load(); }, std::chrono::seconds(30))) {
                in.Key(XK_Return);
                XInput::Pause(500);
                in.Key(XK_Escape);
            }
        });
        INT_PTR code = dlg.DoModal();
        dlg.ended = true;
        userThread.join();

        EXPECT_EQ(code, IDC_CONNECT);
        EXPECT_EQ(dlg.m_strUserID, role.c_str());
        EXPECT_EQ(dlg.m_strPassword, c.secret);
        ASSERT_NE(dlg.m_pDatabase, nullptr);
        EXPECT_TRUE(dlg.m_pDatabase->IsOpen());
        admin.ExecuteSQL(("DROP ROLE " + role).c_str());
    }
    setenv("ODBCSYSINI", sysIni.c_str(), 1);
    setenv("ODBCINI", userIni.c_str(), 1);
    admin.Close();
}

// ---------------------------------------------------------------------------
// The well list over more wells than a page: every row of a page is on
// screen (a click on the last one selects it), the thumb dragged to the
// bottom shows the last page and to the top the first, a click in the
// trough shows the next page, the arrows a line further or back.

class CLookedAtTable : public CLookupTable {
public:
    CLookedAtTable() : CLookupTable(IDD_LOOKUP_TABLE, nullptr) {}
    CRect bar, list;
    int page = 0, rowHeight = 0;
    std::atomic<bool> ready{false};

protected:
    BOOL OnInitDialog() override {
        BOOL r = CLookupTable::OnInitDialog();
        GetDlgItem(IDC_RECORD_SCROLL)->GetWindowRect(&bar);
        m_pCombo->GetDroppedControlRect(&list);
        page = m_pCombo->m_nPageSize;
        rowHeight = m_pCombo->GetItemHeight(0);
        ready = true;
        return r;
    }
};

TEST_F(DesktopUser, WellListPagesByTheScrollBar) {
    CDynaDatabase db;
    odbctest::PrivateDatabase priv(odbctest::Backend::SQLite);
    ASSERT_NO_FATAL_FAILURE(priv.Create(db, Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite"));
    const int wells = 60;
    auto name = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "WELL %02d", i);
        return std::string(text);
    };
    // A row of the list: the name and the UWI.
    auto row = [&](int i) { return name(i) + "  [UWI-" + std::to_string(i) + "]"; };
    for (int i = 0; i < wells; ++i)
        db.ExecuteSQL(("INSERT INTO HV_WELL (UWI, WELL_NAME, STORAGE_UNITS) VALUES ('UWI-" + std::to_string(i) +
                       "', '" + name(i) + "', 'Metric')")
                          .c_str());

    CRecWellBox box;
    box.m_setWell.m_pDatabase = &db;
    CLookedAtTable dlg;
    dlg.m_pCombo = &box;
    dlg.m_strCaption = "Well List";
    // What the list shows: its first row, its rows and its selection.
    struct Seen {
        std::string first;
        int rows = 0, sel = -1;
        bool operator==(const Seen&) const = default;
    };
    Seen now;
    Looker look([&] {
        CString first;
        if (box.GetCount() > 0) box.GetLBText(0, first);
        now = {first.GetString(), box.GetCount(), box.GetCurSel()};
    });
    // After each of the user's steps, what the list shows once it shows
    // what the step should bring (or at the deadline).
    std::vector<Seen> seen;
    std::thread user([&] {
        XInput in;
        if (!in.ok()) return;
        if (!xtest::WaitFor([&] { return dlg.ready.load(); }) || !in.WaitForTitled("Well List", 60000, nullptr) ||
            !look.Look())
            return;
        XInput::Pause(300);
        const int page = dlg.page, h = dlg.rowHeight;
        auto handled = [&](const std::function<bool()>& shows) {
            xtest::WaitFor([&] { return look.Look() && shows(); }, std::chrono::seconds(20));
            seen.push_back(now);
        };
        auto first = [&](int i) { return [&, i] { return now.first == row(i); }; };
        const int x = dlg.bar.CenterPoint().x, mid = dlg.bar.CenterPoint().y;
        in.PointAt(dlg.list.left + 30, dlg.list.top + 1 + (page - 1) * h + h / 2);
        in.Click(dlg.list.left + 30, dlg.list.top + 1 + (page - 1) * h + h / 2);
        handled([&] { return now.sel == page - 1; });
        in.Drag(x, mid, x, dlg.bar.bottom + 60);
        handled(first(wells - page));
        in.Drag(x, mid, x, dlg.bar.top - 60);
        handled(first(0));
        in.Click(x, dlg.bar.bottom - 20);
        handled(first(page));
        in.Click(x, dlg.bar.bottom - 6);
        handled(first(page + 1));
        in.Click(x, dlg.bar.top + 6);
        handled(first(page));
        in.PointAt(dlg.bar.right + 40, dlg.bar.bottom + 40);
        in.Key(XK_Escape);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    const int page = dlg.page;
    EXPECT_EQ(code, IDCANCEL);
    ASSERT_GT(page, 5);
    ASSERT_LT(page, wells / 2);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].sel, page - 1) << "the last row of the page is on screen";
    EXPECT_EQ(seen[0].first, row(0));
    EXPECT_EQ(seen[1].first, row(wells - page)) << "the thumb at the bottom: the last page";
    EXPECT_EQ(seen[1].rows, page);
    EXPECT_EQ(seen[2].first, row(0)) << "the thumb at the top: the first page";
    EXPECT_EQ(seen[3].first, row(page)) << "a click in the trough: the next page";
    EXPECT_EQ(seen[4].first, row(page + 1)) << "the lower arrow: a line further";
    EXPECT_EQ(seen[5].first, row(page)) << "the upper arrow: a line back";
    EXPECT_EQ(AfxGetToolkitAssertCount(), 0);
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
