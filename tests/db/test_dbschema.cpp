// The well-database schema, loaded by the test fixture into SQLite and
// PostgreSQL, checked through the real ODBC drivers: every column that the
// recordsets bind with its kind, the primary keys, and the rows the program
// writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <odbcinst.h>

#include "bound_columns.h"
#include "odbc_session.h"

namespace {

using dbtest::Session;

// Expected primary-key columns of one table, upper-cased as PrimaryKey returns them.
struct TableKey {
  const char* table;
  std::vector<std::string> key;
};
const TableKey kKeys[] = {
    {"HV_WELL", {"UWI"}},
    {"HV_DIGITAL_CURVE", {"UWI", "ID"}},
    {"HV_DIGITAL_CURVE_SCALE", {"UWI", "CURVE_ID", "TOP_DEPTH", "BOTTOM_DEPTH"}},
    {"HV_DIRECTIONAL_SURVEY_POINT", {"UWI", "DIR_SURVEY_ID", "MEASURED_DEPTH"}},
    {"HV_WORK_SCHEDULE", {"UWI", "OBJ_TYPE", "TOP_DEPTH"}},
    {"HV_PROJECT", {"ID"}},
    {"HV_LOG_TRACK", {"PRJ_ID", "LOG_CONFIG_ID", "ID"}},
    {"HV_LOG_LAYER", {"PRJ_ID", "LOG_CONFIG_ID", "TRACK_ID", "ID"}},
    {"HV_DIRECTIONAL_SURVEY", {"UWI", "ID"}},
    {"HV_DIGITAL_CURVE_DIGIT", {"UWI", "CURVE_ID", "SEQ_NO"}},
    {"HV_PERCENT_LAYER", {"UWI", "ID", "TOP_DEPTH"}},
    {"HV_SYSTEM_SETUP", {"HVDM_VERSION_NO"}},
};

// Maps the one-letter kind from the bound-column lists to the ODBC types accepted for it. Narrow
// and wide variable-length text are both accepted, since drivers report either. 't', 'T' and 's'
// differ only in the size checked in the first test. An unknown letter never matches, so a new
// kind must be added here.
bool KindMatches(char kind, SQLSMALLINT type) {
  switch (kind) {
    case 't': case 'T': case 's':
      return type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
    case 'n':
      return type == SQL_DOUBLE || type == SQL_FLOAT;
    case 'd':
      return type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
    case 'b':
      return type == SQL_LONGVARBINARY || type == SQL_VARBINARY || type == SQL_BINARY;
  }
  return false;
}

// A key value no other test or run uses.
std::string Unique(const std::string& stem) {
  // For example, stem "SCALE", process 4321 and seed 7 give "SCALE-4321-7". The seed is the same
  // for every test in one run, so tests in one process stay apart only through their different
  // stems.
  return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
}

// An engine's display name plus the function that builds its connection string; the name also
// becomes the test-name suffix.
struct Engine {
  const char* name;
  std::string (*connect)();
};

// Lets gtest print the parameter by name in failure messages.
void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

class SchemaTest : public ::testing::TestWithParam<Engine> {
 protected:
  // The variable is set only by the ctest fixture, so the test stops early with a hint instead of
  // failing later with a connection error. Each test gets a fresh Session connected to its engine.
  void SetUp() override {
    ASSERT_FALSE(dbtest::Env("VEXO_TEST_DB_DIR").empty()) << "run this test through ctest (database fixture)";
    ASSERT_TRUE(db.Connect(GetParam().connect())) << db.LastError();
  }
  Session db;
};

TEST_P(SchemaTest, EveryBoundColumnExistsWithItsKindInBindingOrder) {
  // The lists are expected to cover twelve tables; adding a table means updating this count, and
  // probably kKeys too.
  ASSERT_EQ(std::size(dbtest::kBoundColumns), 12u);
  for (const dbtest::TableColumns& t : dbtest::kBoundColumns) {
    auto expected = dbtest::ParseColumns(t.columns);
    std::string select;
    // Builds the select list in binding order, e.g. columns A and B give "A, B". A missing column
    // makes Describe fail, and the ASSERT below stops the test.
    for (auto& c : expected) select += (select.empty() ? "" : ", ") + c.name;
    // WHERE 1 = 0 returns no rows, but the result-set metadata is still available.
    auto cols = db.Describe("SELECT " + select + " FROM " + t.table + " WHERE 1 = 0");
    ASSERT_TRUE(cols) << db.LastError();
    ASSERT_EQ(cols->size(), expected.size()) << t.table;
    for (size_t i = 0; i < expected.size(); ++i) {
      const dbtest::BoundColumn& c = expected[i];
      EXPECT_EQ((*cols)[i].name, c.name) << t.table;
      EXPECT_TRUE(KindMatches(c.kind, (*cols)[i].type))
          << t.table << "." << c.name << " has SQL type " << (*cols)[i].type << ", kind " << c.kind;
      // A text column holds the longest text its set exchanges.
      if (c.kind == 'T' || c.kind == 't' || c.kind == 's') {
        // 'T' needs a column size of at least 40000, the other text kinds at least 255.
        EXPECT_GE((*cols)[i].size, c.kind == 'T' ? 40000u : 255u) << t.table << "." << c.name;
      }
    }
    // No column beyond the bound ones.
    auto all = db.Describe(std::string("SELECT * FROM ") + t.table + " WHERE 1 = 0");
    // Together with the per-name checks above, an equal count from SELECT * means the table has
    // exactly the bound columns.
    ASSERT_TRUE(all) << db.LastError();
    EXPECT_EQ(all->size(), expected.size()) << t.table;
  }
}

TEST_P(SchemaTest, PrimaryKeysNameRowsTheWayTheProgramFindsThem) {
  // Compared as sets: the SQLite driver numbers key columns in table order.
  for (const TableKey& k : kKeys) {
    // PrimaryKey also tries the lower-case name for engines that fold unquoted names.
    auto got = db.PrimaryKey(k.table);
    auto want = k.key;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << k.table;
  }
}

// Every curve that a LAS import creates gets a scale row with depths 0 to 0;
// two such curves of one well must both be stored.
TEST_P(SchemaTest, ScaleRowsWithZeroDepthsForTwoCurvesOfOneWell) {
  // A fresh UWI keeps these rows apart from the demo data and from other runs.
  const std::string uwi = Unique("SCALE");
  const std::string insert =
      "INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, BACKUP_SCALE_TYPE, "
      "LEFT_SCALE, RIGHT_SCALE) VALUES (?, ?, ?, ?, ?, ?, ?)";
  // Both rows share the UWI and the zero depths, so they differ only in CURVE_ID, and both inserts
  // must succeed.
  for (const char* curve : {"GR", "RHOB"})
    EXPECT_TRUE(db.ExecParams(insert, {{uwi}, {curve}, {"0"}, {"0"}, {"straight shi"}, {"0"}, {"150"}}))
        << curve << ": " << db.LastError();
  // The same curve twice over the same range is one row too many.
  EXPECT_FALSE(db.ExecParams(insert, {{uwi}, {"GR"}, {"0"}, {"0"}, {"straight shi"}, {"1"}, {"2"}}));

  auto rows = db.Query("SELECT CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, RIGHT_SCALE FROM HV_DIGITAL_CURVE_SCALE WHERE UWI = '" +
                       uwi + "' ORDER BY CURVE_ID");
  ASSERT_TRUE(rows) << db.LastError();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0][0], "GR");
  EXPECT_EQ((*rows)[1][0], "RHOB");
  // Numbers come back as text and are compared by value, so the check does not depend on how each
  // engine formats doubles.
  EXPECT_DOUBLE_EQ(std::stod((*rows)[1][3].value()), 150.0);
  // Cleanup runs only if the ASSERTs above passed.
  EXPECT_TRUE(db.Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE WHERE UWI = '" + uwi + "'")) << db.LastError();
}

