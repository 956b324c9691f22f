// The connection classes, the extended recordset and the twelve table
// recordsets against the well-database schema on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "bound_columns.h"
#include "afx/app.h"
#include "db/datasource.h"
#include "db/digitalcurvedigitset.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dirsurveypointset.h"
#include "db/dirsurveyset.h"
#include "db/dynadatabase.h"
#include "db/loglayerset.h"
#include "db/logtrackset.h"
#include "db/percentset.h"
#include "db/projectset.h"
#include "db/rfxnumerictext.h"
#include "db/systemsetupset.h"
#include "db/wellset.h"
#include "db/workscheduleset.h"
#include "ui/testdriver.h"

using namespace odbctest;

namespace {

// Directory named by the test environment; SetUp takes the SQLite schema file from it.
std::string SchemaDir() { return Env("VEXO_TEST_DB_DIR"); }

// Runs each test once per backend given by the suite parameter. m_db is declared before m_priv, so
// it is built first and destroyed last; m_priv gets the backend in its initializer, and SetUp then
// passes it m_db with the SQLite schema file and a template name.
class WellDbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        m_priv.Create(m_db, SchemaDir() + "/vexo_test.sqlite", "vexo_template");
    }
    // Runs a statement straight on the connection; the tests use it to seed rows and tables that
    // the sets then read.
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }

    CDynaDatabase m_db;
    PrivateDatabase m_priv{GetParam()};
};

// Builds n curve points as raw bytes, 16 per point: x then y, each a native double. Points(2,
// 100.0) gives 32 bytes holding (100.0, 0.0) and (100.1524, 100 times sin 1, about 84.15).
std::string Points(size_t n, double start) {
    std::string bytes(n * 16, '\0');
    for (size_t i = 0; i < n; ++i) {
        double x = start + static_cast<double>(i) * 0.1524, y = std::sin(static_cast<double>(i)) * 100.0;
        std::memcpy(&bytes[i * 16], &x, 8);
        std::memcpy(&bytes[i * 16 + 8], &y, 8);
    }
    return bytes;
}

// --- the sets as constructed ----------------------------------------------

TEST(TableSets, ConstructedStateAndColumnCounts) {
    // Each case pairs a set with its expected class name, table and bound-field count; holding
    // them through CExtRecordset means every check goes through the base interface.
    struct Case {
        std::unique_ptr<CExtRecordset> set;
        const char* cls;
        const char* table;
        UINT fields;
    };
    Case cases[] = {
        {std::make_unique<CWellSet>(), "CWellSet", "HV_WELL", 78},
        {std::make_unique<CDigitalCurveSet>(), "CDigitalCurveSet", "HV_DIGITAL_CURVE", 7},
        {std::make_unique<CDigitalCurveScaleSet>(), "CDigitalCurveScaleSet", "HV_DIGITAL_CURVE_SCALE", 10},
        {std::make_unique<CDirSurveyPointSet>(), "CDirSurveyPointSet", "HV_DIRECTIONAL_SURVEY_POINT", 17},
        {std::make_unique<CWorkScheduleSet>(), "CWorkScheduleSet", "HV_WORK_SCHEDULE", 9},
        {std::make_unique<CProjectSet>(), "CProjectSet", "HV_PROJECT", 19},
        {std::make_unique<CLogTrackSet>(), "CLogTrackSet", "HV_LOG_TRACK", 23},
        {std::make_unique<CLogLayerSet>(), "CLogLayerSet", "HV_LOG_LAYER", 60},
        {std::make_unique<CDirSurveySet>(), "CDirSurveySet", "HV_DIRECTIONAL_SURVEY", 41},
        {std::make_unique<CDigitalCurveDigitSet>(), "CDigitalCurveDigitSet", "HV_DIGITAL_CURVE_DIGIT", 4},
        {std::make_unique<CPercentSet>(), "CPercentSet", "HV_PERCENT_LAYER", 5},
        {std::make_unique<CSystemSetupSet>(), "CSystemSetupSet", "HV_SYSTEM_SETUP", 6},
    };
    for (auto& c : cases) {
        EXPECT_STREQ(c.set->GetRuntimeClass()->m_lpszClassName, c.cls);
        EXPECT_TRUE(c.set->IsKindOf(RUNTIME_CLASS(CExtRecordset)));
        EXPECT_EQ(c.set->GetDefaultSQL(), c.table);
        // Every set reports the same connect string, no parameters and the default server name,
        // and is valid straight after construction.
        EXPECT_EQ(c.set->GetDefaultConnect(), "ODBC;DSN=HALVERON;");
        EXPECT_EQ(c.set->m_nFields, c.fields) << c.cls;
        EXPECT_EQ(c.set->m_nParams, 0u);
        EXPECT_EQ(c.set->m_strDatabaseServer, "MICROSOFT JET");
        // Only the log-track, log-layer and survey-point sets report table level 2; the other nine
        // report 1.
        EXPECT_EQ(c.set->GetTableLevel(), (std::string(c.cls) == "CLogTrackSet" || std::string(c.cls) == "CLogLayerSet" ||
                                           std::string(c.cls) == "CDirSurveyPointSet")
                                              ? 2
                                              : 1)
            << c.cls;
        EXPECT_EQ(c.set->IsRecordValid(), TRUE) << c.cls;
    }

    CWellSet well;
    // The twenty columns that start at -1; the text stays "-1" in those of
    // 2 decimals too.
    CNumericText* minusOnes[] = {
        &well.m_CONF_INDEX_RATIO, &well.m_CONF_INDEX_LEVEL,  &well.m_WHIPSTOCK_DEPTH,    &well.m_WATER_DEPTH,
        &well.m_TVD_DEPTH,        &well.m_REF_ELEV,          &well.m_PLUGBACK_DEPTH,     &well.m_KB_ELEV,
        &well.m_GROUND_ELEV,      &well.m_DRILL_TOTAL_DEPTH, &well.m_CONFIDLTY_DEPTH,    &well.m_CASING_FLANGE_ELEV,
        &well.m_CONFIDENCE_INDEX, &well.m_CUT,               &well.m_FILL,               &well.m_KB_TO_GROUND,
        &well.m_STEEL_LINE_DEPTH, &well.m_STEEL_LINE_TVD,    &well.m_LOGGER_DEPTH,       &well.m_LOGGER_TVD};
    // The count guard makes an added or dropped entry fail here instead of silently changing what
    // the loop covers.
    ASSERT_EQ(std::size(minusOnes), 20u);
    for (size_t i = 0; i < std::size(minusOnes); ++i) {
        EXPECT_EQ(minusOnes[i]->m_strText, "-1") << "entry " << i;
        EXPECT_EQ(minusOnes[i]->m_dValue, -1.0) << "entry " << i;
        // GetValue returns -1 and not the 0.0 passed, since the text is not empty.
        EXPECT_EQ(minusOnes[i]->GetValue(0.0), -1.0) << "entry " << i;
    }
    EXPECT_EQ(well.m_TVD_DEPTH.m_nDecimals, 2);
    EXPECT_EQ(well.m_KB_ELEV.m_nDecimals, 0);
    // These three start with an empty text, so GetValue gives back the caller's 7.0.
    for (CNumericText* v : {&well.m_UTM_NORTH, &well.m_UTM_EAST, &well.m_RIG_NO}) {
        EXPECT_TRUE(v->m_strText.IsEmpty());
        EXPECT_EQ(v->GetValue(7.0), 7.0);
    }
    EXPECT_EQ(well.m_UTM_NORTH.m_nDecimals, 2);

    CDigitalCurveSet curve;
    // The curve's samples start with no memory handle and no points.
    EXPECT_EQ(curve.m_DIGITS.m_hData, nullptr);
    EXPECT_EQ(curve.m_DIGITS.GetCount(), 0);
    EXPECT_EQ(curve.m_NULL_VALUE.m_nDecimals, 5);
    // The members of the transfer archive start empty; its chunk blob has
    // the blob's ordinary start.
    EXPECT_EQ(curve.m_arrLoadedIDs.GetSize(), 0);
    EXPECT_TRUE(curve.m_strChunkUWI.IsEmpty());
    EXPECT_TRUE(curve.m_strChunkCurveID.IsEmpty());
    EXPECT_EQ(curve.m_chunkDigits.m_dwDataLength, 0u);
    CDigitalCurveDigitSet chunk;
    EXPECT_EQ(chunk.m_DIGITS.m_hData, nullptr);
    EXPECT_EQ(chunk.m_DIGITS.m_dwDataLength, 0u);

    CProjectSet project;
    // Each of the three dates starts at today's local date; tm_year counts from 1900 and tm_mon
    // from 0, hence the offsets.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const TIMESTAMP_STRUCT* d : {&project.m_CREATION_DATE, &project.m_START_DATE, &project.m_END_DATE}) {
        EXPECT_EQ(d->year, local.tm_year + 1900);
        EXPECT_EQ(d->month, local.tm_mon + 1);
        EXPECT_EQ(d->day, local.tm_mday);
    }
    CLogTrackSet track;
    // The three border flags start as "Y", the value ClearFields later restores.
    EXPECT_EQ(track.m_LEFT_BORDER, "Y");
    EXPECT_EQ(track.m_RIGHT_BORDER, "Y");
    EXPECT_EQ(track.m_SHOW_HEADER_BORDER, "Y");
    CDirSurveySet survey;
    // The plane starts as the text "6" with value 6 although it has two decimals, like the well's
    // -1 defaults.
    EXPECT_EQ(survey.m_VERT_SECTION_PLANE.m_strText, "6");
    EXPECT_EQ(survey.m_VERT_SECTION_PLANE.m_dValue, 6.0);
    EXPECT_EQ(survey.m_VERT_SECTION_PLANE.m_nDecimals, 2);
    EXPECT_EQ(survey.m_PROGNOSIS, "N");
    CDigitalCurveScaleSet scale;
    EXPECT_TRUE(scale.m_bCurveExists);
    // Five decimals on TOP_DEPTH are why a SetValue on it prints five places in a key filter
    // later.
    EXPECT_EQ(scale.m_TOP_DEPTH.m_nDecimals, 5);
}

