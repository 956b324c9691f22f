/*
 * Parses the pieces of a LAS file: header items, section lines, text encoding, data fields and
 * numbers. Well-block items sit in fixed slots named by Mnemonic, and CLasFileInfo frees its curve
 * items when reset or destroyed. Header text is converted to UTF-8: it is kept as it stands when
 * it already decodes as UTF-8, and otherwise read as Windows-1252. Data lines are cut into fields
 * by CLasFieldReader according to the DLM delimiter, and NumberPrefix decides what counts as a
 * number for IsLasNumber, ParseLasNumber and ParseLeadingNumber. NormalizeLasData writes a line as
 * tab-ended fields, which CountColumns and GetColumnValue read back.
 */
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
    // A slot out of range gives an empty string rather than a null pointer, so callers can always
    // use the result.
    return nSlot >= 0 && nSlot < ITEM_COUNT ? kNames[nSlot] : "";
}

void CLasWellBlock::Empty() {
    for (CLasHeaderItem& item : m_items) item.Empty();
}

CLasFileInfo::CLasFileInfo() : m_dVersion(kUnknownVersion), m_bWrap(FALSE), m_nDelimiter(LAS_DLM_SPACE) {}

CLasFileInfo::~CLasFileInfo() { ClearCurves(); }

void CLasFileInfo::ClearCurves() {
    // The array holds pointers that this class deletes, so Reset and the destructor both free
    // every curve item before the array is emptied.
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

namespace {

// A blank of a header line: the blank character, a tab or a NUL byte.
inline bool IsHeaderBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// Blank, tab, line feed, vertical tab, form feed, carriage return or NUL.
inline bool IsWhite(char c) { return c == ' ' || c == '\0' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// The index of the first blank (blank, tab or NUL) of a text, or -1.
int FindBlank(const CString& s) {
    for (int i = 0; i < s.GetLength(); ++i)
        if (IsHeaderBlank(s[i])) return i;
    return -1;
}

}  // namespace

void TrimBlanks(CString& strText) {
    const std::string& s = strText.str();
    size_t b = 0, e = s.size();
    while (b < e && IsHeaderBlank(s[b])) ++b;
    while (e > b && IsHeaderBlank(s[e - 1])) --e;
    // When there is nothing to trim, the text is left untouched instead of being reassigned.
    if (b == 0 && e == s.size()) return;
    strText = CString(s.substr(b, e - b));
}

BOOL IsLasSectionLine(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && IsHeaderBlank(p[i])) ++i;
    // A line of blanks alone is not a section line; only a '~' at the first non-blank character
    // makes one.
    return i < n && p[i] == '~' ? TRUE : FALSE;
}

char LasSectionLetter(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && IsHeaderBlank(p[i])) ++i;
    // A '~' with nothing after it gives 0. Lower-case letters are upper-cased by ASCII arithmetic,
    // and any other character gives 0.
    if (i + 1 >= n || p[i] != '~') return 0;
    const char c = p[i + 1];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    return 0;
}

BOOL IsLasCurveSection(const char* p, size_t n, double dVersion) {
    if (LasSectionLetter(p, n) != 'C') return FALSE;
    // Any version other than exactly 3.0 takes every "~C..." line as the curve section.
    if (dVersion != 3.0) return TRUE;
    // LAS 3.0 names its other sections freely (~Core_Definition,
    // ~Core_Data): only "~C" itself and "~Curve..." are the curve section.
    size_t i = 0;
    while (i < n && IsHeaderBlank(p[i])) ++i;
    const char* name = p + i + 1;  // after the "~"
    const size_t len = n - i - 1;
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // name starts at the section letter. "~C" alone (len 1) or "~C Definition" (name[1] is a
    // blank) is the curve section, while "~Core_Data" fails the CURVE compare at its second
    // letter.
    if (len == 1 || !isNameChar(name[1])) return TRUE;
    static const char kCurve[] = "CURVE";
    if (len < 5) return FALSE;
    for (size_t k = 0; k < 5; ++k)
        if ((name[k] & ~0x20) != kCurve[k]) return FALSE;
    return TRUE;
}

