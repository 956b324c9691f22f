// A private database per test on each of the two servers the program is
// tested against, through the data sources of the database test fixture
// (ODBCSYSINI, ODBCINI, VEXO_TEST_* in the environment).
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The connect text the program builds, "ODBC;UID=...;PWD=..." (the
// password runs to the end of it), with the database first when one is
// given.
inline CString PgConnectText(const std::string& database = "") {
    std::string s = "ODBC;";
    if (!database.empty()) s += "Database=" + database + ";";
    s += "UID=" + Env("VEXO_TEST_PG_UID") + ";PWD=" + PgPassword();
    return CString(s.c_str());
}

inline std::string SqlMessage(CException* e) {
    std::string text;
    if (auto* db = dynamic_cast<CDBException*>(e)) text = db->m_strError.str();
    e->Delete();
    return text;
}

// Runs a program with extra environment entries and the given text on its
// standard input; its standard output, and the exit status in *pStatus.
inline std::string RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                              const std::string& input, int* pStatus, std::string* pErrors = nullptr) {
    namespace fs = std::filesystem;
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path() /
                    ("vexo-client-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::string in = base.string() + ".in", out = base.string() + ".out", err = base.string() + ".err";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) status = WEXITSTATUS(status);
    else if (rc == 0) status = -1;
    else status = 127;
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    std::string result = slurp(out);
    if (pErrors) *pErrors = slurp(err);
    std::error_code ec;
    for (const auto& f : {in, out, err}) fs::remove(f, ec);
    *pStatus = status;
    return result;
}

// The newest psql of the installed PostgreSQL servers.
inline std::string PsqlProgram() {
    std::string best;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        std::string p = (d.path() / "bin" / "psql").string();
        if (access(p.c_str(), X_OK) == 0 && (best.empty() || p > best)) best = p;
    }
    return best.empty() ? "psql" : best;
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
                // A folder no earlier run can have left behind under the same
                // name (process numbers come round again).
                std::string pattern = (std::filesystem::temp_directory_path() / ("vexo-odbc-" + tag + "-XXXXXX")).string();
                if (!mkdtemp(pattern.data())) FAIL() << "cannot make a folder for the test database: " << pattern;
                m_dir = pattern;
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

    // Runs SQL through another program on the same database, as another
    // user of it would: the sqlite3 shell on the file, psql (its texts in
    // UTF-8) on the server. Its output: a line per row, columns separated by
    // "|", NULL as an empty text. A failing statement fails the test.
    std::string OtherClient(const std::string& sql) {
        int status = 0;
        std::string errors, out;
        if (m_backend == Backend::SQLite) {
            out = RunProgram({"sqlite3", "-batch", "-bail", "-noheader", "-list", m_file}, {}, sql, &status, &errors);
        } else {
            out = RunProgram({PsqlProgram(), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                              Env("VEXO_TEST_PG_PORT"), "-U", Env("VEXO_TEST_PG_UID"), "-d", m_pgName},
                             {"PGPASSWORD=" + PgPassword(), "PGCLIENTENCODING=UTF8", "PGCONNECT_TIMEOUT=10"}, sql,
                             &status, &errors);
        }
        EXPECT_EQ(status, 0) << "the other client failed on: " << sql << "\n" << errors;
        return out;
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
