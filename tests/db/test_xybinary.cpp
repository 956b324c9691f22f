/*
 * Tests CXYBinary, a blob of depth and value pairs held in one global memory block, with sixteen
 * bytes per point as the block sizes below show (one point 16, three points 48, four 64). AddPoint
 * appends and grows the block by m_nGrowBy bytes, InsertPoint keeps depth order and leaves a block
 * of exactly the data, and FindDepth, FindPoint and ReplacePoint locate points with a tolerance
 * from IsDoubleEqual. The fixture counts live global blocks before each test and checks the count
 * again afterwards, so every path, including allocation failures forced with
 * GlobalFailNextAllocations, must free what it allocates.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "afx/except.h"
#include "db/xybinary.h"
#include "win32/globalmem.h"

namespace {

class XYBinaryTest : public ::testing::Test {
protected:
    // The live-block count is taken before the test, so TearDown can check that nothing was
    // leaked.
    void SetUp() override { m_live = GlobalLiveBlocks(); }
    void TearDown() override {
        // Failure injection is switched off first, so a test that left it armed cannot affect the
        // next one.
        GlobalFailNextAllocations(0);
        EXPECT_EQ(GlobalLiveBlocks(), m_live) << "a block was leaked";
    }
    static void Fill(CXYBinary& b, std::initializer_list<double> depths) {
        // Each value is ten times its depth, so later checks can see that values moved with their
        // depths.
        for (double d : depths) ASSERT_TRUE(b.AddPoint(d, d * 10));
    }
    static std::vector<double> Depths(const CXYBinary& b) {
        std::vector<double> x;
        for (int i = 0; i < b.GetCount(); ++i) x.push_back(b.GetX(i));
        return x;
    }
    static std::vector<double> Values(const CXYBinary& b) {
        std::vector<double> y;
        for (int i = 0; i < b.GetCount(); ++i) y.push_back(b.GetY(i));
        return y;
    }
    size_t m_live = 0;
};

// A difference of 4.9e-11 counts as equal and one of 5e-11 does not. NaN is never equal, not even
// to itself.
TEST(IsDoubleEqual, StrictlyBelowFiveE11) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        BOOL equal;
    } cases[] = {
        {1, 1, TRUE},        {1, 1 + 1e-11, TRUE}, {2, 2 - 4e-11, TRUE}, {0, 4.9e-11, TRUE},
        {0, 5e-11, FALSE},   {1, 1 + 1e-10, FALSE}, {nan, nan, FALSE},   {nan, 1, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(IsDoubleEqual(c.a, c.b), c.equal);
    }
}

TEST_F(XYBinaryTest, NewBlob) {
    // A new blob has no points but already holds a 16-byte block. On the empty blob GetX and GetY
    // at 0 return 0.0, every FindDepth returns -1, the blob counts as monotonic and
    // EnsureDirection leaves it as it is.
    CXYBinary b;
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.m_dwDataLength, 0u);
    EXPECT_EQ(b.m_nGrowBy, 4096);
    ASSERT_NE(b.m_hData, nullptr);
    EXPECT_EQ(GlobalSize(b.m_hData), 16u);
    EXPECT_EQ(b.GetX(0), 0.0);
    EXPECT_EQ(b.GetY(0), 0.0);
    for (const char* op : {"=", "<", ">", "<=", ">="}) EXPECT_EQ(b.FindDepth(1, op), -1) << op;
    EXPECT_TRUE(b.IsMonotonic(TRUE));
    b.EnsureDirection(TRUE);
    EXPECT_EQ(b.GetCount(), 0);
    // No run-time class of its own.
    EXPECT_EQ(b.GetRuntimeClass(), RUNTIME_CLASS(CLongBinary));
}

TEST_F(XYBinaryTest, FindDepthOperators) {
    CXYBinary b;
    // On the depths 1, 2 and 3, ">=" finds the first point at or above the probe and "<=" the last
    // at or below it. ">" and "<" are strict, and -1 means there is none. For example 2.5 ">="
    // gives index 2 and 2.5 "<=" gives index 1, while "=" uses the tolerance.
    Fill(b, {1, 2, 3});
    struct Case {
        double depth;
        const char* op;
        int index;
    } cases[] = {
        {2.5, ">=", 2}, {2.5, "<=", 1}, {2 + 1e-11, "=", 1}, {0.5, "<=", -1}, {3.5, ">=", -1},
        {2, ">", 2},    {3, ">", -1},   {1, "<", -1},        {2.5, "=", -1},  {2, "<", 0},
        {2, "<=", 1},   {2, ">=", 1},   {0.5, ">=", 0},      {0.5, ">", 0},   {3.5, "<", 2},
        {3.5, "<=", 2}, {1.5, "<", 0},  {1.5, ">", 1},       {1, "=", 0},     {3, "=", 2},
        // A hit only looks for "=", and "<" or ">" must be the whole text.
        {2, "=<", 1},   {2, "<>", -1},  {2, "", -1},         {2.5, "", -1},
        // Without a hit, the characters count: with the probe above v a ">"
        // wins, with the probe at or below v a "<" wins.
        {2.5, "<>", 2}, {1.5, "<>", 0}, {2.5, "x>", 2}, {1.5, "x<", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.op);
        EXPECT_EQ(b.FindDepth(c.depth, c.op), c.index);
    }
}

TEST_F(XYBinaryTest, FindPointOnValues) {
    CXYBinary b;
    ASSERT_TRUE(b.AddPoint(30, -1));
    ASSERT_TRUE(b.AddPoint(20, 0));
    ASSERT_TRUE(b.AddPoint(10, 5));
    // FALSE searches the values -1, 0 and 5, which ascend: 4 ">=" finds the value 5 at index 2.
    EXPECT_EQ(b.FindPoint(0, "=", FALSE), 1);
    EXPECT_EQ(b.FindPoint(4, ">=", FALSE), 2);
    EXPECT_EQ(b.FindPoint(30, "=", TRUE), -1);  // depths are not ascending here: the search misses
}

TEST_F(XYBinaryTest, InsertPointKeepsDepthOrder) {
    CXYBinary b;
    Fill(b, {1, 2, 3});
    // The new depth goes between 2 and 3, and the block is resized to exactly four points.
    ASSERT_TRUE(b.InsertPoint(2.5, 25));
    EXPECT_EQ(Depths(b), (std::vector<double>{1, 2, 2.5, 3}));
    EXPECT_EQ(b.GetCount(), 4);
    // Exactly the data, no spare room.
    EXPECT_EQ(GlobalSize(b.m_hData), 64u);
    // A depth within the tolerance of an existing one replaces both its depth and its value, so
    // the count stays at four.
    ASSERT_TRUE(b.InsertPoint(2 + 1e-12, -7));  // an existing depth: replaced
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_EQ(b.GetY(1), -7);
    EXPECT_EQ(b.GetX(1), 2 + 1e-12);
    ASSERT_TRUE(b.InsertPoint(0, 0));
    ASSERT_TRUE(b.InsertPoint(9, 90));
    EXPECT_EQ(Depths(b), (std::vector<double>{0, 1, 2 + 1e-12, 2.5, 3, 9}));
    EXPECT_EQ(Values(b), (std::vector<double>{0, 10, -7, 25, 30, 90}));
    EXPECT_EQ(GlobalSize(b.m_hData), 96u);
}

TEST_F(XYBinaryTest, ReplacePoint) {
    CXYBinary b;
    Fill(b, {1, 2, 3});
    // A matching depth has its value changed in place. With no matching depth the call returns
    // FALSE and changes nothing.
    EXPECT_TRUE(b.ReplacePoint(3, 33));
    EXPECT_EQ(b.GetY(2), 33);
    EXPECT_FALSE(b.ReplacePoint(2.5, 1));
    EXPECT_EQ(Values(b), (std::vector<double>{10, 20, 33}));
}

TEST_F(XYBinaryTest, EnsureDirectionAndIsMonotonic) {
    struct Case {
        std::initializer_list<double> depths;
        BOOL increasing;
        std::vector<double> after;
    } cases[] = {
        {{5, 4, 3}, TRUE, {3, 4, 5}},
        {{5, 5, 6}, TRUE, {6, 5, 5}},  // equal first depths: reversed
        {{1, 3, 2}, TRUE, {1, 3, 2}},  // only the first two decide
        {{1, 2, 3, 4}, FALSE, {4, 3, 2, 1}},
        {{4, 3}, FALSE, {4, 3}},
        {{7}, TRUE, {7}},
    };
    for (const Case& c : cases) {
        CXYBinary b;
        Fill(b, c.depths);
        b.EnsureDirection(c.increasing);
        EXPECT_EQ(Depths(b), c.after);
        for (int i = 0; i < b.GetCount(); ++i) EXPECT_EQ(b.GetY(i), b.GetX(i) * 10);  // values moved along
    }
    CXYBinary twice;
    Fill(twice, {5, 5, 6});
    twice.EnsureDirection(TRUE);
    twice.EnsureDirection(TRUE);
    EXPECT_EQ(Depths(twice), (std::vector<double>{5, 5, 6}));

    struct Mono {
        std::initializer_list<double> depths;
        BOOL increasing;
        BOOL result;
    } monos[] = {
        {{1, 1, 2}, TRUE, TRUE}, {{1, 3, 2}, TRUE, FALSE}, {{3, 2, 2}, FALSE, TRUE},
        {{3, 2, 4}, FALSE, FALSE}, {{5}, TRUE, TRUE}, {{2, 1}, TRUE, FALSE},
    };
    for (const Mono& m : monos) {
        CXYBinary b;
        Fill(b, m.depths);
        EXPECT_EQ(b.IsMonotonic(m.increasing), m.result);
    }
}

TEST_F(XYBinaryTest, AddPointGrowsBy4096Bytes) {
    CXYBinary b;
    // The first point fits the initial 16-byte block. The second grows it by 4096 bytes to 4112,
    // which holds 257 points, so the 258th grows it to 8208.
    ASSERT_TRUE(b.AddPoint(0, 0));
    EXPECT_EQ(GlobalSize(b.m_hData), 16u);
    ASSERT_TRUE(b.AddPoint(1, 1));
    EXPECT_EQ(GlobalSize(b.m_hData), 4112u);
    for (int i = 2; i < 257; ++i) ASSERT_TRUE(b.AddPoint(i, i));
    EXPECT_EQ(GlobalSize(b.m_hData), 4112u);
    ASSERT_TRUE(b.AddPoint(257, 257));
    EXPECT_EQ(GlobalSize(b.m_hData), 8208u);
    EXPECT_EQ(b.GetCount(), 258);
    EXPECT_EQ(b.GetX(257), 257);
    EXPECT_EQ(b.GetY(100), 100);
    // An insertion afterwards leaves a block of exactly the data.
    ASSERT_TRUE(b.InsertPoint(0.5, 0));
    // InsertPoint shrinks the block to exactly 259 points of 16 bytes, dropping the spare room
    // AddPoint left.
    EXPECT_EQ(GlobalSize(b.m_hData), 259u * 16);
    EXPECT_EQ(b.GetX(1), 0.5);
    EXPECT_EQ(b.GetX(258), 257);
}

TEST_F(XYBinaryTest, PartialPointLength) {
    CXYBinary b;
    ASSERT_TRUE(b.AddPoint(1, 2));
    // A data length of 20 is not a multiple of 16 and counts as one point. AddPoint appends 16
    // bytes after all 20, giving 36, and the new point reads back as index 1.
    ASSERT_EQ(GlobalReAlloc(b.m_hData, 20, GMEM_MOVEABLE | GMEM_ZEROINIT), b.m_hData);
    b.m_dwDataLength = 20;
    EXPECT_EQ(b.GetCount(), 1);
    ASSERT_TRUE(b.AddPoint(5, 6));
    EXPECT_EQ(b.m_dwDataLength, 36u);
    EXPECT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetX(1), 5);
    EXPECT_EQ(b.GetY(1), 6);
}

TEST_F(XYBinaryTest, BlobWithoutBlock) {
    CXYBinary b;
    // FreeData returns null once the block is gone, and calling it again is harmless.
    EXPECT_EQ(b.FreeData(), nullptr);
    EXPECT_EQ(b.m_hData, nullptr);
    EXPECT_EQ(b.FreeData(), nullptr);
    EXPECT_FALSE(b.AddPoint(1, 1));
    EXPECT_EQ(b.FindDepth(1, ">="), -1);
    // Without a block, AddPoint refuses, but InsertPoint allocates a fresh block sized for one
    // point.
    ASSERT_TRUE(b.InsertPoint(4, 40));
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(GlobalSize(b.m_hData), 16u);
    EXPECT_EQ(b.GetY(0), 40);
}

TEST_F(XYBinaryTest, FreeDataRefusedKeepsTheBlock) {
    CXYBinary b;
    Fill(b, {1, 2});
    HGLOBAL h = b.m_hData;
    GlobalLock(h);
    // A locked block is not freed: FreeData returns its handle and leaves the data. After the
    // unlock it frees the block and zeroes the length.
    EXPECT_EQ(b.FreeData(), h);
    EXPECT_EQ(b.m_hData, h);
    EXPECT_EQ(b.GetCount(), 2);
    GlobalUnlock(h);
    EXPECT_EQ(b.FreeData(), nullptr);
    EXPECT_EQ(b.m_hData, nullptr);
    EXPECT_EQ(b.m_dwDataLength, 0u);
}

TEST_F(XYBinaryTest, CopyIsIndependentAndExact) {
    CXYBinary a;
    Fill(a, {1, 2, 3});
    a.m_nGrowBy = 160;
    CXYBinary b;
    b = a;
    // The copy gets its own block of exactly three points and the source's grow step, and later
    // changes to either do not reach the other.
    EXPECT_EQ(GlobalSize(b.m_hData), 48u);
    EXPECT_NE(b.m_hData, a.m_hData);
    EXPECT_EQ(b.m_nGrowBy, 160);
    EXPECT_EQ(Depths(b), Depths(a));
    ASSERT_TRUE(b.ReplacePoint(2, -1));
    ASSERT_TRUE(a.InsertPoint(5, 50));
    EXPECT_EQ(Values(a), (std::vector<double>{10, 20, 30, 50}));
    EXPECT_EQ(Values(b), (std::vector<double>{10, -1, 30}));
    CXYBinary& self = b;
    // Assigning a blob to itself keeps its data.
    b = self;
    EXPECT_EQ(b.GetCount(), 3);

    CXYBinary none;
    none.FreeData();
    // Copying from a blob without a block leaves the target without one and with no points.
    b = none;
    EXPECT_EQ(b.m_hData, nullptr);
    EXPECT_EQ(b.GetCount(), 0);
}

TEST_F(XYBinaryTest, AllocationFailures) {
    // The constructor: no block; AddPoint refuses, InsertPoint still works.
    GlobalFailNextAllocations(1);
    CXYBinary noBlock;
    EXPECT_EQ(noBlock.m_hData, nullptr);
    EXPECT_FALSE(noBlock.AddPoint(1, 1));
    EXPECT_TRUE(noBlock.InsertPoint(1, 1));
    EXPECT_EQ(noBlock.GetCount(), 1);

    // AddPoint that has to grow: FALSE, nothing changed.
    CXYBinary b;
    ASSERT_TRUE(b.AddPoint(1, 10));
    GlobalFailNextAllocations(1);
    EXPECT_FALSE(b.AddPoint(2, 20));
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(GlobalSize(b.m_hData), 16u);
    EXPECT_EQ(b.GetY(0), 10);

    // InsertPoint: FALSE, nothing changed; a replacement needs no memory.
    GlobalFailNextAllocations(1);
    // Inserting a new depth needs a bigger block, so the forced failure gives FALSE and leaves the
    // data and block size as they were. Replacing the existing depth 1 succeeds even with a
    // failure armed.
    EXPECT_FALSE(b.InsertPoint(0, 0));
    EXPECT_EQ(Depths(b), (std::vector<double>{1}));
    EXPECT_EQ(GlobalSize(b.m_hData), 16u);
    GlobalFailNextAllocations(1);
    EXPECT_TRUE(b.InsertPoint(1, 11));
    GlobalFailNextAllocations(0);
    EXPECT_EQ(b.GetY(0), 11);

    // The copy: CMemoryException, target left empty without a block.
    CXYBinary target;
    Fill(target, {7, 8});
    GlobalFailNextAllocations(1);
    bool thrown = false;
    try {
        // The failed copy throws a CMemoryException pointer. The target has already lost its old
        // block and is left empty, while the source keeps its point.
        target = b;
    } catch (CMemoryException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(target.m_hData, nullptr);
    EXPECT_EQ(target.m_dwDataLength, 0u);
    EXPECT_EQ(b.GetCount(), 1);
}

TEST_F(XYBinaryTest, HandingTheBlockOver) {
    CXYBinary giver, taker;
    Fill(giver, {1, 2});
    // The taker frees its own block first, then takes over the giver's handle and length. The
    // giver's fields are cleared so that only the taker frees the block, which the teardown count
    // checks.
    taker.FreeData();
    taker.m_hData = giver.m_hData;
    taker.m_dwDataLength = giver.m_dwDataLength;
    giver.m_hData = nullptr;
    giver.m_dwDataLength = 0;
    EXPECT_EQ(Depths(taker), (std::vector<double>{1, 2}));
    EXPECT_EQ(giver.GetCount(), 0);
}

}  // namespace
