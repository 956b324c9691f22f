// The transfer archive's loader fed with damaged archives for a bounded
// time: archives written by the program, mutated by a seeded engine, loaded
// into an SQLite well database. Every load ends normally or with an archive
// or database exception; none crashes, none allocates beyond the archive's
// size, and the database keeps every table whatever the archives say.
//
// VEXO_FUZZ_SECONDS sets the time (20 seconds by default); a failure names
// the iteration, which the fixed seed repeats.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <new>
#include <random>

#include <sys/types.h>

#include "../platform/afx/tempdir.h"
#include "../support/mutator.h"
#include "transfer_fixture.h"

// The largest single allocation since the last reset, as asked of malloc,
// calloc, realloc, mmap and mremap by the program's code (linked with
// --wrap) and of the operators new below.
namespace {
std::atomic<size_t> g_largest{0};
void Note(size_t n) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}
}  // namespace

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t size);
void* __real_realloc(void* p, size_t n);
void* __wrap_malloc(size_t n) {
    Note(n);
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t size) {
    Note(n * size);
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, size_t n) {
    Note(n);
    return __real_realloc(p, n);
}
void* __real_mmap(void* addr, size_t n, int prot, int flags, int fd, off_t off);
void* __wrap_mmap(void* addr, size_t n, int prot, int flags, int fd, off_t off) {
    Note(n);
    return __real_mmap(addr, n, prot, flags, fd, off);
}
void* __real_mremap(void* old, size_t oldSize, size_t n, int flags, ...);
void* __wrap_mremap(void* old, size_t oldSize, size_t n, int flags, ...) {
    Note(n);
    return __real_mremap(old, oldSize, n, flags);
}
}

// The replacements pair with each other; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
    Note(n);
    if (void* p = __real_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    Note(n);
    return __real_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace transfertest;

namespace {

class TransferFuzz : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_priv.Create(m_db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_empty.sqlite"));
        ASSERT_TRUE(m_sql.Connect(SessionConnect(m_priv, Backend::SQLite))) << m_sql.LastError();
        // The file is thrown away after the test: no need to wait for the disk.
        m_db.ExecuteSQL("PRAGMA synchronous = OFF");
    }

    // Archives of one small well, as the program writes them: whole tables with
    // their delete statements, and the same in the mode that replaces rows.
    std::vector<std::string> Seeds() {
            CDatabase& db = m_db;
            dbtest::Session& sql = m_sql;
        const std::vector<std::string> tables = {"HV_WELL",          "HV_PROJECT",
                                                 "HV_LOG_TRACK",     "HV_LOG_LAYER",
                                                 "HV_DIRECTIONAL_SURVEY", "HV_DIRECTIONAL_SURVEY_POINT",
                                                 "HV_WORK_SCHEDULE", "HV_DIGITAL_CURVE_SCALE",
                                                 "HV_PERCENT_LAYER"};
        for (const std::string& t : tables) InsertSampleRows(db, Backend::SQLite, t, 2, sql.PrimaryKey(t));
        for (int i = 0; i < 3; ++i) {
            std::string id = "C" + std::to_string(i);
            db.ExecuteSQL(("INSERT INTO HV_DIGITAL_CURVE (UWI, ID, UNITS, NULL_VALUE, DIGITS) VALUES ('K0''q', '" + id +
                           "', 'API', -999.25, " + BlobLiteral(Points(static_cast<size_t>(i) * 20), Backend::SQLite) + ")")
                              .c_str());
            db.ExecuteSQL(("INSERT INTO HV_DIGITAL_CURVE_DIGIT (UWI, CURVE_ID, SEQ_NO, DIGITS) VALUES ('K0''q', '" + id +
                           "', 1, " + BlobLiteral(Points(5), Backend::SQLite) + ")")
                              .c_str());
        }
        std::vector<std::string> all = tables;
        all.push_back("HV_DIGITAL_CURVE");
        all.push_back("HV_DIGITAL_CURVE_DIGIT");
        std::vector<std::string> seeds;
        for (BOOL bInsert : {TRUE, FALSE}) {
            std::string path = Path("seed.bin");
            std::remove(path.c_str());
            ExportTables(db, path, all, bInsert);
            seeds.push_back(Slurp(path));
        }
        // The same without the version item that opens it: read with the
        // version the caller gives.
        size_t versionItem = 1 + std::strlen(kTransferVersionTag) + 1 + std::strlen(kTransferRowVersion);
        seeds.push_back(seeds[0].substr(versionItem));
        return seeds;
    }

    // Every well table empty again, in one transaction.
    void Clear() {
        m_db.BeginTrans();
        for (const auto& t : dbtest::kBoundColumns) m_db.ExecuteSQL((std::string("DELETE FROM ") + t.table).c_str());
        m_db.CommitTrans();
    }

    PrivateDatabase m_priv{Backend::SQLite};
    CDynaDatabase m_db;
    dbtest::Session m_sql;
};

// Values that length prefixes and counts fear, planted at random places.
void Plant(std::string& s, std::mt19937_64& rng) {
    static const std::string kValues[] = {
        std::string("\xFF\xFF\xFF", 3),
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7),
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\x80\0\0\0\0", 15),
        std::string("\xFF\xFE\xFF", 3),
        std::string("\xFF\xFF\xFF\xFF", 4),
        std::string("\0\0\0\x80", 4),
        std::string("\xFF\xFF", 2),
        std::string("\x07[TABLE]", 8),
        std::string("\x06" "UPDATE", 7),
        std::string("\x2B" "DELETE FROM HV_WELL WHERE UWI = 'K0''q' OR (", 44),
    };
    const std::string& v = kValues[std::uniform_int_distribution<size_t>(0, std::size(kValues) - 1)(rng)];
    size_t at = s.empty() ? 0 : std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
    if (rng() % 2)
        s.replace(at, std::min(v.size(), s.size() - at), v);
    else
        s.insert(at, v);
}

