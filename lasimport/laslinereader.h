// Reads a LAS file line by line, in large chunks. A line ends at LF, CR LF
// or a CR alone (files from old Macintosh tools); the line end is not part
// of the line. A Ctrl-Z byte (1A, the DOS end-of-file mark that Windows
// editors and older programs put at a file's end) ends the file's text when
// only white space follows it; one with text after it reads as a blank.
// Positions are byte offsets from the start of the file, so a position
// taken after a line is where the next line begins.
#pragma once
#include <memory>
#include <string>

#include "afx/afx.h"

class CLasLineReader {
public:
    // No line of a LAS file is anywhere near this long; a longer one is
    // refused as a memory failure rather than read into memory whole.
    static constexpr size_t kMaxLineLength = 64u << 20;

    CLasLineReader();
    ~CLasLineReader();
    CLasLineReader(const CLasLineReader&) = delete;
    CLasLineReader& operator=(const CLasLineReader&) = delete;

    // Opens the file for reading; FALSE (with the cause in pError) when it
    // cannot be opened.
    BOOL Open(LPCSTR lpszPath, CFileException* pError = nullptr);
    void Close();
    BOOL IsOpen() const { return m_file.m_hFile != CFile::hFileNull; }

    // The next line without its line end (nor, on the first line, a UTF-8
    // byte-order mark); FALSE at the end of the file.
    // Raises CFileException when the file cannot be read and
    // CMemoryException when a line is longer than kMaxLineLength or memory
    // runs out.
    BOOL ReadLine(std::string& strLine);
    // Where the next line begins.
    ULONGLONG GetPosition() const { return m_nBase + m_nPos; }
    void Seek(ULONGLONG nPosition);
    ULONGLONG GetLength() const { return m_file.GetLength(); }
    BOOL GetStatus(CFileStatus& rStatus) const { return m_file.GetStatus(rStatus); }

private:
    // The next line as the file holds it.
    BOOL ReadLineText(std::string& strLine);
    // Reads the next chunk; FALSE at the end of the file.
    bool Fill();
    // Whether anything but white space follows position nAt of the chunk,
    // in it or in the rest of the file.
    bool TextFollows(size_t nAt);

    CFile m_file;
    std::unique_ptr<char[]> m_buf;  // one chunk of the file, not zero-filled
    size_t m_nPos = 0;    // next unread byte in m_buf
    size_t m_nEnd = 0;    // bytes of m_buf that hold data
    ULONGLONG m_nBase = 0;  // file offset of m_buf[0]
    bool m_bTextEnded = false;  // the chunk in memory ends at the end-of-text mark
    // A file position known to hold text (not white space): the marks
    // before it are read as blanks without looking again.
    bool m_bTextAfterKnown = false;
    ULONGLONG m_nTextAfter = 0;
    static constexpr char kEndOfText = '\x1A';
};
