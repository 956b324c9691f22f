// The LAS export's pieces that need no database: number texts, the text
// sanitizer, the curve filter, the sample finder against the blob's own
// search, depth conversion from a survey, and the writer's data lines and
// file handling.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>
#include <signal.h>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "../support/otheruser.h"
#include "lasexport/blobaccess.h"
#include "lasexport/lasdlg.h"
#include "lasexport/lastext.h"
#include "res/res.h"
#include "shell/vexoapp.h"
#include "ui/testdriver.h"
#include "win32/fileapi.h"
#include "win32/globalmem.h"

// The application object the export reaches (the program defines its own).
CVEXOApp theApp;

namespace {

// Replaces the blob's points.
void Fill(CXYBinary& b, const std::vector<std::pair<double, double>>& points) {
    ResetBlob(b);
    for (const auto& p : points) b.AddPoint(p.first, p.second);
}

// --- numbers ---------------------------------------------------------------

TEST(LasNumber, FixedPointTextAsPrintfWritesItOrNothing) {
    struct Case {
        double value;
        int decimals;
        const char* text;  // nullptr: cannot be written; "": printf's own text
    } cases[] = {
        {1000.0, 4, "1000.0000"},
        {-999.25, 4, "-999.2500"},
        {-999.25, 5, "-999.25000"},
        {0.1, 5, "0.10000"},
        {-0.00001, 4, "-0.0000"},  // rounds to zero, keeps its sign
        {2.5, 0, "2"},             // a tie goes to the even number
        {3.5, 0, "4"},
        {1234.56789, 4, "1234.5679"},
        // Every finite number is written whole, however long its text.
        {1e93, 4, ""},
        {-1e93, 4, ""},
        {1e94, 4, ""},
        {1e100, 4, ""},
        {1.7e308, 4, ""},
        {-1e300, 4, ""},
        {-DBL_MAX, 4, ""},  // 309 digits, the sign and 5 more: 315 characters
        {-DBL_MAX, 5, ""},
        {INFINITY, 4, nullptr},
        {-INFINITY, 4, nullptr},
        {NAN, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        char buf[kLasNumberMax];
        int n = FormatLasNumber(c.value, c.decimals, buf);
        if (c.text == nullptr) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(LasNumberText(c.value, c.decimals, "NULL"), "NULL");
            continue;
        }
        char expect[400];
        std::snprintf(expect, sizeof expect, "%.*f", c.decimals, c.value);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(buf, n), expect);
        EXPECT_EQ(LasNumberText(c.value, c.decimals, "NULL"), expect);
        if (c.text[0] != '\0') {
            EXPECT_STREQ(expect, c.text);
        }
    }
}

TEST(LasNumber, AgreesWithPrintfOverManyMagnitudes) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 40);
    for (int i = 0; i < 20000; ++i) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        for (int decimals : {0, 4, 5}) {
            char buf[kLasNumberMax], expect[200];
            int n = FormatLasNumber(v, decimals, buf);
            std::snprintf(expect, sizeof expect, "%.*f", decimals, v);
            ASSERT_EQ(std::string(buf, n), expect) << v << " with " << decimals;
        }
    }
}

TEST(LasText, RowFilterValuesAreQuotedWithInnerQuotesDoubled) {
    EXPECT_EQ(SqlQuoted("100/06-12"), "'100/06-12'");
    EXPECT_EQ(SqlQuoted("O'Brien's"), "'O''Brien''s'");
    EXPECT_EQ(SqlQuoted("x' OR '1'='1"), "'x'' OR ''1''=''1'");
    EXPECT_EQ(SqlQuoted(""), "''");
}

// --- the dialog's helpers ---------------------------------------------------

class LasHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Install();
        RegisterProgramResources();
    }
    CLasDlg m_dlg;
};

TEST_F(LasHelpersTest, SanitizerMapsEachKindsForbiddenBytesToUnderscores) {
    const CString in = "GR.1 a:b;c\t\x01~#\x80\xc3\xa9Z";
    struct Case {
        int kind;
        const char* out;
    } cases[] = {
        {70, "GR_1_a_b_c__~#___Z"},  // mnemonic: blank and period too
        {71, "GR.1 a_b_c__~#___Z"},  // value: blanks and periods stay
        {72, "GR.1_a_b_c__~#___Z"},  // unit: periods stay, blanks go
    };
    for (const Case& c : cases) {
        CString out = m_dlg.SanitizeLasText(in, c.kind);
        EXPECT_EQ(out, c.out) << c.kind;
        EXPECT_EQ(out.GetLength(), in.GetLength());
    }
    EXPECT_EQ(m_dlg.SanitizeMnemonic(in), m_dlg.SanitizeLasText(in, 70));
    EXPECT_EQ(m_dlg.SanitizeValue(in), m_dlg.SanitizeLasText(in, 71));
    EXPECT_EQ(m_dlg.SanitizeUnit(in), m_dlg.SanitizeLasText(in, 72));
    EXPECT_EQ(m_dlg.SanitizeValue(""), "");
}

TEST_F(LasHelpersTest, CoreAnalysisCurvesAreNotExportableInAnyCase) {
    struct Case {
        const char* id;
        BOOL exportable;
    } cases[] = {
        {"porosity helium", FALSE}, {"PorOSity HeliuM", FALSE}, {"Porosity", TRUE},
        {"K90", FALSE},             {"kair", FALSE},            {"Sat Pore Volume (Frc) - Water", FALSE},
        {"Grain Density", FALSE},   {"Bulk Density ", TRUE},    {"GR", TRUE},
        {"", TRUE},
    };
    for (const Case& c : cases) EXPECT_EQ(m_dlg.IsExportableCurve(c.id), c.exportable) << c.id;
}

