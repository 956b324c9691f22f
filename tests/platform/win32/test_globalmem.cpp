/*
 * Tests for a handle-based memory layer in the style of GlobalAlloc, covering exact sizes, zero
 * fill, lock counts, refused frees, data kept across reallocation, large blocks and an injected
 * allocation failure. The fixture notes the live-block count before each test and checks it
 * afterwards, so every block a test allocates must also be freed.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "win32/globalmem.h"

namespace {

class GlobalMemTest : public ::testing::Test {
protected:
    // Taken before the test body runs, so TearDown can compare against it.
    void SetUp() override { m_live = GlobalLiveBlocks(); }
    void TearDown() override {
        // Any failures still armed are cleared before the count, so they cannot reach the next
        // test.
        GlobalFailNextAllocations(0);
        EXPECT_EQ(GlobalLiveBlocks(), m_live) << "a block was leaked";
    }
    size_t m_live = 0;
};

// With n of 0 the loop never runs and the result is true, so an empty tail counts as zeroed.
bool AllZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST_F(GlobalMemTest, AllocReportsExactSizeAndZeroFills) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 100));
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);

    // A zero-byte block still gets a non-null handle and a non-null lock pointer.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST_F(GlobalMemTest, LockCounts) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    void* p1 = GlobalLock(h);
    void* p2 = GlobalLock(h);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    // The value 12345 is a sentinel: the following call must reset it to ERROR_SUCCESS, not leave
    // it unchanged.
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(h));  // no longer locked: FALSE with no error
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A third unlock, on a block that is no longer locked, reports ERROR_NOT_LOCKED.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemTest, FreeRefusesLockedAndInvalidHandles) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    GlobalLock(h);
    // On failure GlobalFree returns the handle it was given, not null.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCKED));
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    // The same handle again, and one that never was.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // This is the address of a local variable that GlobalAlloc never returned, so every call must
    // reject it.
    int notAHandle = 0;
    EXPECT_EQ(GlobalFree(&notAHandle), static_cast<HGLOBAL>(&notAHandle));
    EXPECT_EQ(GlobalSize(&notAHandle), 0u);
    EXPECT_EQ(GlobalLock(&notAHandle), nullptr);
    EXPECT_EQ(GlobalFlags(&notAHandle), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalReAlloc(&notAHandle, 32, GMEM_MOVEABLE), nullptr);
}

TEST_F(GlobalMemTest, ReAllocKeepsDataZeroFillsGrowthAndReportsExactSize) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    std::memset(GlobalLock(h), 0xAB, 16);
    GlobalUnlock(h);
    // Each round ends by shrinking the block to 16 bytes, so before is always 16. For size 17,
    // only p[16] must be zero.
    for (size_t size : {17u, 4112u, 100000u, 100001u}) {
        SCOPED_TRACE(size);
        size_t before = GlobalSize(h);
        // Dirty the tail that the next growth must zero-fill.
        ASSERT_EQ(GlobalReAlloc(h, size, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
        EXPECT_EQ(GlobalSize(h), size);
        unsigned char* p = static_cast<unsigned char*>(GlobalLock(h));
        for (int i = 0; i < 16; ++i) ASSERT_EQ(p[i], 0xAB);
        EXPECT_TRUE(AllZero(p + before, size - before));
        // Everything past the kept 16 bytes is filled with 0xCD, so the next growth has to zero
        // bytes that were written.
        std::memset(p + 16, 0xCD, size - 16);
        GlobalUnlock(h);
        // Shrink back so that the next growth goes over dirty storage.
        ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE), h);
        EXPECT_EQ(GlobalSize(h), 16u);
    }
    EXPECT_EQ(GlobalFree(h), nullptr);
}

// Blocks of a megabyte and more have storage of their own: the same
// promises hold for them, through growth, shrinking and growth again.
TEST_F(GlobalMemTest, LargeBlocksKeepDataAndZeroFillLikeSmallOnes) {
    const size_t mb = 1u << 20;
    HGLOBAL h = GlobalAlloc(GHND, 2 * mb);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 2 * mb);
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_TRUE(AllZero(p, 2 * mb));
    std::memset(p, 0xAB, 2 * mb);
    GlobalUnlock(h);
    // The block grows from 2 MiB to 5 MiB, grows by one byte, shrinks to 16 bytes, then grows to 3
    // MiB.
    for (size_t size : {5 * mb, 5 * mb + 1, size_t(16), 3 * mb}) {
        SCOPED_TRACE(size);
        size_t before = GlobalSize(h);
        ASSERT_EQ(GlobalReAlloc(h, size, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
        EXPECT_EQ(GlobalSize(h), size);
        p = static_cast<unsigned char*>(GlobalLock(h));
        // Checks the first byte, byte 15 and the last kept byte. For example, going from 5 MiB + 1
        // down to 16 gives min(before, size) - 1 = 15. No size is below 16, so index 15 is always
        // in range.
        for (size_t i : {size_t(0), size_t(15), std::min(before, size) - 1}) ASSERT_EQ(p[i], 0xAB) << i;
        if (size > before) {
            EXPECT_TRUE(AllZero(p + before, size - before));
        }
        // The whole block is refilled so that the next round finds 0xAB in every byte it keeps.
        std::memset(p, 0xAB, size);
        GlobalUnlock(h);
    }
    // A small block grown past a megabyte, and a locked large one.
    HGLOBAL small = GlobalAlloc(GHND, 64);
    ASSERT_EQ(GlobalReAlloc(small, 3 * mb, GMEM_MOVEABLE | GMEM_ZEROINIT), small);
    EXPECT_TRUE(AllZero(GlobalLock(small), 3 * mb));
    // The block is still locked and GMEM_MOVEABLE is not given, so growing to 9 MiB fails and the
    // block keeps its size.
    EXPECT_EQ(GlobalReAlloc(small, 9 * mb, GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GlobalSize(small), 3 * mb);
    GlobalUnlock(small);
    EXPECT_EQ(GlobalFree(small), nullptr);
    EXPECT_EQ(GlobalFree(h), nullptr);

    GlobalFailNextAllocations(1);
    EXPECT_EQ(GlobalAlloc(GHND, 4 * mb), nullptr);
}

TEST_F(GlobalMemTest, LockedBlockMovesOnlyWhenAllowed) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    void* p = GlobalLock(h);
    // The block is locked and may not move, so the growth fails and the block stays at the same
    // address.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
    // The second lock leaves the block locked once more, and GMEM_MOVEABLE lets it move even while
    // locked.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 1u << 20);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemTest, FailureSwitch) {
    // A count of 2 makes the next two allocations fail and the third succeed.
    GlobalFailNextAllocations(2);
    EXPECT_EQ(GlobalAlloc(GHND, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalAlloc(GHND, 16), nullptr);
    HGLOBAL h = GlobalAlloc(GHND, 64);
    ASSERT_NE(h, nullptr);
    std::memset(GlobalLock(h), 0x11, 64);
    GlobalUnlock(h);

    // Every growth fails while the switch is on, even one that the block's
    // storage could take; the block stays as it was.
    GlobalFailNextAllocations(1);
    EXPECT_EQ(GlobalReAlloc(h, 65, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GlobalSize(h), 64u);
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(p[63], 0x11);
    GlobalUnlock(h);
    // Shrinking needs no memory and does not use up a failure.
    GlobalFailNextAllocations(1);
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);
    // The shrink left the armed failure in place, so this growth uses it up and the retry
    // succeeds.
    EXPECT_EQ(GlobalReAlloc(h, 48, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 48, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemTest, LiveBlocksCountsHandles) {
    // The counts are taken relative to the current total, since other blocks may already be live.
    size_t before = GlobalLiveBlocks();
    HGLOBAL a = GlobalAlloc(GHND, 1);
    HGLOBAL b = GlobalAlloc(GHND, 1);
    EXPECT_EQ(GlobalLiveBlocks(), before + 2);
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_EQ(GlobalLiveBlocks(), before);
}

}  // namespace