TEST(TableSets, DatabaseServerSettingIsReadAtEveryConstruction) {
    // The process id keeps concurrent runs off one file; the ini at first holds only an unrelated
    // section.
    std::string ini = ::testing::TempDir() + "vexo-settings-" + std::to_string(getpid()) + ".ini";
    std::ofstream(ini) << "[General]\nDynaset=y\n";
    {
        // Pointing the app's profile name at the temp ini makes the sets' constructors read their
        // setting from it.
        CWinApp app("VEXO");
        app.m_pszProfileName = _tcsdup(ini.c_str());
        // With no Database Server key the server name falls back to its default.
        CWellSet noKey;
        EXPECT_EQ(noKey.m_strDatabaseServer, "MICROSOFT JET");
        // ofstream truncates, so the file now holds only the new section; a set built afterwards
        // reads the new server, while noKey keeps what it read when it was built.
        std::ofstream(ini) << "[Data Transfer Parameters]\nDatabase Server=ORACLE\n";
        CDigitalCurveSet withKey;
        EXPECT_EQ(withKey.m_strDatabaseServer, "ORACLE");
        EXPECT_EQ(noKey.m_strDatabaseServer, "MICROSOFT JET");
    }
    // The file is removed only after the app has left scope at the closing brace.
    std::remove(ini.c_str());
}

TEST(TableSets, KeyFiltersQuoteTextAndKeepNumbersBare) {
    CWellSet well;
    // An empty UWI still yields a filter with an empty quoted literal; text keys are quoted with
    // each single quote doubled.
    well.BuildKeyFilter();
    EXPECT_EQ(well.m_strKeyFilter, "UWI = ''");
    well.m_UWI = "100/O'Hara/01";
    well.BuildKeyFilter();
    EXPECT_EQ(well.m_strKeyFilter, "UWI = '100/O''Hara/01'");

    CDigitalCurveSet curve;
    curve.m_UWI = "W1";
    curve.m_strKeyFilter = "stale";
    // The curve's filter needs both UWI and ID: with ID empty it is cleared, dropping the earlier
    // "stale" text instead of keeping it.
    curve.BuildKeyFilter();
    EXPECT_TRUE(curve.m_strKeyFilter.IsEmpty());
    curve.m_ID = "GR";
    curve.BuildKeyFilter();
    EXPECT_EQ(curve.m_strKeyFilter, "UWI = 'W1' AND ID = 'GR'");

    CDigitalCurveScaleSet scale;
    scale.m_UWI = "W1";
    scale.m_CURVE_ID = "GR";
    scale.m_TOP_DEPTH.SetText("0");
    // TOP_DEPTH alone is not enough; the filter stays empty until BOTTOM_DEPTH has a text too. The
    // expected strings keep two spaces after a numeric key value that another clause follows, and
    // must match exactly.
    scale.BuildKeyFilter();
    EXPECT_TRUE(scale.m_strKeyFilter.IsEmpty());
    scale.m_BOTTOM_DEPTH.SetText("1500.25");
    scale.BuildKeyFilter();
    EXPECT_EQ(scale.m_strKeyFilter, "UWI = 'W1' AND TOP_DEPTH = 0  AND BOTTOM_DEPTH = 1500.25");
    // A numeric text that is no number cannot leave its quotes.
    scale.m_BOTTOM_DEPTH.SetText("1 OR 1=1");
    // "1 OR 1=1" is not a number as a whole, so the whole text goes inside a quoted literal, while
    // "-12.5" and "100" below go bare.
    scale.BuildKeyFilter();
    EXPECT_EQ(scale.m_strKeyFilter, "UWI = 'W1' AND TOP_DEPTH = 0  AND BOTTOM_DEPTH = '1 OR 1=1'");

    CDirSurveyPointSet point;
    point.m_UWI = "W1";
    point.m_DIR_SURVEY_ID = "S";
    point.m_MEASURED_DEPTH.SetText("-12.5");
    point.BuildKeyFilter();
    EXPECT_EQ(point.m_strKeyFilter, "UWI = 'W1' AND DIR_SURVEY_ID = 'S' AND MEASURED_DEPTH = -12.5");

    CWorkScheduleSet work;
    work.m_UWI = "W1";
    work.m_OBJ_TYPE = "1";
    work.m_TOP_DEPTH.SetText("100");
    work.BuildKeyFilter();
    EXPECT_EQ(work.m_strKeyFilter, "UWI = 'W1' AND OBJ_TYPE = '1' AND TOP_DEPTH = 100");

    CLogLayerSet layer;
    layer.m_PRJ_ID = "P";
    layer.m_LOG_CONFIG_ID = "C";
    layer.m_TRACK_ID = "T";
    layer.m_ID = "L'1";
    // The layer's key is four text columns, and the apostrophe in the ID is doubled.
    layer.BuildKeyFilter();
    EXPECT_EQ(layer.m_strKeyFilter, "PRJ_ID = 'P' AND LOG_CONFIG_ID = 'C' AND TRACK_ID = 'T' AND ID = 'L''1'");

    CSystemSetupSet setup;
    setup.m_strFilter = "HVDM_VERSION_NO = '1'";
    // The setup set's key filter is m_strFilter as it stands.
    setup.BuildKeyFilter();
    EXPECT_EQ(setup.m_strKeyFilter, "HVDM_VERSION_NO = '1'");
}

