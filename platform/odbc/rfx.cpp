// Record field exchange: what each column kind does on each pass.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "odbc/afxdb.h"

namespace {

// Unlocks a global memory block when the scope ends.
struct BlockLock {
    // h is kept for the unlock; p is null when hMem is null or GlobalLock fails, and only a
    // non-null p is unlocked at scope end.
    HGLOBAL h;
    unsigned char* p;
    explicit BlockLock(HGLOBAL hMem) : h(hMem), p(static_cast<unsigned char*>(hMem ? ::GlobalLock(hMem) : nullptr)) {}
    ~BlockLock() {
        if (p) ::GlobalUnlock(h);
    }
    // Copying is deleted so that each successful lock is released exactly once.
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
};

// A digest of a long binary value, to tell whether it changed since Edit.
uint64_t Digest(const unsigned char* p, size_t n) {
    // Whole 8-byte words are mixed in first: each is XORed in, multiplied, then folded by a shift
    // of 29. The 0 to 7 leftover bytes are then mixed one at a time. memcpy reads each word
    // without needing p to be aligned. Example: n = 11 runs one word pass over bytes 0..7 and
    // three byte passes over bytes 8, 9 and 10.
    uint64_t h = 0xcbf29ce484222325ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    // n is XORed in last, so the result also depends on the length; for n = 0 the result is the
    // starting value itself.
    return h ^ n;
}

// This overload is used by the exchange passes; it locks the value's block through
// AfxLongBinaryDigest.
uint64_t Digest(const CLongBinary& value) { return AfxLongBinaryDigest(value); }

// Every SQL failure in the passes below goes through here, reporting rc against the statement pFX
// works on.
void Fail(CFieldExchange* pFX, SQLRETURN rc) { pFX->m_prs->ThrowDBException(rc, pFX->m_hstmt); }

// Makes sure the block holds at least n bytes.
void EnsureBlock(CLongBinary& value, size_t n) {
    // The block never shrinks: one already holding n bytes or more is kept as is, so GlobalSize
    // may exceed the data length. A failed allocation throws. A failed GlobalReAlloc also throws,
    // and value keeps its old handle.
    if (value.m_hData == nullptr) {
        value.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, n);
        if (value.m_hData == nullptr) AfxThrowMemoryException();
    } else if (::GlobalSize(value.m_hData) < n) {
        HGLOBAL h = ::GlobalReAlloc(value.m_hData, n, GMEM_MOVEABLE);
        if (h == nullptr) AfxThrowMemoryException();
        value.m_hData = h;
    }
}

// Only the NULL bit changes; the dirty bit and any other bits keep their values. The cast keeps
// the complement within a BYTE.
void SetNullStatus(CFieldInfo& f, BOOL bNull) {
    if (bNull)
        f.nStatus |= AFX_SQL_FIELD_FLAG_NULL;
    else
        f.nStatus &= static_cast<BYTE>(~AFX_SQL_FIELD_FLAG_NULL);
}

BOOL IsDirty(const CFieldInfo& f) { return (f.nStatus & AFX_SQL_FIELD_FLAG_DIRTY) != 0; }
BOOL IsNull(const CFieldInfo& f) { return (f.nStatus & AFX_SQL_FIELD_FLAG_NULL) != 0; }

// The all-zero struct is how this code holds a NULL or unset date.
BOOL IsZeroTime(const TIMESTAMP_STRUCT& t) {
    static const TIMESTAMP_STRUCT zero{};
    return std::memcmp(&t, &zero, sizeof t) == 0;
}

