// One export on the desktop backend, on a private X server: the dialog opens
// on the command line's well (and is photographed), a user's clicks select
// every curve and create the file, Enter dismisses "LAS File Created" and
// Esc leaves the dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "../platform/ui/xdesktop.h"
#include "export_db.h"
#include "lasexport/lasdlg.h"
#include "shell/vexoapp.h"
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

// The export dialog, telling the user's thread where its buttons are once
// it stands on the screen.
class CDesktopLasDlg : public CLasDlg {
public:
    std::filesystem::path photo;
    CPoint selectAll, createFile, corner;
    std::atomic<bool> ready{false};

protected:
    BOOL OnInitDialog() override {
        CLasDlg::OnInitDialog();
        // The file was chosen beforehand, as "Choose File:" does it.
        SetDlgItemText(IDC_FILE_NAME, m_strFileName);
        selectAll = ScreenCenter(GetDlgItem(IDC_SELECT_ALL));
        createFile = ScreenCenter(GetDlgItem(IDC_CREATE_FILE));
        CRect r;
        GetWindowRect(&r);
        corner = CPoint(r.left + 30, r.bottom - 30);
        PostMessage(WM_PHOTOGRAPH);
        return TRUE;
    }
    afx_msg LRESULT OnPhotograph(WPARAM, LPARAM) {
        AfxSaveWindowImage(m_hWnd, photo.string().c_str());
        ready = true;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDesktopLasDlg, CLasDlg)
ON_MESSAGE(WM_PHOTOGRAPH, OnPhotograph)
END_MESSAGE_MAP()

TEST(DesktopExport, UserExportsTheCommandLinesWell) {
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
    const std::filesystem::path out = dir / "desktop.las";
    std::filesystem::path shots = VEXO_SCREENSHOT_DIR;
    std::filesystem::create_directories(shots);

    CDesktopLasDlg dlg;
    dlg.m_pDatabase = &db;
    dlg.m_strFileName = out.string().c_str();
    dlg.photo = shots / "export-dialog-with-well.png";
    std::thread user([&] {
        XInput in;
        if (!in.ok()) return;
        for (int i = 0; i < 400 && !dlg.ready; ++i) XInput::Pause(25);
        XInput::Pause(500);
        in.PointAt(dlg.selectAll.x, dlg.selectAll.y);
        in.Click(dlg.selectAll.x, dlg.selectAll.y);
        in.PointAt(dlg.createFile.x, dlg.createFile.y);
        in.Click(dlg.createFile.x, dlg.createFile.y);
        // "LAS File Created" comes in a box with the application's title.
        int x = 0, y = 0;
        if (!in.WaitForWindow("Veltrano Selvane", 60000, x, y)) return;
        XInput::Pause(300);
        in.PointAt(x, y);
        in.Key(XK_Return);
        XInput::Pause(800);
        in.PointAt(dlg.corner.x, dlg.corner.y);
        in.Key(XK_Escape);
    });
    INT_PTR code = dlg.DoModal();
    user.join();

    EXPECT_EQ(code, IDCANCEL);
    std::string text = Slurp(out.string());
    std::vector<std::vector<double>> rows = DataRows(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 5u);  // depth, TVD, SSL and both curves
    EXPECT_NE(text.find("WELL.     TEST WELL 1     :WELL\r\n"), std::string::npos);
    EXPECT_TRUE(dlg.m_strFileName.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(dlg.photo));
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