TEST(TableSets, LabelsTextsAndClearing) {
    CWellSet well;
    // Labels are found by column name regardless of case, but a trailing space matches nothing and
    // gives an empty label.
    EXPECT_EQ(well.GetColumnLabel("agent"), "Drilling Contractor");
    EXPECT_EQ(well.GetColumnLabel("LICENSEE"), "Oil Company");
    EXPECT_EQ(well.GetColumnLabel("AGENT "), "");
    well.m_UWI = "U";
    well.m_WELL_NAME = "Name";
    // The key text is the UWI and the display name is the well name.
    EXPECT_EQ(well.GetKeyText(), "U");
    EXPECT_EQ(well.GetDisplayName(), "Name");

    CLogLayerSet layer;
    layer.m_ID = "x";
    layer.m_SEQ_NO.SetText("4");
    layer.m_MDT_RUN_NO.SetDecimals(3);
    // ClearFields empties texts and numeric texts and resets decimals to 0, but restores defaults
    // such as BITMASK's "5" and the borders' "Y", and leaves date members untouched.
    layer.ClearFields();
    EXPECT_TRUE(layer.m_ID.IsEmpty());
    EXPECT_TRUE(layer.m_SEQ_NO.m_strText.IsEmpty());
    EXPECT_EQ(layer.m_BITMASK.m_strText, "5");
    EXPECT_EQ(layer.m_MDT_RUN_NO.m_nDecimals, 0);

    CLogTrackSet track;
    track.m_LEFT_BORDER = "N";
    track.m_WIDTH.SetText("2");
    track.ClearFields();
    EXPECT_EQ(track.m_LEFT_BORDER, "Y");
    EXPECT_TRUE(track.m_WIDTH.m_strText.IsEmpty());

    CWorkScheduleSet work;
    work.m_START_DATE.year = 2001;
    work.m_CONTRACTOR = "c";
    work.ClearFields();
    EXPECT_EQ(work.m_START_DATE.year, 2001);
    EXPECT_TRUE(work.m_CONTRACTOR.IsEmpty());
}

// --- the sets on the databases --------------------------------------------

TEST_P(WellDbTest, EverySetOpensAndSelectsItsColumns) {
    std::vector<std::unique_ptr<CExtRecordset>> sets;
    sets.push_back(std::make_unique<CWellSet>());
    sets.push_back(std::make_unique<CDigitalCurveSet>());
    sets.push_back(std::make_unique<CDigitalCurveScaleSet>());
    sets.push_back(std::make_unique<CDirSurveyPointSet>());
    sets.push_back(std::make_unique<CWorkScheduleSet>());
    sets.push_back(std::make_unique<CProjectSet>());
    sets.push_back(std::make_unique<CLogTrackSet>());
    sets.push_back(std::make_unique<CLogLayerSet>());
    sets.push_back(std::make_unique<CDirSurveySet>());
    sets.push_back(std::make_unique<CDigitalCurveDigitSet>());
    sets.push_back(std::make_unique<CPercentSet>());
    sets.push_back(std::make_unique<CSystemSetupSet>());
    for (auto& s : sets) {
        s->m_pDatabase = &m_db;
        // The filter "1 = 0" returns no rows, so Open only proves the server accepts each set's
        // column list and table.
        s->m_strFilter = "1 = 0";
        try {
            ASSERT_TRUE(s->Open(CRecordset::snapshot));
        } catch (CException* e) {
            // FAIL returns from the test body, so the first set whose Open throws ends the loop,
            // reporting its class and the database message.
            FAIL() << s->GetRuntimeClass()->m_lpszClassName << ": " << SqlMessage(e);
        }
        // The bound-field list holds one entry per counted field.
        EXPECT_EQ(s->Fields().size(), s->m_nFields);
        CString sql = s->GetSQL();
        EXPECT_EQ(sql.Left(7), "SELECT ");
        EXPECT_NE(sql.Find(" FROM " + s->GetDefaultSQL() + " WHERE 1 = 0"), -1) << sql.str();
        EXPECT_TRUE(s->IsEOF());

        // Each column of the table, in its order, with its kind, length
        // and decimals.
        const char* cls = s->GetRuntimeClass()->m_lpszClassName;
        // The expected columns come from the shared table in bound_columns.h, matched by class
        // name.
        auto table = std::find_if(std::begin(dbtest::kBoundColumns), std::end(dbtest::kBoundColumns),
                                  [&](const dbtest::TableColumns& t) { return std::string(t.set) == cls; });
        ASSERT_NE(table, std::end(dbtest::kBoundColumns)) << cls;
        EXPECT_EQ(s->GetDefaultSQL(), table->table);
        std::vector<dbtest::BoundColumn> columns = dbtest::ParseColumns(table->columns);
        ASSERT_EQ(s->Fields().size(), columns.size()) << cls;
        std::string list;
        for (size_t i = 0; i < columns.size(); ++i) {
            const dbtest::BoundColumn& c = columns[i];
            const CFieldInfo& f = s->Fields()[i];
            list += (i ? "," : "") + c.name;
            EXPECT_EQ(f.strName, c.name.c_str()) << cls << " column " << i + 1;
            // Kind letters: 'd' date, 'b' long binary, anything else text; among texts 'T' binds
            // 40000 bytes and the rest 255.
            CFieldInfo::Kind kind = c.kind == 'd'   ? CFieldInfo::kindDate
                                    : c.kind == 'b' ? CFieldInfo::kindLongBinary
                                                    : CFieldInfo::kindText;
            EXPECT_EQ(f.nKind, kind) << cls << "." << c.name;
            if (kind == CFieldInfo::kindText) {
                EXPECT_EQ(f.nMaxLength, c.kind == 'T' ? 40000 : 255) << cls << "." << c.name;
            }
            // A numeric column is registered by its numeric text.
            if (c.kind == 'n') {
                // For 'n' columns pv is cast to the CNumericText, so its decimals must match the
                // table's.
                EXPECT_EQ(static_cast<const CNumericText*>(f.pv)->m_nDecimals, c.decimals) << cls << "." << c.name;
            }
        }
        // The select list is the column names joined by commas in bound order with no spaces, for
        // example "SELECT UWI,ID,UNITS," for the curve set.
        EXPECT_EQ(sql.Left(static_cast<int>(list.size()) + 7), ("SELECT " + list).c_str()) << cls;
    }
    // DATASET is exchanged as the text of its numeric-text member.
    auto* layer = static_cast<CLogLayerSet*>(sets[7].get());
    // FindField looks the field up by member address, here the text inside m_DATASET rather than
    // the numeric-text object.
    int dataset = layer->FindField(&layer->m_DATASET.m_strText);
    ASSERT_GE(dataset, 0);
    EXPECT_EQ(layer->Fields()[dataset].strName, "DATASET");
    EXPECT_EQ(layer->m_DATASET.m_nDecimals, 0);
    // The well set's columns in the table's order.
    CString expect = "SELECT UWI,STORAGE_UNITS,AGENT,LICENSEE,OPERATOR,";
    EXPECT_EQ(sets[0]->GetSQL().Left(expect.GetLength()), expect);
    EXPECT_NE(sets[0]->GetSQL().Find(",RIG_NO,SURFACE_LOCATION FROM HV_WELL"), -1);
    EXPECT_NE(sets[1]->GetSQL().Find("SELECT UWI,ID,UNITS,DEPTH_UNITS,NULL_VALUE,REMARK,DIGITS FROM"), -1);
}