// A date as it is written. 24:00:00 ends a day and is the moment 00:00:00
// of the next, which is the form written: a server turns the one into the
// other itself, but the SQLite driver would store hour 24 as it stands and
// read it back as NULL.
TIMESTAMP_STRUCT DateToWrite(const TIMESTAMP_STRUCT& t) {
    // Only exactly 24:00:00 with no fraction, in a month from 1 to 12, is rolled over; every other
    // value comes back unchanged.
    if (t.hour != 24 || t.minute != 0 || t.second != 0 || t.fraction != 0 || t.month < 1 || t.month > 12) return t;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = t.year;
    // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    // A day outside the month, such as 31 April, is returned as it stands rather than rolled over.
    if (t.day < 1 || t.day > days) return t;
    TIMESTAMP_STRUCT next = t;
    next.hour = 0;
    // Example: 2023-02-28 24:00 becomes 2023-03-01 00:00. 2024-02-28 24:00 becomes 2024-02-29
    // 00:00. 2023-12-31 24:00 becomes 2024-01-01 00:00.
    if (t.day < days) {
        next.day = static_cast<SQLUSMALLINT>(t.day + 1);
    } else if (t.month < 12) {
        next.day = 1;
        next.month = static_cast<SQLUSMALLINT>(t.month + 1);
    } else {
        next.day = 1;
        next.month = 1;
        next.year = static_cast<SQLSMALLINT>(t.year + 1);
    }
    return next;
}

// The value of field i on a Fixup pass: the row's saved value when the pass
// works on a saved row, else the column read from the statement into read.
const CFieldValue& FixupValue(CFieldExchange* pFX, int i, CFieldInfo::Kind nKind, CFieldValue& read) {
    // With a saved row, field i is taken from the row by position, so the row needs an entry for
    // every field, and read stays untouched. Otherwise column i + 1 is fetched into read, since
    // ODBC counts columns from 1.
    if (pFX->m_pRow) return (*pFX->m_pRow)[static_cast<size_t>(i)];
    AfxReadFieldValue(pFX->m_prs, pFX->m_hstmt, static_cast<SQLUSMALLINT>(i + 1), nKind, read);
    return read;
}

// For character and binary types the size is the value's length, raised to 1 for an empty or NULL
// value. For other types it is nColumnSize, or 15 when that is 0. Example: an empty VARCHAR binds
// with size 1.
SQLULEN ParamSize(const CFieldInfo& f, size_t nLength) {
    switch (f.nSqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return nLength > 0 ? nLength : 1;
    default: return f.nColumnSize > 0 ? f.nColumnSize : 15;
    }
}

}  // namespace

uint64_t AfxLongBinaryDigest(const CLongBinary& value) {
    // A missing block and a zero length both give the digest of no bytes, so MarkForUpdate treats
    // the two as equal.
    if (value.m_hData == nullptr || value.m_dwDataLength == 0) return Digest(nullptr, 0);
    BlockLock lock(value.m_hData);
    // A block that cannot be locked digests to 0.
    if (lock.p == nullptr) return 0;
    // At most the block's real size is hashed, so a data length larger than the block does not
    // read past it.
    size_t n = std::min<size_t>(value.m_dwDataLength, ::GlobalSize(value.m_hData));
    return Digest(lock.p, n);
}

// Returns the shortest text of 15, 16 or 17 significant digits that parses back to exactly d.
// Example: 0.1 at 15 digits prints "0.1", which parses back equal, so the loop stops there.
// Seventeen digits always round-trip a double, so the last try is kept when the earlier ones fail.
// Infinities and NaN stop after the first try.
CString AfxExactNumberText(double d) {
    char buf[64];
    std::to_chars_result r{};
    for (int digits = 15; digits <= 17; ++digits) {
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
        double back = 0.0;
        auto [end, ec] = std::from_chars(buf, r.ptr, back);
        if (!std::isfinite(d) || (ec == std::errc() && end == r.ptr && back == d)) break;
    }
    return CString(std::string(buf, r.ptr));
}

// A REAL becomes 'R' plus SQLite printf's '%!.20e' text, which has 21 significant digits in
// exponent form. Any other type becomes 'T' plus the value as text. strColumn is pasted into the
// SQL as it stands.
CString AfxStoredFormSQL(const CString& strColumn) {
    return "CASE typeof(" + strColumn + ") WHEN 'real' THEN 'R' || printf('%!.20e', " + strColumn + ") ELSE 'T' || " +
           strColumn + " END";
}

