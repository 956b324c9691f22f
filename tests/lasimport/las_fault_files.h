// Small LAS files as logging contractors and other programs write them, each
// with one trait that once put values into the wrong curve or at the wrong
// depth, with what the curve RHOB must give. The reader, the import road and
// the mutation loop all use them.
#pragma once
#include <string>
#include <vector>

#include "las_test_util.h"

namespace lastest {

// Each entry pairs a file's text with the outcome expected of it. A non-null refusal means the
// file is refused, and then version is 0, unit is empty and rhob holds no point, as in the UTF-16
// entry.
struct LasFaultFile {
    const char* name;
    std::string content;
    const char* refusal;  // the check's message when the file is refused, else nullptr
    // The LAS version the file declares: 2.0 for the files built with MakeLas, 3.0 for those whose
    // ~Version section says VERS. 3.0.
    double version;
    // Expected after text conversion. In the Windows-1252 entry the unit's single byte 0xB5 in the
    // file is expected back as the two bytes 0xC2 0xB5, its UTF-8 form.
    const char* unit;     // RHOB's unit as shown and stored
    // May be empty when no line is imported. A value that is not a number comes back as the file's
    // NULL value, as "***" at depth 103 gives -999.25.
    Points rhob;          // RHOB's points over the file's STRT..STOP interval
    // What the import's end message adds after its first line.
    const char* notes;
};

// The same text as UTF-16 (little-endian, with its byte-order mark).
inline std::string Utf16(const std::string& text) {
    // The bytes FF FE come first, so a reader sees little-endian UTF-16 before any text.
    std::string out = "\xFF\xFE";
    // Each byte becomes one 16-bit unit with a zero high byte. That matches UTF-16 only for bytes
    // below 0x80, which is all that a byte-order check needs.
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Builds a fresh vector on each call, so a caller may change its copy freely.
inline std::vector<LasFaultFile> LasFaultFiles() {
    // The curve line most entries share; its unit K/M3 is the one they expect stored.
    const char* rhob = "RHOB.K/M3 : BULK DENSITY";
    return {
        {"sections after the data section",
         MakeLas({rhob}, "1000 2.5\n1001 2.6\n~Tops_Definition\nTOPS. : TOP NAME\nTDEP.M : TOP DEPTH\n"
                         "~Tops_Data | Tops_Definition\nLEDUC 1500\n1500 7\n"),
         nullptr, 2.0, "K/M3", {{1000, 2.5}, {1001, 2.6}}, ""},
        {"LAS 3.0 with several data sections",
         "~Version\nVERS. 3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0\nWRAP. NO :\nDLM . COMMA :\n"
         "~Well\nSTRT.M 1000 :\nSTOP.M 2000 :\nNULL. -999.25 :\n~Curve\nDEPT.M :\nRHOB.K/M3 :\n"
         "~ASCII\n1000,2.5\n1001,2.6\n"
         "~Core_Definition\nCORET.M :\nCOREB.M :\n~Core_Data[1] | Core_Definition\n1500,1600\n"
         "~Log_Definition[2]\nDEPT.M :\nRHOB.K/M3 :\n~Log_Data[2] | Log_Definition[2]\n1700,9.9\n",
         nullptr, 3.0, "K/M3", {{1000, 2.5}, {1001, 2.6}},
         "\nThe file holds 1 more data section after the first, which was not read."},
        {"LAS 3.0 with two curve and data section pairs",
         "~Version\nVERS. 3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0\nWRAP. NO :\n"
         "~Well\nSTRT.M 1000 :\nSTOP.M 2000 :\nNULL. -999.25 :\n~Curve\nDEPT.M :\nRHOB.K/M3 :\n"
         "~Ascii\n1000 2.5\n1001 2.6\n~Curve\nDEPT.M :\nRHOB.K/M3 :\n~Ascii\n1500 3.5\n",
         nullptr, 3.0, "K/M3", {{1000, 2.5}, {1001, 2.6}},
         "\nThe file holds 1 more data section after the first, which was not read."},
        {"numbers run together by their minus",
         MakeLas({"X.U : OTHER", rhob}, "1000 1 2.5\n1001 7.330-19508.961\n1002 3 2.7E-03\n"), nullptr, 2.0,
         "K/M3", {{1000, 2.5}, {1001, -19508.961}, {1002, 2.7E-03}}, ""},
        {"lines short of a value or with one too many",
         MakeLas({rhob, "X.U : OTHER"}, "1000 2.5 1\n1001 3\n1002 2.7 3 99\n1003 2.8\n"), nullptr, 2.0, "K/M3",
         {{1000, 2.5}, {1002, 2.7}},
         "\n2 data lines had the wrong number of values and were not imported."
         "\n1 data line had more values than curves, and only its first 3 were imported."},
        {"a wrapped record with a value too many",
         MakeLas({rhob, "X.U : OTHER", "Y.U : OTHER"}, "1000\n 2.5 1 2\n1001\n 2.6 1 2 9\n1002\n 2.7 1 2\n",
                 "WRAP. YES : MULTIPLE LINES PER DEPTH\n"),
         nullptr, 2.0, "K/M3", {{1000, 2.5}, {1002, 2.7}},
         "\n1 data record did not fit the file's layout and depth sequence and was not imported."},
        {"a header range that misses the data", MakeLas({rhob}, "1000 2.5\n1001 2.6\n", "WRAP. NO :\n",
                                                        "-999.25", "5000", "6000"),
         nullptr, 2.0, "K/M3", {}, "\nNo data line fell inside the interval from 5000 to 6000, so no point was imported."},
        {"a time index", MakeLas({rhob}, "00:00:00 2.5\n00:00:01 2.6\n", "WRAP. NO :\n", "-999.25", "0"), nullptr,
         2.0, "K/M3", {},
         "\nNo depth could be read from the data lines, so no point was imported."
         "\n2 data lines had no depth that could be read and were not imported."},
        {"Windows-1252 texts", MakeLas({"RHOB.B/E\xB5 : photo\xE9lectrique"}, "1000 2.5\n"), nullptr, 2.0,
         "B/E\xC2\xB5", {{1000, 2.5}}, ""},
        {"a tilde inside a header line",
         MakeLas({"PEF.B/E : photoelectric ~ barite corrected", rhob}, "1000 4.1 2.5\n1001 4.2 2.6\n"), nullptr, 2.0,
         "K/M3", {{1000, 2.5}, {1001, 2.6}}, ""},
        {"dates, times and words in data columns",
         MakeLas({"DATE. : LOG DATE", rhob, "TIME. : LOG TIME", "SFLU.OHMM : SHALLOW RESISTIVITY"},
                 "100 2020-01-01 5 12:30:00 7\n101 20-1-2 6 W12-3 8\n102 01-Jan-20 7 12:31:00 9\n"
                 "103 2020-01-04 *** 12:32:00 10\n",
                 "WRAP. NO :\n", "-999.25", "100", "103"),
         nullptr, 2.0, "K/M3", {{100, 5}, {101, 6}, {102, 7}, {103, -999.25}},
         "\n1 value of RHOB was not a number and was not imported."},
        {"a wrapped record over three lines",
         MakeLas({"PEF.B/E : PHOTOELECTRIC", rhob, "ILM.OHMM : MEDIUM RESISTIVITY"},
                 "100\n1\n2 3\n101\n4\n5 6\n102\n7\n8 9\n103\n10\n11 12\n", "WRAP. YES :\n", "-999.25", "100",
                 "103"),
         nullptr, 2.0, "K/M3", {{100, 2}, {101, 5}, {102, 8}, {103, 11}}, ""},
        {"LAS 3.0 with core sections before the log's",
         "~Version\nVERS. 3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0\nWRAP. NO :\nDLM . COMMA :\n"
         "~Well\nSTRT.M 1000 :\nSTOP.M 2000 :\nNULL. -999.25 :\n"
         "~Core_Definition\nCORET.M : CORE TOP\nRHOB.G/CC : CORE DENSITY\n~Core_Data | Core_Definition\n1500,2.1\n"
         "~Curve\nDEPT.M :\nPEF.B/E :\nRHOB.K/M3 :\n~ASCII\n1000,4.1,2500\n1001,4.2,2600\n",
         nullptr, 3.0, "K/M3", {{1000, 2500}, {1001, 2600}}, ""},
        {"more curves declared than the data hold",
         MakeLas({rhob, "X.U :", "Y.U :", "Z.U :", "W.U :"}, "1000 2.5 1 2\n1001 2.6 1 2\n"), nullptr, 2.0, "K/M3", {},
         "\nNo data line had the right number of values, so no point was imported."
         "\n2 data lines had the wrong number of values and were not imported."},
        {"an empty data section", MakeLas({rhob}, "# no data\n\n"), nullptr, 2.0, "K/M3", {},
         "\nThe data section holds no data line, so no point was imported."},
        {"a tab in a header line", MakeLas({"RHOB\t.K/M3\t: BULK DENSITY"}, "1000 2.5\n"), nullptr, 2.0, "K/M3",
         {{1000, 2.5}}, ""},
        {"a DOS end-of-file mark inside the data", MakeLas({rhob}, "1000 2.5\n1001 3\x1A\n1002 9\n1003 8\n"), nullptr,
         2.0, "K/M3", {{1000, 2.5}, {1001, 3}, {1002, 9}, {1003, 8}}, ""},
        {"a DOS end-of-file mark at the end", MakeLas({rhob}, "1000 2.5\n1001 3\n\x1A"), nullptr, 2.0, "K/M3",
         {{1000, 2.5}, {1001, 3}}, ""},
        {"NUL padding at the end", MakeLas({rhob}, "1000 2.5\n1001 3" + std::string(6, '\0')), nullptr, 2.0, "K/M3",
         {{1000, 2.5}, {1001, 3}}, ""},
        {"UTF-16", Utf16(MakeLas({rhob}, "1000 2.5\n")),
         "The LAS file is UTF-16 text, which is not read. Save it as ANSI or UTF-8 text and open it again.", 0, "",
         {}, ""},
    };
}

}  // namespace lastest
