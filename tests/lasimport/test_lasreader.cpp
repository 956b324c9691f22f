// The LAS reader: the check of the four sections, the header items, data
// line normalisation and column values, and the samples that the import
// reads out of real and broken files.
#include <gtest/gtest.h>

#include <set>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "las_fault_files.h"
#include "las_test_util.h"
#include "lasimport/lasfile.h"
#include "lasimport/lasimportdlg.h"
#include "shell/vexoapp.h"
#include "lasimport/laslinereader.h"
#include "ui/testdriver.h"

using namespace lastest;

// The import reaches the application object (refresh notice, About box).
CVEXOApp theApp;

namespace {

// Fixture for the reader tests. Each test gets the temp folder of TempDirTest, and uitest::Install
// runs before the test body, so the message boxes the import raises can be checked through
// uitest::MessageBoxes and LastBox.
class LasReaderTest : public TempDirTest {
protected:
    // The base SetUp runs first, so the temp folder exists before anything else in the test.
    void SetUp() override {
        TempDirTest::SetUp();
        uitest::Install();
    }
    // Writes content under name in the temp folder and returns the full path. Many tests reuse one
    // name for every case, so each Write gives that file the case's content.
    std::string Write(const std::string& name, const std::string& content) {
        Spit(Path(name), content);
        return Path(name);
    }
    // Text of the latest message box, or an empty CString when none was raised.
    CString LastBox() const {
        return uitest::MessageBoxes().empty() ? CString() : uitest::MessageBoxes().back().text;
    }
};

// The scan error when none of the four sections is found. Each missing section adds its own piece,
// in the order version, well, curve, data. The first three pieces end in "| " and the data piece
// ends in "|", so two pieces in a row show a double blank, as in " No Version Block |  No Curve
// Block |".
const char* const kAllMissing = " No Version Block |  No Well Block |  No Curve Block | No ASCII Data Block |";

// --- the check of the sections --------------------------------------------------

TEST_F(LasReaderTest, SectionCheck) {
    // One file's content, the BOOL that ScanLasSections must return, and the exact m_strScanError
    // it must leave behind ("" when the file passes).
    struct Case {
        const char* name;
        std::string content;
        BOOL ok;
        const char* error;
    } cases[] = {
        {"all four", "~V\n~W\n~C\n~A\n", TRUE, ""},
        {"no data section", "~Version\n~Well\n~Curve\n1 2\n", FALSE, " No ASCII Data Block |"},
        {"no version, no curves", "~W\n~A\n", FALSE, " No Version Block |  No Curve Block |"},
        {"empty file", "", FALSE, kAllMissing},
        {"lower case, after blanks and tabs", "~version\n  ~well\n\t~curve\n \t~ascii\n", TRUE, ""},
        // Only a "~" that starts its line starts a section.
        {"marks inside lines", "~V\nx ~well\n~C  ~A\nabc~ascii\n", FALSE, " No Well Block |  No ASCII Data Block |"},
        {"a tilde alone is no mark", "~\n~ V\n~W\n~C\n~A\n", FALSE, " No Version Block | "},
        {"CR line ends", "~V\r~W\r~C\r~A\r1 2\r", TRUE, ""},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF~V\n~W\n~C\n~A\n", TRUE, ""},
        {"a curve section after the data", "~V\n~W\n~A\n1 2\n~Core_Definition\nCORET.M :\n", FALSE,
         " No Curve Block |"},
    };
    // Each case gets a fresh dialog, so no error text carries over from the case before. The case
    // name goes into each failure message.
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        EXPECT_EQ(dlg.ScanLasSections(Write("f.las", c.content).c_str()), c.ok) << c.name;
        EXPECT_EQ(dlg.m_strScanError, c.error) << c.name;
    }
    // A path that does not exist is refused with the same text as an empty file: all four sections
    // missing.
    CLasImportDlg dlg;
    EXPECT_FALSE(dlg.ScanLasSections(Path("no such file.las").c_str()));
    EXPECT_EQ(dlg.m_strScanError, kAllMissing);
}

// The scan's line count, the index of the ~A line and the byte offset of the first data line must
// agree for LF, CR LF and CR-only line ends.
TEST_F(LasReaderTest, SectionCheckCountsLinesAndFindsTheDataPosition) {
    struct Case {
        const char* eol;
    } cases[] = {{"\n"}, {"\r\n"}, {"\r"}};
    for (const Case& c : cases) {
        std::string text, upToData;
        // Ten lines. Index 7 is the "~A DEPTH" line, so the two lines after it are the data.
        const char* lines[] = {"~V", "VERS. 2.0 :", "~W", "STRT.M 1 :", "~C", "DEPT.M :", "#", "~A DEPTH", "1 2", "3 4"};
        for (int i = 0; i < 10; ++i) {
            text += std::string(lines[i]) + c.eol;
            // upToData stops right after the ~A line's line end. The texts before it come to 44
            // characters and there are 8 line ends, so its size is 52 with "\n" or "\r", and 60
            // with "\r\n".
            if (i == 7) upToData = text;
        }
        CLasImportDlg dlg;
        ASSERT_TRUE(dlg.ScanLasSections(Write("f.las", text).c_str()));
        // Ten lines in every style: the last data line ends in a line end, and that adds no empty
        // eleventh line.
        EXPECT_EQ(dlg.m_nLineCount, 10);
        // m_nAsciiLine counts from zero, so the eighth line is 7.
        EXPECT_EQ(dlg.m_nAsciiLine, 7);
        // m_nAsciiPos is where the data begins, just past the ~A line's own line end: 52 or 60
        // bytes, as worked out above.
        EXPECT_EQ(dlg.m_nAsciiPos, static_cast<int>(upToData.size()));
    }
}

// --- header lines -------------------------------------------------------------------

TEST(LasItemLine, Splitting) {
    // Expected output of SplitLasItemLine. The mnemonic ends at the first dot, and the unit runs
    // from the dot to the first blank. The data runs up to the first colon and keeps its trailing
    // blanks. The description follows the colon and is trimmed. A colon inside the data ends it
    // early, as the DATE case shows. With no colon at all, as in "STRT.M", the text after the dot
    // goes to the description. A blank right after the dot leaves the unit empty, as in the RHOB
    // case.
    struct Case {
        const char* line;
        BOOL item;
        const char *mnemonic, *unit, *data, *description;
    } cases[] = {
        {"STRT.M        1670.0000 : START DEPTH", TRUE, "STRT", "M", "1670.0000 ", "START DEPTH"},
        {"NULL.  -999.25 : NULL VALUE", TRUE, "NULL", "", "-999.25 ", "NULL VALUE"},
        {"DEPT.M   : DEPTH", TRUE, "DEPT", "M", "", "DEPTH"},
        {"SP.   : SPONTANEOUS POTENTIAL", TRUE, "SP", "", "", "SPONTANEOUS POTENTIAL"},
        {"DATE.  13/12/1986 10:30 : LOG DATE", TRUE, "DATE", "", "13/12/1986 10", "30 : LOG DATE"},
        {"  WELL .   ANY ET AL 12-34  :WELL ", TRUE, "WELL", "", "ANY ET AL 12-34  ", "WELL"},
        {" DT     .US/M           60 520 32 00             :  2  SONIC", TRUE, "DT", "US/M",
         "60 520 32 00             ", "2  SONIC"},
        {"STRT.M", TRUE, "STRT", "", "", "M"},
        // Tabs and NUL padding are blanks wherever blanks are trimmed.
        {"PEF\t.B/E\t: PHOTOELECTRIC", TRUE, "PEF", "B/E", "", "PHOTOELECTRIC"},
        {"\tGR .GAPI\t\t45.5\t: GAMMA\t", TRUE, "GR", "GAPI", "45.5\t", "GAMMA"},
        {"RHOB.\tK/M3 : DENSITY", TRUE, "RHOB", "", "K/M3 ", "DENSITY"},
        {"COMP.   : ", TRUE, "COMP", "", "", ""},
        {"# DEPT.M : commented out", FALSE, "", "", "", ""},
        {"   #DEPT.M : indented comment", FALSE, "", "", "", ""},
        {"no dot on this line : at all", FALSE, "", "", "", ""},
        {"", FALSE, "", "", "", ""},
    };
    // Each output starts as "old". A line that is refused must therefore also clear all four
    // fields to empty, or the checks below fail.
    for (const Case& c : cases) {
        CString m = "old", u = "old", d = "old", s = "old";
        EXPECT_EQ(SplitLasItemLine(c.line, m, u, d, s), c.item) << c.line;
        EXPECT_EQ(m, c.mnemonic) << c.line;
        EXPECT_EQ(u, c.unit) << c.line;
        EXPECT_EQ(d, c.data) << c.line;
        EXPECT_EQ(s, c.description) << c.line;
    }
}