// Strips the one-letter tag written by AfxStoredFormSQL. For 'R' the rest is parsed, *pd is set
// and the text becomes the shortest round-trip form. For any other tag only the letter is dropped.
// pbReal and pd may be null. Empty text reports not real and stays empty. Example:
// "R1.00000000000000005551e-01" becomes "0.1".
void AfxStoredFormText(std::string& text, BOOL* pbReal, double* pd) {
    BOOL bReal = !text.empty() && text[0] == 'R';
    if (pbReal != nullptr) *pbReal = bReal;
    if (text.empty()) return;
    text.erase(0, 1);
    if (!bReal) return;
    // SQLite's 21 digits are close enough to the double for the nearest
    // double to be the stored one.
    double d = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // If from_chars rejects the text or stops early, strtod parses what it can, giving 0 when no
    // number is found.
    if (ec != std::errc() || end != text.data() + text.size()) d = std::strtod(text.c_str(), nullptr);
    if (pd != nullptr) *pd = d;
    // NaN and infinities keep SQLite's own spelling.
    if (std::isfinite(d)) text = AfxExactNumberText(d).str();
}

// TRUE only for text that is a whole decimal number with a fraction part or an exponent, such as
// "-1.5", "2.", ".5" or "3e2". Rejected: plain integers like "42", empty text, spaces, and values
// that overflow. d is written only on success.
BOOL AfxNumberTextValue(const std::string& text, double& d) {
    const char* p = text.c_str();
    const char* s = p;
    if (*s == '+' || *s == '-') ++s;
    int digits = 0;
    BOOL bFraction = FALSE;
    while (*s >= '0' && *s <= '9') ++s, ++digits;
    if (*s == '.') {
        bFraction = TRUE;
        ++s;
        while (*s >= '0' && *s <= '9') ++s, ++digits;
    }
    if (digits == 0) return FALSE;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-') ++s;
        // An 'e' with no digits after it, as in "1e" or "1e+", fails.
        if (!(*s >= '0' && *s <= '9')) return FALSE;
        while (*s >= '0' && *s <= '9') ++s;
        bFraction = TRUE;
    }
    // Integer text fails here, so RFX_Text's BindParam sends it as character data rather than as
    // SQL_DOUBLE.
    if (!bFraction || s != p + text.size()) return FALSE;
    // from_chars takes no leading "+".
    const char* first = *p == '+' ? p + 1 : p;
    double value = 0.0;
    auto [end, ec] = std::from_chars(first, s, value);
    if (ec != std::errc() || end != s || !std::isfinite(value)) return FALSE;
    d = value;
    return TRUE;
}

// Fills v from column nCol according to the kind. Text reads the whole value. A date reads the
// timestamp. Long binary reads only a 64-bit integer taken as the length, not the bytes.
void AfxReadFieldValue(CRecordset* prs, HSTMT hstmt, SQLUSMALLINT nCol, CFieldInfo::Kind nKind, CFieldValue& v) {
    // bNull is reset first so a reused v does not keep an earlier NULL.
    v.bNull = FALSE;
    SQLLEN ind = 0;
    switch (nKind) {
    case CFieldInfo::kindText: {
        v.text.clear();
        char buf[4096];
        for (;;) {
            // Each call fills at most 4095 bytes plus a terminator; repeated calls on the same
            // column continue where the last one stopped.
            SQLRETURN rc = SQLGetData(hstmt, nCol, SQL_C_CHAR, buf, sizeof buf, &ind);
            // SQL_NO_DATA means the column has been read to its end; the text gathered so far is
            // kept.
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) prs->ThrowDBException(rc, hstmt);
            if (ind == SQL_NULL_DATA) {
                v.bNull = TRUE;
                break;
            }
            // A truncated chunk holds 4095 data bytes before its terminator. Example: a 5000-byte
            // value comes as 4095 bytes with SQL_SUCCESS_WITH_INFO, then 905 bytes with ind 905.
            if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) {
                v.text.append(buf, sizeof buf - 1);
                // Only SQL_SUCCESS_WITH_INFO asks for another chunk.
                if (rc == SQL_SUCCESS) break;
                continue;
            }
            v.text.append(buf, static_cast<size_t>(ind));
            break;
        }
        break;
    }
    case CFieldInfo::kindDate: {
        TIMESTAMP_STRUCT t{};
        SQLRETURN rc = SQLGetData(hstmt, nCol, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) prs->ThrowDBException(rc, hstmt);
        // SQL_NO_DATA, from a column already read, counts as NULL, and a NULL date is held as the
        // all-zero struct.
        v.bNull = rc == SQL_NO_DATA || ind == SQL_NULL_DATA;
        v.time = v.bNull ? TIMESTAMP_STRUCT{} : t;
        break;
    }
    case CFieldInfo::kindLongBinary: {
        SQLBIGINT length = 0;
        SQLRETURN rc = SQLGetData(hstmt, nCol, SQL_C_SBIGINT, &length, 0, &ind);
        if (!SQL_SUCCEEDED(rc)) prs->ThrowDBException(rc, hstmt);
        v.bNull = ind == SQL_NULL_DATA;
        // The integer becomes dwLength, so on this path the statement's column must hold a length.
        v.dwLength = v.bNull ? 0 : static_cast<DWORD>(length);
        break;
    }
    }
}

