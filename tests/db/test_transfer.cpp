// The table-transfer archive on SQLite and PostgreSQL: tables written by
// ExportTable and loaded back by the loader, the rows' schema gates and
// server kinds, the delete statements, and archives that are damaged or
// hostile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>

#include "../platform/afx/tempdir.h"
#include "afx/app.h"
#include "afx/afxtime.h"
#include "transfer_fixture.h"
#include "ui/testdriver.h"

using namespace transfertest;

namespace {

// The directory comes from the environment variable VEXO_TEST_DB_DIR; Create builds each SQLite
// database from the empty database file kept there.
std::string FixtureDir() { return odbctest::Env("VEXO_TEST_DB_DIR"); }

// The tables with a transfer row, in the order a well is written: the well
// first, so that the rows after it can belong to it.
const std::vector<std::string> kTables = {"HV_WELL",          "HV_PROJECT",           "HV_LOG_TRACK",
                                          "HV_LOG_LAYER",     "HV_DIGITAL_CURVE",     "HV_DIGITAL_CURVE_SCALE",
                                          "HV_DIGITAL_CURVE_DIGIT", "HV_DIRECTIONAL_SURVEY",
                                          "HV_DIRECTIONAL_SURVEY_POINT", "HV_WORK_SCHEDULE", "HV_PERCENT_LAYER"};

// One database on one driver, with a direct session beside the program's
// connection.
struct TestDb {
    // priv is built for the same backend, so the private database and the direct session always
    // use one driver; backend is declared first and is therefore set before priv.
    explicit TestDb(Backend b) : backend(b), priv(b) {}
    void Create() {
        // Both a file to copy and a template name are passed; PrivateDatabase decides which one
        // the backend uses. db is connected to the new database by this call.
        priv.Create(db, FixtureDir() + "/vexo_empty.sqlite", "vexo_template");
        // An ASSERT inside a void helper returns only from Create, so every caller wraps it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. The second session is opened only
        // after the database exists.
        ASSERT_TRUE(sql.Connect(SessionConnect(priv, backend))) << sql.LastError();
    }
    // Runs the statement through the program's own connection; the result is not checked, so a
    // failing setup statement shows up only in later counts.
    void Exec(const std::string& s) { db.ExecuteSQL(s.c_str()); }
    // fromWhere is the query's tail starting at FROM, for example "FROM HV_WELL WHERE UWI = 'W1'",
    // counted over the direct session.
    int Count(const std::string& fromWhere) { return CountRows(sql, fromWhere); }
    // One column of one row, or "<NULL>"/"<none>".
    std::string Value(const std::string& query) {
        // An error or an empty result becomes a marker text instead of a failure, so an EXPECT_EQ
        // on the value prints what went wrong.
        auto rows = sql.Query(query);
        if (!rows) return "<error: " + sql.LastError() + ">";
        if (rows->empty()) return "<none>";
        return (*rows)[0][0].value_or("<NULL>");
    }

    // The driver this database runs on; RunWithDoubles reads it to choose between binding doubles
    // and binding 17-digit texts.
    Backend backend;
    // Owns the created database; db and sql both connect to it.
    PrivateDatabase priv;
    // The program's connection: record sets, exports and loads go through it.
    CDynaDatabase db;
    // A separate session for reading back what the program wrote, independent of the record-set
    // code being checked.
    dbtest::Session sql;
};

// Accepts only "Y-M-D h:m:s" texts naming a calendar date after 1900 with hours 0 to 23. For
// example, "2019-02-29 00:00:00" fails because 2019 is not a leap year, while "2020-02-29
// 00:00:00" passes. A text with fewer than six fields is rejected at the sscanf.
bool IsRealDateText(const std::string& s) {
    int y, mo, d, h, mi, sec;
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6) return false;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February gets 29 in the table; the leap test then removes the 29th in other years. A year of
    // 1900 or earlier is never real here.
    if (y <= 1900 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
    return h < 24 && mi < 60 && sec < 60;
}

// Long values are cut for the failure trace. A 100-byte blob shows as its first 60 bytes followed
// by "... (100 bytes)".
std::string Shown(const std::optional<std::string>& v) {
    if (!v) return "<NULL>";
    return v->size() > 60 ? v->substr(0, 60) + "... (" + std::to_string(v->size()) + " bytes)" : *v;
}

// The rows of `table` in `to` are those of `from` as a transfer carries
// them: texts as they were (an empty text and NULL are one value to the
// program), numbers of equal value, dates that exist, curves with samples.
void ExpectTransferredRows(dbtest::Session& from, dbtest::Session& to, const std::string& table) {
    // Every failure below carries the table name, and the column trace adds the row, the column
    // and both values.
    SCOPED_TRACE(table);
    const dbtest::TableColumns* tc = nullptr;
    // The table's column list is found by name in kBoundColumns; callers pass only tables from
    // kTables.
    for (const auto& t : dbtest::kBoundColumns)
        if (table == t.table) tc = &t;
    auto columns = dbtest::ParseColumns(tc->columns);
    // Rows are paired by index, so both reads must return them in the same order. The sizes must
    // match before any column is compared.
    auto a = ReadTable(from, table), b = ReadTable(to, table);
    ASSERT_EQ(a.size(), b.size());
    for (size_t r = 0; r < a.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto& x = a[r][c];
            const auto& y = b[r][c];
            SCOPED_TRACE("row " + std::to_string(r) + " column " + columns[c].name + ": " + Shown(x) + " -> " + Shown(y));
            // The kind letter from the column list chooses the comparison. Numbers are compared as
            // parsed doubles, so "1" and "1.0" match, but NULL must stay NULL. For a date, only
            // the first 19 characters ("YYYY-MM-DD hh:mm:ss") must match, and a source date that
            // IsRealDateText rejects must arrive as NULL. An empty or NULL byte column must arrive
            // as NULL. Any other column is text, where NULL and "" are equal.
            switch (columns[c].kind) {
            case 'n':
                ASSERT_EQ(x.has_value(), y.has_value());
                if (x) {
                    EXPECT_EQ(std::strtod(x->c_str(), nullptr), std::strtod(y->c_str(), nullptr));
                }
                break;
            case 'd':
                if (x && IsRealDateText(*x)) {
                    ASSERT_TRUE(y.has_value());
                    EXPECT_EQ(y->substr(0, 19), x->substr(0, 19));
                } else {
                    EXPECT_FALSE(y.has_value());
                }
                break;
            case 'b':
                if (!x || x->empty()) {
                    EXPECT_FALSE(y.has_value());
                } else {
                    EXPECT_TRUE(y && *y == *x);
                }
                break;
            default:
                EXPECT_EQ(x.value_or(""), y.value_or(""));
            }
        }
    }
}

// --- round trips ---------------------------------------------------------------

TEST(TransferRoundTrip, EveryTableFromSqliteToPostgreSqlAndBack) {
    // The process id keeps concurrent runs from sharing archive files.
    std::string dir = ::testing::TempDir() + "vexo-transfer-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // Three databases: the SQLite source, the PostgreSQL copy, and a second SQLite database that
    // receives the copy of the copy.
    TestDb sqlite(Backend::SQLite), pg(Backend::PostgreSQL), back(Backend::SQLite);
    ASSERT_NO_FATAL_FAILURE(sqlite.Create());
    ASSERT_NO_FATAL_FAILURE(pg.Create());
    ASSERT_NO_FATAL_FAILURE(back.Create());
    // Four rows per table; each table's primary key, read over the direct session, is handed to
    // InsertSampleRows.
    for (const std::string& t : kTables)
        ASSERT_NO_FATAL_FAILURE(InsertSampleRows(sqlite.db, Backend::SQLite, t, 4, sqlite.sql.PrimaryKey(t)));

    // Writes every table of kTables in its listed order into one archive, so the wells come before
    // the rows that belong to them.
    ExportTables(sqlite.db, dir + "/a.bin", kTables);
    LoadResult toPg = LoadArchive(pg.db, dir + "/a.bin");
    ASSERT_FALSE(toPg.failed) << toPg.error;
    // Four rows per table fit in one record, so there is one record for each of the 11 tables and
    // 4 × 11 = 44 rows in all.
    EXPECT_EQ(toPg.records, static_cast<int>(kTables.size()));
    EXPECT_EQ(toPg.rows, static_cast<long>(4 * kTables.size()));

    // The second leg exports from PostgreSQL, so values must survive that server's storage as well
    // as the archive.
    ExportTables(pg.db, dir + "/b.bin", kTables);
    LoadResult toSqlite = LoadArchive(back.db, dir + "/b.bin");
    ASSERT_FALSE(toSqlite.failed) << toSqlite.error;

    // Both copies are compared with the original SQLite rows, so a loss on either leg shows up as
    // a difference from the source.
    for (const std::string& t : kTables) {
        ExpectTransferredRows(sqlite.sql, pg.sql, t);
        ExpectTransferredRows(sqlite.sql, back.sql, t);
    }
    std::filesystem::remove_all(dir);
}

// --- exact doubles ---------------------------------------------------------------

// Doubles made for the test: random bit patterns, one in four a subnormal
// and one in four a normal below 1e-281 (where SQLite reads a decimal text
// less exactly than the C library), with 1e300 and the range's ends among
// them.
std::vector<double> GeneratedDoubles(size_t n, uint64_t seed) {
    // Six fixed values open the list: 1e300, the most negative finite double, the smallest
    // subnormal, the smallest normal, negative zero and a 17-digit value. Because of them, the
    // first generated slot is index 6, a small normal.
    std::vector<double> v = {1e300, -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(), -0.0, 1234.5678901234567};
    // A fixed seed per round makes every run produce the same doubles, so a failing value can be
    // reproduced.
    std::mt19937_64 g(seed);
    while (v.size() < n) {
        uint64_t bits = g();
        // In slots whose index is a multiple of 4, the mask keeps the sign bit and the 52 fraction
        // bits and clears the exponent field, which gives a subnormal (or a signed zero when the
        // fraction is zero).
        if (v.size() % 4 == 0) bits &= 0x800FFFFFFFFFFFFFull;
        // In slots with index 2 mod 4, the exponent field is set to 1 to 90, which gives normal
        // numbers of the very smallest exponents with a random sign and fraction.
        if (v.size() % 4 == 2) bits = (bits & 0x800FFFFFFFFFFFFFull) | ((1 + g() % 90) << 52);  // below 1e-281
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Only slots 1 and 3 mod 4 can produce infinity or NaN. Such a draw is skipped without
        // growing the vector, so the same slot kind is drawn again.
        if (std::isfinite(d)) v.push_back(d);
    }
    return v;
}

// One row of the model: its text keys, its numeric keys (values one unit in
// the last place apart, which 15 digits do not tell apart), and a double or
// NULL for every other numeric column of the table.
struct ModelRow {
    // Text key columns with their values; every row made by MakeModel has at least one, so
    // KeyWhere never starts with " AND ".
    std::vector<std::pair<std::string, std::string>> textKeys;
    // Numeric key columns. Their values are bound as parameters, never written as text, so keys
    // one unit in the last place apart stay distinct.
    std::vector<std::pair<std::string, double>> numberKeys;
    // Every non-key numeric column of the table; an empty optional means the column must be NULL.
    std::vector<std::pair<std::string, std::optional<double>>> numbers;
};

// One table of the model and the rows it must hold, in the order they are inserted.
struct ModelTable {
    std::string name;
    std::vector<ModelRow> rows;
};

