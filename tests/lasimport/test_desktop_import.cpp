// One import driven on the desktop backend, on a private X server: the
// import dialog opens with a LAS file and its target, the user clicks
// "Import LAS", answers the end box with Enter, opens the About box from
// the system menu's items (a right click in the dialog) and leaves with
// "Exit"; the curve is then in the well database (a private copy of the
// fixture's SQLite file).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/digitalcurveset.h"
#include "las_test_util.h"
#include "lasimport/lasimportdlg.h"
#include "res/res.h"
#include "res/resource.h"
#include "shell/vexoapp.h"
#include "../platform/odbc/odbc_test_db.h"
#include "../platform/ui/xdesktop.h"
#include "support/holdingdb.h"
#include "ui/wx/wxbackend.h"

// The import reaches the application object (its refresh notice).
CVEXOApp theApp;

using namespace lastest;
using xdesktop::XInput;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUWI = "100/01-01-001-01W1/00";

// The well, its log and the log's GR layer.
void AddRows(CDynaDatabase& db) {
    db.ExecuteSQL((std::string("INSERT INTO HV_WELL (UWI, WELL_NAME, STORAGE_UNITS) VALUES ('") + kUWI +
                   "', 'Desktop 1', 'Metric')").c_str());
    db.ExecuteSQL((std::string("INSERT INTO HV_PROJECT (ID, PRIMARY_UWI) VALUES ('LOG 1', '") + kUWI + "')").c_str());
    db.ExecuteSQL("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('LOG 1', 'DEFAULT', 'T1', 1)");
    db.ExecuteSQL("INSERT INTO HV_LOG_LAYER (PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, OBJ_TYPE, SEQ_NO, HV_DIGITAL_CURVE_ID) "
                  "VALUES ('LOG 1', 'DEFAULT', 'T1', 'GR', 1, 1, 'GR')");
}

// The dialog with a file opened and its target chosen, as the user left it
// after "Choose File:" and "Choose Log:"; it tells where its buttons are.
class CDesktopImportDlg : public CLasImportDlg {
public:
    std::string m_strFile;
    bool m_bReplace = false;  // "Replace Curve(s)" ticked
    int m_nSelect = 1;        // the file's first curves selected
    CPoint m_ptImport, m_ptExit, m_ptBackground;
    std::atomic<bool> m_bReady{false};

    BOOL OnInitDialog() override {
        CLasImportDlg::OnInitDialog();
        if (m_bReplace) CheckDlgButton(IDC_REPLACE_CURVES, BST_CHECKED);
        m_strFilePath = m_strFile.c_str();
        EXPECT_TRUE(ScanLasSections(m_strFilePath) && ParseLasFile(m_strFilePath));
        ShowLasDescription();
        FillLasCurveList();
        SetDlgItemText(IDC_FILE_NAME, m_strFilePath);
        SetTarget(kUWI, "LOG 1", "M");
        for (int c = 1; c <= m_nSelect; ++c) m_listLasCurves.SetSel(kHeadingLines + c);
        OnSelChangeLasCurves();
        m_ptImport = Center(IDC_IMPORT_LAS);
        m_ptExit = Center(IDCANCEL);
        m_ptBackground = CPoint(3, 3);
        ClientToScreen(&m_ptBackground);
        m_bReady = true;
        return TRUE;
    }
    CPoint Center(int nID) {
        CRect r;
        GetDlgItem(nID)->GetWindowRect(&r);
        return r.CenterPoint();
    }
};