// Header items and curve definitions are read from one file that carries several special cases at
// once.
TEST_F(LasReaderTest, HeaderSections) {
    // WELL appears twice and the second wins. Lower case "strt" is another item and leaves STRT
    // alone. LIC is none of the known items. In ~Curve, the comment line, the line without a dot
    // and the empty line give no curve, while the second GR gives one of its own. The "~Other"
    // section's dotted line gives no curve either.
    std::string text =
        "~Version\n VERS. 1.2 : CWLS LOG ASCII STANDARD - VERSION 1.2\n WRAP. NO : one line\n"
        "~Well\n#MNEM.UNIT DATA : DESCRIPTION\n STRT.M 1670.0 : START\n STOP.M 1660.0 : STOP\n"
        " NULL. -1.5 : NULL\n WELL. FIRST : WELL\n WELL. SECOND : WELL\n strt.M 1 : lower case is another item\n"
        " UWI . 100/06-12-045-23W4/00 : UWI\n LIC . 123 : not one of the twelve\n"
        "~Curve\n DEPT.M : DEPTH\n# a comment line\n GR.GAPI : GAMMA\n no dot here\n\n RHOB.K/M3 : DENSITY\n"
        " GR.GAPI : GAMMA AGAIN\n"
        "~Other\n free text. with a dot\n"
        "~A\n1670 1 2 3\n";
    // OpenLas must succeed before the file info can be read through m_pLasFile.
    CLasImportDlg dlg;
    ASSERT_TRUE(OpenLas(dlg, Write("f.las", text)));
    const CLasFileInfo& f = *dlg.m_pLasFile;
    EXPECT_EQ(f.m_dVersion, 1.2);
    EXPECT_FALSE(f.m_bWrap);
    // Data keeps the blank that stood before the colon, so the value is compared as "1670.0 ".
    EXPECT_EQ(f.m_wellBlock.m_items[CLasWellBlock::STRT].m_strData, "1670.0 ");
    EXPECT_EQ(f.m_wellBlock.m_items[CLasWellBlock::STRT].m_strUnit, "M");
    EXPECT_EQ(f.m_wellBlock.m_items[CLasWellBlock::WELL].m_strData, "SECOND ");
    EXPECT_EQ(f.m_wellBlock.m_items[CLasWellBlock::UWI].m_strData, "100/06-12-045-23W4/00 ");
    // COMP is not in the file, so its slot keeps an empty mnemonic.
    EXPECT_EQ(f.m_wellBlock.m_items[CLasWellBlock::COMP].m_strMnemonic, "");
    // The NULL item's data becomes the dialog's null value.
    EXPECT_EQ(dlg.m_dNullValue, -1.5);

    // The mnemonic each curve must have and the one-based data column it reads.
    struct Expect {
        const char* mnemonic;
        int column;
    } curves[] = {{"DEPT", 1}, {"GR", 2}, {"RHOB", 3}, {"GR", 4}};
    // Four curves: DEPT, GR, RHOB and the repeated GR. The lines that are skipped add none.
    ASSERT_EQ(f.GetCurveCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.GetCurve(i)->m_strMnemonic, curves[i].mnemonic);
        // The curve ID equals the mnemonic, even for the second GR.
        EXPECT_EQ(f.GetCurve(i)->m_strCurveID, curves[i].mnemonic);
        EXPECT_EQ(f.GetCurve(i)->m_nColumn, curves[i].column);
    }
    EXPECT_EQ(f.GetCurve(2)->m_strUnit, "K/M3");
    EXPECT_EQ(f.GetCurve(2)->m_strDescription, "DENSITY");
}

// VERS, WRAP and DLM lines give the version, the wrap flag and the delimiter. VERS 1.20 reads as
// 1.2. With no VERS line the version is kUnknownVersion. A WRAP value decides over words in the
// description, and without a value the words decide. An unknown DLM and a missing one both give
// the space delimiter.
TEST_F(LasReaderTest, VersionSection) {
    struct Case {
        const char* lines;
        double version;
        BOOL wrap;
        int delimiter;
    } cases[] = {
        {"VERS. 2.0 : CWLS\nWRAP. NO : ONE LINE PER DEPTH STEP\n", 2.0, FALSE, LAS_DLM_SPACE},
        {"VERS. 1.20 : CWLS\nWRAP. YES : Multiple lines per depth step\n", 1.2, TRUE, LAS_DLM_SPACE},
        {"VERS. 3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0\nWRAP. NO :\nDLM . COMMA : DELIMITER\n", 3.0, FALSE,
         LAS_DLM_COMMA},
        {"VERS.     3.0     :CWLS LOG ASCII STANDARD -VERSION 3.0\n", 3.0, FALSE, LAS_DLM_SPACE},
        {"VERS. 2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0, not 3.0\n", 2.0, FALSE, LAS_DLM_SPACE},
        {"VERS. 2.0 or 1.2 : both on one line\nDLM. TAB :\n", 1.2, FALSE, LAS_DLM_TAB},
        {"DLM. SPACE :\nWRAP. YES : the value decides, NOT these words\n", CLasFileInfo::kUnknownVersion, TRUE,
         LAS_DLM_SPACE},
        {"WRAP. : YES and NO without a value: the words decide\n", CLasFileInfo::kUnknownVersion, FALSE,
         LAS_DLM_SPACE},
        {"DLM. PIPE : not one we know\n", CLasFileInfo::kUnknownVersion, FALSE, LAS_DLM_SPACE},
        {"", CLasFileInfo::kUnknownVersion, FALSE, LAS_DLM_SPACE},
    };
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        // The case's lines go into a minimal file with ~W, one curve and an empty data section, so
        // only the version lines differ between cases.
        std::string text = std::string("~V\n") + c.lines + "~W\n~C\nDEPT.M :\n~A\n";
        ASSERT_TRUE(OpenLas(dlg, Write("f.las", text))) << c.lines;
        EXPECT_EQ(dlg.m_pLasFile->m_dVersion, c.version) << c.lines;
        EXPECT_EQ(dlg.m_pLasFile->m_bWrap, c.wrap) << c.lines;
        EXPECT_EQ(dlg.m_pLasFile->m_nDelimiter, c.delimiter) << c.lines;
    }
}

// One dialog opens every file, so each file must set m_dNullValue anew. After the "-9999" case,
// the empty NULL data must give -999.25 again instead of keeping -9999.
TEST_F(LasReaderTest, NullValueComesFromEachFileOrTheDefault) {
    // One dialog reads the files one after the other, as a user opens them.
    struct Case {
        // The NULL data each file is made with, and the null value the dialog must take from it.
        // No number, overflow (1E999) and nan all fall back to -999.25.
        const char* nullData;
        double expected;
    } cases[] = {
        {"-1", -1.0}, {"NONE", -999.25}, {"-9999", -9999.0}, {"", -999.25},
        {"1.5E+02", 150.0}, {"1E999", -999.25}, {"nan", -999.25},
    };
    CLasImportDlg dlg;
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenLas(dlg, Write("f.las", MakeLas({}, "", "", c.nullData)))) << c.nullData;
        EXPECT_EQ(dlg.m_dNullValue, c.expected) << c.nullData;
    }
}

// --- data lines ----------------------------------------------------------------------