// Runs sql with its "?" bound to the doubles so that the database gets each
// exactly (SQLite: as a double; PostgreSQL: as 17 digits, which the server
// reads exactly). A query returns its first column of its first row.
std::optional<long long> RunWithDoubles(TestDb& t, std::string sql, std::vector<double> values) {
    // The statement is allocated on the program's connection handle, so the check reads through
    // the same ODBC connection that the loads used.
    HSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, t.db.m_hdbc, &h);
    // The text buffers and indicators are sized once before binding. The driver keeps their
    // addresses until SQLExecDirect, so neither vector may grow afterwards.
    std::vector<std::array<char, 40>> texts(values.size());
    std::vector<SQLLEN> inds(values.size());
    const bool lite = t.backend == Backend::SQLite;
    if (!lite) {
        // Each "?" is wrapped as "CAST(? AS DOUBLE PRECISION)" so the server parses the bound text
        // as a double. The search resumes after the inserted cast, so the "?" inside it is not
        // wrapped again.
        for (size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at + 28))
            sql.replace(at, 1, "CAST(? AS DOUBLE PRECISION)");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
        if (lite) {
            // SQLite receives the binary double itself, with no decimal text in between.
            SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &values[i], 0, &inds[i]);
        } else {
            // "%.17g" is enough to give every double back exactly. For example, 0.3 prints as
            // 0.29999999999999999 and the next double as 0.30000000000000004.
            std::snprintf(texts[i].data(), texts[i].size(), "%.17g", values[i]);
            // The length serves both as the buffer length and as the indicator, so the driver
            // reads exactly the printed characters.
            inds[i] = static_cast<SQLLEN>(std::strlen(texts[i].data()));
            SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, texts[i].data(), inds[i], &inds[i]);
        }
    }
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    // EXPECT rather than ASSERT, so a failed statement is recorded and the handle is still freed
    // below.
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql;
    std::optional<long long> out;
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    SQLSMALLINT cols = 0;
    SQLNumResultCols(h, &cols);
    // Only column 1 of the first row is read, as a 64-bit integer. INSERT and UPDATE have no
    // result columns, so out stays empty; a COUNT(*) yields its count.
    if (SQL_SUCCEEDED(rc) && cols > 0 && SQL_SUCCEEDED(SQLFetch(h)) && SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SBIGINT, &v, 0, &ind)))
        out = v;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return out;
}

// Builds the row's key condition, for example "UWI = 'W1' AND CURVE_ID = 'GR' AND TOP_DEPTH = ?
// AND BOTTOM_DEPTH = ?". Text keys are quoted with SqlQuote. Numeric keys are appended to params,
// after anything the caller already placed there, so the order of the placeholders and of the
// values stays the same.
std::string KeyWhere(const ModelRow& row, std::vector<double>& params) {
    std::string where;
    for (const auto& [c, v] : row.textKeys) where += (where.empty() ? "" : " AND ") + c + " = " + std::string(SqlQuote(v.c_str()));
    for (const auto& [c, d] : row.numberKeys) {
        where += " AND " + c + " = ?";
        params.push_back(d);
    }
    return where;
}

// Writes the model's rows into an empty database, every double exactly.
void InsertModel(TestDb& t, const std::vector<ModelTable>& model) {
    // Rows go in table by table in model order, so the wells exist before the curve scales and
    // survey points that name W1.
    for (const ModelTable& table : model) {
        for (const ModelRow& row : table.rows) {
            std::string names, marks;
            std::vector<double> params;
            // The column list and the "?" marks are built in the same order as params: text keys
            // as quoted literals, then numeric keys, then the non-NULL numbers.
            for (const auto& [c, v] : row.textKeys) {
                names += (names.empty() ? "" : ", ") + c;
                marks += (marks.empty() ? "" : ", ") + std::string(SqlQuote(v.c_str()));
            }
            for (const auto& [c, d] : row.numberKeys) {
                names += ", " + c;
                marks += ", ?";
                params.push_back(d);
            }
            for (const auto& [c, d] : row.numbers) {
                // NULL columns are left out of the column list rather than bound.
                if (!d) continue;
                names += ", " + c;
                marks += ", ?";
                params.push_back(*d);
            }
            // The result is ignored; a failed INSERT is still reported by the EXPECT inside
            // RunWithDoubles.
            RunWithDoubles(t, "INSERT INTO " + table.name + " (" + names + ") VALUES (" + marks + ")", params);
        }
    }
}

// The database holds the model's rows, and no others, with every double
// exactly as the model has it (compared by the database itself).
void ExpectModel(TestDb& t, const std::vector<ModelTable>& model, const char* stage) {
    // The stage names which leg of the round trip a failure belongs to.
    SCOPED_TRACE(stage);
    for (const ModelTable& table : model) {
        // The exact row count per table shows that no row was lost and none was duplicated, for
        // example by keys merging.
        EXPECT_EQ(t.Count("FROM " + table.name), static_cast<int>(table.rows.size())) << table.name;
        for (const ModelRow& row : table.rows) {
            std::vector<double> keyParams;
            std::string where = KeyWhere(row, keyParams);
            // Exactly one row must match all the keys. For the curve scales this proves that
            // BOTTOM_DEPTH 0.3 and the next double still form two different rows.
            EXPECT_EQ(RunWithDoubles(t, "SELECT COUNT(*) FROM " + table.name + " WHERE " + where, keyParams), 1)
                << table.name << " " << where;
            // Each number is checked by the database's own equality against the bound exact
            // double, or with IS NULL, so no decimal rounding on the client can hide a difference.
            for (const auto& [c, d] : row.numbers) {
                std::vector<double> params = keyParams;
                std::string test = " AND " + c + (d ? " = ?" : " IS NULL");
                if (d) params.push_back(*d);
                // Text for the failure message only; it has no part in the comparison.
                char shown[40] = "NULL";
                if (d) std::snprintf(shown, sizeof shown, "%.17g", *d);
                EXPECT_EQ(RunWithDoubles(t, "SELECT COUNT(*) FROM " + table.name + " WHERE " + where + test, params), 1)
                    << table.name << "." << c << " = " << shown << " where " << where;
            }
        }
    }
}

// Three wells, two curve-scale rows whose bottom depths are 0.3 and the
// double after it, and survey points whose measured depths are one unit in
// the last place apart; every other numeric column a generated double (some
// NULL). Generation `round` gives the non-key columns other values.
std::vector<ModelTable> MakeModel(int round) {
    // The seed depends on round, so two generations give the non-key columns different values. The
    // keys do not depend on round, which lets UpdateModel find the rows of generation 0.
    std::vector<double> values = GeneratedDoubles(400, 1000 + static_cast<uint64_t>(round));
    size_t next = 0;
    // next is shared by every call, so each column of each row gets its own value, in the order
    // the tables are built. Every value whose position is 10 mod 11 (10, 21, 32, …) becomes NULL
    // instead.
    auto numbers = [&](const std::string& table, const std::vector<std::string>& skip) {
        std::vector<std::pair<std::string, std::optional<double>>> out;
        for (const auto& t : dbtest::kBoundColumns) {
            if (table != t.table) continue;
            for (const auto& c : dbtest::ParseColumns(t.columns)) {
                // Only numeric columns take part, and the table's numeric keys are skipped because
                // their values are fixed below.
                if (c.kind != 'n' || std::find(skip.begin(), skip.end(), c.name) != skip.end()) continue;
                std::optional<double> v;
                if (next % 11 != 10) v = values[next % values.size()];
                ++next;
                out.emplace_back(c.name, v);
            }
        }
        return out;
    };
    std::vector<ModelTable> model(3);
    model[0].name = "HV_WELL";
    // Three wells whose only key is UWI.
    for (const char* uwi : {"W1", "W2", "W3"}) {
        ModelRow r;
        r.textKeys = {{"UWI", uwi}};
        r.numbers = numbers("HV_WELL", {});
        model[0].rows.push_back(r);
    }
    // The first well's KB_ELEV as the issue names it.
    for (auto& [c, v] : model[0].rows[0].numbers)
        if (c == "KB_ELEV") v = 1234.5678901234567 + round;
    model[1].name = "HV_DIGITAL_CURVE_SCALE";
    // Two rows that differ only in BOTTOM_DEPTH, by one unit in the last place. Both print as 0.3
    // with 15 digits, so a 15-digit transfer would give them the same key.
    for (double bottom : {0.3, std::nextafter(0.3, 1.0)}) {
        ModelRow r;
        r.textKeys = {{"UWI", "W1"}, {"CURVE_ID", "GR"}};
        r.numberKeys = {{"TOP_DEPTH", 0.1}, {"BOTTOM_DEPTH", bottom}};
        r.numbers = numbers("HV_DIGITAL_CURVE_SCALE", {"TOP_DEPTH", "BOTTOM_DEPTH"});
        model[1].rows.push_back(r);
    }
    model[2].name = "HV_DIRECTIONAL_SURVEY_POINT";
    double md = 1234.5678901234567;
    // Four measured depths, each the next double above the one before, starting at
    // 1234.5678901234567.
    for (int i = 0; i < 4; ++i, md = std::nextafter(md, 2000.0)) {
        ModelRow r;
        r.textKeys = {{"UWI", "W1"}, {"DIR_SURVEY_ID", "S"}};
        r.numberKeys = {{"MEASURED_DEPTH", md}};
        r.numbers = numbers("HV_DIRECTIONAL_SURVEY_POINT", {"MEASURED_DEPTH"});
        model[2].rows.push_back(r);
    }
    return model;
}

// Sets the source's non-key columns to another generation's values.
void UpdateModel(TestDb& t, const std::vector<ModelTable>& model) {
    // Every non-key number is set, NULL ones as a literal NULL, so the row ends up exactly like
    // the new generation.
    for (const ModelTable& table : model) {
        for (const ModelRow& row : table.rows) {
            std::string sets;
            std::vector<double> params;
            for (const auto& [c, d] : row.numbers) {
                sets += (sets.empty() ? "" : ", ") + c + (d ? " = ?" : " = NULL");
                if (d) params.push_back(*d);
            }
            // KeyWhere appends the key values after the SET values, matching the order of the "?"
            // marks in "UPDATE … SET … WHERE …".
            std::string where = KeyWhere(row, params);
            RunWithDoubles(t, "UPDATE " + table.name + " SET " + sets + " WHERE " + where, params);
        }
    }
}

