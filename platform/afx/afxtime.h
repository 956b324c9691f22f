// Points in time on the local calendar, and the ODBC date-time structure.
#pragma once
#include <ctime>

#include "afx/cstring.h"
#include "win32/windef.h"
// TIMESTAMP_STRUCT is unixODBC's own, so that the database layer and the
// program's code use the same type.
#include <sqltypes.h>

class CTime {
public:
    CTime() = default;
    CTime(time_t t) : m_time(t) {}
    // A local date and time; nDST < 0 lets the system decide whether
    // daylight saving time is in effect.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

    static CTime GetCurrentTime();

    time_t GetTime() const { return m_time; }
    // Local calendar fields; each is 0 when the time has no local form.
    int GetYear() const;
    int GetMonth() const;      // 1 to 12
    int GetDay() const;        // 1 to 31
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday to 7 = Saturday
    // The local calendar fields; NULL when the time cannot be converted.
    struct tm* GetLocalTm(struct tm* ptm) const;

    // strftime patterns on the local time; empty when it has no local form.
    CString Format(LPCSTR pszFormat) const;

    friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }
    friend bool operator!=(const CTime& a, const CTime& b) { return a.m_time != b.m_time; }
    friend bool operator<(const CTime& a, const CTime& b) { return a.m_time < b.m_time; }
    friend bool operator>(const CTime& a, const CTime& b) { return a.m_time > b.m_time; }
    friend bool operator<=(const CTime& a, const CTime& b) { return a.m_time <= b.m_time; }
    friend bool operator>=(const CTime& a, const CTime& b) { return a.m_time >= b.m_time; }

private:
    time_t m_time = 0;
};
