// The connection and recordset layer against SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "odbc/afxdb.h"
#include "odbc_test_db.h"

using namespace odbctest;

namespace {

// Recordset over T_ITEM by default, or over another table with the same five columns. A second
// constructor argument points it at T_NOKEY, so the same class runs against both the keyed and the
// keyless table.
class CItemSet : public CRecordset {
public:
    // m_nFields is five, one for each RFX call in DoFieldExchange. The table name is kept only to
    // be returned as the default SQL.
    explicit CItemSet(CDatabase* pdb, LPCSTR table = "T_ITEM") : CRecordset(pdb), m_table(table) { m_nFields = 5; }
    // NAME, QTY and NOTE are all exchanged as text, so the double column QTY comes back as its
    // text form ("1.5"), and a NULL reads as an empty string whose null state only IsFieldNull
    // tells.
    CString m_NAME, m_QTY, m_NOTE;
    TIMESTAMP_STRUCT m_WHEN_AT{};
    CLongBinary m_DATA;
    // When FALSE, the Fixup pass skips the long binary, so moving to another row leaves m_DATA as
    // it was. Every other operation still exchanges DATA, so the column list and the writes keep
    // all five columns.
    BOOL m_bReadData = TRUE;
    // The base builds the statement from this name, as GetSQL shows: "SELECT
    // NAME,QTY,NOTE,WHEN_AT,DATA FROM T_ITEM", then the filter after WHERE and the sort after
    // ORDER BY.
    CString GetDefaultSQL() override { return m_table; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "NAME", m_NAME, 255);
        RFX_Text(pFX, "QTY", m_QTY, 255);
        // The 40000 limit matches NOTE's VARCHAR(40000) in the fixture's CREATE TABLE, so a note
        // of full column length is not cut on the way in.
        RFX_Text(pFX, "NOTE", m_NOTE, 40000);
        RFX_Date(pFX, "WHEN_AT", m_WHEN_AT);
        // The condition is false only for a Fixup while m_bReadData is FALSE. Binding, field lists
        // and writes always include DATA, so turning reading off never changes the SQL.
        if (m_bReadData || pFX->m_nOperation != CFieldExchange::Fixup) RFX_LongBinary(pFX, "DATA", m_DATA);
    }

private:
    CString m_table;
};

// Fixture run once per Backend value. Each test gets a private database with T_ITEM, keyed on
// NAME, and T_NOKEY, which has the same columns but no key, plus five seed rows in T_ITEM.
class RecordsetTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Create opens m_db on the private database; a fatal failure there means no connection, so
        // the table setup is skipped.
        m_priv.Create(m_db);
        if (HasFatalFailure()) return;
        // The long binary column type differs per backend; the rest of the DDL is shared.
        std::string blob = GetParam() == Backend::SQLite ? "BLOB" : "BYTEA";
        for (const char* table : {"T_ITEM", "T_NOKEY"}) {
            // Only T_ITEM gets the primary key. T_NOKEY has none, so writes to it must find rows
            // by the driver's row identity.
            std::string key = std::string(table) == "T_ITEM" ? " NOT NULL PRIMARY KEY" : "";
            Exec("CREATE TABLE " + std::string(table) + " (NAME VARCHAR(255)" + key +
                 ", QTY DOUBLE PRECISION, NOTE VARCHAR(40000), WHEN_AT TIMESTAMP, DATA " + blob + ")");
        }
        // The seed rows are inserted out of name order, so any test that relies on order must set
        // m_strSort. Charlie has a NULL NOTE, echo a NULL QTY, and no row has WHEN_AT or DATA.
        Exec("INSERT INTO T_ITEM (NAME, QTY, NOTE) VALUES ('delta', 4, 'd'), ('alpha', 1.5, 'a'), "
             "('charlie', 3, NULL), ('bravo', 2.25, 'b'), ('echo', NULL, 'e')");
    }
    // Runs on m_db itself, the connection the test's sets use, so it shares that connection's
    // transaction.
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }

    // Rewinds with MoveFirst, so the set's starting position does not matter, and leaves the set
    // at EOF; a caller must move before reading fields again.
    std::vector<std::string> Names(CItemSet& rs) {
        std::vector<std::string> out;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out.push_back(rs.m_NAME.str());
        return out;
    }

    // Reads one value with a fresh recordset on its own connection.
    CString ReadNote(LPCSTR name) {
        CDatabase other;
        other.Open(m_priv.Dsn(), FALSE, FALSE, m_priv.ConnectText(), FALSE);
        CItemSet rs(&other);
        // SqlQuote encloses the name in single quotes and doubles any quote inside it, so names
        // such as O'Brien still make a valid filter.
        rs.m_strFilter = CString("NAME = ") + SqlQuote(name);
        rs.Open(CRecordset::snapshot);
        return rs.IsEOF() ? CString("<none>") : rs.m_NOTE;
    }

    // m_db is declared before m_priv, and m_priv is built from GetParam(), so the backend is fixed
    // before SetUp runs.
    CDatabase m_db;
    PrivateDatabase m_priv{GetParam()};
};

// Snapshot with a filter and a descending sort. Its order is delta, charlie, bravo, alpha; echo is
// filtered out.
TEST_P(RecordsetTest, OpensWithFilterAndSortAndMovesBothWays) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME <> 'echo'";
    rs.m_strSort = "NAME DESC";
    ASSERT_TRUE(rs.Open(CRecordset::snapshot));
    // The filter and sort are pasted verbatim after WHERE and ORDER BY, with no brackets added.
    EXPECT_EQ(rs.GetSQL(), "SELECT NAME,QTY,NOTE,WHEN_AT,DATA FROM T_ITEM WHERE NAME <> 'echo' ORDER BY NAME DESC");
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.m_NAME, "delta");
    // The record count is the number of rows seen so far: 1 right after Open, 4 once a full pass
    // has reached the end.
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 4);

    rs.MoveLast();
    EXPECT_EQ(rs.m_NAME, "alpha");
    rs.MovePrev();
    EXPECT_EQ(rs.m_NAME, "bravo");
    // From bravo at index 2, Move(-2) goes back two rows to delta at index 0.
    rs.Move(-2);
    EXPECT_EQ(rs.m_NAME, "delta");
    // Moving back from the first row gives BOF, not EOF, and the absolute position -1.
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetAbsolutePosition(), -1);
    rs.MoveNext();
    EXPECT_EQ(rs.m_NAME, "delta");
    // SetAbsolutePosition counts from 1 while GetAbsolutePosition counts from 0. Position 3 is
    // bravo, which reports 2.
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.m_NAME, "bravo");
    EXPECT_EQ(rs.GetAbsolutePosition(), 2);
    // A negative position counts from the end: -1 is the last row, alpha.
    rs.SetAbsolutePosition(-1);
    EXPECT_EQ(rs.m_NAME, "alpha");

    // Moving on past either end is refused.
    rs.MoveNext();
    ASSERT_TRUE(rs.IsEOF());
    // A MoveNext at EOF throws a CDBException pointer with the no-data code. The handler must call
    // Delete on it, as every catch in the file does.
    try {
        rs.MoveNext();
        FAIL() << "moved past the end";
    } catch (CDBException* e) {
        EXPECT_EQ(e->m_nRetCode, AFX_SQL_ERROR_NO_DATA_FOUND);
        e->Delete();
    }
}

// A filter that matches nothing leaves the dynaset at both BOF and EOF with a count of 0; no row
// is current.
TEST_P(RecordsetTest, EmptyResultIsAtBothEnds) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME = 'nobody'";
    rs.Open(CRecordset::dynaset);
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 0);
}

// Open without arguments, sorted by name, so the first row is alpha.
TEST_P(RecordsetTest, FetchedValuesAndNulls) {
    CItemSet rs(&m_db);
    rs.m_strSort = "NAME";
    rs.Open();
    EXPECT_EQ(rs.m_NAME, "alpha");
    EXPECT_EQ(rs.m_QTY, "1.5");
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_QTY));
    // Alpha has no DATA and no WHEN_AT, so both are null, while QTY holds a value.
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_DATA));
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_WHEN_AT));
    // Position 3 in the order alpha, bravo, charlie is charlie, whose NULL note reads as an empty
    // text.
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.m_NAME, "charlie");
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_NOTE));
    EXPECT_EQ(rs.m_NOTE, "");
    rs.MoveLast();
    EXPECT_EQ(rs.m_NAME, "echo");
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_QTY));
    EXPECT_EQ(rs.m_QTY, "");
}

