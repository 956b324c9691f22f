// The table-transfer archive without a database: the value encodings, the
// version gates' comparisons, the date and key checks, and the one form of
// delete statement that an archive may carry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/afx/archivetest.h"
#include "afx/afxtime.h"
#include "db/archivehelpers.h"
#include "db/deletestatement.h"
#include "db/wellset.h"
#include "win32/globalmem.h"

namespace {

// Store runs a writer lambda and returns the bytes it wrote, and Load gives back an object whose
// ar reads a given byte string; every test here goes through these two.
class TransferValuesTest : public ArchiveTest {};

// Each int is cut to one char, so bytes such as 0xFF and embedded zeros can be written as numbers
// and are kept in the string.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// --- texts -----------------------------------------------------------------

TEST_F(TransferValuesTest, TextLengthPrefixesAtTheirBounds) {
    // Each length sits on one side of a switch in the prefix. Below 255 the prefix is one byte.
    // From 255 to 65533 it is 0xFF and then a 16-bit little-endian count, so 65533 gives FF FD FF.
    // At 65534 it is 0xFF, then 0xFFFF, then a 32-bit count, so FE FF 00 00.
    struct Case {
        int length;
        std::string prefix;
    } cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CString text(std::string(static_cast<size_t>(c.length), 'x'));
        std::string bytes = Store([&](CArchive& ar) { ArchiveWriteText(ar, text); });
        // The prefix plus one byte per character and no terminator: a text travels as 8-bit bytes.
        ASSERT_EQ(bytes.size(), c.prefix.size() + static_cast<size_t>(c.length));
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        auto in = Load(bytes);
        // The target starts out non-empty, so a read that appended to it or kept it would fail the
        // check.
        CString back("old");
        ArchiveReadText(in->ar, back);
        EXPECT_EQ(back.str(), text.str());
    }
}

TEST_F(TransferValuesTest, TextsComeBackWholeAndByteForByte) {
    // Longer than any bound column and with every kind of byte the database
    // texts hold: a loaded text is never cut to a column's width.
    std::string remark(300, 'r');
    const std::string texts[] = {"O'Brien \"A\"", "\xC3\x96lfeld \xE2\x82\xAC 7 \xE4\xBA\x95", remark, "",
                                 "tab\tcr\rlf\n"};
    // All the texts go into one archive and are read back in the same order, so each read must use
    // exactly its own prefix and bytes, the empty text included.
    std::string bytes = Store([&](CArchive& ar) {
        for (const std::string& t : texts) ArchiveWriteText(ar, CString(t));
    });
    auto in = Load(bytes);
    for (const std::string& t : texts) {
        CString back;
        ArchiveReadText(in->ar, back);
        EXPECT_EQ(back.str(), t);
    }
}

TEST_F(TransferValuesTest, ATextHoldingANulIsRefused) {
    // The prefix declares four bytes and the third one is a NUL; the explicit length of four keeps
    // the NUL and the 'x' after it in the string.
    auto in = Load(Bytes({4}) + std::string("W1\0x", 4));
    CString back("kept");
    EXPECT_EQ(ArchiveErrorCause([&] { ArchiveReadText(in->ar, back); }), CArchiveException::genericException);
    // The target still holds "kept", so a refused text is never assigned, not even in part.
    EXPECT_EQ(back, "kept");
}

TEST_F(TransferValuesTest, NumericTextTravelsAsItsTextAlone) {
    CNumericText value;
    value.SetDecimals(2);
    value.SetValue(12.5);
    std::string bytes = Store([&](CArchive& ar) { ArchiveWriteText(ar, value); });
    // Only the display text with its two decimals is written, with a one-byte length of 5.
    EXPECT_EQ(bytes, Bytes({5}) + "12.50");

    // Reading sets the text; the number is not parsed from it.
    auto in = Load(Bytes({7}) + "-999.25");
    CNumericText loaded;
    loaded.m_dValue = 3.0;
    ArchiveReadText(in->ar, loaded);
    EXPECT_EQ(loaded.m_strText, "-999.25");
    EXPECT_EQ(loaded.m_dValue, 3.0);
}

// --- dates -------------------------------------------------------------------

