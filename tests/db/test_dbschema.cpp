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

#include "odbc_session.h"

namespace {

using dbtest::Session;

// Column lists as the recordsets bind them, in binding order. Kinds:
// t text 255, T text 40000, s text read back verbatim (DATASET), n numeric
// text, d date, b long binary.
struct TableColumns {
  const char* table;
  const char* columns;
};
const TableColumns kTables[] = {
    {"HV_WELL",
      "UWI:t STORAGE_UNITS:t AGENT:t LICENSEE:t OPERATOR:t "
      "SURFACE_LONGITUDE:t SURFACE_LATITUDE:t SURFACE_NS:t SURFACE_EW:t "
      "BASE_LONGITUDE:t BASE_LATITUDE:t BASE_NS:t BASE_EW:t "
      "TERMINATING_FORM:t CONFIDENTIAL_FORM:t ASSIGNED_FIELD:t "
      "CONF_INDEX_RATIO:n CONF_INDEX_LEVEL:n WHIPSTOCK_DEPTH:n WELL_NO:t "
      "WELL_NAME:t WATER_DEPTH_REF:t WATER_DEPTH:n TVD_DEPTH:n "
      "SPUD_DATE:d SHORT_NAME:t RIG_RELEASE_DATE:d REF_ELEV:n "
      "PROVINCE_STATE:t PROPRIETARY_IND:t PLUGBACK_DEPTH:n PLOT_SYMBOL:t "
      "DISTRICT:t DISCOVERY_IND:t DEVIATION_IND:t COUNTY:t COUNTRY:t "
      "CONFIDLTY_TYPE:t CONFIDLTY_RM_DATE:d CONFIDLTY_IND:t PLOT_NAME:t "
      "ORIGINAL_UNITS:t LEASE_NUMBER:t LEASE_NAME:t KB_ELEV:n "
      "INITIAL_CLASS:t HOLE_DIRECTION:t GROUND_ELEV:n "
      "GOVT_ASSIGN_NUMBER:t GEOLOGIC_PROVINCE:t FINAL_DRILL_DATE:d "
      "FIELD_POOL_WILDCAT:t FAULTED_IND:t ELEVATION_REF:t "
      "DRILL_TOTAL_DEPTH:n DISTRICT_NUMBER:t CONFIDLTY_DEPTH:n "
      "CASING_FLANGE_ELEV:n CONFIDENCE_INDEX:n CLASS:t CUT:n FILL:n "
      "KB_TO_GROUND:n STEEL_LINE_DEPTH:n STEEL_LINE_TVD:n LOGGER_DEPTH:n "
      "LOGGER_TVD:n REMARK:T WELL_STATUS:t UTM_NORTH:n UTM_EAST:n "
      "HOLE_ID:t ICP_LONGITUDE:t ICP_LATITUDE:t ICP_NS:t ICP_EW:t "
      "RIG_NO:n SURFACE_LOCATION:t "
    },
    {"HV_DIGITAL_CURVE",
      "UWI:t ID:t UNITS:t DEPTH_UNITS:t NULL_VALUE:n REMARK:t DIGITS:b "
    },
    {"HV_DIGITAL_CURVE_SCALE",
      "UWI:t CURVE_ID:t TOP_DEPTH:n BOTTOM_DEPTH:n BACKUP_SCALE_TYPE:t "
      "MATRIX:t VERT_SCALE_RATIO:t TRANSFORM_TYPE:t LEFT_SCALE:n "
      "RIGHT_SCALE:n "
    },
    {"HV_DIRECTIONAL_SURVEY_POINT",
      "UWI:t DIR_SURVEY_ID:t MEASURED_DEPTH:n TV_DEPTH:n DERIVED_IND:t "
      "DEVIATION_N:n DEVIATION_E:n DEVIATION_ANGLE:n DEVIATION_AZIMUTH:n "
      "DOG_LEG_SERVERITY:n N_S_DIR:t VERTICAL_SECTION:n E_W_DIR:t "
      "DISPLAY_DEPTH:n ALIGNMENT:t MISRUN:t POSX:n "
    },
    {"HV_WORK_SCHEDULE",
      "UWI:t OBJ_TYPE:t TOP_DEPTH:n BASE_DEPTH:n START_DATE:d END_DATE:d "
      "CONTRACTOR:t WORKER:t REMARK:t "
    },
    {"HV_PROJECT",
      "ID:t OBJ_TYPE:t REMARK:t CREATOR:t CREATION_DATE:d START_DATE:d "
      "END_DATE:d CLIENT:t CLIENT_CONTACT_1:t CLIENT_CONTACT_2:t "
      "CONTRACTOR:t CONTRACTOR_CONTACT_1:t CONTRACTOR_CONTACT_2:t "
      "PRIMARY_UWI:t MEASURE_UNITS:t INPUT_LITH_TP_ID:t "
      "OUTPUT_LITH_TP_ID:t SURVEY_SYS:t TP_NAME:t "
    },
    {"HV_LOG_TRACK",
      "PRJ_ID:t LOG_CONFIG_ID:t ID:t REMARK:t SEQ_NO:n ORIGIN_X:n "
      "ORIGIN_Y:n WIDTH:n LENGTH:n DEPTH_OFFSET:n FG_COLOR:n BG_COLOR:n "
      "DISPLAY:t ACTIVE_LAYER_ID:t HEADER_LINE_1:t FMT_HEADER_LINE_1:t "
      "HEADER_LINE_2:t FMT_HEADER_LINE_2:t HEADER_LINE_3:t "
      "FMT_HEADER_LINE_3:t LEFT_BORDER:t RIGHT_BORDER:t "
      "SHOW_HEADER_BORDER:t "
    },
    {"HV_LOG_LAYER",
      "PRJ_ID:t LOG_CONFIG_ID:t TRACK_ID:t ID:t REMARK:t OBJ_TYPE:n "
      "DATASET:s SEQ_NO:n FG_COLOR:n BG_COLOR:n DISPLAY:t "
      "DISPLAY_FORMAT:n DEPTH_OFFSET:n MEASURE_UNITS:t Y_GRID_STYLE:t "
      "Y_SCALE_DIRECTION:t Y_GRID_ALIGNMENT:t X_INC_CYCLE:n "
      "X_MINOR_CYCLE:n X_MAJOR_CYCLE:n X_GRID_TYPE:t X_GRID_CYCLE:n "
      "X_GRID_STYLE:t X_SCALE_DIRECTION:t X_GRID_ALIGNMENT:t "
      "X_GRID_LEFT_SCALE:n X_GRID_RIGHT_SCALE:n X_GRID_SCALE_UNITS:t "
      "LINE_PATTERN:t LINE_WIDTH:n LINE_STYLE:t LINE_COLOR:n "
      "X_GRID_DISPLAY:t Y_GRID_DISPLAY:t X_SCALE_DISPLAY:t "
      "HV_DIGITAL_CURVE_ID:t PPDM_DIGITAL_CURVE_ID:t LITH_LOG_ID:t "
      "ANNOTATION_GROUP_ID:t DIR_SURVEY_ID:t UWI:t SCALE_CHANGES:t "
      "POINT_INDICATOR:t BACKUP_SCALE:t SCALE_INTERVAL:n SCALE_START:n "
      "BITMASK:n LITHO_FACIES_ID:t PERCENT_ID:t GRAPHICS_ID:t "
      "CORE_PLUG_DATA_ID:t DIP_ID:t X_GRID_LEFT_SCALE2:n "
      "X_GRID_RIGHT_SCALE2:n MULTI_ID:t MDT_RUN_NO:n VISUAL_GROUP_ID:t "
      "GENERIC_SYMBOL_ID:t DISPLAY_SCALE_LINE:t CORE_ANALYSIS_GROUP_ID:t "
    },
    {"HV_DIRECTIONAL_SURVEY",
      "UWI:t ID:t SURVEY_COMPANY:t DIRECTIONAL_DRILLER:t MWD_HAND:t "
      "SURVEY_TYPE:t SURVEY_MODE:t SURVEY_DATE:d CALCULATION_METHOD:t "
      "VERT_SECTION_PLANE:n KICK_OFF_DEPTH:n KICK_OFF_TVD:n "
      "KICK_OFF_LONGITUDE:t KICK_OFF_LATITUDE:t KICK_OFF_NS:t "
      "KICK_OFF_EW:t TIE_IN_DEPTH:n TIE_IN_TVD:n TIE_IN_LONGITUDE:t "
      "TIE_IN_LATITUDE:t TIE_IN_NS:t TIE_IN_EW:t REMARK:T KICKOFF_INC:n "
      "KICKOFF_AZ:n KICKOFF_E:n KICKOFF_N:n KICKOFF_VSEC:n "
      "KICKOFF_DOGLEG:n TIEIN_DOGLEG:n TIEIN_VSEC:n TIEIN_N:n TIEIN_E:n "
      "TIEIN_AZ:n TIEIN_INC:n DLSC:n TVD_ID:t USER_CALC:t "
      "USER_CALC_METHOD:t USER_CALC_FROM:t PROGNOSIS:t "
    },
    {"HV_DIGITAL_CURVE_DIGIT",
      "UWI:t CURVE_ID:t SEQ_NO:n DIGITS:b "
    },
    {"HV_PERCENT_LAYER",
      "ID:t UWI:t TOP_DEPTH:n BASE_DEPTH:n PCTVAL:n "
    },
    {"HV_SYSTEM_SETUP",
      "HVDM_VERSION_NO:t INSTALL_DATE:d INSTALL_SITE:t INSTALL_STATUS:t "
      "MEASURE_UNITS:t STATION_ID:t "
    },
};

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

std::vector<std::pair<std::string, char>> Parse(const char* columns) {
  std::vector<std::pair<std::string, char>> out;
  std::istringstream in(columns);
  std::string tok;
  while (in >> tok) out.emplace_back(tok.substr(0, tok.size() - 2), tok.back());
  return out;
}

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
  return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
}

