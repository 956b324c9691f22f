// The depth grid and the resampled values of whole exports, on SQLite and
// PostgreSQL: the grids of the constant step and of the curves' own depths,
// intervals, the interpolation and null rules, and the ways an export stops.
#include <cmath>
#include <functional>
#include <random>

#include "export_db.h"
#include "win32/globalmem.h"

using namespace exporttest;

namespace {

const double N = NAN;  // the null value in an expected row

struct Curve {
    const char* id;
    Points points;
    std::optional<double> nullValue = -999.25;
};

struct GridCase {
    const char* name;
    std::vector<Curve> curves;
    int mode;
    const char* step;
    const char* from;  // nullptr: "All"
    const char* to;
    std::vector<std::vector<double>> rows;  // depth, then one value per curve
};

class GridTest : public ExportDbTest {
protected:
    // A well of its own for a case, its curves selected in the dialog with
    // the case's interval, step mode and step.
    void Prepare(const char* name, const std::vector<Curve>& curves, int mode, const char* step, const char* from,
                 const char* to) {
        Well w;
        w.uwi = std::string("W-") + name;
        AddWell(w);
        std::vector<std::string> ids;
        for (const Curve& curve : curves) {
            AddCurve(w.uwi, curve.id, "U", curve.points, curve.nullValue);
            ids.push_back(curve.id);
        }
        TakeWell(w.uwi);
        SelectCurves(ids);
        // "All" shows the stored numbers again: it goes before the typing.
        if (from) Interval(from, to);
        else if (!m_dlg.IsDlgButtonChecked(IDC_EXTRACT_ALL)) uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
        Options(false, false, mode, step);
    }

    void Run(const GridCase& c) {
        SCOPED_TRACE(c.name);
        Prepare(c.name, c.curves, c.mode, c.step, c.from, c.to);
        auto boxes = CreateFile(std::string(c.name) + ".las");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "LAS File Created");
        auto rows = DataRows(Slurp(Path(std::string(c.name) + ".las")));
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), c.rows[r].size()) << "row " << r;
            for (size_t k = 0; k < rows[r].size(); ++k) {
                double expect = std::isnan(c.rows[r][k]) ? m_dlg.m_dNullValue : c.rows[r][k];
                EXPECT_NEAR(rows[r][k], expect, 1e-4) << "row " << r << " column " << k;
            }
        }
    }
};