TEST(TransferRoundTrip, DoublesBeyondFifteenDigitsTravelExactlyInInsertAndUpdateArchives) {
    std::string dir = ::testing::TempDir() + "vexo-exact-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    TestDb sqlite(Backend::SQLite), pg(Backend::PostgreSQL), back(Backend::SQLite);
    ASSERT_NO_FATAL_FAILURE(sqlite.Create());
    ASSERT_NO_FATAL_FAILURE(pg.Create());
    ASSERT_NO_FATAL_FAILURE(back.Create());
    // The three tables that MakeModel fills.
    const std::vector<std::string> tables = {"HV_WELL", "HV_DIGITAL_CURVE_SCALE", "HV_DIRECTIONAL_SURVEY_POINT"};

    std::vector<ModelTable> first = MakeModel(0);
    InsertModel(sqlite, first);
    // The source is checked first, so a failure here is not mistaken for a transfer failure.
    ASSERT_NO_FATAL_FAILURE(ExpectModel(sqlite, first, "the source"));

    // INSERT archives: SQLite -> PostgreSQL -> SQLite.
    ExportTables(sqlite.db, dir + "/a.bin", tables, TRUE);
    LoadResult r = LoadArchive(pg.db, dir + "/a.bin");
    ASSERT_FALSE(r.failed) << r.error;
    ExpectModel(pg, first, "INSERT archive into PostgreSQL");
    ExportTables(pg.db, dir + "/b.bin", tables, TRUE);
    r = LoadArchive(back.db, dir + "/b.bin");
    ASSERT_FALSE(r.failed) << r.error;
    ExpectModel(back, first, "INSERT archive back into SQLite");

    // UPDATE archives of other values over the rows loaded: each row
    // replaces the one with its key, no other.
    std::vector<ModelTable> second = MakeModel(1);
    UpdateModel(sqlite, second);
    // FALSE gives UPDATE records, which the load applies over the generation-0 rows already in
    // PostgreSQL and then in the second SQLite database. The row counts in ExpectModel show that
    // no row was added.
    ExportTables(sqlite.db, dir + "/c.bin", tables, FALSE);
    r = LoadArchive(pg.db, dir + "/c.bin");
    ASSERT_FALSE(r.failed) << r.error;
    ExpectModel(pg, second, "UPDATE archive into PostgreSQL");
    ExportTables(pg.db, dir + "/d.bin", tables, FALSE);
    r = LoadArchive(back.db, dir + "/d.bin");
    ASSERT_FALSE(r.failed) << r.error;
    ExpectModel(back, second, "UPDATE archive back into SQLite");
    std::filesystem::remove_all(dir);
}

// --- one driver at a time --------------------------------------------------------

class TransferTest : public TempDirTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        // TempDirTest provides Path() inside a temporary directory. The profile file is placed
        // there, so settings written by SetSetting stay within this test.
        TempDirTest::SetUp();
        m_app.m_pszProfileName = _tcsdup(Path("HALVERON32.INI").c_str());
        // Message boxes are captured instead of shown; later checks read them through
        // uitest::MessageBoxes.
        uitest::Install();
        ASSERT_NO_FATAL_FAILURE(m_t.Create());
        // Each test writes and reads this one archive file.
        m_path = Path("archive.bin");
    }
    void SetSetting(const char* section, const char* key, const char* value) {
        // The write must succeed, otherwise the setting the test depends on would be missing.
        ASSERT_TRUE(m_app.WriteProfileString(section, key, value));
    }
    // The server kind read during export and load. With "SYBASE" or "ORACLE", curves and their IDs
    // are treated differently, as the curve tests below show.
    void SetServer(const char* server) { SetSetting("Data Transfer Parameters", "Database Server", server); }
    // version and loadedUWI are passed on unchanged; null means the caller supplies neither.
    LoadResult Load(const char* version = nullptr, const char* loadedUWI = nullptr) {
        return LoadArchive(m_t.db, m_path, version, loadedUWI);
    }
    std::string Value(const std::string& query) { return m_t.Value(query); }
    int Count(const std::string& fromWhere) { return m_t.Count(fromWhere); }
    // Inserts a curve with UNITS 'API' and then sets its DIGITS through BlobLiteral in the current
    // backend's syntax. With null set, DIGITS stays unset. The UPDATE matches by ID alone, so it
    // sets every curve with that ID.
    void InsertCurve(const std::string& uwi, const std::string& id, const std::string& bytes, bool null = false) {
        m_t.Exec("INSERT INTO HV_DIGITAL_CURVE (UWI, ID, UNITS) VALUES (" + std::string(SqlQuote(uwi.c_str())) + ", " +
                 std::string(SqlQuote(id.c_str())) + ", 'API')");
        if (!null)
            m_t.Exec("UPDATE HV_DIGITAL_CURVE SET DIGITS = " + BlobLiteral(bytes, GetParam()) + " WHERE ID = " +
                     std::string(SqlQuote(id.c_str())));
    }

    // Declared before m_t, so the application object exists before the database is created in
    // SetUp.
    CWinApp m_app{"VEXO"};
    // Initialised from the backend the instantiation runs with.
    TestDb m_t{GetParam()};
    std::string m_path;
};

// Every TEST_P runs once on SQLite and once on PostgreSQL, with BackendName naming each run.
INSTANTIATE_TEST_SUITE_P(Drivers, TransferTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         odbctest::BackendName);

// Archive items as a reader sees them.
struct Reader {
    // Declared before ar, because ar is built from &file and members are constructed in
    // declaration order.
    CFile file;
    CArchive ar;
    explicit Reader(const std::string& path) : file(path.c_str(), CFile::modeRead), ar(&file, CArchive::load) {}
    // Reads one CString item as the loader would and returns its characters.
    std::string Text() {
        CString s;
        ar >> s;
        return s.str();
    }
    WORD Word() {
        WORD w = 0;
        ar >> w;
        return w;
    }
    DWORD Dword() {
        DWORD d = 0;
        ar >> d;
        return d;
    }
    // Reads n raw bytes and expects all of them to be present; zero reads nothing.
    std::string Bytes(size_t n) {
        std::string s(n, '\0');
        if (n) {
            EXPECT_EQ(ar.Read(s.data(), static_cast<UINT>(n)), n);
        }
        return s;
    }
    // True when the archive has no byte left, which shows that the last item read ended the file.
    bool AtEnd() { return ArchiveBytesLeft(ar) == 0; }
};

// The five items that open a record: the table tag, the table name, the delete statement or
// marker, the mode, and the row count as a WORD, which limits a record to 65535 rows.
void WriteHeader(CArchive& ar, const char* table, const std::string& del, const char* mode, WORD n) {
    ar << CString(kTransferTableTag) << CString(table) << CString(del) << CString(mode) << n;
}

// Each text becomes one CString item, the form in which a row's text columns travel.
void WriteTexts(CArchive& ar, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) ar << CString(t);
}

// --- the record that ExportTable writes --------------------------------------------

TEST_P(TransferTest, ExportTableWritesTheRecordForm) {
    // Three wells, so that the row count and the progress text can be checked.
    m_t.Exec("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES ('W1', 'One'), ('W2', 'Two'), ('W3', 'Three')");
    RECT rc{0, 0, 100, 20};
    CStatic status;
    // A hidden static control receives the progress text that ExportTable shows.
    ASSERT_TRUE(status.CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0));
    WriteArchive(m_path, [&](CArchive& ar) {
        // A filter that matches nothing still writes a full record with a count of 0, and the set
        // is closed when the call returns.
        CWellSet none(&m_t.db);
        none.m_strFilter = "UWI = 'nobody'";
        EXPECT_TRUE(none.ExportTable(ar, TRUE, nullptr));
        EXPECT_FALSE(none.IsOpen());
        CWellSet all(&m_t.db);
        // Sorting by UWI fixes the row order W1, W2, W3 that the reader expects below.
        all.m_strSort = "UWI";
        EXPECT_TRUE(all.ExportTable(ar, FALSE, &status));
    });
    CString shown;
    status.GetWindowText(shown);
    // The status shows the count of the last row written.
    EXPECT_EQ(shown, "Record [3]...");
    {
        // A loading archive: nothing read or written, the status emptied.
        Reader loading(m_path);
        CWellSet set(&m_t.db);
        // Export into a loading archive returns FALSE without opening the set and clears the
        // status. The reader still finds the first item, so nothing was consumed.
        EXPECT_FALSE(set.ExportTable(loading.ar, TRUE, &status));
        EXPECT_FALSE(set.IsOpen());
        status.GetWindowText(shown);
        EXPECT_TRUE(shown.IsEmpty());
        EXPECT_EQ(loading.Text(), "[VERSION]");
    }

    Reader in(m_path);
    // Only one version pair precedes the two records, although two sets exported into this
    // archive.
    EXPECT_EQ(in.Text(), "[VERSION]");
    EXPECT_EQ(in.Text(), kTransferRowVersion);
    // An empty set: the five items and no row.
    EXPECT_EQ(in.Text(), "[TABLE]");
    EXPECT_EQ(in.Text(), "HV_WELL");
    // With bInsert TRUE, the delete statement is built from the filter, so loading removes exactly
    // the rows the record replaces.
    EXPECT_EQ(in.Text(), "DELETE FROM HV_WELL WHERE UWI = 'nobody'");
    EXPECT_EQ(in.Text(), "INSERT");
    EXPECT_EQ(in.Word(), 0);
    // Without bInsert: the markers, then the rows.
    EXPECT_EQ(in.Text(), "[TABLE]");
    EXPECT_EQ(in.Text(), "HV_WELL");
    // With bInsert FALSE, the markers "DELETE" and "UPDATE" take the place of a statement.
    EXPECT_EQ(in.Text(), "DELETE");
    EXPECT_EQ(in.Text(), "UPDATE");
    EXPECT_EQ(in.Word(), 3);
    for (const char* uwi : {"W1", "W2", "W3"}) {
        EXPECT_EQ(in.Text(), uwi);
        // Skips items 2 to 20, so that WELL_NAME, item 21, is read next.
        for (int i = 1; i < 20; ++i) in.Text();  // STORAGE_UNITS to WELL_NO
        EXPECT_EQ(in.Text(), uwi == std::string("W1") ? "One" : uwi == std::string("W2") ? "Two" : "Three");
        // The rest of the 78 columns: texts, four dates among them.
        for (int i = 22; i <= 78; ++i) {
            // Dates travel as 16 raw bytes, the size of a TIMESTAMP_STRUCT, and not as text items.
            if (i == 25 || i == 27 || i == 39 || i == 51)
                in.Bytes(16);
            else
                in.Text();
        }
    }
    // No byte follows the last well.
    EXPECT_TRUE(in.AtEnd());
}

// A set over a table named with its owner.
class COwnedWellSet : public CWellSet {
public:
    COwnedWellSet(CDatabase* db, const char* owner) : CWellSet(db), m_owner(owner) {}
    // The set's query names an owner-qualified table, which ExportTable must reduce to the bare
    // name.
    CString GetDefaultSQL() override { return m_owner + ".HV_WELL"; }
    CString m_owner;
};

TEST_P(TransferTest, AnOwnerPrefixIsLeftOutOfTheRecord) {
    m_t.Exec("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES ('W1', 'One')");
    WriteArchive(m_path, [&](CArchive& ar) {
        // "main" and "public" are the default schema names of SQLite and PostgreSQL, so the
        // qualified query still finds HV_WELL.
        COwnedWellSet set(&m_t.db, GetParam() == Backend::SQLite ? "main" : "public");
        set.m_strFilter = "UWI = 'W1'";
        EXPECT_TRUE(set.ExportTable(ar, TRUE, nullptr));
    });
    Reader in(m_path);
    // Skips the version pair.
    in.Text();
    in.Text();
    EXPECT_EQ(in.Text(), "[TABLE]");
    EXPECT_EQ(in.Text(), "HV_WELL");
    EXPECT_EQ(in.Text(), "DELETE FROM HV_WELL WHERE UWI = 'W1'");
    // And the record loads.
    LoadResult r = Load();
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(Count("FROM HV_WELL"), 1);
}