TEST_F(LasHelpersTest, CurveFilterSelectsTheWellsCurvesWithQuotesDoubled) {
    m_dlg.m_strUWI = "W'1";
    EXPECT_EQ(m_dlg.BuildCurveFilter(), "UWI = 'W''1'");
    m_dlg.m_arrCurveIds.Add("GR");
    m_dlg.m_arrCurveIds.Add("R'T");
    m_dlg.m_arrCurveIds.Add("NPHI");
    EXPECT_EQ(m_dlg.BuildCurveFilter(),
              "UWI = 'W''1' AND ID = 'GR' OR UWI = 'W''1' AND ID = 'R''T' OR UWI = 'W''1' AND ID = 'NPHI'");
}

// A loop of n points shows its progress at every tenth and then at 99 and
// 100 percent (rounded); never once per point.
TEST(LasProgress, PointLoopsShowEveryTenPercentAndTheLastWholePercentages) {
    struct Case {
        int n;
        std::vector<int> shown;
    } cases[] = {
        {200, {20, 40, 60, 80, 100, 120, 140, 160, 180, 198, 199}},
        {100000, {10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 99000, 99500}},
        {7, {1, 2, 3, 4, 5, 6}},
        {1, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        double last = 0;
        for (int i = 0; i < c.n; ++i) {
            double p = static_cast<double>(i) / c.n * 100;
            if (CLasDlg::IsProgressDue(p, last)) {
                shown.push_back(i);
                last = p;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.n;
    }
}

// --- the sample finder ------------------------------------------------------

// Every operator for every depth asked, in ascending order and then in a
// scattered one, against CXYBinary::FindDepth on the same blob.
void ExpectSameAnswers(const CXYBinary& blob, const std::vector<double>& depths) {
    const CSampleFinder::Op ops[] = {CSampleFinder::opEqual, CSampleFinder::opLess, CSampleFinder::opGreater,
                                     CSampleFinder::opLessEqual, CSampleFinder::opGreaterEqual};
    for (CSampleFinder::Op op : ops) {
        CSampleFinder finder(blob);
        for (double d : depths)
            ASSERT_EQ(finder.Find(d, op), blob.FindDepth(d, CSampleFinder::OpText(op)))
                << "depth " << d << " op " << CSampleFinder::OpText(op);
    }
}

TEST(SampleFinder, AnswersAsTheBlobsOwnSearch) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Shape {
        const char* name;
        std::vector<double> depths;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"empty", {}});
    shapes.push_back({"one point", {5}});
    std::vector<double> regular, clustered, repeated, unordered;
    for (int i = 0; i < 400; ++i) regular.push_back(1000 + i * 0.1524);
    double x = -50;
    for (int i = 0; i < 400; ++i) {
        x += unit(rng) < 0.3 ? 3e-11 * unit(rng) : unit(rng);  // runs of depths within the tolerance
        clustered.push_back(x);
    }
    for (int i = 0; i < 400; ++i) repeated.push_back(std::floor(i / 3.0));  // each depth three times
    for (int i = 0; i < 400; ++i) unordered.push_back(unit(rng) * 100);
    shapes.push_back({"regular", regular});
    shapes.push_back({"clustered", clustered});
    shapes.push_back({"repeated", repeated});
    shapes.push_back({"unordered", unordered});

    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        CXYBinary blob;
        for (size_t i = 0; i < s.depths.size(); ++i) blob.AddPoint(s.depths[i], static_cast<double>(i));
        // Depths on, near, between and beyond the samples.
        std::vector<double> asked = {-1e300, -INFINITY, INFINITY, 1e300};
        for (double d : s.depths)
            for (double off : {0.0, 1e-11, -1e-11, 4.9e-11, -4.9e-11, 5e-11, 1e-10, -1e-10, 0.05, -0.05})
                asked.push_back(d + off);
        std::sort(asked.begin(), asked.end());
        ExpectSameAnswers(blob, asked);
        std::shuffle(asked.begin(), asked.end(), rng);
        ExpectSameAnswers(blob, asked);
    }
}

// The sample within a tolerance of a depth and the neighbours outside it,
// against a model that looks at every point: the nearest point within (the
// first of two as near), the deepest point shallower than the tolerance's
// lower end (the last of equal ones) and the shallowest deeper than its
// upper end (the first of equal ones); asked in ascending order, as the
// grid asks, and scattered.
TEST(SampleFinder, FindsTheSampleWithinATolerance) {
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<double>> shapes = {{}, {5}};
    std::vector<double> regular, repeated, unordered, dense;
    for (int i = 0; i < 300; ++i) regular.push_back(-30 + i * 0.1 + (unit(rng) - 0.5) * 2e-6);
    for (int i = 0; i < 300; ++i) repeated.push_back(std::floor(i / 3.0) * 0.01);
    for (int i = 0; i < 300; ++i) unordered.push_back(std::round(unit(rng) * 1000) * 0.1);
    for (int i = 0; i < 300; ++i) dense.push_back(1e6 + i * 3e-6);  // several within one tolerance
    shapes.insert(shapes.end(), {regular, repeated, unordered, dense});
    const double tol = 5e-6;
    for (const auto& depths : shapes) {
        SCOPED_TRACE(depths.size());
        CXYBinary blob;
        for (size_t i = 0; i < depths.size(); ++i) blob.AddPoint(depths[i], static_cast<double>(i));
        std::vector<double> asked;
        for (double d : depths)
            for (double off : {0.0, 4e-6, -4e-6, 6e-6, -6e-6, 0.03, -0.05}) asked.push_back(d + off);
        std::sort(asked.begin(), asked.end());
        for (bool scattered : {false, true}) {
            if (scattered) std::shuffle(asked.begin(), asked.end(), rng);
            CSampleFinder finder(blob);
            for (double d : asked) {
                int best = -1, below = -1, above = -1;
                for (int i = 0; i < static_cast<int>(depths.size()); ++i) {
                    const double x = depths[static_cast<size_t>(i)];
                    if (x >= d - tol && x <= d + tol) {
                        if (best < 0 || std::fabs(x - d) < std::fabs(depths[static_cast<size_t>(best)] - d)) best = i;
                    } else if (x < d) {
                        if (below < 0 || x >= depths[static_cast<size_t>(below)]) below = i;
                    } else if (above < 0 || x < depths[static_cast<size_t>(above)]) {
                        above = i;
                    }
                }
                int nBelow = -2, nAbove = -2;
                ASSERT_EQ(finder.FindWithin(d, tol, nBelow, nAbove), best) << "depth " << d;
                ASSERT_EQ(nBelow, below) << "depth " << d;
                ASSERT_EQ(nAbove, above) << "depth " << d;
            }
        }
    }
}

