// The export dialog driven as a user drives it (headless), on SQLite and
// PostgreSQL: the command line's well, the well's texts and curves, the
// file, the null value, the interval and options, "Create File" with its
// messages and progress window, the survey it uses, and the whole road in
// a modal run.
#include "export_db.h"
#include "shell/progressdlg.h"
#include "shell/vexoapp.h"

using namespace exporttest;

// The application object the export reaches (the program defines its own).
CVEXOApp theApp;

namespace {

// Fixture for the dialog tests, parameterized by database backend, so each test runs once on
// SQLite and once on PostgreSQL. It uses the base's m_db, m_dlg and helpers such as OpenDialog and
// TakeWell.
class DialogTest : public ExportDbTest {
protected:
    // The dialog reads the application's UWI and well name when it is created. Emptying them here
    // stops a test that sets them from handing its well to the next test's dialog.
    void TearDown() override {
        theApp.m_strUWI.Empty();
        theApp.m_strWellName.Empty();
        ExportDbTest::TearDown();
    }
    // A well with curves for the dialog's tests.
    Well DemoWell() {
        // A default Well. Later checks expect its name "TEST WELL 1", UWI 100/01-01-001-01W4/00, a
        // storage unit shown as "M" and a KB elevation of 745.3.
        Well w;
        AddWell(w);
        AddCurve(w.uwi, "GR", "GAPI", {{1000, 50}, {1001, 60}, {1002, 70}});
        AddCurve(w.uwi, "GR.1", "API", {{1000, 1}, {1002, 3}});
        AddCurve(w.uwi, "NPHI", "", {{1000, 0.2}, {1002, 0.3}});
        // "porosity helium" and "Grain Density" are core-analysis IDs that the dialog leaves out
        // of its list, so only GR, GR.1 and NPHI appear there.
        AddCurve(w.uwi, "porosity helium", "V/V", {{1000, 0.1}});
        AddCurve(w.uwi, "Grain Density", "G/C3", {{1000, 2.65}});
        // Two SYSTEM stations, (MD 0, TVD 0) and (MD 2000, TVD 1800), give a slope of 0.9. MD 1000
        // therefore converts to TVD 900 and MD 1000.5 to 900.45.
        AddStation(w.uwi, "SYSTEM", 0, 0);
        AddStation(w.uwi, "SYSTEM", 2000, 1800);
        return w;
    }
};

// The well named on the command line is taken only when both texts are non-empty and the UWI
// exists. The name need not match the stored one, and m_strUWI keeps the given UWI even when
// nothing is taken.
TEST_P(DialogTest, CommandLineWellIsTakenOnlyWhenBothTextsNameAWell) {
    Well w = DemoWell();
    struct Case {
        const char* name;
        const char* uwi;
        const char* wellName;
        bool taken;
    } cases[] = {
        {"both given", "100/01-01-001-01W4/00", "TEST WELL 1", true},
        {"another name", "100/01-01-001-01W4/00", "any name at all", true},
        {"UWI only", "100/01-01-001-01W4/00", "", false},
        {"name only", "", "TEST WELL 1", false},
        {"unknown UWI", "100/99-99-999-99W9/00", "TEST WELL 1", false},
    };
    // Each case creates and destroys its own dialog because the command-line well is read only at
    // creation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theApp.m_strUWI = c.uwi;
        theApp.m_strWellName = c.wellName;
        CLasDlg dlg;
        dlg.m_pDatabase = &m_db;
        ASSERT_TRUE(dlg.Create(IDD_LAS, nullptr));
        EXPECT_EQ(uitest::GetText(&dlg, IDC_WELL_NAME), c.taken ? "TEST WELL 1" : "");
        // Three list lines are expected because two of the five curves are filtered out as core
        // analysis.
        EXPECT_EQ(static_cast<CListBox*>(dlg.GetDlgItem(IDC_CURVES))->GetCount(), c.taken ? 3 : 0);
        EXPECT_EQ(uitest::GetText(&dlg, IDC_STORAGE_UNIT), c.taken ? "M" : "");
        EXPECT_EQ(dlg.m_strUWI, c.uwi);
        dlg.DestroyWindow();
    }
}