TEST_F(TransferValuesTest, DateIsSixteenBytesInStructureOrder) {
    // The values make each byte tell its source. Year -2 shows a signed little-endian FE FF, month
    // 0x0102 shows the order 02 01, and the fraction 0x0A0B0C0D comes out as four reversed bytes.
    // There is no padding between the fields.
    TIMESTAMP_STRUCT t{};
    t.year = -2;
    t.month = 0x0102;
    t.day = 3;
    t.hour = 4;
    t.minute = 5;
    t.second = 6;
    t.fraction = 0x0A0B0C0D;
    std::string bytes = Store([&](CArchive& ar) { ArchiveWriteTimestamp(ar, t); });
    EXPECT_EQ(bytes, Bytes({0xFE, 0xFF, 0x02, 0x01, 3, 0, 4, 0, 5, 0, 6, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    auto in = Load(bytes);
    TIMESTAMP_STRUCT back{};
    ArchiveReadTimestamp(in->ar, back);
    // The whole structure is compared, so every field, fraction included, must come back
    // unchanged.
    EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
    // With fifteen of the sixteen bytes the read fails at the end of the archive and does not fill
    // in a partial date.
    EXPECT_EQ(ArchiveErrorCause([&] { ArchiveReadTimestamp(Load(bytes.substr(0, 15))->ar, back); }), CArchiveException::endOfFile);
}

// --- long binaries -----------------------------------------------------------

void SetBlob(CLongBinary& lb, const std::string& bytes) {
    // Any earlier block is freed first. At least one byte is allocated, so an empty string still
    // gets a handle with a length of 0.
    if (lb.m_hData) ::GlobalFree(lb.m_hData);
    lb.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    std::memcpy(::GlobalLock(lb.m_hData), bytes.data(), bytes.size());
    ::GlobalUnlock(lb.m_hData);
    lb.m_dwDataLength = static_cast<DWORD>(bytes.size());
}

std::string BlobBytes(const CLongBinary& lb) {
    // A blob without a handle reads as empty.
    if (lb.m_hData == nullptr) return std::string();
    std::string s(static_cast<const char*>(::GlobalLock(lb.m_hData)), lb.m_dwDataLength);
    ::GlobalUnlock(lb.m_hData);
    return s;
}

TEST_F(TransferValuesTest, LongBinaryRoundTripsInAnyLength) {
    // Lengths around the 32768-byte portions in which blobs move.
    for (size_t n : {size_t{1}, size_t{32768}, size_t{32769}, size_t{100000}}) {
        SCOPED_TRACE(n);
        std::string data(n, '\0');
        // Multiplying by 131 and mixing in i >> 8 keeps the bytes changing across the portion
        // boundaries, so a portion copied to the wrong place would show.
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 8));
        CLongBinary out;
        SetBlob(out, data);
        std::string bytes = Store([&](CArchive& ar) { ArchiveWriteBinary(ar, out); });
        // A four-byte count followed by the raw bytes, with nothing else.
        ASSERT_EQ(bytes.size(), 4 + n);
        DWORD count = 0;
        std::memcpy(&count, bytes.data(), 4);
        EXPECT_EQ(count, n);
        CLongBinary back;
        SetBlob(back, "old block");
        // The count is taken while back still holds its old block. An equal count after the read
        // means the old block was freed and exactly one new block is left.
        size_t blocks = ::GlobalLiveBlocks();
        ArchiveReadBinary(Load(bytes)->ar, back);
        EXPECT_EQ(BlobBytes(back), data);
        EXPECT_EQ(::GlobalSize(back.m_hData), n);  // a block of exactly the count
        EXPECT_EQ(::GlobalLiveBlocks(), blocks);   // the old block was freed
    }
}

TEST_F(TransferValuesTest, LongBinaryWithoutDataIsACountOfZero) {
    CLongBinary none;
    // No handle at all and a handle with a length of 0 write the same four zero bytes.
    EXPECT_EQ(Store([&](CArchive& ar) { ArchiveWriteBinary(ar, none); }), Bytes({0, 0, 0, 0}));
    CLongBinary emptyBlock;
    SetBlob(emptyBlock, "");
    EXPECT_EQ(Store([&](CArchive& ar) { ArchiveWriteBinary(ar, emptyBlock); }), Bytes({0, 0, 0, 0}));

    CLongBinary back;
    SetBlob(back, "old");
    // A count of 0 frees the old block and leaves no handle, rather than an empty block.
    ArchiveReadBinary(Load(Bytes({0, 0, 0, 0}))->ar, back);
    EXPECT_EQ(back.m_hData, nullptr);
    EXPECT_EQ(back.m_dwDataLength, 0u);
}

TEST_F(TransferValuesTest, LongBinaryCountBeyondTheArchiveAllocatesNothing) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"count of 4 GiB - 1, three bytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3})},
        {"one byte short", Bytes({5, 0, 0, 0}) + "abcd"},
        {"count cut short", Bytes({5, 0})},
    };
    // Each case declares more bytes than follow, or cuts the count itself short. The reader must
    // find the end of the archive before it allocates anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLongBinary back;
        SetBlob(back, "old");
        size_t blocks = ::GlobalLiveBlocks();
        // Any allocation would fail and report a memory error instead of the
        // end of the archive.
        ::GlobalFailNextAllocations(1);
        EXPECT_EQ(ArchiveErrorCause([&] { ArchiveReadBinary(Load(c.bytes)->ar, back); }), CArchiveException::endOfFile);
        ::GlobalFailNextAllocations(0);
        EXPECT_EQ(back.m_hData, nullptr);
        EXPECT_EQ(back.m_dwDataLength, 0u);
        // The old block is freed even though the read fails, so one block fewer is live.
        EXPECT_EQ(::GlobalLiveBlocks(), blocks - 1);
    }
}