TEST_P(WellDbTest, OpenNeedsAConnectionAndFollowsTheDynasetFlag) {
    CWellSet noDb;
    // Without m_pDatabase, Open returns FALSE instead of throwing, and the set stays closed.
    EXPECT_FALSE(noDb.Open());
    EXPECT_FALSE(noDb.IsOpen());

    CWellSet well;
    well.m_pDatabase = &m_db;
    // While the database's dynaset flag is set, a snapshot request opens as a dynaset, and
    // readOnly then makes the set not updatable.
    ASSERT_TRUE(m_db.m_bUseDynaset);  // from construction
    well.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    EXPECT_EQ(well.GetOpenType(), static_cast<UINT>(CRecordset::dynaset));
    EXPECT_FALSE(well.CanUpdate());
    well.Close();
    // Clearing the flag lets the snapshot request stand, and without readOnly the set can update.
    m_db.m_bUseDynaset = FALSE;
    well.Open(CRecordset::snapshot);
    EXPECT_EQ(well.GetOpenType(), static_cast<UINT>(CRecordset::snapshot));
    EXPECT_TRUE(well.CanUpdate());
}

class CountingCurveSet : public CDigitalCurveSet {
public:
    // Counts the two virtual hooks so the test can see when the recordset calls them.
    int resets = 0, moves = 0;
    void OnFieldsReset() override { ++resets; }
    void OnMove() override { ++moves; }
};

TEST_P(WellDbTest, AddNewUpdateKeepsValuesAndHooksRun) {
    CountingCurveSet rs;
    rs.m_pDatabase = &m_db;
    rs.m_strFilter = "UWI = 'W1'";
    rs.Open();
    // No row has this UWI yet, so the set starts at EOF.
    EXPECT_TRUE(rs.IsEOF());

    // No rows: a relative move does nothing and raises nothing.
    rs.MoveRelative(1);
    EXPECT_EQ(rs.moves, 0);

    rs.AddNew();
    // AddNew runs OnFieldsReset once.
    EXPECT_EQ(rs.resets, 1);
    EXPECT_FALSE(rs.Update());  // nothing set: nothing written, still adding
    EXPECT_EQ(rs.GetEditMode(), CRecordset::addnew);
    {
        // A second set on the same connection confirms that the refused Update left no row.
        CDigitalCurveSet all(&m_db);
        all.m_strFilter = "UWI = 'W1'";
        all.Open();
        EXPECT_TRUE(all.IsEOF()) << "an empty new row was written";
    }
    rs.m_UWI = "W1";
    rs.m_ID = "GR";
    rs.m_NULL_VALUE.SetValue(-999.25);
    ASSERT_TRUE(rs.Update());
    // A successful Update leaves the members holding what was written and ends the edit mode.
    EXPECT_EQ(rs.m_UWI, "W1");
    EXPECT_EQ(rs.m_ID, "GR");
    EXPECT_EQ(rs.GetEditMode(), CRecordset::noMode);

    // Nulling one field leaves the reset hook alone; nulling all fields with nullptr runs it
    // again.
    rs.SetFieldNull(&rs.m_REMARK);
    EXPECT_EQ(rs.resets, 1);
    rs.SetFieldNull(nullptr);
    EXPECT_EQ(rs.resets, 2);

    // Update in noMode throws a CDBException pointer with the illegal-mode code; the catch owns it
    // and must Delete it.
    try {
        rs.Update();
        FAIL() << "update outside edit accepted";
    } catch (CDBException* e) {
        EXPECT_EQ(e->m_nRetCode, AFX_SQL_ERROR_ILLEGAL_MODE);
        e->Delete();
    }

    rs.AddNew();
    rs.m_UWI = "W1";
    rs.m_ID = "SP";
    ASSERT_TRUE(rs.Update());
    // Requery gives two rows, GR and SP. From the first, +1 runs OnMove, -1 with m_bSuppressOnMove
    // set does not, and +5 runs past the end without it.
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    rs.MoveRelative(1);
    EXPECT_EQ(rs.moves, 1);
    rs.m_bSuppressOnMove = TRUE;
    rs.MoveRelative(-1);
    EXPECT_EQ(rs.moves, 1);
    rs.m_bSuppressOnMove = FALSE;
    rs.MoveRelative(5);  // past the end: no hook
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.moves, 1);

    CDigitalCurveSet check(&m_db);
    check.m_strFilter = "UWI = 'W1' AND ID = 'GR'";
    check.Open();
    ASSERT_FALSE(check.IsEOF());
    // NULL_VALUE was written with five decimals as "-999.25000" and reads back trimmed; REMARK,
    // never set after AddNew, is NULL.
    EXPECT_EQ(check.m_NULL_VALUE.m_strText, "-999.25");
    EXPECT_TRUE(check.IsFieldNull(&check.m_REMARK));
}

TEST_P(WellDbTest, EmptyNumericTextIsWrittenAsNull) {
    Exec("INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, LEFT_SCALE, RIGHT_SCALE) "
         "VALUES ('W1', 'GR', 0, 0, 2.5, 150)");
    CDigitalCurveScaleSet rs;
    rs.m_pDatabase = &m_db;
    rs.m_strFilter = "UWI = 'W1'";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_LEFT_SCALE.m_strText, "2.5");
    EXPECT_EQ(rs.m_RIGHT_SCALE.m_strText, "150");  // "150.0" from SQLite, trimmed
    EXPECT_EQ(rs.m_RIGHT_SCALE.GetValue(0), 150.0);
    rs.Edit();
    // The emptied numeric text must reach the server as NULL, which the second set's IS NULL
    // filter checks.
    rs.m_LEFT_SCALE.SetText("");
    ASSERT_TRUE(rs.Update());

    CDigitalCurveScaleSet nulls(&m_db);
    nulls.m_strFilter = "UWI = 'W1' AND LEFT_SCALE IS NULL";
    nulls.Open();
    ASSERT_FALSE(nulls.IsEOF()) << "the empty numeric text was not written as NULL";
    EXPECT_TRUE(nulls.IsFieldNull(&nulls.m_LEFT_SCALE));
    EXPECT_TRUE(nulls.m_LEFT_SCALE.m_strText.IsEmpty());
    EXPECT_EQ(nulls.m_LEFT_SCALE.GetValue(-1.0), -1.0);

    // A new row whose numeric texts stay empty gets NULL in them.
    rs.AddNew();
    rs.m_UWI = "W1";
    rs.m_CURVE_ID = "SP";
    // Only the keys are given; LEFT_SCALE, RIGHT_SCALE and the other numeric columns keep the
    // empty texts AddNew left.
    rs.m_TOP_DEPTH.SetValue(0);
    rs.m_BOTTOM_DEPTH.SetValue(0);
    ASSERT_TRUE(rs.Update());
    nulls.m_strFilter = "CURVE_ID = 'SP' AND RIGHT_SCALE IS NULL AND TOP_DEPTH = 0";
    nulls.Requery();
    EXPECT_FALSE(nulls.IsEOF());
}