TEST(SampleFinder, ReadsPointsAndLeavesTheBlockUnlocked) {
    CXYBinary blob;
    Fill(blob, {{1, 10}, {2, 20}, {3, 30}});
    {
        CSampleFinder f(blob);
        ASSERT_EQ(f.GetCount(), 3);
        EXPECT_EQ(f.GetX(2), 3);
        EXPECT_EQ(f.GetY(1), 20);
        EXPECT_NE(GlobalFlags(blob.m_hData) & GMEM_LOCKCOUNT, 0u);
    }
    EXPECT_EQ(GlobalFlags(blob.m_hData) & GMEM_LOCKCOUNT, 0u);
    // A length with a partial point counts whole points only.
    blob.m_dwDataLength = 40;
    EXPECT_EQ(CSampleFinder(blob).GetCount(), 2);
    blob.FreeData();
    EXPECT_EQ(CSampleFinder(blob).GetCount(), 0);
    EXPECT_EQ(CSampleFinder(blob).Find(1, CSampleFinder::opEqual), -1);
}

TEST(BlobAccess, DropsPointsThatAreNotFiniteAndFillsWhole) {
    CXYBinary blob;
    Fill(blob, {{1, 10}, {NAN, 20}, {3, INFINITY}, {4, 40}, {-INFINITY, 0}, {6, 60}});
    EXPECT_EQ(DropNonFinitePoints(blob), 3);
    ASSERT_EQ(blob.GetCount(), 3);
    EXPECT_EQ(blob.GetX(0), 1);
    EXPECT_EQ(blob.GetX(1), 4);
    EXPECT_EQ(blob.GetY(2), 60);
    EXPECT_EQ(DropNonFinitePoints(blob), 0);

    {
        CPointFiller filler(blob, 2);
        ASSERT_TRUE(filler.IsReady());
        EXPECT_TRUE(filler.Add(7, 70));
        EXPECT_TRUE(filler.Add(8, 80));
        EXPECT_FALSE(filler.Add(9, 90));  // no room beyond what was asked
    }
    ASSERT_EQ(blob.GetCount(), 2);
    EXPECT_EQ(blob.GetY(1), 80);
    EXPECT_TRUE(blob.AddPoint(9, 90));  // the blob grows on as usual

    GlobalFailNextAllocations(1);
    {
        CPointFiller filler(blob, 5);
        EXPECT_FALSE(filler.IsReady());
        EXPECT_FALSE(filler.Add(1, 1));
    }
    EXPECT_EQ(blob.GetCount(), 0);
}

// --- depth conversion -------------------------------------------------------

struct Conversion {
    double md;
    double tvd;
    double ssl;  // elevation 800
};

class ConvertDepthTest : public LasHelpersTest {
protected:
    void Survey(const std::vector<std::pair<double, double>>& points) {
        Fill(m_dlg.m_xySurvey, points);
        m_dlg.m_dElevation = 800;
    }
    void ExpectConversions(const std::vector<Conversion>& cases) {
        for (const Conversion& c : cases) {
            EXPECT_DOUBLE_EQ(m_dlg.ConvertDepth(c.md, TRUE), c.tvd) << "MD " << c.md;
            EXPECT_DOUBLE_EQ(m_dlg.ConvertDepth(c.md, FALSE), c.ssl) << "MD " << c.md;
        }
    }
};

TEST_F(ConvertDepthTest, InterpolatesBetweenStationsAndContinuesTheLastSlope) {
    Survey({{0, 0}, {100, 100}, {200, 190}});
    ExpectConversions({{150, 145, 655}, {200, 190, 610}, {250, 235, 565}, {-10, -10, 810}, {100, 100, 700}});
}

TEST_F(ConvertDepthTest, ExactStationsKeepTheirDepthAndNegativeInterpolationsFallBackToMD) {
    Survey({{100, -20}, {200, 80}});
    ExpectConversions({{100, -20, 820}, {110, 110, 690}, {50, 50, 750}, {150, 30, 770}});
}

TEST_F(ConvertDepthTest, FlatStationsGiveTheirDepthThroughout) {
    Survey({{100, 50}, {200, 50}});
    ExpectConversions({{100, 50, 750}, {137.5, 50, 750}, {200, 50, 750}});
}

TEST_F(ConvertDepthTest, BelowASingleStationTheWellGoesOnVertically) {
    Survey({{0, 0}});
    ExpectConversions({{0, 0, 800}, {10, 10, 790}, {-5, -5, 805}});
    Survey({{100, 95}});
    ExpectConversions({{130, 125, 675}, {100, 95, 705}, {60, 60, 740}});
}

TEST_F(ConvertDepthTest, BelowTwoStationsOfOneDepthTheWellGoesOnVertically) {
    // Two stations closer than the depth tolerance: no slope between them.
    Survey({{0, 0}, {100, 90}, {100 + 2e-11, 92}});
    ExpectConversions({{150, 92 + 50 - 2e-11, 800 - (92 + 50 - 2e-11)}});
    EXPECT_TRUE(std::isfinite(m_dlg.ConvertDepth(1e6, TRUE)));
}