// The values the recordsets send: texts for numbers and dates, NULL for an
// empty numeric text, a binary block for DIGITS; what comes back is equal.
TEST_P(SchemaTest, CurveRowRoundTripsNumbersDatesNullsAndDigits) {
  const std::string uwi = Unique("CURVE");
  std::string digits;
  // Six doubles in host byte order, 8 bytes each, make 48 bytes; the 5 bytes appended below bring
  // the blob to 53.
  for (double p : {1000.0, 12.5, 1000.5, 0.0, 1001.0, -999.25}) digits.append(reinterpret_cast<char*>(&p), 8);
  digits += std::string("\0'\\\"x", 5);  // awkward bytes after the points, kept verbatim
  // DIGITS is bound as binary so its zero byte passes through; REMARK is sent as NULL.
  ASSERT_TRUE(db.ExecParams(
      "INSERT INTO HV_DIGITAL_CURVE (UWI, ID, UNITS, DEPTH_UNITS, NULL_VALUE, REMARK, DIGITS) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {{uwi}, {"GR"}, {"GAPI"}, {"M"}, {"-999.25000"}, {std::nullopt}, {digits, true}}))
      << db.LastError();
  auto rows = db.Query("SELECT NULL_VALUE, REMARK, DIGITS FROM HV_DIGITAL_CURVE WHERE UWI = '" + uwi + "' AND ID = 'GR'");
  ASSERT_TRUE(rows) << db.LastError();
  ASSERT_EQ(rows->size(), 1u);
  // NULL_VALUE was sent as the text "-999.25000" and is compared as a number.
  EXPECT_DOUBLE_EQ(std::stod((*rows)[0][0].value()), -999.25);
  EXPECT_FALSE((*rows)[0][1].has_value());
  // The blob must come back byte for byte, trailing bytes included.
  EXPECT_EQ((*rows)[0][2], digits);

  ASSERT_TRUE(db.ExecParams(
      "INSERT INTO HV_WORK_SCHEDULE (UWI, OBJ_TYPE, TOP_DEPTH, BASE_DEPTH, START_DATE, END_DATE) VALUES (?, ?, ?, ?, ?, ?)",
      {{uwi}, {"Logging"}, {"1200"}, {std::nullopt}, {"2023-04-05 00:00:00"}, {"2023-04-07 13:30:00"}}))
      << db.LastError();
  rows = db.Query("SELECT START_DATE, END_DATE, BASE_DEPTH FROM HV_WORK_SCHEDULE WHERE UWI = '" + uwi + "'");
  ASSERT_TRUE(rows) << db.LastError();
  ASSERT_EQ(rows->size(), 1u);
  // Only the first 19 characters are compared, so any fractional-second suffix an engine appends
  // is ignored.
  EXPECT_EQ((*rows)[0][0].value().substr(0, 19), "2023-04-05 00:00:00");
  EXPECT_EQ((*rows)[0][1].value().substr(0, 19), "2023-04-07 13:30:00");
  EXPECT_FALSE((*rows)[0][2].has_value());

  EXPECT_TRUE(db.Exec("DELETE FROM HV_DIGITAL_CURVE WHERE UWI = '" + uwi + "'")) << db.LastError();
  EXPECT_TRUE(db.Exec("DELETE FROM HV_WORK_SCHEDULE WHERE UWI = '" + uwi + "'")) << db.LastError();
}

// Runs every SchemaTest once per engine; the name lambda makes the suffixes SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest,
                         ::testing::Values(Engine{"SQLite", dbtest::SqliteConnect}, Engine{"PostgreSQL", dbtest::PgConnect}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the fixture promises the other database tests.
TEST(DbFixture, PostgreSqlRefusesAWrongPassword) {
  // Connects through the test data source with the user hard-coded and the real password plus "x",
  // and expects the server's refusal text in the diagnostics.
  Session db;
  std::string conn = "DSN=VEXO_TEST_PG;UID=vexo;PWD=" + dbtest::Env("VEXO_TEST_PG_PWD") + "x;";
  EXPECT_FALSE(db.Connect(conn));
  EXPECT_NE(db.LastError().find("password authentication failed"), std::string::npos) << db.LastError();
}

TEST(DbFixture, PasswordStaysInItsPrivateFile) {
  const std::string dir = dbtest::Env("VEXO_TEST_DB_DIR");
  const std::string pwd = dbtest::Env("VEXO_TEST_PG_PWD");
  // The password must be at least 20 characters and its file readable and writable only by the
  // owner (0600). Both ini files must be non-empty and must not contain the password, which
  // PgConnect appends at connect time instead.
  ASSERT_GE(pwd.size(), 20u);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/pg_password").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const char* f : {"/odbc.ini", "/odbcinst.ini"}) {
    std::ifstream in(dir + f);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << f;
    EXPECT_EQ(text.str().find(pwd), std::string::npos) << f;
  }
}

TEST(DbFixture, DataSourcesAreListedWithTheirDescriptions) {
  // Uses a bare environment handle, because Session always allocates a connection. SQLDataSources
  // is called with SQL_FETCH_FIRST, then SQL_FETCH_NEXT until it stops succeeding.
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::vector<std::string> names;
  SQLCHAR name[256], driver[256];
  SQLSMALLINT nl, dl;
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(SQLDataSources(env, dir, name, sizeof name, &nl, driver, sizeof driver, &dl));
       dir = SQL_FETCH_NEXT)
    names.emplace_back(reinterpret_cast<char*>(name));
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::sort(names.begin(), names.end());
  // Exactly these three data sources must be listed, compared after sorting.
  EXPECT_EQ(names, (std::vector<std::string>{"HALVERON Demo", "VEXO_TEST_PG", "VEXO_TEST_SQLITE"}));

  char desc[256] = "";
  // The empty default leaves desc empty when the key is missing, so strstr then fails the check.
  SQLGetPrivateProfileString("HALVERON Demo", "Description", "", desc, sizeof desc, "odbc.ini");
  EXPECT_NE(std::strstr(desc, "HALVERON"), nullptr) << desc;
}

TEST(DbFixture, TheTestRoleCreatesDatabasesFromTheSchemaTemplate) {
  // The process id keeps concurrent runs apart. Each session lives in its own scope, so its
  // connection closes before the next step. The CREATE runs under the default autocommit, and the
  // DROP happens only after the connection to the new database has closed.
  const std::string name = "dbdata_" + std::to_string(getpid());
  {
    Session admin;
    ASSERT_TRUE(admin.Connect(dbtest::PgConnect())) << admin.LastError();
    ASSERT_TRUE(admin.Exec("CREATE DATABASE " + name + " TEMPLATE vexo_template")) << admin.LastError();
  }
  {
    Session own;
    ASSERT_TRUE(own.Connect(dbtest::PgConnectTo(name))) << own.LastError();
    auto rows = own.Query("SELECT COUNT(*) FROM HV_WELL");
    ASSERT_TRUE(rows) << own.LastError();
    // COUNT(*) comes back as the text "0": the template carries the schema but no rows.
    EXPECT_EQ((*rows)[0][0], "0");
  }
  Session admin;
  ASSERT_TRUE(admin.Connect(dbtest::PgConnect())) << admin.LastError();
  EXPECT_TRUE(admin.Exec("DROP DATABASE " + name)) << admin.LastError();
}

}  // namespace
