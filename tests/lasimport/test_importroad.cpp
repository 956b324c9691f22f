// The whole import road as a user walks it, on SQLite and PostgreSQL: the
// import dialog run as the program runs it, a file chosen, the target
// chosen, curves imported and a layer re-pointed, with the refresh notices
// received by a stand-in for Veltrano; and the dialog's help and About box.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/loglayerset.h"
#include "import_db_fixture.h"
#include "las_fault_files.h"
#include "las_table_writer.h"
#include "lasexport/lasdlg.h"
#include "lasimport/lasimportdlg.h"
#include "lasimport/layercurvemapdlg.h"
#include "res/resource.h"
#include "shell/ddeserv.h"
#include "shell/vexoapp.h"
#include "tests/shell/dde_peer_util.h"
#include "tests/shell/shell_test.h"

// The import reaches the application object (refresh notice, About box).
CVEXOApp theApp;

using namespace lastest;
using odbctest::Backend;
namespace fs = std::filesystem;

namespace {

// Fixture for the import tests: on top of the database fixture it starts a DDE server on the
// shared application object for each test, and it owns a DdePeerEnv whose peer processes record
// the lines they receive. Each test runs once per backend named at the end of the file.
class ImportRoadTest : public ImportDbTest {
protected:
    // The base fixture is set up first. If that already failed, no DDE server is started, so a
    // test whose database setup broke leaves nothing running for TearDown to reset.
    void SetUp() override {
        ImportDbTest::SetUp();
        if (HasFailure()) return;
        // An ASSERT that fails here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(theApp.StartDdeServer());
    }
    void TearDown() override {
        // One DDE server per process: the next test makes its own. The
        // application object holds no connection here (the dialogs get the
        // fixture's own), so nothing of the test's is deleted.
        shelltest::ResetApp(theApp);
        ImportDbTest::TearDown();
    }