TEST_P(RecordsetTest, AddEditDeleteWriteTheRows) {
    {
        CItemSet rs(&m_db);
        rs.m_strSort = "NAME";
        rs.Open(CRecordset::dynaset);
        rs.AddNew();
        rs.m_NAME = "foxtrot";
        rs.m_QTY = "6.5";
        // Fields are year, month, day, hour, minute, second and fraction. A leap day checks that
        // the date is passed through whole.
        rs.m_WHEN_AT = TIMESTAMP_STRUCT{2024, 2, 29, 13, 14, 15, 0};
        ASSERT_TRUE(rs.Update());

        rs.MoveFirst();
        ASSERT_EQ(rs.m_NAME, "alpha");
        rs.Edit();
        rs.m_NOTE = "changed";
        ASSERT_TRUE(rs.Update());
        // After an Update the field still holds the value just written.
        EXPECT_EQ(rs.m_NOTE, "changed");

        rs.MoveNext();
        ASSERT_EQ(rs.m_NAME, "bravo");
        // Delete marks the current row deleted but stays on it; the position does not move.
        rs.Delete();
        EXPECT_TRUE(rs.IsDeleted());
        rs.MoveNext();
        EXPECT_EQ(rs.m_NAME, "charlie");
        rs.MovePrev();  // the deleted row is skipped
        EXPECT_EQ(rs.m_NAME, "alpha");
    }
    CItemSet check(&m_db);
    check.m_strSort = "NAME";
    check.Open();
    // Foxtrot, added at the end, sorts last. Bravo is gone and alpha is still there.
    EXPECT_EQ(Names(check), (std::vector<std::string>{"alpha", "charlie", "delta", "echo", "foxtrot"}));
    check.m_strFilter = "NAME = 'foxtrot'";
    // Requery runs the query again with the new filter, which is set after Open; the set is then
    // on foxtrot's row.
    check.Requery();
    EXPECT_EQ(check.m_QTY, "6.5");
    EXPECT_EQ(check.m_WHEN_AT.year, 2024);
    EXPECT_EQ(check.m_WHEN_AT.day, 29);
    EXPECT_EQ(check.m_WHEN_AT.second, 15);
    // The edit is read through another connection, so it reached the database and not only the
    // set's buffer.
    EXPECT_EQ(ReadNote("alpha"), "changed");
}

// An hour of 24 with no minutes or seconds is stored as midnight of the next day. The cases cross
// a plain day, February's end with and without a leap day, and a year's end; the last case checks
// that an ordinary time stays as written.
TEST_P(RecordsetTest, TheEndOfADayIsStoredAsTheNextDaysStart) {
    struct Case {
        const char* name;
        TIMESTAMP_STRUCT written, read;
    } cases[] = {
        {"n1", {2019, 1, 2, 24, 0, 0, 0}, {2019, 1, 3, 0, 0, 0, 0}},
        {"n2", {2024, 2, 28, 24, 0, 0, 0}, {2024, 2, 29, 0, 0, 0, 0}},
        {"n3", {2023, 2, 28, 24, 0, 0, 0}, {2023, 3, 1, 0, 0, 0, 0}},
        {"n4", {2019, 12, 31, 24, 0, 0, 0}, {2020, 1, 1, 0, 0, 0, 0}},
        {"n5", {2019, 6, 30, 23, 59, 59, 0}, {2019, 6, 30, 23, 59, 59, 0}},
    };
    // One dynaset without a filter takes all the rows as appends.
    CItemSet rs(&m_db);
    rs.Open(CRecordset::dynaset);
    for (const Case& c : cases) {
        rs.AddNew();
        rs.m_NAME = c.name;
        rs.m_WHEN_AT = c.written;
        ASSERT_TRUE(rs.Update());
    }
    // The check set is reused for each name: it is opened with a new filter each time and must be
    // closed before the next Open.
    CItemSet check(&m_db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check.m_strFilter = CString("NAME = ") + SqlQuote(c.name);
        check.Open();
        ASSERT_FALSE(check.IsEOF());
        ASSERT_FALSE(check.IsFieldNull(&check.m_WHEN_AT));
        const TIMESTAMP_STRUCT& t = check.m_WHEN_AT;
        // The six fields are compared as two vectors, so a failure prints every field at once; the
        // fraction is not compared.
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  std::vector<int>({c.read.year, c.read.month, c.read.day, c.read.hour, c.read.minute, c.read.second}));
        check.Close();
    }
}

// Writes send only the changed columns, so a column that another client changed in the meantime
// keeps its new value.
TEST_P(RecordsetTest, OnlyChangedFieldsAreWritten) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME = 'delta'";
    rs.Open();
    rs.Edit();
    // With nothing changed, Update writes nothing and returns FALSE. The set stays in edit mode,
    // so the later Update still belongs to this Edit.
    EXPECT_FALSE(rs.Update());  // nothing changed: nothing written, still in edit mode
    EXPECT_EQ(rs.GetEditMode(), CRecordset::edit);
    // Another connection changes the note meanwhile; our update of QTY
    // alone must not write our stale note back.
    {
        CDatabase other;
        other.Open(m_priv.Dsn(), FALSE, FALSE, m_priv.ConnectText(), FALSE);
        other.ExecuteSQL("UPDATE T_ITEM SET NOTE = 'theirs' WHERE NAME = 'delta'");
    }
    rs.m_QTY = "8";
    // Only QTY changed, so only QTY is written, and the note 'theirs' from the other connection
    // survives.
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(ReadNote("delta"), "theirs");
    rs.Requery();
    // QTY is compared as a number, so the text form each backend gives for 8 does not matter.
    EXPECT_EQ(atof(rs.m_QTY), 8.0);
    EXPECT_EQ(rs.m_NOTE, "theirs");
}

// The set holds alpha and bravo, sorted, so it opens on alpha, whose note is 'a'.
TEST_P(RecordsetTest, DirtyFieldsCancelAndKeyChanges) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME IN ('alpha', 'bravo')";
    rs.m_strSort = "NAME";
    rs.Open();
    // CancelUpdate puts the values back and leaves the mode.
    rs.Edit();
    rs.m_NOTE = "not kept";
    // CancelUpdate puts back the values saved at Edit and returns to noMode without writing.
    rs.CancelUpdate();
    EXPECT_EQ(rs.m_NOTE, "a");
    EXPECT_EQ(rs.GetEditMode(), CRecordset::noMode);

    // A field marked dirty is written although its value did not change.
    rs.Edit();
    // The table's note is changed under the open edit, on the same connection, while the set still
    // holds 'a'.
    Exec("UPDATE T_ITEM SET NOTE = 'theirs' WHERE NAME = 'alpha'");
    // Marked dirty, NOTE is written with its unchanged value 'a', which overwrites 'theirs'; the
    // read below proves it.
    rs.SetFieldDirty(&rs.m_NOTE);
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(ReadNote("alpha"), "a");

    // Changing the primary key: the set finds the row under its new key.
    rs.Edit();
    // This Update changes the key itself. The next Edit must find the row under 'alpha2', or the
    // note would not be written.
    rs.m_NAME = "alpha2";
    ASSERT_TRUE(rs.Update());
    rs.Edit();
    rs.m_NOTE = "renamed";
    ASSERT_TRUE(rs.Update());
    // Moving away and back reads the row again; it shows the new key.
    rs.MoveNext();
    rs.MovePrev();
    EXPECT_EQ(rs.m_NAME, "alpha2");
    EXPECT_EQ(ReadNote("alpha2"), "renamed");
    EXPECT_EQ(ReadNote("alpha"), "<none>");
}

// On a forward-only set CanScroll is FALSE. MoveNext still works, from alpha to bravo.
TEST_P(RecordsetTest, ForwardOnlySetsMoveForwardOnly) {
    CItemSet rs(&m_db);
    rs.m_strSort = "NAME";
    rs.Open(CRecordset::forwardOnly);
    EXPECT_FALSE(rs.CanScroll());
    rs.MoveNext();
    EXPECT_EQ(rs.m_NAME, "bravo");
    // MovePrev throws with the forward-only code and leaves the set on bravo, as checked after the
    // catch.
    try {
        rs.MovePrev();
        FAIL() << "moved back";
    } catch (CDBException* e) {
        EXPECT_EQ(e->m_nRetCode, AFX_SQL_ERROR_RECORDSET_FORWARD_ONLY);
        e->Delete();
    }
    EXPECT_EQ(rs.m_NAME, "bravo");
}

TEST_P(RecordsetTest, NullsAreWrittenAsNull) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME = 'alpha'";
    rs.Open();
    rs.Edit();
    // SetFieldNull marks each field null so that Update writes NULL, whatever text the field
    // holds.
    rs.SetFieldNull(&rs.m_QTY);
    rs.SetFieldNull(&rs.m_NOTE);
    EXPECT_TRUE(rs.Update());
    // Requery reads the row again from the database, so the nulls are what was stored.
    rs.Requery();
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_QTY));
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_NOTE));
    // A value put in after SetFieldNull is written.
    rs.Edit();
    // A value assigned after SetFieldNull clears the null mark, so 'back' is written rather than
    // NULL.
    rs.SetFieldNull(&rs.m_NOTE);
    rs.m_NOTE = "back";
    rs.Update();
    rs.Requery();
    EXPECT_EQ(rs.m_NOTE, "back");
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_NOTE));
}