TEST_P(TransferTest, ExportTableRefusesWhatNoLoaderCouldTakeAndWritesNothing) {
    // Two wells and one set-up row, so that every case has rows it could export.
    m_t.Exec("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES ('W1', 'One'), ('W2', 'Two')");
    m_t.Exec("INSERT INTO HV_SYSTEM_SETUP (HVDM_VERSION_NO) VALUES ('12.0.0.0')");
    // One export attempt: how to make the set, the bInsert flag, and whether a record must be
    // written.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CExtRecordset>()> make;
        BOOL bInsert;
        BOOL written;
    } cases[] = {
        {"a filter with LIKE",
         [&] {
             auto s = std::make_unique<CWellSet>(&m_t.db);
             s->m_strFilter = "UWI LIKE 'W%'";
             return s;
         },
         TRUE, FALSE},
        {"a filter with a subquery",
         [&] {
             auto s = std::make_unique<CWellSet>(&m_t.db);
             s->m_strFilter = "UWI IN (SELECT UWI FROM HV_WELL)";
             return s;
         },
         TRUE, FALSE},
        {"the same filter when no statement is carried",
         [&] {
             auto s = std::make_unique<CWellSet>(&m_t.db);
             s->m_strFilter = "UWI LIKE 'W%'";
             return s;
         },
         FALSE, TRUE},
        {"a table without a transfer row", [&] { return std::make_unique<CSystemSetupSet>(&m_t.db); }, TRUE, FALSE},
    };
    // Each case starts from a missing file and from the message-box count before the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file makes Slurp see only what this case wrote.
        std::filesystem::remove(m_path);
        size_t boxes = uitest::MessageBoxes().size();
        // Starting at TRUE makes a call that never ran count as a refusal that failed to happen.
        BOOL result = TRUE;
        WriteArchive(m_path, [&](CArchive& ar) { result = c.make()->ExportTable(ar, c.bInsert, nullptr); });
        EXPECT_EQ(result, c.written);
        // A refused export leaves the archive empty: not even the version pair is written.
        EXPECT_EQ(Slurp(m_path).empty(), !c.written);
        // A refusal shows exactly one box, a warning; a written record shows none.
        EXPECT_EQ(uitest::MessageBoxes().size(), boxes + (c.written ? 0 : 1));
        if (!c.written) {
            EXPECT_EQ(uitest::MessageBoxes().back().nType & MB_ICONMASK, UINT(MB_ICONWARNING));
        }
    }
}

TEST_P(TransferTest, AFailedExportTakesItsPartOffTheArchive) {
    // With "SYBASE", the export reads each curve's samples from HV_DIGITAL_CURVE_DIGIT, so
    // dropping that table makes the curve export fail.
    SetServer("SYBASE");
    m_t.Exec("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES ('W1', 'One')");
    InsertCurve("W1", "GR", Points(10));
    // The chunk table is gone: reading a curve's chunks fails.
    m_t.Exec("DROP TABLE HV_DIGITAL_CURVE_DIGIT");
    BOOL wells = FALSE, curves = TRUE;
    WriteArchive(m_path, [&](CArchive& ar) {
        CWellSet w(&m_t.db);
        wells = w.ExportTable(ar, TRUE, nullptr);
        CDigitalCurveSet c(&m_t.db);
        curves = c.ExportTable(ar, TRUE, nullptr);
    });
    // The well record was written before the curve export failed.
    EXPECT_TRUE(wells);
    EXPECT_FALSE(curves);
    ASSERT_FALSE(uitest::MessageBoxes().empty());
    EXPECT_EQ(uitest::MessageBoxes().back().nType & MB_ICONMASK, UINT(MB_ICONWARNING));
    // What is left is the well's record, whole: it loads.
    m_t.Exec("DELETE FROM HV_WELL");
    LoadResult r = Load();
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(Count("FROM HV_WELL"), 1);
}

// --- delete statements -------------------------------------------------------------

TEST_P(TransferTest, DeleteStatementOfEveryCase) {
    // These three tables are created here for the cases below.
    m_t.Exec("CREATE TABLE HV_RTF_ANNOTATION (UWI VARCHAR(255), ID VARCHAR(255))");
    m_t.Exec("CREATE TABLE HV_PERCENT_FILL (LOG_ID VARCHAR(255), ID VARCHAR(255))");
    m_t.Exec("CREATE TABLE HV_LITH_CARB_TEXTURE (ID VARCHAR(255))");
    // Restores the same rows before every case, because the cases run their delete statements. All
    // of it runs in one transaction.
    auto fill = [&] {
        m_t.db.BeginTrans();
        for (const char* t : {"HV_DIGITAL_CURVE", "HV_DIRECTIONAL_SURVEY", "HV_DIRECTIONAL_SURVEY_POINT",
                              "HV_PERCENT_LAYER", "HV_RTF_ANNOTATION", "HV_PERCENT_FILL", "HV_LITH_CARB_TEXTURE",
                              "HV_WELL"})
            m_t.Exec(std::string("DELETE FROM ") + t);
        // A UWI with a quote checks that quotes are doubled, and a second well shows that a
        // statement touches only its own well.
        m_t.Exec("INSERT INTO HV_WELL (UWI) VALUES ('O''Hara'), ('Other')");
        m_t.Exec("INSERT INTO HV_DIGITAL_CURVE (UWI, ID) VALUES ('O''Hara', 'GR'), ('Other', 'GR')");
        // 41 surveys of one well, one of another.
        for (int i = 1; i <= 41; ++i)
            m_t.Exec("INSERT INTO HV_DIRECTIONAL_SURVEY (UWI, ID) VALUES ('O''Hara', 'S''" + std::to_string(i) + "')");
        // The survey of 'Other' shares the ID S'1 with one of O'Hara's, so a statement keyed only
        // on the survey ID would delete both.
        m_t.Exec("INSERT INTO HV_DIRECTIONAL_SURVEY (UWI, ID) VALUES ('Other', 'S''1')");
        m_t.Exec("INSERT INTO HV_DIRECTIONAL_SURVEY_POINT (UWI, DIR_SURVEY_ID, MEASURED_DEPTH) VALUES "
                 "('O''Hara', 'S''1', 10), ('Other', 'S''1', 10)");
        m_t.Exec("INSERT INTO HV_PERCENT_LAYER (UWI, ID, TOP_DEPTH) VALUES ('O''Hara', 'P', 1), ('Other', 'P', 1)");
        m_t.Exec("INSERT INTO HV_RTF_ANNOTATION (UWI, ID) VALUES ('O''Hara', 'A'), ('Other', 'A')");
        m_t.Exec("INSERT INTO HV_PERCENT_FILL (LOG_ID, ID) VALUES ('L''1', 'F'), ('L2', 'F')");
        m_t.Exec("INSERT INTO HV_LITH_CARB_TEXTURE (ID) VALUES ('T1'), ('T2')");
        m_t.db.CommitTrans();
    };
    // Every survey of the well, in the order the set reads them.
    std::string all41 = "DELETE FROM HV_DIRECTIONAL_SURVEY  WHERE UWI = 'O''Hara' AND ((";
    // One delete statement to build: the set's table name as given, which may be an alias, in
    // lower case or owner-qualified; its filter; the keys; the exact statement expected; and the
    // rows left once it has run.
    struct Case {
        const char* table;
        const char* filter;
        const char* deleteUWI;
        const char* deleteLogID;
        std::string statement;
        const char* remaining;  // count query after the statement ran; NULL: not run
        // Rows that remain when the count query runs after the statement.
        int left;
    } cases[] = {
        {"HV_DIGITAL_CURVE", "UWI = 'O''Hara'", "", "", "DELETE FROM HV_DIGITAL_CURVE WHERE UWI = 'O''Hara'",
         "FROM HV_DIGITAL_CURVE", 1},
        {"HV_ANNOTATION", "UWI = 'O''Hara'", "", "", "DELETE FROM HV_RTF_ANNOTATION WHERE UWI = 'O''Hara'",
         "FROM HV_RTF_ANNOTATION", 1},
        {"HV_RTF_ANNOTATION", "", "", "", "DELETE FROM HV_RTF_ANNOTATION", "FROM HV_RTF_ANNOTATION", 0},
        {"HV_DIRECTIONAL_SURVEY", "", "O'Hara", "", all41, "FROM HV_DIRECTIONAL_SURVEY", 1},
        {"HV_DIRECTIONAL_SURVEY", "", "Nobody", "", "DELETE FROM HV_DIRECTIONAL_SURVEY  WHERE UWI = ''",
         "FROM HV_DIRECTIONAL_SURVEY", 42},
        {"HV_DIRECTIONAL_SURVEY", "", "", "", "", nullptr, 0},
        {"HV_DIRECTIONAL_SURVEY_POINT", "UWI = 'Other'", "O'Hara", "",
         "DELETE FROM HV_DIRECTIONAL_SURVEY_POINT  WHERE UWI = 'O''Hara'", "FROM HV_DIRECTIONAL_SURVEY_POINT", 1},
        {"HV_DIRECTIONAL_SURVEY_POINT", "", "", "", "DELETE FROM HV_DIRECTIONAL_SURVEY_POINT  WHERE UWI = ''",
         "FROM HV_DIRECTIONAL_SURVEY_POINT", 2},
        {"HV_PERCENT_LAYER", "", "O'Hara", "", "DELETE FROM HV_PERCENT_LAYER  WHERE UWI = 'O''Hara'",
         "FROM HV_PERCENT_LAYER", 1},
        {"HV_PERCENT_LAYER", "", "Nobody", "", "DELETE FROM HV_PERCENT_LAYER  WHERE UWI = ''", "FROM HV_PERCENT_LAYER",
         2},
        {"HV_PERCENT_LAYER", "", "", "", "", nullptr, 0},
        {"HV_PERCENT_FILL", "", "", "L'1", "DELETE FROM HV_PERCENT_FILL  WHERE LOG_ID = 'L''1'", "FROM HV_PERCENT_FILL",
         1},
        {"hv_lith_carb_tex", "ID = 'T1'", "", "", "DELETE FROM HV_LITH_CARB_TEXTURE WHERE ID = 'T1'",
         "FROM HV_LITH_CARB_TEXTURE", 1},
        {"OWNER.HV_WELL", "UWI = 'O''Hara'", "", "", "DELETE FROM HV_WELL WHERE UWI = 'O''Hara'", "FROM HV_WELL", 1},
        {"HV_WELL", "", "", "", "DELETE FROM HV_WELL", "FROM HV_WELL", 0},
        {"HV_CHOICE_LIST", "", "", "", "[RETAIN]", nullptr, 0},
        {"hv_symbol", "", "", "", "[RETAIN]", nullptr, 0},
        {"HV_SYMBOL_REFERENCE", "ID = 'x'", "", "", "[RETAIN]", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.deleteUWI);
        fill();
        // A plain CExtRecordset configured by hand, so only BuildDeleteSQL's handling of these
        // members is exercised.
        CExtRecordset set(&m_t.db);
        set.m_strTableName = c.table;
        set.m_strFilter = c.filter;
        set.m_strDeleteUWI = c.deleteUWI;
        set.m_strDeleteLogID = c.deleteLogID;
        // The key check lets every key text through as it is: the quote
        // reaches the statement, doubled.
        CString key(c.deleteUWI);
        // SanitizeKey with TRUE returns every key of these cases unchanged, quotes included, and
        // the quote appears doubled only in the statement.
        set.SanitizeKey(key, TRUE);
        EXPECT_EQ(key, c.deleteUWI);
        CString sql = set.BuildDeleteSQL();
        // The order of the 41 survey IDs depends on the driver. So the check covers the start of
        // the statement, each ID found once, 41 terms in all, and the closing "'))".
        if (c.statement == all41) {
            // The surveys come in the order of the driver's keys: each one
            // once, joined by OR, closed.
            ASSERT_EQ(sql.Left(static_cast<int>(all41.size())).str(), all41);
            for (int i = 1; i <= 41; ++i)
                EXPECT_NE(sql.Find(("(ID = 'S''" + std::to_string(i) + "')").c_str()), -1) << i;
            int terms = 0;
            // Counts the "(ID = " occurrences from each match onward.
            for (int at = sql.Find("(ID = "); at >= 0; at = sql.Find("(ID = ", at + 1)) ++terms;
            EXPECT_EQ(terms, 41);
            EXPECT_EQ(sql.Right(3), "'))");
        } else {
            EXPECT_EQ(sql.str(), c.statement);
        }
        // Cases that expect "" or "[RETAIN]" are not SQL and are not run.
        if (c.remaining == nullptr) continue;
        // Running the statement shows what it removes; for example, the HV_DIGITAL_CURVE case
        // leaves only the curve of 'Other'.
        m_t.Exec(sql.str());
        EXPECT_EQ(Count(c.remaining), c.left);
    }
}