TEST_F(TransferValuesTest, LongBinaryWithoutMemoryFailsCleanly) {
    CLongBinary back;
    auto in = Load(Bytes({3, 0, 0, 0}) + "xyz");
    ::GlobalFailNextAllocations(1);
    bool memory = false;
    try {
        // With the allocation forced to fail, the read throws a CMemoryException pointer, which
        // the catcher releases with Delete; the blob is left with no handle and a length of zero.
        ArchiveReadBinary(in->ar, back);
    } catch (CMemoryException* e) {
        memory = true;
        e->Delete();
    }
    ::GlobalFailNextAllocations(0);
    EXPECT_TRUE(memory);
    EXPECT_EQ(back.m_hData, nullptr);
    EXPECT_EQ(back.m_dwDataLength, 0u);
}

// --- versions ----------------------------------------------------------------

TEST(TransferVersions, ParseVersion) {
    // These cases pin ParseVersion down. Up to four dot-separated numbers are read and missing
    // ones become 0. A fifth number is ignored. A part that is not a number reads as 0, while the
    // leading space of " 7.x.2" is passed over. An oversized number saturates at 2147483647, and a
    // minus sign is kept.
    struct Case {
        const char* text;
        int v[4];
    } cases[] = {
        {"3.2", {3, 2, 0, 0}},
        {"12", {12, 0, 0, 0}},
        {"10.0.0.13", {10, 0, 0, 13}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {" 7.x.2", {7, 0, 2, 0}},
        {"", {0, 0, 0, 0}},
        {"abc", {0, 0, 0, 0}},
        {"99999999999.-3", {2147483647, -3, 0, 0}},
    };
    CWellSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Prefilling with 9 shows that all four outputs are written, even for empty or non-numeric
        // text.
        int v[4] = {9, 9, 9, 9};
        CString text(c.text);
        set.ParseVersion(v[0], v[1], v[2], v[3], &text);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.v, c.v + 4));
        // The overload without a text parses m_strDatabaseVersion and must give the same four
        // numbers.
        set.m_strDatabaseVersion = c.text;
        set.ParseVersion(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.v, c.v + 4));
    }
}

TEST(TransferVersions, CompareVersion) {
    struct Case {
        const char* database;
        const char* version;
        const char* op;
        BOOL result;
    } cases[] = {
        {"10.0.0.2", "10.0.0.2", ">=", TRUE},
        {"10.0.0.2", "10.0.0.6", ">=", FALSE},
        // A minor number of one digit counts as tenths beside one of two.
        {"3.25", "3.3", ">=", FALSE},
        {"3.25", "3.2", ">=", TRUE},
        {"3.2", "3.2.5", ">=", FALSE},
        {"3.3", "3.2.5", ">=", TRUE},
        {"10.0.0.5", "10.0.0.6", ">=", FALSE},
        {"10.0.0.5", "10.0.0.4", ">=", TRUE},
        // ">=" with a greater release but a smaller build is not "at least".
        {"9.0.1.0", "9.0.0.5", ">=", FALSE},
        {"2015.0.0.0", "12.0.0.0", ">=", TRUE},
        {"6.0", "8.0.0.0", "<=", TRUE},
        {"8.0.0.0", "8.0.0.0", "<=", TRUE},
        {"8.1", "8.0.0.0", "<=", FALSE},
        {"10.9", "11.0.0.0", "<", TRUE},
        {"11.0.0.0", "11.0.0.0", "<", FALSE},
        {"3.1", "3.1.0.0", "=", TRUE},
        {"3.1", "3.1.0.1", "=", FALSE},
        {"9.0.0.9", "9.0.0.8", ">", TRUE},
        {"9.0.0.8", "9.0.0.8", ">", FALSE},
        {"9.1", "9.0.0.8", ">", TRUE},
        {"9.0", "9.0", "!=", FALSE},
        {"", "3.1", ">=", FALSE},
        {"3.1", "", ">=", FALSE},
        {"3.1", "3.1", "", FALSE},
    };
    CWellSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " " + c.op + " " + c.version);
        set.m_strDatabaseVersion = c.database;
        EXPECT_EQ(set.CompareVersion(c.version, c.op), c.result);
    }
}

