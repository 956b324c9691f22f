// A LAS file as the import reads it: the header items of its version, well
// and curve sections, and the helpers that turn the lines of its ASCII
// section into columns and read numbers out of them.
#pragma once
#include <string>

#include "afx/afx.h"

// One line of a header section: MNEM.UNIT DATA : DESCRIPTION.
class CLasHeaderItem {
public:
    CString m_strMnemonic;
    CString m_strUnit;
    CString m_strData;
    CString m_strDescription;

    void Empty();
};

// The twelve well items that the import knows, at fixed indexes.
class CLasWellBlock {
public:
    enum {
        STRT, STOP, STEP, NULLVALUE, COMP, WELL, FLD, LOC, PROV, SRVC, DATE, UWI,
        ITEM_COUNT
    };
    // The mnemonic of each slot, in slot order.
    static LPCSTR Mnemonic(int nSlot);

    CLasHeaderItem m_items[ITEM_COUNT];

    void Empty();
};

// One line of the curve section.
class CLasCurveItem {
public:
    CLasCurveItem() : m_nColumn(0) {}

    CString m_strMnemonic;
    CString m_strUnit;
    CString m_strData;
    CString m_strDescription;
    // 1-based column of this curve in the data lines.
    int m_nColumn;
    // The curve layer ID under which the curve is imported; the mnemonic
    // until the user maps it elsewhere.
    CString m_strCurveID;
};

// How the columns of a data line are separated (the DLM item of the
// version section): runs of white space, single tabs, or single commas.
enum LAS_DELIMITER { LAS_DLM_SPACE, LAS_DLM_TAB, LAS_DLM_COMMA };

// The parsed file. Owns its curve items.
class CLasFileInfo {
public:
    // What a file shows until its version section says otherwise: an
    // unknown version (shown as such), one line per depth, space-delimited.
    static constexpr double kUnknownVersion = 0.0;

    CLasFileInfo();
    ~CLasFileInfo();
    CLasFileInfo(const CLasFileInfo&) = delete;
    CLasFileInfo& operator=(const CLasFileInfo&) = delete;

    double m_dVersion;
    BOOL m_bWrap;
    int m_nDelimiter;  // LAS_DELIMITER
    CLasWellBlock m_wellBlock;
    CPtrArray m_arrCurves;  // CLasCurveItem*, in the order of the curve section

    int GetCurveCount() const { return static_cast<int>(m_arrCurves.GetSize()); }
    CLasCurveItem* GetCurve(int i) const { return static_cast<CLasCurveItem*>(m_arrCurves[i]); }
    // Deletes the curve items and empties the array.
    void ClearCurves();
    // Back to the state before any file: no curves, empty well items, the
    // starting version, wrap flag and delimiter.
    void Reset();
};

// Removes blanks from both ends: the blank character (code 32), tabs and
// NUL bytes (padding some programs leave); line ends and other white space
// stay.
void TrimBlanks(CString& strText);

// Whether a line starts a section: its first character other than a blank,
// a tab or a NUL is "~". A "~" anywhere else belongs to the line's text.
BOOL IsLasSectionLine(const char* p, size_t n);
// The letter that names the section a line starts ("~Curve Information"
// gives 'C'), upper-cased; 0 for a line that starts no section or whose
// "~" is not followed by a letter.
char LasSectionLetter(const char* p, size_t n);

// Whether a section line starts the curve section of a file of the given
// version: in LAS 1.2 and 2.0 (and a file of unknown version) every "~C..."
// section; in LAS 3.0 only "~C" itself and "~Curve...", never its other C
// sections (~Core_Definition, ~Core_Data).
BOOL IsLasCurveSection(const char* p, size_t n, double dVersion);

// Whether [p, p + n) is well-formed UTF-8.
BOOL IsUtf8Text(const char* p, size_t n);
// A text taken from a file as the program shows and stores it: UTF-8 text
// stays as it is; any other is taken as Windows-1252 (as LAS files written
// on Windows are) and converted to UTF-8.
std::string LasTextToUtf8(const char* p, size_t n);

// Splits one header line into its four parts; FALSE (parts empty) for an
// empty line, a line without a ".", or a comment line (first character
// "#" after the leading blanks).
BOOL SplitLasItemLine(const CString& strLine, CString& strMnemonic, CString& strUnit, CString& strData,
                      CString& strDescription);

// TRUE when [p, p + n) is a whole decimal number as LAS data writes it: an
// optional sign, digits with an optional decimal point (or a point followed
// by digits), and an optional exponent with digits ("1.5E+03", "2.5e-4",
// "1E5", ".5", "5.", "+5"). Nothing else is a number, though strtod takes
// some of it: "inf", "nan", hexadecimal ("0x10"), an exponent without
// digits ("1.0e"), a decimal comma ("1,5"), two signs ("+-3"), a lone sign.
BOOL IsLasNumber(const char* p, size_t n);

// Reads a whole number as IsLasNumber takes it, whatever the program's
// locale. A number too large for a double gives FALSE; one too small reads
// as zero.
BOOL ParseLasNumber(const char* p, size_t n, double& dValue);
// The number at the beginning of a text (after white space), as "%lf"
// would read it there, but only in the forms IsLasNumber takes.
BOOL ParseLeadingNumber(LPCSTR lpszText, double& dValue);

// The fields of a data line, one after the other, as they stand. With the
// TAB or COMMA delimiter every single separator ends a field (an empty field
// between two is a field); a line of nothing but white space has none. With
// SPACE, runs of white space separate the fields. White space (NUL bytes
// included) around a field is not part of it.
class CLasFieldReader {
public:
    CLasFieldReader(const char* p, size_t n, int nDelimiter);
    // The next field; FALSE after the last.
    BOOL Next(const char*& pField, size_t& nLength);

private:
    const char* m_p;
    const char* m_end;
    char m_chSeparator;  // 0 for runs of white space
    bool m_bDone;
};

// Numbers run together by a minus sign, as a writer of fixed-width columns
// leaves them when a value fills its column ("7.330-19508.961"): a field is
// cut before every minus that follows a digit or a point. The number of
// parts when the field is not a number itself and every part is a number
// holding its decimal point, as the columns' values do ("1.5-2.5-3.0" gives
// 3); 0 otherwise ("2020-01-01", "7.-1", "1e5-3", "1.5-", "W12-3" give 0).
int RunTogetherParts(const char* p, size_t n);
// The end of the part that starts at nStart of such a field.
size_t RunTogetherPartEnd(const char* p, size_t n, size_t nStart);

// The normalised form of a data line: every field followed by one tab.
// A field that holds a number keeps its text, any other (text, "***",
// "NaN", an empty field) becomes empty, so that the fields after it keep
// their places. Appends to strOut.
void NormalizeLasData(const char* p, size_t n, int nDelimiter, std::string& strOut);

// The number in the n-th column (1-based) of a normalised line. FALSE when
// the line has no such column, the column is empty or not a number, or the
// number does not fit a double (it overflows).
BOOL GetColumnValue(LPCSTR lpszLine, int n, double& dValue);
// The same, answering -1.0 for every column that gives no number.
double GetColumnValue(LPCSTR lpszLine, int n);
// The number in the n-th column of a data line as it stands: the same as
// normalising the line and reading its n-th column, without building the
// normalised line.
BOOL GetLasColumnValue(const char* p, size_t n, int nDelimiter, int nColumn, double& dValue);
// The number of columns of a normalised line.
int CountColumns(const char* p, size_t n);