// --- the curve row by kind of server -------------------------------------------------

TEST_P(TransferTest, SybaseSamplesTravelJoinedAndComeBackAsChunkRows) {
    SetServer("SYBASE");
    // 30100 / 16 gives 1881 points and 30100 % 16 gives 4 extra bytes; the ASSERT checks that the
    // total is 30100.
    std::string samples = Points(30100 / 16) + std::string(30100 % 16, '\x5A');
    ASSERT_EQ(samples.size(), 30100u);
    // Curve GR keeps DIGITS NULL, and its samples are stored as two chunk rows of 30000 and 100
    // bytes.
    InsertCurve("W1", "GR", "", true);
    m_t.Exec("INSERT INTO HV_DIGITAL_CURVE_DIGIT (UWI, CURVE_ID, SEQ_NO, DIGITS) VALUES ('W1', 'GR', 1, " +
             BlobLiteral(samples.substr(0, 30000), GetParam()) + "), ('W1', 'GR', 2, " +
             BlobLiteral(samples.substr(30000), GetParam()) + ")");
    // A curve of the import: samples in DIGITS, no chunk rows.
    InsertCurve("W1", "SP", Points(7));
    WriteArchive(m_path, [&](CArchive& ar) {
        CDigitalCurveSet set(&m_t.db);
        set.m_strSort = "ID";
        EXPECT_TRUE(set.ExportTable(ar, TRUE, nullptr));
    });
    {
        Reader in(m_path);
        // The six items: version tag, version, table tag, table name, statement and mode.
        for (int i = 0; i < 6; ++i) in.Text();  // version, header
        EXPECT_EQ(in.Word(), 2);
        for (const char* id : {"GR", "SP"}) {
            EXPECT_EQ(in.Text(), "W1");
            EXPECT_EQ(in.Text(), id);
            for (int i = 0; i < 4; ++i) in.Text();
            std::string expected = id == std::string("GR") ? samples : Points(7);
            // Each curve's samples travel as a DWORD byte count followed by that many bytes. For
            // GR these are both chunks joined together, 30100 bytes.
            EXPECT_EQ(in.Dword(), expected.size());
            EXPECT_EQ(in.Bytes(expected.size()), expected);
        }
        EXPECT_TRUE(in.AtEnd());
    }
    // Loading replaces the curves' chunk rows, stale ones included.
    m_t.Exec("DELETE FROM HV_DIGITAL_CURVE");
    m_t.Exec("UPDATE HV_DIGITAL_CURVE_DIGIT SET DIGITS = " + BlobLiteral("stale", GetParam()));
    m_t.Exec("INSERT INTO HV_DIGITAL_CURVE_DIGIT (UWI, CURVE_ID, SEQ_NO, DIGITS) VALUES ('W1', 'GR', 3, " +
             BlobLiteral("old", GetParam()) + ")");
    LoadResult r = Load();
    ASSERT_FALSE(r.failed) << r.error;
    // After loading, both curves keep DIGITS NULL and their samples live only in chunk rows.
    EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE WHERE DIGITS IS NULL"), 2);
    auto chunks = m_t.sql.Query("SELECT CURVE_ID, SEQ_NO, DIGITS FROM HV_DIGITAL_CURVE_DIGIT ORDER BY CURVE_ID, SEQ_NO");
    ASSERT_TRUE(chunks.has_value());
    // Exactly three chunks: GR split again at 30000 bytes into SEQ_NO 1 and 2, and SP's seven
    // points in one chunk. The extra SEQ_NO 3 is gone.
    ASSERT_EQ(chunks->size(), 3u);
    EXPECT_EQ((*chunks)[0][0].value_or(""), "GR");
    EXPECT_EQ(std::atoi((*chunks)[0][1]->c_str()), 1);
    EXPECT_EQ((*chunks)[0][2].value_or(""), samples.substr(0, 30000));
    EXPECT_EQ(std::atoi((*chunks)[1][1]->c_str()), 2);
    EXPECT_EQ((*chunks)[1][2].value_or(""), samples.substr(30000));
    EXPECT_EQ((*chunks)[2][0].value_or(""), "SP");
    EXPECT_EQ((*chunks)[2][2].value_or(""), Points(7));
}

TEST_P(TransferTest, AServerKindOtherThanTheThreeCarriesSamplesInDigits) {
    // Kinds compare exactly: "sybase" is not "SYBASE".
    for (const char* server : {"MICROSOFT JET", "sybase", "INFORMIX", ""}) {
        SCOPED_TRACE(server);
        SetServer(server);
        // Each round starts without curves, so the export holds only this round's curve.
        m_t.Exec("DELETE FROM HV_DIGITAL_CURVE");
        InsertCurve("W1", "gr", Points(3));
        ExportTables(m_t.db, m_path, {"HV_DIGITAL_CURVE"});
        // DIGITS is cleared before the load, so finding the points afterwards proves the load
        // wrote them.
        m_t.Exec("UPDATE HV_DIGITAL_CURVE SET DIGITS = NULL");
        LoadResult r = Load();
        ASSERT_FALSE(r.failed) << r.error;
        EXPECT_EQ(Value("SELECT DIGITS FROM HV_DIGITAL_CURVE WHERE UWI = 'W1' AND ID = 'gr'"), Points(3));
        EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE_DIGIT"), 0);
    }
}

TEST_P(TransferTest, SybaseChunkWriteFailureLeavesNoCurveWithoutSamples) {
    SetServer("SYBASE");
    InsertCurve("W1", "GR", Points(5));
    // Exported while the chunk table still exists; the table is dropped only before the load.
    ExportTables(m_t.db, m_path, {"HV_DIGITAL_CURVE"});
    m_t.Exec("DELETE FROM HV_DIGITAL_CURVE");
    m_t.Exec("DROP TABLE HV_DIGITAL_CURVE_DIGIT");
    LoadResult r = Load();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.kind, "CDBException");
    // The error names the position of the failing row within its record.
    EXPECT_NE(r.error.find("row 1 of 1"), std::string::npos) << r.error;
    // The curve row that was written without its chunks does not remain.
    EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE"), 0);
}

TEST_P(TransferTest, ChunkOperationsShowDatabaseErrorsAndReportFailure) {
    CDigitalCurveSet set(&m_t.db);
    // The chunk rows are keyed by the set's UWI and ID, so both are set before writing.
    set.m_UWI = "W1";
    set.m_ID = "GR";
    odbctest::SetBytes(set.m_chunkDigits, Points(2));
    // Writes the two points as chunk rows; the count of one row is for these two points.
    EXPECT_TRUE(set.WriteDigitChunks());
    EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE_DIGIT WHERE UWI = 'W1' AND CURVE_ID = 'GR'"), 1);
    EXPECT_TRUE(set.ReadDigitChunks());
    EXPECT_EQ(odbctest::GetBytes(set.m_chunkDigits), Points(2));

    // With the table gone, both calls return FALSE and each shows one task-modal error box with a
    // message.
    m_t.Exec("DROP TABLE HV_DIGITAL_CURVE_DIGIT");
    size_t boxes = uitest::MessageBoxes().size();
    EXPECT_FALSE(set.ReadDigitChunks());
    EXPECT_FALSE(set.WriteDigitChunks());
    ASSERT_EQ(uitest::MessageBoxes().size(), boxes + 2);
    for (size_t i = boxes; i < boxes + 2; ++i) {
        const auto& box = uitest::MessageBoxes()[i];
        EXPECT_EQ(box.nType & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_TRUE(box.nType & MB_TASKMODAL);
        EXPECT_FALSE(box.text.IsEmpty());
    }
}

TEST_P(TransferTest, OracleCurveIDsAreMadeUniqueAndBelongToTheLoadedWell) {
    SetServer("ORACLE");
    // Builds a curve row without a database and serializes it; an empty digits text leaves DIGITS
    // unset.
    auto curveRow = [](CArchive& ar, const char* uwi, const char* id, const std::string& digits) {
        CDigitalCurveSet row;
        row.m_UWI = uwi;
        row.m_ID = id;
        row.m_UNITS = "API";
        if (!digits.empty()) odbctest::SetBytes(row.m_DIGITS, digits);
        row.Serialize(ar);
    };
    WriteArchive(m_path, [&](CArchive& ar) {
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        WriteHeader(ar, "HV_WELL", "", "INSERT", 1);
        CWellSet well;
        // Trailing blanks in the well's UWI and name must be trimmed on load.
        well.m_UWI = "W1  ";
        well.m_WELL_NAME = "One ";
        well.Serialize(ar);
        WriteHeader(ar, "HV_DIGITAL_CURVE", "", "INSERT", 3);
        // Three curves of W1, one of them written as "W1 ": "gr" with two points, "GR" without
        // samples, and "GR" with one point.
        curveRow(ar, "W1", "gr", Points(2));
        curveRow(ar, "W1 ", "GR", "");
        curveRow(ar, "W1", "GR", Points(1));
    });
    LoadResult r = Load();
    ASSERT_FALSE(r.failed) << r.error;
    auto rows = m_t.sql.Query("SELECT UWI, ID, DIGITS FROM HV_DIGITAL_CURVE ORDER BY ID");
    ASSERT_TRUE(rows && rows->size() == 3u);
    // The IDs become upper case and are made unique: "gr" becomes GR, the second GR becomes GR1
    // and the third GR12, each ID one number longer than the one before.
    const char* ids[] = {"GR", "GR1", "GR12"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*rows)[i][0].value_or(""), "W1");
        EXPECT_EQ((*rows)[i][1].value_or(""), ids[i]);
    }
    EXPECT_EQ((*rows)[0][2].value_or(""), Points(2));
    EXPECT_FALSE((*rows)[1][2].has_value());  // no samples: NULL
    EXPECT_EQ((*rows)[2][2].value_or(""), Points(1));

    // A curve of another well is not moved to the loaded one.
    // The chunk rows' curve IDs are upper-cased too.
    WriteArchive(m_path, [&](CArchive& ar) {
        WriteHeader(ar, "HV_DIGITAL_CURVE_DIGIT", "", "INSERT", 1);
        CDigitalCurveDigitSet chunk;
        chunk.m_UWI = "W1";
        // The lower-case chunk ID must arrive upper-cased like the curve IDs.
        chunk.m_CURVE_ID = "gr1";
        chunk.m_SEQ_NO.SetText("1");
        odbctest::SetBytes(chunk.m_DIGITS, Points(1));
        chunk.Serialize(ar);
    });
    r = Load(kTransferRowVersion);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(Value("SELECT CURVE_ID FROM HV_DIGITAL_CURVE_DIGIT"), "GR1");

    WriteArchive(m_path, [&](CArchive& ar) {
        WriteHeader(ar, "HV_DIGITAL_CURVE", "", "INSERT", 2);
        curveRow(ar, "W1", "SP", "");
        curveRow(ar, "W2", "DT", "");
    });
    // With W1 as the loaded well, a curve of W2 is refused with badSchema and the error names W2.
    // The count of 3 shows that neither curve of this archive remains.
    r = Load(kTransferRowVersion, "W1");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.archiveCause, CArchiveException::badSchema);
    EXPECT_NE(r.error.find("W2"), std::string::npos) << r.error;
    EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE"), 3);
}