// Each case is a captureless lambda held as a plain function pointer. It runs on a freshly opened
// set placed on its first row and must throw a CDBException with the given code and a non-empty
// message.
TEST_P(RecordsetTest, ModeAndPermissionErrors) {
    struct Case {
        const char* what;
        RETCODE code;
        void (*act)(CItemSet&);
    };
    const Case cases[] = {
        {"Update outside edit", AFX_SQL_ERROR_ILLEGAL_MODE, [](CItemSet& rs) { rs.Update(); }},
        {"Edit at the end", AFX_SQL_ERROR_NO_CURRENT_RECORD,
         [](CItemSet& rs) {
             // MoveLast then MoveNext reaches EOF, where no record is current for Edit.
             rs.MoveLast();
             rs.MoveNext();
             rs.Edit();
         }},
        {"Delete a deleted row", AFX_SQL_ERROR_NO_CURRENT_RECORD,
         [](CItemSet& rs) {
             // The first Delete marks the row; the second finds no current record, since the set
             // stays on the deleted row.
             rs.Delete();
             rs.Delete();
         }},
        {"Delete while editing", AFX_SQL_ERROR_ILLEGAL_MODE,
         [](CItemSet& rs) {
             rs.Edit();
             rs.Delete();
         }},
    };
    for (const Case& c : cases) {
        CItemSet rs(&m_db);
        rs.Open();
        try {
            c.act(rs);
            // ADD_FAILURE instead of FAIL, so one case that fails to throw does not stop the
            // remaining cases.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (CDBException* e) {
            EXPECT_EQ(e->m_nRetCode, c.code) << c.what;
            EXPECT_FALSE(e->m_strError.IsEmpty()) << c.what;
            e->Delete();
        }
    }

    CItemSet ro(&m_db);
    // A snapshot opened with the readOnly option reports that it can neither update nor append.
    ro.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    EXPECT_FALSE(ro.CanUpdate());
    EXPECT_FALSE(ro.CanAppend());
    // One write call per pass, each in its own try, so every call must throw the read-only code on
    // its own.
    for (int i = 0; i < 3; ++i) {
        try {
            if (i == 0) ro.AddNew();
            if (i == 1) ro.Edit();
            if (i == 2) ro.Delete();
            ADD_FAILURE() << "read-only set written, step " << i;
        } catch (CDBException* e) {
            EXPECT_EQ(e->m_nRetCode, AFX_SQL_ERROR_RECORDSET_READONLY);
            e->Delete();
        }
    }
}

// Values with quotes, backslashes, semicolons and non-ASCII bytes go in through AddNew, are found
// through a SqlQuote filter, edited through that found row and read back unchanged.
TEST_P(RecordsetTest, DifficultTextsRoundTripThroughFiltersInsertsAndUpdates) {
    const std::string values[] = {
        "O'Brien", "two '' quotes", "\"double\"", "back\\slash", "semi;colon; DROP TABLE T_ITEM;--",
        "utf-8 \xC3\xA9\xC3\xA8\xC3\xBC \xE2\x82\xAC \xE6\x9D\xB1\xE4\xBA\xAC", "' OR '1'='1",
    };
    for (const std::string& v : values) {
        CItemSet rs(&m_db);
        // A filter that matches nothing gives an empty set to append to, so the seed rows do not
        // get in the way.
        rs.m_strFilter = "NAME = 'nobody'";
        rs.Open(CRecordset::dynaset);
        rs.AddNew();
        rs.m_NAME = v.c_str();
        rs.m_NOTE = ("note " + v).c_str();
        ASSERT_TRUE(rs.Update()) << v;

        CItemSet find(&m_db);
        find.m_strFilter = CString("NAME = ") + SqlQuote(v.c_str());
        find.Open();
        // The quoted value appears verbatim after WHERE, so the quoting is done entirely by
        // SqlQuote.
        EXPECT_EQ(find.GetSQL(), CString("SELECT NAME,QTY,NOTE,WHEN_AT,DATA FROM T_ITEM WHERE ") + find.m_strFilter);
        ASSERT_FALSE(find.IsEOF()) << v;
        EXPECT_EQ(find.m_NAME.str(), v);
        EXPECT_EQ(find.m_NOTE.str(), "note " + v);
        // Exactly one row must match. MovePrev then returns from EOF to that row, so Edit has a
        // current record.
        find.MoveNext();
        EXPECT_TRUE(find.IsEOF()) << "the filter matched more than its row: " << v;
        find.MovePrev();
        find.Edit();
        find.m_NOTE = (v + " again").c_str();
        ASSERT_TRUE(find.Update());
        EXPECT_EQ(ReadNote(v.c_str()).str(), v + " again");
    }
    CItemSet all(&m_db);
    all.Open();
    // Five seed rows plus one per value: no value removed a table or added rows of its own.
    EXPECT_EQ(Names(all).size(), 5u + std::size(values));
}

TEST_P(RecordsetTest, LongBinaryRoundTripEmptyAndNull) {
    // Just over 3 MiB, filled with a pattern derived from each byte's index.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    // A quote, a backslash and a NUL near the start check that the bytes are not escaped or cut on
    // the way.
    bytes[5] = '\'';
    bytes[6] = '\\';
    bytes[7] = '\0';
    {
        CItemSet rs(&m_db);
        rs.m_strFilter = "NAME = 'alpha'";
        rs.Open();
        rs.Edit();
        SetBytes(rs.m_DATA, bytes);
        ASSERT_TRUE(rs.Update());
        rs.AddNew();
        rs.m_NAME = "empty";
        // Passing FALSE marks the field not null with zero length, so an empty value is stored
        // rather than NULL.
        rs.SetFieldNull(&rs.m_DATA, FALSE);  // a value of no bytes, not NULL
        ASSERT_TRUE(rs.Update());
    }
    CItemSet rs(&m_db);
    rs.m_strSort = "NAME";
    rs.Open();
    ASSERT_EQ(rs.m_NAME, "alpha");
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_DATA));
    EXPECT_TRUE(GetBytes(rs.m_DATA) == bytes) << "long binary value changed on the way";
    rs.MoveNext();
    EXPECT_EQ(rs.m_NAME, "bravo");
    // Bravo's NULL and the empty row's value both have length 0; only IsFieldNull tells them
    // apart.
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_DATA));
    EXPECT_EQ(rs.m_DATA.m_dwDataLength, 0u);
    // Sorted by name, the sixth row is 'empty', which sorts after 'echo'.
    rs.SetAbsolutePosition(6);
    ASSERT_EQ(rs.m_NAME, "empty");
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_DATA));
    EXPECT_EQ(rs.m_DATA.m_dwDataLength, 0u);

    // Without the long binary in the fix-up, moving leaves it as it was.
    rs.m_bReadData = FALSE;
    // With DATA left out of the fix-up, m_DATA keeps the empty row's length of 0 even though alpha
    // holds over 3 MiB.
    rs.MoveFirst();
    EXPECT_EQ(rs.m_NAME, "alpha");
    EXPECT_EQ(rs.m_DATA.m_dwDataLength, 0u);
}

// Long values read back byte for byte at every size about the 2 MiB that
// PostgreSQL sends as one row (a part row at the end, none, one byte), both
// such that the server stores them compressed (a repeating pattern) and
// such that it cannot (noise).
TEST_P(RecordsetTest, LongBinaryValuesAboutThePieceSizeReadBackWhole) {
    // Sizes just under, at and just over 2 MiB, then sizes that need several pieces, 4 MiB and 6
    // MiB plus 5. Each size is made in two forms, ten values in all.
    constexpr size_t kMiB = 1024 * 1024;
    const size_t sizes[] = {2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 4 * kMiB, 6 * kMiB + 5};
    std::vector<std::string> values;
    // The generator state carries on from value to value and runs for the pattern bytes too, so
    // every noise value is different.
    uint64_t seed = 88172645463325252ull;
    for (size_t size : sizes) {
        for (bool noise : {false, true}) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) {
                // A shift-and-xor step of the 64-bit state. Noise bytes take its top 8 bits.
                seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                // In the pattern, the first 8 bytes of each 16 hold i/4096 cut to one byte, and
                // the rest hold 0x40. For example, byte 4096 is 1 and byte 4104 is 0x40.
                bytes[i] = static_cast<char>(noise ? seed >> 56 : (i % 16 < 8 ? i / 4096 : 0x40));
            }
            values.push_back(std::move(bytes));
        }
    }
    {
        CItemSet rs(&m_db);
        // "1 = 0" opens an empty set only to append to.
        rs.m_strFilter = "1 = 0";
        rs.Open();
        for (size_t v = 0; v < values.size(); ++v) {
            rs.AddNew();
            // Names v00 to v09, two digits each, so sorting by NAME gives the order in which the
            // values were made.
            rs.m_NAME.Format("v%02zu", v);
            SetBytes(rs.m_DATA, values[v]);
            ASSERT_TRUE(rs.Update());
        }
    }
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME LIKE 'v%'";
    rs.m_strSort = "NAME";
    rs.Open();
    // The index and the set advance together; each row must match the value of the same index.
    for (size_t v = 0; v < values.size(); ++v, rs.MoveNext()) {
        SCOPED_TRACE(rs.m_NAME.str());
        ASSERT_FALSE(rs.IsEOF());
        // The length is checked first, so a short or long read stops before a costly byte
        // comparison.
        ASSERT_EQ(rs.m_DATA.m_dwDataLength, values[v].size());
        EXPECT_TRUE(GetBytes(rs.m_DATA) == values[v]) << "long binary value changed on the way";
    }
    EXPECT_TRUE(rs.IsEOF());
}