TEST(LasDataLine, Normalisation) {
    // Each field that is wholly a number is copied and followed by a tab. Any other field, such as
    // "***", "1.2.3", "1-2", "-" or ".", leaves only its tab, so the later fields keep their
    // places. With the space delimiter, a comma line is a single field that is no number, giving
    // "\t". With commas, a text field and the empty field after the last comma each give a lone
    // tab. A line of blanks gives "". A field holding bytes outside ASCII is no number.
    struct Case {
        const char* line;
        int delimiter;
        const char* normalised;
    } cases[] = {
        {"  1000.5   -999.25\t45", LAS_DLM_SPACE, "1000.5\t-999.25\t45\t"},
        {"1.5E+03 2.5e-4 1E5 -3.E-2", LAS_DLM_SPACE, "1.5E+03\t2.5e-4\t1E5\t-3.E-2\t"},
        {"1000 *** NaN N/A 1.#QNAN 7", LAS_DLM_SPACE, "1000\t\t\t\t\t7\t"},
        {"1000 1e 1.2.3 1-2 - . +5 5. .5", LAS_DLM_SPACE, "1000\t\t\t\t\t\t+5\t5.\t.5\t"},
        {"\t1000 5 ", LAS_DLM_SPACE, "1000\t5\t"},
        {"1000.5,45.2,2.35", LAS_DLM_SPACE, "\t"},
        {"1000.5,45.2,2.35", LAS_DLM_COMMA, "1000.5\t45.2\t2.35\t"},
        {" 545.50,550.60,Long hunk of rock, ", LAS_DLM_COMMA, "545.50\t550.60\t\t\t"},
        {"1000.5\t\t2.35", LAS_DLM_TAB, "1000.5\t\t2.35\t"},
        {"\t1000.5 \t 2.35", LAS_DLM_TAB, "\t1000.5\t2.35\t"},
        {"", LAS_DLM_SPACE, ""},
        {"   \t ", LAS_DLM_TAB, ""},
        {"1000 \xe2\x88\x92" "5 12", LAS_DLM_SPACE, "1000\t\t12\t"},
    };
    // The output string is filled fresh from the line for each case.
    for (const Case& c : cases) {
        std::string out;
        NormalizeLasData(c.line, std::strlen(c.line), c.delimiter, out);
        EXPECT_EQ(out, c.normalised) << c.line;
    }
    // The dialog's operation uses the file's delimiter.
    CLasImportDlg dlg;
    // NormalizeDataLine takes the delimiter from m_pLasFile. With the space delimiter, "1,2" would
    // give "\t", as the table above shows.
    dlg.m_pLasFile->m_nDelimiter = LAS_DLM_COMMA;
    CString line = "1,2";
    dlg.NormalizeDataLine(line);
    EXPECT_EQ(line, "1\t2\t");
}

// GetColumnValue counts columns from one. A column is the text before its tab, so "12" without a
// tab is no column. Column 0 and columns past the last are missing. An empty column is missing,
// and the next one keeps its number. ±1E999 overflow and is missing, while 1E-999 underflows to
// 0.0 and is found.
TEST(LasDataLine, ColumnValues) {
    struct Case {
        const char* normalised;
        int column;
        BOOL found;
        double value;
    } cases[] = {
        {"1000.5\t-999.25\t45\t", 1, TRUE, 1000.5},
        {"1000.5\t-999.25\t45\t", 3, TRUE, 45.0},
        {"1000.5\t-999.25\t45\t", 4, FALSE, 0},
        {"1000.5\t-999.25\t45\t", 0, FALSE, 0},
        {"1000.5\t-1.0\t45\t", 2, TRUE, -1.0},  // a real -1.0 is a value
        {"1000\t\t7\t", 2, FALSE, 0},           // an empty column is missing ...
        {"1000\t\t7\t", 3, TRUE, 7.0},          // ... and the next keeps its place
        {"\t5\t", 1, FALSE, 0},
        {"\t5\t", 2, TRUE, 5.0},
        {"1.5E+03\t2.5e-4\t1E5\t", 1, TRUE, 1500.0},
        {"1.5E+03\t2.5e-4\t1E5\t", 2, TRUE, 0.00025},
        {"1.5E+03\t2.5e-4\t1E5\t", 3, TRUE, 100000.0},
        {"1E999\t-1E999\t1E-999\t", 1, FALSE, 0},
        {"1E999\t-1E999\t1E-999\t", 2, FALSE, 0},
        {"1E999\t-1E999\t1E-999\t", 3, TRUE, 0.0},
        {"+5\t", 1, TRUE, 5.0},
        {"12abc\t", 1, FALSE, 0},  // not normalised: still no number
        {"12", 1, FALSE, 0},       // a column ends with a tab
        {"", 1, FALSE, 0},
    };
    for (const Case& c : cases) {
        // v starts with a value no case expects, and it is compared only when the column was
        // found.
        double v = 12345.0;
        EXPECT_EQ(GetColumnValue(c.normalised, c.column, v), c.found) << c.normalised << " col " << c.column;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.normalised << " col " << c.column;
        }
        // The one-argument form gives -1.0 for a missing column. A real -1.0 therefore looks the
        // same from it, and only the BOOL form tells the two apart.
        EXPECT_EQ(GetColumnValue(c.normalised, c.column), c.found ? c.value : -1.0);
    }
}

// --- the samples the import reads ----------------------------------------------------

// The data in a LAS file's text read the plain way: every number after the
// data section's line, split at white space (and at the file's delimiter),
// the curve count of them to a record. Words that are no numbers are gaps.
struct Reference {
    // Counted from the curve section's lines that hold a dot and are no comment.
    int curves = 0;
    // The data words, regrouped into records of exactly `curves` words each.
    std::vector<std::vector<std::string>> records;
};

// A second, plain reading of the file to compare the import against.
Reference ReadReference(std::string all) {
    // Every CR becomes LF, so CR-only files split into lines like the others.
    for (char& ch : all)
        if (ch == '\r') ch = '\n';
    std::istringstream lines(all);
    std::string line, section;
    Reference ref;
    char delimiter = ' ';
    std::vector<std::string> tokens;
    while (std::getline(lines, line)) {
        std::string upper = line;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Until the data section starts, a "~" anywhere in a line switches the section to the
        // upper-case letter after it, so "~Version" gives "V". Once in "A", no line switches
        // again. A "~" that ends its line switches nothing.
        size_t tilde = upper.find('~');
        if (section != "A" && tilde != std::string::npos && tilde + 1 < upper.size()) {
            section = upper.substr(tilde + 1, 1);
            continue;
        }
        // A comment is a line whose first non-blank character is "#".
        size_t first = line.find_first_not_of(" \t");
        bool comment = first != std::string::npos && line[first] == '#';
        // DLM in the version section picks the split character. When a line holds both words, TAB
        // wins, because it is checked second.
        if (section == "V" && upper.find("DLM") != std::string::npos) {
            if (upper.find("COMMA") != std::string::npos) delimiter = ',';
            if (upper.find("TAB") != std::string::npos) delimiter = '\t';
        }
        // Comment lines in the curve section add no curve, even when they hold a dot.
        if (section == "C" && !comment && line.find('.') != std::string::npos) ++ref.curves;
        // The delimiter and tabs become blanks, and the words of every data line go into one list,
        // so wrapped records regroup below whatever their line layout.
        if (section == "A" && !comment) {
            for (char& ch : line)
                if (ch == delimiter || ch == '\t') ch = ' ';
            std::istringstream words(line);
            std::string w;
            while (words >> w) tokens.push_back(w);
        }
    }
    // The words are cut into records of `curves` words, and a short remainder is dropped. With 8
    // curves and 26 words that gives 3 records, with 2 words left over. With no curves there are
    // no records, which also keeps i from standing still.
    for (size_t i = 0; ref.curves > 0 && i + static_cast<size_t>(ref.curves) <= tokens.size(); i += ref.curves)
        ref.records.emplace_back(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(i) + ref.curves);
    return ref;
}