BOOL IsUtf8Text(const char* p, size_t n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        unsigned int code;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return FALSE;
        }
        // The lead byte needs 'more' continuation bytes after it; a sequence cut off at the end of
        // the text is not UTF-8.
        if (n - i <= more) return FALSE;
        for (size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return FALSE;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return FALSE;
        i += more + 1;
    }
    return TRUE;
}

namespace {

// The code points of Windows-1252's bytes 0x80 to 0x9F; the five bytes it
// leaves undefined keep their own value, as Windows converts them.
const unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string LasTextToUtf8(const char* p, size_t n) {
    if (IsUtf8Text(p, n)) return std::string(p, n);
    std::string out;
    out.reserve(n + n / 2);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // Bytes 0xA0 to 0xFF keep their own value as the code point; only 0x80 to 0x9F go through
        // the table.
        unsigned int code = c < 0x80 ? c : c < 0xA0 ? kCp1252High[c - 0x80] : c;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

BOOL SplitLasItemLine(const CString& strLine, CString& strMnemonic, CString& strUnit, CString& strData,
                      CString& strDescription) {
    strMnemonic.Empty();
    strUnit.Empty();
    strData.Empty();
    strDescription.Empty();

    CString line = strLine;
    TrimBlanks(line);
    // A blank line or a comment line gives FALSE with all four outputs left empty.
    if (line.IsEmpty() || line[0] == '#') return FALSE;
    // The first dot ends the mnemonic. For "DEPT.M 100.0 : depth" the mnemonic is "DEPT", the unit
    // "M", the data "100.0 " as it stands before the colon, and the description "depth".
    int dot = line.Find('.');
    if (dot < 0) return FALSE;

    strMnemonic = line.Left(dot);
    TrimBlanks(strMnemonic);
    CString rest = line.Mid(dot + 1);

    // The unit runs from the dot to the first blank (or tab); a blank right
    // after the dot means there is none.
    if (rest.IsEmpty() || !IsHeaderBlank(rest[0])) {
        int blank = FindBlank(rest);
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
        // The data stays empty when only white space stands before the colon.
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
        // For "1e" the prefix is 1, so IsLasNumber refuses "1e" as a whole field.
        if (expDigits > 0) i = j;  // an exponent without digits is not part of the number
    }
    return i;
}

}  // namespace

BOOL IsLasNumber(const char* p, size_t n) { return n > 0 && NumberPrefix(p, n) == n ? TRUE : FALSE; }

CLasFieldReader::CLasFieldReader(const char* p, size_t n, int nDelimiter)
    : m_p(p), m_end(p + n), m_chSeparator(0), m_bDone(false) {
    // TAB and COMMA cut fields at each separator, and those fields may be empty. SPACE cuts at
    // runs of white space and never yields an empty field.
    if (nDelimiter == LAS_DLM_TAB || nDelimiter == LAS_DLM_COMMA) {
        m_chSeparator = nDelimiter == LAS_DLM_TAB ? '\t' : ',';
        // A line of nothing but white space has no fields.
        const char* q = p;
        while (q < m_end && IsWhite(*q)) ++q;
        // Under a separator, "a,,b" gives three fields with an empty middle one, and "a," gives an
        // empty last field.
        m_bDone = q == m_end;
    }
}

BOOL CLasFieldReader::Next(const char*& pField, size_t& nLength) {
    if (m_bDone) return FALSE;
    const char* s;
    const char* e;
    if (m_chSeparator != 0) {
        s = m_p;
        // Each field runs up to the next separator and is then trimmed of the white space around
        // it.
        const char* sep = static_cast<const char*>(std::memchr(m_p, m_chSeparator, static_cast<size_t>(m_end - m_p)));
        if (sep == nullptr) {
            e = m_end;
            m_bDone = true;
        } else {
            e = sep;
            m_p = sep + 1;
        }
        while (s < e && IsWhite(*s)) ++s;
        while (e > s && IsWhite(e[-1])) --e;
    } else {
        const char* p = m_p;
        while (p < m_end && IsWhite(*p)) ++p;
        if (p == m_end) {
            m_bDone = true;
            return FALSE;
        }
        s = p++;
        while (p < m_end && !IsWhite(*p)) ++p;
        e = p;
        m_p = p;
    }
    pField = s;
    nLength = static_cast<size_t>(e - s);
    return TRUE;
}

size_t RunTogetherPartEnd(const char* p, size_t n, size_t nStart) {
    size_t i = nStart + 1;
    while (i < n && !(p[i] == '-' && ((p[i - 1] >= '0' && p[i - 1] <= '9') || p[i - 1] == '.'))) ++i;
    return i < n ? i : n;
}

int RunTogetherParts(const char* p, size_t n) {
    if (n == 0 || IsLasNumber(p, n)) return 0;
    int parts = 0;
    for (size_t s = 0; s < n;) {
        const size_t e = RunTogetherPartEnd(p, n, s);
        // A value that fills its fixed-width column is written with the
        // column's decimals: a part without its decimal point is no such
        // value (the parts of a date, "2021-03-17", or of a word).
        if (!IsLasNumber(p + s, e - s) || std::memchr(p + s, '.', e - s) == nullptr) return 0;
        ++parts;
        s = e;
    }
    // A single part means nothing was run together.
    return parts >= 2 ? parts : 0;
}

void NormalizeLasData(const char* p, size_t n, int nDelimiter, std::string& out) {
    CLasFieldReader fields(p, n, nDelimiter);
    const char* f;
    size_t len;
    while (fields.Next(f, len)) {
        // A field that is not a number is written empty. Every field is followed by a tab, so k
        // fields give k tabs. out is appended to, not cleared.
        if (len > 0 && IsLasNumber(f, len)) out.append(f, len);
        out.push_back('\t');
    }
}

BOOL ParseLasNumber(const char* p, size_t n, double& dValue) {
    if (p == nullptr || !IsLasNumber(p, n)) return FALSE;
    const char* end = p + n;
    const bool negative = *p == '-';
    // negative was read from the original first character before the plus is skipped.
    if (*p == '+') ++p;  // from_chars takes no plus sign
    double v = 0.0;
    std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ec == std::errc() && r.ptr == end) {
        dValue = v;
        return TRUE;
    }
    // Any error other than out of range (for example one caused by the text itself) gives no
    // value.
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
    // The zero keeps the sign that was written.
    dValue = negative ? -0.0 : 0.0;
    return TRUE;
}

