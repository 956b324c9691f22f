// Merging imported samples into a stored curve. The result is always the
// one that inserting the imported points one at a time with
// CXYBinary::InsertPoint gives (a depth within 5e-11 of a stored one
// replaces that point, depth and value; any other goes in depth order), but
// it is built in one linear pass instead of one block copy per point.
#pragma once
#include <functional>

#include "db/xybinary.h"

enum CURVE_MERGE_RESULT {
    MERGE_FAILED,     // no memory: the target is as it was
    MERGE_LINEAR,     // built in one pass
    MERGE_POINTWISE,  // depths too close together to decide in one pass: inserted point by point
};

// Called before each imported point is merged: its index and the count.
using CurveMergeProgress = std::function<void(int nPoint, int nCount)>;

// Merges every point of src, in src's order, into dst.
CURVE_MERGE_RESULT MergeCurve(CXYBinary& dst, const CXYBinary& src, const CurveMergeProgress& fnProgress = nullptr);
