// A small, direct ODBC session for the schema and demo-data tests: they check
// the database files and servers through the real drivers, without the
// program's own database layer in between.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dbtest {

// Returns an empty string for an unset variable, so the connection strings below can be built by
// plain concatenation; an unset UID simply yields "UID=;".
inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Connection strings of the fixture's data sources (see
// cmake/DbTestFixtures.cmake). The password comes from the environment the
// fixture sets up for each test.
inline std::string PgConnect() {
  // Goes through the named data source and adds the user and password from the environment on
  // every call, so they never have to appear in the ODBC ini files.
  return "DSN=VEXO_TEST_PG;UID=" + Env("VEXO_TEST_PG_UID") + ";PWD=" + Env("VEXO_TEST_PG_PWD") + ";";
}
// Names the driver directly instead of a data source, so a database created at run time can be
// reached by name. ByteaAsLongVarBinary=1 makes bytea columns report SQL_LONGVARBINARY, which
// Query checks to fetch them as raw bytes.
inline std::string PgConnectTo(const std::string& database) {
  return "DRIVER={PostgreSQL};Servername=127.0.0.1;Port=" + Env("VEXO_TEST_PG_PORT") +
         ";Database=" + database + ";SSLmode=disable;ByteaAsLongVarBinary=1;UID=" +
         Env("VEXO_TEST_PG_UID") + ";PWD=" + Env("VEXO_TEST_PG_PWD") + ";";
}
inline std::string SqliteConnect() { return "DSN=VEXO_TEST_SQLITE;"; }
// Opens a SQLite file by path without any data source entry; the driver also gets a Timeout value.
inline std::string SqliteFileConnect(const std::string& path) {
  return "DRIVER={SQLite3};Database=" + path + ";Timeout=5000;";
}