    // Returns the index of the first item whose text starts with prefix, or -1. rfind(prefix, 0)
    // == 0 is a starts-with test. The items are read from the control's recorded window state, so
    // the control must already hold its items. Callers put a tab after a mnemonic so that "SP\t"
    // matches the SP line and not a longer mnemonic such as "SPX".
    static int IndexOf(CWnd* pDlg, int nID, const std::string& prefix) {
        const AFX_WNDSTATE* s = AfxWndState(pDlg->GetDlgItem(nID)->m_hWnd);
        for (size_t i = 0; i < s->items.size(); ++i)
            if (s->items[i].text.str().rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    // Collects the lines the named peer recorded that start with "REQUEST", in the order they
    // arrived. The tests use it to count refresh notices.
    std::vector<std::string> Requests(const std::string& record) {
        std::vector<std::string> out;
        for (const std::string& line : m_env.lines(record))
            if (line.rfind("REQUEST", 0) == 0) out.push_back(line);
        return out;
    }

    // The import dialog shown on the fixture's database with file chosen.
    void OpenOn(CLasImportDlg& dlg, const std::string& file) {
        // The database pointer is set before Create, so the dialog is built on the fixture's
        // connection.
        dlg.m_pDatabase = &m_db;
        ASSERT_TRUE(dlg.Create(IDD_LAS_IMPORT, nullptr));
        dlg.ShowWindow(SW_SHOW);
        // The answer is queued before the click, because the click is what opens the file prompt
        // that consumes it. Callers check HasFatalFailure afterwards, since an ASSERT here returns
        // only from OpenOn.
        uitest::AnswerFileDialog(file.c_str());
        uitest::Click(&dlg, IDC_CHOOSE_FILE);
    }

    // Peers started here belong to this test's fixture, so each test starts its own "veltrano"
    // peer.
    DdePeerEnv m_env;
};

// The outer dialog runs through DoModal. Every dialog it opens is answered by the OnModal handler
// registered for that resource ID, so all handlers must be registered before DoModal is called.
TEST_P(ImportRoadTest, FromChoosingAFileToTheRefreshNotice) {
    pid_t veltrano = m_env.start("veltrano", {});
    ASSERT_GT(veltrano, 0);
    const std::string file =
        Write("leduc.las", MakeLas({"GR.GAPI : GAMMA RAY", "RHOB.K/M3 : BULK DENSITY"},
                                   "1001.0000 55.5 2450\n1001.5000 -999.25 2460\n1003.0000 61.25 2470\n"));
    // The exact line the peer must record: a refresh request carrying the fixture's UWI.
    const std::string request = std::string("REQUEST REFRESH|UWI ") + kUWI + " fmt=1";

    CLasImportDlg dlg(nullptr);  // as the program's dialog loop makes it
    dlg.m_pDatabase = &m_db;
    std::vector<std::string> mapping;
    uitest::OnModal(IDD_SELECT_LOG, [&](CDialog* d) {
        // The well and the log are found by their text rather than by a fixed position, so a
        // change in list order cannot pick the wrong item.
        int well = IndexOf(d, IDC_RECORD_COMBO, "Leduc 6-12");
        ASSERT_GE(well, 0);
        uitest::Select(d, IDC_RECORD_COMBO, well);
        int log = IndexOf(d, IDC_AVAILABLE_LOGS, "MAIN LOG");
        ASSERT_GE(log, 0);
        uitest::Select(d, IDC_AVAILABLE_LOGS, log);
        uitest::Click(d, IDOK);
    });
    uitest::OnModal(IDD_PICK_LOG, [](CDialog* d) {
        uitest::Select(d, IDC_LOG_LIST, 1);  // MAIN LOG, after A'PETRO
        uitest::Click(d, IDOK);
    });
    // The first of the well's curves: DENS, which the import has just made.
    uitest::OnModal(IDD_CURVES, [](CDialog* d) { uitest::Click(d, IDOK); });
    // Walks the layer tree. The first child of the root is the ANGLE track, and the next sibling
    // of its first child is SPLIT. The ASSERT confirms the walk landed on SPLIT before the curve
    // is set.
    uitest::OnModal(IDD_LAYER_CURVE_MAP, [](CDialog* d) {
        auto* map = static_cast<CLayerCurveMapDlg*>(d);
        HTREEITEM track = map->m_tree.GetChildItem(map->m_hRoot);  // ANGLE
        HTREEITEM layer = map->m_tree.GetNextSiblingItem(map->m_tree.GetChildItem(track));  // SPLIT
        ASSERT_EQ(map->m_tree.GetItemText(layer), "SPLIT");
        uitest::SelectTreeItem(d, IDC_LAYER_TREE, layer);
        // Set curve opens IDD_CURVES, whose handler keeps the first curve. Cancel then closes the
        // map without undoing the change, as the filter query at the end of the test shows.
        uitest::Click(d, IDC_SET_CURVE);
        uitest::Click(d, IDCANCEL);
    });
    uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
        uitest::AnswerFileDialog(file.c_str());
        uitest::Click(d, IDC_CHOOSE_FILE);
        uitest::Click(d, IDC_CHOOSE_LOG);
        EXPECT_EQ(uitest::GetText(d, IDC_TARGET_LOG), "MAIN LOG");
        EXPECT_EQ(uitest::GetText(d, IDC_STORAGE_UNIT), "M");
        uitest::SelectItems(d, IDC_LAS_CURVES, {4, 5});
        // The mapping list is copied before the import, so the test checks what the dialog
        // proposed. "[New]" marks a mnemonic that no existing curve takes.
        CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_MAPPING_LIST));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString s;
            list->GetText(i, s);
            mapping.push_back(s.str());
        }
        uitest::Click(d, IDC_IMPORT_LAS);
        // Waits until the peer has the import's notice before the layer mapping is opened. This
        // keeps the two notices apart.
        EXPECT_TRUE(m_env.waitLine("veltrano", request));
        uitest::Click(d, IDC_LAYER_MAPPING);
        uitest::Click(d, IDCANCEL);
    });
    // The handler closed the dialog with Cancel, so that is what DoModal returns.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    EXPECT_EQ(mapping, (std::vector<std::string>{"GR is mapped to GR", "RHOB is mapped to RHOB [New]"}));
    EXPECT_EQ(shelltest::BoxTexts(), (std::vector<std::string>{"LAS Imported successfully"}));

    // The samples: GR merged (a gap becomes the curve's own NULL), DENS new.
    Points gr, dens;
    ASSERT_TRUE(LoadCurve("GR", gr));
    // The file's -999.25 at 1001.5 is stored as -9999, the GR curve's own null. The existing
    // points at 1000 and 1002, which the file does not cover, stay in place.
    EXPECT_EQ(gr, (Points{{1000, 10}, {1001, 55.5}, {1001.5, -9999}, {1002, 12}, {1003, 61.25}}));
    ASSERT_TRUE(LoadCurve("DENS", dens));
    EXPECT_EQ(dens, (Points{{1001, 2450}, {1001.5, 2460}, {1003, 2470}}));

    // One notice after the import, one after the changed layer.
    ASSERT_TRUE(DdePeerEnv::pumpUntil([&] { return Requests("veltrano").size() == 2; }, 10000));
    EXPECT_EQ(Requests("veltrano"), (std::vector<std::string>{request, request}));
    CLogLayerSet set;
    set.m_pDatabase = &m_db;
    // Only the SPLIT layer of ANGLE in MAIN LOG is read. Every matching row must now draw DENS.
    set.m_strFilter = "PRJ_ID = 'MAIN LOG' AND TRACK_ID = 'ANGLE' AND ID = 'SPLIT'";
    set.Open(CRecordset::snapshot);
    for (; !set.IsEOF(); set.MoveNext()) EXPECT_EQ(set.m_HV_DIGITAL_CURVE_ID, "DENS");
}

