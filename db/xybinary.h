// The samples of one curve as one block of movable global memory: 16-byte
// points, each a depth (X) and a value (Y) as little-endian doubles, no
// header, in ascending depth order. The value of the DIGITS column.
#pragma once
#include "afx/cstring.h"
#include "afx/longbinary.h"

// TRUE when a and b differ by less than 5e-11; the only notion of equal
// depths in the searches.
BOOL IsDoubleEqual(double a, double b);

class CXYBinary : public CLongBinary {
public:
    // An empty blob with a zero-filled block of 16 bytes (no block when that
    // allocation fails).
    CXYBinary();
    ~CXYBinary() override;

    // Duplicates the source's block (exactly its data length) and settings.
    // Raises CMemoryException when the block cannot be had; the target is
    // then left without a block and with length 0.
    CXYBinary& operator=(const CXYBinary& src);

    // Appends a point, growing the block by m_nGrowBy bytes when full; FALSE
    // (nothing changed) when it cannot grow, always so without a block.
    BOOL AddPoint(double x, double y);
    // Overwrites the point of equal depth, or inserts the point in depth
    // order into a block of exactly the new length; FALSE (nothing changed)
    // when there is no memory.
    BOOL InsertPoint(double x, double y);
    // Overwrites the point of equal depth; FALSE when there is none.
    BOOL ReplacePoint(double x, double y);
    // Binary search over ascending X (bOnX) or Y keys with an operator text
    // ("=", "<", ">", "<=", ">="); the index found, or -1.
    int FindPoint(double v, const CString& op, BOOL bOnX) const;
    int FindDepth(double depth, const CString& op) const { return FindPoint(depth, op, TRUE); }

    int GetCount() const { return static_cast<int>(m_dwDataLength / 16); }
    // 0.0 for an index out of range.
    double GetX(int i) const;
    double GetY(int i) const;

    // TRUE when no depth runs against the direction (equal neighbours pass).
    BOOL IsMonotonic(BOOL bIncreasing) const;
    // Reverses the points when the first two depths do not run the given way.
    void EnsureDirection(BOOL bIncreasing);
    // Frees the block: NULL when the blob is left without one, else the
    // handle that the system refused to free (the blob keeps it).
    HGLOBAL FreeData();
    // Frees the own block (unless it is hData) and takes hData (NULL for
    // none) with dwLength bytes of data in its place; the blob owns the
    // block from then on.
    void TakeBlock(HGLOBAL hData, DWORD dwLength);
    // Takes the block of `from` over without copying it (the own block is
    // freed); `from` is left without a block and with length 0.
    void TakeFrom(CXYBinary& from);

    int m_nGrowBy;

private:
    double GetField(int i, int nOffset) const;
};
