// The data section of a LAS file as the import reads it: which lines are
// records, where their values stand, and the tallies of what was passed
// over. The check of the depths' direction and every curve's reading use
// the one object, so that they agree on every line.
//
// The rules, one line per depth (WRAP NO):
// - A line holds as many fields as curves (the depth included): its fields
//   are the values, as they stand; a field that is not wholly a number (a
//   date, a time, a word, "1.5-", "123,420") gives its curve no value.
// - A line with more fields than curves keeps its leading fields; the end
//   message counts it.
// - A line short of fields: with the SPACE delimiter, numbers run together
//   by a minus ("7.330-19508.961", written by programs whose values overflow
//   their columns) are split apart, each field whose parts are all numbers.
//   When that gives exactly one value per curve, those are the values; else
//   (still short, or more than the curves because something was split) the
//   line is passed over and counted.
// - A line of white space alone is no data line; comment lines ("#") are
//   left out.
//
// Wrapped records (WRAP YES): a record is the depth followed by exactly one
// value per curve, read across as many lines as it takes, starting at a new
// line and ending with the line that gives it its last value. Run-together
// numbers are split in a record only when that reading ends the record on
// a line end and the reading as written cannot end it at all. A record that
// cannot be completed (a line takes it past its count, the data end inside
// it, or both readings could end it) is passed over and counted, and the
// reading goes on at the next line that holds one value.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "afx/afx.h"

class CLasLineReader;

class CLasDataLines {
public:
    // Memory kept over one import for what the first reading learnt of each
    // line (its kind and where its values stand): at most this much.
    static constexpr unsigned long long kMemoryBudget = 64ull << 20;

    // Starts an import: the curve count (the depth included), the DLM
    // delimiter and wrap flag, and the number of lines of the data section,
    // for which the buffers are reserved here once, within the budget.
    void BeginImport(int nCurves, int nDelimiter, BOOL bWrap, int nDataLines);
    // Starts a reading of the data section; the file stands at its start.
    void BeginPass();
    // The next record that has a value for every curve and a depth that is
    // a number: the depth, and the value of the 1-based column (bValue FALSE
    // when that field is not a number). FALSE at the end of the data
    // section (the next section's line or the end of the file).
    // Raises what CLasLineReader raises.
    BOOL Next(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue);

    // What this reading has met so far: lines read (comments and the
    // section line that ends the data included), data lines (neither empty
    // nor comments), records with a value for every curve, and of those the
    // ones whose depth is not a number; lines (records) with the wrong
    // number of values, passed over; lines with more values than curves
    // whose leading values were taken.
    int LinesRead() const { return m_pass.lines; }
    int DataLines() const { return m_pass.dataLines; }
    int Records() const { return m_pass.records; }
    int NoDepth() const { return m_pass.noDepth; }
    int WrongCount() const { return m_pass.wrong; }
    int LongLines() const { return m_pass.longLines; }

    // The largest tallies of the readings of one import (every reading
    // reads the same lines), taken in by TakePass.
    void TakePass();
    int ImportDataLines() const { return m_import.dataLines; }
    int ImportRecords() const { return m_import.records; }
    int ImportNoDepth() const { return m_import.noDepth; }
    int ImportWrongCount() const { return m_import.wrong; }
    int ImportLongLines() const { return m_import.longLines; }

    // Whether the positions of the values are kept from the first reading
    // (the data section is small enough for the budget).
    BOOL KeepsFieldSpans() const { return m_bKeepSpans; }
    // The memory the buffers hold (for the budget's test).
    size_t ReservedBytes() const;

private:
    enum : unsigned char { kLineUnread, kLineWhole, kLineLong, kLineSplit, kLineShort, kLineEmpty };

    struct Tally {
        int lines = 0, dataLines = 0, records = 0, noDepth = 0, wrong = 0, longLines = 0;
    };
    static void Add(int& n) {
        if (n < INT_MAX) ++n;
    }

    // The next data line: comment lines left out; FALSE at the end of the
    // data section.
    BOOL ReadDataLine(CLasLineReader& file, std::string& strLine);
    // The fields of a line (start and length pairs), run-together numbers
    // split when bSplit, at most nMax of them; the count.
    int Fields(const std::string& strLine, bool bSplit, int nMax, std::vector<uint32_t>& spans) const;
    // The kind of a line of a file with one line per depth; its value spans
    // in m_arrSpans.
    unsigned char Classify(const std::string& strLine);
    BOOL NextLine(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue);
    // The next whole wrapped record into m_strRecord, its value spans in
    // m_arrSpans; FALSE at the end of the data section.
    BOOL NextWrappedRecord(CLasLineReader& file);
    // Whether the lines after the file's position, read as written, give
    // exactly nNeeded more values before a record would go past its count
    // (the file is left where it was).
    bool CanComplete(CLasLineReader& file, int nNeeded);
    // A value of a field, FALSE when it is not a number.
    static BOOL Value(const char* p, const uint32_t* span, double& dValue);

    int m_nCurves = 1;
    int m_nDelimiter = 0;
    BOOL m_bWrap = FALSE;
    BOOL m_bKeepSpans = FALSE;
    BOOL m_bKeepKinds = FALSE;
    Tally m_pass, m_import;
    bool m_bEnded = false;   // the data section's end was met
    bool m_bResync = false;  // a wrapped record broke: wait for a line of one value
    size_t m_nIndex = 0;     // the place of the next data line (comments left out)

    // Per line of a file with one line per depth, by its place: its kind,
    // and where its values stand (a start and length pair per curve).
    std::vector<unsigned char> m_arrKinds;
    std::vector<uint32_t> m_arrKeptSpans;

    std::string m_strLine;
    std::string m_strRecord;             // the lines of a wrapped record, each ended by "\n"
    std::vector<uint32_t> m_arrSpans;    // the current record's value spans
    std::vector<uint32_t> m_arrSplit;    // the same, run-together numbers split
    std::vector<uint32_t> m_arrFields;   // one line's fields
    std::string m_strPeek;               // a line read ahead
};
