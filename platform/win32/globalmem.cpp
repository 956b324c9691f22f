#include "win32/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>

namespace {

// A handle points at one of these; the data lives in a separate allocation
// so that reallocation can move it while the handle stays the same.
struct Block {
    unsigned magic;
    unsigned lockCount;
    unsigned flags;
    size_t size;      // as allocated by the caller; what GlobalSize reports
    size_t capacity;  // bytes of storage behind data (at least size, at least 1)
    unsigned char* data;
    bool mapped;      // data is a mapping of its own, not heap storage
};

// Blocks of this size and more (a curve of 65,536 points) get storage
// mapped for them alone. Many large blocks kept in the heap make the heap
// give back and take again the memory that other large, short-lived
// allocations use (a database driver's buffers), and every page taken again
// costs a fault; a mapping leaves the heap as it was.
constexpr size_t kMappedSize = 1u << 20;

// Freed mappings are kept, a few and up to a bound, for the large blocks
// that follow (a curve read, merged and written is one large block after
// another): a page taken again from the system costs a fault each, which
// on some machines costs more than the work done on the page.
struct KeptMapping {
    unsigned char* data;
    size_t capacity;
};
constexpr size_t kKeptMappings = 6;
constexpr size_t kKeptBytes = 64u << 20;
std::vector<KeptMapping> g_kept;  // oldest first
size_t g_keptBytes = 0;

// Storage of at least n bytes: a kept mapping that fits without wasting
// more than the block itself, else a new one. With zeroInit its first n
// bytes are zeros: a new mapping starts zero-filled, a kept one is cleared.
unsigned char* mapStorage(size_t n, size_t& capacity, bool zeroInit) {
    size_t best = g_kept.size();
    for (size_t i = 0; i < g_kept.size(); ++i) {
        const size_t cap = g_kept[i].capacity;
        if (cap >= n && cap / 2 <= n && (best == g_kept.size() || cap < g_kept[best].capacity)) best = i;
    }
    if (best < g_kept.size()) {
        unsigned char* p = g_kept[best].data;
        capacity = g_kept[best].capacity;
        g_keptBytes -= capacity;
        g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(best));
        if (zeroInit) std::memset(p, 0, n);
        return p;
    }
    // Its pages are put in place at once: a large block is filled whole
    // (a curve read or resampled), and one fault per page costs several
    // times more than the system mapping them all in one go.
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    capacity = n;
    return static_cast<unsigned char*>(p);
}

void releaseStorage(Block* b) {
    if (!b->mapped) {
        std::free(b->data);
        return;
    }
    if (b->capacity > kKeptBytes) {
        ::munmap(b->data, b->capacity);
        return;
    }
    g_kept.push_back({b->data, b->capacity});
    g_keptBytes += b->capacity;
    while (g_kept.size() > kKeptMappings || g_keptBytes > kKeptBytes) {
        ::munmap(g_kept.front().data, g_kept.front().capacity);
        g_keptBytes -= g_kept.front().capacity;
        g_kept.erase(g_kept.begin());
    }
}

// New storage of cap bytes for b, its data moved there; nullptr when there
// is no memory (b unchanged).
unsigned char* resizeStorage(Block* b, size_t cap) {
    if (b->mapped) {
        void* p = ::mremap(b->data, b->capacity, cap, MREMAP_MAYMOVE);
        return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    return static_cast<unsigned char*>(std::realloc(b->data, cap));
}

constexpr unsigned kMagic = 0x474D454Du;

std::mutex g_mutex;
std::unordered_set<Block*> g_blocks;
int g_failCount = 0;

bool consumeFailure() {
    if (g_failCount > 0) {
        --g_failCount;
        return true;
    }
    return false;
}

Block* lookup(HGLOBAL h) {
    Block* b = static_cast<Block*>(h);
    if (b == nullptr || g_blocks.find(b) == g_blocks.end() || b->magic != kMagic)
        return nullptr;
    return b;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (consumeFailure()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Block* b = new (std::nothrow) Block{kMagic, 0, uFlags, dwBytes, dwBytes ? dwBytes : 1, nullptr, dwBytes >= kMappedSize};
    if (b == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Keep at least one byte so that a zero-size block still has an address.
    if (b->mapped)
        b->data = mapStorage(dwBytes, b->capacity, (uFlags & GMEM_ZEROINIT) != 0);
    else
        b->data = static_cast<unsigned char*>((uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1)
                                                                      : std::malloc(dwBytes ? dwBytes : 1));
    if (b->data == nullptr) {
        delete b;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    g_blocks.insert(b);
    return b;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (uFlags & GMEM_MODIFY) {
        b->flags = (b->flags & ~GMEM_MOVEABLE) | (uFlags & GMEM_MOVEABLE);
        return b;
    }
    if (dwBytes > b->size && consumeFailure()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (dwBytes <= b->capacity) {
        // Fits the storage the block already has: no new memory, no move.
        // Storage far larger than needed is given back.
        if (dwBytes < b->capacity / 4 && b->capacity > 4096 && b->lockCount == 0) {
            size_t cap = dwBytes ? dwBytes : 1;
            unsigned char* p = resizeStorage(b, cap);
            if (p != nullptr) {
                b->data = p;
                b->capacity = cap;
            }
        }
        if ((uFlags & GMEM_ZEROINIT) && dwBytes > b->size) std::memset(b->data + b->size, 0, dwBytes - b->size);
        b->size = dwBytes;
        return b;
    }
    // Growing past the storage moves the data; a locked block may move
    // only when the caller allows it.
    if (b->lockCount > 0 && !(uFlags & GMEM_MOVEABLE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The storage grows by half again at least, so that a block grown in
    // many small steps is copied a bounded number of times per byte; the
    // size the caller sees stays exactly what was asked for.
    size_t cap = b->capacity + b->capacity / 2;
    if (cap < dwBytes) cap = dwBytes;
    unsigned char* p = resizeStorage(b, cap);
    if (p == nullptr && cap > dwBytes) {
        cap = dwBytes;
        p = resizeStorage(b, cap);
    }
    if (p == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (uFlags & GMEM_ZEROINIT) std::memset(p + b->size, 0, dwBytes - b->size);
    b->data = p;
    b->capacity = cap;
    b->size = dwBytes;
    return b;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (b->lockCount < GMEM_LOCKCOUNT)
        ++b->lockCount;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (b->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --b->lockCount;
    if (b->lockCount == 0) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;  // no longer locked
    }
    return TRUE;
}

size_t GlobalSize(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

UINT GlobalFlags(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return b->lockCount & GMEM_LOCKCOUNT;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = lookup(hMem);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    if (b->lockCount > 0) {
        SetLastError(ERROR_LOCKED);
        return hMem;
    }
    g_blocks.erase(b);
    releaseStorage(b);
    b->magic = 0;
    delete b;
    return nullptr;
}

void GlobalFailNextAllocations(int nCount) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failCount = nCount;
}

size_t GlobalLiveBlocks() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_blocks.size();
}
