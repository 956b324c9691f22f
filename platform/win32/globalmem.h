// Movable global memory blocks addressed by handle, with lock counts.
#pragma once
#include "win32/windef.h"
#include "win32/errors.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes);
HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
size_t GlobalSize(HGLOBAL hMem);
UINT GlobalFlags(HGLOBAL hMem);
// NULL on success; the handle itself when the block cannot be freed
// (locked, or not a handle this allocator gave out).
HGLOBAL GlobalFree(HGLOBAL hMem);

// Test hook: the next nCount allocations (GlobalAlloc, or GlobalReAlloc that
// makes a block larger) fail as if the system were out of memory.
void GlobalFailNextAllocations(int nCount = 1);
// Number of live blocks; lets tests find leaked handles.
size_t GlobalLiveBlocks();