// A long value of several pieces whose write fails (a duplicate key, a
// transaction rolled back) leaves nothing behind: the next write of another
// value stores exactly that value.
TEST_P(RecordsetTest, FailedLongBinaryWritesLeaveNothingBehind) {
    // Pieces of different lengths and seeds give three values, so a wrong stored value can be told
    // from each of the others.
    auto bytes = [](size_t n, int seed) {
        std::string b(n, '\0');
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) >> 2);
        return b;
    };
    const std::string first = bytes(5 * 1024 * 1024 + 3, 1), second = bytes(2 * 1024 * 1024 + 1, 2),
                      third = bytes(3 * 1024 * 1024, 3);
    CItemSet rs(&m_db);
    rs.m_strFilter = "NAME = 'bravo'";
    rs.Open();
    rs.AddNew();
    // Alpha already exists, so this add of a 5 MiB value fails on the primary key.
    rs.m_NAME = "alpha";  // already there
    SetBytes(rs.m_DATA, first);
    try {
        rs.Update();
        FAIL() << "duplicate key accepted";
    } catch (CDBException* e) {
        e->Delete();
    }
    // After the failure the set is still adding, so it can be given a new key and data and written
    // again. The new row must then hold only the second value.
    rs.m_NAME = "foxtrot";
    SetBytes(rs.m_DATA, second);
    ASSERT_TRUE(rs.Update());

    // The set stays on bravo after the add, so this edit and the one below change bravo. A
    // rolled-back write of the third value must leave no trace.
    ASSERT_TRUE(m_db.BeginTrans());
    rs.Edit();
    SetBytes(rs.m_DATA, third);
    ASSERT_TRUE(rs.Update());
    ASSERT_TRUE(m_db.Rollback());
    rs.Edit();
    rs.m_NOTE = "kept";
    // DATA is marked dirty and set to the first value, so the edit writes both the note and that
    // value.
    rs.SetFieldDirty(&rs.m_DATA);
    SetBytes(rs.m_DATA, first);
    ASSERT_TRUE(rs.Update());

    CItemSet check(&m_db);
    check.m_strSort = "NAME";
    check.m_strFilter = "NAME IN ('bravo', 'foxtrot')";
    check.Open();
    ASSERT_EQ(check.m_NAME, "bravo");
    EXPECT_TRUE(GetBytes(check.m_DATA) == first) << "the edited row holds other bytes";
    EXPECT_EQ(check.m_NOTE, "kept");
    check.MoveNext();
    ASSERT_EQ(check.m_NAME, "foxtrot");
    EXPECT_TRUE(GetBytes(check.m_DATA) == second) << "the new row holds other bytes";
}

TEST_P(RecordsetTest, TablesWithoutKeyAreWrittenByRowIdentity) {
    // Two rows share the name 'same', so only the row identity, not the name, picks the row.
    Exec("INSERT INTO T_NOKEY (NAME, QTY) VALUES ('same', 1), ('same', 2), ('other', 3)");
    {
        CItemSet rs(&m_db, "T_NOKEY");
        rs.m_strSort = "QTY";
        rs.Open();
        // Sorted by QTY, MoveNext reaches the second row, QTY 2.
        rs.MoveNext();
        ASSERT_EQ(atof(rs.m_QTY), 2.0);
        rs.Edit();
        rs.m_NOTE = "second";
        ASSERT_TRUE(rs.Update());
        rs.Edit();  // the same row again after its identity may have moved
        rs.m_NOTE = "second twice";
        ASSERT_TRUE(rs.Update());
        // The first row, QTY 1, is deleted; a new row with QTY 4 is then added.
        rs.MoveFirst();
        rs.Delete();
        rs.AddNew();
        rs.m_NAME = "new";
        rs.m_QTY = "4";
        ASSERT_TRUE(rs.Update());
    }
    CItemSet rs(&m_db, "T_NOKEY");
    rs.m_strSort = "QTY";
    rs.Open();
    std::vector<std::string> seen;
    // QTY goes through atoi so that each backend's text form of the number compares the same.
    for (; !rs.IsEOF(); rs.MoveNext()) seen.push_back(rs.m_NAME.str() + "/" + std::to_string(atoi(rs.m_QTY)) + "/" + rs.m_NOTE.str());
    EXPECT_EQ(seen, (std::vector<std::string>{"same/2/second twice", "other/3/", "new/4/"}));
}

// Changes made on the same connection after the dynaset opened show when the set moves onto a row:
// an updated note, and a deleted row flagged through IsDeleted.
TEST_P(RecordsetTest, RowsChangedByOthersAreSeenAtTheMove) {
    CItemSet rs(&m_db);
    rs.m_strSort = "NAME";
    rs.Open(CRecordset::dynaset);
    Exec("UPDATE T_ITEM SET NOTE = 'later' WHERE NAME = 'bravo'");
    Exec("DELETE FROM T_ITEM WHERE NAME = 'charlie'");
    // The dynaset opened on alpha; the next rows are bravo, with its new note, then charlie, now
    // deleted.
    rs.MoveNext();
    EXPECT_EQ(rs.m_NOTE, "later");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsDeleted());
    rs.MoveNext();
    EXPECT_EQ(rs.m_NAME, "delta");
}

