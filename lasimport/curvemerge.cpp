#include "lasimport/curvemerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "afx/except.h"
#include "win32/globalmem.h"

namespace {

struct Point {
    double x, y;
};

// The points a blob holds (never more than its block has room for).
bool ReadPoints(const CXYBinary& blob, std::vector<Point>& out) {
    out.clear();
    if (blob.m_hData == nullptr) return true;
    size_t bytes = std::min<size_t>(blob.m_dwDataLength, ::GlobalSize(blob.m_hData));
    size_t n = bytes / 16;
    if (n == 0) return true;
    const BYTE* p = static_cast<const BYTE*>(::GlobalLock(blob.m_hData));
    if (p == nullptr) return false;
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(&out[i].x, p + i * 16, 8);
        std::memcpy(&out[i].y, p + i * 16 + 8, 8);
    }
    ::GlobalUnlock(blob.m_hData);
    return true;
}

// Replaces dst's block with one holding exactly these points.
bool WritePoints(CXYBinary& dst, const std::vector<Point>& points) {
    if (points.empty()) {
        dst.m_dwDataLength = 0;
        return true;
    }
    const size_t bytes = points.size() * 16;
    if (bytes > 0xFFFFFFFFu) return false;  // the blob's length is 32 bits
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (h == nullptr) return false;
    BYTE* p = static_cast<BYTE*>(::GlobalLock(h));
    if (p == nullptr) {
        ::GlobalFree(h);
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(p + i * 16, &points[i].x, 8);
        std::memcpy(p + i * 16 + 8, &points[i].y, 8);
    }
    ::GlobalUnlock(h);
    dst.TakeBlock(h, static_cast<DWORD>(bytes));
    return true;
}

bool AllFinite(const std::vector<Point>& v) {
    for (const Point& p : v)
        if (!std::isfinite(p.x)) return false;
    return true;
}

bool Ascending(const std::vector<Point>& v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1].x > v[i].x) return false;
    return true;
}

// Inserting the ascending points `in` one at a time into the ascending
// points `stored`, simulated in one pass. Each insertion finds the stored
// points within the tolerance of its depth: they lie next to each other,
// at the end of what is built so far and at the head of what is left. One
// such point is the one the binary search of InsertPoint finds, and is
// replaced; none means the point goes between its neighbours. With two or
// more, which one the search meets first depends on its halving: false,
// and the caller inserts point by point.
bool LinearMerge(const std::vector<Point>& stored, const std::vector<Point>& in, std::vector<Point>& out,
                 const CurveMergeProgress& fnProgress, int nCount, const std::vector<int>* pProgressIndex) {
    out.clear();
    out.reserve(stored.size() + in.size());
    size_t j = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (fnProgress) fnProgress(pProgressIndex ? (*pProgressIndex)[i] : static_cast<int>(i), nCount);
        const double x = in[i].x;
        while (j < stored.size() && stored[j].x < x && !IsDoubleEqual(x, stored[j].x)) out.push_back(stored[j++]);
        int candidates = 0;
        for (size_t k = out.size(); k > 0 && IsDoubleEqual(x, out[k - 1].x) && candidates < 2; --k) ++candidates;
        const bool builtHit = candidates > 0;
        for (size_t k = j; k < stored.size() && IsDoubleEqual(x, stored[k].x) && candidates < 2; ++k) ++candidates;
        if (candidates > 1) return false;
        if (candidates == 0) {
            out.push_back(in[i]);
        } else if (builtHit) {
            out.back() = in[i];
        } else {
            out.push_back(in[i]);
            ++j;
        }
    }
    out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(j), stored.end());
    return true;
}

}  // namespace

CURVE_MERGE_RESULT MergeCurve(CXYBinary& dst, const CXYBinary& src, const CurveMergeProgress& fnProgress) {
    std::vector<Point> stored, in, out;
    try {
        if (!ReadPoints(src, in)) return MERGE_FAILED;
        if (in.empty()) return MERGE_LINEAR;  // nothing to insert: dst stays as it is
        if (!ReadPoints(dst, stored)) return MERGE_FAILED;
        const int nCount = static_cast<int>(in.size());

        bool linear = Ascending(stored) && AllFinite(stored) && AllFinite(in);
        if (linear && Ascending(in)) {
            linear = LinearMerge(stored, in, out, fnProgress, nCount, nullptr);
        } else if (linear) {
            // Not ascending: in depth order, the later of equal depths
            // winning. That is what point-by-point insertion gives as long
            // as different depths are far enough apart that no stored
            // point lies within the tolerance of two of them and no
            // replaced point comes within the tolerance of another.
            std::vector<int> order(in.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
            std::stable_sort(order.begin(), order.end(), [&in](int a, int b) { return in[a].x < in[b].x; });
            std::vector<Point> sorted;
            std::vector<int> index;
            for (int k : order) {
                if (!sorted.empty() && sorted.back().x == in[k].x) {
                    sorted.back() = in[k];
                    index.back() = k;
                    continue;
                }
                if (!sorted.empty() && in[k].x - sorted.back().x < 8 * 5e-11) {
                    linear = false;
                    break;
                }
                sorted.push_back(in[k]);
                index.push_back(k);
            }
            if (linear) linear = LinearMerge(stored, sorted, out, fnProgress, nCount, &index);
        }

        if (!linear) {
            // Point by point, as the blob itself does it.
            CXYBinary work;
            work = dst;
            for (int i = 0; i < nCount; ++i) {
                if (fnProgress) fnProgress(i, nCount);
                if (!work.InsertPoint(in[static_cast<size_t>(i)].x, in[static_cast<size_t>(i)].y))
                    return MERGE_FAILED;
            }
            dst.TakeFrom(work);
            return MERGE_POINTWISE;
        }
        if (!WritePoints(dst, out)) return MERGE_FAILED;
        return MERGE_LINEAR;
    } catch (const std::bad_alloc&) {
        return MERGE_FAILED;
    } catch (CMemoryException* e) {
        e->Delete();
        return MERGE_FAILED;
    }
}