struct Engine {
  const char* name;
  std::string (*connect)();
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

class SchemaTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dbtest::Env("VEXO_TEST_DB_DIR").empty()) << "run this test through ctest (database fixture)";
    ASSERT_TRUE(db.Connect(GetParam().connect())) << db.LastError();
  }
  Session db;
};

TEST_P(SchemaTest, EveryBoundColumnExistsWithItsKindInBindingOrder) {
  ASSERT_EQ(std::size(kTables), 12u);
  for (const TableColumns& t : kTables) {
    auto expected = Parse(t.columns);
    std::string select;
    for (auto& [name, kind] : expected) select += (select.empty() ? "" : ", ") + name;
    auto cols = db.Describe("SELECT " + select + " FROM " + t.table + " WHERE 1 = 0");
    ASSERT_TRUE(cols) << db.LastError();
    ASSERT_EQ(cols->size(), expected.size()) << t.table;
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& [name, kind] = expected[i];
      EXPECT_EQ((*cols)[i].name, name) << t.table;
      EXPECT_TRUE(KindMatches(kind, (*cols)[i].type))
          << t.table << "." << name << " has SQL type " << (*cols)[i].type << ", kind " << kind;
      if (kind == 'T') {
        EXPECT_GE((*cols)[i].size, 40000u) << t.table << "." << name;
      }
    }
    // No column beyond the bound ones.
    auto all = db.Describe(std::string("SELECT * FROM ") + t.table + " WHERE 1 = 0");
    ASSERT_TRUE(all) << db.LastError();
    EXPECT_EQ(all->size(), expected.size()) << t.table;
  }
}

