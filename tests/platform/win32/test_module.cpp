// Module paths and memory regions from the process's memory map, with a
// small map and with one too large for the copy that the crash filter takes
// (it is then read again on every call).
#include "win32/module.h"
#include "win32/procmaps.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// In the sanitizer build, a read of the stack of a function that has
// returned is reported (it is not by default).
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

extern "C" const char __ehdr_start[];

namespace {

namespace fs = std::filesystem;

size_t MapSize() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().size();
}

// Pages mapped with alternating access, each a mapping of its own, until the
// memory map is larger than its crash-time copy (1 MiB) by half; unmapped
// when the object goes.
class ManyMappings {
public:
    ManyMappings() {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_size = 40000 * page;
        void* p = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        m_base = static_cast<char*>(p);
        for (size_t i = 0; i < m_size; i += 2 * page) mprotect(m_base + i, page, PROT_READ);
    }
    ~ManyMappings() {
        if (m_base) munmap(m_base, m_size);
    }
    char* base() const { return m_base; }

private:
    char* m_base = nullptr;
    size_t m_size = 0;
};

// The program file and the C library: each module's path as the system
// names it, from the module's base address.
void ExpectModulePaths() {
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &libc), 0);
    const struct {
        const void* base;
        std::string path;
    } modules[] = {
        {__ehdr_start, fs::read_symlink("/proc/self/exe").string()},
        {libc.dli_fbase, fs::canonical(libc.dli_fname).string()},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.path);
        char path[4096];
        DWORD n = GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(m.base)), path, sizeof path);
        EXPECT_EQ(n, m.path.size());
        EXPECT_EQ(std::string(path), m.path);
        // Cut to fit a smaller buffer.
        char shortPath[8];
        EXPECT_EQ(GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(m.base)), shortPath, sizeof shortPath),
                  sizeof shortPath);
        EXPECT_EQ(std::string(shortPath), m.path.substr(0, sizeof shortPath - 1));
    }
}

TEST(ModuleFileName, SmallMapReadLiveAndFrozen) {
    ASSERT_LT(MapSize(), 1u << 20);
    ExpectModulePaths();
    win32_detail::FreezeMappings();
    ExpectModulePaths();
    win32_detail::ThawMappings();
}

// The map is read again on every call, also while the crash filter has
// asked for a copy: the path still comes whole.
TEST(ModuleFileName, MapOfTensOfThousandsOfMappings) {
    ManyMappings many;
    ASSERT_NE(many.base(), nullptr);
    ASSERT_GT(MapSize(), 3u << 19);
    ExpectModulePaths();
    win32_detail::FreezeMappings();
    ExpectModulePaths();
    // A region among them is found too.
    MEMORY_BASIC_INFORMATION mbi;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(VirtualQuery(many.base() + 2 * page, &mbi, sizeof mbi), sizeof mbi);
    EXPECT_EQ(mbi.BaseAddress, many.base() + 2 * page);
    EXPECT_EQ(mbi.RegionSize, page);
    EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_READONLY));
    win32_detail::ThawMappings();
}

}  // namespace