TEST_P(DialogTest, WellShowsItsNameUnitDescriptionAndExportableCurves) {
    Well w = DemoWell();
    OpenDialog();
    TakeWell(w.uwi);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_WELL_NAME), "TEST WELL 1");
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_STORAGE_UNIT), "M");
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_WELL_DESCRIPTION),
              "Well Name :\t TEST WELL 1\r\nLocation : \t01-01-001-01W4M\r\nCountry : \tCanada\r\nProvince / State : "
              "\tAB\r\nUWI : \t100/01-01-001-01W4/00\r\nLicensee : \tHalveron Resources Ltd.\r\nField : \tLEDUC\r\n"
              "Direction : \tVertical\r\nStatus : \tOil");
    // Tab stops (in dialog units) for the curve list and the description box, so units and values
    // line up after the tab.
    EXPECT_EQ(AfxWndState(uitest::Item(&m_dlg, IDC_CURVES))->tabStops, (std::vector<int>{90, 95}));
    EXPECT_EQ(AfxWndState(uitest::Item(&m_dlg, IDC_WELL_DESCRIPTION))->tabStops, (std::vector<int>{70, 95}));
    std::vector<std::string> lines = CurveLines();
    std::sort(lines.begin(), lines.end());
    // The lines are sorted first, so only their content is checked, not their order. Each line is
    // the ID, a period, a tab and the unit. NPHI has no unit, so its line ends in the tab.
    EXPECT_EQ(lines, (std::vector<std::string>{"GR.\tGAPI", "GR.1.\tAPI", "NPHI.\t"}));

    // The IDs and units of the selected lines: split at the first period
    // that a tab follows.
    SelectCurves({"GR.1", "NPHI"});
    // GetSelectedCurves fills m_arrCurveIds and m_arrCurveUnits in parallel. "GR.1.\tAPI" splits
    // at the period before the tab, which gives "GR.1" and not "GR".
    m_dlg.GetSelectedCurves();
    ASSERT_EQ(m_dlg.m_arrCurveIds.GetSize(), 2);
    std::map<std::string, std::string> units;
    for (int i = 0; i < 2; ++i) units[m_dlg.m_arrCurveIds[i].GetString()] = m_dlg.m_arrCurveUnits[i].GetString();
    EXPECT_EQ(units, (std::map<std::string, std::string>{{"GR.1", "API"}, {"NPHI", ""}}));

    // Select All marks every list line; Select None clears every selection.
    uitest::Click(&m_dlg, IDC_SELECT_ALL);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 1, 2}));
    uitest::Click(&m_dlg, IDC_SELECT_NONE);
    EXPECT_TRUE(SelectedLines().empty());
}

// "Choose Well:" (and Enter, its default button) opens the well list; the
// chosen well replaces the one shown, anything but "Select" keeps it.
TEST_P(DialogTest, WellListReplacesTheWellOnlyWhenAWellIsSelected) {
    // A second well with one curve gives the well list two entries and lets the test see the curve
    // list replaced.
    Well first = DemoWell();
    Well second;
    second.uwi = "102/02-02-002-02W5/00";
    second.name = "ANOTHER WELL";
    AddWell(second);
    AddCurve(second.uwi, "SP", "MV", {{1, 1}});
    OpenDialog();
    TakeWell(first.uwi);
    std::vector<std::string> listed;
    // OnModal runs the handler when the lookup dialog goes modal. This handler records the caption
    // and every combo item, then cancels, so the well shown must stay.
    uitest::OnModal(IDD_LOOKUP_TABLE, [&](CDialog* d) {
        CString caption;
        d->GetWindowText(caption);
        listed.push_back(caption.GetString());
        // Each combo item has the form "name  [uwi]", with two blanks before the bracket.
        for (const AFX_LISTITEM& item : AfxWndState(uitest::Item(d, IDC_RECORD_COMBO))->items)
            listed.push_back(item.text.GetString());
        uitest::Click(d, IDCANCEL);
    });
    uitest::Click(&m_dlg, IDC_CHOOSE_WELL);
    EXPECT_EQ(listed, (std::vector<std::string>{"Well List", "ANOTHER WELL  [102/02-02-002-02W5/00]",
                                                "TEST WELL 1  [100/01-01-001-01W4/00]"}));
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_WELL_NAME), "TEST WELL 1");

    // The second pass selects item 0, ANOTHER WELL, and confirms it. Pressing Enter on the main
    // dialog reaches Choose Well because it is the default button.
    uitest::OnModal(IDD_LOOKUP_TABLE, [](CDialog* d) {
        uitest::Select(d, IDC_RECORD_COMBO, 0);
        uitest::Click(d, IDOK);
    });
    uitest::PressKey(&m_dlg, VK_RETURN);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_WELL_NAME), "ANOTHER WELL");
    EXPECT_EQ(m_dlg.m_strUWI, "102/02-02-002-02W5/00");
    // The curve list is replaced wholly by the new well's single curve, not appended to.
    EXPECT_EQ(CurveLines(), (std::vector<std::string>{"SP.\tMV"}));
}

