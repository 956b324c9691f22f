// The import dialog, the layer/curve mapping dialogs and the import road,
// driven as a user drives them, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "db/loglayerset.h"
#include "import_db_fixture.h"
#include "lasimport/curvesdlg.h"
#include "lasimport/lasimportdlg.h"
#include "shell/vexoapp.h"
#include "lasimport/layercurvemapdlg.h"
#include "lasimport/picklogdlg.h"
#include "lasimport/selectlogdlg.h"
#include "lasimport/progdlg.h"
#include "res/resource.h"
#include "../shell/shell_test.h"

using namespace lastest;
using odbctest::Backend;

// The import reaches the application object (refresh notice, About box).
CVEXOApp theApp;

namespace {

// Fixture helpers on top of ImportDialogDbTest, which supplies the dialog m_dlg and the connection
// m_db. Each TEST_P below runs once for every backend named in the INSTANTIATE call at the end.
class ImportDlgTest : public ImportDialogDbTest {
protected:

    // Chooses a file through "Choose File:".
    void ChooseFile(const std::string& path) {
        // The file dialog's answer is registered first, so the dialog that the Choose File click
        // opens returns this path.
        uitest::AnswerFileDialog(path.c_str());
        uitest::Click(&m_dlg, IDC_CHOOSE_FILE);
    }
    // Reads every string of the list box with control ID nID, in display order. An empty list
    // gives an empty vector. The cast assumes the control really is a list box.
    std::vector<std::string> Lines(int nID) {
        CListBox* list = static_cast<CListBox*>(m_dlg.GetDlgItem(nID));
        std::vector<std::string> out;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString s;
            list->GetText(i, s);
            out.push_back(s.str());
        }
        return out;
    }
    // Returns HV_DIGITAL_CURVE_ID of the one layer row matching log, configuration, track and
    // layer ID, or the marker "<no row>" when the filter matches nothing. Every value goes through
    // SqlQuote, so names with quotes such as A'PETRO, T'1 or O'L still filter correctly.
    std::string LayerCurve(const char* log, const char* config, const char* track, const char* layer) {
        CLogLayerSet set;
        set.m_pDatabase = &m_db;
        set.m_strFilter = "PRJ_ID = " + SqlQuote(log) + " AND LOG_CONFIG_ID = " + SqlQuote(config) +
                          " AND TRACK_ID = " + SqlQuote(track) + " AND ID = " + SqlQuote(layer);
        // The filter is set before Open, so the snapshot holds only the matching row and IsEOF
        // means no such layer.
        set.Open(CRecordset::snapshot);
        return set.IsEOF() ? "<no row>" : set.m_HV_DIGITAL_CURVE_ID.str();
    }
    // Texts of the boxes that NewBoxes reports, in order. Tests compare the whole vector, so an
    // extra or missing box fails them.
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : NewBoxes()) out.push_back(b.text.str());
        return out;
    }
};

// Shared LAS text: DEPT plus three curves, two data lines, a WRAP NO line, null value -999.25,
// start 1000.5 and stop 1001. The first data line's depth 1000 lies before the start, which the
// import road tests rely on.
const std::string kFile = MakeLas({"GR.GAPI : GAMMA RAY", "RHOB.K/M3 : BULK DENSITY", "XX. : NO LAYER"},
                                  "1000 1 2 3\n1001 4 5 6\n", "WRAP. NO :\n", "-999.25", "1000.5", "1001");

// --- opening a file and the mapping list -------------------------------------------

