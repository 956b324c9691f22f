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

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    if (ptm == nullptr) return nullptr;
    return localtime_r(&m_time, ptm);
}

// Each calendar field is 0 when the time has no local calendar form.
int CTime::GetYear() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_year + 1900 : 0;
}
int CTime::GetMonth() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_mon + 1 : 0;
}
int CTime::GetDay() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_mday : 0;
}
int CTime::GetHour() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_hour : 0;
}
int CTime::GetMinute() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_min : 0;
}
int CTime::GetSecond() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_sec : 0;
}
int CTime::GetDayOfWeek() const {
    struct tm t;
    return GetLocalTm(&t) ? t.tm_wday + 1 : 0;
}

CString CTime::Format(LPCSTR pszFormat) const {
    if (pszFormat == nullptr || *pszFormat == '\0') return CString();
    struct tm t;
    if (GetLocalTm(&t) == nullptr) return CString();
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
