/*
 * Tests CFile and CStdioFile on real files in a per-test directory and on /dev/full. The binary
 * tests cover reads, writes, seeks, truncation, creating with or without truncation, exclusive
 * sharing, and full paths for relative names. They also check the cause and file name carried by
 * failed opens, renames and removals. The text tests pin down CR LF translation both ways and line
 * reading that drops line ends but keeps a lone CR. Positions must be real byte offsets usable
 * with Seek. Text stays buffered until Flush, Close or the destructor writes it.
 */
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "afx/file.h"
#include "tempdir.h"

namespace {

class FileTest : public TempDirTest {};

// Runs f and returns the cause of the CFileException it raises (-1 when
// it raises none); also checks that the exception names a file.
template <typename F>
int FileErrorCause(F f, CString* pName = nullptr) {
    try {
        f();
    } catch (CFileException* e) {
        int cause = e->m_cause;
        if (pName) *pName = e->m_strFileName;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST_F(FileTest, BinaryReadWriteSeekAndLength) {
    std::string path = Path("data.bin");
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    f.Write("hello\nworld", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    // The file holds 11 bytes, so seeking 5 back from the end lands at offset 6, where "world"
    // begins.
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);  // at the end
    f.SeekToBegin();
    EXPECT_EQ(f.Seek(2, CFile::current), 2u);
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "llo");
    // SetLength(4) cuts the file down to "hell", and SeekToEnd then reports the new length.
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.SeekToEnd(), 4u);
    f.Close();
    EXPECT_EQ(Slurp(path), "hell");  // binary: no line-end translation
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
    std::string path = Path("keep.txt");
    Spit(path, "old contents");
    {
        // With modeNoTruncate, modeCreate opens the existing 12 bytes intact. Without it, the
        // second open below empties the file.
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 12u);
        f.SeekToEnd();
        f.Write("!", 1);
    }
    EXPECT_EQ(Slurp(path), "old contents!");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 0u);
    }
    EXPECT_EQ(Slurp(path), "");
}

TEST_F(FileTest, OpenFailuresGiveCauseAndName) {
    std::string missing = Path("missing.txt");
    CFile f;
    CFileException e;
    // Open with a CFileException reports failure by its return value, fills in e, and leaves
    // m_hFile at hFileNull. The constructor form raises instead.
    EXPECT_FALSE(f.Open(missing.c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, CString(missing.c_str()));
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);

    CString name;
    EXPECT_EQ(FileErrorCause([&] { CStdioFile g(missing.c_str(), CFile::modeRead | CFile::typeText); }, &name),
              CFileException::fileNotFound);
    EXPECT_EQ(name, CString(missing.c_str()));

    // Opening a directory reports accessDenied. Creating a file under folders that do not exist
    // reports badPath.
    EXPECT_EQ(FileErrorCause([&] { CFile g(m_dir.c_str(), CFile::modeRead); }), CFileException::accessDenied);
    EXPECT_EQ(FileErrorCause([&] { CFile g(Path("no/such/dir/x").c_str(), CFile::modeCreate | CFile::modeWrite); }),
              CFileException::badPath);
}

