// The curve database writer on SQLite and PostgreSQL: the layer lookup, new
// curve and scale rows, merge and replace, and database errors.
#include <gtest/gtest.h>

#include <optional>

#include "import_db_fixture.h"
#include "lasimport/lasimportdlg.h"
#include "shell/vexoapp.h"
#include "lasimport/progdlg.h"
#include "res/resource.h"

using namespace lastest;
using odbctest::Backend;

// The import reaches the application object (refresh notice, About box).
CVEXOApp theApp;

namespace {

// Each test opens a six-curve file in the fixture's dialog, sets the target well, log and depth
// unit, and adds a layer whose ID and curve ID hold a quote; ResetCurves then puts back the stored
// rows every case starts from.
class CurveWriterTest : public ImportDialogDbTest {
protected:
    void SetUp() override {
        ImportDialogDbTest::SetUp();
        // A failed base setup has no database to write to, so the file and rows are skipped and
        // the test stops on that first failure.
        if (HasFailure()) return;
        // The file's curves: their mnemonics are the layer IDs they map to.
        std::string las = MakeLas({"GR.GAPI : GAMMA", "RHOB.K/M3 : DENSITY", "XX. : NO LAYER", "NOCURVE. :",
                                   "SPLIT. :", "SP'1.MV :"},
                                  "1000 1 2 3 4 5 6\n");
        // The one data line holds a depth and one value for each of the six curves, so the parse
        // accepts every item.
        ASSERT_TRUE(OpenLas(m_dlg, Write("w.las", las)));
        m_dlg.m_strUWI = kUWI;
        m_dlg.m_strLog = "MAIN LOG";
        m_dlg.m_strStorageUnit = "M";
        // The doubled quote is SQL's escape, so the stored layer and curve ID are both SP'1, the
        // name of the SP1 item.
        Exec("INSERT INTO HV_LOG_LAYER (PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, OBJ_TYPE, SEQ_NO, HV_DIGITAL_CURVE_ID) "
             "VALUES ('MAIN LOG', 'DEFAULT', 'ZONE', 'SP''1', 1, 3, 'SP''1')");
    }
    // Writes the points as the curve item's import.
    BOOL WriteItem(int nItem, const Points& points, BOOL bReplace) {
        // WriteCurveToDatabase takes the curve item, its name and unit and the replace choice from
        // these dialog fields, so all of them are set before each write.
        CLasCurveItem* item = m_dlg.m_pLasFile->GetCurve(nItem);
        m_dlg.m_bReplaceCurves = bReplace;
        m_dlg.m_nCurveItem = nItem;
        m_dlg.m_strCurveName = item->m_strMnemonic;
        m_dlg.m_strCurveUnit = item->m_strUnit;
        CXYBinary curve;
        SetPoints(curve, points);
        return m_dlg.WriteCurveToDatabase(curve);
    }