TEST_F(TransferFuzz, DamagedArchivesNeverCrashOverAllocateOrReachTheDatabaseAsSql) {
    std::vector<std::string> seeds = Seeds();
    ASSERT_EQ(seeds.size(), 3u);
    for (const std::string& s : seeds) {
        ASSERT_LT(s.size(), 48u * 1024) << "seeds stay small, so that one portion of a text read is no larger than they are";
        // Each seed loads as it is.
        Clear();
        Spit(Path("in.bin"), s);
        LoadResult r = LoadArchive(m_db, Path("in.bin"), kTransferRowVersion);
        ASSERT_FALSE(r.failed) << r.error;
    }

    double budget = 20.0;
    if (const char* env = std::getenv("VEXO_FUZZ_SECONDS")) budget = std::atof(env);
    fuzz::Mutator mutator(seeds, 20261213);
    std::mt19937_64 rng(77);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
    long iterations = 0, loaded = 0, refused = 0, database = 0;
    const size_t kSlack = 128 * 1024;  // the archive's own buffer and read portions
    while (std::chrono::steady_clock::now() < end) {
        std::string input = mutator.Next(64 * 1024);
        if (rng() % 3 == 0) Plant(input, rng);
        Spit(Path("in.bin"), input);
        Clear();
        g_largest = 0;
        LoadResult r;
        try {
            r = LoadArchive(m_db, Path("in.bin"), kTransferRowVersion);
        } catch (...) {
            FAIL() << "iteration " << iterations << ": an exception that is no framework exception";
        }
        size_t largest = g_largest.load();
        ASSERT_LE(largest, input.size() + kSlack) << "iteration " << iterations << " (" << input.size() << " bytes)";
        if (!r.failed)
            ++loaded;
        else if (r.archiveCause >= 0)
            ++refused;
        else if (r.kind == "CDBException")
            ++database;
        else
            FAIL() << "iteration " << iterations << ": " << r.kind << ": " << r.error;
        ++iterations;
    }
    RecordProperty("iterations", static_cast<int>(iterations));
    std::printf("%ld archives: %ld loaded, %ld refused as archives, %ld refused by the database\n", iterations,
                loaded, refused, database);
    EXPECT_GT(refused, 0);

    // Whatever the archives said, every table is still there.
    auto tables = m_sql.Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'HV\\_%' ESCAPE '\\'");
    ASSERT_TRUE(tables.has_value());
    EXPECT_EQ((*tables)[0][0].value_or(""), "12");
}

}  // namespace
