// The program's dialogs on the desktop face (a private Xvfb), over the demo
// database, as the run command shows them; each is photographed into the
// build's screenshots folder (the README's picture comes from there).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "res/res.h"
#include "res/resource.h"
#include "shell/connectdlg.h"
#include "shell/lookuptable.h"
#include "shell/vexoapp.h"
#include "tests/shell/shell_test.h"
#include "tests/support/toolkitasserts.h"
#include "tests/support/xvfb.h"
#include "ui/afxwin.h"
#include "ui/backend.h"
#include "ui/wx/wxbackend.h"

// The application object every case drives; TearDown resets it, so each case starts from the same
// state.
CVEXOApp theApp;

namespace {

namespace fs = std::filesystem;

// Fields separated by "|"; the first case expects InitInstance to take the fifth field as
// m_strUWI.
const char kDemoCommandLine[] =
    "HALVERON Demo|MICROSOFT JET|halveron|demo|100/06-12-045-23W4/00|HALVERON LEDUC 6-12-45-23|";

// Runs a step from inside the modal loop of the dialog with the given
// caption, once that dialog is up: the step photographs it and ends it.
class WhenShown {
public:
    // The watch is set up before the first Kick, so the byte written now wakes Check from
    // whichever loop runs next, which is the dialog's modal loop once DoModal or InitInstance
    // starts. If pipe fails, nothing is watched and Done stays false.
    WhenShown(const char* caption, std::function<void(CDialog*)> step) : m_caption(caption), m_step(std::move(step)) {
        if (pipe(m_fds) != 0) return;
        m_id = AfxGetUiBackend()->WatchFd(m_fds[0], [this] { Check(); });
        Kick();
    }
    // Unwatches before closing the pipe, so the loop never reads a closed descriptor.
    ~WhenShown() {
        AfxGetUiBackend()->UnwatchFd(m_id);
        close(m_fds[0]);
        close(m_fds[1]);
    }
    bool Done() const { return m_done; }

private:
    // One byte in the pipe makes the watched descriptor readable and schedules one Check; a failed
    // write marks the helper done so no further polling is asked for.
    void Kick() {
        if (write(m_fds[1], "x", 1) != 1) m_done = true;
    }
    // Each wake-up consumes exactly one byte and re-arms itself with another Kick until the dialog
    // is up, so the loop keeps polling without a timer.
    void Check() {
        char c;
        if (read(m_fds[0], &c, 1) != 1 || m_done) return;
        HWND h = ::FindWindowA(nullptr, m_caption.c_str());
        AFX_WNDSTATE* s = h ? AfxWndState(h) : nullptr;
        // A window with the caption may exist before its modal loop starts or before it is shown;
        // stepping earlier would photograph or end a dialog that is not yet running.
        if (s == nullptr || !s->bInModalLoop || !s->IsVisible()) {
            usleep(20000);
            Kick();  // not up yet: look again from the loop
            return;
        }
        // Set before the step runs, so any wake-up left over from the step's own loop work returns
        // at once and the step runs only once.
        m_done = true;
        m_step(static_cast<CDialog*>(CWnd::FromHandle(h)));
    }

    std::string m_caption;
    std::function<void(CDialog*)> m_step;
    int m_fds[2] = {-1, -1};
    UINT_PTR m_id = 0;
    bool m_done = false;
};

class DesktopAppTest : public TempDirTest {
protected:
    // s_ready turns true only after the X server, the desktop backend, the resources and
    // AfxWinInit all succeed; SetUp asserts it, so a failure here fails each case instead of
    // crashing.
    static void SetUpTestSuite() {
        s_xvfb = new xtest::Xvfb;
        if (!s_xvfb->Start()) return;
        // GLib's in-memory settings backend keeps the toolkit from reading or writing the user's
        // stored settings.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        int argc = 1;
        char arg0[] = "vexo";
        char* argv[] = {arg0, nullptr};
        if (!AfxInitDesktopBackend(argc, argv)) return;
        RegisterProgramResources();
        AfxWinInit(argc, argv);
        s_ready = true;
    }
    static void TearDownTestSuite() {
        AfxTermDesktopBackend();
        delete s_xvfb;
        s_xvfb = nullptr;
    }
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(s_ready) << "no private X server or desktop face";
        // The demo database and its data source, made as the run command
        // makes them.
        const std::string cmd = "bash '" VEXO_SOURCE_DIR "/scripts/make-demo.sh' '" + Path("demo") +
                                "' '" VEXO_DEMO_SEED "' >/dev/null";
        // Runs on every case, so each one sees a freshly made demo database in its own temporary
        // folder.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("ODBCSYSINI", Path("demo").c_str(), 1);
        setenv("ODBCINI", Path("demo/odbc.ini").c_str(), 1);
        fs::create_directories(Path("runtime"));
        // A runtime folder must be private to its owner (mode 0700 under the XDG base directory
        // rules).
        fs::permissions(Path("runtime"), fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
        setenv("VEXO_DDE_DIR", Path("dde").c_str(), 1);
        fs::create_directories(VEXO_SCREENSHOT_DIR);
    }
    void TearDown() override {
        shelltest::ResetApp(theApp);
        TempDirTest::TearDown();
    }