TEST_P(ImportRoadTest, AnImportWithErrorsStillTellsVeltrano) {
    pid_t veltrano = m_env.start("veltrano", {});
    ASSERT_GT(veltrano, 0);
    // A single curve, XX, which the file describes as having no layer. Its import is expected to
    // end with the error message.
    const std::string file = Write("x.las", MakeLas({"XX. : NO LAYER"}, "1000 1\n"));
    CLasImportDlg dlg(nullptr);
    dlg.m_pDatabase = &m_db;
    uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
        uitest::AnswerFileDialog(file.c_str());
        uitest::Click(d, IDC_CHOOSE_FILE);
        // Sets the well, log and storage unit directly instead of going through the log-picking
        // dialogs.
        static_cast<CLasImportDlg*>(d)->SetTarget(kUWI, "MAIN LOG", "M");
        uitest::SelectItems(d, IDC_LAS_CURVES, {4});
        uitest::Click(d, IDC_IMPORT_LAS);
        // Leaving through IDC_GOTO_LAS_EXPORT makes DoModal return 51. The round-trip test expects
        // 50 from the export dialog's IDC_GOTO_LAS_IMPORT.
        uitest::Click(d, IDC_GOTO_LAS_EXPORT);
    });
    EXPECT_EQ(dlg.DoModal(), 51);
    ASSERT_EQ(uitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(uitest::MessageBoxes()[0].text, "LAS Imported with errors, not all selected curves imported.");
    // Even an import that reports errors sends the same refresh request.
    EXPECT_TRUE(m_env.waitLine("veltrano", std::string("REQUEST REFRESH|UWI ") + kUWI + " fmt=1"));
}

TEST_P(ImportRoadTest, AboutFromTheSystemMenuAndHelpFromF1) {
    // The viewer records the arguments the help launch passes. The help file is written so the
    // launch finds a real path.
    shelltest::FakeHelpViewer viewer(m_dir);
    const std::string help = (m_dir / "Manual.chm").string();
    std::ofstream(help) << "help";
    shelltest::SetAppString(theApp.m_pszHelpFilePath, help);

    CString aboutText;
    int abouts = 0;
    // The About box is reached two ways, through the system menu and through ID_APP_ABOUT, so the
    // handler must run twice.
    uitest::OnModal(IDD_ABOUTBOX, [&](CDialog* d) {
        aboutText = uitest::GetText(d, IDC_ABOUT_TEXT);
        ++abouts;
        uitest::Click(d, IDOK);
    });
    CLasImportDlg dlg(nullptr);
    dlg.m_pDatabase = &m_db;
    uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
        CMenu* menu = d->GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        // The system menu holds exactly two items: a separator, whose ID is 0, and About.
        ASSERT_EQ(menu->GetMenuItemCount(), 2u);
        EXPECT_EQ(menu->GetMenuItemID(0), 0u);  // the separator
        CString text;
        menu->GetMenuString(IDM_ABOUTBOX, text, MF_BYCOMMAND);
        EXPECT_EQ(text, "About");
        uitest::SysCommand(d, IDM_ABOUTBOX);
        d->SendMessage(WM_COMMAND, ID_APP_ABOUT);
        // F1 opens help at a topic. In the expected argument the topic's blanks appear as %20 and
        // its inner '#' as %23.
        uitest::PressKey(d, VK_F1);
        uitest::Click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(abouts, 2);
    EXPECT_EQ(aboutText, "Veltrano Selvane");
    // The viewer is a process of its own (help opens it without waiting):
    // its arguments come without any message pumping here.
    const std::vector<std::string> args = viewer.Arguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], "file://" + help + "#/Chapter%20One-File%20Menu.htm%23p");
    // Neither the About box nor the help launch raised a message box.
    EXPECT_TRUE(uitest::MessageBoxes().empty());
}