// Every sample is either refused with its exact error, or each of its curves gives the values of
// the plain reading, record by record.
TEST_F(LasReaderTest, EverySampleImportsItsValuesOrIsRefused) {
    struct Case {
        const char* file;
        const char* refusal;  // nullptr: the file is read
        // The curve count and record count that both the plain reading and the import must reach.
        int curves;
        int records;
    } cases[] = {
        {"sample_1.2.las", nullptr, 8, 3},
        {"sample_2.0.las", nullptr, 8, 3},
        {"sample_2.0_minimal.las", nullptr, 8, 2},
        {"sample_2.0_tab_dlm.las", nullptr, 8, 3},
        {"sample_rev.las", nullptr, 8, 11},
        {"sample_1.2_wrapped.las", nullptr, 36, 5},
        {"1001178549.las", nullptr, 27, 5},
        {"6038187_v1.2_short.las", nullptr, 9, 121},
        {"missing_a_section.las", nullptr, 1, 0},
        {"header_only.las", " No ASCII Data Block |", 0, 0},
        // LAS 3.0 names its log data ~Log_Definition and ~Log_Data; its ~Core_
        // and other C sections are no curve section.
        {"sample_3.0.las", " No Curve Block | No ASCII Data Block |", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CLasImportDlg dlg;
        // OpenLas returns false for a refused file. m_strScanError must then name exactly the
        // missing sections.
        bool read = OpenLas(dlg, Sample(c.file));
        if (c.refusal != nullptr) {
            EXPECT_FALSE(read);
            EXPECT_EQ(dlg.m_strScanError, c.refusal);
            continue;
        }
        ASSERT_TRUE(read);
        // The plain reading is checked against the table first, so a changed sample file fails
        // here and not in the comparison below.
        Reference ref = ReadReference(Slurp(Sample(c.file)));
        ASSERT_EQ(ref.curves, c.curves);
        ASSERT_EQ(static_cast<int>(ref.records.size()), c.records);
        ASSERT_EQ(dlg.m_pLasFile->GetCurveCount(), c.curves);
        // Every item is read, the depth curve as item 0 included.
        for (int item = 0; item < c.curves; ++item) {
            CXYBinary curve;
            ASSERT_TRUE(ReadAll(dlg, item, curve));
            Points got = PointsOf(curve);
            // One point per record for each curve, so a gap costs a value and never a record.
            ASSERT_EQ(static_cast<int>(got.size()), c.records) << "curve " << item;
            for (size_t r = 0; r < got.size(); ++r) {
                // Every point's depth is the record's first word.
                EXPECT_EQ(got[r].first, std::strtod(ref.records[r][0].c_str(), nullptr)) << "record " << r;
                char* end = nullptr;
                const std::string& word = ref.records[r][static_cast<size_t>(item)];
                // A word that strtod reads to its end is expected as its value. Any other word,
                // such as "***", stops end early and expects the file's null value.
                double v = std::strtod(word.c_str(), &end);
                double expected = *end == '\0' ? v : dlg.m_dNullValue;
                EXPECT_EQ(got[r].second, expected) << "record " << r << " curve " << item << " word " << word;
            }
        }
    }
}

// Single values at known places: a curve item, a record index, and the depth and value found there
// in a wrapped file or a tab-delimited file.
TEST_F(LasReaderTest, WrappedSamplesSpotValues) {
    struct Case {
        const char* file;
        int item;
        int record;
        double depth, value;
    } cases[] = {
        {"sample_1.2_wrapped.las", 8, 0, 910.0, -1.5010},
        {"sample_1.2_wrapped.las", 35, 0, 910.0, 0.0},
        {"sample_1.2_wrapped.las", 20, 4, 909.5, 94.2670},
        {"1001178549.las", 14, 0, 1783.5, 50.6465},
        {"1001178549.las", 22, 4, 1784.5, 0.4539},
        {"sample_2.0_tab_dlm.las", 2, 1, 1669.875, 2550.0},
    };
    // Each case opens its sample in a fresh dialog and reads the whole curve.
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        ASSERT_TRUE(OpenLas(dlg, Sample(c.file)));
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, c.item, curve));
        EXPECT_EQ(curve.GetX(c.record), c.depth) << c.file << " " << c.item;
        EXPECT_EQ(curve.GetY(c.record), c.value) << c.file << " " << c.item;
    }
}

TEST_F(LasReaderTest, WrappedRecordsSkipCommentsAndKeepTheirColumns) {
    // Record 1000 is 1 2 3. The comment line and the empty line are skipped. In record 1001, "***"
    // is a gap that gets the null value. Record 1002 has only 7 8 before the file ends.
    std::string data =
        "1000\n 1 2\n 3\n"
        "# a comment inside the data\n"
        "1001\n\n 4 ***\n 6\n"
        "1002\n 7 8\n";  // the last record ends with the file, one value short: passed over
    CLasImportDlg dlg;
    // Three curves after DEPT, so every wrapped record has four values.
    ASSERT_TRUE(OpenLas(dlg, Write("w.las", MakeLas({"A.X :", "B.X :", "C.X :"}, data, "WRAP. YES :\n"))));
    // A curve item and every point it must give.
    struct Case {
        int item;
        Points points;
    } cases[] = {
        {1, {{1000, 1}, {1001, 4}}},
        {2, {{1000, 2}, {1001, -999.25}}},
        {3, {{1000, 3}, {1001, 6}}},
    };
    for (const Case& c : cases) {
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, c.item, curve));
        EXPECT_EQ(PointsOf(curve), c.points) << "curve " << c.item;
    }
}