// "Imperial" in any case shows "FT". Any other text shows its first letter in upper case ("feet"
// shows "F", "m" shows "M"), and an empty text shows nothing.
TEST_P(DialogTest, StorageUnitIsTheFirstLetterWithImperialAsFeet) {
    struct Case {
        const char* units;
        const char* shown;
    } cases[] = {{"Imperial", "FT"}, {"imperial", "FT"}, {"feet", "F"}, {"Metric", "M"}, {"m", "M"}, {"", ""}};
    OpenDialog();
    // The counter gives each case a distinct UWI, U-1 to U-6, so every AddWell adds a new well
    // that the same open dialog then takes.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        Well w;
        w.uwi = "U-" + std::to_string(++n);
        w.storageUnits = c.units;
        AddWell(w);
        TakeWell(w.uwi);
        EXPECT_EQ(m_dlg.m_strStorageUnit, c.shown);
        EXPECT_EQ(uitest::GetText(&m_dlg, IDC_STORAGE_UNIT), c.shown);
    }
}

// The file name is checked before the curves: with no name and no curves selected, the first
// message concerns the name.
TEST_P(DialogTest, CreateFileNeedsAFileNameFirstThenCurves) {
    Well w = DemoWell();
    OpenDialog();
    TakeWell(w.uwi);
    uitest::Click(&m_dlg, IDC_CREATE_FILE);
    EXPECT_EQ(Texts(uitest::MessageBoxes()), (std::vector<std::string>{"No LAS File name given"}));
    EXPECT_EQ(uitest::MessageBoxes().back().Icon(), UINT(MB_ICONEXCLAMATION));
    // ChooseFile answers the save dialog; the recorded parameters of that dialog are checked next.
    ChooseFile(Path("a.las"));
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_FILE_NAME), Path("a.las").c_str());
    const uitest::FileDialogRecord& fd = uitest::FileDialogs().back();
    EXPECT_FALSE(fd.params.bOpenFileDialog);
    EXPECT_EQ(fd.params.strTitle, "Choose LAS filename");
    EXPECT_EQ(fd.params.strDefExt, "las");
    EXPECT_EQ(fd.params.strFileName, "*.las");
    EXPECT_EQ(fd.params.strFilter, "LAS files (*.las) | *.las ||");
    // Masking with both flags checks that hide-read-only and overwrite-prompt are set, whatever
    // other flags are present.
    EXPECT_EQ(fd.params.dwFlags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    uitest::Click(&m_dlg, IDC_CREATE_FILE);
    EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), "No Curves selected");
    EXPECT_FALSE(std::filesystem::exists(Path("a.las")));
    // A cancelled file dialog changes nothing.
    uitest::CancelFileDialog();
    uitest::Click(&m_dlg, IDC_CHOOSE_FILE);
    EXPECT_EQ(m_dlg.m_strFileName, Path("a.las").c_str());
}

