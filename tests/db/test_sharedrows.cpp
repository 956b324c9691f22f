// The table recordsets on a well database that other programs use too: rows
// and texts written by another client (the sqlite3 shell, psql), changes made
// by another connection while a row is being edited, and the values a set
// puts back when an edit is cancelled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dirsurveypointset.h"
#include "db/dynadatabase.h"
#include "db/percentset.h"
#include "db/wellset.h"
#include "db/workscheduleset.h"

using namespace odbctest;

namespace {

class SharedRowsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { m_priv.Create(m_db, Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite", "vexo_template"); }

    // The other client's output as lines.
    std::vector<std::string> Lines(const std::string& sql) {
        std::vector<std::string> lines;
        std::istringstream in(m_priv.OtherClient(sql));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool IsSQLite() const { return GetParam() == Backend::SQLite; }

    CDynaDatabase m_db;
    PrivateDatabase m_priv{GetParam()};
};

// --- rows whose key holds a double ------------------------------------------

// Twenty rows written by another program, each key holding a depth built by
// repeated adding (1000.1524, 1000.3047999999999, ...): every row is read
// whole, and an edit of each one finds and changes exactly that row.
TEST_P(SharedRowsTest, RowsWithDoublesInTheirKeyAreFoundAgain) {
    struct Case {
        const char* table;
        const char* columns;  // inserted columns ...
        const char* values;   // ... and their values from n and d
        const char* depth;    // the double of the key, for the order
        const char* changed;  // the column that each edit changes
        std::function<std::unique_ptr<CExtRecordset>()> make;
        std::function<CString(CExtRecordset&)> other;  // a column that is not part of the key
        std::function<void(CExtRecordset&, int)> change;
    };
    const Case cases[] = {
        {"HV_DIRECTIONAL_SURVEY_POINT", "UWI, DIR_SURVEY_ID, MEASURED_DEPTH, TV_DEPTH", "'W1', 'S', d, d - 5",
         "MEASURED_DEPTH", "DERIVED_IND", [] { return std::make_unique<CDirSurveyPointSet>(); },
         [](CExtRecordset& s) { return static_cast<CDirSurveyPointSet&>(s).m_TV_DEPTH.m_strText; },
         [](CExtRecordset& s, int n) { static_cast<CDirSurveyPointSet&>(s).m_DERIVED_IND.Format("v%d", n); }},
        {"HV_DIGITAL_CURVE_SCALE", "UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH, LEFT_SCALE",
         "'W1', 'GR', d - 1000, d + 0.1 + 0.2, 1", "TOP_DEPTH", "MATRIX",
         [] { return std::make_unique<CDigitalCurveScaleSet>(); },
         [](CExtRecordset& s) { return static_cast<CDigitalCurveScaleSet&>(s).m_LEFT_SCALE.m_strText; },
         [](CExtRecordset& s, int n) { static_cast<CDigitalCurveScaleSet&>(s).m_MATRIX.Format("v%d", n); }},
        {"HV_WORK_SCHEDULE", "UWI, OBJ_TYPE, TOP_DEPTH, BASE_DEPTH", "'W1', '1', d, d + 1", "TOP_DEPTH", "REMARK",
         [] { return std::make_unique<CWorkScheduleSet>(); },
         [](CExtRecordset& s) { return static_cast<CWorkScheduleSet&>(s).m_BASE_DEPTH.m_strText; },
         [](CExtRecordset& s, int n) { static_cast<CWorkScheduleSet&>(s).m_REMARK.Format("v%d", n); }},
        {"HV_PERCENT_LAYER", "ID, UWI, TOP_DEPTH, BASE_DEPTH", "'P', 'W1', d, d + 1", "TOP_DEPTH", "PCTVAL",
         [] { return std::make_unique<CPercentSet>(); },
         [](CExtRecordset& s) { return static_cast<CPercentSet&>(s).m_BASE_DEPTH.m_strText; },
         [](CExtRecordset& s, int n) { static_cast<CPercentSet&>(s).m_PCTVAL.SetValue(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        m_priv.OtherClient(std::string("WITH RECURSIVE c(n, d) AS (SELECT 0, CAST(1000.0 AS DOUBLE PRECISION) "
                                       "UNION ALL SELECT n + 1, d + 0.1524 FROM c WHERE n < 19) INSERT INTO ") +
                           c.table + " (" + c.columns + ") SELECT " + c.values + " FROM c;");
        std::unique_ptr<CExtRecordset> rs = c.make();
        rs->m_pDatabase = &m_db;
        rs->m_strSort = c.depth;
        ASSERT_TRUE(rs->Open());
        int n = 0;
        for (; !rs->IsEOF(); rs->MoveNext(), ++n) {
            ASSERT_FALSE(rs->IsDeleted()) << "row " << n << " was not found again";
            EXPECT_FALSE(c.other(*rs).IsEmpty()) << "row " << n;
            try {
                rs->Edit();
                c.change(*rs, n);
                EXPECT_TRUE(rs->Update()) << "row " << n;
            } catch (CException* e) {
                ADD_FAILURE() << "row " << n << ": " << SqlMessage(e);
            }
        }
        EXPECT_EQ(n, 20);
        // Back over the rows the other way: every one is still there.
        int back = 0;
        for (rs->MoveLast(); !rs->IsBOF(); rs->MovePrev(), ++back) EXPECT_FALSE(rs->IsDeleted()) << "row " << 19 - back;
        EXPECT_EQ(back, 20);

        std::vector<std::string> changed =
            Lines(std::string("SELECT ") + c.changed + " FROM " + c.table + " ORDER BY " + c.depth + ";");
        ASSERT_EQ(changed.size(), 20u);
        for (int i = 0; i < 20; ++i) {
            if (std::string(c.changed) == "PCTVAL")
                EXPECT_EQ(std::atof(changed[i].c_str()), i) << "row " << i;
            else
                EXPECT_EQ(changed[i], "v" + std::to_string(i)) << "row " << i;
        }
    }
}

// A row found by a double key can be deleted, and a key the program changes
// finds its row again.
TEST_P(SharedRowsTest, RowsWithDoubleKeysAreDeletedAndRekeyed) {
    m_priv.OtherClient(
        "INSERT INTO HV_DIGITAL_CURVE_SCALE (UWI, CURVE_ID, TOP_DEPTH, BOTTOM_DEPTH) VALUES "
        "('W1', 'GR', CAST(0.1 AS DOUBLE PRECISION) + CAST(0.2 AS DOUBLE PRECISION), 1234.5678901234567), "
        "('W1', 'SP', CAST(0.1 AS DOUBLE PRECISION) + CAST(0.7 AS DOUBLE PRECISION), 9.99999999999999e-05);");
    CDigitalCurveScaleSet rs(&m_db);
    rs.m_strSort = "CURVE_ID";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    ASSERT_FALSE(rs.IsDeleted());
    EXPECT_EQ(rs.m_CURVE_ID, "GR");
    rs.Delete();
    rs.MoveNext();
    ASSERT_FALSE(rs.IsDeleted());
    EXPECT_EQ(rs.m_CURVE_ID, "SP");
    rs.Edit();
    rs.m_TOP_DEPTH.SetText("0.125");
    rs.m_MATRIX = "moved";
    ASSERT_TRUE(rs.Update());
    rs.Edit();
    rs.m_TRANSFORM_TYPE = "again";
    ASSERT_TRUE(rs.Update());
    rs.MovePrev();
    rs.MoveNext();
    EXPECT_FALSE(rs.IsDeleted());
    EXPECT_EQ(rs.m_TRANSFORM_TYPE, "again");
    EXPECT_EQ(Lines("SELECT CURVE_ID, TOP_DEPTH, MATRIX, TRANSFORM_TYPE FROM HV_DIGITAL_CURVE_SCALE;"),
              (std::vector<std::string>{"SP|0.125|moved|again"}));
}

// --- what an update writes -----------------------------------------------------

// Another client changes a well while the program edits it: the program's
// update writes only the columns it changed, so the other client's values
// stay, empty and NULL ones included. A numeric text the program empties is
// written as NULL.
TEST_P(SharedRowsTest, UpdateWritesOnlyWhatTheProgramChanged) {
    m_priv.OtherClient("INSERT INTO HV_WELL (UWI, WELL_NAME, KB_ELEV, GROUND_ELEV, WATER_DEPTH, SPUD_DATE) "
                       "VALUES ('W1', 'name', NULL, 50, 7, NULL);");
    CWellSet rs(&m_db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.m_KB_ELEV.m_strText.IsEmpty());
    m_priv.OtherClient("UPDATE HV_WELL SET KB_ELEV = 123, GROUND_ELEV = NULL, WELL_NAME = 'theirs', "
                       "SPUD_DATE = '2020-01-02 03:04:05';");
    rs.Edit();
    rs.m_REMARK = "ours";
    rs.m_WATER_DEPTH.SetText("");
    ASSERT_TRUE(rs.Update());
    EXPECT_EQ(Lines("SELECT KB_ELEV, GROUND_ELEV, WELL_NAME, REMARK, WATER_DEPTH IS NULL, "
                    "SPUD_DATE IS NULL FROM HV_WELL;"),
              (std::vector<std::string>{IsSQLite() ? "123.0||theirs|ours|1|0" : "123||theirs|ours|t|f"}));
}

// --- long texts ---------------------------------------------------------------

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A text longer than the set's 255 bytes, as another client stored it (255
// two-byte characters fill a VARCHAR(255) of the server; SQLite keeps longer
// ones too), is read whole and written back whole. A text the server's
// column cannot hold fails the update with the server's message.
TEST_P(SharedRowsTest, LongTextsAreReadAndWrittenBackWhole) {
    const std::string oe = "\xC3\x96";
    std::vector<std::string> texts = {Repeat(oe, 255)};
    if (IsSQLite()) texts.push_back(std::string(300, 'x'));
    for (size_t i = 0; i < texts.size(); ++i)
        m_priv.OtherClient("INSERT INTO HV_WELL (UWI, OPERATOR) VALUES ('W" + std::to_string(i) + "', '" + texts[i] +
                           "');");
    CWellSet rs(&m_db);
    rs.m_strSort = "UWI";
    rs.Open();
    for (size_t i = 0; i < texts.size(); ++i, rs.MoveNext()) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.m_OPERATOR.GetLength(), static_cast<int>(texts[i].size())) << "text " << i;
        EXPECT_TRUE(rs.m_OPERATOR.str() == texts[i]) << "text " << i;
        rs.Edit();
        rs.SetFieldDirty(&rs.m_OPERATOR);
        rs.m_WELL_NAME = "written";
        ASSERT_TRUE(rs.Update());
    }
    std::vector<std::string> stored = Lines("SELECT OPERATOR FROM HV_WELL ORDER BY UWI;");
    ASSERT_EQ(stored.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(stored[i] == texts[i]) << "text " << i << " written back cut";

    rs.MoveFirst();
    rs.Edit();
    rs.m_OPERATOR = Repeat(oe, 256).c_str();
    if (IsSQLite()) {
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(Lines("SELECT length(OPERATOR) FROM HV_WELL WHERE UWI = 'W0';"), (std::vector<std::string>{"256"}));
        return;
    }
    try {
        rs.Update();
        ADD_FAILURE() << "the server took 256 characters into VARCHAR(255)";
    } catch (CDBException* e) {
        EXPECT_NE(e->m_strError.Find("too long"), -1) << e->m_strError.str();
        e->Delete();
    }
    EXPECT_EQ(Lines("SELECT length(OPERATOR) FROM HV_WELL WHERE UWI = 'W0';"), (std::vector<std::string>{"255"}));
}

// --- texts beyond ASCII -------------------------------------------------------

// Texts are UTF-8 on both sides: what another client wrote reads back byte
// for byte, in keys and in plain columns, and what the program writes is
// what that client reads (the same characters, not their bytes re-encoded).
TEST_P(SharedRowsTest, TextsBeyondAsciiReadAndWriteAsOtherClientsSeeThem) {
    const std::string euro = "\xE2\x82\xAC", oe = "\xC3\x96", tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
    m_priv.OtherClient("INSERT INTO HV_WELL (UWI, WELL_NAME, OPERATOR) VALUES ('100/" + euro + "/01', 'Well " + euro +
                       " 7', 'A'), ('" + oe + "lfeld-1', '" + oe + "lfeld', 'B'), ('" + tokyo + "-1', '" + tokyo +
                       "', 'C');");
    struct Row {
        std::string uwi, name;
    };
    const Row theirs[] = {{"100/" + euro + "/01", "Well " + euro + " 7"},
                          {oe + "lfeld-1", oe + "lfeld"},
                          {tokyo + "-1", tokyo}};
    CWellSet rs(&m_db);
    rs.m_strSort = "OPERATOR";
    try {
        rs.Open();
    } catch (CException* e) {
        FAIL() << "the well list cannot be read: " << SqlMessage(e);
    }
    for (const Row& r : theirs) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.m_UWI.str(), r.uwi);
        EXPECT_EQ(rs.m_WELL_NAME.str(), r.name);
        // Found again by its key, and changed there.
        rs.Edit();
        rs.m_REMARK = ("seen " + r.name).c_str();
        EXPECT_TRUE(rs.Update());
        rs.MoveNext();
    }
    // A filter with such a key finds its row.
    CWellSet one(&m_db);
    one.m_strFilter = ("UWI = " + std::string(SqlQuote(theirs[0].uwi.c_str()))).c_str();
    one.Open();
    ASSERT_FALSE(one.IsEOF());
    EXPECT_EQ(one.m_WELL_NAME.str(), theirs[0].name);
    // Ours, in a key and a plain column.
    one.AddNew();
    one.m_UWI = (oe + "lfeld-2").c_str();
    one.m_WELL_NAME = (oe + "lfeld " + euro + " " + tokyo).c_str();
    one.m_OPERATOR = "D";
    ASSERT_TRUE(one.Update());

    EXPECT_EQ(Lines("SELECT UWI, WELL_NAME, length(WELL_NAME), REMARK FROM HV_WELL ORDER BY OPERATOR;"),
              (std::vector<std::string>{theirs[0].uwi + "|" + theirs[0].name + "|8|seen " + theirs[0].name,
                                        theirs[1].uwi + "|" + theirs[1].name + "|6|seen " + theirs[1].name,
                                        theirs[2].uwi + "|" + theirs[2].name + "|2|seen " + theirs[2].name,
                                        oe + "lfeld-2|" + oe + "lfeld " + euro + " " + tokyo + "|11|"}));
}

// Bytes that are not UTF-8 (a Latin-1 "Ö"): the server that checks its
// texts refuses them with its message and keeps the row as it was; SQLite
// stores them as given.
TEST_P(SharedRowsTest, TextThatIsNotUtf8IsRefusedOrKeptAsGiven) {
    m_priv.OtherClient("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES ('W1', 'before');");
    CWellSet rs(&m_db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    rs.Edit();
    rs.m_WELL_NAME = "\xD6lfeld";
    if (IsSQLite()) {
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(Lines("SELECT hex(WELL_NAME) FROM HV_WELL;"), (std::vector<std::string>{"D66C66656C64"}));
        return;
    }
    try {
        rs.Update();
        ADD_FAILURE() << "a text that is not UTF-8 was accepted";
    } catch (CDBException* e) {
        EXPECT_NE(e->m_strError.Find("UTF8"), -1) << e->m_strError.str();
        e->Delete();
    }
    EXPECT_EQ(Lines("SELECT WELL_NAME FROM HV_WELL;"), (std::vector<std::string>{"before"}));
}

// --- cancelling an edit -------------------------------------------------------

std::string CurveBytes(int nPoints) {
    std::string bytes(static_cast<size_t>(nPoints) * 16, '\0');
    for (int i = 0; i < nPoints; ++i) {
        double x = 1000.0 + i * 0.5, y = std::sin(i);
        std::memcpy(&bytes[static_cast<size_t>(i) * 16], &x, 8);
        std::memcpy(&bytes[static_cast<size_t>(i) * 16 + 8], &y, 8);
    }
    return bytes;
}

// After CancelUpdate every member holds the current row's values again, its
// curve samples included, whatever the new or edited row did with them; an
// update of the row then writes the row's own curve.
TEST_P(SharedRowsTest, CancelUpdateRestoresTheCurrentRowsCurve) {
    const std::string original = CurveBytes(2001);  // 32,016 bytes
    {
        CDigitalCurveSet w(&m_db);
        w.m_strFilter = "1 = 0";
        w.Open();
        w.AddNew();
        w.m_UWI = "W1";
        w.m_ID = "GR";
        w.m_UNITS = "API";
        SetBytes(w.m_DIGITS, original);
        ASSERT_TRUE(w.Update());
    }
    struct Case {
        const char* what;
        void (*act)(CDigitalCurveSet&);
    };
    const Case cases[] = {
        {"AddNew", [](CDigitalCurveSet& s) { s.AddNew(); }},
        {"AddNew, then points",
         [](CDigitalCurveSet& s) {
             s.AddNew();
             s.m_ID = "NEW";
             s.m_DIGITS.AddPoint(1.0, 2.0);
             s.m_DIGITS.InsertPoint(0.5, 3.0);
         }},
        {"AddNew, then a block of its own",
         [](CDigitalCurveSet& s) {
             s.AddNew();
             SetBytes(s.m_DIGITS, CurveBytes(3));
         }},
        {"Edit, then points",
         [](CDigitalCurveSet& s) {
             s.Edit();
             s.m_UNITS = "GAPI";
             s.m_DIGITS.AddPoint(99999.0, 1.0);
             s.m_DIGITS.ReplacePoint(1000.0, 7.0);
         }},
        {"Edit, then NULL", [](CDigitalCurveSet& s) {
             s.Edit();
             s.SetFieldNull(&s.m_DIGITS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDigitalCurveSet rs(&m_db);
        rs.m_strFilter = "UWI = 'W1'";
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(GetBytes(rs.m_DIGITS) == original);
        c.act(rs);
        rs.CancelUpdate();
        EXPECT_EQ(rs.GetEditMode(), CRecordset::noMode);
        EXPECT_EQ(rs.m_ID, "GR");
        EXPECT_EQ(rs.m_UNITS, "API");
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_DIGITS));
        EXPECT_EQ(rs.m_DIGITS.m_dwDataLength, original.size());
        EXPECT_TRUE(GetBytes(rs.m_DIGITS) == original) << "the curve's samples changed";

        // The import's way of writing the row: the samples marked changed.
        rs.Edit();
        rs.SetFieldNull(&rs.m_DIGITS, rs.m_DIGITS.GetCount() == 0);
        rs.SetFieldDirty(&rs.m_DIGITS);
        ASSERT_TRUE(rs.Update());
        CDigitalCurveSet check(&m_db);
        check.m_strFilter = "UWI = 'W1' AND ID = 'GR'";
        check.Open();
        ASSERT_FALSE(check.IsEOF());
        EXPECT_TRUE(GetBytes(check.m_DIGITS) == original) << "the row was written with other samples";
    }

    // An edit begun while a new row was being made edits the current row,
    // samples included.
    {
        CDigitalCurveSet rs(&m_db);
        rs.m_strFilter = "UWI = 'W1'";
        rs.Open();
        rs.AddNew();
        rs.m_DIGITS.InsertPoint(1.0, 1.0);
        rs.Edit();
        EXPECT_EQ(rs.m_ID, "GR");
        EXPECT_TRUE(GetBytes(rs.m_DIGITS) == original);
        ASSERT_TRUE(rs.m_DIGITS.AddPoint(99999.0, 1.0));
        ASSERT_TRUE(rs.Update());
        CDigitalCurveSet check(&m_db);
        check.m_strFilter = "UWI = 'W1' AND ID = 'GR'";
        check.Open();
        EXPECT_EQ(check.m_DIGITS.GetCount(), 2002);
        EXPECT_TRUE(GetBytes(check.m_DIGITS).substr(0, original.size()) == original);
    }

    // Without a current row the samples are empty again after the cancel,
    // and a new row can still take points.
    CDigitalCurveSet none(&m_db);
    none.m_strFilter = "1 = 0";
    none.Open();
    none.AddNew();
    ASSERT_TRUE(none.m_DIGITS.InsertPoint(1.0, 1.0));
    none.CancelUpdate();
    EXPECT_EQ(none.m_DIGITS.m_dwDataLength, 0u);
    none.AddNew();
    EXPECT_TRUE(none.m_DIGITS.InsertPoint(2.0, 2.0));
    EXPECT_TRUE(none.m_DIGITS.AddPoint(3.0, 3.0));
    none.m_UWI = "W2";
    none.m_ID = "SP";
    ASSERT_TRUE(none.Update());
    EXPECT_EQ(none.m_DIGITS.GetCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, SharedRowsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);

}  // namespace