// A curve exported by the export dialog and imported into another log of
// the well keeps its samples, gaps included; the program's two dialogs are
// run one after the other as its dialog loop runs them.
TEST_P(ImportRoadTest, ExportedCurveImportedIntoAnotherLogKeepsItsSamples) {
    // Irregular steps of 0.5, 0.5, 1.5 and 7.75, plus a -999.25 gap that matches the null passed
    // to StoreCurve. The round trip must keep both the depths and the gap.
    const Points samples = {{1000.0, -12.5}, {1000.5, 3.25}, {1001.0, -999.25}, {1002.5, 7.125}, {1010.25, 0.0625}};
    StoreCurve("SP", samples, "-999.25");
    // In A'PETRO, the SP mnemonic's layer draws the curve "SP COPY", which is where the import
    // must write.
    Layer("A'PETRO", "DEFAULT", "ZONE", "SP", 1, 2, "SP COPY");
    const std::string file = (m_dir / "roundtrip.las").string();
    // The application's well is set so that the export dialog and the import's log choice both
    // start at this well.
    theApp.m_strUWI = kUWI;
    theApp.m_strWellName = "Leduc 6-12";

    uitest::OnModal(IDD_LAS, [&](CDialog* d) {
        CListBox* curves = static_cast<CListBox*>(d->GetDlgItem(IDC_CURVES));
        int sp = -1;
        for (int i = 0; i < curves->GetCount(); ++i) {
            CString line;
            curves->GetText(i, line);
            // An export line starts with the mnemonic and the unit dot, so "SP." picks SP alone.
            if (line.Left(3) == "SP.") sp = i;
        }
        ASSERT_GE(sp, 0);
        uitest::SelectItems(d, IDC_CURVES, {sp});
        uitest::AnswerFileDialog(file.c_str());
        uitest::Click(d, IDC_CHOOSE_FILE);
        uitest::Click(d, IDC_CURVE_DEPTHS);  // the curve's own depths
        uitest::Click(d, IDC_TVD);           // measured depth only
        uitest::Click(d, IDC_SSL);
        uitest::Click(d, IDC_CREATE_FILE);
        uitest::Click(d, IDC_GOTO_LAS_IMPORT);
    });
    CLasDlg exportDlg(nullptr);
    exportDlg.m_pDatabase = &m_db;
    // 50 is what the export dialog returns when it leaves through IDC_GOTO_LAS_IMPORT.
    ASSERT_EQ(exportDlg.DoModal(), 50);
    const std::vector<std::string> boxes = shelltest::BoxTexts();
    // The well has no directional survey: the export says so when it
    // takes the well, then writes measured depths.
    ASSERT_EQ(boxes.back(), "LAS File Created");
    // Message boxes accumulate across both dialogs. The import is therefore checked as adding
    // exactly one box beyond this count.
    const size_t exportBoxes = boxes.size();

    uitest::OnModal(IDD_SELECT_LOG, [](CDialog* d) {
        uitest::Select(d, IDC_AVAILABLE_LOGS, 0);  // A'PETRO, the well's other log
        uitest::Click(d, IDOK);
    });
    uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
        uitest::AnswerFileDialog(file.c_str());
        uitest::Click(d, IDC_CHOOSE_FILE);
        uitest::Click(d, IDC_CHOOSE_LOG);  // starts at the program's well
        EXPECT_EQ(uitest::GetText(d, IDC_TARGET_LOG), "A'PETRO");
        // The tab ends the mnemonic column, so only the SP line matches.
        int sp = IndexOf(d, IDC_LAS_CURVES, "SP\t");
        ASSERT_GE(sp, 0);
        uitest::SelectItems(d, IDC_LAS_CURVES, {sp});
        uitest::Click(d, IDC_IMPORT_LAS);
        uitest::Click(d, IDC_GOTO_LAS_EXPORT);
    });
    CLasImportDlg importDlg(nullptr);
    importDlg.m_pDatabase = &m_db;
    EXPECT_EQ(importDlg.DoModal(), 51);
    ASSERT_EQ(uitest::MessageBoxes().size(), exportBoxes + 1);
    EXPECT_EQ(uitest::MessageBoxes().back().text, "LAS Imported successfully");

    Points copy;
    ASSERT_TRUE(LoadCurve("SP COPY", copy));
    // Equality of every point, -999.25 included, shows the depths and the null survived the export
    // and the import.
    EXPECT_EQ(copy, samples);
    // theApp is shared by every test in the process, so the well name set above is cleared here.
    theApp.m_strWellName.Empty();
}

// The field files through "Import LAS": RHOB goes into the curve DENS that
// its layer draws, point by point, or nowhere and the end message says why.
TEST_P(ImportRoadTest, FieldFilesLandInTheirOwnCurvesOrNowhereAndSaySo) {
    // Each field file starts with no DENS curve or scales. LoadCurve's result then reflects only
    // that file, and MarkBoxes limits NewBoxes to this file's messages.
    for (const LasFaultFile& c : LasFaultFiles()) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE WHERE CURVE_ID = 'DENS'");
        Exec("DELETE FROM HV_DIGITAL_CURVE WHERE ID = 'DENS'");
        MarkBoxes();
        const std::string file = Write("field.las", c.content);
        CLasImportDlg dlg(nullptr);
        OpenOn(dlg, file);
        if (HasFatalFailure()) return;
        std::vector<std::string> boxes;
        // A refused file shows only its refusal and lists no curves, so no target is set and
        // nothing is imported.
        if (c.refusal != nullptr) {
            for (const auto& b : NewBoxes()) boxes.push_back(b.text.str());
            EXPECT_EQ(boxes, (std::vector<std::string>{c.refusal}));
            EXPECT_EQ(dlg.m_listLasCurves.GetCount(), 0);
            dlg.DestroyWindow();
            continue;
        }
        dlg.SetTarget(kUWI, "MAIN LOG", "M");
        const int line = IndexOf(&dlg, IDC_LAS_CURVES, "RHOB\t");
        ASSERT_GE(line, 0);
        CString shown;
        dlg.m_listLasCurves.GetText(line, shown);
        // The shown line is "RHOB", a tab, then the unit, so the unit starts at character 5 (4
        // letters + 1 tab).
        EXPECT_EQ(shown.Mid(5, static_cast<int>(std::strlen(c.unit))), c.unit);
        uitest::SelectItems(&dlg, IDC_LAS_CURVES, {line});
        uitest::Click(&dlg, IDC_IMPORT_LAS);
        for (const auto& b : NewBoxes()) boxes.push_back(b.text.str());
        // A file counts as imported when its case expects RHOB points. The end message then reads
        // success, and otherwise errors, with the file's notes appended.
        const bool imported = !c.rhob.empty();
        EXPECT_EQ(boxes, (std::vector<std::string>{std::string(imported ? "LAS Imported successfully"
                                                                         : "LAS Imported with errors, not all "
                                                                           "selected curves imported.") +
                                                   c.notes}));
        Points dens;
        CString units;
        // LoadCurve reports whether DENS exists at all. It must exist exactly when the import
        // succeeded.
        EXPECT_EQ(LoadCurve("DENS", dens, &units), imported);
        if (imported) {
            EXPECT_EQ(dens, c.rhob);
            EXPECT_EQ(units, c.unit);
        }
        dlg.DestroyWindow();
    }
}

