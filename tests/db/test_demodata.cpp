// The demo well database: the seed program's rows load into both engines
// through the ODBC drivers, and what they hold is what the export and the
// import need to show themselves: curve blobs that decode to ascending
// depths, a well with a "SYSTEM" survey beside another survey, a well with
// no survey, curve layers naming the well's curves, Canadian and US wells.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "odbc_session.h"

namespace {

namespace fs = std::filesystem;
using dbtest::Session;

std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Loads the seed program's statements, one per line, in one transaction.
void LoadSeed(Session& db, const char* dialect) {
  int status = -1;
  std::string sql = RunCommand(std::string(VEXO_DEMO_SEED) + " " + dialect, &status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(sql.empty());
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(db.Handle(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  std::istringstream in(sql);
  std::string line;
  int statements = 0;
  while (std::getline(in, line)) {
    if (line == "BEGIN;" || line == "COMMIT;" || line.empty()) continue;
    ASSERT_TRUE(db.Exec(line)) << db.LastError();
    ++statements;
  }
  ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, db.Handle(), SQL_COMMIT)));
  SQLSetConnectAttr(db.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  EXPECT_GT(statements, 100);
}

std::vector<std::pair<double, double>> Decode(const std::string& blob) {
  std::vector<std::pair<double, double>> pts;
  for (size_t i = 0; i + 16 <= blob.size(); i += 16) {
    unsigned char b[16];
    std::memcpy(b, blob.data() + i, 16);
    // Stored little-endian whatever the host.
    auto get = [&](int off) {
      uint64_t u = 0;
      for (int k = 7; k >= 0; --k) u = (u << 8) | b[off + k];
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    };
    pts.emplace_back(get(0), get(8));
  }
  return pts;
}

struct Engine {
  const char* name;
};
void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

// Each engine gets a database of its own: a copy of the fixture's pristine
// SQLite file, or a new PostgreSQL database made from the schema template.
class DemoDataTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dbtest::Env("VEXO_TEST_DB_DIR").empty()) << "run this test through ctest (database fixture)";
    const std::string tag = std::to_string(getpid());
    Session& db = db_.emplace();
    if (std::string(GetParam().name) == "SQLite") {
      file_ = fs::temp_directory_path() / ("vexo-demo-" + tag + ".sqlite");
      fs::copy_file(dbtest::Env("VEXO_TEST_DB_DIR") + "/vexo_empty.sqlite", file_,
                    fs::copy_options::overwrite_existing);
      fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
      ASSERT_TRUE(db.Connect(dbtest::SqliteFileConnect(file_.string()))) << db.LastError();
      LoadSeed(db, "sqlite");
    } else {
      pgName_ = "demo_" + tag;
      Session admin;
      ASSERT_TRUE(admin.Connect(dbtest::PgConnect())) << admin.LastError();
      ASSERT_TRUE(admin.Exec("CREATE DATABASE " + pgName_ + " TEMPLATE vexo_template")) << admin.LastError();
      ASSERT_TRUE(db.Connect(dbtest::PgConnectTo(pgName_))) << db.LastError();
      LoadSeed(db, "postgresql");
    }
  }
  void TearDown() override {
    db_.reset();
    if (!file_.empty()) fs::remove(file_);
    if (!pgName_.empty()) {
      Session admin;
      if (admin.Connect(dbtest::PgConnect())) admin.Exec("DROP DATABASE IF EXISTS " + pgName_);
    }
  }

  std::vector<Session::Row> Rows(const std::string& sql) {
    auto rows = db_->Query(sql);
    EXPECT_TRUE(rows) << db_->LastError();
    return rows ? *rows : std::vector<Session::Row>{};
  }

  std::optional<Session> db_;
  fs::path file_;
  std::string pgName_;
};