// Files from the field, each with one trait that once put values into the
// wrong curve or at the wrong depth: RHOB over the file's own interval.
TEST_F(LasReaderTest, FieldFilesGiveEachValueToItsOwnCurve) {
    // Each field file is either refused with its own error, or its RHOB curve must give exactly
    // the points listed for it.
    for (const LasFaultFile& c : LasFaultFiles()) {
        SCOPED_TRACE(c.name);
        CLasImportDlg dlg;
        const bool read = OpenLas(dlg, Write("f.las", c.content));
        if (c.refusal != nullptr) {
            EXPECT_FALSE(read);
            EXPECT_EQ(dlg.m_strScanError, c.refusal);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(dlg.m_pLasFile->m_dVersion, c.version);
        // When several curves are named RHOB, the last one is taken.
        int item = -1;
        for (int i = 0; i < dlg.m_pLasFile->GetCurveCount(); ++i)
            if (dlg.m_pLasFile->GetCurve(i)->m_strMnemonic == "RHOB") item = i;
        ASSERT_GE(item, 0);
        EXPECT_EQ(dlg.m_pLasFile->GetCurve(item)->m_strUnit, c.unit);
        const CLasHeaderItem* well = dlg.m_pLasFile->m_wellBlock.m_items;
        // The interval comes from the file's STRT and STOP items. ParseLeadingNumber reads the
        // number at the start of the item's data.
        ASSERT_TRUE(ParseLeadingNumber(well[CLasWellBlock::STRT].m_strData, dlg.m_dFrom));
        ASSERT_TRUE(ParseLeadingNumber(well[CLasWellBlock::STOP].m_strData, dlg.m_dTo));
        CXYBinary curve;
        // ReadCurvePoints takes the curve's data column, which is not the same as its item index.
        ASSERT_TRUE(dlg.ReadCurvePoints(dlg.m_pLasFile->GetCurve(item)->m_nColumn, curve));
        EXPECT_EQ(PointsOf(curve), c.rhob);
    }
}

TEST_F(LasReaderTest, SectionsEndOnlyAtALineThatStartsWithATilde) {
    // Every curve after a description holding "~" is there; the data stop
    // at the next section, and the check agrees on where that is.
    const std::string text = MakeLas({"PEF.B/E : photoelectric ~ barite corrected", "RHOB.K/M3 : ~A in the text"},
                                     "1000 4.1 2.5\n  ~Other\n1001 4.2 2.6\n");
    CLasImportDlg dlg;
    ASSERT_TRUE(OpenLas(dlg, Write("t.las", text)));
    // DEPT, PEF and RHOB. No "~" inside a description cut the curve section short.
    ASSERT_EQ(dlg.m_pLasFile->GetCurveCount(), 3);
    EXPECT_EQ(dlg.m_pLasFile->GetCurve(1)->m_strDescription, "photoelectric ~ barite corrected");
    EXPECT_EQ(dlg.m_pLasFile->GetCurve(2)->m_strMnemonic, "RHOB");
    // m_nAsciiEndLine is the index of the line that ends the data: "~Other", two lines after ~A.
    EXPECT_EQ(dlg.m_nAsciiEndLine, dlg.m_nAsciiLine + 2);
    // ~A, 1000, ~Other and 1001 make four lines from the ~A line, so the count ends four past its
    // index.
    EXPECT_EQ(dlg.m_nLineCount, dlg.m_nAsciiLine + 4);
    CXYBinary curve;
    ASSERT_TRUE(ReadAll(dlg, 2, curve));
    // Only the record before "~Other" is read. The line after it belongs to that section.
    EXPECT_EQ(PointsOf(curve), (Points{{1000, 2.5}}));
}

// Bytes that already form UTF-8 pass through unchanged. Every other byte above 0x7F becomes its
// UTF-8 form. A lead byte with nothing after it at the end of the text is converted as a single
// byte.
TEST(LasText, Windows1252BecomesUtf8) {
    struct Case {
        const char* text;
        const char* utf8;
    } cases[] = {
        {"B/E\xB5", "B/E\xC2\xB5"},
        {"\x80 \x93quoted\x94 \x9F", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC5\xB8"},
        {"\x81\xFF", "\xC2\x81\xC3\xBF"},
        {"already UTF-8: \xC2\xB5 \xE2\x82\xAC", "already UTF-8: \xC2\xB5 \xE2\x82\xAC"},
        {"half a letter \xC2", "half a letter \xC3\x82"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(LasTextToUtf8(c.text, std::strlen(c.text)), c.utf8) << c.text;
}

// What each data line of a file with one line per depth gives, for every
// column: a value, or none ("-" below) where the field is not wholly a
// number; and what is passed over or cut.
constexpr double kNone = -123456.5;

// A data section for one reading without wrap. It holds the delimiter, the column count, the
// expected records (kNone where no value), and the expected counts of lines passed over and of
// long lines.
struct LineCase {
    const char* name;
    int delimiter;
    int columns;  // the depth included
    std::string data;
    std::vector<std::vector<double>> records;
    int wrong, longLines;
};

// Every column of a data section read through the data-line reader.
std::vector<std::vector<double>> ReadColumns(const std::string& path, ULONGLONG pos, int delimiter, BOOL wrap,
                                             int columns, CLasDataLines& data) {
    // BeginImport is called once per import. Then each column gets its own pass with a new reader,
    // moved to pos, and BeginPass. Row r of every pass lands in row r of out.
    std::vector<std::vector<double>> out;
    data.BeginImport(columns, delimiter, wrap);
    for (int c = 1; c <= columns; ++c) {
        CLasLineReader file;
        EXPECT_TRUE(file.Open(path.c_str()));
        file.Seek(pos);
        data.BeginPass();
        double depth, value;
        BOOL bValue;
        size_t r = 0;
        // Next gives one record's depth and column c's value, with bValue false for a gap. It
        // returns false at the end of the data.
        while (data.Next(file, c, depth, bValue, value)) {
            // A new row starts with kNone in every column.
            if (out.size() <= r) out.push_back(std::vector<double>(static_cast<size_t>(columns), kNone));
            out[r][0] = depth;
            // Column c goes to index c - 1. For c = 1 that overwrites the depth with the first
            // column's own value.
            out[r][static_cast<size_t>(c - 1)] = bValue ? value : kNone;
            ++r;
        }
    }
    return out;
}

// Data-line rules, one line per depth. A date, a time or a word is a gap that moves no other
// value. Numbers run together are split at a minus only in a short line and only when every part
// keeps its decimal point. A split that gives too many values passes the line over. Long lines
// keep their leading values and are counted. Commas are never split at a minus, and NUL bytes
// count as blanks.
TEST_F(LasReaderTest, DataLineRules) {
    const double X = kNone;
    const LineCase cases[] = {
        {"a date, a time and a word are no values and move none", LAS_DLM_SPACE, 5,
         "100 2020-01-01 5 12:30:00 7\n101 20-1-2 6 W12-3 8\n102 01-Jan-20 7 1.5- 9\n",
         {{100, X, 5, X, 7}, {101, X, 6, X, 8}, {102, X, 7, X, 9}}, 0, 0},
        {"numbers run together in a short line are split", LAS_DLM_SPACE, 3,
         "1001 7.330-19508.961\n1002 7.0-1.5E-03\n1003.5-2.25 7.5\n",
         {{1001, 7.330, -19508.961}, {1002, 7.0, -1.5E-03}, {1003.5, -2.25, 7.5}}, 0, 0},
        {"a part without its decimal point is no value of a fixed-width column", LAS_DLM_SPACE, 3,
         "1001 7.-1\n1002 1e5-3\n1003 -1.5E-03-2\n1004 5 6\n", {{1004, 5, 6}}, 3, 0},
        {"a split that gives more values than curves passes the line over", LAS_DLM_SPACE, 3,
         "100 2020-01-01\n101 1-2-3\n102 1.5-\n103 5 6\n", {{103, 5, 6}}, 3, 0},
        {"a date never splits into numbers, even when the count would fit", LAS_DLM_SPACE, 4,
         "100 2021-03-17\n  24.0002020-01-2417777.82\n101 2021-03-18 5 6\n", {{101, X, 5, 6}}, 2, 0},
        {"a separator that ends the line adds no value", LAS_DLM_COMMA, 3, "1,5,7,\n2,6,8,9\n3,,\n",
         {{1, 5, 7}, {2, 6, 8}, {3, X, X}}, 0, 1},
        {"a long line without a depth counts once, as no depth", LAS_DLM_SPACE, 2, "x 1 2\n1 5\n", {{1, 5}}, 0, 0},
        {"a long line keeps its leading values when nothing was split", LAS_DLM_SPACE, 3,
         "1002 2.7 3 99\n1003 2.8 3-4 5\n", {{1002, 2.7, 3}, {1003, 2.8, X}}, 0, 2},
        {"what is not a number", LAS_DLM_SPACE, 11, "100 +-3 .5 5. inf nan 0x10 1.0e 1,5 - -.5e+1\n",
         {{100, X, .5, 5, X, X, X, X, X, X, -5}}, 0, 0},
        {"commas: fields are never split at a minus", LAS_DLM_COMMA, 3,
         "1,5,7\n1000, 1.5-2.5 ,3\n1001,1.5-2.5\n1002,,7\n 1003 , 8 , 1,5\n",
         {{1, 5, 7}, {1000, X, 3}, {1002, X, 7}, {1003, 8, 1}}, 1, 1},
        {"tabs: an empty field is a field", LAS_DLM_TAB, 3, "1000\t5\t\n1001\t\t6\n1002 7\t8\n",
         {{1000, 5, X}, {1001, X, 6}}, 1, 0},
        {"NUL bytes are blanks", LAS_DLM_SPACE, 3, std::string("1000 5 6") + std::string(3, '\0') + "\n1001" + std::string(1, '\0') + "7 8\n",
         {{1000, 5, 6}, {1001, 7, 8}}, 0, 0},
        {"white space alone and comments are no data lines", LAS_DLM_SPACE, 2, "\n  \t\n# 1 2\n1 2\n", {{1, 2}}, 0, 0},
    };
    // Each case is written alone, with no header, and read from offset 0 without wrap.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("d.las", c.data);
        CLasDataLines data;
        // Besides the values, the number of lines passed over and of long lines must match.
        EXPECT_EQ(ReadColumns(path, 0, c.delimiter, FALSE, c.columns, data), c.records);
        EXPECT_EQ(data.WrongCount(), c.wrong);
        EXPECT_EQ(data.LongLines(), c.longLines);
    }
}

// Wrapped records are read by count: the depth, then one value per curve,
// across as many lines as it takes.
TEST_F(LasReaderTest, WrappedRecordRules) {
    // Wrapped records are read by count. A record that is cut short, has a value too many or
    // breaks the first record's layout is passed over and counted, and the reading resumes at the
    // next line of one value.
    const double X = kNone;
    const LineCase cases[] = {
        {"a line of one value inside a record", LAS_DLM_SPACE, 4,
         "100\n1\n2 3\n101\n4\n5 6\n102\n7\n8 9\n103\n10\n11 12\n",
         {{100, 1, 2, 3}, {101, 4, 5, 6}, {102, 7, 8, 9}, {103, 10, 11, 12}}, 0, 0},
        {"one value per line", LAS_DLM_SPACE, 3, "100\n1\n2\n101\n3\n4\n", {{100, 1, 2}, {101, 3, 4}}, 0, 0},
        {"the depth line holds values too", LAS_DLM_SPACE, 4, "100 1\n2 3\n101 4\n5 6\n102 7\n8 9\n",
         {{100, 1, 2, 3}, {101, 4, 5, 6}, {102, 7, 8, 9}}, 0, 0},
        {"the last record cut short by the end", LAS_DLM_SPACE, 4, "100\n1 2 3\n101\n4 5\n", {{100, 1, 2, 3}}, 1, 0},
        {"a value too many: read on at the next line of one value", LAS_DLM_SPACE, 4,
         "100\n1 2 3 9\n101\n4 5 6\n", {{101, 4, 5, 6}}, 1, 0},
        {"a date is one field", LAS_DLM_SPACE, 4, "100\n2020-01-01 2 3\n101\n2020-01-02 5 6\n",
         {{100, X, 2, 3}, {101, X, 5, 6}}, 0, 0},
        {"a record that breaks the first record's layout is passed over", LAS_DLM_SPACE, 4,
         "100\n2020-01-01\n5 6\n101\n2020-01-02\n6 7\n102\n1 2 3\n103\n2020-01-03\n7 8\n",
         {{100, X, 5, 6}, {101, X, 6, 7}, {103, X, 7, 8}}, 1, 0},
        {"run-together numbers split when only that starts the next record", LAS_DLM_SPACE, 4,
         "1000\n 1.0 2.5-3.5\n1001\n 4.5-5.0 6.0\n", {{1000, 1, 2.5, -3.5}, {1001, 4.5, -5, 6}}, 0, 0},
        {"either reading could end the record: passed over", LAS_DLM_SPACE, 4,
         "1000\n 1.0 2.0-3.0\n1001\n1002\n 4.0 5.0 6.0\n1003\n 7.0 8.0 9.0\n",
         {{1002, 4, 5, 6}, {1003, 7, 8, 9}}, 2, 0},
        {"a value dropped from the first record: the next record is read", LAS_DLM_SPACE, 4,
         "1000\n 1 2\n1001\n 4 5 6\n", {{1001, 4, 5, 6}}, 1, 0},
        {"commas across lines", LAS_DLM_COMMA, 4, "100,1\n2,3\n101,4\n5,6\n", {{100, 1, 2, 3}, {101, 4, 5, 6}}, 0, 0},
    };
    // The same reading as above, with wrap on.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("w.las", c.data);
        CLasDataLines data;
        EXPECT_EQ(ReadColumns(path, 0, c.delimiter, TRUE, c.columns, data), c.records);
        EXPECT_EQ(data.WrongCount(), c.wrong);
    }
}

// One reading gives every value of a record: the same values as a reading
// of each column alone, with run-together, short and long lines among them.
TEST_F(LasReaderTest, OneReadingGivesEveryColumn) {
    // 300 lines with 4 columns. When i % 7 == 0 the value runs into -5.5, when i % 11 == 0 the "
    // 9" is dropped, and when i % 13 == 0 an extra " 4" is added. For example, i = 0 gives "1000
    // 0.5-5.5 4" and i = 1 gives "1001 1 -5 9".
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::to_string(1000 + i) + " " + std::to_string(i) + (i % 7 == 0 ? ".5-5.5" : " -5") +
                (i % 11 == 0 ? "" : " 9") + (i % 13 == 0 ? " 4" : "") + "\n";
    const std::string path = Write("k.las", text);
    CLasDataLines each;
    // The column-by-column reading is the reference.
    const auto byColumn = ReadColumns(path, 0, LAS_DLM_SPACE, FALSE, 4, each);
    CLasDataLines all;
    // The same BeginImport and BeginPass order as ReadColumns, then NextRecord gives a whole
    // record per call.
    all.BeginImport(4, LAS_DLM_SPACE, FALSE);
    all.BeginPass();
    CLasLineReader file;
    ASSERT_TRUE(file.Open(path.c_str()));
    std::vector<std::vector<double>> together;
    while (all.NextRecord(file)) {
        // Depth stands in column 1, and GetValue gives columns 2 to 4, with kNone for a gap.
        std::vector<double> row{all.Depth()};
        for (int c = 2; c <= 4; ++c) {
            double v;
            row.push_back(all.GetValue(c, v) ? v : kNone);
        }
        together.push_back(row);
    }
    // The rows must match, and so must the counts of lines passed over and of long lines.
    EXPECT_EQ(together, byColumn);
    EXPECT_EQ(all.WrongCount(), each.WrongCount());
    EXPECT_EQ(all.LongLines(), each.LongLines());
    // More than 250 of the 300 lines must give a record, so two empty results cannot pass the
    // comparison.
    EXPECT_GT(together.size(), 250u);
}

// A bad wrapped record costs that record only, and each is counted once:
// the reading goes on at the next line that holds one value.
TEST_F(LasReaderTest, WrappedRecordsResynchroniseAtTheNextDepth) {
    // The points of curve A and the number of records passed over.
    struct Case {
        const char* name;
        const char* data;
        Points a;
        int wrong;
    } cases[] = {
        {"the last value alone on its line", "1000\n 1 2\n 3\n1001\n 4 5\n 6\n", {{1000, 1}, {1001, 4}}, 0},
        {"one value too many", "1000\n 1 2 3 9\n1001\n 4 5 6\n", {{1001, 4}}, 1},
        {"values before any depth", " 7 8 9 9 9\n 9 9\n1000\n 1 2 3\n", {{1000, 1}}, 1},
        {"a layout that changes: the record before the change goes too", "1000 1 2 3\n1001\n 4 5 6\n",
         {{1001, 4}}, 1},
        {"cut short by the next section", "1000\n 1 2 3\n1001\n 4 5\n~Other\n6\n", {{1000, 1}}, 1},
        {"run-together numbers", "1000\n 1.0 2.0-3.0\n1001\n 4.5-5.0 6.0\n", {{1000, 1}, {1001, 4.5}}, 0},
    };
    // Three curves with wrap on. After the read, WrongCount is taken from the dialog's
    // m_dataLines.
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        ASSERT_TRUE(OpenLas(dlg, Write("w.las", MakeLas({"A.X :", "B.X :", "C.X :"}, c.data, "WRAP. YES :\n"))));
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, 1, curve)) << c.name;
        EXPECT_EQ(PointsOf(curve), c.a) << c.name;
        EXPECT_EQ(dlg.m_dataLines.WrongCount(), c.wrong) << c.name;
    }
}

