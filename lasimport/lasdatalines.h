// The data section of a LAS file as the import reads it: which lines are
// records, where their values stand, and the tallies of what was passed
// over. One reading gives every record with all its values, so that the
// selected curves of an import are read from it together.
//
// The rules, one line per depth (WRAP NO):
// - A line holds as many fields as curves (the depth included): its fields
//   are the values, as they stand; a field that is not wholly a number (a
//   date, a time, a word, "1.5-", "123,420") gives its curve no value.
// - A line with more fields than curves keeps its leading fields; the end
//   message counts it. Under the TAB and COMMA delimiters a separator that
//   ends the line (an empty last field) does not make it long.
// - A line short of fields: with the SPACE delimiter, numbers run together
//   by a minus ("7.330-19508.961", written by programs whose values fill
//   their fixed-width columns) are split apart when every part holds its
//   decimal point, as those columns' numbers do (RunTogetherParts). When
//   that gives exactly one value per curve, those are the values; else the
//   line is passed over and counted.
// - A line of white space alone is no data line; comment lines ("#") are
//   left out.
//
// Wrapped records (WRAP YES): the records of a file share a layout (how many
// values each of their lines holds) and follow the file's depth sequence
// (beyond the depth before, inside STRT to STOP, on the STEP grid when
// STEP is given). The first record is read by count: the depth, then one
// value per curve, across as many lines as it takes; its lines give the
// layout. Every later record is read by the layout: a line short of its
// values is split at run-together numbers when that gives exactly the
// layout's count. A record that breaks the layout or the sequence, or after
// which the next line cannot start a record, is passed over and counted,
// and the reading goes on at the next line that starts a record in the
// file's layout with a depth in the sequence. A missing line can show only
// in the depths (one value per line, or a last line of as many values as
// the first), so a record is kept only when the line after it starts the
// next record with a depth in the sequence. Once a record gave it, a layout
// of one line makes every record a line of its own, kept or passed over by
// itself. Before the layout is known, a record starts at a line of the
// depth alone, of as many fields as the first line of the record passed
// over, or, when STRT and STOP bound the depths, of a depth in them.
// The lines passed over count as the records of the layout they held (a
// layout of four lines: seven lines are two records); lines passed over
// before the first record gave the layout are counted once it has.
#pragma once
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "afx/afx.h"

class CLasLineReader;

class CLasDataLines {
public:
    // Starts an import: the curve count (the depth included), the DLM
    // delimiter and wrap flag. The depth sequence is unknown until set.
    void BeginImport(int nCurves, int nDelimiter, BOOL bWrap);
    // The file's depth sequence, by which wrapped records are placed: STRT,
    // STOP and STEP as the well section gives them, each FALSE when it holds
    // no number (a STEP of 0 gives none either).
    void SetDepthSequence(BOOL bStart, double dStart, BOOL bStop, double dStop, BOOL bStep, double dStep);
    // Starts a reading of the data section; the file stands at its start.
    void BeginPass();
    // The next record that has a value for every curve and a depth that is
    // a number; FALSE at the end of the data section (the next section's
    // line or the end of the file). Raises what CLasLineReader raises.
    BOOL NextRecord(CLasLineReader& file);
    // The depth of the record NextRecord gave.
    double Depth() const { return m_dDepth; }
    // The number in the 1-based column of that record; FALSE when the field
    // is not a number or there is no such column.
    BOOL GetValue(int nColumn, double& dValue) const;
    // NextRecord with the value of one column (bValue FALSE when that field
    // is not a number).
    BOOL Next(CLasLineReader& file, int nColumn, double& dDepth, BOOL& bValue, double& dValue);

    // What this reading has met so far: lines read (comments and the
    // section line that ends the data included), data lines (neither empty
    // nor comments), records with a value for every curve, and of those the
    // ones whose depth is not a number; lines (records) that were passed
    // over for their number of values (wrapped: their layout or depth);
    // lines with more values than curves whose leading values were taken.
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

private:
    enum : unsigned char { kLineWhole, kLineLong, kLineSplit, kLineShort, kLineEmpty };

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
    BOOL NextLine(CLasLineReader& file);
    // A value of a field, FALSE when it is not a number.
    static BOOL Value(const char* p, const uint32_t* span, double& dValue);

    // --- wrapped records ---
    BOOL NextWrappedRecord(CLasLineReader& file);
    // Whether the k-th data line ahead (0 = the next one) is there, read
    // into m_queue as needed; lines with no field are left out.
    bool Peek(CLasLineReader& file, size_t k);
    void Pop(size_t n);
    // The fields of the queued line k: nWant of them, as written or with
    // run-together numbers split; appended to the record. FALSE when
    // neither reading gives nWant.
    bool TakeLine(size_t k, int nWant);
    // Whether queued line k can start a record: nFirst fields (as written or
    // split; one before the layout is known) and a first field
    // that is a depth in the sequence.
    bool StartsRecord(size_t k);
    bool InSequence(double d) const;
    // Whether queued line k (read as needed) can start the record after one
    // of depth dDepth: nFirst fields and a depth in the sequence; TRUE at
    // the end of the data.
    bool NextStarts(CLasLineReader& file, size_t k, int nFirst, double dDepth);
    // The first record of the reading, by count; its lines set the layout.
    // The number of lines it takes, 0 when it cannot be completed.
    size_t FirstRecord(CLasLineReader& file);
    // A record by the layout; the number of lines, 0 when it breaks it.
    size_t LayoutRecord(CLasLineReader& file);
    // Counts the runs of lines passed over before the layout was known, as
    // the records of nPerRecord lines they held (one each when 0).
    void CountEarlySkips(size_t nPerRecord);
    void ClearRecord();

    int m_nCurves = 1;
    int m_nDelimiter = 0;
    BOOL m_bWrap = FALSE;
    Tally m_pass, m_import;
    bool m_bEnded = false;   // the data section's end was met

    // The depth sequence: STRT and STOP (a range), STEP.
    bool m_bRange = false, m_bStep = false, m_bStart = false;
    double m_dStart = 0, m_dLo = 0, m_dHi = 0, m_dStep = 0;
    int m_nHeaderDir = 0;   // +1 when STOP is beyond STRT, -1 below, 0 unknown

    // The current record: its text and the spans of its values.
    const char* m_pRecord = nullptr;
    std::vector<uint32_t> m_arrSpans;
    double m_dDepth = 0;

    std::string m_strLine;
    std::vector<uint32_t> m_arrSplit;    // the same, run-together numbers split
    std::vector<uint32_t> m_arrFields;   // one line's fields

    // Wrapped reading: the data lines read ahead, the record being built
    // (its lines, each ended by "\n"), the layout (fields per line) and the
    // last depth taken with the direction the depths run.
    std::deque<std::string> m_queue;
    std::string m_strRecord;
    std::vector<int> m_arrLayout;
    int m_nFirstFields = 0;  // the fields of the first line of a first record passed over
    std::vector<size_t> m_arrEarlySkips;  // runs of lines passed over before the layout was known
    bool m_bLast = false;
    double m_dLast = 0;
    int m_nDir = 0;
};