// A forward pass reads ahead in blocks; it must show the same rows, values,
// deleted rows and positions as moving row by row, with a primary key and
// with the row identity of a table without one. Rows moved onto again are
// read as they are then. (Only the keyed table is changed by another
// client: PostgreSQL gives a changed row a new row identity.)
TEST_P(RecordsetTest, ForwardPassesShowEveryRowAsItIs) {
    // Every seventh row, 0, 7, 14 and so on, gets a long value of 100 + i copies of one letter;
    // the other rows get none, so DATA stays NULL.
    auto note = [](int i) { return "note " + std::to_string(i); };
    auto data = [](int i) {
        return i % 7 == 0 ? std::string(static_cast<size_t>(100 + i), static_cast<char>('a' + i % 26)) : std::string();
    };
    for (const char* table : {"T_ITEM", "T_NOKEY"}) {
        SCOPED_TRACE(table);
        const bool keyed = std::string(table) == "T_ITEM";
        // The table is emptied so that only the 300 generated rows remain, including in T_ITEM
        // with its seed rows.
        Exec(std::string("DELETE FROM ") + table);
        {
            CItemSet w(&m_db, table);
            w.m_strFilter = "1 = 0";
            w.Open();
            // One transaction for the 300 appends; it is committed after the loop.
            m_db.BeginTrans();
            for (int i = 0; i < 300; ++i) {
                w.AddNew();
                // Three-digit names, n000 to n299, so sorting by NAME gives the numeric order and
                // row i is named for i.
                w.m_NAME.Format("n%03d", i);
                w.m_QTY.Format("%d", i);
                w.m_NOTE = note(i).c_str();
                if (!data(i).empty()) SetBytes(w.m_DATA, data(i));
                ASSERT_TRUE(w.Update());
            }
            m_db.CommitTrans();
        }
        CItemSet rs(&m_db, table);
        rs.m_strSort = "NAME";
        rs.Open();
        {
            CDatabase other;
            other.Open(m_priv.Dsn(), FALSE, FALSE, m_priv.ConnectText(), FALSE);
            other.ExecuteSQL((std::string("DELETE FROM ") + table + " WHERE NAME IN ('n005', 'n100', 'n250')").c_str());
            if (keyed) other.ExecuteSQL("UPDATE T_ITEM SET NOTE = 'changed' WHERE NAME = 'n120'");
        }
        int i = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++i) {
            ASSERT_LT(i, 300);
            // In a forward pass the position counts from 0 and equals i, and the count is the
            // number of rows seen so far, i + 1.
            EXPECT_EQ(rs.GetAbsolutePosition(), i);
            EXPECT_EQ(rs.GetRecordCount(), i + 1);
            // Rows 5, 100 and 250 are deleted, but the pass still visits them, flagged deleted,
            // and goes on.
            bool gone = i == 5 || i == 100 || i == 250;
            EXPECT_EQ(rs.IsDeleted() != FALSE, gone) << "row " << i;
            if (gone) continue;
            char name[16];
            std::snprintf(name, sizeof name, "n%03d", i);
            EXPECT_EQ(rs.m_NAME, name);
            EXPECT_EQ(atoi(rs.m_QTY), i);
            // Row 298's note is changed part way through the pass on T_ITEM and is checked after
            // the pass.
            if (i != 298) {
                EXPECT_EQ(rs.m_NOTE.str(), i == 120 && keyed ? "changed" : note(i));
            }
            EXPECT_EQ(rs.IsFieldNull(&rs.m_DATA) != FALSE, data(i).empty()) << "row " << i;
            EXPECT_TRUE(GetBytes(rs.m_DATA) == data(i)) << "row " << i;
            // At row 200, another client changes n298, a row the forward pass may already have
            // read ahead.
            if (i == 200 && keyed) {
                CDatabase other;
                other.Open(m_priv.Dsn(), FALSE, FALSE, m_priv.ConnectText(), FALSE);
                other.ExecuteSQL("UPDATE T_ITEM SET NOTE = 'late' WHERE NAME = 'n298'");
            }
        }
        EXPECT_EQ(i, 300);
        EXPECT_EQ(rs.GetRecordCount(), 300);
        // From EOF, the first MovePrev reaches n299 and the second reaches n298. That row must be
        // read as it is now, showing 'late' on T_ITEM.
        rs.MovePrev();
        rs.MovePrev();
        EXPECT_EQ(rs.m_NAME, "n298");
        EXPECT_EQ(rs.m_NOTE.str(), keyed ? "late" : note(298));
        EXPECT_EQ(rs.GetAbsolutePosition(), 298);
        // A jump ends the pass: a row read ahead is read again when jumped to.
        if (keyed) {
            // Position 1 is n000; four moves reach n004, so the pass has started reading ahead
            // again.
            rs.SetAbsolutePosition(1);
            for (int k = 0; k < 4; ++k) rs.MoveNext();
            EXPECT_EQ(rs.m_NAME, "n004");
            Exec("UPDATE T_ITEM SET NOTE = 'jumped' WHERE NAME = 'n010'");
            // Position 11 is n010. The jump reads it again, so it shows the update made just
            // before.
            rs.SetAbsolutePosition(11);
            EXPECT_EQ(rs.m_NAME, "n010");
            EXPECT_EQ(rs.m_NOTE, "jumped");
        }
        // Writing in the middle of a pass, then going on.
        rs.SetAbsolutePosition(150);
        for (int k = 149; k < 160; ++k, rs.MoveNext()) {
            rs.Edit();
            rs.m_NOTE.Format("edited %d", k);
            ASSERT_TRUE(rs.Update());
        }
        // Position 140 is n139. Rows n139 to n169 must show the edits for n149 to n159 and the
        // generated notes elsewhere.
        rs.SetAbsolutePosition(140);
        for (int k = 139; k < 170; ++k, rs.MoveNext())
            EXPECT_EQ(rs.m_NOTE.str(), k >= 149 && k < 160 ? "edited " + std::to_string(k) : note(k)) << "row " << k;
    }
}

// Adds golf, which later tests whether a failed transaction keeps it, then fails an add on the
// primary key.
TEST_P(RecordsetTest, DriverErrorDuringUpdateKeepsConnectionAndCommittedRows) {
    CItemSet rs(&m_db);
    rs.Open();
    rs.AddNew();
    rs.m_NAME = "golf";
    ASSERT_TRUE(rs.Update());

    rs.AddNew();
    rs.m_NAME = "alpha";  // already there: the primary key refuses it
    rs.m_NOTE = "duplicate";
    try {
        rs.Update();
        FAIL() << "duplicate key accepted";
    } catch (CDBException* e) {
        EXPECT_FALSE(e->m_strError.IsEmpty());
        // The state text holds a "State:" label; the message names the unique or duplicate key in
        // whatever wording the backend uses.
        EXPECT_NE(e->m_strStateNativeOrigin.Find("State:"), -1);
        std::string text = e->m_strError.str();
        EXPECT_TRUE(text.find("UNIQUE") != std::string::npos || text.find("unique") != std::string::npos ||
                    text.find("duplicate") != std::string::npos)
            << text;
        e->Delete();
    }
    // Still in add-new mode; the caller can put it right and write again.
    EXPECT_EQ(rs.GetEditMode(), CRecordset::addnew);
    // The set is still in add mode and still holds the note "duplicate"; only the name changes
    // before the second write.
    rs.m_NAME = "hotel";
    EXPECT_TRUE(rs.Update());

    // A failing statement inside a transaction: the transaction is rolled
    // back, what was committed before stays.
    ASSERT_TRUE(m_db.BeginTrans());
    // India is written inside the transaction. Golf's duplicate then fails, and the rollback drops
    // india too.
    m_db.ExecuteSQL("INSERT INTO T_ITEM (NAME) VALUES ('india')");
    try {
        m_db.ExecuteSQL("INSERT INTO T_ITEM (NAME) VALUES ('golf')");
        FAIL() << "duplicate key accepted";
    } catch (CDBException* e) {
        e->Delete();
    }
    m_db.Rollback();

    CItemSet check(&m_db);
    check.m_strSort = "NAME";
    check.Open();
    EXPECT_EQ(Names(check),
              (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo", "golf", "hotel"}));
    // Alpha's note is untouched by the failed add that tried to reuse its key.
    EXPECT_EQ(ReadNote("alpha"), "a");
}

// One set spans two transactions: 'kept' is committed and 'dropped' is rolled back.
TEST_P(RecordsetTest, TransactionsCommitAndRollBack) {
    ASSERT_TRUE(m_db.BeginTrans());
    CItemSet rs(&m_db);
    rs.Open();
    rs.AddNew();
    rs.m_NAME = "kept";
    rs.Update();
    ASSERT_TRUE(m_db.CommitTrans());
    ASSERT_TRUE(m_db.BeginTrans());
    rs.AddNew();
    rs.m_NAME = "dropped";
    rs.Update();
    ASSERT_TRUE(m_db.Rollback());
    EXPECT_EQ(ReadNote("kept"), "");
    EXPECT_EQ(ReadNote("dropped"), "<none>");
}

TEST_P(RecordsetTest, OpenErrorsCarryTheDriverText) {
    CItemSet missing(&m_db, "T_MISSING");
    try {
        missing.Open();
        FAIL() << "opened a table that does not exist";
    } catch (CDBException* e) {
        // The driver's message must name the table; the text is lowercased before the search, so
        // the case the backend uses does not matter.
        EXPECT_NE(e->m_strError.MakeLower().Find("t_missing"), -1) << e->m_strError.str();
        e->Delete();
    }
    // After a failed Open the set is not open.
    EXPECT_FALSE(missing.IsOpen());

    CItemSet badFilter(&m_db);
    badFilter.m_strFilter = "NO_SUCH_COLUMN = 1";
    try {
        badFilter.Open();
        FAIL() << "bad filter accepted";
    } catch (CDBException* e) {
        EXPECT_FALSE(e->m_strError.IsEmpty());
        e->Delete();
    }
    // The connection is still usable.
    CItemSet rs(&m_db);
    // After two failed Opens, a new set on the same connection opens normally.
    EXPECT_TRUE(rs.Open());
}

TEST_P(RecordsetTest, QueryTextOpensAReadOnlySet) {
    CItemSet rs(&m_db);
    rs.m_strFilter = "QTY > 2";
    rs.m_strSort = "NAME";
    // Given its own query text, the set is read-only, but m_strFilter and m_strSort still apply.
    // QTY > 2 gives bravo, charlie and delta; echo's NULL QTY does not match.
    rs.Open(CRecordset::snapshot, "SELECT NAME, QTY, NOTE, WHEN_AT, DATA FROM T_ITEM");
    EXPECT_FALSE(rs.CanUpdate());
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"bravo", "charlie", "delta"}));
    rs.m_strFilter = "QTY < 2";
    // Requery uses the new filter with the same query text: only alpha, at 1.5, is below 2.
    rs.Requery();
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"alpha"}));
}

