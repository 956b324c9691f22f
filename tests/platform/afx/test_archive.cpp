/*
 * Checks the archive's byte format and its errors. Numbers are stored little-endian at fixed
 * widths. Text gets a length prefix that grows with the length, and the UTF-16 and 8-byte-length
 * forms are accepted on reading. Cut-short or impossible input raises an archive exception with a
 * specific cause. Most tests store through Store and load the bytes back through Load, so both
 * directions must agree. The last ones cover direction checks, blocks bigger than the buffer,
 * Close giving unread bytes back, the destructor flushing, and disk-full errors from /dev/full.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archivetest.h"

namespace {

TEST_F(ArchiveTest, NumbersAreLittleEndianAndRoundTrip) {
    std::string bytes = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x11223344u)
           << static_cast<LONG>(-2) << static_cast<short>(-3) << 'c' << 1.5f << -2.25 << static_cast<LONGLONG>(-5)
           << static_cast<ULONGLONG>(0x0102030405060708ull) << true;
    });
    // The widths add up to 43 bytes: BYTE 1, WORD 2, DWORD 4, LONG 4, short 2, char 1, float 4,
    // double 8, LONGLONG 8, ULONGLONG 8 and bool 1. LONG therefore takes four bytes in the
    // archive.
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 2 + 1 + 4 + 8 + 8 + 8 + 1);
    // The BYTE comes first as AB. Then 0x1234 is stored low byte first as 34 12, and 0x11223344 as
    // 44 33 22 11.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xAB\x34\x12\x44\x33\x22\x11", 7));

    auto in = Load(bytes);
    BYTE by;
    WORD w;
    DWORD dw;
    LONG l;
    short s;
    char ch;
    float f;
    double d;
    LONGLONG ll;
    ULONGLONG ull;
    bool b = false;
    in->ar >> by >> w >> dw >> l >> s >> ch >> f >> d >> ll >> ull >> b;
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(dw, 0x11223344u);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(ch, 'c');
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(ull, 0x0102030405060708ull);
    EXPECT_TRUE(b);
    // Once all 43 bytes are read, one more byte raises endOfFile instead of returning stale data.
    EXPECT_EQ(ArchiveErrorCause([&] { in->ar >> by; }), CArchiveException::endOfFile);
}

TEST_F(ArchiveTest, NumberCutShortIsEndOfFile) {
    // Three bytes cannot fill a four-byte DWORD, so the partial number is an error, not padded
    // with zeros.
    auto in = Load(std::string("\x01\x02\x03", 3));
    DWORD dw;
    EXPECT_EQ(ArchiveErrorCause([&] { in->ar >> dw; }), CArchiveException::endOfFile);
}

// A length below 255 takes one byte. From 255 to 65533 it is FF followed by a little-endian WORD.
// From 65534 on it is FF FF FF followed by a DWORD. For example, 70000 is 0x00011170, stored as 70
// 11 01 00.
TEST_F(ArchiveTest, TextLengthPrefixes) {
    struct Case {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {1, "\x01"},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // Because the text ends in a byte above 0x7F, the size check below proves it is stored as
        // one byte, not converted.
        if (c.length > 0) text.back() = '\xE9';  // 8-bit text stays as it is
        // The 128-byte buffer makes the long texts span many buffer refills on both sides.
        std::string bytes = Store([&](CArchive& ar) { ar << CString(text); }, 128);
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        // The trailing byte 7 shows that reading takes exactly the text and stops there. Starting
        // back as "junk" shows that the old contents are replaced.
        auto in = Load(bytes + "\x07");
        CString back("junk");
        BYTE after = 0;
        in->ar >> back >> after;
        EXPECT_EQ(back.str(), text);
        EXPECT_EQ(after, 7);
    }
}

TEST_F(ArchiveTest, LiteralTextIsStoredAsText) {
    std::string bytes = Store([](CArchive& ar) { ar << "[TABLE]"; });
    EXPECT_EQ(bytes, "\x07[TABLE]");
}

// FF FE FF marks UTF-16, and the length after it counts UTF-16 units, not bytes. The text is
// converted to UTF-8. A high surrogate followed by a low one makes one four-byte character; any
// unpaired surrogate becomes '?'.
TEST_F(ArchiveTest, ReadsTheFormsTheWriterNeverProduces) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"8-byte length", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x03\0\0\0\0\0\0\0abc", 18), "abc"},
        {"UTF-16, byte prefix", std::string("\xFF\xFE\xFF\x04" "a\0\xE9\0\xAC\x20" "b\0", 12), "a\xC3\xA9\xE2\x82\xAC" "b"},
        {"UTF-16, word prefix", std::string("\xFF\xFE\xFF\xFF\x02\x00" "x\0y\0", 10), "xy"},
        {"UTF-16, surrogate pair is one character",
         std::string("\xFF\xFE\xFF\x03" "\x3D\xD8\x00\xDE" "z\0", 10), "\xF0\x9F\x98\x80" "z"},
        {"UTF-16, lone surrogates", std::string("\xFF\xFE\xFF\x03" "\x00\xDE" "\x3D\xD8" "z\0", 10), "??z"},
        {"UTF-16, empty", std::string("\xFF\xFE\xFF\x00", 4), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = Load(c.bytes);
        CString text;
        in->ar >> text;
        EXPECT_EQ(text.str(), c.text);
    }
}

// Lengths of 2^31 and above, whether given in four or eight bytes, raise genericException, and so
// does a second UTF-16 marker. A length just below 2^31 is accepted and only fails, with
// endOfFile, when the data runs out.
TEST_F(ArchiveTest, BadTextsRaiseArchiveExceptions) {
    struct Case {
        const char* name;
        std::string bytes;
        int cause;
    } cases[] = {
        {"8-byte length of 2^31", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\x80\0\0\0\0", 15),
         CArchiveException::genericException},
        {"8-byte length of 2^63", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\x80", 15),
         CArchiveException::genericException},
        // A 32-bit length that no text of this program can have.
        {"4-byte length of 2^31", std::string("\xFF\xFF\xFF\0\0\0\x80", 7), CArchiveException::genericException},
        {"UTF-16 marker twice", std::string("\xFF\xFE\xFF\xFF\xFE\xFF", 6), CArchiveException::genericException},
        {"text ends early", "\x05" "abc", CArchiveException::endOfFile},
        {"huge length, little data", std::string("\xFF\xFF\xFF\xFE\xFF\xFF\x7F" "abc", 10),
         CArchiveException::endOfFile},
        {"UTF-16 text ends early", std::string("\xFF\xFE\xFF\x02" "a\0b", 7), CArchiveException::endOfFile},
        {"prefix ends early", "\xFF\x01", CArchiveException::endOfFile},
        {"nothing at all", "", CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = Load(c.bytes);
        CString text;
        EXPECT_EQ(ArchiveErrorCause([&] { in->ar >> text; }), c.cause);
    }
}

// A storing archive refuses >> with writeOnly, and a loading one refuses << with readOnly. The
// file is opened read-write so that a second archive can load from it after SeekToBegin.
TEST_F(ArchiveTest, DirectionIsChecked) {
    std::string path = Path("dir.bin");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    CArchive store(&file, CArchive::store);
    EXPECT_TRUE(store.IsStoring());
    EXPECT_FALSE(store.IsLoading());
    EXPECT_EQ(store.GetFile(), &file);
    DWORD dw = 0;
    EXPECT_EQ(ArchiveErrorCause([&] { store >> dw; }), CArchiveException::writeOnly);
    store.Close();
    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    EXPECT_EQ(ArchiveErrorCause([&] { load << dw; }), CArchiveException::readOnly);
}

TEST_F(ArchiveTest, BlocksLargerThanTheBufferAndShortReads) {
    std::vector<char> data(10000);
    // The i * 7 pattern, cut down to char, makes a misplaced or repeated chunk show up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string bytes = Store(
        [&](CArchive& ar) {
            ar << static_cast<WORD>(1);
            // The 10000-byte block passes through a 128-byte buffer. With the two WORDs around it,
            // the total is 10004 bytes.
            ar.Write(data.data(), static_cast<UINT>(data.size()));
            ar << static_cast<WORD>(2);
        },
        128);
    ASSERT_EQ(bytes.size(), 10004u);
    auto in = Load(bytes);
    WORD w;
    in->ar >> w;
    std::vector<char> back(10000);
    EXPECT_EQ(in->ar.Read(back.data(), 10000), 10000u);
    EXPECT_EQ(back, data);
    in->ar >> w;
    EXPECT_EQ(w, 2);
    char rest[4];
    // By contrast, >> at the same point raises endOfFile.
    EXPECT_EQ(in->ar.Read(rest, 4), 0u);  // Read itself does not raise at the end
}

// Load's archive reads ahead past the first byte. Close seeks the file back so that its position
// counts only the one byte taken, and it detaches the file.
TEST_F(ArchiveTest, ClosingALoadingArchiveGivesUnreadBytesBack) {
    auto in = Load("\x01\x02\x03\x04");
    BYTE by;
    in->ar >> by;
    in->ar.Close();
    EXPECT_EQ(in->file.GetPosition(), 1u);
    EXPECT_EQ(in->ar.GetFile(), nullptr);
}

TEST_F(ArchiveTest, DestructorFlushesAStoringArchive) {
    std::string path = Path("d.bin");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<DWORD>(7);
    }
    file.Close();
    EXPECT_EQ(Slurp(path), std::string("\x07\0\0\0", 4));
}

// /dev/full opens, but every write to it fails. The text waits in the archive buffer until Flush,
// which raises a CFileException with diskFull rather than an archive exception. Abort then ends
// the archive with those bytes still pending.
TEST(ArchiveFullDisk, FlushRaisesTheFileException) {
    CFile file("/dev/full", CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar << CString("text");
    int cause = -1;
    try {
        ar.Flush();
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CFileException::diskFull);
    ar.Abort();
}

}  // namespace
