// The database layer's costs on an SQLite well database of its own (a
// temporary file with the project's schema):
//  - a 16 MB curve read through CDigitalCurveSet against a bare SQLGetData
//    loop on the same row;
//  - the peak memory of moving through 50 curves of 1,000,000 points each;
//  - opening a 100,000-well table with a name filter and sort and reading
//    one page of 11 wells, against reading every well;
//  - the peak memory of writing and of reading one 16 MB curve;
//  - a full forward pass over the 100,000 wells against a plain
//    forward-only read of the same rows.
// Each benchmark reports its ratio as a counter, measured in the same run;
// the two figures that have a bar are printed last, as "write peak / blob"
// and "full pass / raw".
//
// With VEXO_BENCH_PG=1 in the environment of the database test fixture
// (ODBCSYSINI, ODBCINI, VEXO_TEST_PG_UID, VEXO_TEST_PG_PWD, for instance
// through build/vexo-db-env while the fixture's server runs) the same
// benchmarks run on a private PostgreSQL database instead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchutil.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "db/wellset.h"

namespace {

using benchutil::kSqliteDriver;
using benchutil::ResetMemoryBaseline;
using benchutil::Seconds;
using benchutil::StatusKb;

constexpr size_t kCurvePoints = 1000000;
constexpr size_t kBlobBytes = 16u * 1024 * 1024;

// The figures that have a bar, printed after the run (negative: not run).
double g_writePeak = -1;
double g_fullPass = -1;

// One SQLite file per run, with the schema and the rows the benchmarks read.
class BenchDb {
public:
    static BenchDb& Get() {
        static BenchDb db;
        return db;
    }
    CDynaDatabase& Db() { return m_db; }
    const std::string& ConnectText() const { return m_connect; }