CFieldExchange::CFieldExchange(UINT nOperation, CRecordset* prs, void* pvField)
    : m_nOperation(nOperation), m_prs(prs), m_pvField(pvField) {}

// Hands out field indexes in call order: the k-th RFX_ call of a pass gets k - 1. On a Name pass
// each call also appends a CFieldInfo, so Name must run first to size Fields(). On later passes,
// an index past Fields() or a field type other than outputColumn yields -1, and the RFX_ function
// does nothing.
int CFieldExchange::NextField() {
    if (m_nFieldType != outputColumn) return -1;
    int i = m_nFields++;
    std::vector<CFieldInfo>& fields = m_prs->Fields();
    if (m_nOperation == Name) {
        fields.emplace_back();
        return i;
    }
    if (i >= static_cast<int>(fields.size())) return -1;
    return i;
}

CFieldInfo& CFieldExchange::Field(int nField) { return m_prs->Fields()[static_cast<size_t>(nField)]; }

BOOL CFieldExchange::IsTarget(int nField) {
    // With m_pvField null every field is a target. Otherwise only the field whose member address,
    // recorded on the Name pass, equals m_pvField is a target. m_bMatched notes that one matched.
    if (m_pvField != nullptr && Field(nField).pv != m_pvField) return FALSE;
    m_bMatched = TRUE;
    return TRUE;
}

// ---------------------------------------------------------------------------