// What a damaged wrapped record costs and how it is counted: records of one
// line each stand on their own, and lines passed over before any record
// gave the layout are counted as the records of the layout that follows.
TEST_F(LasReaderTest, WrappedRecordsPassedOverAreCountedByTheLayout) {
    // The points of curve B and the wrong count. curves defaults to 3, and the last case uses 4.
    struct Case {
        const char* name;
        const char* data;
        Points b;
        int wrong;
        int curves = 3;  // after the depth
    } cases[] = {
        {"the first record lost with the next one's depth line",
         "1000\n10:00:00\n1\n2\n10:00:01\n3\n4\n1002\n10:00:02\n5\n6\n1003\n10:00:03\n7\n8\n",
         {{1002, 5}, {1003, 7}}, 2},
        {"the first record kept when the next one lacks its last value",
         "1000\n10:00:00\n1\n2\n1001\n10:00:01\n3\n1002\n10:00:02\n5\n6\n1003\n10:00:03\n7\n8\n",
         {{1000, 1}, {1002, 5}, {1003, 7}}, 1},
        {"one line per record, the second short: the first, which gives the layout, goes too",
         "1000 1 2 3\n1001 4 5\n1002 7 8 9\n1003 10 11 12\n", {{1002, 8}, {1003, 11}}, 2},
        {"one line per record, a value too many", "1000 1 2 3\n1001 4 5 6\n1002 7 8 9 9\n1003 10 11 12\n",
         {{1000, 2}, {1001, 5}, {1003, 11}}, 1},
        {"one line per record, a value short", "1000 1 2 3\n1001 4 5 6\n1002 7 8\n1003 10 11 12\n",
         {{1000, 2}, {1001, 5}, {1003, 11}}, 1},
        {"one line per record, the last with a value too many", "1000 1 2 3\n1001 4 5 6\n1002 7 8 9\n1003 10 11 12 13\n",
         {{1000, 2}, {1001, 5}, {1002, 8}}, 1},
        // Lines of 1, 1, 2 and 1 values: a record short of its last line
        // would take the next depth for its last value.
        {"a record short of a last line like its first", "1000\n1\n2 3\n4\n1001\n5\n6 7\n1002\n9\n10 11\n12\n"
         "1003\n13\n14 15\n16\n", {{1000, 2}, {1002, 10}, {1003, 14}}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLasImportDlg dlg;
        // The curve list is cut to the case's count.
        std::vector<std::string> curves{"A.X :", "B.X :", "C.X :", "D.X :"};
        curves.resize(static_cast<size_t>(c.curves));
        // STRT 1000 and STOP 1003 make the interval cover every record in the data.
        ASSERT_TRUE(OpenLas(dlg, Write("w.las", MakeLas(curves, c.data, "WRAP. YES :\n", "-999.25", "1000", "1003"))));
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, 2, curve));
        EXPECT_EQ(PointsOf(curve), c.b);
        EXPECT_EQ(dlg.m_dataLines.WrongCount(), c.wrong);
    }
}