    void EnsureBlob() {
        if (m_bBlob) return;
        std::string bytes(kBlobBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
        InsertCurve("BLOB", "C16MB", bytes);
        m_bBlob = true;
    }

    void EnsureCurves() {
        if (m_bCurves) return;
        m_db.BeginTrans();
        for (int c = 0; c < 50; ++c) {
            std::string bytes(kCurvePoints * 16, '\0');
            for (size_t i = 0; i < kCurvePoints; ++i) {
                double x = 1000.0 + static_cast<double>(i) * 0.1, y = static_cast<double>(c * 1000 + (i % 977));
                std::memcpy(&bytes[i * 16], &x, 8);
                std::memcpy(&bytes[i * 16 + 8], &y, 8);
            }
            char id[16];
            std::snprintf(id, sizeof id, "C%02d", c);
            InsertCurve("MANY", id, bytes);
        }
        m_db.CommitTrans();
        m_bCurves = true;
    }

    void EnsureWells() {
        if (m_bWells) return;
        if (!m_pgName.empty()) {
            m_db.ExecuteSQL(
                "INSERT INTO HV_WELL (UWI, WELL_NAME, KB_ELEV, GROUND_ELEV, OPERATOR, COUNTRY) "
                "SELECT format('100/%s/W5', lpad(n::text, 6, '0')), format('Well %s', lpad(((n * 7919) % 100000)::text, "
                "6, '0')), n % 1000, n % 900, 'Operator ' || (n % 37), 'Canada' FROM generate_series(1, 100000) AS n");
            m_bWells = true;
            return;
        }
        m_db.ExecuteSQL(
            "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100000) "
            "INSERT INTO HV_WELL (UWI, WELL_NAME, KB_ELEV, GROUND_ELEV, OPERATOR, COUNTRY) "
            "SELECT printf('100/%06d/W5', n), printf('Well %06d', (n * 7919) % 100000), n % 1000, "
            "n % 900, 'Operator ' || (n % 37), 'Canada' FROM c");
        m_bWells = true;
    }

private:
    static std::string Env(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    std::string PgConnect(const std::string& database) const {
        // The password runs to the end of the connect text.
        std::string s = "ODBC;";
        if (!database.empty()) s += "Database=" + database + ";";
        return s + "UID=" + Env("VEXO_TEST_PG_UID") + ";PWD=" + Env("VEXO_TEST_PG_PWD");
    }

    BenchDb() {
        if (Env("VEXO_BENCH_PG") == "1") {
            m_pgName = "vexo_bench_" + std::to_string(getpid());
            CDatabase admin;
            admin.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnect("").c_str(), FALSE);
            admin.ExecuteSQL(("CREATE DATABASE " + m_pgName + " TEMPLATE vexo_template").c_str());
            m_connect = PgConnect(m_pgName);
            m_db.Open("VEXO_TEST_PG", FALSE, FALSE, m_connect.c_str(), FALSE);
            return;
        }
        m_dir = std::filesystem::temp_directory_path() / ("vexo-bench-odbc-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        std::string file = (m_dir / "bench.sqlite").string();
        m_connect = "ODBC;DRIVER=" + std::string(kSqliteDriver) + ";Database=" + file + ";Timeout=5000;";
        m_db.Open(nullptr, FALSE, FALSE, m_connect.c_str(), FALSE);
        for (const std::string& stmt : benchutil::SchemaStatements(std::string(VEXO_SOURCE_DIR) + "/db/schema/sqlite.sql"))
            m_db.ExecuteSQL(stmt.c_str());
    }
    ~BenchDb() {
        m_db.Close();
        if (!m_pgName.empty()) {
            try {
                CDatabase admin;
                admin.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnect("").c_str(), FALSE);
                admin.ExecuteSQL(("DROP DATABASE IF EXISTS " + m_pgName + " WITH (FORCE)").c_str());
            } catch (CException* e) {
                e->Delete();
            }
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    void InsertCurve(const char* uwi, const char* id, const std::string& bytes) {
        CDigitalCurveSet rs(&m_db);
        rs.m_strFilter = "1 = 0";
        rs.Open();
        rs.AddNew();
        rs.m_UWI = uwi;
        rs.m_ID = id;
        rs.m_DIGITS.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(::GlobalLock(rs.m_DIGITS.m_hData), bytes.data(), bytes.size());
        ::GlobalUnlock(rs.m_DIGITS.m_hData);
        rs.m_DIGITS.m_dwDataLength = static_cast<DWORD>(bytes.size());
        rs.Update();
    }

    std::filesystem::path m_dir;
    std::string m_pgName;
    std::string m_connect;
    CDynaDatabase m_db;
    bool m_bBlob = false, m_bCurves = false, m_bWells = false;
};

size_t ReadThroughRecordset(CDatabase& db) {
    CDigitalCurveSet rs;
    rs.m_pDatabase = &db;
    rs.m_strFilter = "UWI = 'BLOB' AND ID = 'C16MB'";
    rs.Open(CRecordset::snapshot);
    return rs.m_DIGITS.m_dwDataLength;
}

size_t ReadBare(CDatabase& db, std::vector<char>& buffer) {
    HSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, db.m_hdbc, &h);
    SQLRETURN rcExec =
        SQLExecDirect(h, (SQLCHAR*)"SELECT DIGITS FROM HV_DIGITAL_CURVE WHERE UWI = 'BLOB' AND ID = 'C16MB'", SQL_NTS);
    (void)rcExec;
    SQLFetch(h);
    size_t have = 0;
    for (;;) {
        if (buffer.size() < have + 1024 * 1024) buffer.resize(have + 1024 * 1024);
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(h, 1, SQL_C_BINARY, buffer.data() + have, 1024 * 1024, &ind);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
        if (rc == SQL_SUCCESS) {
            have += static_cast<size_t>(ind);
            break;
        }
        have += 1024 * 1024;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return have;
}

void BM_CurveBlob_Recordset(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureBlob();
    for (auto _ : state) benchmark::DoNotOptimize(ReadThroughRecordset(b.Db()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlobBytes);
}
BENCHMARK(BM_CurveBlob_Recordset)->Unit(benchmark::kMillisecond);

void BM_CurveBlob_BareSQLGetData(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureBlob();
    std::vector<char> buffer;
    for (auto _ : state) benchmark::DoNotOptimize(ReadBare(b.Db(), buffer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlobBytes);
}
BENCHMARK(BM_CurveBlob_BareSQLGetData)->Unit(benchmark::kMillisecond);

// Both ways alternately; the ratio recordset / bare (limit 1.5).
void BM_CurveBlob_Ratio(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureBlob();
    std::vector<char> buffer;
    double tRs = 0, tBare = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t a = ReadThroughRecordset(b.Db());
        auto t1 = std::chrono::steady_clock::now();
        size_t c = ReadBare(b.Db(), buffer);
        auto t2 = std::chrono::steady_clock::now();
        if (a != kBlobBytes || c != kBlobBytes) state.SkipWithError("wrong blob length");
        tRs += Seconds(t0, t1);
        tBare += Seconds(t1, t2);
    }
    state.counters["recordset_ms"] = tRs * 1000 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = tBare * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = tRs / tBare;
}
BENCHMARK(BM_CurveBlob_Ratio)->Unit(benchmark::kMillisecond)->Iterations(20);

// Moves through 50 curves of 1,000,000 points (16 MB each) and reports the
// growth of peak resident memory against one curve (limit 3).
void BM_MoveThroughCurves_PeakMemory(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureCurves();
    double worst = 0;
    for (auto _ : state) {
        // Hand freed memory (from filling the table) back to the system, so
        // that the reads cannot hide in it, and restart the peak there.
        long base = ResetMemoryBaseline();
        size_t points = 0;
        {
            CDigitalCurveSet rs;
            rs.m_pDatabase = &b.Db();
            rs.m_strFilter = "UWI = 'MANY'";
            rs.m_strSort = "ID";
            rs.Open(CRecordset::snapshot);
            for (; !rs.IsEOF(); rs.MoveNext()) points += static_cast<size_t>(rs.m_DIGITS.GetCount());
        }
        long peak = StatusKb("VmHWM:");
        if (points != 50 * kCurvePoints) state.SkipWithError("curves not read whole");
        double growth = static_cast<double>(peak - base) * 1024.0 / (kCurvePoints * 16.0);
        if (growth > worst) worst = growth;
    }
    state.counters["peak_growth_in_curves"] = worst;
}
BENCHMARK(BM_MoveThroughCurves_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory while one curve blob of 16 MB is written (AddNew,
// Update) and read back, as growth over the memory in use before each,
// divided by the blob's size: the blob itself counts, made before the
// write and filled by the read (limit 2.5 for the write).
void BM_CurveBlob_PeakMemory(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    std::string bytes(kBlobBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 11);
    double worstWrite = 0, worstRead = 0;
    int n = 0;
    for (auto _ : state) {
        char id[16];
        std::snprintf(id, sizeof id, "W%03d", n++);
        {
            CDigitalCurveSet rs(&b.Db());
            rs.m_strFilter = "1 = 0";
            rs.Open();
            rs.AddNew();
            rs.m_UWI = "PEAK";
            rs.m_ID = id;
            long base = ResetMemoryBaseline();
            rs.m_DIGITS.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            std::memcpy(::GlobalLock(rs.m_DIGITS.m_hData), bytes.data(), bytes.size());
            ::GlobalUnlock(rs.m_DIGITS.m_hData);
            rs.m_DIGITS.m_dwDataLength = static_cast<DWORD>(bytes.size());
            rs.Update();
            long peak = StatusKb("VmHWM:");
            worstWrite = std::max(worstWrite, static_cast<double>(peak - base) * 1024.0 / kBlobBytes);
        }
        {
            long base = ResetMemoryBaseline();
            CDigitalCurveSet rs(&b.Db());
            rs.m_strFilter = CString("UWI = 'PEAK' AND ID = '") + id + "'";
            rs.Open();
            long peak = StatusKb("VmHWM:");
            if (rs.m_DIGITS.m_dwDataLength != kBlobBytes) state.SkipWithError("blob not read whole");
            worstRead = std::max(worstRead, static_cast<double>(peak - base) * 1024.0 / kBlobBytes);
        }
        b.Db().ExecuteSQL("DELETE FROM HV_DIGITAL_CURVE WHERE UWI = 'PEAK'");
    }
    state.counters["write_peak_in_blobs"] = worstWrite;
    state.counters["read_peak_in_blobs"] = worstRead;
    g_writePeak = worstWrite;
}
BENCHMARK(BM_CurveBlob_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

size_t ReadWells(CDatabase& db, LPCSTR filter, LPCSTR sort, int nRows) {
    CWellSet rs;
    rs.m_pDatabase = &db;
    rs.m_strFilter = filter;
    rs.m_strSort = sort;
    rs.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    size_t n = 0;
    for (; !rs.IsEOF() && (nRows < 0 || static_cast<int>(n) < nRows); rs.MoveNext()) ++n;
    return n;
}

// One page of 11 wells after a name filter and sort, against all wells;
// the ratio page / all (limit 0.2).
void BM_WellPage_Ratio(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureWells();
    double tPage = 0, tAll = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t page = ReadWells(b.Db(), "WELL_NAME >= 'Well 050000'", "WELL_NAME", 11);
        auto t1 = std::chrono::steady_clock::now();
        size_t all = ReadWells(b.Db(), "", "", -1);
        auto t2 = std::chrono::steady_clock::now();
        if (page != 11 || all != 100000) state.SkipWithError("wrong row counts");
        tPage += Seconds(t0, t1);
        tAll += Seconds(t1, t2);
    }
    state.counters["page_ms"] = tPage * 1000 / static_cast<double>(state.iterations());
    state.counters["all_ms"] = tAll * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = tPage / tAll;
}
BENCHMARK(BM_WellPage_Ratio)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every row of a query read by a plain program: one forward-only statement,
// each column of each row fetched as text.
size_t RawPass(CDatabase& db, const CString& sql) {
    HSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, db.m_hdbc, &h);
    size_t n = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.GetString(), SQL_NTS))) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(h, &cols);
        char buf[4096];
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                SQLLEN ind = 0;
                while (SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind) == SQL_SUCCESS_WITH_INFO) {
                }
            }
            ++n;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return n;
}

// A full forward pass over the 100,000 wells through CWellSet, against a
// plain forward-only read of the same rows and columns (limit 3).
void BM_WellFullPass_Ratio(benchmark::State& state) {
    BenchDb& b = BenchDb::Get();
    b.EnsureWells();
    CString sql;
    {
        CWellSet probe(&b.Db());
        probe.m_strFilter = "1 = 0";
        probe.Open();
        sql = probe.GetSQL();
        sql = sql.Left(sql.Find(" WHERE "));
    }
    double tPass = 0, tRaw = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t pass = ReadWells(b.Db(), "", "", -1);
        auto t1 = std::chrono::steady_clock::now();
        size_t raw = RawPass(b.Db(), sql);
        auto t2 = std::chrono::steady_clock::now();
        if (pass != 100000 || raw != 100000) state.SkipWithError("wrong row counts");
        tPass += Seconds(t0, t1);
        tRaw += Seconds(t1, t2);
    }
    state.counters["pass_ms"] = tPass * 1000 / static_cast<double>(state.iterations());
    state.counters["raw_ms"] = tRaw * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = tPass / tRaw;
    g_fullPass = tPass / tRaw;
}
BENCHMARK(BM_WellFullPass_Ratio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The two figures with a bar, last.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_writePeak >= 0) std::printf("write peak / blob = %.2f\n", g_writePeak);
    if (g_fullPass >= 0) std::printf("full pass / raw = %.2f\n", g_fullPass);
    return 0;
}