TEST_F(ConvertDepthTest, WithoutStationsDepthsStayMeasured) {
    m_dlg.m_dElevation = 800;
    ExpectConversions({{0, 0, 800}, {1234.5, 1234.5, -434.5}});
}

// --- the writer without a database -----------------------------------------

class WriterTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        uitest::Install();
        RegisterProgramResources();
        m_dlg.m_bTVD = FALSE;
        m_dlg.m_bSSL = FALSE;
        m_dlg.m_strFileName = Path("out.las").c_str();
    }
    void TearDown() override {
        m_dlg.ClearResults();
        TempDirTest::TearDown();
    }
    // One grid depth and curves whose values are the given numbers.
    void OneLine(double depth, const std::vector<double>& values) {
        Fill(m_dlg.m_xyGrid, {{depth, 0}});
        m_dlg.m_dStartDepth = m_dlg.m_dStopDepth = depth;
        for (size_t c = 0; c < values.size(); ++c) {
            m_dlg.m_arrCurveIds.Add(("C" + std::to_string(c)).c_str());
            m_dlg.m_arrCurveUnits.Add("U");
            auto* pValues = new CXYBinary;
            Fill(*pValues, {{depth, values[c]}});
            m_dlg.m_arrCurveValues.Add(pValues);
        }
    }
    std::string LastDataLine() {
        std::string text = Slurp(Path("out.las"));
        size_t end = text.rfind("\r\n");
        size_t start = text.rfind("\r\n", end - 1);
        return text.substr(start + 2, end - start - 2);
    }
    CLasDlg m_dlg;
};

TEST_F(WriterTest, LineOfTheLimitIsWrittenAndOneMoreStopsTheExportKeepingTheOldFile) {
    // 314 values of 99 characters and one of 94, each with five blanks,
    // after a depth of 6 characters and its blanks: 32766 characters and
    // the line end.
    std::vector<double> values(314, 1e93);
    values.push_back(1e89);
    struct Case {
        double depth;
        bool written;
    } cases[] = {{0, true}, {10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Spit(Path("out.las"), "an older file\r\n");
        m_dlg.ClearResults();
        OneLine(c.depth, values);
        m_dlg.m_strFileName = Path("out.las").c_str();
        size_t boxes = uitest::MessageBoxes().size();
        EXPECT_EQ(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues), c.written ? TRUE : FALSE);
        if (c.written) {
            EXPECT_EQ(uitest::MessageBoxes().size(), boxes);
            EXPECT_EQ(LastDataLine().size() + 1, 32767u);
            EXPECT_TRUE(m_dlg.m_strFileName.IsEmpty());
        } else {
            ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(uitest::MessageBoxes().back().text,
                      "Line exceeds maximun length by 1 chars at depth 10.0000. Please select fewer curves to export.");
            EXPECT_EQ(Slurp(Path("out.las")), "an older file\r\n");
            EXPECT_EQ(m_dlg.m_strFileName, Path("out.las").c_str());  // kept for another try
        }
        // No temporary file is left behind either way.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
    }
}

TEST_F(WriterTest, ValuesThatAreNoNumbersBecomeTheNullValue) {
    m_dlg.m_dNullValue = -1;
    OneLine(5, {1.25, NAN, INFINITY, -1e95, 1e93});
    ASSERT_TRUE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
    std::string expect = "5.0000     1.2500     -1.0000     -1.0000     ";
    char big[400];
    std::snprintf(big, sizeof big, "%.4f     %.4f     ", -1e95, 1e93);
    EXPECT_EQ(LastDataLine(), expect + big);
}

// A number of any size is written whole in every kind of column (the
// depth, TVD and SSL without a survey: the depth and the elevation less
// it, a curve's value) and in STRT and STOP; only the line limit stops it.
TEST_F(WriterTest, HugeNumbersAreWrittenWholeInEveryColumn) {
    auto text = [](double v) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.4f", v);
        return std::string(buf);
    };
    for (double v : {1e100, 1.7e308, -1e300}) {
        SCOPED_TRACE(v);
        m_dlg.ClearResults();
        m_dlg.m_bTVD = TRUE;
        m_dlg.m_bSSL = TRUE;
        m_dlg.m_dElevation = 0;
        OneLine(v, {v, 2.5});
        m_dlg.m_strFileName = Path("out.las").c_str();
        size_t boxes = uitest::MessageBoxes().size();
        ASSERT_TRUE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        EXPECT_EQ(uitest::MessageBoxes().size(), boxes);
        const std::string t = text(v) + "     ";
        EXPECT_EQ(LastDataLine(), t + t + text(-v) + "     " + t + "2.5000     ");
        const std::string file = Slurp(Path("out.las"));
        EXPECT_NE(file.find("\r\nSTRT.M     " + text(v) + "     :START DEPTH\r\n"), std::string::npos);
        EXPECT_NE(file.find("\r\nSTOP.M     " + text(v) + "     :STOP DEPTH\r\n"), std::string::npos);
    }

    // 102 values of 314 characters, each with five blanks, after the depth
    // "0.0000" and its blanks: 11 + 102 x 319 = 32549 characters and the
    // line end fit; 103 pass the limit by 102.
    m_dlg.m_bTVD = FALSE;
    m_dlg.m_bSSL = FALSE;
    for (size_t count : {102u, 103u}) {
        SCOPED_TRACE(count);
        m_dlg.ClearResults();
        OneLine(0, std::vector<double>(count, 1.7e308));
        m_dlg.m_strFileName = Path("out.las").c_str();
        size_t boxes = uitest::MessageBoxes().size();
        const BOOL written = m_dlg.WriteLasFile(m_dlg.m_arrCurveValues);
        if (count == 102) {
            ASSERT_TRUE(written);
            EXPECT_EQ(LastDataLine().size() + 1, 32550u);
        } else {
            EXPECT_FALSE(written);
            ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(uitest::MessageBoxes().back().text,
                      "Line exceeds maximun length by 102 chars at depth 0.0000. Please select fewer curves to export.");
        }
    }
}