TEST(TransferVersions, TheWrittenRowVersionPassesEveryGateAndConvertsNothing) {
    CWellSet set;
    set.m_strDatabaseVersion = kTransferRowVersion;
    for (const char* gate : {"3.1", "3.2", "3.2.5", "3.3", "5.0", "5.2", "5.2.0", "6.0", "7.1", "7.1.0.0", "9.0",
                             "9.0.0.5", "9.0.0.8", "9.0.0.9", "10.0.0.0", "10.0.0.2", "10.0.0.4", "10.0.0.6",
                             "10.0.0.11", "10.0.0.13", "12.0.0.0", "2015.0.0.0"})
        EXPECT_TRUE(set.CompareVersion(gate, ">=")) << gate;
    EXPECT_FALSE(set.CompareVersion("8.0.0.0", "<="));
    EXPECT_FALSE(set.CompareVersion("11.0.0.0", "<"));
}

// --- dates and keys ----------------------------------------------------------

TIMESTAMP_STRUCT Ts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, unsigned f = 0) {
    // Builds a timestamp whose time parts default to 0, with each argument cast to its ODBC field
    // type.
    TIMESTAMP_STRUCT t{};
    t.year = static_cast<SQLSMALLINT>(y);
    t.month = static_cast<SQLUSMALLINT>(mo);
    t.day = static_cast<SQLUSMALLINT>(d);
    t.hour = static_cast<SQLUSMALLINT>(h);
    t.minute = static_cast<SQLUSMALLINT>(mi);
    t.second = static_cast<SQLUSMALLINT>(s);
    t.fraction = f;
    return t;
}