TEST_P(ImportDlgTest, OpeningAFileShowsItsHeaderAndCurves) {
    // Only the first recorded file dialog is checked: open mode, title, default name pattern,
    // filter and an empty default extension.
    ChooseFile(Write("a.las", kFile));
    ASSERT_EQ(uitest::FileDialogs().size(), 1u);
    const auto& fd = uitest::FileDialogs()[0].params;
    EXPECT_TRUE(fd.bOpenFileDialog);
    EXPECT_EQ(fd.strTitle, "Open LAS File");
    EXPECT_EQ(fd.strFileName, "*.las");
    EXPECT_EQ(fd.strFilter, "LAS Files (*.las)|*.las||");
    EXPECT_EQ(fd.strDefExt, "");

    // Each header field is followed by a tab, and every line ends with CRLF. For this file, Step
    // is printed as 0.
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_LAS_DESCRIPTION),
              "Version : \t2.0\r\nWrap:\tFALSE\r\nStart depth:\t1000.5 \r\nStop depth:\t1001 \r\nStep:\t0 \r\n"
              "NULL Value:\t-999.25 \r\nUWI:\t100/01-01-001-01W1/00 \r\nWell Name:\tTEST WELL \r\n");
    // Three heading lines (names, rule, blank) come first, so file curve k sits at list row k+3:
    // DEPT at 3, GR at 4, RHOB at 5, XX at 6. Later tests select rows by these numbers.
    EXPECT_EQ(Lines(IDC_LAS_CURVES),
              (std::vector<std::string>{"MNEM\tUNITS\tDESC", "====\t====\t====", "", "DEPT\tM\tDEPTH",
                                        "GR\tGAPI\tGAMMA RAY", "RHOB\tK/M3\tBULK DENSITY", "XX\t\tNO LAYER"}));
    // Write is called again with the same name and text only to get the path for the comparison.
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_FILE_NAME), CString(Write("a.las", kFile).c_str()));
    // The interval fields start at the file's own start and stop depths.
    EXPECT_EQ(m_dlg.m_dFrom, 1000.5);
    EXPECT_EQ(m_dlg.m_dTo, 1001.0);

    // "Import Entire Interval" only enables the interval edits.
    EXPECT_FALSE(m_dlg.GetDlgItem(IDC_IMPORT_FROM)->IsWindowEnabled());
    // The check box toggles the interval edits. Clicking it once enables them and clicking it
    // again disables them.
    uitest::Click(&m_dlg, IDC_IMPORT_ENTIRE_INTERVAL);
    EXPECT_TRUE(m_dlg.GetDlgItem(IDC_IMPORT_FROM)->IsWindowEnabled());
    // A value typed while the edits are enabled survives their being disabled again, as the check
    // after the second click shows.
    uitest::SetText(&m_dlg, IDC_IMPORT_FROM, "1001");
    uitest::Click(&m_dlg, IDC_IMPORT_ENTIRE_INTERVAL);
    EXPECT_FALSE(m_dlg.GetDlgItem(IDC_IMPORT_TO)->IsWindowEnabled());
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_IMPORT_FROM), "1001");

    // A file that fails the check: its box, an empty curve list, the
    // previous file still described.
    ChooseFile(Write("bad.las", "~V\n~W\n"));
    // A file without the required blocks gives exactly one box, which lists each missing block
    // between bars.
    ASSERT_EQ(NewBoxes().size(), 1u);
    EXPECT_EQ(NewBoxes()[0].text, " No Curve Block | No ASCII Data Block |");
    EXPECT_EQ(NewBoxes()[0].caption, "LAS File Error");
    EXPECT_EQ(NewBoxes()[0].Icon(), 0u);
    EXPECT_EQ(NewBoxes()[0].hWndOwner, nullptr);
    // The failed load empties both the curve list and the loaded file's curves, yet the file name
    // edit still names a.las.
    EXPECT_TRUE(Lines(IDC_LAS_CURVES).empty());
    EXPECT_EQ(m_dlg.m_pLasFile->GetCurveCount(), 0);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_FILE_NAME), CString(Write("a.las", kFile).c_str()));

    // A LAS 3.0 file shows its version (the export's own VERS line); a
    // file of unknown version says so.
    ChooseFile(Write("v3.las", "~V\nVERS.     3.0     :CWLS LOG ASCII STANDARD -VERSION 3.0\n~W\n~C\nDEPT.M :\n~A\n"));
    // Left(16) takes just the first line: "Version : " is 10 characters, the tab makes 11, "3.0"
    // makes 14 and CRLF makes 16.
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_LAS_DESCRIPTION).Left(16), "Version : \t3.0\r\n");
    ChooseFile(Write("v9.las", "~V\nVERS. 9.9 :\n~W\n~C\nDEPT.M :\n~A\n"));
    // Here the first line is 20 characters: 10 for "Version : ", 1 for the tab, 7 for "unknown"
    // and 2 for CRLF.
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_LAS_DESCRIPTION).Left(20), "Version : \tunknown\r\n");
}

TEST_P(ImportDlgTest, MappingListShowsWhereEachSelectedCurveGoes) {
    ChooseFile(Write("a.las", kFile));
    // Rows 0, 4 and 5 are a heading line, GR and RHOB. Only the two curves may appear in the
    // mapping list.
    uitest::SelectItems(&m_dlg, IDC_LAS_CURVES, {0, 4, 5});
    EXPECT_TRUE(Lines(IDC_MAPPING_LIST).empty());  // no target yet

    // SetTarget sets the well, log and unit directly, without running the chooser.
    m_dlg.SetTarget(kUWI, "MAIN LOG", "M");
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_TARGET_LOG), "MAIN LOG");
    // The heading line names no curve; RHOB has no stored curve of that ID.
    EXPECT_EQ(Lines(IDC_MAPPING_LIST),
              (std::vector<std::string>{"GR is mapped to GR", "RHOB is mapped to RHOB [New]"}));

    // Selecting RHOB's mapping line fills the mnemonic edit. Update Mapping then applies the
    // edited curve ID to that line.
    uitest::Select(&m_dlg, IDC_MAPPING_LIST, 1);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_MNEMONIC), "RHOB");
    uitest::SetText(&m_dlg, IDC_MAPPED_CURVE_ID, "GR");
    uitest::Click(&m_dlg, IDC_UPDATE_MAPPING);
    EXPECT_EQ(Lines(IDC_MAPPING_LIST), (std::vector<std::string>{"GR is mapped to GR", "RHOB is mapped to GR"}));
    // GetCurve(2) is RHOB because DEPT is curve 0. The update changes the loaded file's curve ID
    // itself and keeps the list selection on the edited line.
    EXPECT_EQ(m_dlg.m_pLasFile->GetCurve(2)->m_strCurveID, "GR");
    EXPECT_EQ(m_dlg.m_listMapping.GetCurSel(), 1);

    // A mapping to an ID the well has no curve for is marked when the list is built.
    uitest::SetText(&m_dlg, IDC_MAPPED_CURVE_ID, "NEW'ONE");
    uitest::Click(&m_dlg, IDC_UPDATE_MAPPING);
    EXPECT_EQ(Lines(IDC_MAPPING_LIST)[1], "RHOB is mapped to NEW'ONE");
    // Reselecting the curves rebuilds the list. Only then does the unknown, quote-bearing ID get
    // its [New] mark.
    uitest::SelectItems(&m_dlg, IDC_LAS_CURVES, {5});
    EXPECT_EQ(Lines(IDC_MAPPING_LIST), (std::vector<std::string>{"RHOB is mapped to NEW'ONE [New]"}));

    uitest::Click(&m_dlg, IDC_SELECT_NONE);
    EXPECT_TRUE(Lines(IDC_MAPPING_LIST).empty());
    // Select All also selects the three heading rows, yet only the four curve rows produce mapping
    // lines.
    uitest::Click(&m_dlg, IDC_SELECT_ALL);
    EXPECT_EQ(Lines(IDC_MAPPING_LIST).size(), 4u);  // DEPT, GR, RHOB, XX
}