TEST_P(DemoDataTest, CurveBlobsDecodeToAscendingDepthsWithThousandsOfSamples) {
  auto rows = Rows("SELECT UWI, ID, DIGITS FROM HV_DIGITAL_CURVE");
  ASSERT_GE(rows.size(), 12u);
  std::map<std::string, int> longCurves;  // per well
  std::set<std::string> mnemonics;
  for (const auto& r : rows) {
    const std::string what = r[0].value() + " " + r[1].value();
    ASSERT_TRUE(r[2].has_value()) << what;
    const std::string& blob = *r[2];
    EXPECT_EQ(blob.size() % 16, 0u) << what;
    auto pts = Decode(blob);
    ASSERT_GE(pts.size(), 2u) << what;
    for (size_t i = 1; i < pts.size(); ++i)
      ASSERT_LT(pts[i - 1].first, pts[i].first) << what << " at point " << i;
    for (const auto& p : pts) ASSERT_TRUE(std::isfinite(p.second)) << what;
    if (pts.size() >= 3000) {
      ++longCurves[r[0].value()];
      mnemonics.insert(r[1].value());
    }
  }
  EXPECT_EQ(longCurves.size(), 3u);
  for (const auto& [uwi, n] : longCurves) EXPECT_GE(n, 3) << uwi;
  for (const char* m : {"GR", "RHOB", "NPHI", "DT", "ILD", "SP"}) EXPECT_TRUE(mnemonics.count(m)) << m;
}

TEST_P(DemoDataTest, SurveysOneWellWithSystemBesideAnotherOneWellWithout) {
  std::map<std::string, std::set<std::string>> surveys;
  for (const auto& r : Rows("SELECT DISTINCT UWI, DIR_SURVEY_ID FROM HV_DIRECTIONAL_SURVEY_POINT"))
    surveys[r[0].value()].insert(r[1].value());
  int withSystemAndOther = 0;
  for (const auto& [uwi, ids] : surveys)
    if (ids.count("SYSTEM") && ids.size() >= 2) ++withSystemAndOther;
  EXPECT_EQ(withSystemAndOther, 1);

  int withoutSurvey = 0;
  for (const auto& r : Rows("SELECT UWI FROM HV_WELL"))
    if (!surveys.count(r[0].value())) ++withoutSurvey;
  EXPECT_GE(withoutSurvey, 1);

  // Every survey has its header row, and its points make sense as a well path.
  for (const auto& [uwi, ids] : surveys)
    for (const auto& id : ids)
      EXPECT_EQ(Rows("SELECT ID FROM HV_DIRECTIONAL_SURVEY WHERE UWI = '" + uwi + "' AND ID = '" + id + "'").size(), 1u)
          << uwi << " " << id;
  auto pts = Rows(
      "SELECT MEASURED_DEPTH, TV_DEPTH FROM HV_DIRECTIONAL_SURVEY_POINT WHERE DIR_SURVEY_ID = 'SYSTEM' "
      "ORDER BY MEASURED_DEPTH");
  ASSERT_GE(pts.size(), 10u);
  double lastTvd = -1;
  for (const auto& p : pts) {
    double md = std::stod(p[0].value()), tvd = std::stod(p[1].value());
    EXPECT_LE(tvd, md + 1e-6);
    EXPECT_GE(tvd, lastTvd);
    lastTvd = tvd;
  }
  EXPECT_LT(lastTvd, std::stod(pts.back()[0].value()) - 10);  // the well is deviated
}

TEST_P(DemoDataTest, WellsInCanadaAndTheUnitedStates) {
  int canada = 0, us = 0;
  for (const auto& r : Rows("SELECT COUNTRY, KB_ELEV, PROVINCE_STATE FROM HV_WELL")) {
    std::string c = Lower(r[0].value_or(""));
    if (c == "ca" || c == "can" || c == "canada") ++canada;
    if (c == "us" || c == "usa" || c == "united states of america") ++us;
    EXPECT_GT(std::stod(r[1].value()), 0);
    EXPECT_FALSE(r[2].value_or("").empty());
  }
  EXPECT_GE(canada, 1);
  EXPECT_GE(us, 1);
}

