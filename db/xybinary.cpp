/*
 * Keeps an ordered list of (x, y) points as 16-byte records, x then y as doubles, in one movable
 * global memory block that the object owns. m_dwDataLength counts the bytes in use, while the
 * block itself may be larger, so readers clamp to both through pointsIn or a GlobalSize check.
 * Each operation locks the block through BlockLock only for the length of that call. FindPoint
 * binary-searches x or y, so lookups, ReplacePoint and InsertPoint rely on ascending order;
 * AddPoint only appends, and EnsureDirection can reverse a list that runs the wrong way.
 */
#include "db/xybinary.h"

#include <cmath>
#include <cstring>

#include "afx/except.h"

namespace {

// Bytes per point: x at offset 0 and y at offset 8.
constexpr DWORD kPointSize = 16;

// Holds a block locked for the length of one operation.
class BlockLock {
public:
    // A null handle gives a null pointer and no lock, so callers check get() before touching
    // memory.
    explicit BlockLock(HGLOBAL h) : m_h(h), m_p(h ? static_cast<BYTE*>(::GlobalLock(h)) : nullptr) {}
    ~BlockLock() {
        // Unlocks only what was locked, so a failed lock is never unlocked.
        if (m_p) ::GlobalUnlock(m_h);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    BYTE* get() const { return m_p; }

private:
    HGLOBAL m_h;
    BYTE* m_p;
};

// Copies the bytes instead of casting the pointer, so no alignment or aliasing rule for double
// comes into play.
double readDouble(const BYTE* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

void writePoint(BYTE* p, double x, double y) {
    std::memcpy(p, &x, sizeof x);
    std::memcpy(p + 8, &y, sizeof y);
}

}  // namespace

// The tolerance is absolute, not relative: 1e-12 and 2e-11 count as equal, while 1e10 and 1e10 +
// 1e-4 do not.
BOOL IsDoubleEqual(double a, double b) { return std::fabs(a - b) < 5e-11 ? TRUE : FALSE; }

CXYBinary::CXYBinary() : m_nGrowBy(4096) {
    m_dwDataLength = 0;
    // Starts with a zero-filled block of one point and no points in use, so the first AddPoint
    // fits without growing.
    m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPointSize);
}

CXYBinary::~CXYBinary() { FreeData(); }

HGLOBAL CXYBinary::FreeData() {
    // GlobalFree returns null on success; on failure the handle and length are kept and the handle
    // is passed back to the caller.
    if (m_hData == nullptr) return nullptr;
    HGLOBAL refused = ::GlobalFree(m_hData);
    if (refused == nullptr) {
        m_hData = nullptr;
        m_dwDataLength = 0;
    }
    return refused;
}

void CXYBinary::TakeBlock(HGLOBAL hData, DWORD dwLength) {
    // Takes ownership: the old block is released unless it is the same one, and this object will
    // free hData later.
    if (hData != m_hData) FreeData();  // never frees the block it is given
    m_hData = hData;
    m_dwDataLength = dwLength;
}

void CXYBinary::TakeFrom(CXYBinary& from) {
    if (&from == this) return;
    TakeBlock(from.m_hData, from.m_dwDataLength);
    // from is left empty so the block has a single owner and is freed only once.
    from.m_hData = nullptr;
    from.m_dwDataLength = 0;
}

CXYBinary& CXYBinary::operator=(const CXYBinary& src) {
    if (this == &src) return *this;
    FreeData();
    // Cleared even if FreeData could not free the block, so this object no longer refers to it.
    m_hData = nullptr;
    m_nGrowBy = src.m_nGrowBy;
    m_dwDataLength = src.m_dwDataLength;
    if (src.m_hData == nullptr) return *this;

    // The new block is sized to the data length only, so any spare room the source had grown is
    // not copied.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, src.m_dwDataLength);
    bool copied = false;
    if (h != nullptr) {
        BlockLock to(h);
        BlockLock from(src.m_hData);
        if (to.get() != nullptr && from.get() != nullptr) {
            // Never read past the source's block, whatever its length says.
            size_t have = ::GlobalSize(src.m_hData);
            std::memcpy(to.get(), from.get(), have < src.m_dwDataLength ? have : src.m_dwDataLength);
            copied = true;
        }
    }
    if (!copied) {
        if (h != nullptr) ::GlobalFree(h);
        m_dwDataLength = 0;
        // The object is left with no block and a zero length before the exception leaves.
        AfxThrowMemoryException();
    }
    m_hData = h;
    return *this;
}

double CXYBinary::GetField(int i, int nOffset) const {
    // Out-of-range indexes and a missing block read as 0.0, not as an error.
    if (i < 0 || i >= GetCount() || m_hData == nullptr) return 0.0;
    size_t end = static_cast<size_t>(i + 1) * kPointSize;
    // Checks that the block really holds point i; for example, i = 3 needs 64 bytes.
    if (end > ::GlobalSize(m_hData)) return 0.0;
    BlockLock lock(m_hData);
    if (lock.get() == nullptr) return 0.0;
    return readDouble(lock.get() + static_cast<size_t>(i) * kPointSize + nOffset);
}

double CXYBinary::GetX(int i) const { return GetField(i, 0); }
// y lies 8 bytes into each point.
double CXYBinary::GetY(int i) const { return GetField(i, 8); }

namespace {

// Points that the block really holds: the data length's points, but never
// more than the block's size allows.
int pointsIn(HGLOBAL h, DWORD dwLength) {
    if (h == nullptr) return 0;
    size_t bytes = ::GlobalSize(h);
    // For example, length 40 in a 4096-byte block gives 2 points, and the 8 trailing bytes are
    // ignored.
    if (bytes > dwLength) bytes = dwLength;
    return static_cast<int>(bytes / kPointSize);
}

}  // namespace

int CXYBinary::FindPoint(double v, const CString& op, BOOL bOnX) const {
    int n = pointsIn(m_hData, m_dwDataLength);
    if (n < 1) return -1;
    BlockLock lock(m_hData);
    const BYTE* p = lock.get();
    if (p == nullptr) return -1;
    const int offset = bOnX ? 0 : 8;

    // Binary search over ascending values of the chosen coordinate; on a miss, m and k are left at
    // the last point probed, which sits next to where v would go.
    int lo = 0, hi = n - 1, m = 0;
    double k = 0.0;
    bool hit = false;
    while (lo <= hi) {
        m = lo + (hi - lo) / 2;
        k = readDouble(p + static_cast<size_t>(m) * kPointSize + offset);
        if (IsDoubleEqual(v, k)) {
            hit = true;
            break;
        }
        if (v > k)
            lo = m + 1;
        else
            hi = m - 1;
    }

    // op is read by the characters it holds, so "<=" and ">=" also take an exact hit, while a bare
    // "=" with no hit returns -1.
    const bool hasEq = op.Find('=') >= 0;
    const bool hasLess = op.Find('<') >= 0;
    const bool hasGreater = op.Find('>') >= 0;
    // With x values 1, 3, 5 and v = 3, "=", "<=" and ">=" give index 1, "<" gives 0 and ">" gives
    // 2.
    if (hit) {
        if (hasEq) return m;
        if (op == "<") return m - 1;  // -1 when m is the first
        if (op == ">") return m + 1 < n ? m + 1 : -1;
        return -1;
    }
    // The last probe lies above v, so v falls just before m: with x values 1, 3, 5 and v = 4 the
    // search ends at m = 2, k = 5, giving 2 for ">=" and 1 for "<=".
    if (k > v) {
        if (hasGreater) return m;
        if (hasLess) return m - 1;
        return -1;
    }
    // The last probe lies below v, so v falls just after m: with v = 6 the search ends at m = 2,
    // giving 2 for "<" and -1 for ">" because no point follows.
    if (hasLess) return m;
    if (hasGreater) return m + 1 < n ? m + 1 : -1;
    return -1;
}

BOOL CXYBinary::ReplacePoint(double x, double y) {
    // An exact match on x within IsDoubleEqual's tolerance; y is not compared.
    int i = FindPoint(x, "=", TRUE);
    if (i < 0) return FALSE;
    BlockLock lock(m_hData);
    if (lock.get() == nullptr) return FALSE;
    // Both values are written, so the stored x becomes the given x even when the two differed
    // within the tolerance.
    writePoint(lock.get() + static_cast<size_t>(i) * kPointSize, x, y);
    return TRUE;
}

BOOL CXYBinary::InsertPoint(double x, double y) {
    if (ReplacePoint(x, y)) return TRUE;
    // No x equals the new one at this point, so k + 1 is the index where the new point goes.
    int k = FindPoint(x, "<=", TRUE);  // the last point below x, or -1

    // The block becomes exactly one point longer. Growing the same handle
    // keeps appending cheap (the allocator grows its storage geometrically
    // and only the points after the new one move); when the memory cannot
    // be had the old block is left as it was.
    DWORD length = m_hData != nullptr ? m_dwDataLength : 0;
    size_t have = m_hData != nullptr ? ::GlobalSize(m_hData) : 0;
    // A data length beyond the block is cut back to what the block holds, so the shift below never
    // runs past it.
    if (have < length) length = static_cast<DWORD>(have);
    HGLOBAL h = m_hData != nullptr
                    ? ::GlobalReAlloc(m_hData, length + kPointSize, GMEM_MOVEABLE | GMEM_ZEROINIT)
                    : ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPointSize);
    if (h == nullptr) return FALSE;
    m_hData = h;
    {
        BlockLock lock(m_hData);
        BYTE* p = lock.get();
        // If the lock fails, m_hData already names the larger block but the length is unchanged,
        // so the points still read as before.
        if (p == nullptr) return FALSE;
        size_t at = static_cast<size_t>(k + 1) * kPointSize;
        if (at > length) at = length;
        // For example, with x values 1, 3, 5 and a new x of 4: k = 1 and at = 32, the last 16
        // bytes move up one point and the new point lands at byte 32, giving 1, 3, 4, 5.
        std::memmove(p + at + kPointSize, p + at, length - at);
        writePoint(p + at, x, y);
    }
    m_dwDataLength = length + kPointSize;
    return TRUE;
}