// A wrapped record with a value or a whole line missing, in each layout:
// that record (and at most its neighbour) is passed over and counted, every
// other record keeps its own values.
TEST_F(LasReaderTest, AWrappedRecordMissingAValueOrALineCostsThatRecord) {
    // The number of fields on each line of a record, the depth included. Every layout holds four
    // fields.
    struct Layout {
        const char* name;
        std::vector<int> fields;  // per line of a record, the depth included
    } layouts[] = {
        {"the depth alone", {1, 3}}, {"the depth with values", {2, 2}}, {"one value per line", {1, 1, 1, 1}},
        {"several lines", {1, 1, 2}},
    };
    for (const Layout& l : layouts) {
        // Pass 0 drops record 1003's last value, and pass 1 drops its last line.
        for (int missing = 0; missing < 2; ++missing) {  // a value, then a whole line
            SCOPED_TRACE(std::string(l.name) + (missing ? ", a line missing" : ", a value missing"));
            std::string data;
            // Eight records, 1000 to 1007. The value of curve c in record r is r * 10 + c + 0.5,
            // so record 2, curve 3 holds 23.5, and a value read from a neighbour record cannot
            // match.
            for (int r = 0; r < 8; ++r) {
                std::vector<std::string> fields{std::to_string(1000 + r)};
                for (int c = 1; c <= 3; ++c) fields.push_back(std::to_string(r * 10 + c) + ".5");
                // f runs over the record's fields across its lines.
                size_t f = 0;
                for (size_t line = 0; line < l.fields.size(); ++line) {
                    std::string text;
                    for (int k = 0; k < l.fields[line]; ++k, ++f) {
                        // Record 1003 loses its last value, or its last line.
                        if (r == 3 && f == fields.size() - 1 && !missing) continue;
                        text += (text.empty() ? "" : " ") + fields[f];
                    }
                    // The whole last line of record 1003 is left out. In the "depth alone" layout
                    // that is all three of its values.
                    if (r == 3 && missing && line == l.fields.size() - 1) continue;
                    data += text + "\n";
                }
            }
            CLasImportDlg dlg;
            // STRT 1000 and STOP 1007 cover all eight records.
            ASSERT_TRUE(OpenLas(dlg, Write("w.las", MakeLas({"A.X :", "B.X :", "C.X :"}, data, "WRAP. YES :\n",
                                                             "-999.25", "1000", "1007"))));
            std::set<double> depths;
            for (int item = 1; item <= 3; ++item) {
                CXYBinary curve;
                ASSERT_TRUE(ReadAll(dlg, item, curve));
                // Each point is checked against its own record's formula, and its depth is
                // collected.
                for (const auto& p : PointsOf(curve)) {
                    const int r = static_cast<int>(p.first) - 1000;
                    EXPECT_EQ(p.second, r * 10 + item + 0.5) << "at " << p.first;
                    depths.insert(p.first);
                }
            }
            // Record 1003 is never read. At most one neighbour goes with it, and the wrong count
            // equals the records lost: six depths found means two.
            EXPECT_EQ(depths.count(1003), 0u);
            EXPECT_GE(depths.size(), 6u);  // at most the neighbour goes too
            EXPECT_EQ(dlg.m_dataLines.WrongCount(), 8 - static_cast<int>(depths.size()));
        }
    }
}

// --- the interval and the range ------------------------------------------------------

TEST_F(LasReaderTest, IntervalFollowsTheDirectionOfTheDepths) {
    // The ascending data ends with a lower depth, 1200, after 2100. The descending data runs down
    // steadily.
    const std::string ascending = "900 1\n1000 2\n1500 3\n2000 4\n2100 5\n1200 6\n";
    const std::string descending = "2100 1\n2000 2\n1500 3\n1000 4\n900 5\n";
    // The interval as the user typed it, and the points in file order that fall within it.
    struct Case {
        const char* name;
        std::string data;
        double from, to;
        Points points;
    } cases[] = {
        {"ascending, typed upwards", ascending, 1000, 2000, {{1000, 2}, {1500, 3}, {2000, 4}}},
        {"ascending, typed downwards", ascending, 2000, 1000, {{1000, 2}, {1500, 3}, {2000, 4}}},
        {"descending, typed downwards", descending, 2000, 1000, {{2000, 2}, {1500, 3}, {1000, 4}}},
        {"descending, typed upwards", descending, 1000, 2000, {{2000, 2}, {1500, 3}, {1000, 4}}},
        {"first depth beyond the far end", ascending, 300, 800, {}},
        {"single depth", ascending, 1500, 1500, {{1500, 3}}},
        {"a depth spike costs its line only", "1000 1\n1001 2\n99999 3\n1003 4\n1004 5\n", 1000, 1004,
         {{1000, 1}, {1001, 2}, {1003, 4}, {1004, 5}}},
        {"a depth out of order costs its line only", "1000 1\n1003.5 2\n1002 3\n1003 4\n1004 5\n", 1000, 1004,
         {{1000, 1}, {1002, 3}, {1003, 4}, {1004, 5}}},
        {"the direction comes from the whole file, not its first two depths", "1000 1\n999.5 2\n1001 3\n1002 4\n",
         999, 1002, {{1000, 1}, {1001, 3}, {1002, 4}}},
        {"descending with a spike", "1004 1\n1003 2\n1 3\n1001 4\n1000 5\n", 1004, 1000,
         {{1004, 1}, {1003, 2}, {1001, 4}, {1000, 5}}},
    };
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        ASSERT_TRUE(OpenLas(dlg, Write("i.las", MakeLas({"V.X :"}, c.data))));
        // Setting the interval after OpenLas replaces the one taken from the file. The points keep
        // the file's order whichever end is typed first.
        dlg.m_dFrom = c.from;
        dlg.m_dTo = c.to;
        CXYBinary curve;
        // Column 2 is curve V. The depth spike 99999, the out-of-order 1003.5 and the 999.5
        // against the file's direction each cost their line only.
        ASSERT_TRUE(dlg.ReadCurvePoints(2, curve)) << c.name;
        EXPECT_EQ(PointsOf(curve), c.points) << c.name;
    }
}

// m_nMinValue and m_nMaxValue are whole numbers cut toward zero, so 30.2 gives 30 and -5.9 gives
// -5. Nulls stay out of the range, except that a null first value leaves 0 in it. ±1E300 clamp to
// INT_MIN and INT_MAX, and no value at all gives -9999 for both.
TEST_F(LasReaderTest, GapsDepthsAndRange) {
    struct Case {
        const char* name;
        std::string data;
        Points points;
        int min, max;
    } cases[] = {
        {"whole-number range without NULLs", "1 12.7\n2 -999.25\n3 30.2\n4 -5.9\n",
         {{1, 12.7}, {2, -999.25}, {3, 30.2}, {4, -5.9}}, -5, 30},
        {"first value NULL keeps 0 in the range", "1 -999.25\n2 12.7\n", {{1, -999.25}, {2, 12.7}}, 0, 12},
        {"a line short of a value gives no point", "1 5\n2\n3 7 8\n", {{1, 5}, {3, 7}}, 5, 7},
        {"a text value is a gap", "1 5\n2 ***\n3 7\n", {{1, 5}, {2, -999.25}, {3, 7}}, 5, 7},
        {"a real -1.0 is a value", "1 -1.0\n2 3\n", {{1, -1.0}, {2, 3}}, -1, 3},
        {"lines without a depth give no point", "\n# note\nabc 5\n1 5\n *** 6\n2 6\n", {{1, 5}, {2, 6}}, 5, 6},
        {"exponents read as their value", "1 1.5E+03\n2 2.5e-4\n", {{1, 1500}, {2, 0.00025}}, 0, 1500},
        {"values beyond an int are clamped", "1 1E300\n2 -1E300\n", {{1, 1e300}, {2, -1e300}}, INT_MIN, INT_MAX},
        {"no value at all", "", {}, -9999, -9999},
    };
    // Each case reads its single curve in a fresh dialog and checks the points and both ends of
    // the range.
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        ASSERT_TRUE(OpenLas(dlg, Write("g.las", MakeLas({"V.X :"}, c.data))));
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, 1, curve)) << c.name;
        EXPECT_EQ(PointsOf(curve), c.points) << c.name;
        EXPECT_EQ(dlg.m_nMinValue, c.min) << c.name;
        EXPECT_EQ(dlg.m_nMaxValue, c.max) << c.name;
    }
}

// --- files that are broken, huge or change -------------------------------------------

TEST_F(LasReaderTest, BrokenFilesAreReadOrRefusedWithoutHarm) {
    // 70000 bytes that are no text.
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    // 10 << 20 is 10,485,760 bytes on one line after "~V", with no line end.
    std::string longHeader = "~V" + std::string(10 << 20, 'x');  // one 10 MB line, no line end
    // 10 MB of blanks between 5 and 6 make a long line. It keeps its leading values, giving 1000
    // 5, and 1001 7 is read after it.
    std::string longData = MakeLas({"V.X :"}, "1000 5" + std::string(10 << 20, ' ') + "6\n1001 7\n");
    struct Case {
        const char* name;
        std::string content;
        BOOL ok;
        Points points;  // of the first curve after DEPT, when read
    } cases[] = {
        {"binary bytes", binary, FALSE, {}},
        {"one 10 MB line", longHeader, FALSE, {}},
        {"a 10 MB data line", longData, TRUE, {{1000, 5}, {1001, 7}}},
        {"text in the data section", MakeLas({"V.X :"}, "DEPTH VALUE\n1000 5\nnot a number at all\n"), TRUE,
         {{1000, 5}}},
        {"ends in the middle of a line", MakeLas({"V.X :"}, "1000 5\n1001 6\n1002 7."), TRUE,
         {{1000, 5}, {1001, 6}, {1002, 7}}},
        {"ends in the middle of a number", MakeLas({"V.X :"}, "1000 5\n1001 6E"), TRUE, {{1000, 5}, {1001, -999.25}}},
    };
    // A file that is read must give the listed points, and a refused one must name why.
    for (const Case& c : cases) {
        CLasImportDlg dlg;
        bool read = OpenLas(dlg, Write("b.las", c.content));
        // c.ok is a BOOL, so it is turned into bool before comparing with read.
        EXPECT_EQ(read, c.ok != FALSE) << c.name;
        if (!read) {
            EXPECT_FALSE(dlg.m_strScanError.IsEmpty()) << c.name;
            continue;
        }
        CXYBinary curve;
        ASSERT_TRUE(ReadAll(dlg, 1, curve)) << c.name;
        EXPECT_EQ(PointsOf(curve), c.points) << c.name;
    }
}

