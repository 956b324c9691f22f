// A private database per test on each of the two servers the program is
// tested against, through the data sources of the database test fixture
// (ODBCSYSINI, ODBCINI, VEXO_TEST_* in the environment).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "odbc/afxdb.h"

namespace odbctest {

enum class Backend { SQLite, PostgreSQL };

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

inline std::string PgPassword() {
    std::string pwd = Env("VEXO_TEST_PG_PWD");
    if (pwd.empty() && !Env("VEXO_TEST_DB_DIR").empty()) {
        std::ifstream in(Env("VEXO_TEST_DB_DIR") + "/pg_password");
        std::getline(in, pwd);
    }
    return pwd;
}

// The connect text the program builds: "ODBC;UID=...;PWD=...".
inline CString PgConnectText(const std::string& database = "") {
    std::string s = "ODBC;UID=" + Env("VEXO_TEST_PG_UID") + ";PWD=" + PgPassword() + ";";
    if (!database.empty()) s += "Database=" + database + ";";
    return CString(s.c_str());
}

inline std::string SqlMessage(CException* e) {
    std::string text;
    if (auto* db = dynamic_cast<CDBException*>(e)) text = db->m_strError.str();
    e->Delete();
    return text;
}

// Opens `db` on a fresh private database: an empty SQLite file (or a copy of
// `sqliteTemplate`), or a new PostgreSQL database (from `pgTemplate` when
// given). The database is removed again by Drop().
class PrivateDatabase {
public:
    explicit PrivateDatabase(Backend backend) : m_backend(backend) {}
    ~PrivateDatabase() { Drop(); }

    // Fails the test (never skips) when the fixture is missing.
    void Create(CDatabase& db, const std::string& sqliteTemplate = "", const std::string& pgTemplate = "") {
        ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
        static std::atomic<int> counter{0};
        std::string tag = std::to_string(getpid()) + "_" + std::to_string(counter++);
        try {
            if (m_backend == Backend::SQLite) {
                m_dir = std::filesystem::temp_directory_path() / ("vexo-odbc-" + tag);
                std::filesystem::create_directories(m_dir);
                m_file = (m_dir / "test.sqlite").string();
                if (!sqliteTemplate.empty()) std::filesystem::copy_file(sqliteTemplate, m_file);
                m_connect = CString(("ODBC;DRIVER={SQLite3};Database=" + m_file + ";Timeout=5000;").c_str());
                db.Open(nullptr, FALSE, FALSE, m_connect, FALSE);
            } else {
                m_pgName = "vexo_t_" + tag;
                CDatabase admin;
                admin.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnectText(), FALSE);
                std::string sql = "CREATE DATABASE " + m_pgName;
                if (!pgTemplate.empty()) sql += " TEMPLATE " + pgTemplate;
                admin.ExecuteSQL(sql.c_str());
                m_created = true;
                m_connect = PgConnectText(m_pgName);
                db.Open("VEXO_TEST_PG", FALSE, FALSE, m_connect, FALSE);
            }
        } catch (CException* e) {
            FAIL() << "cannot create the test database: " << SqlMessage(e);
        }
    }

    // Data source name and connect text for further connections.
    LPCSTR Dsn() const { return m_backend == Backend::SQLite ? nullptr : "VEXO_TEST_PG"; }
    const CString& ConnectText() const { return m_connect; }

    void Drop() {
        if (m_backend == Backend::SQLite) {
            if (!m_dir.empty()) {
                std::error_code ec;
                std::filesystem::remove_all(m_dir, ec);
                m_dir.clear();
            }
        } else if (m_created) {
            try {
                CDatabase admin;
                admin.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnectText(), FALSE);
                admin.ExecuteSQL(("DROP DATABASE IF EXISTS " + m_pgName + " WITH (FORCE)").c_str());
            } catch (CException* e) {
                e->Delete();
            }
            m_created = false;
        }
    }

private:
    Backend m_backend;
    std::filesystem::path m_dir;
    std::string m_file;
    std::string m_pgName;
    bool m_created = false;
    CString m_connect;
};

// Bytes in and out of a long binary value.
inline void SetBytes(CLongBinary& lb, const std::string& bytes) {
    if (lb.m_hData) ::GlobalFree(lb.m_hData);
    lb.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    void* p = ::GlobalLock(lb.m_hData);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    ::GlobalUnlock(lb.m_hData);
    lb.m_dwDataLength = static_cast<DWORD>(bytes.size());
}

inline std::string GetBytes(const CLongBinary& lb) {
    if (lb.m_hData == nullptr || lb.m_dwDataLength == 0) return std::string();
    const char* p = static_cast<const char*>(::GlobalLock(lb.m_hData));
    std::string s(p, lb.m_dwDataLength);
    ::GlobalUnlock(lb.m_hData);
    return s;
}

}  // namespace odbctest