// --- the target chooser --------------------------------------------------------------

TEST_P(ImportDlgTest, ChooserSetsTheTargetWellAndLog) {
    ChooseFile(Write("a.las", kFile));
    uitest::SelectItems(&m_dlg, IDC_LAS_CURVES, {4, 5});
    // Each combo line is the well name, two spaces and the UWI in brackets.
    const std::string leduc = std::string("Leduc 6-12  [") + kUWI + "]";
    // Each case first sets the unit edit to KM, then scripts the modal chooser and checks the
    // target log and unit afterwards. A cancelled or unfinished choice must leave the log empty
    // and the unit KM.
    struct Case {
        const char* name;
        std::function<void(CDialog*)> script;
        const char* log;   // edit 1049 afterwards
        const char* unit;  // edit 5036 afterwards
    } cases[] = {
        {"cancelled", [](CDialog* d) { uitest::Click(d, IDCANCEL); }, "", "KM"},
        {"a well without logs cannot be opened",
         [&](CDialog* d) {
             EXPECT_EQ(shelltest::Items(uitest::Item(d, IDC_RECORD_COMBO)),
                       (std::vector<std::string>{"Empty Prairie  [W-NOLOG]", leduc}));
             EXPECT_EQ(uitest::GetText(d, IDC_LABEL), "Wells");
             uitest::Select(d, IDC_RECORD_COMBO, 0);
             EXPECT_TRUE(shelltest::Items(uitest::Item(d, IDC_AVAILABLE_LOGS)).empty());
             uitest::Click(d, IDOK);  // nothing to open: the chooser stays
             uitest::Click(d, IDCANCEL);
         },
         "", "KM"},
        {"a log of the well",
         [&](CDialog* d) {
             uitest::Select(d, IDC_RECORD_COMBO, 1);
             EXPECT_EQ(shelltest::Items(uitest::Item(d, IDC_AVAILABLE_LOGS)),
                       (std::vector<std::string>{"A'PETRO", "MAIN LOG"}));
             uitest::Click(d, IDOK);  // no log selected yet: stays
             // A double-click on row 1, MAIN LOG, accepts it without pressing OK.
             uitest::DoubleClick(d, IDC_AVAILABLE_LOGS, 1);
         },
         "MAIN LOG", "M"},
    };
    // The cases run in order on one dialog, so the last one leaves MAIN LOG of the Leduc well as
    // the target for the checks after the loop.
    for (const Case& c : cases) {
        uitest::SetText(&m_dlg, IDC_STORAGE_UNIT, "KM");
        // The script is registered before the click because the chooser runs modally inside that
        // click.
        uitest::OnModal(IDD_SELECT_LOG, c.script);
        uitest::Click(&m_dlg, IDC_CHOOSE_LOG);
        EXPECT_EQ(uitest::GetText(&m_dlg, IDC_TARGET_LOG), c.log) << c.name;
        EXPECT_EQ(uitest::GetText(&m_dlg, IDC_STORAGE_UNIT), c.unit) << c.name;
    }
    // The chosen target turns the mapping list and the layer combo on.
    EXPECT_EQ(m_dlg.m_strUWI, kUWI);
    EXPECT_EQ(Lines(IDC_MAPPING_LIST), (std::vector<std::string>{"GR is mapped to GR", "RHOB is mapped to RHOB [New]"}));
    EXPECT_EQ(m_dlg.m_comboCurveID.GetCount(), 6);

    // Opened again, it starts at the target well (its page first) with its
    // logs listed.
    uitest::OnModal(IDD_SELECT_LOG, [&](CDialog* d) {
        // On reopening, the target well's line is first and already selected, and its logs are
        // filled in before the script selects anything.
        EXPECT_EQ(shelltest::Items(uitest::Item(d, IDC_RECORD_COMBO))[0], leduc);
        EXPECT_EQ(static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO))->GetCurSel(), 0);
        EXPECT_EQ(shelltest::Items(uitest::Item(d, IDC_AVAILABLE_LOGS)),
                  (std::vector<std::string>{"A'PETRO", "MAIN LOG"}));
        uitest::Select(d, IDC_AVAILABLE_LOGS, 0);
        uitest::Click(d, IDOK);
    });
    uitest::Click(&m_dlg, IDC_CHOOSE_LOG);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_TARGET_LOG), "A'PETRO");
}

