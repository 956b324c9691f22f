#include "afx/afxtime.h"

#include <string>

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    struct tm t {};
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    t.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
    m_time = mktime(&t);
}

CTime CTime::GetCurrentTime() { return CTime(time(nullptr)); }

struct tm CTime::local() const {
    struct tm t {};
    localtime_r(&m_time, &t);
    return t;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    if (ptm == nullptr) return nullptr;
    return localtime_r(&m_time, ptm);
}

int CTime::GetYear() const { return local().tm_year + 1900; }
int CTime::GetMonth() const { return local().tm_mon + 1; }
int CTime::GetDay() const { return local().tm_mday; }
int CTime::GetHour() const { return local().tm_hour; }
int CTime::GetMinute() const { return local().tm_min; }
int CTime::GetSecond() const { return local().tm_sec; }
int CTime::GetDayOfWeek() const { return local().tm_wday + 1; }

CString CTime::Format(LPCSTR pszFormat) const {
    if (pszFormat == nullptr || *pszFormat == '\0') return CString();
    struct tm t = local();
    // strftime gives 0 both for an empty result and for a buffer too small,
    // so grow the buffer a few times before settling on empty.
    std::string buf(128, '\0');
    for (int tries = 0; tries < 8; ++tries) {
        size_t n = strftime(buf.data(), buf.size(), pszFormat, &t);
        if (n > 0) return CString(buf.data(), static_cast<int>(n));
        buf.resize(buf.size() * 4);
    }
    return CString();
}