// Each test of the fixture runs once per backend; BackendName names each instance.
INSTANTIATE_TEST_SUITE_P(Servers, RecordsetTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

// --- numeric columns ---------------------------------------------------------

// Doubles made for the exactness checks: pairs one unit in the last place
// apart that 15 digits do not tell apart, the ends of the range (1e300,
// the largest, the smallest normal, subnormals), zeros of both signs,
// integers written as doubles, and random bit patterns, some of them
// subnormal or tiny.
std::vector<double> ModelDoubles(size_t nRandom, uint64_t seed) {
    // The smallest subnormal, used with both signs below.
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Fixed values come first, so every run covers the edges; the random values follow them.
    std::vector<double> v = {0.3,       std::nextafter(0.3, 1.0), 1234.5678901234567, std::nextafter(1234.5678901234567, 0.0),
                             0.1,       1e300,                    -1e300,             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), tiny, -tiny,
                             std::nextafter(std::numeric_limits<double>::min(), 0.0), 100000.0, 1e21, 9007199254740992.0,
                             -0.0,      0.0,                      42.0,               1e-7,
                             123456789012345678.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.5};
    // A fixed seed gives the same doubles on every run for a given nRandom and seed.
    std::mt19937_64 g(seed);
    for (size_t i = 0; i < nRandom; ++i) {
        uint64_t bits = g();
        // Keeps the sign and the 52 fraction bits and clears the exponent, which gives a
        // subnormal, or zero when the fraction is 0.
        if (i % 8 == 0) bits &= 0x800FFFFFFFFFFFFFull;  // a subnormal
        // A normal below 1e-281, where SQLite reads a decimal text less
        // exactly than the C library.
        if (i % 8 == 4) bits = (bits & 0x800FFFFFFFFFFFFFull) | ((1 + g() % 90) << 52);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Random bit patterns can encode infinity or NaN; only finite values are kept, so there
        // can be fewer than nRandom random values.
        if (std::isfinite(d)) v.push_back(d);
    }
    return v;
}

// The text a numeric SQLite column must give for a double: printf's %g
// with 15 significant digits, or with 16 or 17 where fewer do not read back
// as the double.
std::string ShortestExactText(double d) {
    // Tries 15, 16 and then 17 significant digits, stopping at the first text that reads back as
    // d. Seventeen always does for a double, so buf ends as a text that reads back exactly.
    char buf[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, d);
        // For 0.1, 15 digits give "0.1", which reads back. For the double just above 0.3, 15 and
        // 16 digits print "0.3" and 17 give "0.30000000000000004".
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

// What SQLite keeps of a double in a column of NUMERIC affinity: an integer
// where the double is one that 64 bits hold.
std::string NumericAffinityText(double d) {
    // Whole values strictly between -2^63 and 2^63 print as integers: 42.0 gives "42" and -0.0
    // gives "0". 1e21 is outside that range and gives "1e+21".
    if (d == std::trunc(d) && d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return std::to_string(static_cast<long long>(d));
    return ShortestExactText(d);
}

// The double a database holds for one written: SQLite keeps no negative zero.
double Held(double d, Backend b) { return b == Backend::SQLite && d == 0.0 ? 0.0 : d; }

// Compares the bit patterns, so +0 and -0 differ; a lost sign is caught where == would miss it.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A set over T_NUM, every column bound as text.
class CNumSet : public CRecordset {
public:
    // Five text fields in the order of T_NUM's columns; numbers come back as the text the driver
    // gives.
    explicit CNumSet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 5; }
    CString m_K, m_R, m_N, m_I, m_D;
    CString GetDefaultSQL() override { return "T_NUM"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "K", m_K);
        RFX_Text(pFX, "R", m_R);
        RFX_Text(pFX, "N", m_N);
        RFX_Text(pFX, "I", m_I);
        RFX_Text(pFX, "D", m_D);
    }
};

// Builds on the recordset fixture, so T_ITEM and T_NOKEY also exist, and adds T_NUM with one
// column type per kind of number.
class NumericColumnTest : public RecordsetTest {
protected:
    void SetUp() override {
        RecordsetTest::SetUp();
        if (HasFatalFailure()) return;
        bool lite = GetParam() == Backend::SQLite;
        // SQLite gets REAL and INTEGER, PostgreSQL DOUBLE PRECISION and BIGINT; N and D are
        // declared the same on both.
        Exec(std::string("CREATE TABLE T_NUM (K INTEGER NOT NULL PRIMARY KEY, R ") +
             (lite ? "REAL" : "DOUBLE PRECISION") + ", N NUMERIC, I " + (lite ? "INTEGER" : "BIGINT") +
             ", D DECIMAL(10,3))");
    }

    // Runs sql with one double parameter, bound so that the database gets
    // that double exactly: as a double on SQLite, as 17 digits (which the
    // server reads exactly) on PostgreSQL, where "?" stands in a cast.
    // Returns the first column of the first row, when there is one.
    std::optional<long long> RunWithDouble(const std::string& sql, double d) {
        HSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_db.m_hdbc, &h);
        char text[40];
        // Seventeen significant digits always identify a double, so the PostgreSQL text names
        // exactly d.
        std::snprintf(text, sizeof text, "%.17g", d);
        // On SQLite the double is a fixed-size value and the indicator is 0, not a null marker; on
        // PostgreSQL it is the text's length in bytes.
        SQLLEN ind = GetParam() == Backend::SQLite ? 0 : static_cast<SQLLEN>(std::strlen(text));
        std::string stmt = sql;
        if (GetParam() == Backend::SQLite) {
            SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &d, 0, &ind);
        } else {
            // The first '?' is wrapped in a cast, so the server turns the text into a double. sql
            // must contain a '?', or find returns npos and replace throws.
            stmt.replace(stmt.find('?'), 1, "CAST(? AS DOUBLE PRECISION)");
            SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, text, ind, &ind);
        }
        SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(stmt.data()), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmt << " with " << text;
        std::optional<long long> out;
        SQLBIGINT n = 0;
        SQLLEN nInd = 0;
        // out stays empty unless the statement runs, yields a row and its first column reads as a
        // 64-bit integer. An INSERT or UPDATE gives no row, so its result is empty.
        if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(h)) && SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SBIGINT, &n, 0, &nInd)))
            out = n;
        // The statement handle is freed after every outcome once it has been allocated.
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }
};

TEST_P(NumericColumnTest, NumericColumnsReadAsExactlyWhatTheRowHolds) {
    const bool lite = GetParam() == Backend::SQLite;
    // Four hundred random doubles with seed 28, after the fixed ones.
    std::vector<double> doubles = ModelDoubles(400, 28);
    // Integers just beyond 2^53, where a double would round them, and near the 64-bit limits.
    const long long ints[] = {0, 42, -7, 9007199254740993LL, -9007199254740993LL, std::numeric_limits<long long>::max(),
                              std::numeric_limits<long long>::min() + 1};
    const size_t nInts = std::size(ints);
    m_db.BeginTrans();
    for (size_t k = 0; k < doubles.size(); ++k) {
        std::string row = std::to_string(k);
        // R gets the exact double through a bound parameter rather than through text in the SQL.
        RunWithDouble("INSERT INTO T_NUM (K, R) VALUES (" + row + ", ?)", doubles[k]);
        if (k % 3 == 0) {
            std::string n = std::to_string(ints[k % nInts]);
            Exec("UPDATE T_NUM SET N = " + n + ", I = " + n + ", D = '2.500' WHERE K = " + row);
        }
        // SQLite keeps a double in a DECIMAL(10,3) column as it is (and the
        // driver calls the column VARCHAR).
        if (k % 3 == 1 && lite) RunWithDouble("UPDATE T_NUM SET D = ? WHERE K = " + row, doubles[k]);
    }
    // Rows beyond the doubles: NULL everywhere, and on SQLite a text that
    // a REAL column keeps as text.
    const size_t kNull = doubles.size(), kText = doubles.size() + 1;
    // The NULL row has only its key.
    Exec("INSERT INTO T_NUM (K) VALUES (" + std::to_string(kNull) + ")");
    if (lite) Exec("INSERT INTO T_NUM (K, R, N) VALUES (" + std::to_string(kText) + ", 'n/a', '1.5x')");
    m_db.CommitTrans();

    auto check = [&](CNumSet& rs) {
        // The key comes back as text and is parsed to find which case the row belongs to.
        size_t k = static_cast<size_t>(std::atoll(rs.m_K));
        SCOPED_TRACE("row " + std::to_string(k));
        if (k == kNull) {
            for (CString* v : {&rs.m_R, &rs.m_N, &rs.m_I, &rs.m_D}) EXPECT_TRUE(rs.IsFieldNull(v));
            return;
        }
        if (k == kText) {
            EXPECT_EQ(rs.m_R, "n/a");
            EXPECT_EQ(rs.m_N, "1.5x");
            return;
        }
        ASSERT_LT(k, doubles.size());
        double held = Held(doubles[k], GetParam());
        // The text read must convert to the very bits held.
        double read = std::strtod(rs.m_R, nullptr);
        EXPECT_TRUE(SameBits(read, held)) << rs.m_R.str() << " for " << ShortestExactText(held);
        // SQLite's own text is its; a server's text stays as it sends it.
        if (lite) {
            EXPECT_EQ(rs.m_R.str(), ShortestExactText(held));
        }
        // Rows with k divisible by 3 carry the integer in N and I, and D as SQLite's "2.5" or the
        // server's "2.500". Other rows have N NULL.
        if (k % 3 == 0) {
            std::string n = std::to_string(ints[k % nInts]);
            EXPECT_EQ(rs.m_N.str(), n);
            EXPECT_EQ(rs.m_I.str(), n);
            EXPECT_EQ(rs.m_D.str(), lite ? "2.5" : "2.500");
        } else {
            EXPECT_TRUE(rs.IsFieldNull(&rs.m_N));
        }
        if (k % 3 == 1 && lite) {
            // On SQLite, D of these rows holds the double with numeric affinity, so whole values
            // read as integers.
            EXPECT_EQ(rs.m_D.str(), NumericAffinityText(held));
        }
    };
    CNumSet rs(&m_db);
    rs.m_strSort = "K";
    rs.Open();
    size_t rows = 0;
    // All rows forward, then all rows backward. Both passes must read the same texts from the
    // read-ahead blocks and from single-row reads.
    for (; !rs.IsEOF(); rs.MoveNext(), ++rows) check(rs);  // rows read ahead in blocks
    // The NULL row on both backends, and the text row on SQLite only.
    EXPECT_EQ(rows, doubles.size() + (lite ? 2 : 1));
    for (rs.MoveLast(); !rs.IsBOF(); rs.MovePrev()) check(rs);  // one row at a time
}