TEST_P(ImportDlgTest, ChooserStartsAtTheCommandLineWell) {
    // Set as a command-line well would be, and cleared right after the click so that later tests
    // start without it.
    theApp.m_strUWI = kUWI;
    std::vector<std::string> logs;
    // The value starts at -2, so a script that never ran can be told apart from a combo with no
    // selection, which reads -1.
    int selected = -2;
    uitest::OnModal(IDD_SELECT_LOG, [&](CDialog* d) {
        selected = static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO))->GetCurSel();
        logs = shelltest::Items(uitest::Item(d, IDC_AVAILABLE_LOGS));
        uitest::Click(d, IDCANCEL);
    });
    uitest::Click(&m_dlg, IDC_CHOOSE_LOG);
    theApp.m_strUWI.Empty();
    // The query starts at the well's name, up to its quote: its page comes first.
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(logs, (std::vector<std::string>{"A'PETRO", "MAIN LOG"}));
}

TEST_P(ImportDlgTest, ChooserPagesThroughManyWells) {
    // Forty wells, each with one log named after its number, give the well combo more lines than
    // fit on one page.
    for (int i = 0; i < 40; ++i) {
        char uwi[32], sql[256];
        // The UWIs run W-00 to W-39. Two-digit numbers let the log name be read back from the
        // combo text.
        std::snprintf(uwi, sizeof uwi, "W-%02d", i);
        std::snprintf(sql, sizeof sql, "INSERT INTO HV_WELL (UWI, WELL_NAME, STORAGE_UNITS) VALUES ('%s', 'Well %02d', 'Imperial')", uwi, i);
        Exec(sql);
        std::snprintf(sql, sizeof sql, "INSERT INTO HV_PROJECT (ID, PRIMARY_UWI) VALUES ('LOG %02d', '%s')", i, uwi);
        Exec(sql);
    }
    uitest::OnModal(IDD_SELECT_LOG, [&](CDialog* d) {
        // The first page, then the next: each line's logs are its own,
        // and choosing one does not move the page.
        std::vector<std::string> page = shelltest::Items(uitest::Item(d, IDC_RECORD_COMBO));
        // More than three but fewer than the 40 added wells shows that the combo holds one page,
        // not every well.
        ASSERT_GT(page.size(), 3u);
        ASSERT_LT(page.size(), 40u);
        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_PAGEDOWN);
        std::vector<std::string> second = shelltest::Items(uitest::Item(d, IDC_RECORD_COMBO));
        ASSERT_FALSE(second.empty());
        // Index 2 is chosen before index 0, so picking a well other than the first must still
        // leave the page where it is.
        for (int i : {2, 0}) {
            uitest::Select(d, IDC_RECORD_COMBO, i);
            std::string line = second[static_cast<size_t>(i)];
            // A line reading "Well 07" gives the number 07, and that well's only log must be "LOG
            // 07".
            std::string number = line.substr(line.find("Well ") + 5, 2);
            EXPECT_EQ(shelltest::Items(uitest::Item(d, IDC_AVAILABLE_LOGS)),
                      (std::vector<std::string>{"LOG " + number}))
                << line;
        }
        // One line down shifts the page by one well, so the old second entry becomes the first.
        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_LINEDOWN);
        std::vector<std::string> shifted = shelltest::Items(uitest::Item(d, IDC_RECORD_COMBO));
        EXPECT_EQ(shifted[0], second[1]);
        uitest::Select(d, IDC_RECORD_COMBO, 1);
        uitest::Select(d, IDC_AVAILABLE_LOGS, 0);
        uitest::Click(d, IDOK);
    });
    uitest::Click(&m_dlg, IDC_CHOOSE_LOG);
    // Every added well is Imperial, which maps to FT, and the chosen UWI is one of the added W-
    // wells.
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_STORAGE_UNIT), "FT");
    EXPECT_EQ(m_dlg.m_strUWI.Left(2), "W-");
}

