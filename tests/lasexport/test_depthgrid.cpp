// The depth grid and the resampled values of whole exports, on SQLite and
// PostgreSQL: the grids of the constant step and of the curves' own depths,
// intervals, the interpolation and null rules, and the ways an export stops.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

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
                // Four decimals, or the last digits of a value near the
                // largest doubles.
                EXPECT_NEAR(rows[r][k], expect, std::max(1e-4, std::fabs(expect) * 1e-14))
                    << "row " << r << " column " << k;
            }
        }
    }
};

TEST_P(GridTest, GridsAndValuesOfThePartsWorkedCases) {
    const GridCase cases[] = {
        {"quarter_step", {{"A", {{1000, 10}, {1000.5, 20}, {1001, 40}}}}, 0, "0.25", nullptr, nullptr,
         {{1000, 10}, {1000.25, 15}, {1000.5, 20}, {1000.75, 30}, {1001, 40}}},
        // Summed, 0.1 would pass 1.4 a little after fourteen additions and
        // 1.5 by a hair after fifteen: the sixteenth depth is the last
        // sample's all the same.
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
        // The deepest sample lies on 1001.5 (within the tolerance) and
        // inside the interval, the depth 1001.5 outside it: the interval's
        // lines end at 1001, "All" writes 1001.5 with that sample's value.
        {"bottom_just_short_of_a_depth",
         {{"A", {{1000, 10}, {1000.5, 20}, {1001, 30}, {1001.499998, 40}}}},
         0, "0.5", "999", "1001.499999", {{1000, 10}, {1000.5, 20}, {1001, 30}}},
        {"all_of_the_same_curve",
         {{"A", {{1000, 10}, {1000.5, 20}, {1001, 30}, {1001.499998, 40}}}},
         0, "0.5", nullptr, nullptr, {{1000, 10}, {1000.5, 20}, {1001, 30}, {1001.5, 40}}},
        // Neighbours near the largest doubles: their slope overflows, the
        // values between them do not.
        {"huge_neighbours", {{"A", {{0, 1.7e308}, {1, -1.7e308}, {1.25, 0}, {1.5, 1.7e308}}}}, 0, "0.125", nullptr,
         nullptr,
         {{0, 1.7e308}, {0.125, 1.275e308}, {0.25, 0.85e308}, {0.375, 0.425e308}, {0.5, 0}, {0.625, -0.425e308},
          {0.75, -0.85e308}, {0.875, -1.275e308}, {1, -1.7e308}, {1.125, -0.85e308}, {1.25, 0}, {1.375, 0.85e308},
          {1.5, 1.7e308}}},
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
    const struct {
        const char* step;
        int samples;
    } cases[] = {{"0.1", 1000000}, {"0.5", kSamples}, {"0.1524", kSamples}, {"0.1", kSamples}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        SCOPED_TRACE(c.samples);
        Well w;
        w.uwi = std::string("LONG-") + c.step + "-" + std::to_string(c.samples);
        AddWell(w);
        const double dStep = std::atof(c.step);
        Points pts;
        for (int i = 0; i < c.samples; ++i) pts.push_back({600 + i * dStep, i % 7 + 1.0});
        AddCurve(w.uwi, "GR", "GAPI", pts);
        TakeWell(w.uwi);
        SelectCurves({"GR"});
        Options(false, false, 0, c.step);
        m_dlg.GetSelectedCurves();
        ASSERT_TRUE(m_dlg.BuildDepthGrid());
        ASSERT_EQ(m_dlg.m_xyGrid.GetCount(), c.samples);
        EXPECT_EQ(m_dlg.m_dStopDepth, pts.back().first);
        EXPECT_EQ(m_dlg.m_xyGrid.GetX(c.samples - 1), pts.back().first);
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

// The file as a model written for this test says it must be: line i at the
// smallest sample depth plus i steps, holding for each curve the sample
// that lies on that depth (within a millionth), else the interpolation of
// its neighbours, else the null value, where a neighbour that is the
// curve's null value gives the null value too; the lines run to the last
// depth that does not pass the deepest sample, or that it lies on.
// In an interval only the samples from its top to its bottom give depths
// (a curve with fewer than two there gives none), and no line passes its
// bottom; the values still come from all the curve's samples. Depths equal
// within 5e-11 are one depth, at the interval's ends too.
namespace model {

struct ModelCurve {
    Points points;  // as stored: in any order
    std::optional<double> nullValue;
};

struct Interval {
    double from, to;
};

bool Same(double a, double b) { return std::fabs(a - b) < 5e-11; }
bool NotAboveTop(double d, const Interval& iv) { return d > iv.from || Same(d, iv.from); }
bool NotBelowBottom(double d, const Interval& iv) { return d < iv.to || Same(d, iv.to); }

std::string Text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string t = buf;
    return t == "-0.0000" ? "0.0000" : t;
}

// Each line as its number texts.
std::vector<std::vector<std::string>> Lines(const std::vector<ModelCurve>& curves, double step,
                                            const std::optional<Interval>& interval = std::nullopt) {
    constexpr double kOn = 1e-6;
    double lo = INFINITY, hi = -INFINITY;
    std::vector<Points> sorted;
    for (const ModelCurve& c : curves) {
        Points pts = c.points;
        std::stable_sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
        Points taken;
        for (auto& p : pts)
            if (!interval || (NotAboveTop(p.first, *interval) && NotBelowBottom(p.first, *interval))) taken.push_back(p);
        if (taken.size() >= (interval ? 2u : 1u))
            for (auto& p : taken) lo = std::min(lo, p.first), hi = std::max(hi, p.first);
        sorted.push_back(pts);
    }
    auto isLine = [&](double d) { return d <= hi + kOn && (!interval || NotBelowBottom(d, *interval)); };
    std::vector<std::vector<std::string>> lines;
    for (long i = 0; isLine(lo + static_cast<double>(i) * step); ++i) {
        const double d = lo + static_cast<double>(i) * step;
        std::vector<std::string> line{Text(d)};
        for (size_t c = 0; c < curves.size(); ++c) {
            const Points& pts = sorted[c];
            auto isNull = [&](double y) { return curves[c].nullValue && y == *curves[c].nullValue; };
            std::string v = "-999.2500";
            auto byDepth = [](const std::pair<double, double>& p, double x) { return p.first < x; };
            auto from = std::lower_bound(pts.begin(), pts.end(), d - kOn, byDepth);
            auto on = pts.end();
            for (auto p = from; p != pts.end() && p->first <= d + kOn; ++p)
                if (on == pts.end() || std::fabs(p->first - d) < std::fabs(on->first - d)) on = p;
            if (on != pts.end()) {
                if (!isNull(on->second)) v = Text(on->second);
            } else if (from != pts.begin() && from != pts.end()) {
                // No sample within: from is the first deeper one.
                auto below = from - 1;
                double x0 = below->first, y0 = below->second, x1 = from->first, y1 = from->second;
                if (!isNull(y0) && !isNull(y1)) v = Text(((y1 - y0) / (x1 - x0)) * (d - x0) + y0);
            }
            line.push_back(v);
        }
        lines.push_back(line);
    }
    return lines;
}

// The data lines of a LAS file, each as its number texts, and the text of
// its STOP line's value.
std::vector<std::vector<std::string>> FileLines(const std::string& text, std::string& stop) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        if (line.rfind("STOP.", 0) == 0) {
            std::istringstream fields(line.substr(line.find(' ')));
            fields >> stop;
        }
        if (data) {
            std::istringstream fields(line);
            std::vector<std::string> numbers;
            std::string t;
            while (fields >> t) numbers.push_back(t == "-0.0000" ? "0.0000" : t);
            lines.push_back(numbers);
        }
        if (line.rfind("~A", 0) == 0) data = true;
    }
    return lines;
}

}  // namespace model