BOOL CXYBinary::AddPoint(double x, double y) {
    if (m_hData == nullptr) return FALSE;
    size_t size = ::GlobalSize(m_hData);
    // Appends after the last whole point with no ordering, so lookups through FindPoint need the
    // caller to append in ascending order.
    size_t at = (m_dwDataLength / kPointSize) * kPointSize;
    if (m_dwDataLength + kPointSize > size) {
        // For example, a full 16-byte block with m_nGrowBy 4096 grows to 4112 bytes, room for 256
        // more points.
        size_t grown = size + static_cast<size_t>(m_nGrowBy > 0 ? m_nGrowBy : 0);
        // Whatever m_nGrowBy says, the new point must fit.
        if (grown < at + kPointSize) grown = at + kPointSize;
        HGLOBAL h = ::GlobalReAlloc(m_hData, grown, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (h == nullptr) return FALSE;
        m_hData = h;
    }
    BlockLock lock(m_hData);
    if (lock.get() == nullptr) return FALSE;
    writePoint(lock.get() + at, x, y);
    m_dwDataLength += kPointSize;
    return TRUE;
}

BOOL CXYBinary::IsMonotonic(BOOL bIncreasing) const {
    int n = pointsIn(m_hData, m_dwDataLength);
    // Fewer than two points, or a block that cannot be locked, count as monotonic.
    if (n < 2) return TRUE;
    BlockLock lock(m_hData);
    const BYTE* p = lock.get();
    if (p == nullptr) return TRUE;
    for (int i = 0; i + 1 < n; ++i) {
        double a = readDouble(p + static_cast<size_t>(i) * kPointSize);
        double b = readDouble(p + static_cast<size_t>(i + 1) * kPointSize);
        // Only x is checked, and equal neighbours pass either way, so 1, 1, 2 counts as
        // increasing.
        if (bIncreasing ? a > b : b > a) return FALSE;
    }
    return TRUE;
}

void CXYBinary::EnsureDirection(BOOL bIncreasing) {
    int n = pointsIn(m_hData, m_dwDataLength);
    if (n < 2) return;
    BlockLock lock(m_hData);
    BYTE* p = lock.get();
    if (p == nullptr) return;
    double x0 = readDouble(p);
    double x1 = readDouble(p + kPointSize);
    // Only the first two x values decide: 5, 3, 1 asked to be increasing is reversed to 1, 3, 5,
    // while 1, 3, 2 is left as it is, and equal first values also lead to a reversal.
    if (bIncreasing ? x1 > x0 : x1 < x0) return;
    BYTE tmp[kPointSize];
    // Swaps whole 16-byte points from both ends inward, so each y stays with its x.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        BYTE* a = p + static_cast<size_t>(i) * kPointSize;
        BYTE* b = p + static_cast<size_t>(j) * kPointSize;
        std::memcpy(tmp, a, kPointSize);
        std::memcpy(a, b, kPointSize);
        std::memcpy(b, tmp, kPointSize);
    }
}