void RFX_Text(CFieldExchange* pFX, LPCSTR szName, CString& value, int nMaxLength, int nColumnType, short nScale) {
    (void)nColumnType;
    (void)nScale;
    int i = pFX->NextField();
    // A -1 from NextField means the pass is not for output columns, or this field is unknown.
    if (i < 0) return;
    CFieldInfo& f = pFX->Field(i);
    switch (pFX->m_nOperation) {
    case CFieldExchange::Name:
        // The member's address lets IsTarget pick this field out on later passes.
        f.pv = &value;
        f.nKind = CFieldInfo::kindText;
        f.strName = szName;
        f.nMaxLength = nMaxLength;
        break;
    case CFieldExchange::Fixup: {
        CFieldValue read;
        const CFieldValue& v = FixupValue(pFX, i, CFieldInfo::kindText, read);
        // The value is kept whole, also when it is longer than the member's
        // maximum (a server that does not enforce its column lengths may hold
        // such a value): a cut text would be written back cut.
        if (f.bStoredForm && !v.bNull) {
            // v is const and may be the saved row's entry, so the tag is stripped from a copy.
            std::string text = v.text;
            AfxStoredFormText(text);
            value = CString(text);
        } else {
            value = CString(v.text);
        }
        // The status is cleared whole: a freshly read value is not dirty, and only the NULL bit is
        // then set from the column.
        f.nStatus = 0;
        SetNullStatus(f, v.bNull);
        break;
    }
    case CFieldExchange::SetFieldNull:
        if (pFX->IsTarget(i)) {
            // A NULL text is held as an empty string with the NULL and dirty bits set.
            value.Empty();
            f.nStatus |= AFX_SQL_FIELD_FLAG_NULL | AFX_SQL_FIELD_FLAG_DIRTY;
        }
        break;
    case CFieldExchange::StoreField:
        // The snapshot lets LoadField restore the value and NULL bit, and gives MarkForUpdate
        // something to compare against.
        f.cache.bNull = IsNull(f);
        f.cache.text = value.str();
        f.bCached = TRUE;
        break;
    case CFieldExchange::LoadField:
        // Without an earlier StoreField there is nothing to restore.
        if (f.bCached) {
            value = CString(f.cache.text);
            SetNullStatus(f, f.cache.bNull);
        }
        break;
    case CFieldExchange::MarkForAddNew:
        // Only non-empty text marks the field dirty and non-NULL on AddNew. Empty text keeps its
        // NULL status and, not being dirty, is not bound.
        if (!value.IsEmpty()) {
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
            SetNullStatus(f, FALSE);
        }
        break;
    case CFieldExchange::MarkForUpdate:
        // Marks the field dirty when there is no snapshot, the text differs, or the field was NULL
        // and now has text. Example: a NULL snapshot with value "" stays clean; value "a" is
        // dirty.
        if (!IsDirty(f) && (!f.bCached || value.str() != f.cache.text || (f.cache.bNull && !value.IsEmpty())))
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
        // Empty text never clears NULL, so a NULL field left empty stays NULL.
        if (!value.IsEmpty()) SetNullStatus(f, FALSE);
        break;
    case CFieldExchange::BindParam:
        if (IsDirty(f)) {
            // Parameters are numbered in field order, counting only dirty fields; m_boundFields
            // lists the bound fields in that order.
            SQLUSMALLINT n = ++pFX->m_nParam;
            pFX->m_boundFields.push_back(i);
            SQLRETURN rc;
            if (IsNull(f)) {
                // NULL binds no buffer, only the SQL_NULL_DATA indicator in f.nInd.
                f.nInd = SQL_NULL_DATA;
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, f.nSqlType, ParamSize(f, 0),
                                      f.nDecimalDigits, nullptr, 0, &f.nInd);
            } else if (f.bStoredForm && AfxNumberTextValue(value.str(), f.dParam)) {
                f.nInd = 0;
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &f.dParam, 0,
                                      &f.nInd);
            } else {
                // The driver reads value's own buffer at execution, so value must not change
                // between BindParam and execution; the length comes from nInd, not a terminator.
                f.nInd = value.GetLength();
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, f.nSqlType,
                                      ParamSize(f, static_cast<size_t>(value.GetLength())), f.nDecimalDigits,
                                      const_cast<char*>(value.GetString()), value.GetLength(), &f.nInd);
            }
            if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
        }
        break;
    case CFieldExchange::SaveRow: {
        // SaveRow and LoadRow need m_pRow to hold an entry for every field.
        CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        v.bNull = IsNull(f);
        v.text = value.str();
        break;
    }
    case CFieldExchange::LoadRow: {
        const CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        value = CString(v.text);
        // As on Fixup, a loaded row starts clean, with only the NULL bit taken from the saved
        // entry.
        f.nStatus = 0;
        SetNullStatus(f, v.bNull);
        break;
    }
    default: break;
    }
}