    // GR has three samples and the null value -9999, and DT one sample and an empty null value;
    // scale rows are emptied so each case sees only those it makes.
    void ResetCurves() {
        Exec("DELETE FROM HV_DIGITAL_CURVE");
        Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE");
        StoreCurve("GR", {{1000, 10}, {1001, 11}, {1002, 12}}, "-9999");
        StoreCurve("DT", {{1000, 80}}, "");
    }

};

// Items of the file's curve section (item 0 is DEPT).
const int GR = 1, RHOB = 2, XX = 3, NOCURVE = 4, SPLIT = 5, SP1 = 6;

// The item's layer decides the curve written: RHOB lands in DENS, while XX, NOCURVE and SPLIT
// write nothing. The file's NULL -999.25 is stored as the row's own -9999.
TEST_P(CurveWriterTest, MergeReplaceAndTheLayerLookup) {
    const Points stored = {{1000, 10}, {1001, 11}, {1002, 12}};
    struct Case {
        const char* name;
        int item;
        BOOL replace;
        Points in;
        BOOL result;
        const char* curve;                  // the stored curve to look at
        std::optional<Points> after;        // its points afterwards; nullopt: no row
    } cases[] = {
        {"merge", GR, FALSE, {{1001, 20}, {1003, 21}}, TRUE, "GR", Points{{1000, 10}, {1001, 20}, {1002, 12}, {1003, 21}}},
        {"replace", GR, TRUE, {{1001, 20}, {1003, 21}}, TRUE, "GR", Points{{1001, 20}, {1003, 21}}},
        {"descending import stored ascending", GR, TRUE, {{2000, 1}, {1990, 2}, {1980, 3}}, TRUE, "GR",
         Points{{1980, 3}, {1990, 2}, {2000, 1}}},
        {"unsorted replacement stored as insertion leaves it", GR, TRUE, {{3, 1}, {1, 2}, {2, 3}, {1, 4}}, TRUE, "GR",
         Points{{1, 2}, {2, 3}, {3, 1}}},
        {"file NULLs become the row's NULL", GR, FALSE, {{1003, -999.25}}, TRUE, "GR",
         Points{{1000, 10}, {1001, 11}, {1002, 12}, {1003, -9999}}},
        {"merge of nothing keeps the samples", GR, FALSE, {}, TRUE, "GR", stored},
        {"replace with nothing is refused", GR, TRUE, {}, FALSE, "GR", stored},
        {"new curve through its layer", RHOB, FALSE, {{5, 1}, {6, 2}}, TRUE, "DENS", Points{{5, 1}, {6, 2}}},
        {"a quote in the layer and curve", SP1, FALSE, {{5, 1}}, TRUE, "SP'1", Points{{5, 1}}},
        {"no such layer", XX, FALSE, {{5, 1}}, FALSE, "XX", std::nullopt},
        {"a layer without a curve", NOCURVE, FALSE, {{5, 1}}, FALSE, "", std::nullopt},
        {"layers naming different curves", SPLIT, FALSE, {{5, 1}}, FALSE, "DT", Points{{1000, 80}}},
    };
    for (const Case& c : cases) {
        ResetCurves();
        EXPECT_EQ(WriteItem(c.item, c.in, c.replace), c.result) << c.name;
        Points got;
        // LoadCurve tells whether the row exists at all, which separates "no row" (nullopt) from a
        // row with no points.
        bool found = LoadCurve(c.curve, got);
        EXPECT_EQ(found, c.after.has_value()) << c.name;
        if (found && c.after) {
            EXPECT_EQ(got, *c.after) << c.name;
        }
        // Nothing else was touched.
        Points gr;
        // GR cases check GR through their own expected points; every other case must leave GR's
        // three samples as they were.
        if (std::string(c.curve) != "GR") {
            ASSERT_TRUE(LoadCurve("GR", gr));
            EXPECT_EQ(gr, stored) << c.name;
        }
        // No case here shows a message box, the refused ones included.
        EXPECT_TRUE(NewBoxes().empty()) << c.name;
    }
}

// A new row takes its units from the item (N/A when empty), N/A as remark, the dialog's storage
// unit as depth unit and the file's NULL; its one scale row gets the dialog's min and max.
TEST_P(CurveWriterTest, NewCurveRowAndScaleRow) {
    struct Case {
        int item;
        const char* unit;   // overrides the file's unit
        const char* curve;
        const char* units;  // as stored
    } cases[] = {{RHOB, nullptr, "DENS", "K/M3"}, {RHOB, "", "DENS", "N/A"}};
    for (const Case& c : cases) {
        ResetCurves();
        // nullptr keeps the file's K/M3, while an empty unit makes the stored units N/A.
        if (c.unit) m_dlg.m_pLasFile->GetCurve(c.item)->m_strUnit = c.unit;
        m_dlg.m_nMinValue = -5;
        m_dlg.m_nMaxValue = 30;
        ASSERT_TRUE(WriteItem(c.item, {{5, 12.7}, {6, 30.2}}, FALSE));
        Points got;
        CString units, nullValue, remark, depthUnits;
        ASSERT_TRUE(LoadCurve(c.curve, got, &units, &nullValue, &remark, &depthUnits));
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(remark, "N/A");
        EXPECT_EQ(depthUnits, "M");
        EXPECT_EQ(nullValue, "-999.25");
        auto scales = LoadScales(c.curve);
        ASSERT_EQ(scales.size(), 1u);
        EXPECT_EQ(scales[0].top, "0");
        EXPECT_EQ(scales[0].bottom, "0");
        EXPECT_EQ(scales[0].type, "straight shi");
        EXPECT_EQ(scales[0].left, "-5");
        EXPECT_EQ(scales[0].right, "30");

        // A second import finds the scale row and leaves the first range.
        m_dlg.m_nMinValue = 100;
        // A second range here must not reach the stored scale row, which still reads -5 to 30
        // afterwards.
        m_dlg.m_nMaxValue = 200;
        ASSERT_TRUE(WriteItem(c.item, {{7, 150}}, FALSE));
        scales = LoadScales(c.curve);
        ASSERT_EQ(scales.size(), 1u);
        EXPECT_EQ(scales[0].left, "-5");
        EXPECT_EQ(scales[0].right, "30");
    }
    // An existing curve row keeps its own columns.
    ResetCurves();
    // Writing into the existing GR row, even as a replacement, leaves its units, null value and
    // remark from ResetCurves.
    ASSERT_TRUE(WriteItem(GR, {{1003, 1}}, TRUE));
    Points got;
    CString units, nullValue, remark;
    ASSERT_TRUE(LoadCurve("GR", got, &units, &nullValue, &remark));
    EXPECT_EQ(units, "API");
    EXPECT_EQ(nullValue, "-9999");
    EXPECT_EQ(remark, "stored");
}

// A trigger refuses one statement per case. The write returns FALSE and shows one error box with
// the database's message, and the curve and its scale rows stay as before.
TEST_P(CurveWriterTest, DatabaseErrorsWriteNothingAndCountAsNotImported) {
    struct Case {
        const char* name;
        const char* trigger;
        const char* when;
        const char* table;
        int item;
        const char* curve;
        std::optional<Points> after;
    } cases[] = {
        {"update of the curve row", "t1", "BEFORE UPDATE", "HV_DIGITAL_CURVE", GR, "GR",
         Points{{1000, 10}, {1001, 11}, {1002, 12}}},
        {"the new scale row", "t2", "BEFORE INSERT", "HV_DIGITAL_CURVE_SCALE", RHOB, "DENS", std::nullopt},
    };
    for (const Case& c : cases) {
        ResetCurves();
        MarkBoxes();
        // Marking first makes NewBoxes count only the box this write brings.
        RefuseRows(c.trigger, c.when, c.table);
        // The progress window is opened so its status line can be read after the failure, where it
        // still reports the curve as written.
        m_dlg.OpenProgress();
        EXPECT_FALSE(WriteItem(c.item, {{1001, 99}}, FALSE)) << c.name;
        ASSERT_EQ(NewBoxes().size(), 1u) << c.name;
        const auto box = NewBoxes()[0];
        EXPECT_NE(box.text.Find("row refused by the test"), -1) << c.name << ": " << box.text.str();
        EXPECT_EQ(box.caption, "System Information");
        EXPECT_EQ(box.Icon(), (UINT)MB_ICONERROR);
        EXPECT_EQ(uitest::GetText(m_dlg.m_pProgress, IDC_PROG_STATUS),
                  CString("Finished writing ") + c.curve + " to database...");
        m_dlg.CloseProgress();
        // The refusal is dropped before reading back, so the final write in the loop can succeed.
        DropRefusal(c.trigger, c.table);
        Points got;
        bool found = LoadCurve(c.curve, got);
        EXPECT_EQ(found, c.after.has_value()) << c.name;
        if (found && c.after) {
            EXPECT_EQ(got, *c.after) << c.name;
        }
        // For DENS, where the scale insert is refused, the new curve row is not kept either.
        EXPECT_TRUE(LoadScales(c.curve).empty()) << c.name;
        // The connection is usable again afterwards.
        EXPECT_TRUE(WriteItem(c.item, {{1001, 99}}, FALSE)) << c.name;
    }
}

// FillLayerCombo lists the layer IDs of the log in m_strLog, one entry per layer row with
// duplicates kept.
TEST_P(CurveWriterTest, LayerComboListsTheLogsCurveLayers) {
    m_dlg.FillLayerCombo();
    std::vector<std::string> ids;
    for (int i = 0; i < m_dlg.m_comboCurveID.GetCount(); ++i) {
        CString s;
        m_dlg.m_comboCurveID.GetLBText(i, s);
        ids.push_back(s.str());
    }
    // Sorted by the combo; one entry per layer row (GR is in two configurations).
    EXPECT_EQ(ids, (std::vector<std::string>{"GR", "GR", "NOCURVE", "RHOB", "SP'1", "SPLIT", "SPLIT"}));
    // A log without curve layers leaves the combo as it was.
    m_dlg.m_strLog = "NO SUCH LOG";
    // A log with no curve layers does not clear the combo: the seven entries stay.
    m_dlg.FillLayerCombo();
    EXPECT_EQ(m_dlg.m_comboCurveID.GetCount(), 7);
}

// Every test runs once on SQLite and once on PostgreSQL, each instance named by BackendName.
INSTANTIATE_TEST_SUITE_P(Db, CurveWriterTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         odbctest::BackendName);

}  // namespace