// A mnemonic with a blank: the mapping list, its edit, "Update" and the
// import all use the whole mnemonic, and the samples land in the curve the
// list shows.
TEST_P(ImportRoadTest, AMnemonicWithABlankLandsWhereTheListSays) {
    // Two layers share the leading word CORE. If the mnemonic were cut at the blank, the samples
    // would go to GR, which the final GR check rules out.
    Layer("MAIN LOG", "DEFAULT", "ZONE", "CORE DENSITY", 1, 7, "DT");
    Layer("MAIN LOG", "DEFAULT", "ZONE", "CORE", 1, 8, "GR");
    // The mnemonic is written with a leading blank. The list and the mapping show it without that
    // blank.
    const std::string file = Write("core.las", MakeLas({" CORE DENSITY .G/C3 : CORE DENSITY"}, "1000 2.31\n1001 2.42\n"));
    CLasImportDlg dlg(nullptr);
    OpenOn(dlg, file);
    if (HasFatalFailure()) return;
    dlg.SetTarget(kUWI, "MAIN LOG", "M");
    uitest::SelectItems(&dlg, IDC_LAS_CURVES, {4});
    CString text;
    dlg.m_listMapping.GetText(0, text);
    EXPECT_EQ(text, "CORE DENSITY is mapped to CORE DENSITY [New]");
    uitest::Select(&dlg, IDC_MAPPING_LIST, 0);
    EXPECT_EQ(uitest::GetText(&dlg, IDC_MNEMONIC), "CORE DENSITY");
    // The mapping is retargeted to RHOB. The samples are later found under DENS, the curve RHOB
    // goes into in the field-file test. DT and GR keep their original points.
    uitest::SetText(&dlg, IDC_MAPPED_CURVE_ID, "RHOB");
    uitest::Click(&dlg, IDC_UPDATE_MAPPING);
    dlg.m_listMapping.GetText(0, text);
    EXPECT_EQ(text, "CORE DENSITY is mapped to RHOB");
    // Selecting the updated line gives the same mnemonic again.
    uitest::Select(&dlg, IDC_MAPPING_LIST, 0);
    EXPECT_EQ(uitest::GetText(&dlg, IDC_MNEMONIC), "CORE DENSITY");
    MarkBoxes();
    uitest::Click(&dlg, IDC_IMPORT_LAS);
    ASSERT_EQ(NewBoxes().size(), 1u);
    EXPECT_EQ(NewBoxes()[0].text, "LAS Imported successfully");
    Points dens, dt, gr;
    ASSERT_TRUE(LoadCurve("DENS", dens));
    EXPECT_EQ(dens, (Points{{1000, 2.31}, {1001, 2.42}}));
    ASSERT_TRUE(LoadCurve("DT", dt));
    EXPECT_EQ(dt, (Points{{1000, 80}}));
    ASSERT_TRUE(LoadCurve("GR", gr));
    EXPECT_EQ(gr, (Points{{1000, 10}, {1001, 11}, {1002, 12}}));
    dlg.DestroyWindow();
}