TEST_P(SchemaTest, PrimaryKeysNameRowsTheWayTheProgramFindsThem) {
  // Compared as sets: the SQLite driver numbers key columns in table order.
  for (const TableKey& k : kKeys) {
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
  const std::string uwi = Unique("SCALE");
  const std::string insert =
      "INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, BACKUP_SCALE_TYPE, "
      "LEFT_SCALE, RIGHT_SCALE) VALUES (?, ?, ?, ?, ?, ?, ?)";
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
  EXPECT_DOUBLE_EQ(std::stod((*rows)[1][3].value()), 150.0);
  EXPECT_TRUE(db.Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE WHERE UWI = '" + uwi + "'")) << db.LastError();
}

// The values the recordsets send: texts for numbers and dates, NULL for an
// empty numeric text, a binary block for DIGITS; what comes back is equal.
TEST_P(SchemaTest, CurveRowRoundTripsNumbersDatesNullsAndDigits) {
  const std::string uwi = Unique("CURVE");
  std::string digits;
  for (double p : {1000.0, 12.5, 1000.5, 0.0, 1001.0, -999.25}) digits.append(reinterpret_cast<char*>(&p), 8);
  digits += std::string("\0'\\\"x", 5);  // awkward bytes after the points, kept verbatim
  ASSERT_TRUE(db.ExecParams(
      "INSERT INTO HV_DIGITAL_CURVE (UWI, ID, UNITS, DEPTH_UNITS, NULL_VALUE, REMARK, DIGITS) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {{uwi}, {"GR"}, {"GAPI"}, {"M"}, {"-999.25000"}, {std::nullopt}, {digits, true}}))
      << db.LastError();
  auto rows = db.Query("SELECT NULL_VALUE, REMARK, DIGITS FROM HV_DIGITAL_CURVE WHERE UWI = '" + uwi + "' AND ID = 'GR'");
  ASSERT_TRUE(rows) << db.LastError();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_DOUBLE_EQ(std::stod((*rows)[0][0].value()), -999.25);
  EXPECT_FALSE((*rows)[0][1].has_value());
  EXPECT_EQ((*rows)[0][2], digits);

  ASSERT_TRUE(db.ExecParams(
      "INSERT INTO HV_WORK_SCHEDULE (UWI, OBJ_TYPE, TOP_DEPTH, BASE_DEPTH, START_DATE, END_DATE) VALUES (?, ?, ?, ?, ?, ?)",
      {{uwi}, {"Logging"}, {"1200"}, {std::nullopt}, {"2023-04-05 00:00:00"}, {"2023-04-07 13:30:00"}}))
      << db.LastError();
  rows = db.Query("SELECT START_DATE, END_DATE, BASE_DEPTH FROM HV_WORK_SCHEDULE WHERE UWI = '" + uwi + "'");
  ASSERT_TRUE(rows) << db.LastError();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0][0].value().substr(0, 19), "2023-04-05 00:00:00");
  EXPECT_EQ((*rows)[0][1].value().substr(0, 19), "2023-04-07 13:30:00");
  EXPECT_FALSE((*rows)[0][2].has_value());

  EXPECT_TRUE(db.Exec("DELETE FROM HV_DIGITAL_CURVE WHERE UWI = '" + uwi + "'")) << db.LastError();
  EXPECT_TRUE(db.Exec("DELETE FROM HV_WORK_SCHEDULE WHERE UWI = '" + uwi + "'")) << db.LastError();
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest,
                         ::testing::Values(Engine{"SQLite", dbtest::SqliteConnect}, Engine{"PostgreSQL", dbtest::PgConnect}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the fixture promises the other database tests.
TEST(DbFixture, PostgreSqlRefusesAWrongPassword) {
  Session db;
  std::string conn = "DSN=VEXO_TEST_PG;UID=vexo;PWD=" + dbtest::Env("VEXO_TEST_PG_PWD") + "x;";
  EXPECT_FALSE(db.Connect(conn));
  EXPECT_NE(db.LastError().find("password authentication failed"), std::string::npos) << db.LastError();
}

TEST(DbFixture, PasswordStaysInItsPrivateFile) {
  const std::string dir = dbtest::Env("VEXO_TEST_DB_DIR");
  const std::string pwd = dbtest::Env("VEXO_TEST_PG_PWD");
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
  EXPECT_EQ(names, (std::vector<std::string>{"HALVERON Demo", "VEXO_TEST_PG", "VEXO_TEST_SQLITE"}));

  char desc[256] = "";
  SQLGetPrivateProfileString("HALVERON Demo", "Description", "", desc, sizeof desc, "odbc.ini");
  EXPECT_NE(std::strstr(desc, "HALVERON"), nullptr) << desc;
}

TEST(DbFixture, TheTestRoleCreatesDatabasesFromTheSchemaTemplate) {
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
    EXPECT_EQ((*rows)[0][0], "0");
  }
  Session admin;
  ASSERT_TRUE(admin.Connect(dbtest::PgConnect())) << admin.LastError();
  EXPECT_TRUE(admin.Exec("DROP DATABASE " + name)) << admin.LastError();
}

}  // namespace