TEST_P(DialogTest, SuccessEmptiesTheFileNameAndFailureKeepsIt) {
    Well w = DemoWell();
    OpenDialog();
    TakeWell(w.uwi);
    SelectCurves({"GR"});
    // A step the dialog refuses: the export stops, the file name stays.
    uitest::SetText(&m_dlg, IDC_STEP, "0");
    ChooseFile(Path("a.las"));
    uitest::Click(&m_dlg, IDC_CREATE_FILE);
    EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), "Please enter a number between 0.001 and 10000.");
    EXPECT_EQ(CWnd::GetFocus(), m_dlg.GetDlgItem(IDC_STEP));
    EXPECT_EQ(m_dlg.m_strFileName, Path("a.las").c_str());
    EXPECT_FALSE(std::filesystem::exists(Path("a.las")));
    // Mended, the next "Create File" writes to that name.
    uitest::SetText(&m_dlg, IDC_STEP, "1");
    uitest::Click(&m_dlg, IDC_CREATE_FILE);
    EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), "LAS File Created");
    EXPECT_EQ(uitest::MessageBoxes().back().Icon(), UINT(MB_ICONINFORMATION));
    // GR at 1000, 1001 and 1002 with a step of 1 gives three data rows.
    EXPECT_EQ(DataRows(Slurp(Path("a.las"))).size(), 3u);
    // A success empties the file name, so the next export needs a new name. A failure keeps the
    // name for another try.
    EXPECT_TRUE(m_dlg.m_strFileName.IsEmpty());
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_FILE_NAME), "");
    EXPECT_EQ(SelectedLines().size(), 1u);  // the selection stays
    // The next export needs a new name.
    uitest::Click(&m_dlg, IDC_CREATE_FILE);
    EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), "No LAS File name given");
}