TEST_P(GridTest, GridsAndValuesOfThePartsWorkedCases) {
    const GridCase cases[] = {
        {"quarter_step", {{"A", {{1000, 10}, {1000.5, 20}, {1001, 40}}}}, 0, "0.25", nullptr, nullptr,
         {{1000, 10}, {1000.25, 15}, {1000.5, 20}, {1000.75, 30}, {1001, 40}}},
        // The depths accumulate: 0.1 added fourteen times passes 1.4 a
        // little and the fifteenth sum passes 1.5 by a hair; that sum is
        // the last sample's depth all the same.
        {"sum_passes_the_end", {{"A", {{0, 0}, {1.5, 15}}}}, 0, "0.1", nullptr, nullptr,
         {{0, 0}, {0.1, 1}, {0.2, 2}, {0.3, 3}, {0.4, 4}, {0.5, 5}, {0.6, 6}, {0.7, 7}, {0.8, 8}, {0.9, 9}, {1.0, 10},
          {1.1, 11}, {1.2, 12}, {1.3, 13}, {1.4, 14}, {1.5, 15}}},
        {"sum_meets_the_end", {{"A", {{0, 0}, {0.6, 6}}}}, 0, "0.1", nullptr, nullptr,
         {{0, 0}, {0.1, 1}, {0.2, 2}, {0.3, 3}, {0.4, 4}, {0.5, 5}, {0.6, 6}}},
        {"step_does_not_divide", {{"A", {{0, 0}, {1, 10}}}}, 0, "0.3", nullptr, nullptr,
         {{0, 0}, {0.3, 3}, {0.6, 6}, {0.9, 9}}},
        {"union_of_depths", {{"A", {{1, 1}, {2, 2}, {3, 3}}}, {"B", {{2, 20}, {2.5, 25}, {4, 40}}}}, 1, nullptr,
         nullptr, nullptr, {{1, 1, N}, {2, 2, 20}, {2.5, N, 25}, {3, 3, N}, {4, N, 40}}},
        {"no_extrapolation", {{"A", {{1, 1}, {2, 2}, {3, 3}}}, {"B", {{2, 20}, {2.5, 25}, {4, 40}}}}, 0, "1",
         nullptr, nullptr, {{1, 1, N}, {2, 2, 20}, {3, 3, 30}, {4, N, 40}}},
        {"interval_inside", {{"A", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}}}, 0, "1", "1.5", "3.5", {{2, 2}, {3, 3}}},
        {"union_in_interval", {{"A", {{1, 1}, {2, 2}, {3, 3}}}, {"B", {{2.5, 25}, {3.5, 35}, {4, 40}}}}, 1, nullptr,
         "1.5", "3.6", {{2, 2, N}, {2.5, N, 25}, {3, 3, N}, {3.5, N, 35}}},
        // Depths above the surface stay where they are.
        {"negative_depths", {{"A", {{-30, 1}, {-20, 2}, {-10, 3}}}}, 0, "5", nullptr, nullptr,
         {{-30, 1}, {-25, 1.5}, {-20, 2}, {-15, 2.5}, {-10, 3}}},
        // The curve's own null value marks a sample as missing; its
        // neighbours are not interpolated across it.
        {"curve_null_values", {{"A", {{1, 1}, {2, -999.25}, {3, 3}, {4, 4}}}}, 0, "0.5", nullptr, nullptr,
         {{1, 1}, {1.5, N}, {2, N}, {2.5, N}, {3, 3}, {3.5, 3.5}, {4, 4}}},
        // Without a NULL_VALUE the curve has no null value: zeros are
        // readings like any other.
        {"empty_null_value", {{"A", {{1, 0}, {2, 5}, {3, 0}, {4, -999.25}}, std::nullopt}}, 0, "0.5", nullptr, nullptr,
         {{1, 0}, {1.5, 2.5}, {2, 5}, {2.5, 2.5}, {3, 0}, {3.5, -499.625}, {4, -999.25}}},
        // Samples stored deepest first are resampled as their depths say.
        {"descending_depths", {{"A", {{3, 30}, {2, 20}, {1, 10}}}}, 0, "0.5", nullptr, nullptr,
         {{1, 10}, {1.5, 15}, {2, 20}, {2.5, 25}, {3, 30}}},
        {"descending_in_interval", {{"A", {{4, 40}, {3, 30}, {2, 20}, {1, 10}}}}, 0, "0.5", "1.5", "3.5",
         {{2, 20}, {2.5, 25}, {3, 30}}},
        {"descending_union", {{"A", {{3, 30}, {1, 10}}}, {"B", {{2, 2}, {1.5, 1.5}}}}, 1, nullptr, nullptr, nullptr,
         {{1, 10, N}, {1.5, N, 1.5}, {2, N, 2}, {3, 30, N}}},
        // Samples that are not finite numbers are left out of grid and values.
        {"non_finite_samples", {{"A", {{0, 0}, {1, NAN}, {1.5, INFINITY}, {2, 2}, {INFINITY, 5}}}}, 0, "1", nullptr,
         nullptr, {{0, 0}, {1, 1}, {2, 2}}},
        {"single_sample", {{"A", {{7, 70}}}}, 0, "1", nullptr, nullptr, {{7, 70}}},
    };
    OpenDialog();
    for (const GridCase& c : cases) Run(c);
}

TEST_P(GridTest, NullValueOfTheDialogFillsTheGaps) {
    OpenDialog();
    uitest::OnModal(IDD_HEAD, [](CDialog* d) {
        uitest::SetText(d, IDC_NULL_VALUE, "-1");
        uitest::Click(d, IDOK);
    });
    uitest::Click(&m_dlg, IDC_SET_NULL_VALUE);
    EXPECT_EQ(m_dlg.m_dNullValue, -1);
    EXPECT_EQ(uitest::GetText(&m_dlg, IDC_NULL_VALUE), "-1");
    Run({"null_minus_one", {{"A", {{1, 1}, {2, -999.25}, {3, 3}}}}, 0, "1", nullptr, nullptr, {{1, 1}, {2, -1}, {3, 3}}});
}