struct ModelCase {
    std::string name;
    double step;
    std::vector<model::ModelCurve> curves;
    std::optional<model::Interval> interval = std::nullopt;  // none: "All"
};

// Curves on a grid of their step from base, as other programs store them:
// the depths exact, a hair off, or summed step by step; now and then a
// depth between two steps, a gap or a null value; in ascending, descending
// or no order; some of a single sample.
ModelCase RandomCase(std::mt19937_64& rng, int n) {
    const double steps[] = {0.1, 0.01, 0.001, 0.0833, 0.1524, 0.5, 1.0 / 3};
    const double bases[] = {0, 600, -30.5, 2000, 1e6, -1234.5678, 3048.0001};
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    std::uniform_real_distribution<double> unit(0, 1);
    ModelCase c;
    c.step = steps[n % 7];
    const double base = bases[pick(7)];
    c.name = "random" + std::to_string(n);
    const int nLines = 1 + pick(n % 3 == 0 ? 3000 : 300);
    const int nCurves = 1 + pick(3);
    for (int k = 0; k < nCurves; ++k) {
        model::ModelCurve curve;
        if (pick(6) == 0) curve.nullValue = std::nullopt;
        else curve.nullValue = -999.25;
        const int kind = pick(3);  // 0 exact, 1 a hair off, 2 summed
        const bool single = pick(6) == 0;
        int first = k == 0 ? 0 : pick(nLines), last = k == 0 ? nLines - 1 : first + pick(nLines - first);
        if (single) last = first;
        double summed = base + first * c.step;
        for (int i = first; i <= last; ++i, summed += c.step) {
            double r = unit(rng);
            if (!single && i != 0 && r < 0.05) continue;  // a gap
            double d = base + i * c.step;
            if (kind == 1) d += (unit(rng) - 0.5) * 1e-7;
            if (kind == 2) d = summed;
            if (!single && i != 0 && i != last && r < 0.15) d = base + (i + 0.2 + 0.6 * unit(rng)) * c.step;
            double y = std::round(unit(rng) * 1e7) / 1e4 + 1;
            if (pick(7) == 0) y = -999.25;
            curve.points.push_back({d, y});
        }
        int order = pick(3);
        if (order == 1) std::reverse(curve.points.begin(), curve.points.end());
        if (order == 2) std::shuffle(curve.points.begin(), curve.points.end(), rng);
        c.curves.push_back(curve);
    }
    return c;
}