// A number the dialog refuses puts the focus on its field and changes
// nothing: the member keeps the number taken before, which "All" shows
// again, and the next export runs with it.
TEST_P(DialogTest, NumbersThatAreNotFiniteAreRefused) {
    Well w = DemoWell();
    OpenDialog();
    TakeWell(w.uwi);
    SelectCurves({"GR"});
    // All starts switched on. This click switches it off so the From and To fields take typed
    // numbers.
    uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
    struct Case {
        int field;
        const char* text;
        const char* message;
        // A pointer to member lets one table check whichever member the refused field feeds.
        double CLasDlg::*member;
        const char* kept;  // the member's number as the field shows it
    } cases[] = {
        {IDC_EXTRACT_FROM, "1e999", "Please enter a number.", &CLasDlg::m_dExtractFrom, "1000"},
        {IDC_EXTRACT_FROM, "1e400", "Please enter a number.", &CLasDlg::m_dExtractFrom, "1000"},
        {IDC_EXTRACT_TO, "-1e400", "Please enter a number.", &CLasDlg::m_dExtractTo, "1002"},
        {IDC_EXTRACT_FROM, "nan", "Please enter a number.", &CLasDlg::m_dExtractFrom, "1000"},
        {IDC_STEP, "1e999", "Please enter a number between 0.001 and 10000.", &CLasDlg::m_dStep, "0.5"},
        {IDC_STEP, "1e5", "Please enter a number between 0.001 and 10000.", &CLasDlg::m_dStep, "0.5"},
        {IDC_STEP, "0.0009", "Please enter a number between 0.001 and 10000.", &CLasDlg::m_dStep, "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case starts from known numbers taken by UpdateData(TRUE), so the member holds
        // 1000, 1002 or 0.5 before the bad text goes in.
        uitest::SetText(&m_dlg, IDC_EXTRACT_FROM, "1000");
        uitest::SetText(&m_dlg, IDC_EXTRACT_TO, "1002");
        uitest::SetText(&m_dlg, IDC_STEP, "0.5");
        ASSERT_TRUE(m_dlg.UpdateData(TRUE));
        uitest::SetText(&m_dlg, c.field, c.text);
        ChooseFile(Path("a.las"));
        uitest::Click(&m_dlg, IDC_CREATE_FILE);
        EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), c.message);
        EXPECT_EQ(CWnd::GetFocus(), m_dlg.GetDlgItem(c.field));
        EXPECT_FALSE(std::filesystem::exists(Path("a.las")));
        // The member still holds the number taken before; atof turns the field's text into the
        // value to compare.
        EXPECT_EQ(m_dlg.*c.member, std::atof(c.kept));

        // "All" shows the numbers taken, and the export runs with them.
        uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
        EXPECT_EQ(uitest::GetText(&m_dlg, c.field), c.kept);
        uitest::Click(&m_dlg, IDC_CREATE_FILE);
        EXPECT_EQ(Texts(uitest::MessageBoxes()).back(), "LAS File Created");
        // An interval of 1000 to 1002 with a step of 0.5 gives 1000, 1000.5, 1001, 1001.5 and
        // 1002: five rows.
        EXPECT_EQ(DataRows(Slurp(Path("a.las"))).size(), 5u);  // 1000 to 1002 by 0.5
        std::filesystem::remove(Path("a.las"));
        // Switching All off again lets the next case type into the interval fields.
        uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
    }

    // A number of any size is one the file can hold.
    uitest::SetText(&m_dlg, IDC_EXTRACT_TO, "1e95");
    // 1e95 is finite, so it is taken even though it lies far outside the well's depths.
    EXPECT_TRUE(m_dlg.UpdateData(TRUE));
    EXPECT_EQ(m_dlg.m_dExtractTo, 1e95);

    // The null value's own dialog: a text that is no finite number keeps it
    // open with the framework's message; Cancel keeps the old value.
    std::vector<std::string> tried;
    // The null value's own dialog opens as a modal. It shows the current -999.25, and each refused
    // text leaves it open.
    uitest::OnModal(IDD_HEAD, [&](CDialog* d) {
        EXPECT_EQ(uitest::GetText(d, IDC_NULL_VALUE), "-999.25");
        for (const char* text : {"abc", "1e999", "-1e400"}) {
            uitest::SetText(d, IDC_NULL_VALUE, text);
            uitest::Click(d, IDOK);
            // A window that still exists and is visible after OK shows that the data exchange
            // failed and the dialog stayed open.
            EXPECT_TRUE(d->m_hWnd != nullptr && d->IsWindowVisible()) << text;
            tried.push_back(uitest::MessageBoxes().back().text.GetString());
        }
        uitest::Click(d, IDCANCEL);
    });
    uitest::Click(&m_dlg, IDC_SET_NULL_VALUE);
    EXPECT_EQ(tried, (std::vector<std::string>(3, "Please enter a number.")));
    EXPECT_EQ(m_dlg.m_dNullValue, -999.25);
}

TEST_P(DialogTest, AllOfTheIntervalShowsTheStoredNumbersAgain) {
    OpenDialog();
    // All starts switched on, so the From field is disabled.
    EXPECT_FALSE(m_dlg.GetDlgItem(IDC_EXTRACT_FROM)->IsWindowEnabled());
    uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
    EXPECT_FALSE(m_dlg.m_bExtractAll);
    EXPECT_TRUE(m_dlg.GetDlgItem(IDC_EXTRACT_FROM)->IsWindowEnabled());
    EXPECT_TRUE(m_dlg.GetDlgItem(IDC_EXTRACT_TO)->IsWindowEnabled());
    uitest::SetText(&m_dlg, IDC_EXTRACT_FROM, "100");
    uitest::SetText(&m_dlg, IDC_EXTRACT_TO, "200");
    // Switching All back on shows 0 and 0, not 100 and 200. The typed numbers were never taken, so
    // the members still hold their first values.
    uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
    EXPECT_TRUE(m_dlg.m_bExtractAll);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_EXTRACT_FROM), "0");
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_EXTRACT_TO), "0");
    EXPECT_FALSE(m_dlg.GetDlgItem(IDC_EXTRACT_TO)->IsWindowEnabled());

    // The step field follows the step mode.
    uitest::Click(&m_dlg, IDC_CURVE_DEPTHS);
    EXPECT_EQ(m_dlg.m_nDepthMode, 1);
    EXPECT_FALSE(m_dlg.GetDlgItem(IDC_STEP)->IsWindowEnabled());
    uitest::Click(&m_dlg, IDC_EXTRAPOLATE);
    EXPECT_TRUE(m_dlg.GetDlgItem(IDC_STEP)->IsWindowEnabled());
    uitest::Click(&m_dlg, IDC_REVERSE_DIRECTION);
    EXPECT_TRUE(m_dlg.m_bReverseDirection);
    uitest::Click(&m_dlg, IDC_LAS_V2);
    EXPECT_TRUE(m_dlg.m_bLasV2);
}