TEST(TargetChooser, StorageUnitOfTheWell) {
    struct Case {
        const char* units;
        const char* unit;
    } cases[] = {{"Metric", "M"}, {"metres", "M"}, {"Imperial", "FT"}, {"imperial", "FT"}, {"feet", "F"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(CSelectLogDlg::StorageUnitOf(c.units), c.unit) << c.units;
}

// --- the layer mapping --------------------------------------------------------------

TEST_P(ImportDlgTest, LayerMappingFindsTheLog) {
    // Each case sets the target well and log directly, presses Layer Mapping, and records any box
    // shown and which log the mapping dialog's tree is rooted at.
    struct Case {
        const char* name;
        const char* uwi;
        const char* log;
        std::function<void(CDialog*)> pick;  // the "Choose Log" script, if it opens
        const char* box;                     // the message shown, if any
        const char* mapped;                  // the log the mapping dialog shows, if it opens
    } cases[] = {
        {"no target", "", "", nullptr, "No Well is selected", nullptr},
        {"no well log", "W-NOLOG", "X", nullptr, "There are no logs for this well", nullptr},
        {"picked from two",
         kUWI,
         "MAIN LOG",
         [](CDialog* d) {
             // The pick list holds both logs of the well with none selected. A double-click on row
             // 1 picks MAIN LOG.
             CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_LOG_LIST));
             ASSERT_EQ(list->GetCount(), 2);
             CString first;
             list->GetText(0, first);
             EXPECT_EQ(first, "A'PETRO");
             EXPECT_EQ(list->GetCurSel(), -1);
             uitest::DoubleClick(d, IDC_LOG_LIST, 1);
         },
         nullptr, "MAIN LOG"},
        {"picking cancelled", kUWI, "MAIN LOG", [](CDialog* d) { uitest::Click(d, IDCANCEL); }, nullptr, nullptr},
        {"nothing picked", kUWI, "MAIN LOG", [](CDialog* d) { uitest::Click(d, IDOK); }, "Failed to obtain Log ID",
         nullptr},
    };
    for (const Case& c : cases) {
        // Marked anew for every case, so Boxes reports only that case's messages.
        MarkBoxes();
        m_dlg.m_strUWI = c.uwi;
        uitest::SetText(&m_dlg, IDC_STORAGE_UNIT, "");
        m_dlg.m_strLog = c.log;
        m_dlg.SetDlgItemText(IDC_TARGET_LOG, c.log);
        // Stays "<not opened>" unless the mapping dialog runs, in which case it holds its root
        // item's text.
        CString mapped = "<not opened>";
        // The picker script is registered only for cases that expect the picker. The mapping
        // script is always registered and acts only if that dialog opens.
        if (c.pick) uitest::OnModal(IDD_PICK_LOG, c.pick);
        uitest::OnModal(IDD_LAYER_CURVE_MAP, [&mapped](CDialog* d) {
            auto* map = static_cast<CLayerCurveMapDlg*>(d);
            mapped = map->m_tree.GetItemText(map->m_tree.GetRootItem());
            uitest::Click(d, IDCANCEL);
        });
        uitest::Click(&m_dlg, IDC_LAYER_MAPPING);
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
        if (c.box) {
            // A box raised by these checks carries no caption and no owner.
            EXPECT_EQ(NewBoxes()[0].caption, "") << c.name;
            EXPECT_EQ(NewBoxes()[0].hWndOwner, nullptr) << c.name;
        }
        EXPECT_EQ(mapped, c.mapped ? c.mapped : "<not opened>") << c.name;
    }
}