// The same curves in an interval whose bottom lies just short of a depth of
// the grid (or on it, or equal to it within 5e-11), with a sample of the
// first curve between the bottom and that depth, within the model's
// millionth of it: the sample is inside, the depth is not. The interval's
// top is a sample of the first curve, so that the grid starts there.
ModelCase IntervalCase(std::mt19937_64& rng, int n) {
    ModelCase c = RandomCase(rng, n);
    c.name = "interval" + std::to_string(n);
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    std::uniform_real_distribution<double> unit(0, 1);
    Points& first = c.curves[0].points;
    Points byDepth = first;
    std::sort(byDepth.begin(), byDepth.end());
    const double top = byDepth[static_cast<size_t>(pick(static_cast<int>(byDepth.size() + 2) / 3))].first;
    const double span = byDepth.back().first - top;
    const long steps = 2 + static_cast<long>(std::max(0.0, span / c.step) * unit(rng));
    const double depth = top + static_cast<double>(steps) * c.step;  // the grid's depth just below the bottom
    const double shortBy[] = {0, 1e-11, 1e-10, 1e-9, 2e-8, 3e-7, 8e-7};
    const double below = shortBy[pick(7)];
    const double sample = below == 0 ? 9e-7 * unit(rng) : below + (9e-7 - below) * unit(rng);
    first.insert(first.begin() + pick(static_cast<int>(first.size()) + 1),
                 {depth - sample, std::round(unit(rng) * 1e7) / 1e4 + 1});
    c.interval = model::Interval{top, depth - below};
    return c;
}

// Every line of the constant-step file, its line count and its STOP are
// the model's: the first long cases are those where summed depths turned
// readings into null values and lost the last line.
TEST_P(GridTest, ConstantStepFilesAreTheModelsLineForLine) {
    std::vector<ModelCase> cases;
    {
        // Every 0.1 m from 0 to 10,000 m, every seventh sample a null.
        ModelCase c{"decimetres_with_nulls", 0.1, {{}}};
        c.curves[0].nullValue = -999.25;
        for (int i = 0; i <= 100000; ++i) c.curves[0].points.push_back({i * 0.1, i % 7 == 3 ? -999.25 : 11.5221 + i % 13});
        cases.push_back(c);
        // Every 0.01 m from 2,000 to 2,600 m.
        ModelCase d{"centimetres_with_nulls", 0.01, {{}}};
        d.curves[0].nullValue = -999.25;
        for (int i = 0; i <= 60000; ++i) d.curves[0].points.push_back({2000 + i * 0.01, i % 7 == 3 ? -999.25 : 1.0 + i % 11});
        cases.push_back(d);
    }
    {
        // A sample a millionth above a depth of the grid, the bottom half
        // way between them.
        ModelCase c{"bottom_short_of_a_depth", 0.001, {{{{0, 1}, {0.999999, 2}, {1.0, 3}, {2, 4}}, -999.25}}};
        c.interval = model::Interval{0, 0.9999995};
        cases.push_back(c);
    }
    std::mt19937_64 rng(26);
    for (int n = 0; n < 21; ++n) cases.push_back(RandomCase(rng, n));
    for (int n = 0; n < 21; ++n) cases.push_back(IntervalCase(rng, n));

    OpenDialog();
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name + " step " + std::to_string(c.step));
        Well w;
        w.uwi = "M-" + c.name;
        AddWell(w);
        std::vector<std::string> ids;
        for (size_t k = 0; k < c.curves.size(); ++k) {
            ids.push_back("C" + std::to_string(k));
            AddCurve(w.uwi, ids.back(), "U", c.curves[k].points, c.curves[k].nullValue);
        }
        TakeWell(w.uwi);
        SelectCurves(ids);
        if (c.interval) Interval(Num(c.interval->from).c_str(), Num(c.interval->to).c_str());
        else if (!m_dlg.IsDlgButtonChecked(IDC_EXTRACT_ALL)) uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
        char step[32];
        std::snprintf(step, sizeof step, "%.17g", c.step);
        Options(false, false, 0, step);
        auto boxes = Texts(CreateFile(c.name + ".las"));
        ASSERT_FALSE(boxes.empty());
        ASSERT_EQ(boxes.back(), "LAS File Created");

        const auto expect = model::Lines(c.curves, c.step, c.interval);
        std::string stop;
        const auto lines = model::FileLines(Slurp(Path(c.name + ".las")), stop);
        ASSERT_EQ(lines.size(), expect.size());
        EXPECT_EQ(stop, expect.back()[0]);
        int wrong = 0;
        for (size_t i = 0; i < lines.size() && wrong < 5; ++i)
            if (lines[i] != expect[i]) {
                ++wrong;
                ADD_FAILURE() << "line " << i << ": " << ::testing::PrintToString(lines[i]) << ", the model's "
                              << ::testing::PrintToString(expect[i]);
            }
        std::filesystem::remove(Path(c.name + ".las"));
    }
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
