/*
 * Checks CString's byte-oriented behaviour. Searches return -1 when nothing is found, and slicing
 * clamps counts and starts that fall out of range. Case changes and case-insensitive comparison
 * touch only ASCII letters. Format handles results longer than a small buffer. GetBuffer capacity
 * survives ReleaseBuffer and assignment, but a copy allocates only what it needs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "afx/afx.h"

TEST(CString, SlicingAndSearch) {
    CString s("UWI = 'ABC'");
    EXPECT_EQ(s.Find("'"), 6);
    EXPECT_EQ(s.Find('\'', 7), 10);
    EXPECT_EQ(s.ReverseFind('\''), 10);
    EXPECT_EQ(s.Mid(7, 3), "ABC");
    EXPECT_EQ(s.Mid(7), "ABC'");
    // A start past the end gives an empty string, Left(-1) gives an empty string, and Right(100)
    // gives the whole string.
    EXPECT_EQ(s.Mid(50), "");
    EXPECT_EQ(s.Left(3), "UWI");
    EXPECT_EQ(s.Right(4), "ABC'");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(100), s);
    EXPECT_EQ(s.Find("zz"), -1);
}

TEST(CString, CaseTrimAndReplace) {
    CString s("  Gr\xE9s mix\t");
    s.Trim();
    EXPECT_EQ(s, "Gr\xE9s mix");
    s.MakeUpper();
    // Bytes 0x80 and above are data and pass through unchanged.
    EXPECT_EQ(s, "GR\xE9S MIX");
    EXPECT_EQ(s.CompareNoCase("gr\xE9s Mix"), 0);
    EXPECT_NE(s.Compare("gr\xE9s Mix"), 0);

    CString q("O'Brien's");
    EXPECT_EQ(q.Replace("'", "''"), 2);
    EXPECT_EQ(q, "O''Brien''s");
    CString n("1,234,567.5");
    EXPECT_EQ(n.Remove(','), 2);
    EXPECT_EQ(n, "1234567.5");
}

TEST(CString, FormatLongAndShort) {
    CString s;
    // The %% becomes one literal %, so the result is itself a format string for later use.
    s.Format("%%0.%dlf", 5);
    EXPECT_EQ(s, "%0.5lf");
    CString big;
    // One character of "x", one '|' and 400 zero-padded digits make 402 characters.
    big.Format("%s|%0400d", "x", 7);
    EXPECT_EQ(big.GetLength(), 402);
    EXPECT_EQ(big.Right(1), "7");
}

TEST(CString, BufferCapacityIsReadBack) {
    CString s;
    EXPECT_EQ(s.GetAllocLength(), 0);
    char* p = s.GetBuffer(255);
    std::strcpy(p, "short");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "short");
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_GE(s.GetAllocLength(), 255);
    s = "another";  // assignment keeps the buffer it already has
    EXPECT_GE(s.GetAllocLength(), 255);
    CString copy(s);
    // The copy allocates exactly its seven characters and does not inherit the source's larger
    // buffer.
    EXPECT_EQ(copy.GetAllocLength(), 7);
}
