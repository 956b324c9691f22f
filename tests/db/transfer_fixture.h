// Shared parts of the transfer-archive tests: archives written and loaded
// through the program's own classes, tables filled with rows of every column
// kind, and the rows read back through the drivers directly.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "bound_columns.h"
#include "db/archivehelpers.h"
#include "db/digitalcurvedigitset.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dirsurveypointset.h"
#include "db/dirsurveyset.h"
#include "db/loglayerset.h"
#include "db/logtrackset.h"
#include "db/percentset.h"
#include "db/projectset.h"
#include "db/systemsetupset.h"
#include "db/transferloader.h"
#include "db/wellset.h"
#include "db/workscheduleset.h"
#include "odbc_session.h"

namespace transfertest {

using odbctest::Backend;
using odbctest::PrivateDatabase;

inline const char* Name(Backend b) { return b == Backend::SQLite ? "SQLite" : "PostgreSQL"; }

// A direct session on a private database, for checking what the program
// stored without going through it.
inline std::string SessionConnect(const PrivateDatabase& priv, Backend backend) {
    std::string c = priv.ConnectText().str();
    if (c.rfind("ODBC;", 0) == 0) c = c.substr(5);
    if (backend == Backend::PostgreSQL) c = "DSN=VEXO_TEST_PG;" + c;
    return c;
}

// The table set of a table.
inline std::unique_ptr<CExtRecordset> MakeSet(const std::string& table, CDatabase* db) {
    if (table == "HV_WELL") return std::make_unique<CWellSet>(db);
    if (table == "HV_DIGITAL_CURVE") return std::make_unique<CDigitalCurveSet>(db);
    if (table == "HV_DIGITAL_CURVE_SCALE") return std::make_unique<CDigitalCurveScaleSet>(db);
    if (table == "HV_DIRECTIONAL_SURVEY_POINT") return std::make_unique<CDirSurveyPointSet>(db);
    if (table == "HV_WORK_SCHEDULE") return std::make_unique<CWorkScheduleSet>(db);
    if (table == "HV_PROJECT") return std::make_unique<CProjectSet>(db);
    if (table == "HV_LOG_TRACK") return std::make_unique<CLogTrackSet>(db);
    if (table == "HV_LOG_LAYER") return std::make_unique<CLogLayerSet>(db);
    if (table == "HV_DIRECTIONAL_SURVEY") return std::make_unique<CDirSurveySet>(db);
    if (table == "HV_DIGITAL_CURVE_DIGIT") return std::make_unique<CDigitalCurveDigitSet>(db);
    if (table == "HV_PERCENT_LAYER") return std::make_unique<CPercentSet>(db);
    if (table == "HV_SYSTEM_SETUP") return std::make_unique<CSystemSetupSet>(db);
    return nullptr;
}

// Runs write on a storing archive over the file (appended to when asked).
inline void WriteArchive(const std::string& path, const std::function<void(CArchive&)>& write, bool append = false) {
    CFile file(path.c_str(), CFile::modeWrite | CFile::modeCreate | (append ? CFile::modeNoTruncate : 0));
    if (append) file.SeekToEnd();
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
}

// Exports whole tables, in the order given, into one archive file.
inline void ExportTables(CDatabase& db, const std::string& path, const std::vector<std::string>& tables,
                         BOOL bInsert = TRUE) {
    WriteArchive(path, [&](CArchive& ar) {
        for (const std::string& t : tables) {
            auto set = MakeSet(t, &db);
            ASSERT_TRUE(set->ExportTable(ar, bInsert, nullptr)) << t;
        }
    });
}

// The outcome of loading an archive file.
struct LoadResult {
    int records = 0;
    long rows = 0;
    bool failed = false;
    int archiveCause = -1;  // CArchiveException's cause, -1 for another exception
    std::string kind;       // run-time class of the exception
    std::string error;      // the loader's m_strError
};

inline LoadResult LoadArchive(CDatabase& db, const std::string& path, const char* version = nullptr,
                              const char* loadedUWI = nullptr) {
    LoadResult r;
    CTransferLoader loader(&db);
    if (version) loader.m_strDatabaseVersion = version;
    if (loadedUWI) loader.m_strLoadedUWI = loadedUWI;
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    try {
        loader.Load(ar);
    } catch (CException* e) {
        r.failed = true;
        r.kind = e->GetRuntimeClass()->m_lpszClassName;
        if (auto* a = dynamic_cast<CArchiveException*>(e)) r.archiveCause = a->m_cause;
        e->Delete();
    }
    r.records = loader.m_nRecordsLoaded;
    r.rows = loader.m_nRowsLoaded;
    r.error = loader.m_strError.str();
    return r;
}

// Curve samples: n points of 16 bytes.
inline std::string Points(size_t n, double start = 1000.0) {
    std::string bytes(n * 16, '\0');
    for (size_t i = 0; i < n; ++i) {
        double x = start + static_cast<double>(i) * 0.1524, y = static_cast<double>(i % 977) * 0.25 - 40.0;
        std::memcpy(&bytes[i * 16], &x, 8);
        std::memcpy(&bytes[i * 16 + 8], &y, 8);
    }
    return bytes;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string BlobLiteral(const std::string& bytes, Backend backend) {
    return backend == Backend::SQLite ? "X'" + Hex(bytes) + "'" : "decode('" + Hex(bytes) + "', 'hex')";
}

// Sample rows of a table, of every column kind, row r of four:
//   r 0  texts with quotes and letters beyond ASCII (in keys too), numbers,
//        a date, a curve
//        of 100,000 points;
//   r 1  NULL everywhere but the key; a curve of one point;
//   r 2  other numbers, a date that does not exist (SQLite only, the server
//        refuses it), an empty curve;
//   r 3  a date before 1901, a NULL curve.
// Key columns hold distinct values (a quote in row 0's text keys); nRows
// above 4 repeat the pattern with other keys.
inline void InsertSampleRows(CDatabase& db, Backend backend, const std::string& table, int nRows,
                             const std::vector<std::string>& keyColumns, const std::string& keyPrefix = "K") {
    const dbtest::TableColumns* tc = nullptr;
    for (const auto& t : dbtest::kBoundColumns)
        if (table == t.table) tc = &t;
    ASSERT_NE(tc, nullptr) << table;
    auto columns = dbtest::ParseColumns(tc->columns);
    for (int r = 0; r < nRows; ++r) {
        int p = r % 4;
        std::string names, values;
        for (const auto& c : columns) {
            bool key = false;
            for (const auto& k : keyColumns) key = key || k == c.name;
            std::string v;
            if (key) {
                v = c.kind == 'n' ? std::to_string(r) + ".5"
                                  : std::string(SqlQuote((keyPrefix + std::to_string(r) + (p == 0 ? "'q\xC3\x96" : ""))
                                                             .c_str()));
            } else if (c.kind == 's') {
                const char* texts[] = {"'2.500'", "NULL", "'7.10'", "'-0.0'"};
                v = texts[p];
            } else if (c.kind == 't' || c.kind == 'T') {
                const char* texts[] = {" O'Brien \"q\" ; -- \xC3\x96lfeld \xE2\x82\xAC \xE4\xBA\x95", nullptr, " plain",
                                       " 2.500"};
                v = texts[p] ? std::string(SqlQuote((c.name + texts[p]).c_str())) : "NULL";
            } else if (c.kind == 'n') {
                const char* nums[] = {"12.5", "NULL", "-0.001", "1e-07"};
                v = nums[p];
            } else if (c.kind == 'd') {
                const char* dates[] = {"'2019-03-04 05:06:07'", "NULL",
                                       backend == Backend::SQLite ? "'2021-02-30 10:00:00'" : "'2000-01-01 00:00:00'",
                                       "'1899-12-30 00:00:00'"};
                v = dates[p];
            } else if (c.kind == 'b') {
                if (p == 0) v = BlobLiteral(Points(100000), backend);
                if (p == 1) v = BlobLiteral(Points(1), backend);
                if (p == 2) v = backend == Backend::SQLite ? "X''" : "''::bytea";
                if (p == 3) v = "NULL";
            }
            names += (names.empty() ? "" : ", ") + c.name;
            values += (values.empty() ? "" : ", ") + v;
        }
        db.ExecuteSQL(("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")").c_str());
    }
}

// Every row of a table through the driver, ordered by its primary key.
inline std::vector<dbtest::Session::Row> ReadTable(dbtest::Session& s, const std::string& table) {
    const dbtest::TableColumns* tc = nullptr;
    for (const auto& t : dbtest::kBoundColumns)
        if (table == t.table) tc = &t;
    std::string names;
    for (const auto& c : dbtest::ParseColumns(tc->columns)) names += (names.empty() ? "" : ", ") + c.name;
    std::string order;
    for (const auto& k : s.PrimaryKey(table)) order += (order.empty() ? "" : ", ") + k;
    auto rows = s.Query("SELECT " + names + " FROM " + table + " ORDER BY " + order);
    EXPECT_TRUE(rows.has_value()) << s.LastError();
    return rows.value_or(std::vector<dbtest::Session::Row>{});
}

inline int CountRows(dbtest::Session& s, const std::string& sqlFromWhere) {
    auto rows = s.Query("SELECT COUNT(*) " + sqlFromWhere);
    if (!rows || rows->empty() || !(*rows)[0][0]) return -1;
    return std::atoi((*rows)[0][0]->c_str());
}

}  // namespace transfertest