// Doubles that a text of 15 significant digits (as the SQLite driver gives
// them) does not hold exactly.
const char* const kLongDoubles[] = {"0.30000000000000004", "1234.5678901234567"};

TEST_P(WellDbTest, AKeyEditKeepsTheExactValuesOfTheKeyColumnsNotWritten) {
    // Each value needs 17 significant digits: at 15 digits 0.30000000000000004 reads as 0.3, a
    // different double.
    for (const char* bottom : kLongDoubles) {
        SCOPED_TRACE(bottom);
        Exec("DELETE FROM HV_DIGITAL_CURVE_SCALE");
        // BOTTOM_DEPTH is never written here; the check at the end looks it up with all 17 digits,
        // so the edits must leave its stored value exact.
        Exec(std::string("INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, MATRIX) "
                         "VALUES ('A', 'GR', 0.1, ") + bottom + ", 'm')");
        CDigitalCurveScaleSet rs;
        rs.m_pDatabase = &m_db;
        rs.m_strFilter = "UWI = 'A'";
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        // The first round changes the seeded 0.1 to 5.5, and the second changes 5.5, a key the set
        // itself wrote, to 6.5; each round then sets MATRIX to "m5.5" or "m6.5" on the row moved
        // back onto.
        for (double top : {5.5, 6.5}) {
            rs.Edit();
            rs.m_TOP_DEPTH.SetValue(top);
            ASSERT_TRUE(rs.Update());
            // The row is still the set's: it can be moved onto and edited.
            rs.MoveFirst();
            ASSERT_FALSE(rs.IsDeleted());
            EXPECT_EQ(rs.m_UWI, "A");
            EXPECT_EQ(rs.m_TOP_DEPTH.GetValue(0), top);
            rs.Edit();
            rs.m_MATRIX.Format("m%g", top);
            ASSERT_TRUE(rs.Update());
            // Requery reloads the server's row before the next round.
            rs.Requery();
        }
        CDigitalCurveScaleSet check(&m_db);
        check.m_strFilter = std::string("TOP_DEPTH = 6.5 AND BOTTOM_DEPTH = ") + bottom + " AND MATRIX = 'm6.5'";
        check.Open();
        EXPECT_FALSE(check.IsEOF()) << "the row did not keep its exact BOTTOM_DEPTH";
    }
}

TEST_P(WellDbTest, KeyFiltersOfDoubleKeysFindTheirRow) {
    // Each pair differs only beyond the 15th digit: the GR and SP scale rows share UWI and
    // TOP_DEPTH, and the two survey points share every key but the depth's last digits.
    Exec("INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH) VALUES "
         "('A', 'GR', 0.1, 0.30000000000000004), ('A', 'SP', 0.1, 0.3), ('B', 'GR', 1234.5678901234567, 2000)");
    Exec("INSERT INTO HV_DIRECTIONAL_SURVEY_POINT (UWI, DIR_SURVEY_ID, MEASURED_DEPTH) VALUES "
         "('A', 'S', 1234.5678901234567), ('A', 'S', 1234.56789012346)");
    Exec("INSERT INTO HV_WORK_SCHEDULE (UWI, OBJ_TYPE, TOP_DEPTH) VALUES ('A', 'D', 0.30000000000000004)");

    // Each row's key filter selects that row and no other.
    auto expectOwnRow = [&](CExtRecordset& rs, CExtRecordset& again, const std::string& filter) {
        SCOPED_TRACE(filter);
        rs.m_pDatabase = &m_db;
        rs.m_strFilter = filter.c_str();
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        rs.BuildKeyFilter();
        again.m_pDatabase = &m_db;
        again.m_strFilter = rs.m_strKeyFilter;
        again.Open();
        EXPECT_FALSE(again.IsEOF()) << rs.m_strKeyFilter.str();
        long rows = 0;
        for (; !again.IsEOF(); again.MoveNext()) ++rows;
        EXPECT_EQ(rows, 1) << rs.m_strKeyFilter.str();
    };
    CDigitalCurveScaleSet a, a2, b, b2;
    // The scale key filter holds UWI and the depths but not CURVE_ID, so only BOTTOM_DEPTH's full
    // 17 digits keep out the SP row stored as 0.3.
    expectOwnRow(a, a2, "CURVE_ID = 'GR' AND UWI = 'A'");
    EXPECT_EQ(a.m_strKeyFilter, "UWI = 'A' AND TOP_DEPTH = 0.1  AND BOTTOM_DEPTH = 0.30000000000000004");
    expectOwnRow(b, b2, "UWI = 'B'");
    EXPECT_EQ(b.m_strKeyFilter, "UWI = 'B' AND TOP_DEPTH = 1234.5678901234567  AND BOTTOM_DEPTH = 2000");
    CDirSurveyPointSet p, p2;
    // The filter picks the 17-digit point; its key filter must not also match the point stored at
    // 15 digits.
    expectOwnRow(p, p2, "MEASURED_DEPTH <> 1234.56789012346");
    CWorkScheduleSet w, w2;
    expectOwnRow(w, w2, "UWI = 'A'");

    // A key member given a new value is written as it now stands.
    a.Edit();
    // After SetValue the filter writes the member's new text, 7.25 at five decimals, and
    // CancelUpdate brings back the fetched 0.1.
    a.m_TOP_DEPTH.SetValue(7.25);
    a.BuildKeyFilter();
    EXPECT_EQ(a.m_strKeyFilter, "UWI = 'A' AND TOP_DEPTH = 7.25000  AND BOTTOM_DEPTH = 0.30000000000000004");
    a.CancelUpdate();
    a.BuildKeyFilter();
    EXPECT_EQ(a.m_strKeyFilter, "UWI = 'A' AND TOP_DEPTH = 0.1  AND BOTTOM_DEPTH = 0.30000000000000004");
}

TEST_P(WellDbTest, NumericTextsHoldTheStoredDoublesAndEditsKeepThem) {
    Exec("INSERT INTO HV_WELL (UWI, KB_ELEV, GROUND_ELEV) VALUES ('A', 1234.5678901234567, 0.30000000000000004)");
    Exec("INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH) VALUES "
         "('A', 'GR', 0.1, 0.3), ('A', 'GR', 0.1, 0.30000000000000004)");
    CWellSet well(&m_db);
    well.m_strFilter = "UWI = 'A'";
    well.Open();
    ASSERT_FALSE(well.IsEOF());
    // KB_ELEV has zero decimals, yet the fetched text keeps all 17 digits, so fetched texts are
    // not reprinted through the column's format.
    EXPECT_EQ(well.m_KB_ELEV.m_strText, "1234.5678901234567");
    EXPECT_EQ(well.m_KB_ELEV.GetValue(0), 1234.5678901234567);
    EXPECT_EQ(well.m_GROUND_ELEV.m_strText, "0.30000000000000004");
    // An edit of another column, and one that writes the values as read,
    // leave the row's doubles as they were.
    well.Edit();
    well.m_WELL_NAME = "renamed";
    ASSERT_TRUE(well.Update());
    well.Edit();
    // Marking both doubles dirty writes them back from the texts as read; the check then must find
    // them unchanged to the last digit.
    well.SetFieldDirty(&well.m_KB_ELEV);
    well.SetFieldDirty(&well.m_GROUND_ELEV);
    ASSERT_TRUE(well.Update());
    CWellSet check(&m_db);
    check.m_strFilter = "KB_ELEV = 1234.5678901234567 AND GROUND_ELEV = 0.30000000000000004 AND WELL_NAME = 'renamed'";
    check.Open();
    EXPECT_FALSE(check.IsEOF());

    // Two rows that differ beyond the 15th digit read as two texts.
    CDigitalCurveScaleSet scale(&m_db);
    scale.m_strFilter = "UWI = 'A'";
    // Sorting by BOTTOM_DEPTH puts 0.3 first as the smaller double.
    scale.m_strSort = "BOTTOM_DEPTH";
    scale.Open();
    std::vector<std::string> bottoms;
    for (; !scale.IsEOF(); scale.MoveNext()) bottoms.push_back(scale.m_BOTTOM_DEPTH.m_strText.str());
    EXPECT_EQ(bottoms, (std::vector<std::string>{"0.3", "0.30000000000000004"}));
}