// The writer writes the values it is given, line by line at their depths:
// a curve whose values end early, or are of other depths, stops the export
// with a message instead of lines of null values.
TEST_F(WriterTest, ALineWithoutItsValueStopsTheExportKeepingTheOldFile) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> values;  // of the second curve
        const char* message;
    } cases[] = {
        {"values_end_early", {{1000, 1}, {1000.5, 2}},
         "The export has no value of the curve B for the depth 1001.0000.\nThe export stopped at that line."},
        {"values_of_other_depths", {{1000, 1}, {1000.25, 2}, {1000.5, 3}},
         "The export has no value of the curve B for the depth 1000.5000.\nThe export stopped at that line."},
        {"no_values", {}, "The export has no value of the curve B for the depth 1000.0000.\nThe export stopped at that line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(Path("out.las"), "an older file\r\n");
        m_dlg.ClearResults();
        Fill(m_dlg.m_xyGrid, {{1000, 0}, {1000.5, 0}, {1001, 0}});
        m_dlg.m_dStartDepth = 1000;
        m_dlg.m_dStopDepth = 1001;
        for (const char* id : {"A", "B"}) {
            m_dlg.m_arrCurveIds.Add(id);
            m_dlg.m_arrCurveUnits.Add("U");
            auto* pValues = new CXYBinary;
            Fill(*pValues, id[0] == 'A' ? std::vector<std::pair<double, double>>{{1000, 7}, {1000.5, 8}, {1001, 9}}
                                        : c.values);
            m_dlg.m_arrCurveValues.Add(pValues);
        }
        m_dlg.m_strFileName = Path("out.las").c_str();
        size_t boxes = uitest::MessageBoxes().size();
        EXPECT_FALSE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(uitest::MessageBoxes().back().text, c.message);
        EXPECT_EQ(Slurp(Path("out.las")), "an older file\r\n");
        EXPECT_EQ(m_dlg.m_strFileName, Path("out.las").c_str());
    }
}

