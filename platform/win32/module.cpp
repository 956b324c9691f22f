/*
 * Answers memory and module queries by parsing /proc/self/maps. ForEachMapping turns each line
 * into a MapEntry and passes it to a callback until the callback returns false. VirtualQuery walks
 * the map to find the mapping or gap that holds an address, and groups mappings into the module
 * run each one belongs to. GetModuleFileNameA and ImageNtHeader find the mapping that starts at a
 * module base and holds an ELF header. After FreezeMappings, every walk parses a static copy of
 * the map instead of the live file, until ThawMappings or a failed freeze.
 */
#include "win32/module.h"

#include "win32/errors.h"
#include "win32/procmaps.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace win32_detail {
namespace {

constexpr size_t kLineMax = 4096 + 256;
constexpr size_t kSnapshotMax = 1u << 20;

// The copy FreezeMappings makes; while g_frozen is set, ForEachMapping parses it in place of the
// live map.
char g_snapshot[kSnapshotMax];
size_t g_snapshotLen = 0;
bool g_frozen = false;

// Reads hex digits and leaves p on the first other character; false when none was read. "7f3a-"
// gives 0x7f3a, with p on '-'.
bool parseHex(const char*& p, const char* end, unsigned long long& v) {
    v = 0;
    const char* start = p;
    while (p < end) {
        char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        v = v * 16 + d;
        ++p;
    }
    return p != start;
}

// Decimal counterpart of parseHex, with the same false result when no digit was read.
bool parseDec(const char*& p, const char* end, unsigned long long& v) {
    v = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned>(*p++ - '0');
    return p != start;
}

bool skip(const char*& p, const char* end, char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

void skipBlanks(const char*& p, const char* end) {
    while (p < end && *p == ' ') ++p;
}

// "start-end perms offset major:minor inode   path"
bool parseLine(const char* p, const char* end, MapEntry& e) {
    // "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x" gives start 0x400000, end
    // 0x452000, read and exec, offset 0, inode 173521 and path "/usr/bin/x".
    unsigned long long start, stop, major, minor;
    if (!parseHex(p, end, start) || !skip(p, end, '-') || !parseHex(p, end, stop) || !skip(p, end, ' '))
        return false;
    // The permission letters are read by position; 's' in the fourth place marks a shared mapping.
    if (end - p < 4) return false;
    e.read = p[0] == 'r';
    e.write = p[1] == 'w';
    e.exec = p[2] == 'x';
    e.shared = p[3] == 's';
    p += 4;
    skipBlanks(p, end);
    if (!parseHex(p, end, e.offset)) return false;
    skipBlanks(p, end);
    if (!parseHex(p, end, major) || !skip(p, end, ':') || !parseHex(p, end, minor)) return false;
    skipBlanks(p, end);
    if (!parseDec(p, end, e.inode)) return false;
    skipBlanks(p, end);
    e.start = static_cast<uintptr_t>(start);
    e.end = static_cast<uintptr_t>(stop);
    // Major in the high 32 bits and minor in the low 32 bits: 08:02 gives (8 << 32) | 2, a number
    // used only to compare two mappings.
    e.dev = (major << 32) | minor;
    // The path is not terminated and points into the line being parsed; it is valid only during
    // the callback, and its length is 0 for an anonymous mapping.
    e.path = p;
    e.pathLen = static_cast<size_t>(end - p);
    return true;
}

int openMaps() {
    int fd;
    do {
        fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t readSome(int fd, char* buf, size_t n) {
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

// False only when the map cannot be opened; a callback that stops the walk early still gives true.
bool ForEachMapping(bool (*fn)(const MapEntry&, void*), void* ctx) {
    MapEntry e;
    if (g_frozen) {
        const char* p = g_snapshot;
        const char* end = g_snapshot + g_snapshotLen;
        while (p < end) {
            // The frozen copy is split at newlines; a last line without one is still parsed, and a
            // line that fails to parse is skipped.
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* lineEnd = nl ? nl : end;
            if (parseLine(p, lineEnd, e) && !fn(e, ctx)) return true;
            p = nl ? nl + 1 : end;
        }
        return true;
    }
    int fd = openMaps();
    if (fd < 0) return false;
    // Lines are gathered in 'line'; a line longer than it keeps its start
    // (the path is cut), which is enough for every use here.
    char chunk[4096];
    char line[kLineMax];
    size_t lineLen = 0;
    bool overflow = false;
    bool stop = false;
    for (;;) {
        ssize_t n = readSome(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        // A line can span two reads, so characters gather in line until a newline; those past its
        // capacity are dropped.
        for (ssize_t i = 0; i < n && !stop; ++i) {
            char c = chunk[i];
            if (c == '\n') {
                if (parseLine(line, line + lineLen, e) && !fn(e, ctx)) stop = true;
                lineLen = 0;
                overflow = false;
            } else if (lineLen < sizeof line) {
                line[lineLen++] = c;
            } else {
                overflow = true;
            }
        }
        if (stop) break;
    }
    (void)overflow;
    // A last line that has no newline is passed on unless the callback already stopped the walk.
    if (!stop && lineLen > 0 && parseLine(line, line + lineLen, e)) fn(e, ctx);
    ::close(fd);
    return true;
}

void FreezeMappings() {
    // The old snapshot is dropped first, so a failed freeze leaves walks reading the live map. A
    // map that fills the buffer exactly also counts as too large, because the size check comes
    // before the read that would find its end.
    g_frozen = false;
    int fd = openMaps();
    if (fd < 0) return;
    size_t len = 0;
    for (;;) {
        if (len == kSnapshotMax) {
            // Too large to copy: keep reading the live map instead.
            ::close(fd);
            return;
        }
        ssize_t n = readSome(fd, g_snapshot + len, kSnapshotMax - len);
        if (n < 0) {
            ::close(fd);
            return;
        }
        if (n == 0) break;
        len += static_cast<size_t>(n);
    }
    ::close(fd);
    g_snapshotLen = len;
    g_frozen = true;
}

void ThawMappings() { g_frozen = false; }

}  // namespace win32_detail

using win32_detail::ForEachMapping;
using win32_detail::MapEntry;

namespace {

constexpr uintptr_t kUserSpaceEnd = uintptr_t{1} << 47;

// Read once and cached on first use.
uintptr_t pageSize() {
    static uintptr_t size = 0;
    if (size == 0) size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The path is not terminated, so it is compared by length and then by bytes.
bool isNamed(const MapEntry& e, const char* name) {
    size_t n = std::strlen(name);
    return e.pathLen == n && std::memcmp(e.path, name, n) == 0;
}

// Entries such as "[heap]" fail this test: they have inode 0 and do not start with '/'.
bool isFileBacked(const MapEntry& e) { return e.inode != 0 && e.pathLen > 0 && e.path[0] == '/'; }

// r-xp gives PAGE_EXECUTE_READ, rwxp gives PAGE_EXECUTE_WRITECOPY and ---p gives PAGE_NOACCESS.
DWORD protectOf(const MapEntry& e) {
    if (!e.read && !e.write && !e.exec) return PAGE_NOACCESS;
    if (e.exec) return e.write ? (e.shared ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_WRITECOPY)
                               : (e.read ? PAGE_EXECUTE_READ : PAGE_EXECUTE);
    if (e.write) return e.shared ? PAGE_READWRITE : PAGE_READWRITE;
    return PAGE_READONLY;
}

// Walks the map and keeps, for the mapping being visited, the base of the
// module (or region) it belongs to: a module's mappings follow the one at
// file offset 0; the anonymous mapping right after them is its zero-filled
// data.
struct QueryState {
    uintptr_t addr;
    bool found = false;
    bool free = false;
    uintptr_t freeEnd = 0;
    MapEntry hit{};
    uintptr_t hitBase = 0;
    bool hitImage = false;

    uintptr_t runBase = 0;
    bool runIsImage = false;
    unsigned long long runDev = 0, runInode = 0;
    uintptr_t prevEnd = 0;
};

// A file-backed mapping extends the current run only when that run began at offset 0 and this
// mapping is the same device and inode at a nonzero offset. Otherwise it starts a run, which is an
// image run only when its offset is 0. Example: a library at 0x1000 (offset 0), then at 0x2000
// (offset 0x1000), then an anonymous mapping at 0x3000: an address of 0x3500 gets base 0x1000, as
// an image.
bool visitQuery(const MapEntry& e, void* ctx) {
    QueryState& q = *static_cast<QueryState*>(ctx);
    if (isFileBacked(e)) {
        if (!(q.runIsImage && e.dev == q.runDev && e.inode == q.runInode && e.offset != 0)) {
            q.runBase = e.start;
            q.runIsImage = e.offset == 0;
            q.runDev = e.dev;
            q.runInode = e.inode;
        }
    } else if (e.pathLen == 0 && q.runIsImage && e.start == q.prevEnd) {
        // zero-filled data of the module just before
    } else {
        q.runBase = e.start;
        q.runIsImage = isNamed(e, "[vdso]");
        q.runDev = q.runInode = 0;
    }
    q.prevEnd = e.end;
    // The map is in address order, so an address below this start lies in the gap before it; the
    // gap ends here.
    if (q.addr < e.start) {
        q.free = true;
        q.freeEnd = e.start;
        return false;
    }
    if (q.addr < e.end) {
        q.found = true;
        q.hit = e;
        q.hitBase = q.runBase;
        q.hitImage = q.runIsImage;
        return false;
    }
    // When the address lies past every mapping, neither found nor free is set, and VirtualQuery
    // reports it as free up to kUserSpaceEnd.
    return true;
}

// The mapping at a module's base. Its path is copied while the walk visits
// it (into path, when given: what the walk reads lives only as long as it
// runs); hit.path then points there, pathLen being the whole path's length
// even when the copy had to be cut.
struct ModuleState {
    uintptr_t base;
    char* path = nullptr;
    size_t pathSize = 0;
    bool found = false;
    MapEntry hit{};
};

// Only the mapping that starts exactly at base is examined. It is accepted when it is readable, at
// offset 0, and file-backed or the vdso. The walk goes on while mappings lie below base and stops
// at the first one at or past it.
bool visitModule(const MapEntry& e, void* ctx) {
    ModuleState& m = *static_cast<ModuleState*>(ctx);
    if (e.start == m.base) {
        if (e.read && e.offset == 0 && (isFileBacked(e) || isNamed(e, "[vdso]"))) {
            m.found = true;
            m.hit = e;
            m.hit.path = m.path;
            if (m.path != nullptr && m.pathSize > 0) {
                // With pathSize 8 and a 12-character path, 7 characters and the terminator are
                // copied, and pathLen stays 12.
                size_t n = e.pathLen < m.pathSize ? e.pathLen : m.pathSize - 1;
                std::memcpy(m.path, e.path, n);
                m.path[n] = '\0';
            }
        }
        return false;
    }
    return e.start < m.base;
}

// The ELF header at a module base, checked against the mapping that holds it;
// the mapping's path goes to path (pathSize characters with the terminator)
// when it is given.
const Elf64_Ehdr* moduleHeader(HMODULE hModule, MapEntry* mapping, char* path = nullptr, size_t pathSize = 0) {
    ModuleState m{reinterpret_cast<uintptr_t>(hModule), path, pathSize};
    if (hModule == nullptr || !ForEachMapping(visitModule, &m) || !m.found) return nullptr;
    // The header must fit inside that one mapping, and its magic and 64-bit class are checked
    // before any other field is read.
    size_t avail = m.hit.end - m.hit.start;
    if (avail < sizeof(Elf64_Ehdr)) return nullptr;
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(m.hit.start);
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return nullptr;
    if (mapping) *mapping = m.hit;
    return eh;
}

struct ImageBuffer {
    IMAGE_NT_HEADERS nt;
    IMAGE_SECTION_HEADER sections[64];
};
ImageBuffer g_image;
// A size that is a multiple of the alignment leaves no padding, so sections starts right after nt,
// where a reader of IMAGE_NT_HEADERS expects the section table.
static_assert(sizeof(IMAGE_NT_HEADERS) % alignof(IMAGE_SECTION_HEADER) == 0);

}  // namespace

// BaseAddress is the address rounded down to its page, and RegionSize runs from that page to the
// end of the mapping or gap. With 4096-byte pages, 0x1234 in 0x1000-0x5000 gives base 0x1000 and
// size 0x4000.
size_t VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, size_t dwLength) {
    uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
    if (lpBuffer == nullptr || dwLength < sizeof(MEMORY_BASIC_INFORMATION) || addr >= kUserSpaceEnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QueryState q;
    q.addr = addr;
    // A map that cannot be read is reported as ERROR_ACCESS_DENIED.
    if (!ForEachMapping(visitQuery, &q)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    uintptr_t page = addr & ~(pageSize() - 1);
    MEMORY_BASIC_INFORMATION& mbi = *lpBuffer;
    mbi.BaseAddress = reinterpret_cast<PVOID>(page);
    if (q.found) {
        DWORD protect = protectOf(q.hit);
        mbi.AllocationBase = reinterpret_cast<PVOID>(q.hitBase);
        mbi.AllocationProtect = protect;
        mbi.RegionSize = q.hit.end - page;
        // A mapping with no access is reported as reserved with Protect 0; any other mapping is
        // committed.
        mbi.State = protect == PAGE_NOACCESS ? MEM_RESERVE : MEM_COMMIT;
        mbi.Protect = protect == PAGE_NOACCESS ? 0 : protect;
        // An address in a module run is an image, another mapping with an inode is mapped, and
        // anything else is private.
        mbi.Type = q.hitImage ? MEM_IMAGE : (q.hit.inode != 0 ? MEM_MAPPED : MEM_PRIVATE);
    } else {
        mbi.AllocationBase = nullptr;
        mbi.AllocationProtect = 0;
        mbi.RegionSize = (q.free ? q.freeEnd : kUserSpaceEnd) - page;
        mbi.State = MEM_FREE;
        mbi.Protect = PAGE_NOACCESS;
        mbi.Type = 0;
    }
    return sizeof(MEMORY_BASIC_INFORMATION);
}

// A null module gives the executable's path from /proc/self/exe. Otherwise the path comes from the
// mapping at the module base. Success returns the length without the terminator. A path too long
// for the buffer is cut and terminated, and the call returns nSize with ERROR_INSUFFICIENT_BUFFER:
// with nSize 8 and a 12-character path, 7 characters and the terminator are stored and 8 is
// returned.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t len;
    if (hModule == nullptr) {
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
        // readlink neither terminates nor reports a cut, so a result that fills the buffer is
        // treated as a failure.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        len = static_cast<size_t>(n);
        std::memcpy(lpFilename, exe, len < nSize ? len : nSize - 1);
    } else {
        // The path is copied straight into the caller's buffer while the
        // map is read.
        MapEntry mapping;
        if (moduleHeader(hModule, &mapping, lpFilename, nSize) == nullptr) {
            lpFilename[0] = '\0';
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        len = mapping.pathLen;
    }
    if (len >= nSize) {
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    lpFilename[len] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(len);
}

PIMAGE_NT_HEADERS ImageNtHeader(PVOID Base) {
    MapEntry mapping;
    const Elf64_Ehdr* eh = moduleHeader(static_cast<HMODULE>(Base), &mapping);
    if (eh == nullptr) return nullptr;
    size_t avail = mapping.end - mapping.start;
    // The program header table must use the standard entry size and lie wholly inside the first
    // mapping; dividing instead of multiplying keeps the count check from overflowing.
    if (eh->e_phentsize != sizeof(Elf64_Phdr) || eh->e_phoff > avail ||
        eh->e_phnum > (avail - eh->e_phoff) / sizeof(Elf64_Phdr))
        return nullptr;
    auto* ph = reinterpret_cast<const Elf64_Phdr*>(mapping.start + eh->e_phoff);

    // g_image is overwritten by each call, and the pointer returned points into it.
    std::memset(&g_image, 0, sizeof g_image);
    g_image.nt.Signature = IMAGE_NT_SIGNATURE;
    g_image.nt.FileHeader.Machine = eh->e_machine;
    bool first = true;
    uintptr_t firstVaddr = 0;
    WORD count = 0;
    // Each PT_LOAD segment becomes one section, up to 64, placed relative to the first segment's
    // page-aligned address. A first p_vaddr of 0x400040 with 4096-byte pages gives 0x400000, so a
    // segment at 0x401000 gets 0x1000.
    for (unsigned i = 0; i < eh->e_phnum && count < 64; ++i) {
        if (ph[i].p_type != PT_LOAD) continue;
        if (first) {
            firstVaddr = ph[i].p_vaddr & ~(pageSize() - 1);
            first = false;
        }
        IMAGE_SECTION_HEADER& s = g_image.sections[count++];
        // Only 4 bytes of the name are written; the memset left the rest zero.
        std::memcpy(s.Name, "LOAD", 4);
        s.VirtualAddress = static_cast<DWORD>(ph[i].p_vaddr - firstVaddr);
        s.Misc.VirtualSize = static_cast<DWORD>(ph[i].p_memsz);
        s.SizeOfRawData = static_cast<DWORD>(ph[i].p_filesz);
        s.PointerToRawData = static_cast<DWORD>(ph[i].p_offset);
        s.Characteristics = ((ph[i].p_flags & PF_R) ? IMAGE_SCN_MEM_READ : 0) |
                            ((ph[i].p_flags & PF_W) ? IMAGE_SCN_MEM_WRITE : 0) |
                            ((ph[i].p_flags & PF_X) ? IMAGE_SCN_MEM_EXECUTE : 0);
    }
    g_image.nt.FileHeader.NumberOfSections = count;
    return &g_image.nt;
}