TEST_P(WellDbTest, FetchedNumericTextsAreTrimmedButDatasetIsNot) {
    // DATASET is given as the text '2.500', SEQ_NO as an integer and X_GRID_LEFT_SCALE as a real;
    // BITMASK is left NULL.
    Exec("INSERT INTO HV_LOG_LAYER (PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, DATASET, SEQ_NO, X_GRID_LEFT_SCALE) "
         "VALUES ('P', 'C', 'T', 'L', '2.500', 3, 0.25)");
    CLogLayerSet rs;
    rs.m_pDatabase = &m_db;
    rs.m_strFilter = "PRJ_ID = 'P'";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_DATASET.m_strText, "2.500");
    EXPECT_EQ(rs.m_DATASET.m_dValue, 0.0);  // the number is not read
    EXPECT_EQ(rs.m_SEQ_NO.m_strText, "3");
    EXPECT_EQ(rs.m_X_GRID_LEFT_SCALE.m_strText, "0.25");
    // A NULL BITMASK reads as empty text, not the "5" that ClearFields sets.
    EXPECT_TRUE(rs.m_BITMASK.m_strText.IsEmpty());
}

// A set over a text column, to see the numeric-text fix-up on texts exactly
// as a server may hold them.
class CNumTextSet : public CExtRecordset {
public:
    // m_nFields must match the RFX calls DoFieldExchange makes: 2 for K and V, 3 when W is bound
    // too.
    explicit CNumTextSet(CDatabase* pdb, bool bWithW = false) : CExtRecordset(pdb), m_bWithW(bWithW) {
        m_nFields = bWithW ? 3 : 2;
    }
    CString m_K;
    CNumericText m_V;
    CNumericText m_W;
    bool m_bWithW;
    CString GetDefaultSQL() override { return "T_NUMTEXT"; }
    // K is bound as plain text; V, and W only with m_bWithW, go through RFX_NumericText.
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "K", m_K);
        RFX_NumericText(pFX, "V", m_V);
        if (m_bWithW) RFX_NumericText(pFX, "W", m_W);
    }
};

TEST_P(WellDbTest, NumericTextFixupTrimsStoredTexts) {
    // V is a VARCHAR, so the server returns the exact strings stored and any trimming comes from
    // the numeric-text binding.
    Exec("CREATE TABLE T_NUMTEXT (K VARCHAR(10) NOT NULL PRIMARY KEY, V VARCHAR(40))");
    Exec("INSERT INTO T_NUMTEXT VALUES ('a', '2.500'), ('b', '.250'), ('c', '1.5E+10'), ('d', '12.000'), "
         "('e', NULL), ('f', '100')");
    CNumTextSet rs(&m_db);
    rs.m_strSort = "K";
    rs.Open();
    std::vector<std::string> texts;
    std::vector<double> values;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        texts.push_back(rs.m_V.m_strText.str());
        values.push_back(rs.m_V.GetValue(-1));
    }
    // Rows a to f in key order: '2.500' becomes "2.5", '.250' becomes "0.25", the exponent and
    // integer texts stay, '12.000' becomes "12", and NULL gives an empty text whose GetValue
    // returns the default -1.
    EXPECT_EQ(texts, (std::vector<std::string>{"2.5", "0.25", "1.5E+10", "12", "", "100"}));
    EXPECT_EQ(values, (std::vector<double>{2.5, 0.25, 1.5e10, 12, -1, 100}));
}

TEST_P(WellDbTest, EmptyNumericTextIsWrittenAsNullOnlyWhenWritten) {
    // A server may hold an empty text where the value is missing. An update
    // of other columns leaves it as it is; once the column is written, the
    // empty text goes as NULL.
    Exec("CREATE TABLE T_NUMTEXT (K VARCHAR(10) NOT NULL PRIMARY KEY, V VARCHAR(40), W VARCHAR(40))");
    Exec("INSERT INTO T_NUMTEXT VALUES ('a', '', '1')");
    CNumTextSet rs(&m_db, true);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    // An empty string is not NULL: the field is not null although its text is empty.
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_V));
    EXPECT_TRUE(rs.m_V.m_strText.IsEmpty());
    rs.Edit();
    // Only W changes, so V must still hold the empty string afterwards.
    rs.m_W.SetValue(2);
    ASSERT_TRUE(rs.Update());

    CNumTextSet check(&m_db, true);
    check.m_strFilter = "K = 'a' AND V = '' AND W = '2'";
    check.Open();
    EXPECT_FALSE(check.IsEOF()) << "an unchanged column was written";

    rs.Edit();
    // Once V is marked dirty its empty text is written, and written as NULL.
    rs.SetFieldDirty(&rs.m_V);
    ASSERT_TRUE(rs.Update());
    check.m_strFilter = "K = 'a' AND V IS NULL AND W = '2'";
    check.Requery();
    EXPECT_FALSE(check.IsEOF()) << "the written empty text was not NULL";
}

TEST_P(WellDbTest, CurveDigitsRoundTripByteForByte) {
    const std::string big = Points(1024 * 1024, 1000.0);  // 16 MB
    {
        CDigitalCurveSet rs;
        rs.m_pDatabase = &m_db;
        rs.m_strFilter = "UWI = 'W1'";
        rs.Open();
        rs.AddNew();
        rs.m_UWI = "W1";
        rs.m_ID = "BIG";
        // Three rows: BIG with the samples, EMPTY nulled with FALSE so it holds a non-null
        // zero-length value, and NULL never set after AddNew.
        SetBytes(rs.m_DIGITS, big);
        ASSERT_TRUE(rs.Update());
        rs.AddNew();
        rs.m_UWI = "W1";
        rs.m_ID = "EMPTY";
        rs.SetFieldNull(&rs.m_DIGITS, FALSE);
        ASSERT_TRUE(rs.Update());
        rs.AddNew();
        rs.m_UWI = "W1";
        rs.m_ID = "NULL";
        ASSERT_TRUE(rs.Update());
    }
    CDigitalCurveSet rs;
    rs.m_pDatabase = &m_db;
    rs.m_strFilter = "UWI = 'W1'";
    // Sorting by ID reads them as BIG, EMPTY, NULL.
    rs.m_strSort = "ID";
    rs.Open();
    ASSERT_EQ(rs.m_ID, "BIG");
    EXPECT_EQ(rs.m_DIGITS.GetCount(), 1024 * 1024);
    EXPECT_TRUE(GetBytes(rs.m_DIGITS) == big) << "the curve changed on its way through the database";
    // Point 1 has x = 1000.0 + 0.1524, given how Points steps x.
    EXPECT_DOUBLE_EQ(rs.m_DIGITS.GetX(1), 1000.0 + 0.1524);
    rs.MoveNext();
    ASSERT_EQ(rs.m_ID, "EMPTY");
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_DIGITS));
    EXPECT_EQ(rs.m_DIGITS.GetCount(), 0);
    rs.MoveNext();
    ASSERT_EQ(rs.m_ID, "NULL");
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_DIGITS));
    EXPECT_EQ(rs.m_DIGITS.GetCount(), 0);

    // Changing the samples of an existing curve.
    rs.MoveFirst();
    rs.Edit();
    // AddPoint appends, so the new point is at index 1048576, the 1048577th.
    rs.m_DIGITS.AddPoint(99999.0, 1.0);
    ASSERT_TRUE(rs.Update());
    rs.Requery();
    EXPECT_EQ(rs.m_DIGITS.GetCount(), 1024 * 1024 + 1);
    EXPECT_EQ(rs.m_DIGITS.GetX(1024 * 1024), 99999.0);

    // Without the samples in the fix-up, moving changes every column but DIGITS.
    rs.m_bFetchLongBinary = FALSE;
    rs.MoveNext();
    EXPECT_EQ(rs.m_ID, "EMPTY");
    // ID moved to EMPTY, but DIGITS still holds BIG's 1048577 points.
    EXPECT_EQ(rs.m_DIGITS.GetCount(), 1024 * 1024 + 1);
}