TEST(TransferDates, ValidateTimestamp) {
    // Taken from the clock, so the limit moves with the calendar: the next year is valid and the
    // year after it is not.
    int next = CTime::GetCurrentTime().GetYear() + 1;
    // The cases check both the result and the structure after the call, because some fields get
    // corrected. A year of 1900 or earlier, or after next year, becomes 1900. Day 32 becomes 1,
    // hour 25 becomes 24 and minute 60 becomes 59. Other impossible dates and times return FALSE
    // and are left unchanged. Hour 24 passes only with zero minutes, seconds and fraction.
    struct Case {
        const char* name;
        TIMESTAMP_STRUCT in;
        BOOL valid;
        TIMESTAMP_STRUCT out;
    } cases[] = {
        {"ordinary", Ts(2019, 3, 4, 5, 6, 7, 500), TRUE, Ts(2019, 3, 4, 5, 6, 7, 500)},
        {"29 February of a leap year", Ts(2024, 2, 29), TRUE, Ts(2024, 2, 29)},
        {"next year", Ts(next, 12, 31, 23, 59, 59), TRUE, Ts(next, 12, 31, 23, 59, 59)},
        {"1899-12-30", Ts(1899, 12, 30), FALSE, Ts(1900, 12, 30)},
        {"1900 itself", Ts(1900, 1, 1), FALSE, Ts(1900, 1, 1)},
        {"year 99", Ts(99, 5, 5), FALSE, Ts(1900, 5, 5)},
        {"the year after next", Ts(next + 1, 1, 1), FALSE, Ts(1900, 1, 1)},
        {"day 32", Ts(2019, 1, 32), FALSE, Ts(2019, 1, 1)},
        {"hour 24, the end of the day", Ts(2019, 1, 2, 24), TRUE, Ts(2019, 1, 2, 24)},
        {"hour 25", Ts(2019, 1, 2, 25), FALSE, Ts(2019, 1, 2, 24)},
        {"minute 60", Ts(2019, 1, 2, 3, 60), FALSE, Ts(2019, 1, 2, 3, 59)},
        // Dates and times that do not exist, left as they are.
        {"a minute after 24:00", Ts(2019, 1, 2, 24, 1), FALSE, Ts(2019, 1, 2, 24, 1)},
        {"a second after 24:00", Ts(2019, 1, 2, 24, 0, 1), FALSE, Ts(2019, 1, 2, 24, 0, 1)},
        {"a fraction after 24:00", Ts(2019, 1, 2, 24, 0, 0, 1), FALSE, Ts(2019, 1, 2, 24, 0, 0, 1)},
        {"month 0", Ts(2019, 0, 2), FALSE, Ts(2019, 0, 2)},
        {"month 13", Ts(2019, 13, 2), FALSE, Ts(2019, 13, 2)},
        {"day 0", Ts(2019, 5, 0), FALSE, Ts(2019, 5, 0)},
        {"30 February", Ts(2024, 2, 30), FALSE, Ts(2024, 2, 30)},
        {"29 February of another year", Ts(2023, 2, 29), FALSE, Ts(2023, 2, 29)},
        {"31 April", Ts(2019, 4, 31), FALSE, Ts(2019, 4, 31)},
        {"second 60", Ts(2019, 4, 3, 1, 1, 60), FALSE, Ts(2019, 4, 3, 1, 1, 60)},
        {"fraction of a whole second", Ts(2019, 4, 3, 1, 1, 1, 1000000000u), FALSE, Ts(2019, 4, 3, 1, 1, 1, 1000000000u)},
        {"no date at all", Ts(0, 0, 0), FALSE, Ts(1900, 0, 0)},
    };
    CWellSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIMESTAMP_STRUCT t = c.in;
        EXPECT_EQ(set.ValidateTimestamp(&t), c.valid);
        EXPECT_EQ(std::memcmp(&t, &c.out, sizeof t), 0)
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
    }
    // A null pointer gives FALSE instead of being dereferenced.
    EXPECT_FALSE(set.ValidateTimestamp(nullptr));
}

TEST(TransferKeys, SanitizeKeyLeavesEveryKeyTextAsItIs) {
    CWellSet set;
    // Quotes, a semicolon, "--", multibyte bytes and the empty text all come back unchanged when
    // the second argument is TRUE.
    for (const char* key : {"100/01-02-003-04W5/0", "O'Brien", "\xC3\x96lfeld \xE2\x82\xAC", "", "a;b--c"}) {
        CString text(key);
        set.SanitizeKey(text, TRUE);
        EXPECT_EQ(text, key);
    }
}

// --- delete statements -------------------------------------------------------