// The sub-sea column uses the well's elevation also when the SSL box was
// switched on at a moment the dialog could not take it in.
TEST_P(DialogTest, SubSeaColumnAlwaysUsesTheElevation) {
    Well w = DemoWell();
    // The SSL box starts unchecked because the member is false before the dialog opens.
    m_dlg.m_bSSL = FALSE;
    OpenDialog();
    TakeWell(w.uwi);
    SelectCurves({"GR"});
    Options(false, false, 0, "1");
    // The text "abc" makes the data exchange fail at the step field, so the SSL click cannot reach
    // m_bSSL. The export after mending the step must still fill the sub-sea column.
    uitest::SetText(&m_dlg, IDC_STEP, "abc");
    uitest::Click(&m_dlg, IDC_SSL);  // the exchange stops at the step
    EXPECT_FALSE(m_dlg.m_bSSL);
    uitest::SetText(&m_dlg, IDC_STEP, "1");
    auto boxes = CreateFile();
    ASSERT_EQ(Texts(boxes).back(), "LAS File Created");
    std::vector<std::vector<double>> rows = DataRows(Slurp(Path("out.las")));
    // The rows are at 1000, 1001 and 1002. Column 1 of the first row is SSL, which is KB 745.3
    // less TVD 900: -154.7.
    ASSERT_EQ(rows.size(), 3u);
    // Survey (0, 0) to (2000, 1800): TVD 900 at 1000 MD; KB 745.3.
    EXPECT_NEAR(rows[0][1], 745.3 - 900, 1e-4);
}

TEST_P(DialogTest, ProgressWindowStandsUntilTheUserHasReadTheResult) {
    Well w = DemoWell();
    OpenDialog();
    TakeWell(w.uwi);
    SelectCurves({"GR", "NPHI"});
    std::vector<std::string> seen;
    uitest::SetMessageBoxHandler([&](const uitest::MessageBoxRecord& box) {
        CProgressDlg* p = m_dlg.m_pProgressDlg;
        if (box.text == "LAS File Created" && p != nullptr) {
            CString s;
            p->GetWindowText(s);
            seen.push_back(s.GetString());
            p->m_btnCancel.GetWindowText(s);
            seen.push_back(s.GetString());
            seen.push_back(p->m_status.m_strText.GetString());
            seen.push_back(std::to_string(p->m_status.m_nPercent));
            seen.push_back(p->IsWindowVisible() ? "visible" : "hidden");
            p->m_staticLabel.GetWindowText(s);
            seen.push_back(s.GetString());
            p->m_staticInfo.GetWindowText(s);
            // Only the first 14 characters of the info text are pinned.
            seen.push_back(s.Left(14).GetString());
        }
        return IDOK;
    });
    auto boxes = CreateFile();
    uitest::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"LAS File Created"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Creating LAS File...", "Finished", "LAS File Created", "100", "visible",
                                              "Writing Data to LAS file....", "Converting MD "}));
    // Once the box is closed, the dialog drops its progress window, clears the curve IDs and
    // values, and no wait cursor is left.
    EXPECT_EQ(m_dlg.m_pProgressDlg, nullptr);
    EXPECT_EQ(m_dlg.m_arrCurveIds.GetSize(), 0);
    EXPECT_EQ(m_dlg.m_arrCurveValues.GetSize(), 0);
    EXPECT_FALSE(uitest::WaitCursorShown());
}