TEST_F(WriterTest, NothingToWriteGivesFalseWithoutAFileOrMessage) {
    struct Case {
        const char* name;
        bool curves, grid, file;
    } cases[] = {{"no curve", false, true, true}, {"no grid", true, false, true}, {"no file name", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.ClearResults();
        OneLine(1, {1});
        if (!c.curves) m_dlg.ClearResults();
        if (!c.grid) m_dlg.m_xyGrid.FreeData();
        m_dlg.m_strFileName = c.file ? Path("out.las").c_str() : "";
        size_t boxes = uitest::MessageBoxes().size();
        EXPECT_FALSE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        EXPECT_EQ(uitest::MessageBoxes().size(), boxes);
        EXPECT_FALSE(std::filesystem::exists(Path("out.las")));
    }
}

TEST_F(WriterTest, AFileThatCannotBeWrittenIsNamedAndAnOlderOneKept) {
    OneLine(1, {1, 2});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string target;
        std::string reason;
    };
    Spit(Path("locked.las"), "locked\r\n");
    chmod(Path("locked.las").c_str(), 0444);
    std::filesystem::create_directories(m_dir / "adir.las");
    Case cases[] = {
        {"missing folder", [] {}, Path("nowhere/out.las"), "contains an invalid path"},
        {"read-only file", [] {}, Path("locked.las"), "Access to " + Path("locked.las") + " was denied."},
        {"a folder of that name", [] {}, Path("adir.las"), "Access to " + Path("adir.las") + " was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.m_strFileName = c.target.c_str();
        size_t boxes = uitest::MessageBoxes().size();
        EXPECT_FALSE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
        const CString& text = uitest::MessageBoxes().back().text;
        EXPECT_NE(text.Find(("The LAS file " + c.target + " could not be written.").c_str()), -1) << text.GetString();
        EXPECT_NE(text.Find(c.reason.c_str()), -1) << text.GetString();
        EXPECT_EQ(m_dlg.m_strFileName, c.target.c_str());
    }
    EXPECT_EQ(Slurp(Path("locked.las")), "locked\r\n");
    // Nothing but what was there.
    size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// Writing over an older file changes its contents only: its permission
// bits, owner and group stay, and a symbolic link stays a link to the file
// that now holds the export.
TEST_F(WriterTest, ReplacingAFileKeepsItsPermissionsAndLinks) {
    OneLine(1, {1});
    const std::string written = "1.0000     1.0000     ";
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;  // owned by another user and group (as root only)
    } cases[] = {{"private", 0600, false}, {"group readable", 0640, false}, {"everyone", 0666, false},
                 {"another user's", 0660, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) continue;
        Spit(Path("out.las"), "old\r\n");
        ASSERT_EQ(chmod(Path("out.las").c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(Path("out.las").c_str(), 65534, 65534), 0);
        }
        struct stat before{};
        ASSERT_EQ(stat(Path("out.las").c_str(), &before), 0);
        m_dlg.m_strFileName = Path("out.las").c_str();
        ASSERT_TRUE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        OneLine(1, {1});  // the writer released the grid
        struct stat after{};
        ASSERT_EQ(stat(Path("out.las").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(LastDataLine(), written);
        std::filesystem::remove(Path("out.las"));
        m_dlg.ClearResults();
        OneLine(1, {1});
    }

    // Links: to a file in another folder, to a link, and to a file not yet
    // there. The file pointed to is written; no temporary file is left.
    std::filesystem::create_directories(m_dir / "data");
    Spit(Path("data/well.las"), "old\r\n");
    chmod(Path("data/well.las").c_str(), 0600);
    std::filesystem::create_symlink(Path("data/well.las"), Path("link.las"));
    std::filesystem::create_symlink("link.las", Path("link2.las"));
    std::filesystem::create_symlink("data/new.las", Path("dangling.las"));
    struct LinkCase {
        const char* link;
        const char* file;
    } links[] = {{"link.las", "data/well.las"}, {"link2.las", "data/well.las"}, {"dangling.las", "data/new.las"}};
    for (const LinkCase& l : links) {
        SCOPED_TRACE(l.link);
        m_dlg.ClearResults();
        OneLine(1, {1});
        m_dlg.m_strFileName = Path(l.link).c_str();
        ASSERT_TRUE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        EXPECT_TRUE(std::filesystem::is_symlink(Path(l.link)));
        EXPECT_FALSE(std::filesystem::is_symlink(Path(l.file)));
        std::string text = Slurp(Path(l.file));
        EXPECT_EQ(text.rfind("~VERSION", 0), 0u);
        EXPECT_EQ(Slurp(Path(l.link)), text);
    }
    struct stat st{};
    ASSERT_EQ(stat(Path("data/well.las").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 6u);  // data, its two files and the three links

    // A file not there before gets what any new file gets.
    mode_t oldMask = umask(027);
    m_dlg.ClearResults();
    OneLine(1, {1});
    m_dlg.m_strFileName = Path("fresh.las").c_str();
    EXPECT_TRUE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
    umask(oldMask);
    ASSERT_EQ(stat(Path("fresh.las").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A folder that takes no files (one of the system's own) is named as the
// cause, not a file that "was not found".
TEST_F(WriterTest, AFolderThatTakesNoFilesIsTheCause) {
    if (!std::filesystem::is_directory("/proc/self")) GTEST_SKIP() << "no /proc";
    OneLine(1, {1});
    for (const char* target : {"/proc/vexo-export.las", "/proc/self/vexo-export.las"}) {
        SCOPED_TRACE(target);
        m_dlg.m_strFileName = target;
        size_t boxes = uitest::MessageBoxes().size();
        EXPECT_FALSE(m_dlg.WriteLasFile(m_dlg.m_arrCurveValues));
        ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 1);
        const std::string text = uitest::MessageBoxes().back().text.GetString();
        EXPECT_EQ(text.find("was not found"), std::string::npos) << text;
        std::string folder = std::filesystem::path(target).parent_path().string();
        EXPECT_NE(text.find("The folder " + folder + " does not accept new files."), std::string::npos) << text;
    }
}

TEST_F(WriterTest, AFullDiskEndsWithAMessageAndLeavesTheOlderFile) {
    // A file size limit stands in for a full disk: writes past it fail.
    Spit(Path("out.las"), "the well's last export\r\n");
    OneLine(1, std::vector<double>(200, 12345.678));
    ResetBlob(m_dlg.m_xyGrid);
    for (int i = 0; i < 400; ++i) m_dlg.m_xyGrid.AddPoint(i, 0);
    for (INT_PTR c = 0; c < m_dlg.m_arrCurveValues.GetSize(); ++c) {
        auto* values = static_cast<CXYBinary*>(m_dlg.m_arrCurveValues[c]);
        *values = m_dlg.m_xyGrid;
    }
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit.rlim_cur = 64 * 1024;
    limit.rlim_max = saved.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    BOOL ok = m_dlg.WriteLasFile(m_dlg.m_arrCurveValues);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(ok);
    ASSERT_FALSE(uitest::MessageBoxes().empty());
    EXPECT_NE(uitest::MessageBoxes().back().text.Find(("Disk full while accessing " + Path("out.las")).c_str()), -1)
        << uitest::MessageBoxes().back().text.GetString();
    EXPECT_EQ(Slurp(Path("out.las")), "the well's last export\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

// --- writing over what the name holds, on a shared machine ------------------

// The export as one user of a machine that others share: the tests run as
// root and write as another user in a child process.
class WriterSharedTest : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
        ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
        OneLine(1, {1});
    }
    // Writes the export to target as user uid: "written", or "not written"
    // and the message boxes shown, one per line.
    std::string ExportAs(uid_t uid, gid_t gid, const std::string& target) {
        return otheruser::RunAs(uid, gid, [&] {
            m_dlg.m_strFileName = target.c_str();
            size_t boxes = uitest::MessageBoxes().size();
            BOOL ok = m_dlg.WriteLasFile(m_dlg.m_arrCurveValues);
            std::string text = ok ? "written" : "not written";
            for (size_t i = boxes; i < uitest::MessageBoxes().size(); ++i)
                text += "\n" + std::string(uitest::MessageBoxes()[i].text.GetString());
            return text;
        });
    }
    static size_t Entries(const std::string& folder) {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
    }
    static bool IsExport(const std::string& text) { return text.rfind("~VERSION", 0) == 0; }
};

// Whatever the name holds and whoever owns it: the export lands where the
// user pointed or nowhere, a file keeps its owner, group and kind, loses
// its set-id bits, and one this user may not write (or another user's in a
// shared folder) is left alone.
TEST_F(WriterSharedTest, WritingOverAFileKeepsItsOwnerGroupAndKindOrLeavesItAlone) {
    using namespace otheruser;
    struct Case {
        const char* name;
        uid_t writer;
        const char* folder;  // made by root with the owner and mode below
        uid_t folderOwner;
        mode_t folderMode;
        const char* file;    // the file that stands there before, in folder
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char* target;  // what the user names (relative to the test's folder)
        // After:
        bool written;
        const char* message;  // part of the message when not written; %s: the target's full path
        mode_t modeAfter;
        bool sameFile;        // the file that stood there holds the export (written in place)
    } cases[] = {
        {"the user's own file in the user's own folder", kUser, "own", kUser, 0755, "own/a.las", kUser, kUser, 0640,
         "own/a.las", true, nullptr, 0640, false},
        {"a link planted by another user in a shared folder to the user's private file", kUser, "shared", 0, 01777,
         "home/secret", kUser, kUser, 0600, "shared/out.las", false,
         "%s is a link owned by another user in a shared folder; it was not followed.", 0600, false},
        {"the user's own file in an administrator's folder", kUser, "admin", 0, 0755, "admin/mine.las", kUser, kUser,
         0644, "admin/mine.las", true, nullptr, 0644, true},
        {"another user's writable file in a folder open to all", kUser, "open", 0, 0777, "open/theirs.las", kOther,
         kOther, 0666, "open/theirs.las", true, nullptr, 0666, true},
        {"another user's writable file in a shared folder", kUser, "shared", 0, 01777, "shared/theirs.las", kOther,
         kOther, 0666, "shared/theirs.las", false, "Access to %s was denied.", 0666, false},
        {"the user's file of a group the user is not in", kUser, "open", 0, 0777, "open/group.las", kUser,
         kForeignGroup, 0664, "open/group.las", true, nullptr, 0664, true},
        {"a set-user-id file", 0, "root", 0, 0755, "root/setuid.las", 0, 0, 04755, "root/setuid.las", true, nullptr,
         0755, false},
        {"a set-user-id and set-group-id file of another user", 0, "root", 0, 0755, "root/setid.las", kOther, kOther,
         06775, "root/setid.las", true, nullptr, 0775, false},
        {"another user's file the user may not write, in a folder open to all", kUser, "open", 0, 0777,
         "open/ro.las", kOther, kOther, 0644, "open/ro.las", false, "Access to %s was denied.", 0644, false},
        {"a file without write permission", 0, "root", 0, 0755, "root/locked.las", 0, 0, 0444, "root/locked.las",
         false, "Access to %s was denied.", 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path(c.folder));
        std::filesystem::remove_all(Path("home"));
        ASSERT_TRUE(MakeFolder(Path("home"), kUser, 0700));
        ASSERT_TRUE(MakeFolder(Path(c.folder), c.folderOwner, c.folderMode));
        Spit(Path(c.file), "the file that was there\n");
        ASSERT_EQ(chown(Path(c.file).c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(Path(c.file).c_str(), c.mode), 0);
        if (std::string(c.target) != c.file) {
            ASSERT_TRUE(MakeLink(Path(c.file), Path(c.target), kOther));
        }
        struct stat before{};
        ASSERT_EQ(stat(Path(c.file).c_str(), &before), 0);
        const size_t entries = Entries(Path(c.folder));

        const std::string result = ExportAs(c.writer, c.writer, Path(c.target));

        if (c.written) {
            EXPECT_EQ(result, "written");
        } else {
            char message[512];
            std::snprintf(message, sizeof message, c.message, Path(c.target).c_str());
            EXPECT_EQ(result.rfind("not written\n", 0), 0u) << result;
            EXPECT_NE(result.find(message), std::string::npos) << result;
        }
        const std::string text = Slurp(Path(c.file));
        EXPECT_TRUE(c.written ? IsExport(text) : text == "the file that was there\n") << text;
        struct stat after{};
        ASSERT_EQ(stat(Path(c.file).c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
        if (c.sameFile) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // Nothing besides: no temporary file, nothing where a link was.
        EXPECT_EQ(Entries(Path(c.folder)), entries);
        EXPECT_EQ(Entries(Path("home")), std::string(c.file).rfind("home/", 0) == 0 ? 1u : 0u);
    }
}

// A file with other names (hard links) is written in place, so that every
// name shows the export; a write in place that fails part-way says that the
// file is now incomplete, and a line over the limit also says so after its
// own message.
TEST_F(WriterSharedTest, AFileWithOtherNamesIsWrittenInPlaceAndAFailureThereSaysItIsIncomplete) {
    Spit(Path("a.las"), "the well's last export\r\n");
    ASSERT_EQ(link(Path("a.las").c_str(), Path("b.las").c_str()), 0);
    EXPECT_EQ(ExportAs(0, 0, Path("a.las")), "written");
    EXPECT_TRUE(IsExport(Slurp(Path("b.las"))));
    EXPECT_EQ(Slurp(Path("a.las")), Slurp(Path("b.las")));
    EXPECT_EQ(Entries(m_dir.string()), 2u);

    // A full disk: a file size limit makes writes past it fail.
    m_dlg.ClearResults();
    OneLine(1, std::vector<double>(200, 12345.678));
    ResetBlob(m_dlg.m_xyGrid);
    for (int i = 0; i < 400; ++i) m_dlg.m_xyGrid.AddPoint(i, 0);
    for (INT_PTR c = 0; c < m_dlg.m_arrCurveValues.GetSize(); ++c)
        *static_cast<CXYBinary*>(m_dlg.m_arrCurveValues[c]) = m_dlg.m_xyGrid;
    std::string result = otheruser::RunAs(0, 0, [&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        m_dlg.m_strFileName = Path("a.las").c_str();
        BOOL ok = m_dlg.WriteLasFile(m_dlg.m_arrCurveValues);
        return std::string(ok ? "written" : "not written") + "\n" + uitest::MessageBoxes().back().text.GetString();
    });
    EXPECT_EQ(result, "not written\nThe LAS file " + Path("a.las") + " could not be written.\nDisk full while accessing " +
                          Path("a.las") + ".\nOnly part of the export reached it: the file is now incomplete.");
    const std::string part = Slurp(Path("a.las"));
    EXPECT_TRUE(IsExport(part));
    EXPECT_EQ(part.size(), 64u * 1024);

    // A line over the limit.
    m_dlg.ClearResults();
    OneLine(10, std::vector<double>(320, 1e93));
    EXPECT_EQ(ExportAs(0, 0, Path("a.las")),
              "not written\nLine exceeds maximun length by 526 chars at depth 10.0000. Please select fewer curves to "
              "export.\nThe LAS file " +
                  Path("a.las") + " is now incomplete: only part of the export was written to it.");
    EXPECT_TRUE(IsExport(Slurp(Path("b.las"))));
    EXPECT_EQ(Entries(m_dir.string()), 2u);
}

// A device or a pipe is written as it is and stays what it is.
TEST_F(WriterSharedTest, ADeviceOrAPipeIsWrittenAsItIs) {
    // The machine's null device, made here under another name.
    ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(chmod(Path("null").c_str(), 0666), 0);
    EXPECT_EQ(ExportAs(otheruser::kUser, otheruser::kUser, Path("null")), "written");
    struct stat st{};
    ASSERT_EQ(lstat(Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));

    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
    ASSERT_EQ(chmod(Path("pipe").c_str(), 0666), 0);
    // The reading end is open before the export starts.
    int readEnd = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ASSERT_EQ(fcntl(readEnd, F_SETFL, 0), 0);
    // A writing end of the test's own keeps the reader from seeing the end
    // of the pipe before the export has written to it.
    int holdEnd = open(Path("pipe").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holdEnd, 0);
    std::string piped;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(readEnd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) piped.append(buf, static_cast<size_t>(n));
    });
    EXPECT_EQ(ExportAs(otheruser::kUser, otheruser::kUser, Path("pipe")), "written");
    close(holdEnd);
    reader.join();
    close(readEnd);
    EXPECT_TRUE(IsExport(piped)) << piped;
    ASSERT_EQ(lstat(Path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(m_dir.string()), 2u);
}

// A pipe whose reader goes away while the export writes: the export fails
// with its message, and the program goes on.
TEST_F(WriterSharedTest, APipeWhoseReaderLeavesEndsTheExportNotTheProgram) {
    // More than a pipe holds.
    m_dlg.ClearResults();
    OneLine(1, std::vector<double>(200, 12345.678));
    ResetBlob(m_dlg.m_xyGrid);
    for (int i = 0; i < 400; ++i) m_dlg.m_xyGrid.AddPoint(i, 0);
    for (INT_PTR c = 0; c < m_dlg.m_arrCurveValues.GetSize(); ++c)
        *static_cast<CXYBinary*>(m_dlg.m_arrCurveValues[c]) = m_dlg.m_xyGrid;
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
    int readEnd = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ASSERT_EQ(fcntl(readEnd, F_SETFL, 0), 0);
    // A writing end of the test's own keeps the reader waiting for the
    // export's first byte; the reader takes it and leaves.
    int holdEnd = open(Path("pipe").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holdEnd, 0);
    std::thread reader([&] {
        char c;
        while (read(readEnd, &c, 1) < 0 && errno == EINTR) {
        }
        close(readEnd);
    });
    const std::string result = otheruser::RunAs(0, 0, [&] {
        close(readEnd);  // the writer holds no reading end of its own
        m_dlg.m_strFileName = Path("pipe").c_str();
        BOOL ok = m_dlg.WriteLasFile(m_dlg.m_arrCurveValues);
        return std::string(ok ? "written" : "not written") + "\n" + uitest::MessageBoxes().back().text.GetString();
    });
    reader.join();
    close(holdEnd);
    EXPECT_EQ(result.rfind("not written\nThe LAS file " + Path("pipe") + " could not be written.", 0), 0u) << result;
    EXPECT_NE(result.find("the file is now incomplete."), std::string::npos) << result;
}

// A path that leads through links back to itself says so.
TEST_F(WriterSharedTest, ALoopOfLinksIsNamedAsSuch) {
    std::filesystem::create_symlink("b.las", Path("a.las"));
    std::filesystem::create_symlink("a.las", Path("b.las"));
    const std::string result = ExportAs(0, 0, Path("a.las"));
    EXPECT_NE(result.find(Path("a.las") + " is a loop of links."), std::string::npos) << result;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("a.las")));
    EXPECT_EQ(Entries(m_dir.string()), 2u);
}

// The new file is written through the handle that made it: no name of the
// folder is opened twice, so nothing can be slipped in under the new file's
// name between its making and its writing.
TEST_F(WriterSharedTest, TheNewFileIsOpenedOnceAndWrittenThroughThatHandle) {
    Spit(Path("out.las"), "old\r\n");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: the system merges an event with an equal one
    // just before it.
    ASSERT_GE(inotify_add_watch(watch, m_dir.c_str(), IN_OPEN | IN_CLOSE | IN_CREATE | IN_MOVED_TO), 0);
    EXPECT_EQ(ExportAs(0, 0, Path("out.las")), "written");
    std::map<std::string, int> opens;
    std::string created, movedTo;
    alignas(inotify_event) char buf[65536];
    for (;;) {
        ssize_t n = read(watch, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            std::string name = e->len ? e->name : "";
            if (e->mask & IN_OPEN) ++opens[name];
            if (e->mask & IN_CREATE) created = name;
            if (e->mask & IN_MOVED_TO) movedTo = name;
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_FALSE(created.empty());
    EXPECT_EQ(movedTo, "out.las");
    // Opened once when it was made under that name, never when it was made
    // without a name and got it once complete.
    EXPECT_LE(opens[created], 1);
    EXPECT_TRUE(IsExport(Slurp(Path("out.las"))));
    EXPECT_EQ(Entries(m_dir.string()), 1u);
}

}  // namespace
