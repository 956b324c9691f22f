/*
 * Checks CNumericText, which holds a number both as display text in m_strText and as the double in
 * m_dValue. SetDecimals only builds the printf format "%0.<n>lf". SetValue and Format print
 * through that format, and in every case shown m_dValue then equals the parse of the printed text,
 * not the number passed in. SetText and TrimZeros go from a text to the value, and keep the old
 * value when the text holds no number. GetValue hands back the caller's default only while the
 * text is empty.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "db/numerictext.h"

namespace {

TEST(NumericText, NewValue) {
    CNumericText v;
    EXPECT_TRUE(v.m_strText.IsEmpty());
    EXPECT_EQ(v.m_dValue, 0.0);
    EXPECT_EQ(v.m_nDecimals, 0);
    EXPECT_EQ(v.m_dExtra, 0.0);
    EXPECT_EQ(v.m_strFormat, CString("%0.0lf"));
    // An empty text makes GetValue return its argument rather than m_dValue.
    EXPECT_EQ(v.GetValue(-999.25), -999.25);
    v.SetDecimals(2);
    v.SetValue(3.14159);
    EXPECT_EQ(v.m_strText, CString("3.14"));
    // 3.14159 printed with two decimals gives "3.14", and the value is read back from that text,
    // so 3.14 returns.
    EXPECT_EQ(v.GetValue(-999.25), 3.14);
}

TEST(NumericText, FormatWritesTheDecimals) {
    struct Case {
        int decimals;
        double value;
        const char* text;
        const char* format;
    } cases[] = {
        {2, 1234.5, "1234.50", "%0.2lf"},
        {0, 7.25, "7", "%0.0lf"},
        {5, -999.25, "-999.25000", "%0.5lf"},
        {3, 0.0005, "0.001", "%0.3lf"},
        {12, 1.0 / 3.0, "0.333333333333", "%0.12lf"},
    };
    // The decimals are set before the value because SetValue prints with the format current at the
    // call; 0.0005 at three decimals prints "0.001", so the value becomes 0.001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CNumericText v;
        v.SetDecimals(c.decimals);
        EXPECT_EQ(v.m_strFormat, CString(c.format));
        v.SetValue(c.value);
        EXPECT_EQ(v.m_strText, CString(c.text));
        // The value is what the text says.
        EXPECT_EQ(v.m_dValue, std::atof(c.text));
    }
}

TEST(NumericText, DecimalsChangeOnlyTheNextFormat) {
    CNumericText v;
    // With zero decimals 1.5 prints "2" and the value becomes 2, so the later Format at three
    // decimals gives "2.000", not "1.500".
    v.SetValue(1.5);
    EXPECT_EQ(v.m_strText, CString("2"));
    v.SetDecimals(3);
    EXPECT_EQ(v.m_strText, CString("2"));
    v.Format();
    EXPECT_EQ(v.m_strText, CString("2.000"));
}

TEST(NumericText, HugeValuesNeverOverflowTheBuffer) {
    struct Case {
        int decimals;
        double value;
    } cases[] = {{5, 1e95}, {0, -1e300}, {5, 1e93}, {400, 1.0}};
    // Under "%0.5lf", 1e95 would print 96 digits, a point and five decimals, 102 characters; each
    // case requires at most 99 characters that still parse back to exactly the value given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CNumericText v;
        v.SetDecimals(c.decimals);
        v.SetValue(c.value);
        EXPECT_LE(v.m_strText.GetLength(), 99);
        EXPECT_EQ(v.m_dValue, c.value);  // the text still reads as the value
    }
}

TEST(NumericText, SetTextAndParse) {
    struct Case {
        const char* text;
        const char* stored;
        double value;  // after starting from 42
    } cases[] = {
        {"1,234.5", "1234.5", 1234.5},
        {"  -12.5", "  -12.5", -12.5},
        {"12.5xyz", "12.5xyz", 12.5},
        {"1.5E+10", "1.5E+10", 1.5e10},
        {"abc", "abc", 42},  // not a number: the value stays
        {"", "", 42},
        {",", "", 42},
    };
    // Commas are dropped and leading spaces kept; the value comes from the number at the text's
    // start, so "12.5xyz" gives 12.5, while "abc", "" and "," keep the earlier 42.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CNumericText v;
        v.SetValue(42);
        v.SetText(c.text);
        EXPECT_EQ(v.m_strText, CString(c.stored));
        EXPECT_EQ(v.m_dValue, c.value);
        // Only an empty text gives the caller's default.
        EXPECT_EQ(v.GetValue(-1), *c.stored ? c.value : -1);
    }
}

TEST(NumericText, TrimZeros) {
    struct Case {
        const char* text;
        const char* trimmed;
        double value;  // after starting from 42
    } cases[] = {
        {"100", "100", 100},        {".250", "0.25", 0.25},     {"7.", "7", 7},
        {"1.5E+10", "1.5E+10", 1.5e10}, {"", "", 42},          {"12.3400", "12.34", 12.34},
        {"12.000", "12", 12},       {"0.0", "0", 0},            {"2.500", "2.5", 2.5},
        {"1.50 ", "1.50 ", 1.5},    {"-.50", "-.5", -0.5},      {".", "0", 0},
        {"100.000", "100", 100},
    };
    // Trailing zeros after a point go, then a bare point; a leading point gains "0" unless a sign
    // precedes it; exponents, point-less texts and a trailing space block trimming, so "100.000"
    // becomes "100" while "100" stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CNumericText v;
        v.SetValue(42);
        v.m_strText = c.text;
        v.TrimZeros();
        EXPECT_EQ(v.m_strText, CString(c.trimmed));
        EXPECT_EQ(v.m_dValue, c.value);
    }
}

TEST(NumericText, ValueConstructorAndCopy) {
    // The constructor keeps the raw 3.14159 in m_dExtra while m_dValue holds the 3.14 read from
    // the two-decimal text.
    CNumericText v(3.14159, 2);
    EXPECT_EQ(v.m_strText, CString("3.14"));
    EXPECT_EQ(v.m_dValue, 3.14);
    EXPECT_EQ(v.m_nDecimals, 2);
    EXPECT_EQ(v.m_strFormat, CString("%0.2lf"));
    EXPECT_EQ(v.m_dExtra, 3.14159);
    EXPECT_EQ(CNumericText(1, 0).m_strText, CString("1"));

    CNumericText w;
    w = v;
    EXPECT_EQ(w.m_strText, v.m_strText);
    EXPECT_EQ(w.m_dValue, v.m_dValue);
    EXPECT_EQ(w.m_nDecimals, 2);
    EXPECT_EQ(w.m_dExtra, 3.14159);
    EXPECT_EQ(w.m_strFormat, v.m_strFormat);
    // Changing the copy leaves the source's "3.14", so the texts are separate; self-assignment
    // must then keep "9.00".
    w.SetValue(9);
    EXPECT_EQ(v.m_strText, CString("3.14"));  // independent texts
    CNumericText& self = w;
    w = self;
    EXPECT_EQ(w.m_strText, CString("9.00"));
}

}  // namespace