TEST_P(TransferTest, OracleIDsThatOutgrowTheirColumnAreRefused) {
    SetServer("ORACLE");
    // Each further GR is one number longer: GR, GR1, GR12, ..., until the ID
    // no longer fits its 255 characters.
    WriteArchive(m_path, [&](CArchive& ar) {
        // 500 rows all named GR for one well, enough for the numbered IDs to grow past 255
        // characters.
        WriteHeader(ar, "HV_DIGITAL_CURVE", "", "INSERT", 500);
        for (int i = 0; i < 500; ++i) {
            CDigitalCurveSet row;
            row.m_UWI = "W1";
            row.m_ID = "GR";
            row.Serialize(ar);
        }
    });
    LoadResult r = Load(kTransferRowVersion, "W1");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.archiveCause, CArchiveException::badSchema);
    // The refusal names the column width, and no row of the record remains.
    EXPECT_NE(r.error.find("255"), std::string::npos) << r.error;
    EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE"), 0);
}

TEST_P(TransferTest, OracleScaleRowsLookUpTheirCurveByQuotedID) {
    SetServer("ORACLE");
    // The curve's ID contains a quote, so the lookup made while reading a scale row must quote it
    // correctly.
    InsertCurve("W1", "O'GR", "", true);
    CDigitalCurveScaleSet set(&m_t.db);
    // An empty open set supplies the connection; the version and the loaded UWI are set by hand as
    // a loader would set them.
    set.m_strFilter = "1 = 0";
    set.Open();
    set.m_strDatabaseVersion = kTransferRowVersion;
    set.m_strLoadedUWI = "W1";
    struct Case {
        const char* curveID;
        const char* uwi;
        BOOL valid;
    } cases[] = {{"o'gr", "W1", TRUE}, {"missing", "W1 ", FALSE}, {"O'GR", "W1", FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curveID);
        WriteArchive(m_path, [&](CArchive& ar) {
            CDigitalCurveScaleSet row;
            row.m_UWI = c.uwi;
            row.m_CURVE_ID = c.curveID;
            row.Serialize(ar);
        });
        Reader in(m_path);
        set.AddNew();
        // Serialize reads the row into the new record, upper-casing the curve ID and moving it to
        // the loaded well.
        set.Serialize(in.ar);
        CString upper(c.curveID);
        EXPECT_EQ(set.m_CURVE_ID, upper.MakeUpper());
        EXPECT_EQ(set.m_UWI, "W1");
        // Drops the new record; only the validity flag stays behind.
        set.CancelUpdate();
        // Once a curve was missing, the set stays invalid.
        EXPECT_EQ(set.IsRecordValid(), c.valid);
    }
}

// --- rows of older databases -----------------------------------------------------

TEST_P(TransferTest, LayerRowsFromOlderDatabases) {
    // Two projects whose OBJ_TYPE values differ in case and kind. The layer rows below name them,
    // or name a project that does not exist.
    m_t.Exec("INSERT INTO HV_PROJECT (ID, OBJ_TYPE) VALUES ('P''H', 'HORZ'), ('PV', 'vert')");
    // The columns after the first 41, in archive order, and their values.
    const std::vector<std::string> tail = {"N",  "P",  "Y",  "10", "5",  "9",  "LF", "PC", "GR", "CP",
                                           "DP", "1",  "2",  "3",  "MU", "VG", "GS", "N",  "CA"};
    // One layer row: the version it is read with, how many tail columns that version carries, its
    // object type and project, the Database Name setting, and the BITMASK, FG_COLOR and
    // SCALE_INTERVAL values the load must store.
    struct Case {
        const char* version;
        size_t tailColumns;  // of the 19 after the first 41
        const char* objType;
        const char* project;
        const char* databaseName;
        const char* bitmask;
        const char* fgColor;
        const char* scaleInterval;
    } cases[] = {
        {"3.1", 0, "1", "PV", "", "4", "7", "50"},
        {"3.1", 0, "2", "PV", "", "5", "7", "50"},
        {"3.1", 0, "1", "P'H", "", "5", "7", "50"},
        {"3.1", 0, "26", "P'H", "Imperial Wells", "6", "11", "200"},
        {"3.1", 0, "1", "NONE", "", "4", "7", "50"},
        {"6.0", 9, "3", "P'H", "", "2", "7", "10"},
        {"6.0", 9, "3", "PV", "", "1", "7", "10"},
        {"6.0", 9, "1", "P'H", "", "1", "7", "10"},
        {"9.0", 13, "3", "P'H", "", "9", "7", "10"},
        {"10.0.0.13", 18, "26", "PV", "", "9", "11", "10"},
        {"11.0.0.0", 18, "26", "PV", "", "9", "7", "10"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " type " + c.objType + " " + c.project);
        // The setting is written in every case, empty in most, so one case's value never carries
        // over into the next.
        SetSetting("General", "Database Name", c.databaseName);
        // Each case gets its own layer ID, so each load adds a separate row that the query can
        // find.
        std::string id = "L" + std::to_string(++n);
        WriteArchive(m_path, [&](CArchive& ar) {
            WriteHeader(ar, "HV_LOG_LAYER", "", "INSERT", 1);
            // 41 base texts, empty except for the project, curve, track, layer ID, object type,
            // FG_COLOR and UWI.
            std::vector<std::string> cols(41);
            cols[0] = c.project;
            cols[1] = "C1";
            cols[2] = "T1";
            cols[3] = id;
            cols[5] = c.objType;
            cols[8] = "7";  // FG_COLOR
            cols[40] = "W1";
            // Appends exactly the tail columns this case's version reads.
            cols.insert(cols.end(), tail.begin(), tail.begin() + static_cast<long>(c.tailColumns));
            WriteTexts(ar, cols);
        });
        // The archive has no version pair, so the case's version decides how many columns the
        // loader reads, and the archive holds exactly that many.
        LoadResult r = Load(c.version);
        ASSERT_FALSE(r.failed) << r.error;
        auto rows = m_t.sql.Query(
            "SELECT BITMASK, FG_COLOR, SCALE_INTERVAL, SCALE_CHANGES, POINT_INDICATOR, BACKUP_SCALE, SCALE_START, "
            "LITHO_FACIES_ID, CORE_ANALYSIS_GROUP_ID, DISPLAY_SCALE_LINE FROM HV_LOG_LAYER WHERE ID = '" + id + "'");
        ASSERT_TRUE(rows && rows->size() == 1u);
        const auto& row = (*rows)[0];
        EXPECT_EQ(std::strtod(row[0].value_or("x").c_str(), nullptr), std::strtod(c.bitmask, nullptr));
        EXPECT_EQ(std::strtod(row[1].value_or("x").c_str(), nullptr), std::strtod(c.fgColor, nullptr));
        EXPECT_EQ(std::strtod(row[2].value_or("x").c_str(), nullptr), std::strtod(c.scaleInterval, nullptr));
        // A 3.1 row carries none of the tail columns, so each of them takes the value the load
        // fills in.
        if (c.tailColumns == 0) {
            EXPECT_EQ(row[3].value_or(""), "Y");
            EXPECT_FALSE(row[4].has_value());
            EXPECT_EQ(row[5].value_or(""), "N");
            EXPECT_EQ(std::strtod(row[6].value_or("x").c_str(), nullptr), 0.0);
            EXPECT_FALSE(row[7].has_value());
            EXPECT_FALSE(row[8].has_value());
            EXPECT_EQ(row[9].value_or(""), "Y");
        }
    }
}

TEST_P(TransferTest, TrackAndSurveyPointRowsKeepTheirColumnMap) {
    CLogTrackSet track(&m_t.db);
    // An empty open set to load rows into; version 3.2 decides which columns Serialize reads.
    track.m_strFilter = "1 = 0";
    track.Open();
    track.m_strDatabaseVersion = "3.2";
    // Bare texts with no header, read straight by the set's Serialize.
    WriteArchive(m_path, [&](CArchive& ar) {
        std::vector<std::string> cols(20, "");
        cols[0] = "P1";
        cols[1] = "C1";
        cols[2] = "T1";
        cols[9] = "12.5";  // DEPTH_OFFSET
        WriteTexts(ar, cols);
    });
    {
        Reader in(m_path);
        track.AddNew();
        track.Serialize(in.ar);
        // All 20 texts were read and nothing is left, which is the 3.2 column count of a track.
        EXPECT_TRUE(in.AtEnd());
    }
    // Columns missing from a 3.2 row are filled with "Y".
    EXPECT_EQ(track.m_LEFT_BORDER, "Y");
    EXPECT_EQ(track.m_RIGHT_BORDER, "Y");
    EXPECT_EQ(track.m_SHOW_HEADER_BORDER, "Y");
    // The column map lists 23 names, DEPTH_OFFSET included; the values map holds one value per
    // name.
    ASSERT_EQ(track.m_arrColumnNames.GetSize(), 23);
    EXPECT_EQ(track.m_arrColumnNames[18], "FMT_HEADER_LINE_3");
    EXPECT_EQ(track.m_arrColumnNames[19], "DEPTH_OFFSET");
    EXPECT_EQ(track.m_arrColumnNames[20], "LEFT_BORDER");
    EXPECT_EQ(track.m_arrColumnNames[9], "FG_COLOR");
    CString v;
    EXPECT_TRUE(track.m_mapColumnValues.Lookup("DEPTH_OFFSET", v));
    EXPECT_EQ(v, "12.5");
    EXPECT_TRUE(track.m_mapColumnValues.Lookup("SHOW_HEADER_BORDER", v));
    EXPECT_EQ(v, "Y");
    EXPECT_EQ(track.m_mapColumnValues.GetCount(), 23);
    // The filled record is written, and the default border value reaches the database.
    EXPECT_TRUE(track.Update());
    EXPECT_EQ(Value("SELECT LEFT_BORDER FROM HV_LOG_TRACK WHERE ID = 'T1'"), "Y");

    CDirSurveyPointSet point(&m_t.db);
    point.m_strFilter = "1 = 0";
    point.Open();
    point.m_strDatabaseVersion = "10.0.0.1";
    WriteArchive(m_path, [&](CArchive& ar) {
        std::vector<std::string> cols(15, "");
        cols[0] = "W1";
        cols[1] = "S1";
        cols[2] = "100";
        cols.push_back("Y");     // MISRUN, from 3.2 on
        cols.push_back("77.5");  // POSX, from 10.0.0.2 on: not read
        WriteTexts(ar, cols);
    });
    Reader in(m_path);
    point.AddNew();
    point.Serialize(in.ar);
    EXPECT_EQ(point.m_MISRUN, "Y");
    EXPECT_TRUE(point.m_POSX.m_strText.IsEmpty());
    // The text that version does not read stays in the archive for whatever reads next.
    EXPECT_EQ(in.Text(), "77.5");  // left for the next reader
    EXPECT_EQ(point.m_arrColumnNames.GetSize(), 17);
    EXPECT_TRUE(point.m_mapColumnValues.Lookup("MISRUN", v));
    EXPECT_EQ(v, "Y");
    point.CancelUpdate();
}

