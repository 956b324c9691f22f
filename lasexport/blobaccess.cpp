/*
 * Reads and writes the 16-byte points of curve blobs through one GlobalLock for each object or
 * pass. CSampleFinder locks the block for as long as it lives, counts only the points that both
 * the data length and the block hold, and notes whether the depths ascend. Find and FindWithin
 * keep a cursor, so depths asked for in ascending order step forward from the last answer;
 * otherwise they binary-search, fall back to FindDepth, or scan every point. CPointFiller drops
 * the old block, allocates room for every point at once, and sets the length when it is destroyed.
 * The free functions drop non-finite points, stable-sort points by depth, and reset a blob to an
 * empty one-point block.
 */
#include "lasexport/blobaccess.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <vector>

#include "win32/globalmem.h"

namespace {

constexpr size_t kPointSize = 16;

// Field nOffset of point i (0 is the depth, 8 the value), read with memcpy rather than through a
// cast of the byte pointer.
double readAt(const BYTE* p, int i, int nOffset) {
    double d;
    std::memcpy(&d, p + static_cast<size_t>(i) * kPointSize + nOffset, sizeof d);
    return d;
}

}  // namespace

CSampleFinder::CSampleFinder(const CXYBinary& blob)
    : m_blob(blob),
      m_pData(nullptr),
      m_nCount(0),
      m_bAscending(true),
      m_nCursor(0),
      m_dLastDepth(0),
      m_bHaveLast(false),
      m_nWithinCursor(0),
      m_dWithinFrom(0),
      m_bHaveWithin(false) {
    if (blob.m_hData == nullptr) return;
    // Only what both the data length and the block hold counts.
    size_t bytes = ::GlobalSize(blob.m_hData);
    // A block may be larger than the data it holds. For example, GlobalSize 48 and data length 40
    // give 40 / 16 = 2 points.
    if (bytes > blob.m_dwDataLength) bytes = blob.m_dwDataLength;
    int n = static_cast<int>(bytes / kPointSize);
    if (n == 0) return;
    // The lock is held until the destructor. When any step fails, m_pData stays null and the count
    // stays 0, so the searches return -1 at once.
    m_pData = static_cast<const BYTE*>(::GlobalLock(blob.m_hData));
    if (m_pData == nullptr) return;
    m_nCount = n;
    // A NaN depth makes the <= test false, so such a blob counts as not ascending and is answered
    // by FindDepth.
    for (int i = 0; i + 1 < n && m_bAscending; ++i)
        if (!(readAt(m_pData, i, 0) <= readAt(m_pData, i + 1, 0))) m_bAscending = false;
}

CSampleFinder::~CSampleFinder() {
    if (m_pData != nullptr) ::GlobalUnlock(m_blob.m_hData);
}

double CSampleFinder::GetX(int i) const { return readAt(m_pData, i, 0); }
double CSampleFinder::GetY(int i) const { return readAt(m_pData, i, 8); }

LPCSTR CSampleFinder::OpText(Op op) {
    switch (op) {
    case opEqual: return "=";
    case opLess: return "<";
    case opGreater: return ">";
    case opLessEqual: return "<=";
    case opGreaterEqual: return ">=";
    }
    return "";
}

int CSampleFinder::FirstNotBelow(double dDepth) {
    auto below = [&](int i) {
        double x = GetX(i);
        return x < dDepth && !IsDoubleEqual(x, dDepth);
    };
    int j;
    // On an ascending curve, the answer for a deeper depth is never before the last one, so the
    // cursor is a valid place to start.
    if (m_bHaveLast && dDepth >= m_dLastDepth) {
        // Onward from the last answer: the points below a depth are a
        // prefix of an ascending curve, and it only grows.
        j = m_nCursor;
        while (j < m_nCount && below(j)) ++j;
    } else {
        // below() is true on a prefix of the points, so this halving finds the first index where
        // it turns false.
        int lo = 0, hi = m_nCount;
        while (lo < hi) {
            int m = lo + (hi - lo) / 2;
            if (below(m)) lo = m + 1;
            else hi = m;
        }
        j = lo;
    }
    m_nCursor = j;
    m_dLastDepth = dDepth;
    m_bHaveLast = true;
    return j;
}