TEST_P(ImportDlgTest, LayerCurveMapTreeAndSetCurve) {
    // A track and a layer whose log, track and layer names all contain quotes, for the last case.
    Exec("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('A''PETRO', 'DEFAULT', 'T''1', 1)");
    Layer("A'PETRO", "DEFAULT", "T'1", "O'L", 1, 1, "DT");
    // What run collects: the tree as indented text, the curve ID edit's text, the dialog's changed
    // flag and whether Set Curve ended up enabled.
    struct Result {
        std::vector<std::string> tree;
        CString shown;
        BOOL changed = FALSE;
        BOOL setEnabled = FALSE;
    };
    // Runs the dialog on a log; `act` acts on it with the tree's items.
    auto run = [&](const char* log, std::function<void(CLayerCurveMapDlg*, Result&)> act) {
        Result r;
        CLayerCurveMapDlg dlg(&m_dlg);
        dlg.m_strLogID = log;
        dlg.m_pDatabase = &m_db;
        dlg.m_strUWI = kUWI;
        uitest::OnModal(IDD_LAYER_CURVE_MAP, [&](CDialog*) {
            // The tree in its order: log, then tracks, then their layers.
            std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM h, int depth) {
                for (; h; h = dlg.m_tree.GetNextSiblingItem(h)) {
                    r.tree.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + dlg.m_tree.GetItemText(h).str());
                    walk(dlg.m_tree.GetChildItem(h), depth + 1);
                }
            };
            walk(dlg.m_tree.GetRootItem(), 0);
            // Set Curve starts disabled, before any item is selected.
            EXPECT_FALSE(dlg.m_btnSetCurve.IsWindowEnabled());
            // Buttons, lines, lines at the root and the selection always
            // shown; the log, track and layer pictures; a 10-pixel indent.
            EXPECT_EQ(dlg.m_tree.GetStyle() & 0x27u, 0x27u);
            EXPECT_EQ(dlg.m_tree.GetIndent(), 10u);
            ASSERT_NE(dlg.m_tree.GetImageList(TVSIL_NORMAL), nullptr);
            EXPECT_EQ(dlg.m_tree.GetImageList(TVSIL_NORMAL)->GetImageCount(), 3);
            int image = -1, selected = -1;
            dlg.m_tree.GetItemImage(dlg.m_hRoot, image, selected);
            EXPECT_EQ(image, CLayerCurveMapDlg::IMAGE_LOG);
            act(&dlg, r);
            r.shown = uitest::GetText(&dlg, IDC_LAYER_CURVE_ID);
            r.setEnabled = dlg.m_btnSetCurve.IsWindowEnabled();
            uitest::Click(&dlg, IDCANCEL);
        });
        dlg.DoModal();
        r.changed = dlg.m_bChanged;
        // After DoModal returns, the dialog's image list pointer is null again.
        EXPECT_EQ(dlg.m_pImageList, nullptr);
        return r;
    };
    // Finds an item by its path of texts.
    auto find = [](CLayerCurveMapDlg* d, std::vector<std::string> path) {
        HTREEITEM h = d->m_tree.GetRootItem();
        for (size_t i = 1; i < path.size(); ++i) {
            h = d->m_tree.GetChildItem(h);
            while (h && d->m_tree.GetItemText(h) != path[i].c_str()) h = d->m_tree.GetNextSiblingItem(h);
        }
        return h;
    };

    // The tree: tracks of both configurations, sorted by text, not by SEQ_NO.
    Result r = run("MAIN LOG", [](CLayerCurveMapDlg*, Result&) {});
    // Every track except EMPTY appears twice, once per configuration, with its layers each time.
    // EMPTY appears once and has none.
    EXPECT_EQ(r.tree, (std::vector<std::string>{"MAIN LOG", "  ANGLE", "    NOCURVE", "    SPLIT", "    SPLIT",
                                                "  ANGLE", "    NOCURVE", "    SPLIT", "    SPLIT", "  EMPTY",
                                                "  ZONE", "    GR", "    GR", "    RHOB", "  ZONE", "    GR",
                                                "    GR", "    RHOB"}));

    // Each case selects the item at the path `layer`, presses Set Curve only when a picker script
    // is given, then checks the shown ID, the changed flag and the layer rows listed in rows.
    struct Case {
        const char* name;
        const char* log;
        std::vector<std::string> layer;                // path to select
        std::function<void(CDialog*)> pickCurve;      // the "Select Curve" script; nullptr: not pressed
        const char* shown;
        BOOL changed;
        std::vector<std::array<const char*, 5>> rows;  // log, config, track, layer, curve afterwards
    } cases[] = {
        {"a layer shows its curve", "MAIN LOG", {"MAIN LOG", "ZONE", "RHOB"}, nullptr, "DENS", FALSE,
         {{"MAIN LOG", "DEFAULT", "ZONE", "RHOB", "DENS"}}},
        {"a layer without a curve", "MAIN LOG", {"MAIN LOG", "ANGLE", "NOCURVE"}, nullptr, "", FALSE, {}},
        {"a track disables Set Curve", "MAIN LOG", {"MAIN LOG", "ZONE"}, nullptr, "", FALSE, {}},
        {"Set Curve in every configuration",
         "MAIN LOG",
         {"MAIN LOG", "ZONE", "GR"},
         [](CDialog* d) {
             EXPECT_EQ(uitest::GetText(d, IDC_LABEL), CString("Curves for well  - ") + kUWI);
             CListBox* list = static_cast<CListBox*>(d->GetDlgItem(IDC_CURVE_LIST));
             EXPECT_EQ(list->GetCurSel(), 0);  // DT, the first of DT and GR
             uitest::Click(d, IDOK);
         },
         "DT",
         TRUE,
         {{"MAIN LOG", "DEFAULT", "ZONE", "GR", "DT"}, {"MAIN LOG", "ALT", "ZONE", "GR", "DT"},
          {"MAIN LOG", "DEFAULT", "ANGLE", "SPLIT", "GR"}}},
        {"Cancel changes nothing", "MAIN LOG", {"MAIN LOG", "ZONE", "GR"},
         [](CDialog* d) { uitest::Click(d, IDCANCEL); }, "GR", FALSE, {{"MAIN LOG", "DEFAULT", "ZONE", "GR", "GR"}}},
        {"quotes in every name",
         "A'PETRO",
         {"A'PETRO", "T'1", "O'L"},
         [](CDialog* d) { uitest::DoubleClick(d, IDC_CURVE_LIST, 1); },
         "GR",
         TRUE,
         {{"A'PETRO", "DEFAULT", "T'1", "O'L", "GR"}}},
    };
    for (const Case& c : cases) {
        MarkBoxes();
        // Registered only for cases that press Set Curve, so the others never open the curve
        // picker.
        if (c.pickCurve) uitest::OnModal(IDD_CURVES, c.pickCurve);
        Result res = run(c.log, [&](CLayerCurveMapDlg* d, Result&) {
            HTREEITEM h = find(d, c.layer);
            ASSERT_NE(h, nullptr) << c.name;
            uitest::SelectTreeItem(d, IDC_LAYER_TREE, h);
            if (c.pickCurve) uitest::Click(d, IDC_SET_CURVE);
        });
        EXPECT_EQ(res.shown, c.shown) << c.name;
        // Set Curve is enabled exactly when a layer, a three-text path, is selected, not the log
        // or a track.
        EXPECT_EQ(res.setEnabled, c.layer.size() == 3) << c.name;
        EXPECT_EQ(res.changed, c.changed) << c.name;
        // In the Set Curve case, ZONE/GR reads DT in both DEFAULT and ALT while ANGLE/SPLIT keeps
        // GR.
        for (const auto& row : c.rows) EXPECT_EQ(LayerCurve(row[0], row[1], row[2], row[3]), row[4]) << c.name;
        // Resets every layer with ID GR to curve GR, so the DT written by one case does not leak
        // into the next; the Cancel case expects GR.
        Exec("UPDATE HV_LOG_LAYER SET HV_DIGITAL_CURVE_ID = 'GR' WHERE ID = 'GR'");
    }
}

TEST(LayerCurveMap, WithoutADatabaseTheTreeStaysEmpty) {
    // This test runs without the fixture, so it installs the UI stubs and program resources itself
    // and unregisters the resources at the end.
    uitest::Install();
    RegisterProgramResources();
    // No database is set, so the tree gets no items.
    CLayerCurveMapDlg dlg;
    dlg.m_strLogID = "MAIN LOG";
    uitest::OnModal(IDD_LAYER_CURVE_MAP, [&](CDialog* d) {
        EXPECT_EQ(dlg.m_tree.GetCount(), 0u);
        uitest::Click(d, IDC_SET_CURVE);  // does nothing
        uitest::SetFocus(d, IDC_LAYER_TREE);
        uitest::PressKey(d, VK_RETURN);  // the hidden OK ends it
    });
    // Enter in the tree reaches the hidden OK, so DoModal returns IDOK and nothing counts as
    // changed.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.m_bChanged);
    // Only the mapping dialog opened: pressing Set Curve with an empty tree did not open the curve
    // picker.
    EXPECT_EQ(uitest::ModalDialogs().size(), 1u);
    AfxRegisterResources(nullptr);
}