TEST_P(TransferTest, WellRowsLoseTrailingBlanksAndDatesThatDoNotExist) {
    WriteArchive(m_path, [&](CArchive& ar) {
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        WriteHeader(ar, "HV_WELL", "", "INSERT", 1);
        CWellSet well;
        // Trailing blanks, including a tab, must be trimmed from the UWI and the name.
        well.m_UWI = "100/O'Hara/01 \t ";
        well.m_WELL_NAME = "O'Hara 1  ";
        // Year 99, January 32 and February 29 of 2019 are all expected to be stored as NULL, while
        // June 30 at 23:59:58 survives.
        well.m_SPUD_DATE = TIMESTAMP_STRUCT{99, 5, 5, 0, 0, 0, 0};
        well.m_RIG_RELEASE_DATE = TIMESTAMP_STRUCT{2019, 1, 32, 0, 0, 0, 0};
        well.m_CONFIDLTY_RM_DATE = TIMESTAMP_STRUCT{2019, 2, 29, 0, 0, 0, 0};
        well.m_FINAL_DRILL_DATE = TIMESTAMP_STRUCT{2019, 6, 30, 23, 59, 58, 0};
        well.Serialize(ar);
        WriteHeader(ar, "HV_WORK_SCHEDULE", "", "INSERT", 1);
        CWorkScheduleSet work;
        work.m_UWI = "100/O'Hara/01";
        work.m_OBJ_TYPE = "DRILL";
        work.m_TOP_DEPTH.SetText("0");
        // Month 13, and hour 24 with 30 minutes, are expected to be stored as NULL as well.
        work.m_START_DATE = TIMESTAMP_STRUCT{2020, 13, 1, 0, 0, 0, 0};
        work.m_END_DATE = TIMESTAMP_STRUCT{2020, 12, 1, 24, 30, 0, 0};
        work.Serialize(ar);
    });
    CTransferLoader loader(&m_t.db);
    Reader in(m_path);
    // Loading through the loader directly returns the number of records, 2, and keeps the trimmed
    // well UWI and name.
    EXPECT_EQ(loader.Load(in.ar), 2);
    EXPECT_EQ(loader.m_strLoadedUWI, "100/O'Hara/01");
    EXPECT_EQ(loader.m_strLoadedWellName, "O'Hara 1");
    EXPECT_EQ(Value("SELECT WELL_NAME FROM HV_WELL WHERE UWI = '100/O''Hara/01'"), "O'Hara 1");
    for (const char* col : {"SPUD_DATE", "RIG_RELEASE_DATE", "CONFIDLTY_RM_DATE"})
        EXPECT_EQ(Value(std::string("SELECT ") + col + " FROM HV_WELL"), "<NULL>") << col;
    EXPECT_EQ(Value("SELECT FINAL_DRILL_DATE FROM HV_WELL").substr(0, 19), "2019-06-30 23:59:58");
    EXPECT_EQ(Value("SELECT START_DATE FROM HV_WORK_SCHEDULE"), "<NULL>");
    EXPECT_EQ(Value("SELECT END_DATE FROM HV_WORK_SCHEDULE"), "<NULL>");
}

// Seconds since 1970 of a date and time, hour 24 being the next day's 0.
long long Moment(const TIMESTAMP_STRUCT& t) {
    // timegm works in UTC and normalises fields that are out of range. Hour 24 of December 1
    // therefore gives the same count as 00:00 of December 2, and the local time zone plays no
    // part.
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    return static_cast<long long>(timegm(&tm));
}

TEST_P(TransferTest, TheEndOfADayAt24HoursTravelsBothWays) {
    // Hour 24 with no minutes or seconds names the end of December 1.
    const TIMESTAMP_STRUCT endOfDay{2020, 12, 1, 24, 0, 0, 0};
    WriteArchive(m_path, [&](CArchive& ar) {
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        WriteHeader(ar, "HV_WORK_SCHEDULE", "", "INSERT", 1);
        CWorkScheduleSet work;
        work.m_UWI = "W1";
        work.m_OBJ_TYPE = "DRILL";
        work.m_TOP_DEPTH.SetText("0");
        work.m_START_DATE = TIMESTAMP_STRUCT{2020, 11, 30, 8, 0, 0, 0};
        work.m_END_DATE = endOfDay;
        work.Serialize(ar);
    });
    LoadResult r = Load();
    ASSERT_FALSE(r.failed) << r.error;
    // Stored, as the same moment, and carried on from there to the other
    // server and back.
    Backend other = GetParam() == Backend::SQLite ? Backend::PostgreSQL : Backend::SQLite;
    TestDb there(other), back(GetParam());
    ASSERT_NO_FATAL_FAILURE(there.Create());
    ASSERT_NO_FATAL_FAILURE(back.Create());
    // Each leg first checks that the stored END_DATE is the same moment, whatever form the server
    // stores it in, and then carries it on.
    for (auto [from, to] : {std::pair{&m_t, &there}, std::pair{&there, &back}}) {
        CWorkScheduleSet stored(&from->db);
        stored.Open();
        ASSERT_FALSE(stored.IsEOF());
        ASSERT_FALSE(stored.IsFieldNull(&stored.m_END_DATE));
        // Compared as moments, so 24:00 of one day and 00:00 of the next are equal.
        EXPECT_EQ(Moment(stored.m_END_DATE), Moment(endOfDay));
        stored.Close();
        std::string path = Path("next.bin");
        ExportTables(from->db, path, {"HV_WORK_SCHEDULE"});
        LoadResult next = LoadArchive(to->db, path);
        ASSERT_FALSE(next.failed) << next.error;
    }
    CWorkScheduleSet result(&back.db);
    result.Open();
    ASSERT_FALSE(result.IsEOF());
    ASSERT_FALSE(result.IsFieldNull(&result.m_END_DATE));
    EXPECT_EQ(Moment(result.m_END_DATE), Moment(endOfDay));
}

TEST_P(TransferTest, ProjectRowCopiesIntoAnotherSet) {
    m_t.Exec("INSERT INTO HV_PROJECT (ID, OBJ_TYPE, CREATOR, CREATION_DATE, TP_NAME) VALUES "
             "('P1', 'vert', 'me', '2018-07-06 00:00:00', 'tp')");
    CProjectSet from(&m_t.db);
    from.Open();
    // The target starts with stale texts, which the copy must clear.
    CProjectSet to;
    to.m_REMARK = "stale";
    to.m_CLIENT = "stale";
    EXPECT_TRUE(from.CopyFieldsTo(to));
    EXPECT_EQ(to.m_ID, "P1");
    EXPECT_EQ(to.m_CREATOR, "me");
    // NULL columns copy as empty texts, so the stale values are overwritten.
    EXPECT_TRUE(to.m_REMARK.IsEmpty());  // NULL in the row
    EXPECT_TRUE(to.m_CLIENT.IsEmpty());
    EXPECT_EQ(to.m_CREATION_DATE.year, 2018);
    EXPECT_EQ(to.m_CREATION_DATE.day, 6);
    EXPECT_EQ(to.m_TP_NAME, "tp");
}

// --- the loader --------------------------------------------------------------------

TEST_P(TransferTest, UpdateModeReplacesRowsByKeyAndDeletesNothingElse) {
    // Two scale rows of one curve; the archive replaces the first by key and leaves the second
    // alone.
    m_t.Exec("INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, MATRIX) VALUES "
             "('W1', 'GR', 0, 100, 'old'), ('W1', 'GR', 100, 200, 'kept')");
    WriteArchive(m_path, [&](CArchive& ar) {
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        // "DELETE" is a marker, not a statement, so UPDATE mode deletes nothing.
        WriteHeader(ar, "HV_DIGITAL_CURVE_SCALE", "DELETE", "UPDATE", 2);
        // Row 0–100 matches an existing key and is replaced; row 300–400 has no match and is
        // added.
        for (const char* top : {"0", "300"}) {
            CDigitalCurveScaleSet row;
            row.m_UWI = "W1";
            row.m_CURVE_ID = "GR";
            row.m_TOP_DEPTH.SetText(top);
            row.m_BOTTOM_DEPTH.SetText(top == std::string("0") ? "100" : "400");
            row.m_MATRIX = "new";
            row.Serialize(ar);
        }
    });
    LoadResult r = Load();
    ASSERT_FALSE(r.failed) << r.error;
    auto rows = m_t.sql.Query("SELECT TOP_DEPTH, MATRIX FROM HV_DIGITAL_CURVE_SCALE ORDER BY TOP_DEPTH");
    // Three rows: the replaced one, the one that was kept, and the new one.
    ASSERT_TRUE(rows && rows->size() == 3u);
    EXPECT_EQ((*rows)[0][1].value_or(""), "new");
    EXPECT_EQ((*rows)[1][1].value_or(""), "kept");
    EXPECT_EQ((*rows)[2][1].value_or(""), "new");
}

