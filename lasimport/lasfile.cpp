#include "lasimport/lasfile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

// --- header items ------------------------------------------------------------

void CLasHeaderItem::Empty() {
    m_strMnemonic.Empty();
    m_strUnit.Empty();
    m_strData.Empty();
    m_strDescription.Empty();
}

LPCSTR CLasWellBlock::Mnemonic(int nSlot) {
    static const char* const kNames[ITEM_COUNT] = {"STRT", "STOP", "STEP", "NULL", "COMP", "WELL",
                                                   "FLD",  "LOC",  "PROV", "SRVC", "DATE", "UWI"};
    return nSlot >= 0 && nSlot < ITEM_COUNT ? kNames[nSlot] : "";
}

void CLasWellBlock::Empty() {
    for (CLasHeaderItem& item : m_items) item.Empty();
}

CLasFileInfo::CLasFileInfo() : m_dVersion(kUnknownVersion), m_bWrap(FALSE), m_nDelimiter(LAS_DLM_SPACE) {}

CLasFileInfo::~CLasFileInfo() { ClearCurves(); }

void CLasFileInfo::ClearCurves() {
    for (INT_PTR i = 0; i < m_arrCurves.GetSize(); ++i) delete static_cast<CLasCurveItem*>(m_arrCurves[i]);
    m_arrCurves.RemoveAll();
}

void CLasFileInfo::Reset() {
    ClearCurves();
    m_wellBlock.Empty();
    m_dVersion = kUnknownVersion;
    m_bWrap = FALSE;
    m_nDelimiter = LAS_DLM_SPACE;
}

// --- header lines --------------------------------------------------------------

void TrimBlanks(CString& strText) {
    strText.TrimRight(' ');
    strText.TrimLeft(' ');
}

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

BOOL SplitLasItemLine(const CString& strLine, CString& strMnemonic, CString& strUnit, CString& strData,
                      CString& strDescription) {
    strMnemonic.Empty();
    strUnit.Empty();
    strData.Empty();
    strDescription.Empty();

    CString line = strLine;
    TrimBlanks(line);
    if (line.IsEmpty() || line[0] == '#') return FALSE;
    int dot = line.Find('.');
    if (dot < 0) return FALSE;

    strMnemonic = line.Left(dot);
    TrimBlanks(strMnemonic);
    CString rest = line.Mid(dot + 1);

    // The unit runs from the dot to the first blank; a blank right after
    // the dot means there is none.
    if (rest.IsEmpty() || rest[0] != ' ') {
        int blank = rest.Find(' ');
        if (blank >= 0) {
            strUnit = rest.Left(blank);
            TrimBlanks(strUnit);
            rest = rest.Mid(blank + 1);
        }
    }

    TrimBlanks(rest);
    int colon = rest.Find(':');
    if (colon >= 0) {
        bool any = false;
        for (int i = 0; i < colon && !any; ++i) any = !IsWhite(rest[i]);
        if (any) strData = rest.Left(colon);
        strDescription = rest.Mid(colon + 1);
    } else {
        strDescription = rest;
    }
    TrimBlanks(strDescription);
    return TRUE;
}

// --- data lines ------------------------------------------------------------------

namespace {

// The length of the longest beginning of [p, p + n) that is a number, or 0.
size_t NumberPrefix(const char* p, size_t n) {
    size_t i = 0;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < n && p[j] >= '0' && p[j] <= '9') ++j, ++expDigits;
        if (expDigits > 0) i = j;  // an exponent without digits is not part of the number
    }
    return i;
}

}  // namespace

BOOL IsLasNumber(const char* p, size_t n) { return n > 0 && NumberPrefix(p, n) == n ? TRUE : FALSE; }

namespace {

void AppendColumn(const char* p, size_t n, std::string& out) {
    // Blanks and other white space around a field are not part of it.
    while (n > 0 && IsWhite(*p)) ++p, --n;
    while (n > 0 && IsWhite(p[n - 1])) --n;
    if (n > 0 && IsLasNumber(p, n)) out.append(p, n);
    out.push_back('\t');
}

}  // namespace

