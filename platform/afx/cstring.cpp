/*
 * Implements CString's operations over the std::string `m_str`. Case changes and trimming work on
 * ASCII bytes, so bytes of 0x80 and above, as found in UTF-8 text, pass through unchanged. Most
 * index arguments are clamped into range instead of failing. `m_nAlloc` records the largest length
 * asked for, which GetBuffer uses for the writable size it hands out. LoadString takes its texts
 * from a lookup function set with AfxSetStringLookup.
 */
#include "afx/cstring.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Only A to Z and a to z change case, so the bytes of multibyte characters are never altered.
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The blank set is space, tab, newline, carriage return, vertical tab and form feed.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The lookup is null until AfxSetStringLookup is called, and LoadString fails until then.
AFX_STRING_LOOKUP g_stringLookup = nullptr;

}  // namespace

void AfxSetStringLookup(AFX_STRING_LOOKUP pfn) { g_stringLookup = pfn; }

CString& CString::operator=(const CString& s) {
    if (this != &s) {
        m_str = s.m_str;
        noteLength();
    }
    return *this;
}

CString& CString::operator=(CString&& s) noexcept {
    if (this != &s) {
        m_str = std::move(s.m_str);
        // A move never lowers m_nAlloc; it only raises it to the new length.
        if (static_cast<int>(m_str.size()) > m_nAlloc) m_nAlloc = static_cast<int>(m_str.size());
    }
    return *this;
}

CString& CString::operator=(LPCSTR psz) {
    if (psz == nullptr) {
        m_str.clear();
    } else if (psz >= m_str.data() && psz <= m_str.data() + m_str.size()) {
        m_str = std::string(psz);  // assigning from our own buffer
    } else {
        m_str = psz;
    }
    noteLength();
    return *this;
}

CString& CString::operator=(char ch) {
    m_str.assign(1, ch);
    noteLength();
    return *this;
}

int CString::Compare(LPCSTR psz) const {
    int r = std::strcmp(m_str.c_str(), psz ? psz : "");
    // strcmp results are normalized to -1, 0 or 1, and a null argument compares as "".
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCSTR psz) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
    // The loop stops at the first differing byte or at the shared terminator. "ABC" against "abd"
    // gives -1. Bytes compare unsigned, so values of 0x80 and above sort after ASCII.
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(asciiLower(static_cast<char>(*a)));
        unsigned char cb = static_cast<unsigned char>(asciiLower(static_cast<char>(*b)));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// "hello".Mid(2) becomes Mid(2, 3), which is "llo". A start past the end gives an empty string.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength() - (nFirst < 0 ? 0 : nFirst)); }

CString CString::Mid(int nFirst, int nCount) const {
    if (nFirst < 0) nFirst = 0;
    if (nCount < 0) nCount = 0;
    int len = GetLength();
    if (nFirst >= len) return CString();
    if (nCount > len - nFirst) nCount = len - nFirst;
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= GetLength()) return *this;
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= GetLength()) return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::SpanIncluding(LPCSTR pszCharSet) const {
    // strspn counts the leading characters that are in the set, so "123abc" with "0123456789"
    // gives "123".
    size_t n = std::strspn(m_str.c_str(), pszCharSet ? pszCharSet : "");
    return Left(static_cast<int>(n));
}

CString CString::SpanExcluding(LPCSTR pszCharSet) const {
    size_t n = std::strcspn(m_str.c_str(), pszCharSet ? pszCharSet : "");
    return Left(static_cast<int>(n));
}