// Owns one ODBC environment and one connection for its lifetime and cannot be copied, so each
// handle is freed once. Each call below allocates its own statement handle and frees it before
// returning, so no cursor stays open between calls. Failures leave their diagnostics in error_.
class Session {
 public:
  // Return codes are not checked here. The ODBC version must be set on the environment before a
  // connection handle is allocated from it, hence this order.
  Session() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  // Disconnects only after a successful Connect. The connection handle is freed before the
  // environment it was allocated from.
  ~Session() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // SQL_DRIVER_NOPROMPT makes a bad connection string fail instead of opening a dialog. The
  // completed connection string written to out is discarded. On failure connected_ stays false.
  bool Connect(const std::string& conn) {
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, out, sizeof out,
                                    &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      error_ = Diag(SQL_HANDLE_DBC, dbc_);
      return false;
    }
    connected_ = true;
    return true;
  }

  // Runs one statement; false with LastError() on failure.
  bool Exec(const std::string& sql) {
    // SQL_NO_DATA counts as success: an UPDATE or DELETE that matches no rows returns it. Only the
    // first 200 characters of the statement go into the error text.
    Stmt st(dbc_);
    SQLRETURN rc = SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      error_ = Diag(SQL_HANDLE_STMT, st.h) + " [" + sql.substr(0, 200) + "]";
      return false;
    }
    return true;
  }

  // Runs a query and returns every row as texts (nullopt for NULL). Binary
  // columns come back as their raw bytes.
  using Row = std::vector<std::optional<std::string>>;
  // Describes every column's SQL type before fetching, then reads each cell through GetData, as
  // bytes or as text depending on that type. A failed fetch discards the rows already read and
  // returns nullopt.
  std::optional<std::vector<Row>> Query(const std::string& sql) {
    Stmt st(dbc_);
    if (!SQL_SUCCEEDED(SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
      error_ = Diag(SQL_HANDLE_STMT, st.h) + " [" + sql + "]";
      return std::nullopt;
    }
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st.h, &cols);
    std::vector<SQLSMALLINT> types(cols);
    for (SQLSMALLINT c = 0; c < cols; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT nameLen, dec, nullable;
      SQLULEN size;
      SQLDescribeCol(st.h, c + 1, name, sizeof name, &nameLen, &types[c], &size, &dec, &nullable);
    }
    std::vector<Row> rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(st.h)) != SQL_NO_DATA) {
      if (!SQL_SUCCEEDED(rc)) {
        error_ = Diag(SQL_HANDLE_STMT, st.h);
        return std::nullopt;
      }
      Row row;
      for (SQLSMALLINT c = 0; c < cols; ++c) {
        // Columns of the three binary SQL types are fetched as SQL_C_BINARY, so embedded zero
        // bytes survive. Every other column is converted to text by the driver.
        bool binary = types[c] == SQL_LONGVARBINARY || types[c] == SQL_VARBINARY || types[c] == SQL_BINARY;
        row.push_back(GetData(st.h, c + 1, binary ? SQL_C_BINARY : SQL_C_CHAR));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Column names (upper-cased) and SQL types of a query's result.
  struct Column {
    std::string name;
    SQLSMALLINT type;
    SQLULEN size;
  };
  // Executes the query and reads only its result metadata. Names are upper-cased so they compare
  // equal whichever way the engine folds them; size is the column size SQLDescribeCol reports.
  std::optional<std::vector<Column>> Describe(const std::string& sql) {
    Stmt st(dbc_);
    if (!SQL_SUCCEEDED(SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
      error_ = Diag(SQL_HANDLE_STMT, st.h) + " [" + sql + "]";
      return std::nullopt;
    }
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st.h, &cols);
    std::vector<Column> out;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT nameLen, type, dec, nullable;
      SQLULEN size;
      SQLDescribeCol(st.h, c, name, sizeof name, &nameLen, &type, &size, &dec, &nullable);
      std::string n(reinterpret_cast<char*>(name));
      for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.push_back({n, type, size});
    }
    return out;
  }

  // The primary-key columns of a table in key order, upper-cased. The name
  // is tried as given and in lower case (PostgreSQL folds unquoted names).
  std::vector<std::string> PrimaryKey(const std::string& table) {
    // The given spelling is tried first, then the lower-cased one, and the first that yields any
    // key column wins. An already lower-case name is simply tried twice; if neither spelling
    // yields a key, the result is empty.
    std::string lower = table;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& name : {table, lower}) {
      Stmt st(dbc_);
      if (!SQL_SUCCEEDED(SQLPrimaryKeys(st.h, nullptr, 0, nullptr, 0, (SQLCHAR*)name.c_str(), SQL_NTS)))
        continue;
      std::vector<std::pair<int, std::string>> cols;
      while (SQL_SUCCEEDED(SQLFetch(st.h))) {
        // In the SQLPrimaryKeys result set, column 4 is COLUMN_NAME and column 5 is KEY_SEQ.
        auto col = GetData(st.h, 4, SQL_C_CHAR);
        auto seq = GetData(st.h, 5, SQL_C_CHAR);
        std::string n = col.value_or("");
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // A missing sequence becomes 0. Sorting the pairs orders the columns by sequence, with
        // ties broken by name.
        cols.emplace_back(std::atoi(seq.value_or("0").c_str()), n);
      }
      if (cols.empty()) continue;
      std::sort(cols.begin(), cols.end());
      std::vector<std::string> out;
      for (auto& c : cols) out.push_back(c.second);
      return out;
    }
    return {};
  }

  // INSERT/UPDATE with parameters passed as text (SQL_VARCHAR) or, for the
  // entries marked binary, as SQL_LONGVARBINARY; nullopt is NULL.
  struct Param {
    std::optional<std::string> value;
    bool binary = false;
  };
  // Binds each Param by position, starting at 1, then executes. The bound pointers point into
  // params and ind, which both outlive SQLExecDirect because everything happens within this call.
  bool ExecParams(const std::string& sql, const std::vector<Param>& params) {
    Stmt st(dbc_);
    std::vector<SQLLEN> ind(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      // The indicator carries the exact byte length, or SQL_NULL_DATA for NULL. No terminator is
      // needed, and binary values containing zero bytes are passed whole.
      ind[i] = p.value ? static_cast<SQLLEN>(p.value->size()) : SQL_NULL_DATA;
      SQLSMALLINT ctype = p.binary ? SQL_C_BINARY : SQL_C_CHAR;
      SQLSMALLINT stype = p.binary ? SQL_LONGVARBINARY : SQL_VARCHAR;
      // Keeps the column size non-zero for empty values: an empty string binds with size 1 and
      // length 0.
      SQLULEN size = p.value ? std::max<SQLULEN>(p.value->size(), 1) : 1;
      SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, ctype, stype, size, 0,
                       p.value ? (SQLPOINTER)p.value->data() : nullptr,
                       p.value ? static_cast<SQLLEN>(p.value->size()) : 0, &ind[i]);
    }
    SQLRETURN rc = SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
      error_ = Diag(SQL_HANDLE_STMT, st.h) + " [" + sql + "]";
      return false;
    }
    return true;
  }

  // Not cleared on success, so it is only meaningful right after a call returned false or nullopt.
  const std::string& LastError() const { return error_; }
  // Exposes the raw connection handle for settings this class does not wrap, such as transaction
  // mode.
  SQLHDBC Handle() const { return dbc_; }

 private:
  // Frees the statement handle when the scope ends, including on early returns.
  struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    explicit Stmt(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h); }
    ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
  };

  // Reads one column in chunks of 8192 bytes until the driver returns SQL_SUCCESS or SQL_NO_DATA.
  // For text, each chunk holds a terminator, so at most 8191 bytes are used. For example, a
  // 20000-character text appends 8191, then 8191, then 3618. A NULL and an error both return
  // nullopt.
  static std::optional<std::string> GetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT ctype) {
    std::string out;
    char buf[8192];
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(h, col, ctype, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) return std::nullopt;
      if (ind == SQL_NULL_DATA) return std::nullopt;
      size_t room = ctype == SQL_C_CHAR ? sizeof buf - 1 : sizeof buf;
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room) ? room : static_cast<size_t>(ind);
      out.append(buf, got);
      if (rc == SQL_SUCCESS) break;
    }
    return out;
  }

  // Joins every diagnostic record of the handle, from record 1 until SQLGetDiagRec stops
  // succeeding, as "SQLSTATE: message" lines. It returns an empty string when there are no
  // records.
  static std::string Diag(SQLSMALLINT type, SQLHANDLE h) {
    std::string all;
    SQLCHAR state[6], msg[1024];
    SQLINTEGER native;
    SQLSMALLINT len;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len)); ++i) {
      all += reinterpret_cast<char*>(state);
      all += ": ";
      all += reinterpret_cast<char*>(msg);
      all += "\n";
    }
    return all;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::string error_;
};

}  // namespace dbtest
