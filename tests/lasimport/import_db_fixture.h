// A private well database for the import's tests, on SQLite and PostgreSQL,
// with one well and its log display: two logs, tracks in two log
// configurations, curve layers and stored curves.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "../platform/odbc/odbc_test_db.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "las_test_util.h"
#include "res/res.h"
#include "res/resource.h"
#include "ui/testdriver.h"

namespace lastest {

// The well's UWI holds a quote, so that every filter must quote it right.
inline const char* kUWI = "100/06-12-045-23W4/00 O'NEIL";

class ImportDbTest : public TempDirTest, public ::testing::WithParamInterface<odbctest::Backend> {
protected:
    void SetUp() override {
        uitest::Install();
        AfxRegisterResources(nullptr);
        RegisterProgramResources();
        TempDirTest::SetUp();
        if (HasFatalFailure()) return;
        m_priv.Create(m_db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite", "vexo_template");
        Seed();
    }
    void TearDown() override {
        TempDirTest::TearDown();
        AfxRegisterResources(nullptr);
    }

    void Exec(const std::string& sql) {
        try {
            m_db.ExecuteSQL(sql.c_str());
        } catch (CException* e) {
            FAIL() << odbctest::SqlMessage(e) << " [" << sql << "]";
        }
    }
    static std::string Q(const std::string& s) { return SqlQuote(s.c_str()).str(); }

    // A trigger `name` on `table` that refuses every row of the statements
    // `when` names ("BEFORE UPDATE", "BEFORE INSERT") with the error "row
    // refused by the test": a function of the test's on PostgreSQL, RAISE in
    // the trigger itself on SQLite. DropRefusal takes the trigger away again.
    void RefuseRows(const std::string& name, const std::string& when, const std::string& table) {
        if (GetParam() == odbctest::Backend::PostgreSQL) {
            Exec("CREATE OR REPLACE FUNCTION vexo_refuse() RETURNS trigger AS $$ BEGIN "
                 "RAISE EXCEPTION 'row refused by the test'; END $$ LANGUAGE plpgsql");
            Exec("CREATE TRIGGER " + name + " " + when + " ON " + table +
                 " FOR EACH ROW EXECUTE FUNCTION vexo_refuse()");
        } else {
            Exec("CREATE TRIGGER " + name + " " + when + " ON " + table +
                 " BEGIN SELECT RAISE(ABORT, 'row refused by the test'); END");
        }
    }
    void DropRefusal(const std::string& name, const std::string& table) {
        Exec("DROP TRIGGER " + name + (GetParam() == odbctest::Backend::PostgreSQL ? " ON " + table : std::string()));
    }

    void Layer(const char* log, const char* config, const char* track, const char* id, int objType, int seq,
               const char* curve) {
        Exec("INSERT INTO HV_LOG_LAYER (PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, OBJ_TYPE, SEQ_NO, HV_DIGITAL_CURVE_ID) "
             "VALUES (" + Q(log) + ", " + Q(config) + ", " + Q(track) + ", " + Q(id) + ", " + std::to_string(objType) +
             ", " + std::to_string(seq) + ", " + (curve ? Q(curve) : std::string("NULL")) + ")");
    }

    void Seed() {
        Exec("INSERT INTO HV_WELL (UWI, WELL_NAME, STORAGE_UNITS) VALUES (" + Q(kUWI) + ", 'Leduc 6-12', 'Metric')");
        Exec("INSERT INTO HV_WELL (UWI, WELL_NAME, STORAGE_UNITS) VALUES ('W-NOLOG', 'Empty Prairie', 'imperial')");
        Exec("INSERT INTO HV_PROJECT (ID, PRIMARY_UWI) VALUES ('MAIN LOG', " + Q(kUWI) + ")");
        Exec("INSERT INTO HV_PROJECT (ID, PRIMARY_UWI) VALUES ('A''PETRO', " + Q(kUWI) + ")");
        for (const char* config : {"DEFAULT", "ALT"}) {
            Exec(std::string("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('MAIN LOG', '") +
                 config + "', 'ZONE', 1)");
            Exec(std::string("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('MAIN LOG', '") +
                 config + "', 'ANGLE', 2)");
        }
        Exec("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('MAIN LOG', 'DEFAULT', 'EMPTY', 3)");
        // Layers: GR draws GR, RHOB draws DENS, NOCURVE draws nothing, SPLIT
        // names different curves in the two configurations, DEPTH is no
        // curve layer.
        Layer("MAIN LOG", "DEFAULT", "ZONE", "GR", 1, 2, "GR");
        Layer("MAIN LOG", "DEFAULT", "ZONE", "RHOB", 1, 1, "DENS");
        Layer("MAIN LOG", "DEFAULT", "ZONE", "DEPTH", 2, 0, nullptr);
        Layer("MAIN LOG", "DEFAULT", "ANGLE", "NOCURVE", 1, 1, nullptr);
        Layer("MAIN LOG", "DEFAULT", "ANGLE", "SPLIT", 1, 2, "GR");
        Layer("MAIN LOG", "ALT", "ANGLE", "SPLIT", 1, 2, "DT");
        Layer("MAIN LOG", "ALT", "ZONE", "GR", 1, 2, "GR");
        Layer("A'PETRO", "DEFAULT", "ZONE", "GR", 1, 1, "GR");
        StoreCurve("GR", {{1000, 10}, {1001, 11}, {1002, 12}}, "-9999");
        StoreCurve("DT", {{1000, 80}}, "");
    }

    void StoreCurve(const char* id, const Points& points, const char* nullValue) {
        CDigitalCurveSet set;
        set.m_pDatabase = &m_db;
        set.m_strFilter = "1 = 0";
        set.Open(CRecordset::snapshot);
        set.AddNew();
        set.m_UWI = kUWI;
        set.m_ID = id;
        set.m_UNITS = "API";
        set.m_DEPTH_UNITS = "M";
        set.m_NULL_VALUE.SetText(nullValue);
        set.m_REMARK = "stored";
        SetPoints(set.m_DIGITS, points);
        set.Update();
        set.Close();
    }

    // The stored curve's points, or nothing when the row is missing; the
    // NULL state of DIGITS in *pNull.
    bool LoadCurve(const char* id, Points& points, CString* pUnits = nullptr, CString* pNullValue = nullptr,
                   CString* pRemark = nullptr, CString* pDepthUnits = nullptr, BOOL* pNull = nullptr) {
        CDigitalCurveSet set;
        set.m_pDatabase = &m_db;
        set.m_strFilter = "UWI = " + SqlQuote(kUWI) + " AND ID = " + SqlQuote(id);
        set.Open(CRecordset::snapshot);
        if (set.IsEOF()) return false;
        points = PointsOf(set.m_DIGITS);
        if (pUnits) *pUnits = set.m_UNITS;
        if (pNullValue) *pNullValue = set.m_NULL_VALUE.m_strText;
        if (pRemark) *pRemark = set.m_REMARK;
        if (pDepthUnits) *pDepthUnits = set.m_DEPTH_UNITS;
        if (pNull) *pNull = set.IsFieldNull(&set.m_DIGITS);
        return true;
    }

    struct Scale {
        std::string top, bottom, type, left, right;
    };
    std::vector<Scale> LoadScales(const char* id) {
        CDigitalCurveScaleSet set;
        set.m_pDatabase = &m_db;
        set.m_strFilter = "UWI = " + SqlQuote(kUWI) + " AND CURVE_ID = " + SqlQuote(id);
        set.Open(CRecordset::snapshot);
        std::vector<Scale> out;
        for (; !set.IsEOF(); set.MoveNext())
            out.push_back({set.m_TOP_DEPTH.m_strText.str(), set.m_BOTTOM_DEPTH.m_strText.str(),
                           set.m_BACKUP_SCALE_TYPE.str(), set.m_LEFT_SCALE.m_strText.str(),
                           set.m_RIGHT_SCALE.m_strText.str()});
        return out;
    }

    // Message boxes shown since the last mark (the test driver keeps them
    // all; installing it again would end the test's windows too).
    void MarkBoxes() { m_nBoxMark = uitest::MessageBoxes().size(); }
    std::vector<uitest::MessageBoxRecord> NewBoxes() const {
        const auto& all = uitest::MessageBoxes();
        return std::vector<uitest::MessageBoxRecord>(all.begin() + static_cast<long>(std::min(m_nBoxMark, all.size())),
                                                     all.end());
    }

    std::string Write(const std::string& name, const std::string& content) {
        Spit(Path(name), content);
        return Path(name);
    }

    size_t m_nBoxMark = 0;
    CDynaDatabase m_db;
    odbctest::PrivateDatabase m_priv{GetParam()};
};

// The same with the import dialog open as a modeless window on it.
class ImportDialogDbTest : public ImportDbTest {
protected:
    void SetUp() override {
        ImportDbTest::SetUp();
        if (HasFatalFailure()) return;
        m_dlg.m_pDatabase = &m_db;
        ASSERT_TRUE(m_dlg.Create(IDD_LAS_IMPORT, nullptr));
        m_dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (m_dlg.GetSafeHwnd()) m_dlg.DestroyWindow();
        ImportDbTest::TearDown();
    }

    CLasImportDlg m_dlg;
};

}  // namespace lastest
