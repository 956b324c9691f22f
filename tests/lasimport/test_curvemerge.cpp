// Merging imported samples into a stored curve: the one-pass merge must give
// exactly the blob that inserting the points one at a time gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "las_test_util.h"
#include "lasimport/curvemerge.h"

using namespace lastest;

namespace {

// What inserting the points one at a time leaves.
std::string InsertOneByOne(const Points& stored, const Points& in) {
    CXYBinary blob;
    SetPoints(blob, stored);
    for (const auto& p : in) EXPECT_TRUE(blob.InsertPoint(p.first, p.second));
    return BytesOf(blob);
}

TEST(CurveMerge, Cases) {
    const double near = 3e-11;  // inside the tolerance of 5e-11
    struct Case {
        const char* name;
        Points stored, in, merged;
    } cases[] = {
        {"replaces and inserts", {{1000, 1}, {1001, 2}, {1002, 3}}, {{1001, 10}, {1003, 20}},
         {{1000, 1}, {1001, 10}, {1002, 3}, {1003, 20}}},
        {"into an empty curve", {}, {{5, 1}, {6, 2}}, {{5, 1}, {6, 2}}},
        {"before and after everything", {{10, 1}, {20, 2}}, {{5, 0}, {30, 3}}, {{5, 0}, {10, 1}, {20, 2}, {30, 3}}},
        {"a near depth replaces and takes its depth", {{10, 1}, {20, 2}}, {{10 + near, 9}},
         {{10 + near, 9}, {20, 2}}},
        {"just outside the tolerance is a new point", {{10, 1}}, {{10 + 6e-11, 9}}, {{10, 1}, {10 + 6e-11, 9}}},
        {"equal depths in the import: the later wins", {{1, 1}}, {{2, 5}, {2, 6}, {2, 7}}, {{1, 1}, {2, 7}}},
        {"descending import", {{2, 0}}, {{3, 30}, {1, 10}, {2, 20}}, {{1, 10}, {2, 20}, {3, 30}}},
        {"descending with a repeated depth", {}, {{3, 1}, {2, 2}, {3, 3}}, {{2, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        CXYBinary dst, src;
        SetPoints(dst, c.stored);
        SetPoints(src, c.in);
        EXPECT_NE(MergeCurve(dst, src), MERGE_FAILED) << c.name;
        EXPECT_EQ(PointsOf(dst), c.merged) << c.name;
        EXPECT_EQ(BytesOf(dst), InsertOneByOne(c.stored, c.in)) << c.name;
    }
}

TEST(CurveMerge, NothingToMergeLeavesTheBlobAlone) {
    CXYBinary dst, src;
    SetPoints(dst, {{1, 1}, {2, 2}});
    dst.m_dwDataLength = 40;  // a stray half point stays too
    HGLOBAL before = dst.m_hData;
    EXPECT_EQ(MergeCurve(dst, src), MERGE_LINEAR);
    EXPECT_EQ(dst.m_hData, before);
    EXPECT_EQ(dst.m_dwDataLength, 40u);
}

TEST(CurveMerge, ProgressCountsEveryImportedPoint) {
    CXYBinary dst, src;
    SetPoints(src, {{3, 1}, {1, 2}, {2, 3}});
    std::vector<int> seen;
    MergeCurve(dst, src, [&seen](int j, int count) {
        EXPECT_EQ(count, 3);
        seen.push_back(j);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

// Random curves with shared depths, depths within the tolerance of stored
// ones, interleaved depths and repeated depths, merged both ways.
TEST(CurveMerge, SameBlobAsPointByPointOnRandomCurves) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int linear = 0, pointwise = 0;
    for (int round = 0; round < 400; ++round) {
        Points stored;
        double x = 1000.0 * unit(rng);
        int m = static_cast<int>(rng() % 60);
        for (int i = 0; i < m; ++i) {
            x += 0.001 + unit(rng);
            stored.emplace_back(x, unit(rng));
        }
        Points in;
        int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            double d;
            switch (rng() % 5) {
            case 0:  // a stored depth
                d = stored.empty() ? x : stored[rng() % stored.size()].first;
                break;
            case 1:  // within the tolerance of a stored depth
                d = (stored.empty() ? x : stored[rng() % stored.size()].first) + (unit(rng) - 0.5) * 8e-11;
                break;
            case 2:  // the last imported depth again, or within its tolerance
                d = in.empty() ? x : in.back().first + (rng() % 2 ? 0.0 : 2e-11);
                break;
            default:  // anywhere
                d = 1000.0 * unit(rng) + unit(rng) * m;
            }
            in.emplace_back(d, unit(rng));
        }
        const bool ascending = round % 2 == 0;
        if (ascending) std::stable_sort(in.begin(), in.end(), [](auto& a, auto& b) { return a.first < b.first; });

        // Two different imported depths close together.
        Points sorted = in;
        std::sort(sorted.begin(), sorted.end());
        bool close = false;
        for (size_t i = 1; i < sorted.size(); ++i)
            close = close || (sorted[i].first != sorted[i - 1].first && sorted[i].first - sorted[i - 1].first < 8 * 5e-11);

        CXYBinary dst, src;
        SetPoints(dst, stored);
        SetPoints(src, in);
        CURVE_MERGE_RESULT r = MergeCurve(dst, src);
        ASSERT_NE(r, MERGE_FAILED);
        ASSERT_EQ(BytesOf(dst), InsertOneByOne(stored, in)) << "round " << round;
        // Stored depths are far apart here: only an unsorted import with
        // near-equal depths of its own needs the slow way.
        EXPECT_EQ(r, ascending || !close ? MERGE_LINEAR : MERGE_POINTWISE) << "round " << round;
        (r == MERGE_LINEAR ? linear : pointwise)++;
    }
    // The rounds cover both ways.
    EXPECT_GT(linear, 200);
    EXPECT_GT(pointwise, 20);
}

TEST(CurveMerge, StoredPointsTooCloseTogetherFallBackToPointByPoint) {
    // Two stored depths within the tolerance of one imported depth: which
    // one is replaced depends on the search, so the merge does what
    // InsertPoint does.
    Points stored = {{0, 1}, {1, 2}, {1 + 4e-11, 3}, {2, 4}, {3, 5}};
    Points in = {{1 + 2e-11, 9}};
    CXYBinary dst, src;
    SetPoints(dst, stored);
    SetPoints(src, in);
    EXPECT_EQ(MergeCurve(dst, src), MERGE_POINTWISE);
    EXPECT_EQ(BytesOf(dst), InsertOneByOne(stored, in));
}

}  // namespace
