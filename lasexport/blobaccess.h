// Point access to curve blobs for the export's loops, which touch every
// point of every curve: the block is locked once for a whole pass instead
// of once per point.
#pragma once
#include "db/xybinary.h"

// Reads a blob's points and finds samples by depth with exactly the answers
// of CXYBinary::FindDepth. Depths asked for in ascending order (the order
// of a depth grid) cost a step along the curve instead of a search; a blob
// whose depths do not ascend, and a depth that several samples match, are
// answered by FindDepth itself.
//
// The blob must not change while a finder on it exists.
class CSampleFinder {
public:
    enum Op { opEqual, opLess, opGreater, opLessEqual, opGreaterEqual };

    explicit CSampleFinder(const CXYBinary& blob);
    ~CSampleFinder();
    CSampleFinder(const CSampleFinder&) = delete;
    CSampleFinder& operator=(const CSampleFinder&) = delete;

    int GetCount() const { return m_nCount; }
    // Depth and value of point i (0 <= i < GetCount()).
    double GetX(int i) const;
    double GetY(int i) const;

    // What FindDepth(dDepth, the operator's text) gives.
    int Find(double dDepth, Op op);

    // The sample that lies on dDepth, taken as any sample within
    // dTolerance of it: the nearest such sample (of two as near, the one
    // first in the blob), or -1 when there is none. nBelow is then the last
    // sample shallower than dDepth and nAbove the first deeper one (-1
    // where there is none); on a hit they are the neighbours just outside
    // the tolerance. Depths asked for in ascending order cost a step along
    // an ascending curve.
    int FindWithin(double dDepth, double dTolerance, int& nBelow, int& nAbove);

    static LPCSTR OpText(Op op);

private:
    // The first point that is not below dDepth (below: shallower and not
    // equal within the depth tolerance).
    int FirstNotBelow(double dDepth);

    const CXYBinary& m_blob;
    const BYTE* m_pData;
    int m_nCount;
    bool m_bAscending;
    int m_nCursor;        // FirstNotBelow of the last depth asked for
    double m_dLastDepth;  // that depth
    bool m_bHaveLast;
    // FindWithin's own: the first point not below the lower end of the
    // last depth's tolerance, and that end.
    int m_nWithinCursor;
    double m_dWithinFrom;
    bool m_bHaveWithin;
};

// Fills a blob with points appended in order: the blob's old points are
// dropped and a block for nPoints points is allocated at once. The blob's
// length counts the points added when the filler ends.
class CPointFiller {
public:
    CPointFiller(CXYBinary& blob, int nPoints);
    ~CPointFiller();
    CPointFiller(const CPointFiller&) = delete;
    CPointFiller& operator=(const CPointFiller&) = delete;

    // FALSE when the memory could not be had; the blob is then empty.
    BOOL IsReady() const { return m_pData != nullptr; }
    // Appends a point; FALSE when the block is full (or not ready).
    BOOL Add(double x, double y);

private:
    CXYBinary& m_blob;
    BYTE* m_pData;
    int m_nRoom;
    int m_nAdded;
};

// Drops the points whose depth or value is not a finite number. Returns
// the number of points dropped.
int DropNonFinitePoints(CXYBinary& blob);

// Puts the points in ascending depth order when they are not (points of
// equal depth keep their order). Returns TRUE when it moved any.
BOOL SortPointsByDepth(CXYBinary& blob);

// Makes the blob empty with a fresh block of one point's room, as a new
// blob has; FALSE when the memory could not be had (the blob is then
// empty and without a block).
BOOL ResetBlob(CXYBinary& blob);