CString& CString::MakeUpper() {
    for (char& c : m_str) c = asciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_str) c = asciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::string r(m_str.rbegin(), m_str.rend());
    m_str.swap(r);
    return *this;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && isBlank(m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && isBlank(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimLeft(char ch) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimLeft(LPCSTR pszTargets) {
    // A null set trims nothing.
    std::string_view set(pszTargets ? pszTargets : "");
    size_t i = 0;
    while (i < m_str.size() && set.find(m_str[i]) != std::string_view::npos) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(LPCSTR pszTargets) {
    std::string_view set(pszTargets ? pszTargets : "");
    size_t n = m_str.size();
    while (n > 0 && set.find(m_str[n - 1]) != std::string_view::npos) --n;
    m_str.resize(n);
    return *this;
}

int CString::Replace(char chOld, char chNew) {
    int count = 0;
    // When both characters are the same, the matches are counted but nothing changes.
    if (chOld == chNew) {
        for (char c : m_str) count += (c == chOld);
        return count;
    }
    for (char& c : m_str) {
        if (c == chOld) {
            c = chNew;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCSTR pszOld, LPCSTR pszNew) {
    // An empty pattern would match everywhere, so it replaces nothing and returns 0.
    if (pszOld == nullptr || *pszOld == '\0') return 0;
    std::string oldText(pszOld);
    std::string newText(pszNew ? pszNew : "");
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        // Matches are found left to right without overlap. Replacing "aa" with "b" in "aaa" gives
        // "ba" and a count of 1.
        size_t hit = m_str.find(oldText, pos);
        if (hit == std::string::npos) break;
        out.append(m_str, pos, hit - pos);
        out += newText;
        pos = hit + oldText.size();
        ++count;
    }
    // Without a match, the text and its length bookkeeping are left untouched.
    if (count == 0) return 0;
    out.append(m_str, pos, std::string::npos);
    m_str.swap(out);
    noteLength();
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_str.size();
    std::string out;
    out.reserve(before);
    for (char c : m_str)
        if (c != ch) out += c;
    m_str.swap(out);
    // The return value is the number of characters removed.
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int nIndex, char ch) {
    // The index is clamped to the range 0 to length, and the new length is returned.
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    m_str.insert(static_cast<size_t>(nIndex), 1, ch);
    noteLength();
    return GetLength();
}

int CString::Insert(int nIndex, LPCSTR psz) {
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    m_str.insert(static_cast<size_t>(nIndex), std::string(psz ? psz : ""));
    noteLength();
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    if (nIndex < 0) nIndex = 0;
    // erase stops at the end, so "hello".Delete(3, 10) leaves "hel".
    if (nCount > 0 && nIndex < GetLength()) m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0) nStart = 0;
    // A start at or past the end finds nothing.
    if (nStart >= GetLength()) return -1;
    size_t p = m_str.find(ch, static_cast<size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCSTR pszSub, int nStart) const {
    if (pszSub == nullptr) return -1;
    if (nStart < 0) nStart = 0;
    // A start equal to the length is allowed, so "abc".Find("", 3) returns 3.
    if (nStart > GetLength()) return -1;
    size_t p = m_str.find(pszSub, static_cast<size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
    size_t p = m_str.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCSTR pszCharSet) const {
    size_t p = m_str.find_first_of(pszCharSet ? pszCharSet : "");
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

void CString::FormatV(LPCSTR pszFormat, va_list args) {
    va_list copy;
    // The first vsnprintf consumes the copy, which leaves args untouched for the second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, pszFormat ? pszFormat : "", copy);
    va_end(copy);
    // A negative result is a formatting error and leaves the string empty.
    if (n < 0) {
        m_str.clear();
        return;
    }
    // n excludes the terminator, so any n of 255 or less fit the 256-byte stack buffer.
    if (static_cast<size_t>(n) < sizeof small) {
        m_str.assign(small, static_cast<size_t>(n));
    } else {
        // The extra byte holds the terminator that vsnprintf writes.
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), pszFormat, args);
        m_str.assign(big.data(), static_cast<size_t>(n));
    }
    noteLength();
}

void CString::Format(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR pszFormat, ...) {
    CString more;
    va_list args;
    va_start(args, pszFormat);
    more.FormatV(pszFormat, args);
    va_end(args);
    *this += more;
}

LPSTR CString::GetBuffer(int nMinBufLength) {
    // The writable size is the largest of the request, the current length and m_nAlloc. For "abc",
    // GetBuffer(10) gives 10 bytes.
    if (nMinBufLength < GetLength()) nMinBufLength = GetLength();
    if (nMinBufLength > m_nAlloc) m_nAlloc = nMinBufLength;
    // The caller may write up to m_nAlloc characters and a terminator; the
    // string is sized for that and cut back in ReleaseBuffer.
    size_t oldLen = m_str.size();
    m_str.resize(static_cast<size_t>(m_nAlloc), '\0');
    // A terminator is placed at the old length, so ReleaseBuffer() without writing gives back
    // "abc".
    if (oldLen < m_str.size()) m_str[oldLen] = '\0';
    return m_str.data();
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0) nNewLength = 0;
    if (nNewLength > m_nAlloc) m_nAlloc = nNewLength;
    m_str.resize(static_cast<size_t>(nNewLength), '\0');
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        // A negative length cuts the text at its first NUL byte.
        size_t n = std::strlen(m_str.c_str());
        m_str.resize(n);
    } else {
        // A length beyond the buffer is clamped to it.
        if (static_cast<size_t>(nNewLength) > m_str.size()) nNewLength = static_cast<int>(m_str.size());
        m_str.resize(static_cast<size_t>(nNewLength));
    }
}

void CString::Preallocate(int nLength) {
    if (nLength > m_nAlloc) m_nAlloc = nLength;
    m_str.reserve(static_cast<size_t>(nLength));
}

BOOL CString::LoadString(UINT nID) {
    // A missing lookup or an unknown id empties the string and returns FALSE.
    LPCSTR text = g_stringLookup ? g_stringLookup(nID) : nullptr;
    if (text == nullptr) {
        m_str.clear();
        return FALSE;
    }
    m_str = text;
    noteLength();
    return TRUE;
}