// The survey "SYSTEM" is preferred; otherwise the survey of the first row
// read; the stations are used in the order of their depths.
TEST_P(DialogTest, SurveyIsTheSystemOneElseTheFirstRowsAndIsSorted) {
    Well a;
    a.uwi = "SYS";
    AddWell(a);
    AddStation(a.uwi, "A", 0, 0);
    AddStation(a.uwi, "A", 100, 50);
    // Stations are added out of depth order (200, 0, 100); the survey must come out sorted by MD.
    AddStation(a.uwi, "SYSTEM", 200, 190);
    AddStation(a.uwi, "SYSTEM", 0, 0);
    AddStation(a.uwi, "SYSTEM", 100, 100);
    Well b;
    b.uwi = "AB";
    b.kb = "";
    AddWell(b);
    for (double md : {300.0, 0.0, 200.0}) AddStation(b.uwi, "A", md, md * 0.5);
    for (double md : {0.0, 100.0}) AddStation(b.uwi, "B", md, md);
    OpenDialog();

    m_dlg.m_strUWI = "SYS";
    m_dlg.LoadDirectionalSurvey();
    ASSERT_EQ(m_dlg.m_xySurvey.GetCount(), 3);
    EXPECT_EQ(m_dlg.m_xySurvey.GetX(0), 0);
    EXPECT_EQ(m_dlg.m_xySurvey.GetX(2), 200);
    // MD 150 lies between (100, 100) and (200, 190): 100 + 0.9 × 50 = 145.
    EXPECT_EQ(m_dlg.ConvertDepth(150, TRUE), 145);
    EXPECT_DOUBLE_EQ(m_dlg.m_dElevation, 745.3);

    m_dlg.m_strUWI = "AB";
    m_dlg.LoadDirectionalSurvey();
    std::vector<double> depths;
    for (int i = 0; i < m_dlg.m_xySurvey.GetCount(); ++i) depths.push_back(m_dlg.m_xySurvey.GetX(i));
    EXPECT_TRUE(depths == (std::vector<double>{0, 200, 300}) || depths == (std::vector<double>{0, 100}));
    EXPECT_EQ(m_dlg.m_dElevation, 0);  // no KB_ELEV

    // A well with no stations leaves the survey empty and shows an information box saying that
    // depths stay in MD.
    m_dlg.m_strUWI = "NONE";
    size_t boxes = uitest::MessageBoxes().size();
    m_dlg.LoadDirectionalSurvey();
    EXPECT_EQ(m_dlg.m_xySurvey.GetCount(), 0);
    ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(uitest::MessageBoxes().back().text,
              "There are no Directional Surveys available for TVD calculations.\nDepths will be output in MD.");
    EXPECT_EQ(uitest::MessageBoxes().back().Icon(), UINT(MB_ICONINFORMATION));
}