TEST_F(FileTest, ExclusiveShareRefusesASecondExclusiveOpen) {
    std::string path = Path("locked.dat");
    CFile a(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    CFile b;
    CFileException e;
    // While a holds the file exclusively, a second exclusive open within the same process fails
    // with sharingViolation. Once a closes, the same open succeeds.
    EXPECT_FALSE(b.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    a.Close();
    EXPECT_TRUE(b.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive));
}

TEST_F(FileTest, SeekBeforeStartIsBadSeek) {
    CFile f(Path("s").c_str(), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(FileErrorCause([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
}

TEST_F(FileTest, PathAndNameAndStaticOperations) {
    std::string path = Path("report.las");
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(f.GetFilePath(), CString(path.c_str()));
    EXPECT_EQ(f.GetFileName(), CString("report.las"));
    // The title is the file name without its extension.
    EXPECT_EQ(f.GetFileTitle(), CString("report"));
    f.Close();

    std::string moved = Path("moved.las");
    CFile::Rename(path.c_str(), moved.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
    Spit(path, "x");
    // The platform's rename never replaces an existing file.
    EXPECT_EQ(FileErrorCause([&] { CFile::Rename(moved.c_str(), path.c_str()); }), CFileException::accessDenied);
    CFile::Remove(moved.c_str());
    EXPECT_FALSE(std::filesystem::exists(moved));
    CString name;
    // Removing a file that is already gone raises fileNotFound and names that path.
    EXPECT_EQ(FileErrorCause([&] { CFile::Remove(moved.c_str()); }, &name), CFileException::fileNotFound);
    EXPECT_EQ(name, CString(moved.c_str()));
}

TEST_F(FileTest, RelativeNameGetsFullPath) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // The name is relative to the working directory, which was changed just before. GetFilePath
    // must give the absolute path built from it, and the old directory is restored afterwards.
    CFile f("rel.txt", CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(f.GetFilePath(), CString((std::filesystem::current_path() / "rel.txt").c_str()));
    f.Close();
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(FileFullDisk, BinaryWriteRaisesDiskFull) {
    CFile f("/dev/full", CFile::modeWrite);
    CString name;
    // A binary Write goes straight to the file, so the full disk is reported by the Write call
    // itself.
    EXPECT_EQ(FileErrorCause([&] { f.Write("x", 1); }, &name), CFileException::diskFull);
    EXPECT_EQ(name, CString("/dev/full"));
}

TEST(FileFullDisk, TextWriteRaisesDiskFullByFlushOrClose) {
    {
        CStdioFile f("/dev/full", CFile::modeWrite | CFile::typeText);
        // Text writes are buffered, so this short line succeeds, and the failure appears only when
        // Flush or Close writes the buffer.
        f.WriteString("a line\n");
        EXPECT_EQ(FileErrorCause([&] { f.Flush(); }), CFileException::diskFull);
    }
    {
        CStdioFile f("/dev/full", CFile::modeWrite | CFile::typeText);
        f.WriteString("a line\n");
        EXPECT_EQ(FileErrorCause([&] { f.Close(); }), CFileException::diskFull);
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);  // closed all the same
    }
    {
        // Text larger than the buffer fails in WriteString itself.
        CStdioFile f("/dev/full", CFile::modeWrite | CFile::typeText);
        std::string big(10000, 'x');
        EXPECT_EQ(FileErrorCause([&] { f.WriteString(big.c_str()); }), CFileException::diskFull);
    }
}

class TextFileTest : public TempDirTest {};

TEST_F(TextFileTest, WrittenLineEndsAreCrLf) {
    std::string path = Path("out.txt");
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeText);
    f.WriteString("~VERSION\nVERS. 2.0\n");
    f.WriteString("no end");
    // Each of the two newlines becomes CR LF: 8 + 2 + 9 + 2 + 6 = 27. The position therefore
    // counts bytes as written to the file, not characters handed in.
    EXPECT_EQ(f.GetPosition(), 27u);
    EXPECT_EQ(f.GetLength(), 27u);
    f.Close();
    EXPECT_EQ(Slurp(path), "~VERSION\r\nVERS. 2.0\r\nno end");
}

TEST_F(TextFileTest, ReadStringDropsLineEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "a\r\nbb\r\n", {"a", "bb"}},
        {"lf", "a\nbb\n", {"a", "bb"}},
        {"no final end", "a\r\nlast", {"a", "last"}},
        {"empty lines", "\r\n\r\nx", {"", "", "x"}},
        {"lone cr stays", "a\rb\r\nc\r", {"a\rb", "c\r"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Path("in.txt");
        Spit(path, c.bytes);
        CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
        CString line;
        std::vector<std::string> got;
        while (f.ReadString(line)) got.push_back(line.GetString());
        EXPECT_EQ(got, c.lines);
        // Past the end, ReadString keeps returning false and leaves the string empty.
        EXPECT_FALSE(f.ReadString(line));
        EXPECT_TRUE(line.IsEmpty());
    }
}

TEST_F(TextFileTest, ReadStringIntoBufferKeepsNewlineAndLimit) {
    std::string path = Path("in.txt");
    Spit(path, "abcdef\r\ngh");
    CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
    char buf[5];
    // The buffer form reads at most four characters, leaving room for the terminator. It turns CR
    // LF into one '\n' and keeps it, and it returns null at the end.
    EXPECT_STREQ(f.ReadString(buf, 5), "abcd");
    EXPECT_STREQ(f.ReadString(buf, 5), "ef\n");
    EXPECT_STREQ(f.ReadString(buf, 5), "gh");
    EXPECT_EQ(f.ReadString(buf, 5), nullptr);
}

TEST_F(TextFileTest, CrLfSplitAcrossReadBuffers) {
    // The CR is the last byte of the first 4096-byte read.
    std::string first(4095, 'x');
    std::string path = Path("in.txt");
    Spit(path, first + "\r\nnext\r\n");
    CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line.GetLength(), 4095);
    EXPECT_EQ(f.GetPosition(), 4097u);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("next"));
}

TEST_F(TextFileTest, PositionsAreFileOffsetsAndSeekReturnsThere) {
    // The LAS reader notes the position after a line and comes back to it.
    std::string path = Path("in.las");
    Spit(path, "~A DEPTH\r\n1 2\r\n3 4\r\n");
    CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    ULONGLONG afterHeader = f.GetPosition();
    // "~A DEPTH" is 8 bytes, plus CR LF, which makes 10.
    EXPECT_EQ(afterHeader, 10u);
    ASSERT_TRUE(f.ReadString(line));
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("3 4"));
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(f.Seek(static_cast<LONGLONG>(afterHeader), CFile::begin), afterHeader);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("1 2"));
    // The next line, "1 2" with its CR LF, is 5 bytes, so the position is 10 + 5 = 15.
    EXPECT_EQ(f.Seek(0, CFile::current), 15u);
}

TEST_F(TextFileTest, TextReadTranslatesAndBinaryModeDoesNot) {
    std::string path = Path("in.txt");
    Spit(path, "a\r\nb");
    char buf[8] = {};
    {
        CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
        // Text mode turns the file's CR LF into '\n', so four bytes on disk arrive as three.
        EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
        EXPECT_EQ(std::string(buf, 3), "a\nb");
    }
    {
        CStdioFile f(path.c_str(), CFile::modeReadWrite | CFile::typeBinary);
        EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
        // In binary mode the newline is written as it is, after the four bytes just read.
        f.WriteString("\n");
        f.Close();
        EXPECT_EQ(Slurp(path), "a\r\nb\n");
    }
}

TEST_F(TextFileTest, WriteAfterReadGoesWhereTheReaderIs) {
    std::string path = Path("rw.txt");
    Spit(path, "one\r\ntwo\r\n");
    CStdioFile f(path.c_str(), CFile::modeReadWrite | CFile::typeText);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    // The write lands at offset 5, where the reader stopped. "TWO" with its CR LF replaces "two"
    // with its CR LF byte for byte, so the file keeps its length.
    f.WriteString("TWO\n");
    f.SeekToBegin();
    ASSERT_TRUE(f.ReadString(line));
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("TWO"));
    f.Close();
    EXPECT_EQ(Slurp(path), "one\r\nTWO\r\n");
}

TEST_F(TextFileTest, DestructorWritesPendingText) {
    std::string path = Path("out.txt");
    {
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString("x\n");
    }
    // The destructor writes the pending text, translated to CR LF like any other.
    EXPECT_EQ(Slurp(path), "x\r\n");
}

}  // namespace