// Two selected columns that go to one curve are refused before anything is
// written, whether they share a mnemonic or were mapped to one layer.
TEST_P(ImportRoadTest, TwoColumnsToOneCurveAreRefusedAndWriteNothing) {
    // CALI's layer is added before the cases so that the "one mnemonic twice" case has a curve to
    // aim both columns at.
    Layer("MAIN LOG", "DEFAULT", "ZONE", "CALI", 1, 9, "CALI");
    struct Case {
        const char* name;
        std::vector<std::string> curves;
        std::vector<int> lines;
        const char* remap;  // the mnemonic mapped to GR through "Update", or nullptr
        const char* message;
    } cases[] = {
        {"one mnemonic twice", {"CALI.IN : FIRST", "CALI.MM : SECOND"}, {4, 5}, nullptr,
         "The LAS columns 2 (CALI) and 3 (CALI) both go to the curve CALI. Select only one of them; nothing was "
         "imported."},
        {"two mnemonics mapped to one layer", {"GR.GAPI : GAMMA", "RHOB.K/M3 : DENSITY"}, {4, 5}, "RHOB",
         "The LAS columns 2 (GR) and 3 (RHOB) both go to the curve GR. Select only one of them; nothing was "
         "imported."},
        {"two layers drawing one curve", {"GR.GAPI : GAMMA", "CORE.GAPI : GAMMA TOO"}, {4, 5}, nullptr,
         "The LAS columns 2 (GR) and 3 (CORE) both go to the curve GR. Select only one of them; nothing was "
         "imported."},
    };
    // A second layer drawing GR, for the "two layers drawing one curve" case.
    Layer("MAIN LOG", "DEFAULT", "ZONE", "CORE", 1, 8, "GR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write("two.las", MakeLas(c.curves, "1000 7 178\n1005 8 203\n"));
        CLasImportDlg dlg(nullptr);
        OpenOn(dlg, file);
        if (HasFatalFailure()) return;
        dlg.SetTarget(kUWI, "MAIN LOG", "M");
        uitest::SelectItems(&dlg, IDC_LAS_CURVES, c.lines);
        if (c.remap != nullptr) {
            uitest::Select(&dlg, IDC_MAPPING_LIST, 1);
            EXPECT_EQ(uitest::GetText(&dlg, IDC_MNEMONIC), c.remap);
            uitest::SetText(&dlg, IDC_MAPPED_CURVE_ID, "GR");
            uitest::Click(&dlg, IDC_UPDATE_MAPPING);
        }
        dlg.CheckDlgButton(IDC_REPLACE_CURVES, BST_CHECKED);  // refused before the question
        MarkBoxes();
        uitest::Click(&dlg, IDC_IMPORT_LAS);
        // Exactly one box, the refusal. Column numbers count the depth as column 1, so the first
        // curve is column 2.
        ASSERT_EQ(NewBoxes().size(), 1u);
        EXPECT_EQ(NewBoxes()[0].text, c.message);
        EXPECT_EQ(NewBoxes()[0].caption, "System Message");
        Points gr, cali;
        // GR keeps its three points and CALI has neither samples nor scales, which shows nothing
        // was written.
        ASSERT_TRUE(LoadCurve("GR", gr));
        EXPECT_EQ(gr, (Points{{1000, 10}, {1001, 11}, {1002, 12}}));
        EXPECT_FALSE(LoadCurve("CALI", cali));
        EXPECT_TRUE(LoadScales("CALI").empty());
        dlg.DestroyWindow();
    }
}