// A Ctrl-Z byte (1A) ends the file's text when only white space follows
// it; with text after it, it reads as a blank and nothing after it is lost.
// Every reading after a seek agrees, and so does the check's line count.
TEST_F(LasReaderTest, ACtrlZEndsTheTextOnlyWhenNothingFollows) {
    // 300000 blanks, more than the reader reads at once.
    const std::string far(300000, ' ');  // past the reader's chunk
    struct Case {
        const char* name;
        std::string text;
        // The lines read from the start, followed by those read after Seek(4), which is the start
        // of "two". The mark reads as a blank, so "two\x1A three" gives "two  three".
        std::vector<std::string> lines;  // read from the start, then again from the second line
    } cases[] = {
        {"text after the mark", "one\ntwo\x1A three\nfour\n", {"one", "two  three", "four", "two  three", "four"}},
        {"white space alone after it", std::string("one\ntwo\x1A \r\n\x1A\0\n", 15), {"one", "two", "two"}},
        {"text far after it", "one\ntwo\x1A" + far + "\nfour\n", {"one", "two " + far, "four", "two " + far, "four"}},
        {"white space far after it", "one\ntwo\x1A" + far + "\n\x1A", {"one", "two", "two"}},
    };
    for (const Case& c : cases) {
        CLasLineReader file;
        ASSERT_TRUE(file.Open(Write("z.las", c.text).c_str()));
        std::string line;
        std::vector<std::string> lines;
        // Two passes: read to the end, move back to the second line, and read again.
        for (int pass = 0; pass < 2; ++pass) {
            while (file.ReadLine(line)) lines.push_back(line);
            // Offset 4 is the first byte after "one\n".
            file.Seek(4);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }

    CLasImportDlg dlg;
    // The marks have "1002 7" after them, so they read as blanks. ~A, 1000, 1001, 1002 and ~Other
    // are five lines, and 1002 is read.
    ASSERT_TRUE(OpenLas(dlg, Write("zz.las", MakeLas({"V.X :"}, "1000 5\n1001 6\x1A\x1A\n1002 7\n~Other\n"))));
    EXPECT_EQ(dlg.m_nLineCount, dlg.m_nAsciiLine + 5);
    CXYBinary curve;
    ASSERT_TRUE(ReadAll(dlg, 1, curve));
    EXPECT_EQ(PointsOf(curve), (Points{{1000, 5}, {1001, 6}, {1002, 7}}));
    // Only a line end follows the marks here, so the text ends with 1001, and ~A, 1000 and 1001
    // are three lines. The dialog is reused.
    ASSERT_TRUE(OpenLas(dlg, Write("zz.las", MakeLas({"V.X :"}, "1000 5\n1001 6\x1A\x1A\n"))));
    EXPECT_EQ(dlg.m_nLineCount, dlg.m_nAsciiLine + 3);
}

// Which section line starts the curve section, by the file's version.
TEST(LasSectionLine, CurveSectionByVersion) {
    // Before version 3, any "~C" section counts as the curve section, ~Core_Definition included.
    // At 3.0 only "~C", "~C |" and "~Curve" count, and ~Core_ and "~Cu" do not. Version 0.0 reads
    // "~Curve" as the curve section.
    struct Case {
        const char* line;
        double version;
        BOOL curve;
    } cases[] = {
        {"~Curve Information", 2.0, TRUE},  {"~Core_Definition", 2.0, TRUE}, {"~C", 1.2, TRUE},
        {"~Curve", 3.0, TRUE},              {"  ~CURVE INFORMATION", 3.0, TRUE}, {"~C", 3.0, TRUE},
        {"~C | Definition", 3.0, TRUE},     {"~Core_Definition", 3.0, FALSE}, {"~Core_Data | Core_Definition", 3.0, FALSE},
        {"~Cu", 3.0, FALSE},                {"~Well", 3.0, FALSE},           {"~Curve", 0.0, TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLasCurveSection(c.line, std::strlen(c.line), c.version), c.curve) << c.line << " " << c.version;
}

// The same file with every LF turned into CR must give the same line count, the same ~A line and
// the same two points per curve.
TEST_F(LasReaderTest, CrOnlyLineEndsReadLikeAnyOther) {
    std::string unix = MakeLas({"V.X :", "W.Y :"}, "1000 1 2\n1001 3 4\n");
    std::string mac = unix;
    for (char& ch : mac)
        if (ch == '\n') ch = '\r';
    CLasImportDlg a, b;
    ASSERT_TRUE(OpenLas(a, Write("unix.las", unix)));
    ASSERT_TRUE(OpenLas(b, Write("mac.las", mac)));
    EXPECT_EQ(a.m_nLineCount, b.m_nLineCount);
    EXPECT_EQ(a.m_nAsciiLine, b.m_nAsciiLine);
    for (int item = 1; item <= 2; ++item) {
        CXYBinary ca, cb;
        ASSERT_TRUE(ReadAll(a, item, ca));
        ASSERT_TRUE(ReadAll(b, item, cb));
        EXPECT_EQ(PointsOf(ca), PointsOf(cb));
        EXPECT_EQ(ca.GetCount(), 2);
    }
}

// The file is set to 4 GiB plus 10 bytes. resize_file extends it without writing data, and the
// test fails when the folder cannot hold such a file.
TEST_F(LasReaderTest, FilesOver4GiBAreRefused) {
    std::string path = Write("huge.las", MakeLas({"V.X :"}, "1000 5\n"));
    std::error_code ec;
    std::filesystem::resize_file(path, (4ull << 30) + 10, ec);
    ASSERT_FALSE(ec) << "the test folder cannot hold a sparse file: " << ec.message();
    CLasImportDlg dlg;
    // The size alone refuses the file, with its own message.
    EXPECT_FALSE(dlg.ScanLasSections(path.c_str()));
    EXPECT_EQ(dlg.m_strScanError, "The LAS file is larger than 4 GB and cannot be read.");
}

// One data line one byte longer than kMaxLineLength makes the scan fail with the memory message.
TEST_F(LasReaderTest, ALineTooLongForMemoryIsAClearRefusal) {
    std::string content = "~V\n~W\n~C\n~A\n" + std::string(CLasLineReader::kMaxLineLength + 1, '7') + "\n";
    CLasImportDlg dlg;
    EXPECT_FALSE(dlg.ScanLasSections(Write("long.las", content).c_str()));
    EXPECT_EQ(dlg.m_strScanError, "Not enough memory to read the LAS file: a line of it is too long.");
}

// The file is changed after OpenLas and before the read. The read must then fail, with one box
// under the caption "LAS File Error".
TEST_F(LasReaderTest, AFileThatChangedOrVanishedIsNotRead) {
    struct Case {
        const char* name;
        // Changes the file at the given path.
        std::function<void(const std::string&)> change;
        const char* message;
    } cases[] = {
        {"grew", [](const std::string& p) { std::ofstream(p, std::ios::app) << "1002 9\n"; },
         "The LAS file has changed since it was opened. Open it again to import it."},
        {"same size, touched",
         [](const std::string& p) {
             // The size stays the same and the write time moves 3 seconds on, so the time alone
             // must show that the file changed.
             auto t = std::filesystem::last_write_time(p);
             std::filesystem::last_write_time(p, t + std::chrono::seconds(3));
         },
         "The LAS file has changed since it was opened. Open it again to import it."},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); },
         "The LAS file cannot be read: "},
    };
    for (const Case& c : cases) {
        // Installed again for each case, since the check below expects one box from this case
        // alone.
        uitest::Install();
        CLasImportDlg dlg;
        std::string path = Write("c.las", MakeLas({"V.X :"}, "1000 5\n1001 6\n"));
        ASSERT_TRUE(OpenLas(dlg, path));
        c.change(path);
        CXYBinary curve;
        EXPECT_FALSE(ReadAll(dlg, 1, curve)) << c.name;
        ASSERT_EQ(uitest::MessageBoxes().size(), 1u) << c.name;
        // Only the start of the text is compared, because after a removal the message goes on with
        // the reason.
        EXPECT_EQ(uitest::MessageBoxes()[0].text.Left(static_cast<int>(std::strlen(c.message))), c.message) << c.name;
        EXPECT_EQ(uitest::MessageBoxes()[0].caption, "LAS File Error");
    }
}

}  // namespace
