/*
 * Checks CTime against the C library's local time: calendar fields and Format output, round trips
 * through the time_t value, ordering, the current clock, and a time_t with no local form. It also
 * pins the byte layout of TIMESTAMP_STRUCT.
 */
#include <cstddef>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "afx/afxtime.h"

namespace {

TEST(Time, LocalCalendarFields) {
    CTime t(2024, 2, 29, 13, 45, 30);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 45);
    EXPECT_EQ(t.GetSecond(), 30);
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday; Sunday is 1
    // 2024-03-03 falls on a Sunday, the lowest day-of-week value.
    EXPECT_EQ(CTime(2024, 3, 3, 0, 0, 0).GetDayOfWeek(), 1);
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), CString("2024-02-29 13:45:30"));
    EXPECT_EQ(t.Format("%d/%m/%y"), CString("29/02/24"));
    EXPECT_EQ(t.Format(""), CString(""));
}

TEST(Time, ConstructionFromTimeAndComparison) {
    CTime a(2001, 1, 2, 3, 4, 5);
    CTime b(a.GetTime());
    EXPECT_TRUE(a == b);
    CTime later(a.GetTime() + 60);
    EXPECT_TRUE(a < later);
    EXPECT_TRUE(later > a);
    EXPECT_TRUE(a <= b && a >= b);
    EXPECT_TRUE(a != later);
    // 03:04:05 plus 60 seconds gives 03:05:05.
    EXPECT_EQ(later.GetMinute(), 5);
}

TEST(Time, CurrentTimeIsTheClock) {
    time_t before = time(nullptr);
    CTime now = CTime::GetCurrentTime();
    time_t after = time(nullptr);
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
    struct tm local {};
    localtime_r(&before, &local);
    // The year is checked with >= because the clock may cross into a new year between the two
    // readings.
    EXPECT_GE(now.GetYear(), local.tm_year + 1900);
}

TEST(Time, TimeWithoutLocalFormGivesZeroFields) {
    // The largest time_t has no local calendar form, so every field reads 0 and Format gives an
    // empty string.
    CTime t(std::numeric_limits<time_t>::max());
    struct tm local {};
    EXPECT_EQ(t.GetLocalTm(&local), nullptr);
    EXPECT_EQ(t.GetYear(), 0);
    EXPECT_EQ(t.GetMonth(), 0);
    EXPECT_EQ(t.GetDay(), 0);
    EXPECT_EQ(t.GetDayOfWeek(), 0);
    EXPECT_EQ(t.Format("%Y"), CString(""));
}

TEST(Time, TimestampStructLayout) {
    // Archives store the structure as it lies in memory: 16 bytes.
    EXPECT_EQ(sizeof(TIMESTAMP_STRUCT), 16u);
    EXPECT_EQ(offsetof(TIMESTAMP_STRUCT, month), 2u);
    EXPECT_EQ(offsetof(TIMESTAMP_STRUCT, second), 10u);
    EXPECT_EQ(offsetof(TIMESTAMP_STRUCT, fraction), 12u);
}

}  // namespace