TEST_P(ImportDlgTest, SetCurveFailingIsRolledBackButCountsAsChanged) {
    // A BEFORE UPDATE refusal on the layer table makes the write behind Set Curve fail.
    RefuseRows("t", "BEFORE UPDATE", "HV_LOG_LAYER");
    CLayerCurveMapDlg dlg(&m_dlg);
    dlg.m_strLogID = "MAIN LOG";
    dlg.m_pDatabase = &m_db;
    dlg.m_strUWI = kUWI;
    CString shown;
    uitest::OnModal(IDD_CURVES, [](CDialog* d) { uitest::Click(d, IDOK); });
    uitest::OnModal(IDD_LAYER_CURVE_MAP, [&](CDialog*) {
        // The fourth top-level item of the sorted tree (ANGLE, ANGLE, EMPTY, ZONE) is the first
        // ZONE track.
        HTREEITEM zone = dlg.m_tree.GetNextSiblingItem(
            dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetChildItem(dlg.m_hRoot))));
        HTREEITEM gr = dlg.m_tree.GetChildItem(zone);
        ASSERT_EQ(dlg.m_tree.GetItemText(gr), "GR");
        uitest::SelectTreeItem(&dlg, IDC_LAYER_TREE, gr);
        uitest::Click(&dlg, IDC_SET_CURVE);
        shown = uitest::GetText(&dlg, IDC_LAYER_CURVE_ID);
        uitest::PressKey(&dlg, VK_ESCAPE);
    });
    dlg.DoModal();
    // The failed write still sets the changed flag, yet the edit and the stored row both keep GR
    // and no box is shown.
    EXPECT_TRUE(dlg.m_bChanged);
    EXPECT_EQ(shown, "GR");
    EXPECT_TRUE(NewBoxes().empty());
    EXPECT_EQ(LayerCurve("MAIN LOG", "DEFAULT", "ZONE", "GR"), "GR");
    // The connection writes again afterwards.
    DropRefusal("t", "HV_LOG_LAYER");
    // Once the refusal is dropped, a plain update of RHOB to DT on the same connection is read
    // back.
    Exec("UPDATE HV_LOG_LAYER SET HV_DIGITAL_CURVE_ID = 'DT' WHERE ID = 'RHOB'");
    EXPECT_EQ(LayerCurve("MAIN LOG", "DEFAULT", "ZONE", "RHOB"), "DT");
}

// --- the import road -----------------------------------------------------------------------

TEST_P(ImportDlgTest, ImportRoadMessages) {
    ChooseFile(Write("a.las", kFile));
    // The file's first line lies before its own STRT: it is not imported,
    // and the end message says so.
    const std::string kOutside =
        "\n1 data line had a depth outside the file's interval from 1000.5 to 1001 and was not imported.";
    // Each case stores GR afresh, sets the target log, the replace check and the selected rows,
    // clicks Import and checks the boxes in order and the stored GR afterwards.
    struct Case {
        const char* name;
        const char* log;
        std::vector<int> lines;
        BOOL replace;
        int answer;  // to the replace question
        std::vector<std::string> boxes;
        Points gr;   // stored GR afterwards
    } cases[] = {
        {"no log", "", {4}, FALSE, 0, {"Please select a Log to import data into."}, {{1000, 10}, {1001, 11}, {1002, 12}}},
        {"no curve", "MAIN LOG", {}, FALSE, 0, {"Please select some curves to import."},
         {{1000, 10}, {1001, 11}, {1002, 12}}},
        {"only heading lines", "MAIN LOG", {0, 1, 2}, FALSE, 0, {"Please select some curves to import."},
         {{1000, 10}, {1001, 11}, {1002, 12}}},
        {"replace declined", "MAIN LOG", {4}, TRUE, IDNO,
         {"This will replace your existing curves.\nDo you wish to continue?"}, {{1000, 10}, {1001, 11}, {1002, 12}}},
        {"replace", "MAIN LOG", {4}, TRUE, IDYES,
         {"This will replace your existing curves.\nDo you wish to continue?",
          "LAS Imported successfully" + kOutside},
         {{1001, 4}}},
        {"merge, every line", "MAIN LOG", {0, 1, 2, 3, 4, 5, 6}, FALSE, 0,
         {"LAS Imported with errors, not all selected curves imported." + kOutside},
         {{1000, 10}, {1001, 4}, {1002, 12}}},
    };
    for (const Case& c : cases) {
        MarkBoxes();
        // GR is deleted and stored again before each case, so every case starts from the points
        // 1000→10, 1001→11 and 1002→12.
        Exec("DELETE FROM HV_DIGITAL_CURVE WHERE ID = 'GR'");
        StoreCurve("GR", {{1000, 10}, {1001, 11}, {1002, 12}}, "-9999");
        m_dlg.m_strUWI = kUWI;
        m_dlg.SetDlgItemText(IDC_TARGET_LOG, c.log);
        m_dlg.CheckDlgButton(IDC_REPLACE_CURVES, c.replace ? BST_CHECKED : BST_UNCHECKED);
        // Traced: with replace, GR keeps only 1001→4, because the 1000 line is skipped and the old
        // points are gone. Merging changes just 1001 from 11 to 4. Selecting every row still
        // merges GR but ends with the "with errors" message.
        uitest::SelectItems(&m_dlg, IDC_LAS_CURVES, c.lines);
        // The progress window is on screen while the last box is.
        CString progressTitle;
        // Answers a yes/no question with the case's answer and any other box with OK, recording
        // the progress window's title while the box is up.
        uitest::SetMessageBoxHandler([&](const uitest::MessageBoxRecord& b) {
            if (m_dlg.m_pProgress) m_dlg.m_pProgress->GetWindowText(progressTitle);
            return b.Buttons() == MB_YESNO ? c.answer : IDOK;
        });
        uitest::Click(&m_dlg, IDC_IMPORT_LAS);
        EXPECT_EQ(Boxes(), c.boxes) << c.name;
        // The progress checks apply to cases that reach the end message. rfind(…, 0) == 0 is a
        // starts-with test on "LAS Imported".
        if (c.boxes.size() > 1 || c.boxes.back().rfind("LAS Imported", 0) == 0) {
            EXPECT_EQ(progressTitle, "Importing LAS File...") << c.name;
            EXPECT_EQ(NewBoxes().back().caption, "") << c.name;
            EXPECT_EQ(NewBoxes().back().Icon(), 0u) << c.name;
        }
        // The progress window is gone after every outcome, including a declined replace and a
        // failed check.
        EXPECT_EQ(m_dlg.m_pProgress, nullptr) << c.name;
        Points got;
        ASSERT_TRUE(LoadCurve("GR", got));
        EXPECT_EQ(got, c.gr) << c.name;
    }
    // Boxes of the checks: no owner, "System Message", information icon;
    // the question is the dialog's own.
    MarkBoxes();
    // With no log, the first check's box appears. Its caption, icon and owner are compared.
    m_dlg.SetDlgItemText(IDC_TARGET_LOG, "");
    uitest::Click(&m_dlg, IDC_IMPORT_LAS);
    EXPECT_EQ(NewBoxes()[0].caption, "System Message");
    EXPECT_EQ(NewBoxes()[0].Icon(), (UINT)MB_ICONINFORMATION);
    EXPECT_EQ(NewBoxes()[0].hWndOwner, nullptr);
}