// Writes each double as its shortest exact text through AddNew, then rewrites R with the next
// row's text through Edit. Each row is checked against the double by parameter comparison.
TEST_P(NumericColumnTest, ATextWrittenToANumericColumnStoresExactlyItsValue) {
    // Each row gets another row's double as the text that reads back as it,
    // through an edit and through a new row.
    std::vector<double> doubles = ModelDoubles(120, 2828);
    CNumSet rs(&m_db);
    rs.m_strFilter = "1 = 0";
    rs.Open();
    m_db.BeginTrans();
    for (size_t k = 0; k < doubles.size(); ++k) {
        rs.AddNew();
        rs.m_K = std::to_string(k).c_str();
        rs.m_R = ShortestExactText(doubles[k]).c_str();
        // Odd rows put 2^53 + 1 in N, an integer a double cannot hold; even rows put the double's
        // text.
        rs.m_N = k % 2 ? "9007199254740993" : ShortestExactText(doubles[k]).c_str();
        ASSERT_TRUE(rs.Update());
    }
    m_db.CommitTrans();
    // Clearing the filter and sorting by K before Requery makes the set walk all the rows written
    // in order.
    rs.m_strFilter.Empty();
    rs.m_strSort = "K";
    rs.Requery();
    for (size_t k = 0; !rs.IsEOF(); rs.MoveNext(), ++k) {
        // Row k gets the text of row k + 1's double; the last row wraps to row 0's.
        std::string next = ShortestExactText(doubles[(k + 1) % doubles.size()]);
        if (rs.m_R.str() == next) continue;  // the same value (0 and -0 on SQLite): nothing to write
        rs.Edit();
        rs.m_R = next.c_str();
        ASSERT_TRUE(rs.Update());
    }
    for (size_t k = 0; k < doubles.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k) + ": " + ShortestExactText(doubles[k]));
        std::string row = std::to_string(k);
        double r = Held(doubles[(k + 1) % doubles.size()], GetParam());
        // The count is 1 only if R holds exactly the double written; the optional equals 1 only
        // when a count was read.
        EXPECT_EQ(RunWithDouble("SELECT COUNT(*) FROM T_NUM WHERE K = " + row + " AND R = ?", r), 1);
        if (k % 2 == 0) {
            // Only even rows have the double in N; odd rows hold the large integer.
            EXPECT_EQ(RunWithDouble("SELECT COUNT(*) FROM T_NUM WHERE K = " + row + " AND N = ?", doubles[k]), 1);
        }
    }
    // The integer beyond 2^53 stays whole.
    EXPECT_EQ(m_priv.OtherClient("SELECT COUNT(*) FROM T_NUM WHERE N = 9007199254740993;"),
              std::to_string(doubles.size() / 2) + "\n");
}

// A set over T_DKEY, keyed on a DECIMAL column.
class CDecimalKeySet : public CRecordset {
public:
    // Two text fields over T_DKEY; the key K is a DECIMAL column.
    explicit CDecimalKeySet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 2; }
    CString m_K, m_V;
    CString GetDefaultSQL() override { return "T_DKEY"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "K", m_K);
        RFX_Text(pFX, "V", m_V);
    }
};

// SQLite only: these keys are pairs of doubles one unit in the last place apart, so a key text
// rounded to 15 digits would match the wrong row or none.
TEST(SqliteNumericKeys, AKeyColumnOfNumericAffinityFindsEachRow) {
    // SQLite keeps these keys as the doubles they are; the driver calls the
    // column VARCHAR. Each row must be read and written as itself.
    CDatabase db;
    PrivateDatabase priv(Backend::SQLite);
    ASSERT_NO_FATAL_FAILURE(priv.Create(db));
    db.ExecuteSQL("CREATE TABLE T_DKEY (K DECIMAL(10,3) NOT NULL PRIMARY KEY, V VARCHAR(20))");
    const double keys[] = {0.3, std::nextafter(0.3, 1.0), 1234.5678901234567, std::nextafter(1234.5678901234567, 0.0)};
    for (double k : keys) {
        // Each key gets its own empty set, opened with a filter that matches nothing, for the add.
        CDecimalKeySet add(&db);
        add.m_strFilter = "1 = 0";
        add.Open();
        add.AddNew();
        add.m_K = ShortestExactText(k).c_str();
        add.m_V = "new";
        ASSERT_TRUE(add.Update());
    }
    CDecimalKeySet rs(&db);
    rs.m_strSort = "K";
    rs.Open();
    std::vector<std::string> seen;
    // Each row is edited where it stands, so every Update must find its row by its exact key.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        seen.push_back(rs.m_K.str());
        rs.Edit();
        rs.m_V = ("edited " + rs.m_K.str()).c_str();
        ASSERT_TRUE(rs.Update());
    }
    // Sorted numerically, the value just below 1234.5678901234567 comes before it, so the third
    // and fourth keys swap places.
    std::vector<std::string> expected = {ShortestExactText(keys[0]), ShortestExactText(keys[1]),
                                         ShortestExactText(keys[3]), ShortestExactText(keys[2])};
    EXPECT_EQ(seen, expected);
    std::string edited;
    for (const std::string& k : expected) edited += "edited " + k + "\n";
    // The other client lists V in key order, one per line, so every row, not one row twice, got
    // its own edit.
    EXPECT_EQ(priv.OtherClient("SELECT V FROM T_DKEY ORDER BY K;"), edited);
}

INSTANTIATE_TEST_SUITE_P(Servers, NumericColumnTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);


// --- connections -----------------------------------------------------------

TEST(Connection, UnknownDataSourceIsReported) {
    // Every connection test needs the fixture's directory in the environment; it stops at once
    // without it.
    ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
    CDatabase db;
    try {
        db.Open("NO_SUCH_SOURCE", FALSE, FALSE, "ODBC;UID=a;PWD=b", FALSE);
        FAIL() << "connected to a data source that does not exist";
    } catch (CDBException* e) {
        // IM002 is the ODBC state for a data source that is not found.
        EXPECT_NE(e->m_strStateNativeOrigin.Find("IM002"), -1) << e->m_strStateNativeOrigin.str();
        EXPECT_FALSE(e->m_strError.IsEmpty());
        e->Delete();
    }
    EXPECT_FALSE(db.IsOpen());
}

TEST(Connection, WrongPasswordIsRefusedAndRightOneAccepted) {
    ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
    CDatabase db;
    // The login timeout is in seconds and keeps a refused login from blocking the test.
    db.SetLoginTimeout(5);
    try {
        // The wrong password is "wrong" followed by the real one, so the error text can be
        // searched for the real password.
        db.Open("VEXO_TEST_PG", FALSE, FALSE, CString("ODBC;UID=") + Env("VEXO_TEST_PG_UID").c_str() + ";PWD=wrong" +
                                                 PgPassword().c_str(), FALSE);
        FAIL() << "a wrong password was accepted";
    } catch (CDBException* e) {
        EXPECT_NE(e->m_strError.Find("password"), -1) << e->m_strError.str();
        EXPECT_EQ(e->m_strError.Find(PgPassword().c_str()), -1) << "the error text shows the password";
        e->Delete();
    }
    EXPECT_FALSE(db.IsOpen());
    // The right connect text then opens the same CDatabase after the failed attempt.
    EXPECT_TRUE(db.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnectText(), FALSE));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.CanTransact());
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