// Writes two rows of a set that has DIGITS (2 and 3 points), then reads
// them back: with m_bFetchLongBinary FALSE a fetched row changes every
// column but DIGITS, with TRUE it reads DIGITS again.
template <class Set, class KeyFn, class TellFn>
void ExpectDigitsKeptWithoutFetch(CDatabase& db, const char* sort, KeyFn key, TellFn tell) {
    {
        Set w(&db);
        // The writer opens on "1 = 0" so no rows are fetched before adding.
        w.m_strFilter = "1 = 0";
        w.Open();
        for (int n = 0; n < 2; ++n) {
            w.AddNew();
            key(w, n);
            // Row n gets n + 2 points starting at x = 100 times n: row 0 has 2 points from 0.0 and
            // row 1 has 3 from 100.0, so the count and first x tell the rows apart.
            SetBytes(w.m_DIGITS, Points(static_cast<size_t>(n) + 2, 100.0 * n));
            ASSERT_TRUE(w.Update());
        }
    }
    Set r(&db);
    r.m_strSort = sort;
    r.Open();
    ASSERT_FALSE(r.IsEOF());
    EXPECT_EQ(tell(r), "0");
    EXPECT_EQ(r.m_DIGITS.GetCount(), 2);
    r.m_bFetchLongBinary = FALSE;
    r.MoveNext();
    ASSERT_FALSE(r.IsEOF());
    EXPECT_EQ(tell(r), "1");
    EXPECT_EQ(r.m_DIGITS.GetCount(), 2) << "DIGITS was read while not asked for";
    EXPECT_EQ(r.m_DIGITS.GetX(0), 0.0);
    r.m_bFetchLongBinary = TRUE;
    // Moving fetches again; with the flag back on, row 1's own 3 points from 100.0 arrive.
    r.MoveFirst();
    r.MoveNext();
    EXPECT_EQ(r.m_DIGITS.GetCount(), 3);
    EXPECT_EQ(r.m_DIGITS.GetX(0), 100.0);

    // Opened without the samples: DIGITS keeps its start, no memory at all.
    Set none(&db);
    none.m_strSort = sort;
    none.m_bFetchLongBinary = FALSE;
    none.Open();
    ASSERT_FALSE(none.IsEOF());
    EXPECT_EQ(tell(none), "0");
    EXPECT_EQ(none.m_DIGITS.m_hData, nullptr);
    EXPECT_EQ(none.m_DIGITS.m_dwDataLength, 0u);
}

TEST_P(WellDbTest, DigitsAreFetchedOnlyWhenAskedFor) {
    {
        SCOPED_TRACE("CDigitalCurveSet");
        // key sets UWI, an ID of "0" or "1" and UNITS; tell checks that UNITS followed the move
        // and returns the ID.
        ExpectDigitsKeptWithoutFetch<CDigitalCurveSet>(
            m_db, "ID",
            [](CDigitalCurveSet& s, int n) {
                s.m_UWI = "W1";
                s.m_ID.Format("%d", n);
                s.m_UNITS = n ? "API" : "OHMM";
            },
            [](CDigitalCurveSet& s) {
                EXPECT_EQ(s.m_UNITS, s.m_ID == "0" ? "OHMM" : "API");
                return s.m_ID.str();
            });
    }
    {
        SCOPED_TRACE("CDigitalCurveDigitSet");
        ExpectDigitsKeptWithoutFetch<CDigitalCurveDigitSet>(
            m_db, "SEQ_NO",
            [](CDigitalCurveDigitSet& s, int n) {
                s.m_UWI = "W1";
                s.m_CURVE_ID = "GR";
                // tell returns SEQ_NO's text, which must read "0" and then "1".
                s.m_SEQ_NO.SetValue(n);
            },
            [](CDigitalCurveDigitSet& s) { return s.m_SEQ_NO.m_strText.str(); });
    }
}

TEST_P(WellDbTest, RemarkLengthsFollowTheirColumns) {
    // 40,000 bytes, the last character of two.
    std::string longText(39998, 'r');
    longText[0] = '\'';
    longText += "\xC3\xA9";
    CWellSet well;
    well.m_pDatabase = &m_db;
    well.m_strFilter = "UWI = 'W'";
    well.Open();
    well.AddNew();
    well.m_UWI = "W";
    // GetLength counts bytes, 39998 + 2 = 40000, and the text must come back unchanged, leading
    // apostrophe included.
    well.m_REMARK = longText.c_str();
    ASSERT_TRUE(well.Update());
    well.Requery();
    ASSERT_FALSE(well.IsEOF());
    EXPECT_EQ(well.m_REMARK.GetLength(), 40000);
    EXPECT_TRUE(well.m_REMARK.str() == longText);
    // AddNew made every field NULL, the -1 defaults too.
    EXPECT_TRUE(well.IsFieldNull(&well.m_KB_ELEV));
    EXPECT_EQ(well.m_KB_ELEV.m_strText, "");

    // A longer remark than the curve's 255 characters is read whole where
    // the server stores it (SQLite does not enforce the column's length).
    size_t stored = GetParam() == Backend::SQLite ? 300 : 255;
    Exec("INSERT INTO HV_DIGITAL_CURVE (UWI, ID, REMARK) VALUES ('W', 'C', '" + std::string(stored, 'x') + "')");
    CDigitalCurveSet curve(&m_db);
    curve.m_strFilter = "UWI = 'W'";
    curve.Open();
    EXPECT_EQ(curve.m_REMARK.GetLength(), static_cast<int>(stored));
}

class CountingUpdateWellSet : public CWellSet {
public:
    using CWellSet::CWellSet;
    // Counts calls to Update so the test can tell whether SafeUpdate reached it.
    int updates = 0;
    BOOL Update() override {
        ++updates;
        return CWellSet::Update();
    }
};