int CSampleFinder::Find(double dDepth, Op op) {
    if (m_nCount == 0) return -1;
    // Every comparison with NaN fails, so only FindDepth's own handling gives its answer.
    if (!m_bAscending || std::isnan(dDepth)) return m_blob.FindDepth(dDepth, OpText(op));
    int j = FirstNotBelow(dDepth);
    int nHits = 0;
    // nHits is 0, 1, or 2; a value of 2 stands for two or more equal points.
    if (j < m_nCount && IsDoubleEqual(GetX(j), dDepth)) nHits = (j + 1 < m_nCount && IsDoubleEqual(GetX(j + 1), dDepth)) ? 2 : 1;
    // Among several equal points the search's halving decides which one is
    // the hit.
    if (nHits > 1) return m_blob.FindDepth(dDepth, OpText(op));
    // With a single equal point at j, "<" gives j-1 (-1 when j is 0) and ">" gives the next point
    // or -1. The operators "=", "<=" and ">=" give j.
    if (nHits == 1) {
        switch (op) {
        case opLess: return j - 1;
        case opGreater: return j + 1 < m_nCount ? j + 1 : -1;
        default: return j;
        }
    }
    // Here j is the first deeper point. For depths 1, 2, 3 and a query of 2.5, j is 2: "<" and
    // "<=" give 1, ">" and ">=" give 2, and "=" gives -1.
    switch (op) {
    case opLess:
    case opLessEqual: return j - 1;
    case opGreater:
    case opGreaterEqual: return j < m_nCount ? j : -1;
    default: return -1;
    }
}

int CSampleFinder::FindWithin(double dDepth, double dTolerance, int& nBelow, int& nAbove) {
    nBelow = nAbove = -1;
    if (m_nCount == 0 || std::isnan(dDepth)) return -1;
    const double from = dDepth - dTolerance, to = dDepth + dTolerance;
    int best = -1;
    // Ties keep the first point within the tolerance, the last deepest point below, and the first
    // shallowest point above.
    if (!m_bAscending) {
        // Every point looked at: the nearest within, the nearest outside.
        for (int i = 0; i < m_nCount; ++i) {
            const double x = GetX(i);
            if (x >= from && x <= to) {
                if (best < 0 || std::fabs(x - dDepth) < std::fabs(GetX(best) - dDepth)) best = i;
            } else if (x < dDepth) {
                if (nBelow < 0 || x >= GetX(nBelow)) nBelow = i;
            } else if (nAbove < 0 || x < GetX(nAbove)) {
                nAbove = i;
            }
        }
        return best;
    }
    int j;
    // The same forward step as FirstNotBelow, keyed on the lower end of the tolerance.
    if (m_bHaveWithin && from >= m_dWithinFrom) {
        j = m_nWithinCursor;
        while (j < m_nCount && GetX(j) < from) ++j;
    } else {
        int lo = 0, hi = m_nCount;
        while (lo < hi) {
            int m = lo + (hi - lo) / 2;
            if (GetX(m) < from) lo = m + 1;
            else hi = m;
        }
        j = lo;
    }
    m_nWithinCursor = j;
    m_dWithinFrom = from;
    m_bHaveWithin = true;
    // k passes every point in [from, to] and stops at the first point beyond to, which becomes
    // nAbove.
    int k = j;
    for (; k < m_nCount && GetX(k) <= to; ++k)
        if (best < 0 || std::fabs(GetX(k) - dDepth) < std::fabs(GetX(best) - dDepth)) best = k;
    nBelow = j - 1;
    nAbove = k < m_nCount ? k : -1;
    return best;
}