TEST(TransferDeleteStatements, TheWritersFormsAreRebuiltFromTheirParts) {
    // Only these names may appear as columns in a WHERE clause.
    std::vector<CString> columns = {"UWI", "ID", "TOP_DEPTH", "OBJ_TYPE"};
    // The rebuilt form uppercases keywords, the table name and column names, and puts single
    // spaces around "=" and between words, dropping leading and trailing whitespace. Quoted
    // literals are kept byte for byte, doubled quotes and SQL-like content included, and so are
    // number forms such as -12.5e+2, .5 and 7. and nested parentheses.
    struct Case {
        const char* statement;
        const char* rebuilt;
    } cases[] = {
        {"DELETE FROM HV_WELL", "DELETE FROM HV_WELL"},
        {"DELETE FROM HV_WELL WHERE UWI = 'W1'", "DELETE FROM HV_WELL WHERE UWI = 'W1'"},
        {"DELETE FROM HV_WELL  WHERE UWI = ''", "DELETE FROM HV_WELL WHERE UWI = ''"},
        {"DELETE FROM HV_WELL  WHERE UWI = 'O''Brien' AND ((ID = 'a') OR (ID = 'b''s'))",
         "DELETE FROM HV_WELL WHERE UWI = 'O''Brien' AND ((ID = 'a') OR (ID = 'b''s'))"},
        {"delete from hv_well where uwi='x' and top_depth=-12.5e+2 or obj_type = 3",
         "DELETE FROM HV_WELL WHERE UWI = 'x' AND TOP_DEPTH = -12.5e+2 OR OBJ_TYPE = 3"},
        {"DELETE FROM HV_WELL WHERE ID = .5 AND TOP_DEPTH = 7.", "DELETE FROM HV_WELL WHERE ID = .5 AND TOP_DEPTH = 7."},
        {"DELETE FROM HV_WELL WHERE UWI = '; DROP TABLE HV_PROJECT; --'",
         "DELETE FROM HV_WELL WHERE UWI = '; DROP TABLE HV_PROJECT; --'"},
        {"\tDELETE\nFROM HV_WELL WHERE (((UWI = 'x')))  ", "DELETE FROM HV_WELL WHERE (((UWI = 'x')))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        CString rebuilt, why;
        // The reason text is printed when a valid statement is refused.
        EXPECT_TRUE(RebuildDeleteStatement(c.statement, "HV_WELL", columns, rebuilt, why)) << why.str();
        EXPECT_EQ(rebuilt, c.rebuilt);
    }
}

TEST(TransferDeleteStatements, EverythingElseIsRefused) {
    std::vector<CString> columns = {"UWI", "ID", "TOP_DEPTH"};
    // Each one is refused: a second statement, a subquery, a comparison that is not a listed
    // column against a literal, an operator other than "=", NOT, a comment, an unbalanced quote or
    // parenthesis, a dangling AND, an empty WHERE, an unlisted column, a malformed number, a
    // double-quoted literal, another or qualified table, another kind of statement, or empty text.
    const std::string cases[] = {
        "DELETE FROM HV_WELL; DROP TABLE HV_PROJECT",
        "DELETE FROM HV_WELL WHERE UWI = 'x'; DROP TABLE HV_PROJECT",
        "DELETE FROM HV_WELL WHERE UWI IN (SELECT UWI FROM HV_PROJECT)",
        "DELETE FROM HV_WELL WHERE UWI = (SELECT MAX(UWI) FROM HV_WELL)",
        "DELETE FROM HV_WELL WHERE 1 = 1",
        "DELETE FROM HV_WELL WHERE UWI = UWI",
        "DELETE FROM HV_WELL WHERE UWI <> 'x'",
        "DELETE FROM HV_WELL WHERE UWI LIKE '%'",
        "DELETE FROM HV_WELL WHERE UWI = 'x' OR NOT ID = 'y'",
        "DELETE FROM HV_WELL WHERE UWI = 'x' -- comment",
        "DELETE FROM HV_WELL WHERE UWI = 'x' /* c */",
        "DELETE FROM HV_WELL WHERE UWI = 'unterminated",
        "DELETE FROM HV_WELL WHERE UWI = 'x' AND",
        "DELETE FROM HV_WELL WHERE (UWI = 'x'",
        "DELETE FROM HV_WELL WHERE UWI = 'x')",
        "DELETE FROM HV_WELL WHERE",
        "DELETE FROM HV_WELL WHERE REMARK = 'x'",
        "DELETE FROM HV_WELL WHERE TOP_DEPTH = 1e",
        "DELETE FROM HV_WELL WHERE TOP_DEPTH = 12abc",
        "DELETE FROM HV_WELL WHERE TOP_DEPTH = 1.2.3",
        "DELETE FROM HV_WELL WHERE TOP_DEPTH = -",
        "DELETE FROM HV_WELL WHERE UWI = \"x\"",
        "DELETE FROM HV_PROJECT",
        "DELETE FROM main.HV_WELL",
        "DELETE HV_WELL",
        "UPDATE HV_WELL SET UWI = 'x'",
        "DROP TABLE HV_WELL",
        "",
        std::string("DELETE FROM HV_WELL\0; DROP TABLE HV_PROJECT", 42),
        std::string("DELETE FROM HV_WELL WHERE UWI = 'a\0b'", 37),
        "DELETE FROM HV_WELL WHERE " + std::string(100, '(') + "UWI = 'x'" + std::string(100, ')'),
    };
    // The explicit lengths keep the bytes after an embedded NUL. A hundred nested parentheses are
    // refused, while three are accepted in the test above.
    for (const std::string& s : cases) {
        SCOPED_TRACE(s);
        CString rebuilt("left over"), why;
        EXPECT_FALSE(RebuildDeleteStatement(CString(s), "HV_WELL", columns, rebuilt, why));
        // A refusal clears the rebuilt text, which started as "left over", and always gives a
        // reason.
        EXPECT_TRUE(rebuilt.IsEmpty());
        EXPECT_FALSE(why.IsEmpty());
    }
}

}  // namespace