// The union of many unaligned curves is the one that inserting every depth
// into it one by one (skipping depths it already holds) makes.
TEST_P(GridTest, UnionOfUnalignedCurvesIsTheInsertedOne) {
    Well w;
    AddWell(w);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> step(0.05, 0.3);
    std::vector<std::string> ids;
    std::vector<Points> curves;
    for (int c = 0; c < 4; ++c) {
        Points pts;
        double d = 100 + c * 0.01;
        for (int i = 0; i < 300; ++i) {
            pts.push_back({d, i});
            // Now and then a depth of another curve, or one a hair beside it.
            double r = step(rng);
            d += r;
            if (c > 0 && i % 17 == 0) d = curves[0][static_cast<size_t>(i)].first + (i % 2 ? 2e-11 : 0);
            if (d <= pts.back().first) d = pts.back().first + 0.07;
        }
        ids.push_back("C" + std::to_string(c));
        curves.push_back(pts);
        AddCurve(w.uwi, ids.back(), "U", pts);
    }
    OpenDialog();
    TakeWell(w.uwi);
    SelectCurves(ids);
    Options(false, false, 1);
    m_dlg.GetSelectedCurves();
    ASSERT_TRUE(m_dlg.BuildDepthGrid());

    // The rows come in the database's order; so does the insertion.
    CDigitalCurveSet set;
    set.m_pDatabase = &m_db;
    set.m_strFilter = m_dlg.BuildCurveFilter();
    set.Open(CRecordset::snapshot);
    CXYBinary expect;
    for (; !set.IsEOF(); set.MoveNext())
        for (int i = 0; i < set.m_DIGITS.GetCount(); ++i)
            if (expect.FindDepth(set.m_DIGITS.GetX(i), "=") < 0) expect.InsertPoint(set.m_DIGITS.GetX(i), 0);
    set.Close();
    ASSERT_EQ(m_dlg.m_xyGrid.GetCount(), expect.GetCount());
    for (int i = 0; i < expect.GetCount(); ++i) ASSERT_EQ(m_dlg.m_xyGrid.GetX(i), expect.GetX(i)) << i;
    EXPECT_EQ(m_dlg.m_dStartDepth, expect.GetX(0));
    EXPECT_EQ(m_dlg.m_dStopDepth, expect.GetX(expect.GetCount() - 1));
}

// A long constant-step grid reaches the deepest sample although the summed
// depths drift from the sample depths.
TEST_P(GridTest, LongGridsEndAtTheDeepestSample) {
    constexpr int kSamples = 100000;
    OpenDialog();
    for (const char* step : {"0.5", "0.1524", "0.1"}) {
        SCOPED_TRACE(step);
        Well w;
        w.uwi = std::string("LONG-") + step;
        AddWell(w);
        const double dStep = std::atof(step);
        Points pts;
        for (int i = 0; i < kSamples; ++i) pts.push_back({600 + i * dStep, i % 7 + 1.0});
        AddCurve(w.uwi, "GR", "GAPI", pts);
        TakeWell(w.uwi);
        SelectCurves({"GR"});
        Options(false, false, 0, step);
        m_dlg.GetSelectedCurves();
        ASSERT_TRUE(m_dlg.BuildDepthGrid());
        ASSERT_EQ(m_dlg.m_xyGrid.GetCount(), kSamples);
        EXPECT_EQ(m_dlg.m_dStopDepth, pts.back().first);
        EXPECT_EQ(m_dlg.m_xyGrid.GetX(kSamples - 1), pts.back().first);
    }
    // The whole export (of the last well, step 0.1) writes the last
    // sample's line, with its value.
    auto boxes = Texts(CreateFile("long.las"));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "LAS File Created");
    auto rows = DataRows(Slurp(Path("long.las")));
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSamples));
    ASSERT_EQ(rows.back().size(), 2u);
    EXPECT_NEAR(rows.back()[0], 10599.9, 1e-6);
    EXPECT_EQ(rows.back()[1], (kSamples - 1) % 7 + 1.0);
}

struct StopCase {
    const char* name;
    std::vector<Curve> curves;
    const char* step;
    const char* from;
    const char* to;
    std::vector<std::string> messages;
};