TEST_P(TransferTest, TheLoaderNeedsTheWritersVersion) {
    m_t.Exec("INSERT INTO HV_PROJECT (ID) VALUES ('P1')");
    // The export's own archive, which starts with the version pair.
    ExportTables(m_t.db, m_path, {"HV_PROJECT"});
    std::string withVersion = Slurp(m_path);
    // Without its first two items the archive names no version.
    std::string bare = withVersion.substr(1 + 9 + 1 + std::string(kTransferRowVersion).size());
    ASSERT_EQ(bare.substr(0, 8), "\x07[TABLE]");
    // The bytes to load, the version passed to the load, and whether the load succeeds.
    struct Case {
        const char* name;
        std::string bytes;
        const char* version;
        bool loads;
    } cases[] = {
        {"its own version", withVersion, nullptr, true},
        {"its own version over the caller's", withVersion, "3.1", true},
        {"no version at all", bare, nullptr, false},
        {"the caller's version", bare, kTransferRowVersion, true},
        // Read with the columns of 3.1, the rows end before their bytes do.
        {"an older version than the rows'", bare, "3.1", false},
        {"a version that is none", bare, "latest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before every case only KEEP exists, so the outcome can be seen in both the project
        // counts.
        m_t.Exec("DELETE FROM HV_PROJECT");
        m_t.Exec("INSERT INTO HV_PROJECT (ID) VALUES ('KEEP')");
        Spit(m_path, c.bytes);
        LoadResult r = Load(c.version);
        // A refused load fails with badSchema and P1 does not arrive.
        EXPECT_EQ(r.failed, !c.loads) << r.error;
        if (!c.loads) {
            EXPECT_EQ(r.archiveCause, CArchiveException::badSchema);
        }
        EXPECT_EQ(Count("FROM HV_PROJECT WHERE ID = 'P1'"), c.loads ? 1 : 0);
        // The record's statement deletes every project; a refused load keeps them.
        EXPECT_EQ(Count("FROM HV_PROJECT WHERE ID = 'KEEP'"), c.loads ? 0 : 1);
    }
}

TEST_P(TransferTest, DamagedOrHostileArchivesStopTheLoadAndKeepEarlierRecords) {
    // Record 1 loads; record 2 is damaged in one way each time. Record 2's
    // statement would delete the well KEEP and its row would add W2.
    auto good = [&](CArchive& ar) {
        // Record 1 loads in every case: a project row together with its own delete statement.
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        WriteHeader(ar, "HV_PROJECT", "DELETE FROM HV_PROJECT WHERE ID = 'P1'", "INSERT", 1);
        CProjectSet p;
        p.m_ID = "P1";
        p.Serialize(ar);
    };
    auto well = [](CArchive& ar, const char* uwi) {
        CWellSet w;
        w.m_UWI = uwi;
        w.Serialize(ar);
    };
    // Record 2's delete statement, which would remove KEEP if it ran.
    const std::string del = "DELETE FROM HV_WELL WHERE UWI = 'KEEP'";
    // One damaged second record: what to write, an optional change to the written bytes, and the
    // CArchiveException cause the load must report.
    struct Case {
        const char* name;
        std::function<void(CArchive&)> second;
        std::function<std::string(std::string)> damage;  // on the bytes, or NULL
        int cause;
    } cases[] = {
        {"cut short in a row", [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", del, "INSERT", 1), well(ar, "W2"); },
         [](std::string s) { return s.substr(0, s.size() - 40); }, CArchiveException::endOfFile},
        {"more rows counted than present",
         [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", del, "INSERT", 2), well(ar, "W2"); }, nullptr,
         CArchiveException::endOfFile},
        {"a text longer than the archive",
         [&](CArchive& ar) {
             WriteHeader(ar, "HV_WELL", del, "INSERT", 1);
             // Using the escape for long strings, these length items announce a text of 100000
             // bytes, but only one byte follows.
             ar << BYTE(0xFF) << WORD(0xFFFF) << DWORD(100000) << BYTE('W');
         },
         nullptr, CArchiveException::endOfFile},
        {"an 8-byte length of 2^31",
         [&](CArchive& ar) {
             WriteHeader(ar, "HV_WELL", del, "INSERT", 1);
             // The escape leads to a 64-bit length of 2^31 for one text, which is refused as a
             // generic exception rather than read.
             ar << BYTE(0xFF) << WORD(0xFFFF) << DWORD(0xFFFFFFFF) << ULONGLONG(0x80000000ull);
             well(ar, "W2");
         },
         nullptr, CArchiveException::genericException},
        {"an unknown table",
         [&](CArchive& ar) { WriteHeader(ar, "HV_NOPE", "", "INSERT", 1), well(ar, "W2"); }, nullptr,
         CArchiveException::badClass},
        {"the system set-up table",
         [&](CArchive& ar) { WriteHeader(ar, "HV_SYSTEM_SETUP", "", "INSERT", 0); }, nullptr,
         CArchiveException::badClass},
        {"a curve whose byte count exceeds its bytes",
         [&](CArchive& ar) {
             // The curve announces 1600 bytes of samples, but only four bytes follow.
             WriteHeader(ar, "HV_DIGITAL_CURVE", "DELETE FROM HV_DIGITAL_CURVE", "INSERT", 1);
             WriteTexts(ar, {"W2", "GR", "", "", "", ""});
             ar << DWORD(1600) << DWORD(12345);
         },
         nullptr, CArchiveException::endOfFile},
        {"a second statement",
         [&](CArchive& ar) {
             // Each statement case (two statements, a subquery, another table, or any statement in
             // UPDATE mode) is refused before it runs.
             WriteHeader(ar, "HV_WELL", "DELETE FROM HV_WELL; DROP TABLE HV_PROJECT", "INSERT", 1), well(ar, "W2");
         },
         nullptr, CArchiveException::genericException},
        {"a subquery",
         [&](CArchive& ar) {
             WriteHeader(ar, "HV_WELL", "DELETE FROM HV_WELL WHERE UWI IN (SELECT ID FROM HV_PROJECT)", "INSERT", 1),
                 well(ar, "W2");
         },
         nullptr, CArchiveException::genericException},
        {"another table's statement",
         [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", "DELETE FROM HV_PROJECT", "INSERT", 1), well(ar, "W2"); },
         nullptr, CArchiveException::genericException},
        {"an unknown mode",
         [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", del, "MERGE", 1), well(ar, "W2"); }, nullptr,
         CArchiveException::badSchema},
        {"a statement in the mode UPDATE",
         [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", del, "UPDATE", 1), well(ar, "W2"); }, nullptr,
         CArchiveException::genericException},
        {"rows followed by something else",
         [&](CArchive& ar) {
             WriteHeader(ar, "HV_WELL", del, "INSERT", 1), well(ar, "W2");
             // A text that is not a table tag after the record's rows stops the load with
             // badSchema.
             ar << CString("[TABLE ]");
         },
         nullptr, CArchiveException::badSchema},
        {"a key that a NUL would cut to another well's",
         [&](CArchive& ar) {
             // An UPDATE record whose only row is keyed KEEP; the damage below changes the key.
             ar << CString(kTransferTableTag) << CString("HV_WELL") << CString("DELETE") << CString("UPDATE") << WORD(1);
             well(ar, "KEEP");
         },
         [](std::string s) {
             // The row's UWI "KEEP" becomes "KEEP<NUL>" of the same length.
             size_t at = s.rfind("\x04KEEP");
             return s.replace(at, 5, std::string("\x04KEE\0", 5));
         },
         CArchiveException::genericException},
        {"fewer rows counted than present",
         [&](CArchive& ar) { WriteHeader(ar, "HV_WELL", del, "INSERT", 1), well(ar, "W2"), well(ar, "W3"); }, nullptr,
         CArchiveException::badSchema},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with only the KEEP well and no project.
        m_t.Exec("DELETE FROM HV_PROJECT");
        m_t.Exec("DELETE FROM HV_WELL");
        m_t.Exec("INSERT INTO HV_WELL (UWI) VALUES ('KEEP')");
        WriteArchive(m_path, [&](CArchive& ar) {
            good(ar);
            c.second(ar);
        });
        // The damage, when a case has one, is applied to the bytes as written.
        if (c.damage) Spit(m_path, c.damage(Slurp(m_path)));
        LoadResult r = Load();
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.archiveCause, c.cause) << r.kind << ": " << r.error;
        // Only record 1 counts, and the error names record 2.
        EXPECT_EQ(r.records, 1);
        EXPECT_NE(r.error.find("Table record 2"), std::string::npos) << r.error;
        // P1 stays, KEEP stays, and no W2 or curve is added: record 2 changes nothing.
        EXPECT_EQ(Count("FROM HV_PROJECT WHERE ID = 'P1'"), 1);
        EXPECT_EQ(Count("FROM HV_WELL WHERE UWI = 'KEEP'"), 1);
        EXPECT_EQ(Count("FROM HV_WELL"), 1);
        EXPECT_EQ(Count("FROM HV_DIGITAL_CURVE"), 0);
    }
}

TEST_P(TransferTest, ALongTextIsStoredWholeOrRefusedByTheServer) {
    // 300 characters, longer than the REMARK column on PostgreSQL.
    std::string remark(300, 'r');
    WriteArchive(m_path, [&](CArchive& ar) {
        ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        WriteHeader(ar, "HV_PROJECT", "", "INSERT", 1);
        CProjectSet p;
        p.m_ID = "P1";
        p.m_REMARK = remark;
        p.Serialize(ar);
    });
    LoadResult r = Load();
    if (GetParam() == Backend::SQLite) {
        // SQLite keeps what it is given: the text whole, never cut.
        ASSERT_FALSE(r.failed) << r.error;
        EXPECT_EQ(Value("SELECT REMARK FROM HV_PROJECT"), remark);
    } else {
        // The server refuses a text longer than its column, and says so;
        // the message names the table, the column and the length.
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.kind, "CDBException");
        EXPECT_NE(r.error.find("too long"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("The text for the column REMARK of HV_PROJECT is 300 characters long; the column "
                               "holds 255."),
                  std::string::npos)
            << r.error;
        EXPECT_EQ(Count("FROM HV_PROJECT"), 0);
    }
}

TEST_P(TransferTest, TablesOfMoreThan65535RowsTravelInSeveralRecords) {
    // More rows than one WORD-counted record holds, so the export must split them.
    const int n = 70000;
    // The rows are generated on the server in each dialect: TOP_DEPTH runs from 1 to 70000 and
    // PCTVAL is x % 100.
    if (GetParam() == Backend::SQLite)
        m_t.Exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(n) +
                 ") INSERT INTO HV_PERCENT_LAYER (ID, UWI, TOP_DEPTH, PCTVAL) SELECT 'P', 'W1', x, x % 100 FROM c");
    else
        m_t.Exec("INSERT INTO HV_PERCENT_LAYER (ID, UWI, TOP_DEPTH, PCTVAL) SELECT 'P', 'W1', x, x % 100 FROM "
                 "generate_series(1, " + std::to_string(n) + ") AS x");
    // A row of another well, which the delete statement must leave alone.
    m_t.Exec("INSERT INTO HV_PERCENT_LAYER (ID, UWI, TOP_DEPTH) VALUES ('Q', 'W2', 1)");
    WriteArchive(m_path, [&](CArchive& ar) {
        CPercentSet set(&m_t.db);
        set.m_strFilter = "UWI = 'W1'";
        set.m_strDeleteUWI = "W1";
        EXPECT_TRUE(set.ExportTable(ar, TRUE, nullptr));
    });
    {
        Reader in(m_path);
        in.Text();
        in.Text();
        EXPECT_EQ(in.Text(), "[TABLE]");
        EXPECT_EQ(in.Text(), "HV_PERCENT_LAYER");
        EXPECT_EQ(in.Text(), "DELETE FROM HV_PERCENT_LAYER  WHERE UWI = 'W1'");
        EXPECT_EQ(in.Text(), "INSERT");
        // The first record holds 65535 rows, and the remaining 4465 follow in a second record.
        EXPECT_EQ(in.Word(), 65535);
    }
    // Some rows were changed and some added since: the load puts back the
    // archive's rows, every one of them, and no others of the well.
    m_t.Exec("UPDATE HV_PERCENT_LAYER SET PCTVAL = -1 WHERE UWI = 'W1'");
    m_t.Exec("INSERT INTO HV_PERCENT_LAYER (ID, UWI, TOP_DEPTH) VALUES ('P', 'W1', 0.5)");
    LoadResult r = Load();
    ASSERT_FALSE(r.failed) << r.error;
    // Two records and 70000 rows. W1 counting exactly n rows shows that the first record's
    // statement removed the added row and that the second record did not delete the first record's
    // rows.
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.rows, n);
    EXPECT_EQ(Count("FROM HV_PERCENT_LAYER WHERE UWI = 'W1'"), n);
    EXPECT_EQ(Count("FROM HV_PERCENT_LAYER WHERE PCTVAL = -1"), 0);
    EXPECT_EQ(Count("FROM HV_PERCENT_LAYER WHERE UWI = 'W2'"), 1);
    // Only the first five characters are compared, so the check holds however the server formats
    // 70000.
    EXPECT_EQ(Value("SELECT MAX(TOP_DEPTH) FROM HV_PERCENT_LAYER WHERE UWI = 'W1'").substr(0, 5), "70000");
}
}  // namespace