TEST_P(ImportDlgTest, TwoCurvesWithOneMnemonicEachImportTheirOwnColumn) {
    // A CALI layer in MAIN LOG for the duplicated mnemonic to land in.
    Layer("MAIN LOG", "DEFAULT", "ZONE", "CALI", 1, 9, "CALI");
    ChooseFile(Write("dup.las", MakeLas({"CALI.IN : FIRST", "CALI.MM : SECOND"}, "1000 7 178\n1001 8 203\n")));
    m_dlg.SetTarget(kUWI, "MAIN LOG", "M");
    // List rows: DEPT at 3, the first CALI at 4, the second at 5.
    uitest::SelectItems(&m_dlg, IDC_LAS_CURVES, {5});  // the second CALI
    uitest::Click(&m_dlg, IDC_IMPORT_LAS);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"LAS Imported successfully"}));
    Points got;
    CString units;
    ASSERT_TRUE(LoadCurve("CALI", got, &units));
    // The stored points are the third column, 178 and 203, with the unit MM, so the import follows
    // the selected row, not the first curve with that mnemonic.
    EXPECT_EQ(got, (Points{{1000, 178}, {1001, 203}}));
    EXPECT_EQ(units, "MM");
}

TEST_P(ImportDlgTest, EndingTheDialog) {
    struct Case {
        const char* name;
        std::function<void(CDialog*)> end;
        int code;
    } cases[] = {
        {"Goto LAS Export", [](CDialog* d) { uitest::Click(d, IDC_GOTO_LAS_EXPORT); }, 51},
        {"Exit", [](CDialog* d) { uitest::Click(d, IDCANCEL); }, IDCANCEL},
        {"Escape", [](CDialog* d) { uitest::PressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"close box", [](CDialog* d) { uitest::Close(d); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        MarkBoxes();
        // A fresh dialog for each case, with no parent and this test's connection.
        CLasImportDlg dlg(nullptr);
        dlg.m_pDatabase = &m_db;
        std::string path = Write("a.las", kFile);
        uitest::OnModal(IDD_LAS_IMPORT, [&](CDialog* d) {
            uitest::AnswerFileDialog(path.c_str());
            uitest::Click(d, IDC_CHOOSE_FILE);
            // Four curves: DEPT plus the three of kFile.
            EXPECT_EQ(dlg.m_pLasFile->GetCurveCount(), 4);
            c.end(d);
        });
        // DoModal returns a code that depends on how the dialog ended. Goto LAS Export has a code
        // of its own; the other three ways end with IDCANCEL.
        EXPECT_EQ(dlg.DoModal(), c.code) << c.name;
        EXPECT_EQ(dlg.m_pLasFile, nullptr) << c.name;  // freed when the dialog ended
    }
}

// The backend name from BackendName labels each instantiated test.
INSTANTIATE_TEST_SUITE_P(Db, ImportDlgTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         odbctest::BackendName);

}  // namespace