// Name and long binary of T_BLOB, used by the test without temporary tables, which writes as a
// role and reads back as the owner.
class CBlobSet : public CRecordset {
public:
    explicit CBlobSet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 2; }
    CString m_NAME;
    CLongBinary m_DATA;
    CString GetDefaultSQL() override { return "T_BLOB"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "NAME", m_NAME);
        RFX_LongBinary(pFX, "DATA", m_DATA);
    }
};

// One text value of a query, read through a static set.
class CValueSet : public CRecordset {
public:
    // One column exchanged as text, for reading a single value from a query text.
    explicit CValueSet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 1; }
    CString m_VALUE;
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "v", m_VALUE);
    }
};

std::string QueryValue(CDatabase& db, LPCSTR sql) {
    CValueSet rs(&db);
    rs.Open(CRecordset::snapshot, sql);
    return rs.IsEOF() ? "<none>" : rs.m_VALUE.str();
}

// The program pastes the user ID and the password into "ODBC;UID=...;PWD=...";
// whatever they hold, they reach the driver as one value each.
TEST(Connection, PasswordsWithConnectStringCharactersConnectAndAddNoAttribute) {
    ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
    CDatabase admin;
    admin.Open("VEXO_TEST_PG", FALSE, FALSE, PgConnectText(), FALSE);
    // Passwords holding semicolons, braces, equals signs, quotes and spaces at the ends, the
    // characters that could split or extend a connect text.
    const std::string passwords[] = {"a;Servername=10.0.0.1", "p;Database=postgres", "x{y", "x}y", "}}{",
                                     "{braced}", " leading", "trailing ", " ;{both}; ", "it's=1"};
    int n = 0;
    for (const std::string& pwd : passwords) {
        // The process id and a counter give each role a name no other run or password uses.
        std::string role = "vexo_pw_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        // The role gets its password through SqlQuote, so quotes in it are doubled for the SQL.
        admin.ExecuteSQL(("CREATE ROLE " + role + " LOGIN PASSWORD " + SqlQuote(pwd.c_str()).str()).c_str());
        {
            CDatabase db;
            db.SetLoginTimeout(5);
            try {
                // The connect text is pasted together as plain text, with the password unchanged.
                EXPECT_TRUE(db.Open("VEXO_TEST_PG", FALSE, FALSE, ("ODBC;UID=" + role + ";PWD=" + pwd).c_str(), FALSE));
                // Database, user and server address together show that no Servername or Database
                // attribute inside the password took effect.
                EXPECT_EQ(QueryValue(db, "SELECT current_database() || ' ' || current_user || ' ' || "
                                         "host(inet_server_addr())"),
                          "vexo " + role + " 127.0.0.1")
                    << "password [" << pwd << "]";
            } catch (CException* e) {
                ADD_FAILURE() << "password [" << pwd << "]: " << SqlMessage(e);
            }
        }
        // Each role is dropped after its try, so no roles pile up.
        admin.ExecuteSQL(("DROP ROLE " + role).c_str());
    }

    // A user ID cannot add an attribute either: at most the login fails.
    CDatabase db;
    db.SetLoginTimeout(5);
    try {
        // The user ID carries ";Database=postgres". If the login works it must still reach vexo;
        // if it fails, the message must not show the password.
        db.Open("VEXO_TEST_PG", FALSE, FALSE,
                ("ODBC;UID=" + Env("VEXO_TEST_PG_UID") + ";Database=postgres;PWD=" + PgPassword()).c_str(), FALSE);
        EXPECT_EQ(QueryValue(db, "SELECT current_database()"), "vexo");
    } catch (CDBException* e) {
        EXPECT_EQ(e->m_strError.Find(PgPassword().c_str()), -1) << "the error text shows the password";
        e->Delete();
    }
}

TEST(Connection, SqlitePasswordCannotNameAnotherFile) {
    ASSERT_FALSE(Env("VEXO_TEST_DB_DIR").empty()) << "the database test fixture is not set up";
    // A file path in the test's temporary directory that should never be created.
    std::string other = ::testing::TempDir() + "vexo-other-" + std::to_string(getpid()) + ".sqlite";
    // The data source given apart, or at the head of the connect text.
    const std::pair<LPCSTR, std::string> forms[] = {{"VEXO_TEST_SQLITE", "ODBC;"},
                                                    {nullptr, "ODBC;DSN=VEXO_TEST_SQLITE;"}};
    for (const auto& form : forms) {
        CDatabase db;
        try {
            // The password is followed by Database and NoCreat attributes that name the other
            // file.
            db.Open(form.first, FALSE, FALSE,
                    (form.second + "UID=me;PWD=x;Database=" + other + ";NoCreat=0").c_str(), FALSE);
            // HV_WELL comes from the data source's own file, so finding it shows which file was
            // opened.
            EXPECT_NE(db.GetTableInfo("HV_WELL"), nullptr)
                << "not connected to the data source's file: " << form.second;
        } catch (CException* e) {
            ADD_FAILURE() << form.second << ": " << SqlMessage(e);
        }
        EXPECT_FALSE(std::filesystem::exists(other)) << "the password opened a file of its own: " << form.second;
        // The file is removed in case it was made, so the next form starts without it.
        std::remove(other.c_str());
    }
}

// A role that may not make temporary tables still writes long values whole,
// also inside a transaction.
TEST(Connection, LongValuesAreWrittenWithoutTemporaryTables) {
    PrivateDatabase priv(Backend::PostgreSQL);
    CDatabase owner;
    priv.Create(owner);
    ASSERT_FALSE(HasFatalFailure());
    std::string role = "vexo_notemp_" + std::to_string(getpid());
    std::string pwd = "pw-" + role;
    owner.ExecuteSQL("CREATE TABLE T_BLOB (NAME VARCHAR(20) PRIMARY KEY, DATA BYTEA)");
    owner.ExecuteSQL(("CREATE ROLE " + role + " LOGIN PASSWORD '" + pwd + "'").c_str());
    // Revoking TEMPORARY from PUBLIC leaves the new role unable to create temporary tables.
    owner.ExecuteSQL("REVOKE TEMPORARY ON DATABASE " + owner.GetDatabaseName() + " FROM PUBLIC");
    owner.ExecuteSQL(("GRANT ALL ON T_BLOB TO " + role).c_str());
    std::string bytes(3 * 1024 * 1024 + 5, 'x');
    // Every seventh byte is set from its index, so the value is not one repeated byte.
    for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i);
    {
        CDatabase db;
        db.Open("VEXO_TEST_PG", FALSE, FALSE,
                ("ODBC;Database=" + std::string(owner.GetDatabaseName()) + ";UID=" + role + ";PWD=" + pwd).c_str(),
                FALSE);
        CBlobSet rs(&db);
        rs.Open();
        // The long value is written inside a transaction, which is committed after the write.
        ASSERT_TRUE(db.BeginTrans());
        rs.AddNew();
        rs.m_NAME = "big";
        SetBytes(rs.m_DATA, bytes);
        // A failed write is recorded with its message so that the commit and the owner's read
        // still run.
        try {
            EXPECT_TRUE(rs.Update());
        } catch (CException* e) {
            ADD_FAILURE() << SqlMessage(e);
        }
        EXPECT_TRUE(db.CommitTrans());
    }
    // The owner reads the row back on its own connection, so the value must have been committed.
    CBlobSet check(&owner);
    check.Open();
    ASSERT_FALSE(check.IsEOF());
    EXPECT_TRUE(GetBytes(check.m_DATA) == bytes);
    check.Close();
    // The role's grants are revoked first, since PostgreSQL refuses to drop a role that still
    // holds privileges.
    owner.ExecuteSQL(("REVOKE ALL ON T_BLOB FROM " + role).c_str());
    owner.ExecuteSQL(("DROP ROLE " + role).c_str());
}

// A quote inside the value is doubled and the whole is enclosed in quotes; an empty value gives
// just the two quotes.
TEST(SqlQuote, EnclosesAndDoublesQuotes) {
    CString quoted = SqlQuote("a'b");
    EXPECT_EQ(quoted, "'a''b'");
    EXPECT_EQ(SqlQuote(""), "''");
}

TEST(Connection, ExecuteSqlErrorLeavesConnectionUsable) {
    PrivateDatabase priv(Backend::SQLite);
    CDatabase db;
    priv.Create(db);
    ASSERT_FALSE(HasFatalFailure());
    try {
        // SQLite's message for this text contains "syntax".
        db.ExecuteSQL("THIS IS NOT SQL");
        FAIL() << "nonsense accepted";
    } catch (CDBException* e) {
        EXPECT_NE(e->m_strError.Find("syntax"), -1) << e->m_strError.str();
        e->Delete();
    }
    // After the error, both DDL and inserts still run on the same connection.
    db.ExecuteSQL("CREATE TABLE T (A INTEGER)");
    db.ExecuteSQL("INSERT INTO T VALUES (1)");
}

}  // namespace