CPointFiller::CPointFiller(CXYBinary& blob, int nPoints) : m_blob(blob), m_pData(nullptr), m_nRoom(0), m_nAdded(0) {
    // FreeData's result is ignored, and the handle and length are cleared, so the blob is left
    // empty even when the free fails.
    blob.FreeData();
    blob.m_hData = nullptr;
    blob.m_dwDataLength = 0;
    // For nPoints <= 0 a one-point block is still allocated, but m_nRoom stays 0, so every Add
    // fails.
    size_t bytes = nPoints > 0 ? static_cast<size_t>(nPoints) * kPointSize : kPointSize;
    if (bytes > 0xFFFFFFF0u) return;  // more than the blob's length can count
    blob.m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (blob.m_hData == nullptr) return;
    m_pData = static_cast<BYTE*>(::GlobalLock(blob.m_hData));
    if (m_pData != nullptr) m_nRoom = nPoints > 0 ? nPoints : 0;
}

CPointFiller::~CPointFiller() {
    if (m_pData != nullptr) ::GlobalUnlock(m_blob.m_hData);
    // This also runs when the filler was not ready; the length is then 0.
    m_blob.m_dwDataLength = static_cast<DWORD>(static_cast<size_t>(m_nAdded) * kPointSize);
}

BOOL CPointFiller::Add(double x, double y) {
    if (m_pData == nullptr || m_nAdded >= m_nRoom) return FALSE;
    BYTE* p = m_pData + static_cast<size_t>(m_nAdded) * kPointSize;
    std::memcpy(p, &x, sizeof x);
    std::memcpy(p + 8, &y, sizeof y);
    ++m_nAdded;
    return TRUE;
}

int DropNonFinitePoints(CXYBinary& blob) {
    if (blob.m_hData == nullptr) return 0;
    size_t bytes = ::GlobalSize(blob.m_hData);
    if (bytes > blob.m_dwDataLength) bytes = blob.m_dwDataLength;
    size_t n = bytes / kPointSize;
    BYTE* p = static_cast<BYTE*>(::GlobalLock(blob.m_hData));
    if (p == nullptr) return 0;
    size_t kept = 0;
    // Points are compacted in place in their order. Because kept <= i, no point is overwritten
    // before it is read.
    for (size_t i = 0; i < n; ++i) {
        double x, y;
        std::memcpy(&x, p + i * kPointSize, sizeof x);
        std::memcpy(&y, p + i * kPointSize + 8, sizeof y);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (kept != i) std::memmove(p + kept * kPointSize, p + i * kPointSize, kPointSize);
        ++kept;
    }
    ::GlobalUnlock(blob.m_hData);
    // When nothing is dropped, the data length is left as it was.
    if (kept == n) return 0;
    blob.m_dwDataLength = static_cast<DWORD>(kept * kPointSize);
    return static_cast<int>(n - kept);
}

BOOL SortPointsByDepth(CXYBinary& blob) {
    if (blob.m_hData == nullptr) return FALSE;
    size_t bytes = ::GlobalSize(blob.m_hData);
    if (bytes > blob.m_dwDataLength) bytes = blob.m_dwDataLength;
    const size_t n = bytes / kPointSize;
    if (n < 2) return FALSE;
    BYTE* p = static_cast<BYTE*>(::GlobalLock(blob.m_hData));
    if (p == nullptr) return FALSE;
    // i stops at the first descent. When i == n the points already ascend, and no copy is made.
    size_t i = 1;
    while (i < n && readAt(p, static_cast<int>(i - 1), 0) <= readAt(p, static_cast<int>(i), 0)) ++i;
    if (i < n) {
        struct Point {
            double x, y;
        };
        static_assert(sizeof(Point) == kPointSize);
        std::vector<Point> points(n);
        std::memcpy(points.data(), p, n * kPointSize);
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
        std::memcpy(p, points.data(), n * kPointSize);
    }
    ::GlobalUnlock(blob.m_hData);
    // Returns TRUE exactly when a descent was found and the sort ran.
    return i < n ? TRUE : FALSE;
}

BOOL ResetBlob(CXYBinary& blob) {
    blob.FreeData();
    // The block holds one zero point, but the length stays 0; on failure the handle is null.
    blob.m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPointSize);
    blob.m_dwDataLength = 0;
    return blob.m_hData != nullptr;
}