// A damaged line or record costs that line or record, never the rest of the
// file, and the end message counts it: no loss is reported as plain success.
TEST_P(ImportRoadTest, ADamagedLineCostsThatLineAndIsCounted) {
    // The PEF mnemonic's layer draws GEN PEF. Each case deletes that curve first, so the stored
    // points come only from its own file.
    Layer("MAIN LOG", "DEFAULT", "ZONE", "PEF", 1, 21, "GEN PEF");
    const std::string wrap = "WRAP. YES : MULTIPLE LINES PER DEPTH\n";
    struct Case {
        const char* name;
        std::string content;
        Points pef;
        std::string notes;
    } cases[] = {
        {"a depth far outside the interval", MakeLas({"PEF.B/E :"}, "100 1\n101 2\n99999 3\n103 4\n104 5\n",
                                                     "WRAP. NO :\n", "-999.25", "100", "104"),
         {{100, 1}, {101, 2}, {103, 4}, {104, 5}},
         "\n1 data line had a depth outside the file's interval from 100 to 104 and was not imported."},
        {"a second depth below the first", MakeLas({"PEF.B/E :"}, "100 1\n10.5 2\n102 3\n103 4\n104 5\n",
                                                   "WRAP. NO :\n", "-999.25", "100", "104"),
         {{100, 1}, {102, 3}, {103, 4}, {104, 5}},
         "\n1 data line had a depth outside the file's interval from 100 to 104 and was not imported."},
        {"a depth out of order", MakeLas({"PEF.B/E :"}, "100 1\n103.5 2\n102 3\n103 4\n104 5\n", "WRAP. NO :\n",
                                         "-999.25", "100", "104"),
         {{100, 1}, {102, 3}, {103, 4}, {104, 5}},
         "\n1 data line had a depth out of the order of the file's depths and was not imported."},
        {"a Ctrl-Z inside the data", MakeLas({"PEF.B/E :"}, "100 1\n101 3 4\x1A\n102 5\n103 7\n", "WRAP. NO :\n",
                                             "-999.25", "100", "104"),
         {{100, 1}, {101, 3}, {102, 5}, {103, 7}},
         "\n1 data line had more values than curves, and only its first 2 were imported."},
        {"a wrapped record one value short",
         MakeLas({"PEF.B/E :", "SFLU.OHMM :", "ILM.OHMM :"},
                 "100\n1 2 3\n101\n4 5 6\n102\n7 9\n103\n10 11 12\n104\n13 14 15\n105\n16 17 18\n", wrap,
                 "-999.25", "100", "105"),
         {{100, 1}, {101, 4}, {103, 10}, {104, 13}, {105, 16}},
         "\n1 data record did not fit the file's layout and depth sequence and was not imported."},
        {"a date that would split into the missing values",
         MakeLas({"DATE. :", "PEF.B/E :", "SFLU.OHMM :"}, "100 2021-03-17\n101 2021-03-18 5 6\n"
                 "  102.0002020-01-2417777.82\n", "WRAP. NO :\n", "-999.25", "100", "104"),
         {{101, 5}}, "\n2 data lines had the wrong number of values and were not imported."},
        {"a long line without a depth counts once",
         MakeLas({"PEF.B/E :"}, "x 1 2\n100 1\n", "WRAP. NO :\n", "-999.25", "100", "104"), {{100, 1}},
         "\n1 data line had no depth that could be read and was not imported."},
        {"a comma that ends every line", MakeLas({"PEF.B/E :"}, "100,1,\n101,2,\n", "WRAP. NO :\nDLM. COMMA :\n",
                                                 "-999.25", "100", "104"),
         {{100, 1}, {101, 2}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE WHERE CURVE_ID = 'GEN PEF'");
        Exec("DELETE FROM HV_DIGITAL_CURVE WHERE ID = 'GEN PEF'");
        CLasImportDlg dlg(nullptr);
        OpenOn(dlg, Write("damaged.las", c.content));
        if (HasFatalFailure()) return;
        dlg.SetTarget(kUWI, "MAIN LOG", "M");
        const int line = IndexOf(&dlg, IDC_LAS_CURVES, "PEF\t");
        ASSERT_GE(line, 0);
        uitest::SelectItems(&dlg, IDC_LAS_CURVES, {line});
        MarkBoxes();
        uitest::Click(&dlg, IDC_IMPORT_LAS);
        std::vector<std::string> boxes;
        for (const auto& b : NewBoxes()) boxes.push_back(b.text.str());
        // Every case still reports success, followed by its own counted note. The comma case adds
        // no note, because a trailing comma is not an extra value.
        EXPECT_EQ(boxes, std::vector<std::string>{"LAS Imported successfully" + c.notes});
        Points pef;
        ASSERT_TRUE(LoadCurve("GEN PEF", pef));
        EXPECT_EQ(pef, c.pef);
        dlg.DestroyWindow();
    }
}

// Tables of known values written out as other programs write LAS files,
// read through "Import LAS": every stored value is the one the table holds
// for that curve at that depth, and every line or record that was not
// stored is counted in the end message.
TEST_P(ImportRoadTest, GeneratedFilesStoreTheirKnownValuesAndCountWhatWasPassedOver) {
    // Layers G1 to G5 draw GEN G1 to GEN G5, one for each curve a generated file may hold.
    constexpr unsigned kFiles = 120;
    constexpr int kMaxCurves = 5;
    for (int c = 1; c <= kMaxCurves; ++c) {
        const std::string name = "G" + std::to_string(c);
        Layer("MAIN LOG", "DEFAULT", "ZONE", name.c_str(), 1, 20 + c, ("GEN " + name).c_str());
    }
    auto plural = [](int n, const std::string& one, const std::string& many) {
        return std::to_string(n) + (n == 1 ? one : many);
    };
    for (unsigned seed = 1; seed <= kFiles; ++seed) {
        // Each seed gives a different file that can be made again. The trace prints the file text
        // so a failing seed can be read.
        const GeneratedLas g = LasTableWriter(seed * 7919u).Make();
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + g.text);
        ASSERT_LE(g.curves, kMaxCurves);
        Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE WHERE CURVE_ID LIKE 'GEN %'");
        Exec("DELETE FROM HV_DIGITAL_CURVE WHERE ID LIKE 'GEN %'");
        MarkBoxes();
        CLasImportDlg dlg(nullptr);
        OpenOn(dlg, Write("gen.las", g.text));
        if (HasFatalFailure()) return;
        dlg.SetTarget(kUWI, "MAIN LOG", "M");
        std::vector<int> lines;
        // Curve c's line sits kHeadingLines + c lines down, and every curve of the file is
        // selected.
        for (int c = 1; c <= g.curves; ++c) lines.push_back(CLasImportDlg::kHeadingLines + c);
        uitest::SelectItems(&dlg, IDC_LAS_CURVES, lines);
        uitest::Click(&dlg, IDC_IMPORT_LAS);

        // The stored points of each curve: the table's records in order,
        // a damaged wrapped record's neighbour perhaps left out. Which
        // records a curve lacks is the same for every curve.
        std::vector<Points> got(static_cast<size_t>(g.curves));
        for (int c = 1; c <= g.curves; ++c)
            ASSERT_TRUE(LoadCurve(("GEN G" + std::to_string(c)).c_str(), got[static_cast<size_t>(c - 1)])) << "G" << c;
        std::vector<size_t> lost;
        for (int c = 1; c <= g.curves; ++c) {
            const Points& have = got[static_cast<size_t>(c - 1)];
            std::vector<size_t> lacks;
            // Walks the table's records in order, with j pointing into the stored points. A match
            // advances j. A miss on a record that has a neighbour counts as lost, and any other
            // miss fails. Example: for records at 1, 2 and 3 with 1 and 3 stored, record 2 is lost
            // if its neighbourOf is 0 or more.
            size_t j = 0;
            for (size_t i = 0; i < g.stored.size(); ++i) {
                const std::pair<double, double> want(g.stored[i][0], g.stored[i][static_cast<size_t>(c)]);
                if (j < have.size() && have[j] == want) {
                    ++j;
                } else if (g.neighbourOf[i] >= 0) {
                    lacks.push_back(i);
                } else {
                    ADD_FAILURE() << "G" << c << ": the record at " << want.first << " ("
                                  << want.second << ") is not stored as it stands";
                    break;
                }
            }
            // j must reach the end of what was stored, so any extra point fails.
            EXPECT_EQ(j, have.size()) << "G" << c << ": points stored that the file does not hold";
            if (c == 1) lost = lacks;
            // G1's lost records are the reference, and every other curve must lack the same ones.
            EXPECT_EQ(lacks, lost) << "G" << c;
        }
        // One neighbour at most for each damaged record.
        for (size_t i = 1; i < lost.size(); ++i)
            EXPECT_NE(g.neighbourOf[lost[i]], g.neighbourOf[lost[i - 1]]) << "two neighbours lost";

        // The count of dropped records is the generator's own count plus the neighbours lost
        // beside them.
        const int wrong = g.wrong + static_cast<int>(lost.size());
        std::string expected = "LAS Imported successfully";
        // The message parts follow a fixed order: dropped records or lines, long lines, outside
        // depths, out-of-order depths, extra sections, then each curve's non-numbers. Wrapped
        // files count records, and unwrapped files count lines.
        if (wrong > 0)
            expected += "\n" +
                        (g.wrap ? plural(wrong, " data record", " data records") +
                                      " did not fit the file's layout and depth sequence and "
                                : plural(wrong, " data line had", " data lines had") +
                                      " the wrong number of values and ") +
                        (wrong == 1 ? "was" : "were") + " not imported.";
        if (g.longLines > 0)
            expected += "\n" + plural(g.longLines, " data line had", " data lines had") +
                        " more values than curves, and only " + (g.longLines == 1 ? "its" : "their") + " first " +
                        std::to_string(g.curves + 1) + " were imported.";
        if (g.outside > 0)
            expected += "\n" + plural(g.outside, " data line had", " data lines had") +
                        " a depth outside the file's interval from " + g.interval + " and " +
                        (g.outside == 1 ? "was" : "were") + " not imported.";
        if (g.outOfOrder > 0)
            expected += "\n" + plural(g.outOfOrder, " data line had", " data lines had") +
                        " a depth out of the order of the file's depths and " + (g.outOfOrder == 1 ? "was" : "were") +
                        " not imported.";
        if (g.otherSections > 0)
            expected += "\nThe file holds " + plural(g.otherSections, " more data section", " more data sections") +
                        " after the first, which " + (g.otherSections == 1 ? "was" : "were") + " not read.";
        for (int c = 0; c < g.curves; ++c) {
            // Values that are no number, of the records stored.
            int n = g.notNumbers[static_cast<size_t>(c)];
            // For a curve whose numbers flag is false, each lost record is taken off its count,
            // one value each.
            if (!g.numbers[static_cast<size_t>(c)]) n -= static_cast<int>(lost.size());
            const std::string curve = "G" + std::to_string(c + 1);
            if (n > 0)
                expected += "\n" + plural(n, " value of " + curve + " was not a number and was not imported.",
                                          " values of " + curve + " were not numbers and were not imported.");
        }
        std::vector<std::string> boxes;
        for (const auto& b : NewBoxes()) boxes.push_back(b.text.str());
        std::string beside;
        // The depths of the lost records are printed with a failure, to make the message count
        // easier to check.
        for (size_t i : lost) beside += " " + std::to_string(g.stored[i][0]);
        EXPECT_EQ(boxes, std::vector<std::string>{expected}) << "records lost beside damaged ones:" << beside;
        dlg.DestroyWindow();
    }
}

// Each test runs once on SQLite and once on PostgreSQL, and BackendName supplies the parameter's
// name.
INSTANTIATE_TEST_SUITE_P(Db, ImportRoadTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         odbctest::BackendName);

}  // namespace