TEST_P(GridTest, ExportsThatStopWriteNoFile) {
    const StopCase cases[] = {
        // Every curve empty: no depth at all, and no question about them.
        // First, while the dialog's stored interval is still 0 to 0: the
        // message shows it also with "All".
        {"no_samples_at_all", {{"A", {}}, {"B", {}}}, "1", nullptr, nullptr,
         {"No data in selected curve(s) over the chosen\nextract interval of  0.0000 to 0.0000"}},
        {"empty_interval", {{"A", {{1, 1}, {6, 6}}}}, "1", "5", "5", {"Invalid Extract Range"}},
        {"reversed_interval", {{"A", {{1, 1}, {6, 6}}}}, "1", "6", "5", {"Invalid Extract Range"}},
        {"one_sample_inside", {{"A", {{1, 1}, {2, 2}, {3, 3}}}}, "1", "1.5", "2.5",
         {"No data in selected curve(s) over the chosen\nextract interval of  1.5000 to 2.5000"}},
        {"too_many_depths", {{"A", {{0, 0}, {20000, 1}}}}, "0.001", nullptr, nullptr,
         {"The export would write more than 10000000 depths, from 0.0000 to 20000.0000 at a STEP of 0.00100.\n"
          "Please choose a larger STEP value or a shorter extract interval."}},
        {"step_cannot_move_on", {{"A", {{1e17, 0}, {1e17 + 1000, 1}}}}, "0.001", nullptr, nullptr,
         {"The STEP value 0.00100 is too small to move on from the depth 100000000000000000.0000.\n"
          "Please choose a larger STEP value."}},
    };
    OpenDialog();
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.name, c.curves, 0, c.step, c.from, c.to);
        auto boxes = Texts(CreateFile(std::string(c.name) + ".las"));
        // The survey's message comes first: the test wells have none.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), "There are no Directional Surveys available for TVD calculations.\nDepths will be output in MD.");
        boxes.erase(boxes.begin());
        EXPECT_EQ(boxes, c.messages);
        EXPECT_FALSE(std::filesystem::exists(Path(std::string(c.name) + ".las")));
        EXPECT_EQ(m_dlg.m_strFileName, Path(std::string(c.name) + ".las").c_str());  // kept for the next try
        EXPECT_EQ(m_dlg.m_pProgressDlg, nullptr);
        EXPECT_EQ(m_dlg.m_arrCurveValues.GetSize(), 0);
    }
}

// A database that fails while the export reads it ends the export with the
// driver's message and keeps the file there was; a well that merely has no
// survey row still exports.
TEST_P(GridTest, DatabaseErrorsEndTheExportWithTheDriversMessage) {
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "A", "U", {{1, 1}, {2, 2}});
    OpenDialog();
    TakeWell(w.uwi);
    const std::string noSurvey =
        "There are no Directional Surveys available for TVD calculations.\nDepths will be output in MD.";
    struct Case {
        const char* name;
        const char* table;  // renamed for the export; nullptr: the connection is lost
        std::vector<std::string> before;  // the messages before the driver's
    } cases[] = {
        {"survey table gone", "HV_DIRECTIONAL_SURVEY_POINT", {}},
        {"curve table gone", "HV_DIGITAL_CURVE", {noSurvey}},
        {"connection lost", nullptr, {}},
    };
    auto oldFile = [&] { std::ofstream(Path("out.las"), std::ios::binary) << "the well's last export\r\n"; };
    // No survey row at all is no error.
    oldFile();
    SelectCurves({"A"});
    Options(false, false, 0, "1");
    EXPECT_EQ(Texts(CreateFile()), (std::vector<std::string>{noSurvey, "LAS File Created"}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.table && GetParam() != Backend::PostgreSQL) continue;
        oldFile();
        SelectCurves({"A"});
        Options(false, false, 0, "1");
        if (c.table) {
            Exec(std::string("ALTER TABLE ") + c.table + " RENAME TO OLD_TABLE");
        } else {
            // The server ends this very session.
            try {
                Exec("SELECT pg_terminate_backend(pg_backend_pid())");
            } catch (CDBException* e) {
                e->Delete();
            }
        }
        auto boxes = Texts(CreateFile());
        ASSERT_EQ(boxes.size(), c.before.size() + 1);
        EXPECT_EQ(std::vector<std::string>(boxes.begin(), boxes.end() - 1), c.before);
        const std::string& text = boxes.back();
        EXPECT_EQ(uitest::MessageBoxes().back().nType, UINT(MB_OK | MB_ICONERROR));
        if (c.table) {
            // The driver names the table (PostgreSQL in lower case).
            auto lower = [](std::string t) {
                for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                return t;
            };
            EXPECT_NE(lower(text).find(lower(c.table)), std::string::npos) << text;
        }
        EXPECT_NE(text, noSurvey);
        EXPECT_EQ(text.find("No data in selected curve(s)"), std::string::npos) << text;
        EXPECT_EQ(Slurp(Path("out.las")), "the well's last export\r\n");
        EXPECT_EQ(m_dlg.m_pProgressDlg, nullptr);
        if (c.table) Exec(std::string("ALTER TABLE OLD_TABLE RENAME TO ") + c.table);
    }
}