TEST_P(WellDbTest, SafeUpdateAndSafeExecuteShowDatabaseErrors) {
    uitest::Install();
    const auto& boxes = uitest::MessageBoxes();
    CountingUpdateWellSet well(&m_db);
    well.m_strFilter = "1 = 0";
    well.Open();
    // Outside an edit SafeUpdate returns FALSE without calling Update or showing a box.
    EXPECT_FALSE(well.SafeUpdate());  // not editing: nothing done
    EXPECT_EQ(well.updates, 0);
    EXPECT_TRUE(boxes.empty());

    well.AddNew();
    well.m_UWI = "DUP";
    ASSERT_TRUE(well.SafeUpdate());
    EXPECT_EQ(well.updates, 1);
    // Nothing changed since AddNew: Update writes nothing, SafeUpdate still
    // reports success.
    well.AddNew();
    EXPECT_TRUE(well.SafeUpdate());
    EXPECT_EQ(well.updates, 2);
    EXPECT_EQ(well.GetEditMode(), CRecordset::addnew);
    well.m_UWI = "DUP";
    // A second row with UWI "DUP" fails on the server; SafeUpdate returns FALSE and shows one
    // ownerless, uncaptioned, task-modal warning box with the error text.
    EXPECT_FALSE(well.SafeUpdate());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].hWndOwner, nullptr);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].nType, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
    EXPECT_FALSE(boxes[0].text.IsEmpty());

    // A valid statement returns TRUE and adds no box.
    EXPECT_TRUE(m_db.SafeExecuteSQL("UPDATE HV_WELL SET WELL_NAME = 'n' WHERE UWI = 'DUP'"));
    // TRUE as the second argument keeps the failure quiet: FALSE comes back but no box is added.
    EXPECT_FALSE(m_db.SafeExecuteSQL("UPDATE NO_SUCH_TABLE SET A = 1", TRUE));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(m_db.SafeExecuteSQL("UPDATE NO_SUCH_TABLE SET A = 1"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].hWndOwner, nullptr);
    EXPECT_EQ(boxes[1].caption, "");
    EXPECT_EQ(boxes[1].nType, static_cast<UINT>(MB_OK));
    // Without it the box is a plain MB_OK whose text, after its first line break, includes the
    // server's "State:" part.
    std::string text = boxes[1].text.str();
    size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_NE(text.find("State:", nl), std::string::npos) << text;
    // The connection is still there.
    EXPECT_TRUE(m_db.SafeExecuteSQL("DELETE FROM HV_WELL WHERE UWI = 'DUP'"));
}

TEST_P(WellDbTest, CatalogModeListsTheTables) {
    CExtRecordset catalog(&m_db);
    // Catalog mode lists tables, not a table's rows, with one name per row in m_strCatalogName.
    catalog.m_bCatalogMode = TRUE;
    ASSERT_TRUE(catalog.Open());
    std::vector<std::string> names;
    for (; !catalog.IsEOF(); catalog.MoveNext()) {
        CString n = catalog.m_strCatalogName;
        // Names are compared in upper case because servers may report them in lower case.
        names.push_back(n.MakeUpper().str());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "HV_WELL"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "HV_DIGITAL_CURVE_DIGIT"), names.end());
    // A catalog listing cannot be updated, and Requery fills it again.
    EXPECT_FALSE(catalog.CanUpdate());
    ASSERT_TRUE(catalog.Requery());
    EXPECT_FALSE(catalog.IsEOF());
}

// Every WellDbTest runs on SQLite and on PostgreSQL, with test names made by BackendName.
INSTANTIATE_TEST_SUITE_P(Servers, WellDbTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

// --- data sources -----------------------------------------------------------

// The driver manager takes its ini files once per process, whatever ODBCINI
// and ODBCSYSINI say later: a listing made after another test listed other
// data sources would show theirs. Each data-source test therefore lists in a
// fresh start of this program (a death test of the "threadsafe" kind runs
// the test anew in a process of its own), whose failures fail the test.
void InFreshProcess(const std::function<void()>& body) {
    // The style is saved and put back so later death tests keep theirs.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs body, flushes stdout because _Exit skips stdio flushing, and exits 1 if any
    // expectation failed; the parent accepts only exit code 0, with any stderr.
    EXPECT_EXIT(
        {
            body();
            std::fflush(stdout);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the listing failed (its failures are shown above)";
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(DataSource, ListsNamesWithTheirDescriptions) {
    // Without the fixture directory its system data sources, which the listing must show, are
    // absent.
    ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
    InFreshProcess([] {
        // A user data-source file of our own beside the fixture's system one.
        std::string dir = ::testing::TempDir() + "vexo-dsn-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        std::string longName(40, 'N');
        std::string longDesc(300, 'd');
        {
            std::ofstream ini(dir + "/odbc.ini");
            ini << "[NO_DESCRIPTION]\nDriver = SQLite3\nDatabase = /nonexistent\n\n";
            ini << "[" << longName << "]\nDriver = SQLite3\nDescription = " << longDesc << "\n";
        }
        std::string oldIni = Env("ODBCINI");
        // ODBCINI points the driver manager at this file for the fresh process.
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);

        std::vector<std::string> seen;
        {
            CDataSource sources;
            CString entry = "unchanged";
            // Each entry reads "name (description)", and the loop stops at the first FALSE.
            for (BOOL ok = sources.GetFirstDataSource(entry); ok; ok = sources.GetNextDataSource(entry))
                seen.push_back(entry.str());
            // At the end another Next returns FALSE and leaves the last entry in place, and First
            // starts over.
            EXPECT_FALSE(sources.GetNextDataSource(entry));  // stays at the end
            EXPECT_EQ(entry.str(), seen.empty() ? "unchanged" : seen.back());
            ASSERT_TRUE(sources.GetFirstDataSource(entry));  // starts again
            EXPECT_EQ(entry.str(), seen.front());
        }
        // The old setting and the temp directory are restored before the checks run.
        setenv("ODBCINI", oldIni.c_str(), 1);
        std::filesystem::remove_all(dir);

        auto has = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) != seen.end(); };
        EXPECT_TRUE(has("NO_DESCRIPTION ()"));
        // Names are cut to 31 characters and descriptions to 254, so the long source shows 31 N's
        // and 254 d's; a missing description gives empty parentheses.
        EXPECT_TRUE(has(std::string(31, 'N') + " (" + std::string(254, 'd') + ")"));
        EXPECT_TRUE(has("VEXO_TEST_PG (VEXO test well database (PostgreSQL))"));
        EXPECT_TRUE(has("HALVERON Demo (HALVERON demo well database)"));
    });
}

TEST(DataSource, NoDataSourcesGiveFalseAtOnce) {
    InFreshProcess([] {
        std::string dir = ::testing::TempDir() + "vexo-nodsn-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        // Both ini files are empty and ODBCSYSINI points at the same directory, so no user or
        // system source is known.
        std::ofstream(dir + "/odbc.ini").close();
        std::ofstream(dir + "/odbcinst.ini").close();
        std::string oldIni = Env("ODBCINI"), oldSys = Env("ODBCSYSINI");
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
        setenv("ODBCSYSINI", dir.c_str(), 1);
        {
            CDataSource sources;
            CString entry = "unchanged";
            // GetFirstDataSource then returns FALSE at once and leaves the entry as it was.
            EXPECT_FALSE(sources.GetFirstDataSource(entry));
            EXPECT_EQ(entry, "unchanged");
        }
        setenv("ODBCINI", oldIni.c_str(), 1);
        setenv("ODBCSYSINI", oldSys.c_str(), 1);
        std::filesystem::remove_all(dir);
    });
}

}  // namespace