// The import maps a LAS curve onto a curve layer (OBJ_TYPE 1) of a log of the
// target well; the layer names the digital curve to write.
TEST_P(DemoDataTest, LogsTracksAndCurveLayersNameTheWellsCurves) {
  std::map<std::string, std::string> logWell;
  for (const auto& r : Rows("SELECT ID, PRIMARY_UWI FROM HV_PROJECT")) logWell[r[0].value()] = r[1].value();
  std::set<std::string> tracks, curves;
  for (const auto& r : Rows("SELECT PRJ_ID, LOG_CONFIG_ID, ID FROM HV_LOG_TRACK"))
    tracks.insert(r[0].value() + "|" + r[1].value() + "|" + r[2].value());
  for (const auto& r : Rows("SELECT UWI, ID FROM HV_DIGITAL_CURVE")) curves.insert(r[0].value() + "|" + r[1].value());

  int curveLayers = 0, layersWithoutCurve = 0;
  for (const auto& r : Rows("SELECT PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, HV_DIGITAL_CURVE_ID, UWI FROM HV_LOG_LAYER "
                            "WHERE OBJ_TYPE = 1")) {
    const std::string log = r[0].value();
    ASSERT_TRUE(logWell.count(log)) << log;
    EXPECT_TRUE(tracks.count(log + "|" + r[1].value() + "|" + r[2].value())) << log << " " << r[3].value();
    EXPECT_EQ(r[5].value_or(""), logWell[log]);
    ++curveLayers;
    if (!curves.count(logWell[log] + "|" + r[4].value())) ++layersWithoutCurve;
  }
  EXPECT_GE(curveLayers, 10);
  // Layers whose curve the well does not have yet: an import creates it.
  EXPECT_GE(layersWithoutCurve, 1);
  EXPECT_LT(layersWithoutCurve, curveLayers / 2);

  // Every curve has its scale row; every well its work schedule.
  EXPECT_EQ(Rows("SELECT UWI, CURVE_ID FROM HV_DIGITAL_CURVE_SCALE").size() + 1, curves.size());
  for (const auto& r : Rows("SELECT UWI FROM HV_WELL"))
    EXPECT_FALSE(Rows("SELECT CONTRACTOR FROM HV_WORK_SCHEDULE WHERE UWI = '" + r[0].value() + "'").empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoDataTest, ::testing::Values(Engine{"SQLite"}, Engine{"PostgreSQL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// make-demo.sh builds the demo file once and writes the ODBC files that name it.
TEST(MakeDemo, BuildsTheDemoFileOnceAndItsDataSource) {
  const fs::path dir = fs::temp_directory_path() / ("vexo-make-demo-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const std::string cmd = std::string("bash ") + VEXO_SOURCE_DIR + "/scripts/make-demo.sh " + dir.string() + " " +
                          VEXO_DEMO_SEED + " 2>&1";
  int status = -1;
  std::string out = RunCommand(cmd, &status);
  ASSERT_EQ(status, 0) << out;
  const fs::path db = dir / "halveron-demo.sqlite";
  ASSERT_TRUE(fs::exists(db));
  const auto firstWrite = fs::last_write_time(db);

  std::ifstream ini(dir / "odbc.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("[HALVERON Demo]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Database    = " + db.string()), std::string::npos) << text.str();
  EXPECT_TRUE(fs::exists(dir / "odbcinst.ini"));

  // Again: the database stays as it is.
  out = RunCommand(cmd, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(fs::last_write_time(db), firstWrite);

  {
    Session s;
    ASSERT_TRUE(s.Connect(dbtest::SqliteFileConnect(db.string()))) << s.LastError();
    auto rows = s.Query("SELECT COUNT(*) FROM HV_WELL");
    ASSERT_TRUE(rows) << s.LastError();
    EXPECT_EQ((*rows)[0][0], "3");
  }

  // Missing: made again.
  fs::remove(db);
  out = RunCommand(cmd, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::exists(db));
  fs::remove_all(dir);
}

}  // namespace