void RFX_Date(CFieldExchange* pFX, LPCSTR szName, TIMESTAMP_STRUCT& value) {
    int i = pFX->NextField();
    if (i < 0) return;
    CFieldInfo& f = pFX->Field(i);
    switch (pFX->m_nOperation) {
    case CFieldExchange::Name:
        f.pv = &value;
        f.nKind = CFieldInfo::kindDate;
        f.strName = szName;
        break;
    case CFieldExchange::Fixup: {
        CFieldValue read;
        const CFieldValue& v = FixupValue(pFX, i, CFieldInfo::kindDate, read);
        f.nStatus = 0;
        // A NULL date is held as the all-zero struct.
        value = v.bNull ? TIMESTAMP_STRUCT{} : v.time;
        SetNullStatus(f, v.bNull);
        break;
    }
    case CFieldExchange::SetFieldNull:
        if (pFX->IsTarget(i)) {
            value = TIMESTAMP_STRUCT{};
            f.nStatus |= AFX_SQL_FIELD_FLAG_NULL | AFX_SQL_FIELD_FLAG_DIRTY;
        }
        break;
    case CFieldExchange::StoreField:
        f.cache.bNull = IsNull(f);
        f.cache.time = value;
        f.bCached = TRUE;
        break;
    case CFieldExchange::LoadField:
        if (f.bCached) {
            value = f.cache.time;
            SetNullStatus(f, f.cache.bNull);
        }
        break;
    case CFieldExchange::MarkForAddNew:
        // An all-zero date counts as unset, so AddNew leaves it clean and unbound.
        if (!IsZeroTime(value)) {
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
            SetNullStatus(f, FALSE);
        }
        break;
    case CFieldExchange::MarkForUpdate:
        // A bytewise compare with the snapshot, so any difference, even in the fraction, makes the
        // field dirty.
        if (!IsDirty(f) && (!f.bCached || std::memcmp(&value, &f.cache.time, sizeof value) != 0))
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
        // An all-zero value never clears NULL, matching how Fixup and SetFieldNull hold a NULL
        // date.
        if (!IsZeroTime(value)) SetNullStatus(f, FALSE);
        break;
    case CFieldExchange::BindParam:
        if (IsDirty(f)) {
            SQLUSMALLINT n = ++pFX->m_nParam;
            pFX->m_boundFields.push_back(i);
            // The indicator and the converted copy live in f so they stay valid until execution;
            // value itself keeps the hour-24 form.
            f.nInd = IsNull(f) ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof value);
            f.timeParam = DateToWrite(value);
            // 23 and 3 are the ODBC column size and decimal digits of a timestamp with millisecond
            // fraction: yyyy-mm-dd hh:mm:ss.fff has 23 characters.
            SQLRETURN rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                            23, 3, &f.timeParam, sizeof f.timeParam, &f.nInd);
            if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
        }
        break;
    case CFieldExchange::SaveRow: {
        CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        v.bNull = IsNull(f);
        v.time = value;
        break;
    }
    case CFieldExchange::LoadRow: {
        const CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        value = v.time;
        f.nStatus = 0;
        SetNullStatus(f, v.bNull);
        break;
    }
    default: break;
    }
}