// The whole road in a modal run: the command line's well, the curves, the
// file, "Create File", then Esc.
TEST_P(DialogTest, FromTheCommandLinesWellToTheFileOnDisk) {
    Well w = DemoWell();
    theApp.m_strUWI = w.uwi.c_str();
    theApp.m_strWellName = w.name.c_str();
    // The handler drives the dialog once DoModal shows it. Esc at the end makes DoModal return
    // IDCANCEL.
    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        EXPECT_EQ(uitest::GetText(d, IDC_WELL_NAME), "TEST WELL 1");
        uitest::Click(d, IDC_SELECT_ALL);
        uitest::AnswerFileDialog(Path("road.las").c_str());
        uitest::Click(d, IDC_CHOOSE_FILE);
        uitest::SetText(d, IDC_STEP, "0.5");
        uitest::Click(d, IDC_CREATE_FILE);
        uitest::PressKey(d, VK_ESCAPE);
    });
    CLasDlg dlg;
    dlg.m_pDatabase = &m_db;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Texts(uitest::MessageBoxes()), (std::vector<std::string>{"LAS File Created"}));
    std::string text = Slurp(Path("road.las"));
    std::vector<std::vector<double>> rows = DataRows(text);
    ASSERT_EQ(rows.size(), 5u);
    // The row at MD 1000.5: TVD is 0.9 × 1000.5 = 900.45 and SSL is 745.3 − 900.45. GR lies midway
    // between 50 and 60, giving 55. GR.1 is a quarter of the way from 1 (at 1000) to 3 (at 1002),
    // giving 1.5. NPHI, on the same terms between 0.2 and 0.3, gives 0.225.
    const std::vector<double> expect = {1000.5, 900.45, 745.3 - 900.45, 55, 1.5, 0.225};
    ASSERT_EQ(rows[1].size(), expect.size());
    for (size_t k = 0; k < expect.size(); ++k) EXPECT_NEAR(rows[1][k], expect[k], 1e-4) << k;
    for (const auto& row : rows) EXPECT_EQ(row.size(), 6u);
    // The ~WELL section's WELL line carries the well's name, with the padding and CRLF line end
    // the writer uses.
    EXPECT_NE(text.find("WELL.     TEST WELL 1     :WELL\r\n"), std::string::npos);
}

// F1 opens the help file's chapter on the file menu in the desktop's viewer.
TEST_P(DialogTest, HelpKeyOpensTheManualsChapter) {
    std::filesystem::create_directories(m_dir / "bin");
    const std::string args = Path("viewer-args");
    {
        std::ofstream script(Path("bin/xdg-open"));
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << ".tmp'\nmv '" << args << ".tmp' '" << args << "'\n";
    }
    // owner_all makes the script executable, so it is found on the PATH set next.
    std::filesystem::permissions(Path("bin/xdg-open"), std::filesystem::perms::owner_all);
    const std::string oldPath = odbctest::Env("PATH");
    setenv("PATH", (Path("bin") + ":" + oldPath).c_str(), 1);
    const std::string help = Path("Manual.chm");
    std::ofstream(help) << "help";
    std::free(const_cast<char*>(theApp.m_pszHelpFilePath));
    // The application's help path now names the test's Manual.chm; the earlier string is freed
    // first.
    theApp.m_pszHelpFilePath = _tcsdup(help.c_str());

    OpenDialog();
    uitest::PressKey(&m_dlg, VK_F1);
    // The wait for the arguments file lasts up to 400 × 25 ms, ten seconds in all.
    for (int i = 0; i < 400 && !std::filesystem::exists(args); ++i) usleep(25000);
    setenv("PATH", oldPath.c_str(), 1);
    std::string line;
    // Leading whitespace is skipped before the single argument line is read.
    std::getline(std::ifstream(args) >> std::ws, line);
    // The topic as the dialog names it: "/Chapter One-File Menu.htm#u".
    EXPECT_EQ(line, "file://" + help + "#/Chapter%20One-File%20Menu.htm%23u");
    EXPECT_TRUE(uitest::MessageBoxes().empty());
}

// "Goto LAS Import" shows: it is the way to the import dialog.
TEST_P(DialogTest, ImportButtonEndsTheDialogForTheImport) {
    uitest::OnModal(IDD_LAS, [](CDialog* d) {
        // Goto LAS Import is visible while Export All is hidden.
        EXPECT_TRUE(d->GetDlgItem(IDC_GOTO_LAS_IMPORT)->IsWindowVisible());
        EXPECT_FALSE(d->GetDlgItem(IDC_EXPORT_ALL)->IsWindowVisible());
        uitest::Click(d, IDC_GOTO_LAS_IMPORT);
    });
    CLasDlg dlg;
    dlg.m_pDatabase = &m_db;
    // 50 is the code the import button ends the modal run with.
    EXPECT_EQ(dlg.DoModal(), 50);
}

// Each TEST_P runs once per backend, and BackendName names each instance.
INSTANTIATE_TEST_SUITE_P(Db, DialogTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), odbctest::BackendName);

}  // namespace