TEST_P(GridTest, ACurveWithoutSamplesIsLeftOutOrWrittenAsNullValues) {
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "A", "U", {{1, 1}, {2, 2}});
    AddCurve(w.uwi, "EMPTY", "U", {});
    OpenDialog();
    TakeWell(w.uwi);
    struct Case {
        int answer;
        std::vector<std::vector<double>> rows;
        std::vector<int> selectedAfter;
    } cases[] = {
        {IDNO, {{1, 1, -999.25}, {2, 2, -999.25}}, {0, 1}},
        {IDYES, {{1, 1}, {2, 2}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SelectCurves({"A", "EMPTY"});
        Options(false, false, 0, "1");
        uitest::AnswerMessageBox(IDOK);  // no survey
        uitest::AnswerMessageBox(c.answer);
        auto boxes = Texts(CreateFile());
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[1], "Curve 'EMPTY' has no data.\nDo you wish to exclude it from the LAS File?");
        EXPECT_EQ(uitest::MessageBoxes()[uitest::MessageBoxes().size() - 2].nType, UINT(MB_YESNO | MB_ICONINFORMATION));
        EXPECT_EQ(boxes[2], "LAS File Created");
        std::vector<std::vector<double>> rows = DataRows(Slurp(Path("out.las")));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(SelectedLines(), c.selectedAfter);
    }
}

// Memory that runs out while the export builds its grid or its values ends
// the export with a message and no file, never with "LAS File Created".
TEST_P(GridTest, MemoryThatRunsOutStopsTheExportWithoutAFile) {
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "A", "U", {{1, 1}, {2, 2}, {3, 3}});
    AddCurve(w.uwi, "B", "U", {});
    OpenDialog();
    TakeWell(w.uwi);
    struct Case {
        const char* name;
        const char* when;  // the message box after which memory runs out
        int answerToQuestion;
        size_t valueBudget;
        int failures;  // allocations that fail from then on
    } cases[] = {
        {"grid", "There are no Directional Surveys", IDNO, CLasDlg::kValueBudget, 2},
        {"values", "Curve 'B' has no data.", IDNO, CLasDlg::kValueBudget, 2},
        // Values resampled block by block: after the question nothing is
        // allocated that matters until the writer's first block.
        {"values_of_a_block", "Curve 'B' has no data.", IDNO, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectCurves({"A", "B"});
        Options(false, false, 0, "1");
        m_dlg.m_nValueBudget = c.valueBudget;
        uitest::SetMessageBoxHandler([&](const uitest::MessageBoxRecord& box) {
            if (box.text.Find(c.when) == 0) GlobalFailNextAllocations(c.failures);
            return box.Buttons() == MB_YESNO ? c.answerToQuestion : IDOK;
        });
        auto boxes = Texts(CreateFile());
        uitest::SetMessageBoxHandler(nullptr);
        GlobalFailNextAllocations(0);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "There is not enough memory to export the selected curves.\nNo LAS file was written.");
        EXPECT_FALSE(std::filesystem::exists(Path("out.las")));
        EXPECT_EQ(m_dlg.m_arrCurveValues.GetSize(), 0);
        EXPECT_EQ(m_dlg.m_pProgressDlg, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Db, GridTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), odbctest::BackendName);

}  // namespace