    // Photographs the dialog; the picture is as large as its client area.
    static void Photograph(CDialog* d, const char* name) {
        const std::string png = std::string(VEXO_SCREENSHOT_DIR) + "/" + name;
        // Removed first, so a stale picture from an earlier run cannot pass the size check.
        fs::remove(png);
        ASSERT_TRUE(AfxSaveWindowImage(d->m_hWnd, png.c_str()));
        std::ifstream in(png, std::ios::binary);
        unsigned char h[24] = {};
        in.read(reinterpret_cast<char*>(h), sizeof h);
        CRect rc;
        d->GetClientRect(&rc);
        EXPECT_EQ((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19], rc.Width()) << name;
        EXPECT_EQ((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23], rc.Height()) << name;
    }

    static xtest::Xvfb* s_xvfb;
    static bool s_ready;
};
xtest::Xvfb* DesktopAppTest::s_xvfb = nullptr;
bool DesktopAppTest::s_ready = false;

// The run command's start: the export dialog on the demo database, with the
// demo well from the command line.
TEST_F(DesktopAppTest, FirstDialogOnTheDemoDatabase) {
    std::string args = kDemoCommandLine;
    char arg0[] = "vexo";
    char* argv[] = {arg0, args.data(), nullptr};
    // argv[1] carries the demo line, which InitInstance reads once it runs.
    ASSERT_TRUE(AfxWinInit(2, argv));
    const CString caption = AfxFindDialogTemplate(IDD_LAS)->strCaption;
    WhenShown shown(caption, [](CDialog* d) {
        Photograph(d, "vexo-first-dialog.png");
        d->EndDialog(IDCANCEL);
    });
    // InitInstance shows the export dialog modally; WhenShown ends it with IDCANCEL, after which a
    // quit is posted and Run returns 0.
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(shown.Done());
    EXPECT_EQ(theApp.m_strUWI, "100/06-12-045-23W4/00");
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_EQ(theApp.Run(), 0);
}

TEST_F(DesktopAppTest, ConnectDialogOffersTheDemo) {
    CConnectDatabaseDlg dlg(nullptr);
    std::vector<std::string> listed;
    WhenShown shown("Connect Database", [&](CDialog* d) {
        CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_DATABASES));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            listed.push_back(text.GetString());
        }
        Photograph(d, "vexo-connect.png");
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown.Done());
    EXPECT_EQ(listed, std::vector<std::string>{"HALVERON Demo (HALVERON demo well database)"});
}

TEST_F(DesktopAppTest, WellListOfTheDemo) {
    theApp.m_pDatabase = new CDynaDatabase;
    ASSERT_TRUE(theApp.m_pDatabase->Open("HALVERON Demo", FALSE, FALSE, "ODBC;UID=halveron;PWD=demo", FALSE));
    CRecWellBox box;
    box.m_setWell.m_pDatabase = theApp.m_pDatabase;
    // The combo box is the lookup dialog's picker; the dialog queries it, so the three demo wells
    // are listed in name order.
    CLookupTable dlg(IDD_LOOKUP_TABLE, nullptr);
    dlg.m_pCombo = &box;
    dlg.m_strCaption = "Well List";
    std::vector<std::string> listed;
    WhenShown shown("Well List", [&](CDialog* d) {
        for (int i = 0; i < box.GetCount(); ++i) {
            CString text;
            box.GetLBText(i, text);
            listed.push_back(text.GetString());
        }
        box.SetCurSel(0);
        Photograph(d, "vexo-well-list.png");
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown.Done());
    const std::vector<std::string> demoWells = {"HALVERON LEDUC 6-12-45-23  [100/06-12-045-23W4/00]",
                                                "HALVERON PERMIAN 14-2H  [42-329-40122-00-00]",
                                                "HALVERON WEYBURN 14-33-8-14  [101/14-33-008-14W2/00]"};
    EXPECT_EQ(listed, demoWells);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Called before RUN_ALL_TESTS, so it is in place for every case.
    xtest::FailCasesWithToolkitAsserts();
    return RUN_ALL_TESTS();
}
