// One export on the desktop backend, on a private X server, by a user's
// keys and clicks only: the dialog opens on the command line's well (and is
// photographed), the user types a step and a null value, selects every
// curve, names the file in the chooser and creates it, Enter dismisses
// "LAS File Created" and Esc leaves the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../platform/ui/xdesktop.h"
#include "export_db.h"
#include "lasexport/lasdlg.h"
#include "shell/vexoapp.h"
#include "tests/support/holdingdb.h"
#include "ui/wx/wxbackend.h"

CVEXOApp theApp;

namespace {

using namespace exporttest;
using xdesktop::XInput;

const UINT WM_PHOTOGRAPH = WM_USER + 1;

CPoint ScreenCenter(CWnd* pWnd) {
    CRect r;
    pWnd->GetWindowRect(&r);
    return r.CenterPoint();
}

// The export dialog, telling the user's thread where its controls are once
// it stands on the screen, and when a file has been chosen.
class CDesktopLasDlg : public CLasDlg {
public:
    std::filesystem::path photo;
    CPoint step, setNull, selectAll, chooseFile, createFile;
    CSize baseUnits;
    std::string caption;
    std::atomic<bool> ready{false}, fileChosen{false};

protected:
    BOOL OnInitDialog() override {
        CLasDlg::OnInitDialog();
        step = ScreenCenter(GetDlgItem(IDC_STEP));
        setNull = ScreenCenter(GetDlgItem(IDC_SET_NULL_VALUE));
        selectAll = ScreenCenter(GetDlgItem(IDC_SELECT_ALL));
        chooseFile = ScreenCenter(GetDlgItem(IDC_CHOOSE_FILE));
        createFile = ScreenCenter(GetDlgItem(IDC_CREATE_FILE));
        baseUnits = GetState()->baseUnits;
        CString text;
        GetWindowText(text);
        caption = text.GetString();
        PostMessage(WM_PHOTOGRAPH);
        return TRUE;
    }
    afx_msg LRESULT OnPhotograph(WPARAM, LPARAM) {
        AfxSaveWindowImage(m_hWnd, photo.string().c_str());
        ready = true;
        return 0;
    }
    afx_msg void OnChooseFileAndTell() {
        CLasDlg::OnChooseFile();
        fileChosen = !m_strFileName.IsEmpty();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDesktopLasDlg, CLasDlg)
ON_MESSAGE(WM_PHOTOGRAPH, OnPhotograph)
ON_BN_CLICKED(IDC_CHOOSE_FILE, OnChooseFileAndTell)
END_MESSAGE_MAP()

// The export road by keyboard and mouse only, as a new user takes it: a
// null value typed into "Enter LAS Header information", a step typed over
// the one shown, "All" curves, a file name typed into the file chooser,
// "Create File", Enter for "LAS File Created" and Esc to leave. Each window
// that comes up takes the keyboard itself (the pointer is not moved onto
// it).
TEST(DesktopExport, UserExportsByKeyboardAndMouse) {
    // The application's names, as start-up gives them: message boxes carry
    // its title.
    char arg0[] = "vexo";
    char* args[] = {arg0, nullptr};
    AfxWinInit(1, args);
    CDynaDatabase db;
    odbctest::PrivateDatabase priv(Backend::SQLite);
    priv.Create(db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite");
    Well w;
    AddWell(db, w);
    AddCurve(db, w.uwi, "GR", "GAPI", {{1000, 50}, {1001, 60}, {1002, 70}});
    AddCurve(db, w.uwi, "NPHI", "V/V", {{1000, 0.2}, {1002, 0.3}});
    AddStation(db, w.uwi, "SYSTEM", 0, 0);
    AddStation(db, w.uwi, "SYSTEM", 2000, 1800);
    theApp.m_strUWI = w.uwi.c_str();
    theApp.m_strWellName = w.name.c_str();

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexo-wx-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "typed.las";
    std::filesystem::path shots = VEXO_SCREENSHOT_DIR;
    std::filesystem::create_directories(shots);

    CDesktopLasDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.photo = shots / "export-dialog-with-well.png";
    std::string failed;
    std::thread user([&] {
        XInput in;
        if (!in.ok()) return;
        if (!xtest::WaitFor([&] { return dlg.ready.load(); }) || !in.WaitForTitled(dlg.caption, 60000, nullptr)) {
            failed = "no export dialog";
            return;
        }
        XInput::Pause(300);
        // The null value, in the box "Set NULL Value..." opens (which
        // shows the dialog's values again when it closes: the step comes
        // after it).
        in.Click(dlg.setNull.x, dlg.setNull.y);
        int x = 0, y = 0;
        if (!in.WaitForWindow("Enter LAS Header information", 20000, x, y)) {
            failed = "no header box";
            return;
        }
        XInput::Pause(400);
        // The field stands at (49, 16) of the box's 114 x 61 dialog units,
        // 53 x 12 large.
        const int fx = x + (49 + 53 / 2 - 57) * dlg.baseUnits.cx / 4;
        const int fy = y + (16 + 6 - 30) * dlg.baseUnits.cy / 8;
        in.Click(fx, fy);
        in.SelectAll();
        in.Type("-9999");
        in.Key(XK_Return);
        if (!xtest::WaitFor([&] { return !in.FindTitled("Enter LAS Header information"); })) {
            failed = "the header box stayed";
            return;
        }
        XInput::Pause(300);
        // The step: a click into the field, its text selected, 0.25.
        in.Click(dlg.step.x, dlg.step.y);
        in.SelectAll();
        in.Type("0.25");
        in.Click(dlg.selectAll.x, dlg.selectAll.y);
        // The file's name, typed into the chooser (which may take a while
        // to come up the first time, and to take keys once it is up): typed
        // again while the chooser stays without a file chosen.
        in.Click(dlg.chooseFile.x, dlg.chooseFile.y);
        const char* chooser = "Choose LAS filename";
        for (int round = 0; round < 10 && !dlg.fileChosen; ++round) {
            if (!in.WaitForTitled(chooser, 60000, nullptr)) break;
            XInput::Pause(round == 0 ? 1000 : 300);
            in.SelectAll();
            in.Type(out.string());
            in.Key(XK_Return);
            xtest::WaitFor([&] { return dlg.fileChosen.load(); }, std::chrono::seconds(20));
        }
        if (!xtest::WaitFor([&] { return dlg.fileChosen && !in.FindTitled(chooser); })) {
            failed = "no file chosen";
            return;
        }
        XInput::Pause(300);
        in.Click(dlg.createFile.x, dlg.createFile.y);
        // "LAS File Created" comes in a box with the application's title.
        if (!in.WaitForWindow("Veltrano Selvane", 60000, x, y)) {
            failed = "no end box";
            return;
        }
        XInput::Pause(400);
        in.Key(XK_Return);
        if (!xtest::WaitFor([&] { return !in.FindTitled("Veltrano Selvane"); })) failed = "the end box stayed";
        XInput::Pause(300);
        in.Key(XK_Escape);
    });
    INT_PTR code = dlg.DoModal();
    user.join();

    EXPECT_EQ(failed, "");
    EXPECT_EQ(code, IDCANCEL);
    std::string text = Slurp(out.string());
    EXPECT_NE(text.find("STEP.M     0.25000     :STEP"), std::string::npos) << text;
    EXPECT_NE(text.find("NULL.     -9999.0000     :NULL VALUE"), std::string::npos) << text;
    std::vector<std::vector<double>> rows = DataRows(text);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].size(), 5u);  // depth, TVD, SSL and both curves
    EXPECT_NE(text.find("WELL.     TEST WELL 1     :WELL\r\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(dlg.m_dStep, 0.25);
    EXPECT_DOUBLE_EQ(dlg.m_dNullValue, -9999);
    EXPECT_TRUE(std::filesystem::exists(dlg.photo));
    EXPECT_EQ(AfxGetToolkitAssertCount(), 0);
    std::filesystem::remove_all(dir);
}

// The export dialog with a well's curves all selected and a file named, as
// the user leaves it before "Create File". It counts the cancels that come
// while an export runs (the dialog's Cancel frees the samples the export
// reads).
class CReadyLasDlg : public CLasDlg {
public:
    CString file;
    CString caption;
    CPoint createFile, exitButton;
    std::atomic<bool> ready{false};
    int cancelsDuringExport = 0;

protected:
    BOOL OnInitDialog() override {
        CLasDlg::OnInitDialog();
        OnSelectAllCurves();
        m_strFileName = file;
        SetDlgItemText(IDC_FILE_NAME, file);
        GetWindowText(caption);
        createFile = ScreenCenter(GetDlgItem(IDC_CREATE_FILE));
        exitButton = ScreenCenter(GetDlgItem(IDCANCEL));
        ready = true;
        return TRUE;
    }
    void OnCancel() override {
        if (m_pProgressDlg != nullptr) ++cancelsDuringExport;
        CLasDlg::OnCancel();
    }
};

// While "Creating LAS File..." is up the export owns the thread: the
// window manager's close request to the export dialog and to the progress
// window, clicks on the dialog's "Exit" and the window's button, and keys
// do nothing (the dialog's Cancel would free the samples the export reads;
// a key kept until the export ends would answer its end box unseen). The
// export ends with its file and its end box, which stays until the user
// answers it; the dialog stays open until Escape.
TEST(DesktopExport, CloseRequestsAndClicksDuringTheExportChangeNothing) {
    char arg0[] = "vexo";
    char* args[] = {arg0, nullptr};
    AfxWinInit(1, args);
    xtest::CHoldingDatabase db;
    odbctest::PrivateDatabase priv(Backend::SQLite);
    priv.Create(db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite");
    Well w;
    AddWell(db, w);
    const int n = 2000;
    for (const char* id : {"GR", "RHOB", "NPHI", "DT"}) {
        Points curve;
        for (int i = 0; i < n; ++i) curve.emplace_back(1000 + i, (i * 7919 + id[0]) % 1000 * 0.25);
        AddCurve(db, w.uwi, id, "U", curve);
    }
    AddStation(db, w.uwi, "SYSTEM", 0, 0);
    AddStation(db, w.uwi, "SYSTEM", 5000, 4900);
    theApp.m_strUWI = w.uwi.c_str();
    theApp.m_strWellName = w.name.c_str();

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexo-wx-close-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "busy.las";

    CReadyLasDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.file = out.string().c_str();
    db.running = [&dlg] { return dlg.m_pProgressDlg != nullptr; };
    std::string failed;
    bool duringExport = false, dialogStayed = false;
    XInput in;
    ASSERT_TRUE(in.ok());
    auto steps = [&] {
        XInput::Shown dialog{};
        if (!xtest::WaitFor([&] { return dlg.ready.load(); }) ||
            !in.WaitForAlone(dlg.caption.GetString(), &dialog)) {
            failed = "the export dialog did not come alone on the screen";
            return;
        }
        in.Click(dlg.createFile.x, dlg.createFile.y);
        XInput::Shown progress{};
        if (!xtest::WaitFor([&] { return db.held.load(); }) ||
            !in.WaitForTitled("Creating LAS File...", 60000, &progress)) {
            failed = "the export did not start";
            db.released = true;
            return;
        }
        // The export is held: everything below reaches the program while
        // it runs.
        in.CloseRequest(dialog.id);
        in.CloseRequest(progress.id);
        in.Click(dlg.exitButton.x, dlg.exitButton.y);
        in.Click(progress.x + progress.width / 2, progress.y + progress.height - 10);
        in.CloseRequest(dialog.id);
        in.Key(XK_Escape);
        in.Key(XK_Return);
        in.Sync();
        duringExport = in.Find("Veltrano Selvane") == 0 && in.Find("Creating LAS File...") == progress.id;
        db.released = true;
        // The end box comes over the progress window, which goes only with
        // the box's answer.
        in.WaitForScreen(
            [&](const std::vector<XInput::Shown>& now) {
                return in.FindTitled("Veltrano Selvane") ||
                       std::none_of(now.begin(), now.end(), [&](const XInput::Shown& w) { return w.id == progress.id; });
            },
            nullptr, 120000);
        XInput::Shown box{};
        if (!in.FindTitled("Veltrano Selvane", &box)) {
            failed = in.Find("Creating LAS File...") ? "no end box" : "the end box was answered before the user saw it";
            return;
        }
        XInput::Pause(400);
        in.PointAt(box.x + box.width / 2, box.y + box.height / 2);
        in.Key(XK_Return);
        // The box and the progress window go, the dialog stays.
        std::vector<XInput::Shown> after;
        in.WaitForScreen([](const std::vector<XInput::Shown>& now) { return now.size() <= 1; }, &after);
        dialogStayed = after.size() == 1 && after[0].id == dialog.id;
    };
    std::thread user([&] {
        steps();
        // Whatever the steps came to, boxes are answered and the dialog is
        // left with Escape.
        for (int i = 0; i < 10 && in.TopLevelWindows().size() > 1; ++i) {
            const XInput::Shown top = in.TopLevelWindows().back();
            in.PointAt(top.x + top.width / 2, top.y + top.height / 2);
            in.Key(XK_Return);
            in.WaitForWindows([&](size_t count) { return count <= 1; }, nullptr, 5000);
        }
        const std::vector<XInput::Shown> left = in.TopLevelWindows();
        if (!left.empty()) in.PointAt(left[0].x + left[0].width / 2, left[0].y + 5);
        in.Key(XK_Escape);
    });
    INT_PTR code = dlg.DoModal();
    user.join();

    EXPECT_EQ(failed, "");
    EXPECT_TRUE(duringExport) << "the export ended before the user's requests came";
    EXPECT_EQ(dlg.cancelsDuringExport, 0) << "the export dialog was cancelled while the export ran";
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(code, IDCANCEL);
    std::string text = Slurp(out.string());
    EXPECT_EQ(DataRows(text).size(), static_cast<size_t>(n));
    EXPECT_EQ(AfxGetToolkitAssertCount(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