void NormalizeLasData(const char* p, size_t n, int nDelimiter, std::string& out) {
    const char* end = p + n;
    if (nDelimiter == LAS_DLM_TAB || nDelimiter == LAS_DLM_COMMA) {
        // Single separators: an empty field between two of them is a column.
        const char sep = nDelimiter == LAS_DLM_TAB ? '\t' : ',';
        // A line of nothing but white space has no columns.
        const char* q = p;
        while (q < end && IsWhite(*q)) ++q;
        if (q == end) return;
        for (;;) {
            const char* s = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
            if (s == nullptr) {
                AppendColumn(p, static_cast<size_t>(end - p), out);
                return;
            }
            AppendColumn(p, static_cast<size_t>(s - p), out);
            p = s + 1;
        }
    }
    // Runs of white space separate the columns.
    for (;;) {
        while (p < end && IsWhite(*p)) ++p;
        if (p == end) return;
        const char* s = p;
        while (p < end && !IsWhite(*p)) ++p;
        AppendColumn(s, static_cast<size_t>(p - s), out);
    }
}

BOOL ParseLasNumber(const char* p, size_t n, double& dValue) {
    if (p == nullptr || !IsLasNumber(p, n)) return FALSE;
    const char* end = p + n;
    const bool negative = *p == '-';
    if (*p == '+') ++p;  // from_chars takes no plus sign
    double v = 0.0;
    std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ec == std::errc() && r.ptr == end) {
        dValue = v;
        return TRUE;
    }
    if (r.ec != std::errc::result_out_of_range) return FALSE;
    // Out of range: too small reads as zero, too large is no value. The
    // decimal magnitude is the position of the first significant digit
    // plus the exponent.
    const char* q = p + (*p == '-' ? 1 : 0);
    long magnitude = 0;
    bool seenPoint = false, significant = false;
    for (; q < end && *q != 'e' && *q != 'E'; ++q) {
        if (*q == '.') {
            seenPoint = true;
        } else if (!significant && *q == '0') {
            if (seenPoint) --magnitude;
        } else {
            significant = true;
            if (!seenPoint) ++magnitude;
        }
    }
    if (q < end) {
        long exponent = 0;
        bool minus = false;
        for (++q; q < end; ++q) {
            if (*q == '-') minus = true;
            else if (*q >= '0' && *q <= '9' && exponent < 100000) exponent = exponent * 10 + (*q - '0');
        }
        magnitude += minus ? -exponent : exponent;
    }
    if (magnitude > 0) return FALSE;
    dValue = negative ? -0.0 : 0.0;
    return TRUE;
}

BOOL ParseLeadingNumber(LPCSTR lpszText, double& dValue) {
    if (lpszText == nullptr) return FALSE;
    const char* p = lpszText;
    while (IsWhite(*p)) ++p;
    size_t len = NumberPrefix(p, std::strlen(p));
    return len > 0 ? ParseLasNumber(p, len, dValue) : FALSE;
}

BOOL GetLasColumnValue(const char* p, size_t n, int nDelimiter, int nColumn, double& dValue) {
    if (p == nullptr || nColumn < 1) return FALSE;
    const char* end = p + n;
    const char* field = nullptr;
    size_t length = 0;
    if (nDelimiter == LAS_DLM_TAB || nDelimiter == LAS_DLM_COMMA) {
        const char sep = nDelimiter == LAS_DLM_TAB ? '\t' : ',';
        for (int k = 1;; ++k) {
            const char* s = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
            if (k == nColumn) {
                field = p;
                length = static_cast<size_t>((s ? s : end) - p);
                break;
            }
            if (s == nullptr) return FALSE;
            p = s + 1;
        }
        while (length > 0 && IsWhite(*field)) ++field, --length;
        while (length > 0 && IsWhite(field[length - 1])) --length;
    } else {
        for (int k = 1;; ++k) {
            while (p < end && IsWhite(*p)) ++p;
            if (p == end) return FALSE;
            const char* s = p;
            while (p < end && !IsWhite(*p)) ++p;
            if (k == nColumn) {
                field = s;
                length = static_cast<size_t>(p - s);
                break;
            }
        }
    }
    return length > 0 ? ParseLasNumber(field, length, dValue) : FALSE;
}

int CountColumns(const char* p, size_t n) {
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '\t') ++count;
    return count;
}

BOOL GetColumnValue(LPCSTR lpszLine, int n, double& dValue) {
    if (lpszLine == nullptr || n < 1) return FALSE;
    const char* p = lpszLine;
    for (int k = 1; k < n; ++k) {
        p = std::strchr(p, '\t');
        if (p == nullptr) return FALSE;
        ++p;
    }
    const char* tab = std::strchr(p, '\t');
    if (tab == nullptr || tab == p) return FALSE;
    return ParseLasNumber(p, static_cast<size_t>(tab - p), dValue);
}

double GetColumnValue(LPCSTR lpszLine, int n) {
    double v;
    return GetColumnValue(lpszLine, n, v) ? v : -1.0;
}