void RFX_LongBinary(CFieldExchange* pFX, LPCSTR szName, CLongBinary& value) {
    int i = pFX->NextField();
    if (i < 0) return;
    CFieldInfo& f = pFX->Field(i);
    CRecordset* prs = pFX->m_prs;
    switch (pFX->m_nOperation) {
    case CFieldExchange::Name:
        f.pv = &value;
        f.nKind = CFieldInfo::kindLongBinary;
        f.strName = szName;
        break;
    case CFieldExchange::Fixup: {
        // Ask for the length first (zero-length read), then read the value
        // into the block in one piece, or in pieces when the driver cannot
        // tell the length.
        SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
        // When the statement reads lengths, only NULL is settled here; the bytes are left to
        // FetchLongBinary, given the length read.
        if (pFX->m_bLongBinaryByLength) {
            CFieldValue read;
            const CFieldValue& v = FixupValue(pFX, i, CFieldInfo::kindLongBinary, read);
            f.nStatus = 0;
            if (v.bNull) {
                value.m_dwDataLength = 0;
                SetNullStatus(f, TRUE);
            } else {
                prs->FetchLongBinary(i, value, static_cast<SQLLEN>(v.dwLength));
            }
            break;
        }
        unsigned char probe = 0;
        SQLLEN ind = 0;
        // A zero-size read returns only the total length in ind, or SQL_NO_TOTAL, or
        // SQL_NULL_DATA.
        SQLRETURN rc = SQLGetData(pFX->m_hstmt, col, SQL_C_BINARY, &probe, 0, &ind);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(pFX, rc);
        f.nStatus = 0;
        // SQL_NO_DATA is taken as an empty, non-NULL value.
        if (rc == SQL_NO_DATA) ind = 0;
        if (ind == SQL_NULL_DATA) {
            value.m_dwDataLength = 0;
            SetNullStatus(f, TRUE);
            break;
        }
        // An empty value keeps whatever block it had but reports length 0.
        if (ind == 0) {
            value.m_dwDataLength = 0;
            break;
        }
        size_t have = 0;
        // With a known length, the block grows to that length and is read in one call. Example:
        // ind 10000 gives a block of at least 10000 bytes and one 10000-byte read.
        if (ind > 0) {
            size_t total = static_cast<size_t>(ind);
            EnsureBlock(value, total);
            BlockLock lock(value.m_hData);
            SQLLEN got = 0;
            rc = SQLGetData(pFX->m_hstmt, col, SQL_C_BINARY, lock.p, static_cast<SQLLEN>(total), &got);
            if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
            have = total;
            // SQL_SUCCESS_WITH_INFO means more bytes followed, so the rest is read in pieces after
            // the first total bytes.
            if (rc == SQL_SUCCESS) {
                value.m_dwDataLength = static_cast<DWORD>(total);
                break;
            }
        }
        // The rest in pieces.
        int piece = prs->GetLBFetchSize(0);
        for (;;) {
            size_t size = ::GlobalSize(value.m_hData ? value.m_hData : nullptr);
            if (value.m_hData == nullptr || size < have + static_cast<size_t>(piece))
                EnsureBlock(value, static_cast<size_t>(prs->GetLBReallocSize(static_cast<int>(have))) + piece);
            BlockLock lock(value.m_hData);
            SQLLEN got = 0;
            rc = SQLGetData(pFX->m_hstmt, col, SQL_C_BINARY, lock.p + have, piece, &got);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
            // A full piece with more to come: the whole piece was written, so have moves by piece,
            // not by got.
            if (rc == SQL_SUCCESS_WITH_INFO && (got == SQL_NO_TOTAL || got > piece)) {
                have += static_cast<size_t>(piece);
                continue;
            }
            // The last piece's byte count is in got. Example: with 4096-byte pieces and 10000
            // bytes of unknown length, the reads give 4096, 4096, then got 1808 with SQL_SUCCESS,
            // so have is 10000.
            have += static_cast<size_t>(got);
            if (rc == SQL_SUCCESS) break;
        }
        value.m_dwDataLength = static_cast<DWORD>(have);
        break;
    }
    case CFieldExchange::SetFieldNull:
        if (pFX->IsTarget(i)) {
            value.m_dwDataLength = 0;
            f.nStatus |= AFX_SQL_FIELD_FLAG_NULL | AFX_SQL_FIELD_FLAG_DIRTY;
        }
        break;
    case CFieldExchange::StoreField:
        // The contents are not copied (they may be large); a digest tells
        // later whether they changed. A new row begins with a block of its
        // own: the current row's block is put aside whole, to come back
        // when the new row is given up.
        if (f.cache.bBlockSetAside && f.cache.hData != nullptr) ::GlobalFree(f.cache.hData);
        f.cache.bBlockSetAside = FALSE;
        f.cache.hData = nullptr;
        f.cache.bNull = IsNull(f);
        f.cache.dwLength = value.m_dwDataLength;
        // The snapshot keeps only length and digest, so MarkForUpdate judges change by those two.
        f.cache.nHash = Digest(value);
        f.bCached = TRUE;
        // On AddNew the row's block moves into the cache, and value gets a fresh zeroed 16-byte
        // block, or none if it had none. The new row thus cannot write into the old bytes, and
        // LoadField hands the old block back.
        if (prs->GetEditMode() == CRecordset::addnew) {
            HGLOBAL fresh = nullptr;
            if (value.m_hData != nullptr) {
                fresh = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
                if (fresh == nullptr) AfxThrowMemoryException();
            }
            f.cache.hData = value.m_hData;
            f.cache.bBlockSetAside = TRUE;
            value.m_hData = fresh;
            value.m_dwDataLength = 0;
        }
        break;
    case CFieldExchange::LoadField:
        if (!f.bCached) break;
        SetNullStatus(f, f.cache.bNull);
        if (f.cache.bBlockSetAside) {
            // The new row's block is freed unless it is the same handle. The saved block and
            // length come back, and the cache gives up ownership.
            if (value.m_hData != nullptr && value.m_hData != f.cache.hData) ::GlobalFree(value.m_hData);
            value.m_hData = f.cache.hData;
            value.m_dwDataLength = f.cache.dwLength;
            f.cache.hData = nullptr;
            f.cache.bBlockSetAside = FALSE;
        }
        break;
    case CFieldExchange::MarkForAddNew:
        // Only non-empty data marks the field dirty on AddNew.
        if (value.m_dwDataLength != 0) {
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
            SetNullStatus(f, FALSE);
        }
        break;
    case CFieldExchange::MarkForUpdate:
        // Length is compared first, then the digest; equal length and equal digest count as
        // unchanged.
        if (!IsDirty(f) &&
            (!f.bCached || value.m_dwDataLength != f.cache.dwLength || Digest(value) != f.cache.nHash))
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
        if (value.m_dwDataLength != 0) SetNullStatus(f, FALSE);
        break;
    case CFieldExchange::BindParam:
        if (IsDirty(f)) {
            pFX->m_boundFields.push_back(i);
            // Such a field is listed in m_boundFields but takes no parameter number, so later
            // parameters are not shifted.
            if (!f.strValueSQL.IsEmpty()) break;  // sent ahead in pieces: no parameter
            SQLUSMALLINT n = ++pFX->m_nParam;
            SQLRETURN rc;
            // A static byte gives the empty value a non-null buffer of length 0.
            static unsigned char empty = 0;
            if (IsNull(f)) {
                f.nInd = SQL_NULL_DATA;
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, f.nSqlType, 1, 0, nullptr, 0,
                                      &f.nInd);
            } else if (value.m_dwDataLength == 0 || value.m_hData == nullptr) {
                f.nInd = 0;
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, f.nSqlType, 1, 0, &empty, 0,
                                      &f.nInd);
            } else if (prs->m_pDatabase->GetDbmsKind() != CDatabase::dbmsOther) {
                // Bound where it lies: both drivers would gather data sent
                // at execution into a whole copy of their own first. The
                // block stays locked until the write is over.
                if (::GlobalSize(value.m_hData) < value.m_dwDataLength) AfxThrowMemoryException();
                void* p = ::GlobalLock(value.m_hData);
                if (p == nullptr) AfxThrowMemoryException();
                // f.hLocked records the locked handle so it can be unlocked once the write is
                // done.
                f.hLocked = value.m_hData;
                f.nInd = static_cast<SQLLEN>(value.m_dwDataLength);
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, f.nSqlType, value.m_dwDataLength,
                                      0, p, f.nInd, &f.nInd);
            } else {
                // Sent at execution, in pieces; the token names the field.
                f.nInd = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(value.m_dwDataLength));
                rc = SQLBindParameter(pFX->m_hstmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, f.nSqlType,
                                      value.m_dwDataLength, 0, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(i + 1)),
                                      0, &f.nInd);
            }
            if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
        }
        break;
    case CFieldExchange::PutData:
        if (pFX->IsTarget(i)) {
            // The target field's whole block is sent in pieces of GetLBFetchSize bytes. Example:
            // 10000 bytes in 4096-byte pieces go as 4096, 4096 and 1808.
            size_t total = value.m_dwDataLength;
            if (value.m_hData == nullptr || ::GlobalSize(value.m_hData) < total) AfxThrowMemoryException();
            BlockLock lock(value.m_hData);
            if (lock.p == nullptr) AfxThrowMemoryException();
            size_t piece = static_cast<size_t>(prs->GetLBFetchSize(0));
            for (size_t off = 0; off < total; off += piece) {
                size_t n = std::min(piece, total - off);
                SQLRETURN rc = SQLPutData(pFX->m_hstmt, lock.p + off, static_cast<SQLLEN>(n));
                if (!SQL_SUCCEEDED(rc)) Fail(pFX, rc);
            }
        }
        break;
    case CFieldExchange::SaveRow: {
        // Unlike StoreField, the bytes themselves are copied into v.text, so the saved row owns
        // its own copy.
        CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        v.bNull = IsNull(f);
        v.dwLength = value.m_dwDataLength;
        v.text.clear();
        if (value.m_dwDataLength && value.m_hData) {
            BlockLock lock(value.m_hData);
            v.text.assign(reinterpret_cast<char*>(lock.p), value.m_dwDataLength);
        }
        break;
    }
    case CFieldExchange::LoadRow: {
        const CFieldValue& v = (*pFX->m_pRow)[static_cast<size_t>(i)];
        f.nStatus = 0;
        SetNullStatus(f, v.bNull);
        // The length is zeroed before EnsureBlock, so a throw leaves an empty value rather than a
        // stale length; empty saved text keeps the block with length 0.
        value.m_dwDataLength = 0;
        if (!v.text.empty()) {
            EnsureBlock(value, v.text.size());
            BlockLock lock(value.m_hData);
            std::memcpy(lock.p, v.text.data(), v.text.size());
        }
        value.m_dwDataLength = static_cast<DWORD>(v.text.size());
        break;
    }
    default: break;
    }
}