// Each case: a folder for its LAS file that no earlier run can have left
// behind, and a private copy of the fixture's SQLite database (the schema
// and the rows the cases need); the copy is declared first so that the
// connection closes before the copy goes.
class DesktopImport : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vexo-desktop-import-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ASSERT_NO_FATAL_FAILURE(priv.Create(db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite"));
        try {
            AddRows(db);
        } catch (CException* e) {
            FAIL() << "cannot make the database: " << odbctest::SqlMessage(e);
        }
    }
    void TearDown() override {
        db.Close();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    fs::path dir;
    odbctest::PrivateDatabase priv{odbctest::Backend::SQLite};
    xtest::CHoldingDatabase db;
};

TEST_F(DesktopImport, ImportLasAboutFromTheSystemMenuThenExit) {

    CDesktopImportDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.m_strFile = (dir / "desktop.las").string();
    std::ofstream(dlg.m_strFile) << MakeLas({"GR.GAPI : GAMMA RAY"}, "1000 45.5\n1000.5 47.25\n1001 -999.25\n");
    // The user acts on what the screen shows, however long each step takes:
    // the dialog, then the progress window and the end box over it.
    XInput in;
    const size_t before = in.ok() ? in.TopLevelWindows().size() : 0;
    std::atomic<bool> acted{false};
    std::string aboutTitle;
    std::thread user([&dlg, &acted, &in, &aboutTitle, before] {
        if (!in.ok()) return;
        for (int i = 0; i < 2400 && !dlg.m_bReady; ++i) XInput::Pause(25);
        XInput::Shown top{};
        if (!in.WaitForWindows([&](size_t n) { return n > before; }, &top)) return;
        in.PointAt(dlg.m_ptImport.x, dlg.m_ptImport.y);
        in.Click(dlg.m_ptImport.x, dlg.m_ptImport.y);
        // The progress window, then the end box (no owner, no icon) on top.
        if (!in.WaitForWindows([&](size_t n) { return n >= before + 3; }, &top)) return;
        XInput::Pause(300);
        in.PointAt(top.x + top.width / 2, top.y + top.height / 2);
        in.Key(XK_Return);
        // The box and the progress window go.
        if (!in.WaitForWindows([&](size_t n) { return n <= before + 1; }, nullptr)) return;
        // The system menu's items on a right click: past the separator to
        // "About", whose box Enter closes.
        in.PointAt(dlg.m_ptBackground.x, dlg.m_ptBackground.y);
        in.Click(dlg.m_ptBackground.x, dlg.m_ptBackground.y, 3);
        if (!in.WaitForWindows([&](size_t n) { return n >= before + 2; }, &top)) return;
        XInput::Pause(300);
        in.Key(XK_Down);
        in.Key(XK_Return);
        if (!in.WaitForWindows([&](size_t n) { return n >= before + 2; }, &top)) return;
        for (int i = 0; i < 200 && in.Title(top.id) != "About"; ++i) {
            XInput::Pause(50);
            if (!in.WaitForWindows([&](size_t n) { return n >= before + 2; }, &top)) return;
        }
        aboutTitle = in.Title(top.id);
        XInput::Pause(300);
        in.PointAt(top.x + top.width / 2, top.y + top.height / 2);
        in.Key(XK_Return);
        if (!in.WaitForWindows([&](size_t n) { return n <= before + 1; }, nullptr)) return;
        in.PointAt(dlg.m_ptExit.x, dlg.m_ptExit.y);
        in.Click(dlg.m_ptExit.x, dlg.m_ptExit.y);
        acted = true;
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_TRUE(acted) << "a step of the user's did not come on screen";
    EXPECT_EQ(aboutTitle, "About");
    EXPECT_EQ(code, IDCANCEL);

    CDigitalCurveSet set;
    set.m_pDatabase = &db;
    set.m_strFilter = CString("UWI = '") + kUWI + "' AND ID = 'GR'";
    set.Open(CRecordset::snapshot);
    ASSERT_FALSE(set.IsEOF()) << "the curve was not imported";
    EXPECT_EQ(PointsOf(set.m_DIGITS), (Points{{1000, 45.5}, {1000.5, 47.25}, {1001, -999.25}}));
    set.Close();
}

// "Replace Curve(s)" ticked: the question whether to replace the existing
// curves is a Yes/No box, which Escape and the close box do not answer; the
// user then says No, and nothing is written.
TEST_F(DesktopImport, EscapeOnTheReplaceQuestionWritesNothing) {

    CDesktopImportDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.m_bReplace = true;
    dlg.m_strFile = (dir / "replace.las").string();
    std::ofstream(dlg.m_strFile) << MakeLas({"GR.GAPI : GAMMA RAY"}, "1000 45.5\n1000.5 47.25\n");
    XInput in;
    std::atomic<bool> acted{false}, ended{false};
    bool stayedOnEscape = false, stayedOnClose = false;
    std::thread user([&] {
        if (!in.ok()) return;
        for (int i = 0; i < 2400 && !dlg.m_bReady; ++i) XInput::Pause(25);
        if (in.WaitForTitled("LAS Import", 30000, nullptr)) {
            XInput::Pause(300);
            in.PointAt(dlg.m_ptImport.x, dlg.m_ptImport.y);
            in.Click(dlg.m_ptImport.x, dlg.m_ptImport.y);
            XInput::Shown ask{};
            if (in.WaitForTitled("System Information", 30000, &ask)) {
                acted = true;
                XInput::Pause(300);
                in.PointAt(ask.x + ask.width / 2, ask.y + 8);
                in.Key(XK_Escape);
                XInput::Pause(700);
                stayedOnEscape = in.FindTitled("System Information");
                in.RequestClose(ask.id);
                XInput::Pause(700);
                stayedOnClose = in.FindTitled("System Information");
                // "No": Tab from "Yes", Enter.
                in.Key(XK_Tab);
                in.Key(XK_Return);
            }
        }
        // Whatever came of it (an import with its end box, should the
        // question have been taken as Yes), the user gets back to the
        // dialog and leaves it.
        for (int i = 0; i < 40 && !ended; ++i) {
            XInput::Pause(1000);
            if (ended) break;
            in.PointAt(dlg.m_ptExit.x, dlg.m_ptExit.y);
            in.Click(dlg.m_ptExit.x, dlg.m_ptExit.y);
            XInput::Pause(500);
            if (!ended) in.Key(XK_Return);
        }
    });
    INT_PTR code = dlg.DoModal();
    ended = true;
    user.join();
    EXPECT_TRUE(acted) << "a step of the user's did not come on screen";
    EXPECT_TRUE(stayedOnEscape) << "Escape answered the question";
    EXPECT_TRUE(stayedOnClose) << "the close box answered the question";
    EXPECT_EQ(code, IDCANCEL);

    CDigitalCurveSet set;
    set.m_pDatabase = &db;
    set.m_strFilter = CString("UWI = '") + kUWI + "' AND ID = 'GR'";
    set.Open(CRecordset::snapshot);
    EXPECT_TRUE(set.IsEOF()) << "the curve was written";
    set.Close();
}

// A long import, watched on the screen: "Importing LAS File..." is drawn
// while the import runs, its red bar growing. Meanwhile the window
// manager's close requests to the dialog and the progress window, clicks
// on the dialog's "Exit" and "Import LAS" and Escape are not acted on: the
// end box comes and stays until it is answered, the dialog stays, the
// curve is imported once.
TEST_F(DesktopImport, LongImportIsDrawnAsItGoesAndTakesNoInput) {
    // The file is read once for all selected curves, and the bar grows
    // while it is: twenty curves, lines enough for the bar to be drawn at
    // many widths between empty and full (it is drawn at most every
    // CProgDlg::kDrawInterval).
    const int n = 300000, curves = 20;
    std::vector<std::string> items{"GR.GAPI : GAMMA RAY"};
    for (int c = 2; c <= curves; ++c) items.push_back("C" + std::to_string(c) + ".API : CURVE");
    std::string data;
    data.reserve(static_cast<size_t>(n) * (12 + 7 * curves));
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%.3f", 1000 + i * 0.003);
        data += line;
        for (int c = 0; c < curves; ++c) {
            std::snprintf(line, sizeof line, " %d.25", (i + c) % 200);
            data += line;
        }
        data += '\n';
    }
    CDesktopImportDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.m_nSelect = curves;
    dlg.m_strFile = (dir / "long.las").string();
    std::ofstream(dlg.m_strFile) << MakeLas(items, data);

    db.running = [&dlg] { return dlg.m_pProgress != nullptr; };
    XInput in;
    ASSERT_TRUE(in.ok());
    std::string failed;
    std::set<int> redWidths;
    size_t pictures = 0;
    bool requestsDuringImport = false, dialogStayed = false;
    auto steps = [&] {
        XInput::Shown shown{};
        if (!xtest::WaitFor([&] { return dlg.m_bReady.load(); }) || !in.WaitForAlone("LAS Import", &shown)) {
            failed = "the import dialog did not come alone on the screen";
            return;
        }
        const Window dialog = shown.id;
        XInput::Pause(300);
        in.Click(dlg.m_ptImport.x, dlg.m_ptImport.y);
        if (!in.WaitForTitled("Importing LAS File...", 60000, &shown)) {
            failed = "no progress window";
            return;
        }
        const Window progress = shown.id;
        // The progress window as the screen shows it, until the end box:
        // the red bar's width in each picture.
        std::set<std::vector<unsigned long>> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::chrono::steady_clock::now() < deadline && in.TopLevelWindows().size() == 2) {
            XInput::Picture shot = in.Pixels(progress);
            if (shot.pixels.empty()) break;
            seen.insert(shot.pixels);
            int red = 0;
            for (int y = 0; y < shot.height; ++y) {
                int row = 0;
                for (int x = 0; x < shot.width; ++x) row += shot.At(x, y) == 0xFF0000;
                red = std::max(red, row);
            }
            redWidths.insert(red);
            // The import is held at its first statement: the user's
            // requests come while it runs.
            if (db.held && !db.released) {
                in.CloseRequest(dialog);
                in.CloseRequest(progress);
                in.Click(dlg.m_ptExit.x, dlg.m_ptExit.y);
                in.Click(dlg.m_ptImport.x, dlg.m_ptImport.y);
                in.Key(XK_Escape);
                in.Sync();
                requestsDuringImport = in.TopLevelWindows().size() == 2;
                db.released = true;
            }
            XInput::Pause(10);
        }
        pictures = seen.size();
        if (!db.released) {
            db.released = true;
            failed = "the import was not held";
            return;
        }
        // The end box over the dialog and the progress window: Enter.
        XInput::Shown top{};
        if (!in.WaitForWindows([](size_t count) { return count >= 3; }, &top)) {
            failed = "no end box";
            return;
        }
        XInput::Pause(500);
        if (in.TopLevelWindows().size() < 3) {
            failed = "the end box went unanswered";
            return;
        }
        in.PointAt(top.x + top.width / 2, top.y + top.height / 2);
        in.Key(XK_Return);
        // The box and the progress window go; no second import starts.
        if (!in.WaitForWindows([](size_t count) { return count <= 1; }, nullptr)) {
            failed = "the end box stayed";
            return;
        }
        // The dialog's system menu on a right click: the thread takes the
        // click only after what came before it, so once the menu is up a
        // second import, had one started, would be on the screen instead.
        in.PointAt(dlg.m_ptBackground.x, dlg.m_ptBackground.y);
        in.Click(dlg.m_ptBackground.x, dlg.m_ptBackground.y, 3);
        std::vector<XInput::Shown> after;
        const bool menu =
            in.WaitForScreen([](const std::vector<XInput::Shown>& now) { return now.size() >= 2; }, &after, 30000);
        dialogStayed = menu && after[0].id == dialog;
        for (const XInput::Shown& w : after) dialogStayed = dialogStayed && in.Title(w.id) != "Importing LAS File...";
        in.Key(XK_Escape);
        in.WaitForWindows([](size_t count) { return count <= 1; }, nullptr, 10000);
    };
    std::thread user([&] {
        steps();
        // Whatever the steps came to, boxes are answered and the dialog is
        // left.
        for (int i = 0; i < 10 && in.TopLevelWindows().size() > 1; ++i) {
            const XInput::Shown top = in.TopLevelWindows().back();
            in.PointAt(top.x + top.width / 2, top.y + top.height / 2);
            in.Key(XK_Return);
            XInput::Pause(500);
        }
        in.PointAt(dlg.m_ptExit.x, dlg.m_ptExit.y);
        in.Click(dlg.m_ptExit.x, dlg.m_ptExit.y);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(failed, "");
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_TRUE(requestsDuringImport) << "the import ended before the user's requests came";
    EXPECT_TRUE(dialogStayed);
    // Several widths of the bar between empty and full were on the screen.
    int between = 0;
    for (int w : redWidths) between += w > 0 && w < *redWidths.rbegin();
    EXPECT_GE(between, 3) << "the bar was not drawn as it grew (" << pictures << " pictures)";

    CDigitalCurveSet set;
    set.m_pDatabase = &db;
    set.m_strFilter = CString("UWI = '") + kUWI + "' AND ID = 'GR'";
    set.Open(CRecordset::snapshot);
    ASSERT_FALSE(set.IsEOF()) << "the curve was not imported";
    EXPECT_EQ(set.m_DIGITS.GetCount(), n);
    set.Close();
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