BOOL ParseLeadingNumber(LPCSTR lpszText, double& dValue) {
    if (lpszText == nullptr) return FALSE;
    const char* p = lpszText;
    while (*p != '\0' && IsWhite(*p)) ++p;  // the text ends at its NUL
    size_t len = NumberPrefix(p, std::strlen(p));
    return len > 0 ? ParseLasNumber(p, len, dValue) : FALSE;
}

BOOL GetLasColumnValue(const char* p, size_t n, int nDelimiter, int nColumn, double& dValue) {
    if (p == nullptr || nColumn < 1) return FALSE;
    CLasFieldReader fields(p, n, nDelimiter);
    const char* f;
    size_t len;
    for (int k = 1;; ++k) {
        if (!fields.Next(f, len)) return FALSE;
        // An empty field, or a column beyond the line's last field, gives FALSE.
        if (k == nColumn) return len > 0 ? ParseLasNumber(f, len, dValue) : FALSE;
    }
}

int CountColumns(const char* p, size_t n) {
    int count = 0;
    // Because NormalizeLasData ends every field with a tab, the tab count equals the field count.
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
    // The field must be followed by a tab and must not be empty. A field that NormalizeLasData
    // emptied because it was not a number therefore gives FALSE.
    if (tab == nullptr || tab == p) return FALSE;
    return ParseLasNumber(p, static_cast<size_t>(tab - p), dValue);
}

double GetColumnValue(LPCSTR lpszLine, int n) {
    double v;
    // Here -1.0 stands for no value.
    return GetColumnValue(lpszLine, n, v) ? v : -1.0;
}
