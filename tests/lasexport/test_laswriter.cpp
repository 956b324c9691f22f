// Whole LAS files written from a database, on SQLite and PostgreSQL: golden
// files compared byte for byte (the date aside), the country, service
// company and date lines, column numbering, well texts that would break a
// reader's parse, and values resampled block by block while the lines are
// written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <regex>

#include "export_db.h"
#include "shell/progressdlg.h"

using namespace exporttest;

namespace {

// The file with its DATE value taken out.
std::string WithoutDate(const std::string& text) {
    return std::regex_replace(text, std::regex("\r\nDATE\\.     [0-9-]*     :LOG DATE"), "\r\nDATE.     <date>     :LOG DATE");
}

// The lines of one section, without their line ends.
std::vector<std::string> Section(const std::string& text, const std::string& head) {
    std::vector<std::string> lines;
    size_t at = text.find("\r\n" + head);
    if (at == std::string::npos) return lines;
    at += 2;
    for (;;) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        std::string line = text.substr(at, end - at);
        if (!lines.empty() && line.rfind("~", 0) == 0) break;
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// A header line split as a LAS reader splits it: the mnemonic up to the
// first period, the unit up to the first blank after it, the data up to the
// last colon, the description after it.
struct HeaderLine {
    std::string mnemonic, unit, data, description;
};
std::optional<HeaderLine> Parse(const std::string& line) {
    size_t dot = line.find('.');
    size_t colon = line.rfind(':');
    if (dot == std::string::npos || colon == std::string::npos || colon < dot) return std::nullopt;
    HeaderLine h;
    h.mnemonic = line.substr(0, dot);
    size_t blank = line.find(' ', dot);
    if (blank == std::string::npos || blank > colon) blank = colon;
    h.unit = line.substr(dot + 1, blank - dot - 1);
    h.data = line.substr(blank, colon - blank);
    h.data.erase(0, h.data.find_first_not_of(' '));
    h.data.erase(h.data.find_last_not_of(' ') + 1);
    h.description = line.substr(colon + 1);
    return h;
}

class WriterDbTest : public ExportDbTest {
protected:
    // Exports the well's curves (all of them) with the dialog's settings as
    // they stand; the written text.
    std::string Export(const std::string& uwi, const std::string& name = "out.las") {
        TakeWell(uwi);
        uitest::Click(&m_dlg, IDC_SELECT_ALL);
        auto boxes = CreateFile(name);
        EXPECT_FALSE(boxes.empty());
        if (!boxes.empty()) {
            EXPECT_EQ(boxes.back().text, "LAS File Created");
        }
        return Slurp(Path(name));
    }
    void ExpectGolden(const std::string& text, const std::string& golden) {
        std::string expect = Slurp(std::string(VEXO_LASEXPORT_GOLDEN_DIR) + "/" + golden);
        ASSERT_FALSE(expect.empty()) << golden << " is missing";
        EXPECT_EQ(WithoutDate(text), WithoutDate(expect)) << "differs from " << golden;
    }
};

// A Canadian well with two surveys (the "SYSTEM" one is used), a work
// schedule, three curves of which one has a period in its ID and a blank in
// its unit, TVD and SSL on, a constant step: LAS 3.0.
TEST_P(WriterDbTest, CanadianWellMatchesItsGoldenFile) {
    Well w;
    w.uwi = "100/06-12-045-23W4/00";
    w.name = "HALVERON LEDUC 6-12-45-23";
    AddWell(w);
    AddCurve(w.uwi, "GR", "GAPI", {{1000, 50}, {1000.5, 60.5}, {1001, 72.25}, {1002, 80}});
    AddCurve(w.uwi, "ILD.1", "OHM M", {{1000.25, 2.5}, {1000.75, 3.0}, {1001.25, -999.25}, {1001.75, 3.5}, {1002.25, 4.5}});
    AddCurve(w.uwi, "RHOB", "G/C3", {{999, 2.31}, {1003, 2.71}});
    AddStation(w.uwi, "GYRO", 0, 0);
    AddStation(w.uwi, "GYRO", 2000, 1000);
    AddStation(w.uwi, "SYSTEM", 0, 0);
    AddStation(w.uwi, "SYSTEM", 900, 900);
    AddStation(w.uwi, "SYSTEM", 1100, 1080);
    AddWork(w.uwi, "Logging", "Northgate Wireline Ltd.");
    OpenDialog();
    Options(true, true, 0, "0.5");
    ExpectGolden(Export(w.uwi), "leduc-las3.las");
}

// A well in the United States without survey or work schedule, feet, LAS
// 2.0 with only the SSL column and the curves' own depths.
TEST_P(WriterDbTest, UnitedStatesWellMatchesItsGoldenFile) {
    Well w;
    w.uwi = "42-329-40122-00-00";
    w.name = "HALVERON PERMIAN 14-2H";
    w.country = "United States of America";
    w.provState = "TX";
    w.county = "Midland";
    w.field = "SPRABERRY (TREND AREA)";
    w.location = "Section 14, Block 40, T-2-S";
    w.shortName = "14-2H";
    w.lat = "31.98841";
    w.lon = "102.07792";
    w.wellNo = "40122";
    w.storageUnits = "Imperial";
    w.kb = "2865";
    w.ground = "";
    AddWell(w);
    AddCurve(w.uwi, "DT", "US/F", {{7500, 88.5}, {7500.5, 90}, {7502, 91.25}});
    AddCurve(w.uwi, "SP", "MV", {{7500.5, -45}, {7501, -40}});
    OpenDialog();
    uitest::Click(&m_dlg, IDC_LAS_V2);
    Options(false, true, 1);
    ExpectGolden(Export(w.uwi), "permian-las2.las");
}

struct CountryCase {
    const char* country;
    std::vector<std::string> lines;  // from CTRY (or its comment) to before SRVC
    std::vector<std::string> ids;    // the identifier lines after DATE
};

TEST_P(WriterDbTest, CountryDecidesTheCountryAndIdentifierLines) {
    const std::vector<std::string> canada = {"CTRY.     CA     : COUNTRY", "PROV.     AB     :PROVINCE"};
    const std::vector<std::string> canadaIds = {"UWI.     W-1     :UNIQUE WELL ID", "LIC.     0451234     :LICENSE NUMBER"};
    const std::vector<std::string> us = {"CTRY.     US     : COUNTRY", "STAT.     AB     :STATE", "CNTY.     Harris     :COUNTY"};
    const CountryCase cases[] = {
        {"CANADA", canada, canadaIds},
        {"Can", canada, canadaIds},
        {"ca", canada, canadaIds},
        {"United States of America", us, {"API.     W-1     : API Number"}},
        {"usa", us, {"API.     W-1     : API Number"}},
        {"US", us, {"API.     W-1     : API Number"}},
        // Compared whole: a trailing blank makes it another country.
        {"Canada ", {"# valid internet country code should be used here.", "CTRY.     Ca     : COUNTRY"}, {}},
        {"de", {"CTRY.     de     : COUNTRY"}, {}},
        {"", {"CTRY.     NA     : COUNTRY"}, {}},
        {"X", {"# valid internet country code should be used here.", "CTRY.     X     : COUNTRY"}, {}},
    };
    OpenDialog();
    Options(false, false);
    int n = 0;
    for (const CountryCase& c : cases) {
        SCOPED_TRACE(c.country);
        Well w;
        w.uwi = "W-" + std::to_string(++n);
        w.country = c.country;
        w.county = "Harris";
        AddWell(w);
        AddCurve(w.uwi, "GR", "GAPI", {{1, 1}});
        std::vector<std::string> well = Section(Export(w.uwi), "~WELL");
        auto gl = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("GL.", 0) == 0; });
        auto srvc = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("SRVC.", 0) == 0; });
        auto date = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("DATE.", 0) == 0; });
        auto lati = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("LATI.", 0) == 0; });
        ASSERT_TRUE(gl != well.end() && srvc != well.end() && date != well.end() && lati != well.end());
        EXPECT_EQ(std::vector<std::string>(gl + 1, srvc), c.lines);
        std::vector<std::string> ids(date + 1, lati);
        for (std::string& l : ids) {
            // The UWI of the case: W-<n>.
            size_t at = l.find("W-" + std::to_string(n));
            if (at != std::string::npos) l.replace(at, 2 + std::to_string(n).size(), "W-1");
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_P(WriterDbTest, ServiceCompanyIsTheFirstWorkScheduleRowsContractor) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> contractors;
        std::optional<std::string> line;  // nullopt: no SRVC line
    } cases[] = {
        {"no row", {}, "SRVC.           :SERVICE COMPANY"},
        {"empty contractor", {std::string()}, "SRVC.           :SERVICE COMPANY"},
        {"no contractor", {std::nullopt}, "SRVC.           :SERVICE COMPANY"},
        {"contractor", {std::string("Core Labs: Canada; Ltd.")}, "SRVC.      Core Labs_ Canada_ Ltd.     :SERVICE COMPANY"},
    };
    OpenDialog();
    Options(false, false);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Well w;
        w.uwi = "S-" + std::to_string(++n);
        AddWell(w);
        AddCurve(w.uwi, "GR", "GAPI", {{1, 1}});
        for (size_t i = 0; i < c.contractors.size(); ++i) AddWork(w.uwi, "Job " + std::to_string(i), c.contractors[i]);
        std::vector<std::string> well = Section(Export(w.uwi), "~WELL");
        auto srvc = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("SRVC.", 0) == 0; });
        ASSERT_NE(srvc, well.end());
        EXPECT_EQ(*srvc, *c.line);
        EXPECT_EQ((srvc + 1)->rfind("DATE.", 0), 0u);
    }

    // A database error while reading the work schedule leaves the line out
    // and nothing else.
    Exec("DROP TABLE HV_WORK_SCHEDULE");
    Well w;
    w.uwi = "S-broken";
    AddWell(w);
    AddCurve(w.uwi, "GR", "GAPI", {{1, 1}});
    std::vector<std::string> well = Section(Export(w.uwi), "~WELL");
    for (const std::string& l : well) EXPECT_NE(l.rfind("SRVC.", 0), 0u);
    auto country = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("PROV.", 0) == 0; });
    ASSERT_NE(country, well.end());
    EXPECT_EQ((country + 1)->rfind("DATE.", 0), 0u);
}

TEST_P(WriterDbTest, DateIsTodaysLocalDateWithoutLeadingZeros) {
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "GR", "GAPI", {{1, 1}});
    OpenDialog();
    auto today = [] {
        time_t t = time(nullptr);
        struct tm tm;
        localtime_r(&t, &tm);
        return "DATE.     " + std::to_string(tm.tm_mday) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
               std::to_string(tm.tm_year + 1900) + "     :LOG DATE     DD/MM/YYYY";
    };
    std::string before = today();
    std::vector<std::string> well = Section(Export(w.uwi), "~WELL");
    std::string after = today();
    auto date = std::find_if(well.begin(), well.end(), [](const std::string& l) { return l.rfind("DATE.", 0) == 0; });
    ASSERT_NE(date, well.end());
    EXPECT_TRUE(*date == before || *date == after) << *date;
}

// Curve columns follow the depth columns that are written; STEP is zero in
// the curve-depths mode.
TEST_P(WriterDbTest, ColumnsAreNumberedAfterTheDepthColumnsWritten) {
    struct Case {
        bool tvd, ssl;
        int mode;
        std::vector<std::string> curveLines;
        std::string ascii;
        std::string step;
    } cases[] = {
        {true, true, 0,
         {"DEPT.M  001   :1 Depths are in Measured Depth (MD)", "TVD.M  960   :2 True Vertical Depth",
          "SSL.M  745   :3 Sub Seal Level", "A.U          :4", "B.U          :5"},
         "~ASCII DEPT     TVD     SSL     A     B     ", "STEP.M     1.00000     :STEP"},
        {false, true, 0,
         {"DEPT.M  001   :1 Depths are in Measured Depth (MD)", "SSL.M  745   :2 Sub Seal Level", "A.U          :3",
          "B.U          :4"},
         "~ASCII DEPT     SSL     A     B     ", "STEP.M     1.00000     :STEP"},
        {true, false, 1,
         {"DEPT.M  001   :1 Depths are in Measured Depth (MD)", "TVD.M  960   :2 True Vertical Depth", "A.U          :3",
          "B.U          :4"},
         "~ASCII DEPT     TVD     A     B     ", "STEP.M     0.00000     :STEP"},
        {false, false, 0,
         {"DEPT.M  001   :1 Depths are in Measured Depth (MD)", "A.U          :2", "B.U          :3"},
         "~ASCII DEPT     A     B     ", "STEP.M     1.00000     :STEP"},
    };
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "A", "U", {{1, 1}, {2, 2}});
    AddCurve(w.uwi, "B", "U", {{1, 10}, {2, 20}});
    OpenDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tvd) + std::to_string(c.ssl) + std::to_string(c.mode));
        Options(c.tvd, c.ssl, c.mode, c.mode == 0 ? "1" : nullptr);
        std::string text = Export(w.uwi);
        std::vector<std::string> curve = Section(text, "~CURVE");
        ASSERT_GE(curve.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(curve.begin() + 3, curve.end()), c.curveLines);
        EXPECT_EQ(Section(text, "~ASCII").front(), c.ascii);
        std::vector<std::string> well = Section(text, "~WELL");
        EXPECT_NE(std::find(well.begin(), well.end(), c.step), well.end());
        std::vector<std::vector<double>> rows = DataRows(text);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].size(), c.curveLines.size());
        // Every data line ends with five blanks before its line end.
        size_t first = text.find("\r\n", text.find("\r\n~ASCII") + 2) + 2;
        EXPECT_EQ(text.substr(text.find("\r\n", first) - 5, 7), "     \r\n");
    }
}

// Texts with quotes, colons, semicolons, periods, section marks, comment
// marks and letters beyond ASCII: every ~WELL line still parses into the
// mnemonic it stands for, and every ~CURVE line into one column.
TEST_P(WriterDbTest, WellTextsThatWouldBreakAParseAreWrittenSafely) {
    Well w;
    w.uwi = "100/O'Neil:1;~A";
    w.name = "O'Brien's \"Deep\" No. 1: S\xc3\xbc" "d; ~West";
    w.licensee = "Ex.Co: \xc3\x89nergie ~ Nord";
    w.field = "#FIELD";
    w.location = "LSD 6.12: N~S";
    w.shortName = "";
    w.country = "Canada";
    w.provState = "Qu\xc3\xa9" "bec";
    w.lat = "53\xc2\xb0 16'";
    w.wellNo = "No.7:A";
    AddWell(w);
    AddCurve(w.uwi, "~A", "U", {{1, 1}});
    AddCurve(w.uwi, "#B", "m V", {{1, 2}});
    AddCurve(w.uwi, "C.1 x", "", {{1, 3}});
    AddCurve(w.uwi, "D~E", "a~b", {{1, 4}});
    // An empty ID, as another client may store it (the program's own
    // recordsets write an empty text as NULL).
    std::string point(16, '\0');
    double one = 1, five = 5;
    std::memcpy(&point[0], &one, 8);
    std::memcpy(&point[8], &five, 8);
    std::string hex;
    for (unsigned char c : point) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    Exec("INSERT INTO HV_DIGITAL_CURVE (UWI, ID, UNITS, NULL_VALUE, DIGITS) VALUES (" + Quoted(w.uwi) + ", '', 'U', " +
         "-999.25, " + (GetParam() == Backend::SQLite ? "X'" + hex + "'" : "decode('" + hex + "', 'hex')") + ")");
    AddWork(w.uwi, "Logging", "Wire~Line: Inc.");
    OpenDialog();
    Options(true, true, 0, "1");
    std::string text = Export(w.uwi);

    // Only the section heads hold "~".
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> heads;
    while (std::getline(in, line))
        if (line.find('~') != std::string::npos) heads.push_back(line.substr(0, 6));
    EXPECT_EQ(heads, (std::vector<std::string>{"~VERSI", "~WELL ", "~CURVE", "~ASCII"}));

    std::vector<std::string> mnemonics;
    std::map<std::string, std::string> data;
    for (const std::string& l : Section(text, "~WELL")) {
        if (l[0] == '~' || l[0] == '#') continue;
        auto h = Parse(l);
        ASSERT_TRUE(h) << l;
        mnemonics.push_back(h->mnemonic);
        data[h->mnemonic] = h->data;
    }
    EXPECT_EQ(mnemonics, (std::vector<std::string>{"STRT", "STOP", "STEP", "NULL", "COMP", "WELL", "FLD", "LOC", "BTMHL",
                                                   "KB", "GL", "CTRY", "PROV", "SRVC", "DATE", "UWI", "LIC", "LATI",
                                                   "LONG", "GDAT"}));
    EXPECT_EQ(data["WELL"], "O'Brien's \"Deep\" No. 1_ S__d_ _West");
    EXPECT_EQ(data["COMP"], "Ex.Co_ __nergie _ Nord");
    EXPECT_EQ(data["FLD"], "#FIELD");
    EXPECT_EQ(data["LOC"], "LSD 6.12_ N_S");
    EXPECT_EQ(data["BTMHL"], "");
    EXPECT_EQ(data["PROV"], "Qu__bec");
    EXPECT_EQ(data["UWI"], "100/O'Neil_1__A");
    EXPECT_EQ(data["LIC"], "No.7_A");
    EXPECT_EQ(data["LATI"], "53__ 16'");
    EXPECT_EQ(data["SRVC"], "Wire_Line_ Inc.");

    // The curves: one ~CURVE line each, and as many columns in the data.
    std::vector<std::string> curve = Section(text, "~CURVE");
    std::vector<std::string> curveMnemonics;
    for (size_t i = 3; i < curve.size(); ++i) {
        auto h = Parse(curve[i]);
        ASSERT_TRUE(h) << curve[i];
        curveMnemonics.push_back(h->mnemonic + "." + h->unit);
    }
    ASSERT_EQ(curveMnemonics.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(curveMnemonics.begin(), curveMnemonics.begin() + 3),
              (std::vector<std::string>{"DEPT.M", "TVD.M", "SSL.M"}));
    std::vector<std::string> sorted(curveMnemonics.begin() + 3, curveMnemonics.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"C_1_x.", "D_E.a_b", "_.U", "_A.U", "_B.m_V"}));
    for (const auto& row : DataRows(text)) EXPECT_EQ(row.size(), curveMnemonics.size());
}

// An export whose values would take more than the dialog's budget is
// resampled block by block while its lines are written; the file is the one
// that resampling every curve at once writes, in both depth modes, over the
// whole well and over an interval, whatever the size of the blocks. The
// curves hold every case of the resampling: steps of their own, samples
// that are the curve's null value, a sample that is not a number, a depth
// given twice, a curve over part of the range, one without samples.
TEST_P(WriterDbTest, ValuesResampledBlockByBlockWriteTheSameFile) {
    Well w;
    AddWell(w);
    AddStation(w.uwi, "SYSTEM", 0, 0);
    AddStation(w.uwi, "SYSTEM", 1000, 990);
    AddStation(w.uwi, "SYSTEM", 1400, 1310);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    Points gr, rhob, nphi, dt;
    for (int i = 0; i <= 600; ++i) gr.push_back({1000 + i * 0.5, i % 37 == 5 ? -999.25 : 60 + 30 * std::sin(i * 0.1)});
    for (int i = 0; 1000.13 + i * 0.17 < 1299; ++i) rhob.push_back({1000.13 + i * 0.17, i % 53 == 0 ? 0 : 2 + unit(rng)});
    rhob[40].second = NAN;
    for (int i = 0; i <= 400; ++i) nphi.push_back({1100 + i * 0.25, i == 200 ? -1 : 0.1 + 0.3 * unit(rng)});
    for (double d = 1005; d < 1295; d += 0.05 + unit(rng)) dt.push_back({d, 200 + 100 * unit(rng)});
    dt.insert(dt.begin() + 30, dt[30]);
    AddCurve(w.uwi, "GR", "API", gr);
    AddCurve(w.uwi, "RHOB", "G/C3", rhob, std::nullopt);  // null value 0
    AddCurve(w.uwi, "NPHI", "V/V", nphi, -1.0);
    AddCurve(w.uwi, "DT", "US/M", dt);
    AddCurve(w.uwi, "VOID", "U", {});  // last in any order the database picks
    const int nCurves = 5;

    // The question about VOID is answered No; when it is asked, the values
    // of the curves read before it are all there, or none of them yet.
    std::vector<int> heldAtQuestion;
    uitest::SetMessageBoxHandler([&](const uitest::MessageBoxRecord& box) {
        if (box.Buttons() != MB_YESNO) return IDOK;
        for (INT_PTR c = 0; c < m_dlg.m_arrCurveValues.GetSize(); ++c)
            heldAtQuestion.push_back(static_cast<CXYBinary*>(m_dlg.m_arrCurveValues[c])->GetCount());
        return IDNO;
    });

    struct Case {
        const char* name;
        int mode;
        const char* step;
        const char* from;  // nullptr: "All"
        const char* to;
    } cases[] = {
        {"constant_step", 0, "0.1", nullptr, nullptr},
        {"curve_depths", 1, nullptr, nullptr, nullptr},
        {"constant_step_in_an_interval", 0, "0.3", "1050.05", "1250"},
        {"curve_depths_in_an_interval", 1, nullptr, "1100", "1200.5"},
    };
    OpenDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.from) Interval(c.from, c.to);
        else if (!m_dlg.IsDlgButtonChecked(IDC_EXTRACT_ALL)) uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
        Options(true, true, c.mode, c.step);

        m_dlg.m_nValueBudget = CLasDlg::kValueBudget;
        heldAtQuestion.clear();
        const std::string whole = Export(w.uwi, std::string(c.name) + ".las");
        const size_t nLines = DataRows(whole).size();
        ASSERT_GT(nLines, 300u);
        ASSERT_EQ(heldAtQuestion.size(), static_cast<size_t>(nCurves - 1));
        for (int held : heldAtQuestion) EXPECT_EQ(held, static_cast<int>(nLines));

        // Blocks of one line, of seven, and of a quarter of the file (the
        // budget that the whole just does not fit).
        const size_t lineBytes = nCurves * 16;
        const size_t budgets[] = {4 * lineBytes, 4 * 7 * lineBytes, nLines * lineBytes - 1};
        for (size_t budget : budgets) {
            SCOPED_TRACE(budget);
            m_dlg.m_nValueBudget = budget;
            heldAtQuestion.clear();
            const std::string blocks = Export(w.uwi, std::string(c.name) + "-blocks.las");
            EXPECT_EQ(heldAtQuestion, std::vector<int>(nCurves - 1, 0));
            EXPECT_EQ(WithoutDate(blocks), WithoutDate(whole));
        }
    }
    uitest::SetMessageBoxHandler(nullptr);
}

// A write that fails in a later block (a line over the limit, a full disk)
// ends as one that fails with all values at hand: the same message, the
// writer's progress as it stood at that line, no new file and the older one
// left as it was.
TEST_P(WriterDbTest, WriteThatFailsInALaterBlockLeavesTheOlderFile) {
    // 320 curves of 60 samples: at depth 50 every value takes 99
    // characters, so that line is 7 + 5 + 320 x (99 + 5) characters and its
    // line end, 526 over the limit; the others take about 3.5 KB each.
    Well w;
    AddWell(w);
    const int nCurves = 320;
    m_db.BeginTrans();
    for (int c = 0; c < nCurves; ++c) {
        Points pts;
        for (int i = 0; i < 60; ++i) pts.push_back({static_cast<double>(i), i == 50 ? 1e93 : 1.5 + c});
        char id[16];
        std::snprintf(id, sizeof id, "C%03d", c);
        AddCurve(w.uwi, id, "U", pts);
    }
    m_db.CommitTrans();
    OpenDialog();
    Options(false, false, 0, "1");

    struct Case {
        const char* name;
        bool diskFull;
        size_t budget;
        const char* message;  // how the message starts
    } cases[] = {
        {"line_too_long_at_once", false, CLasDlg::kValueBudget,
         "Line exceeds maximun length by 526 chars at depth 50.0000. Please select fewer curves to export."},
        // Blocks of 5 lines: the block of line 50 is resampled after line
        // 48 showed its progress.
        {"line_too_long_in_blocks", false, 4 * 5 * nCurves * 16,
         "Line exceeds maximun length by 526 chars at depth 50.0000. Please select fewer curves to export."},
        {"disk_full_at_once", true, CLasDlg::kValueBudget, "The LAS file "},
        {"disk_full_in_blocks", true, 4 * 5 * nCurves * 16, "The LAS file "},
    };
    std::map<bool, std::pair<std::string, int>> progressAtOnce;  // by the way it fails
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.m_nValueBudget = c.budget;
        const std::string target = Path("out.las");
        {
            std::ofstream(target, std::ios::binary) << "the well's last export\r\n";
        }
        std::pair<std::string, int> progress;
        uitest::SetMessageBoxHandler([&](const uitest::MessageBoxRecord&) {
            if (m_dlg.m_pProgressDlg != nullptr)
                progress = {m_dlg.m_pProgressDlg->m_status.m_strText.GetString(),
                            m_dlg.m_pProgressDlg->m_status.m_nPercent};
            return IDOK;
        });
        // A file size limit stands in for a full disk: writes past it fail.
        struct sigaction ignore{}, old{};
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (c.diskFull) {
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &old);
            rlimit limit{64 * 1024, saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        TakeWell(w.uwi);
        uitest::Click(&m_dlg, IDC_SELECT_ALL);
        uitest::AnswerMessageBox(IDOK);  // no survey
        auto boxes = Texts(CreateFile());
        if (c.diskFull) {
            setrlimit(RLIMIT_FSIZE, &saved);
            sigaction(SIGXFSZ, &old, nullptr);
        }
        uitest::SetMessageBoxHandler(nullptr);

        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].rfind(c.message, 0), 0u) << boxes[1];
        if (c.diskFull) {
            EXPECT_NE(boxes[1].find("Disk full while accessing " + target), std::string::npos) << boxes[1];
        } else {
            EXPECT_EQ(progress, std::make_pair(std::string("Proccessing line 48 of 60[ 80%]"), 80));
        }
        EXPECT_EQ(progress.first.rfind("Proccessing line ", 0), 0u) << progress.first;
        if (c.budget == CLasDlg::kValueBudget) progressAtOnce[c.diskFull] = progress;
        else EXPECT_EQ(progress, progressAtOnce[c.diskFull]);
        EXPECT_EQ(Slurp(target), "the well's last export\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
        EXPECT_EQ(m_dlg.m_strFileName, target.c_str());
        EXPECT_EQ(m_dlg.m_arrCurveValues.GetSize(), 0);
    }
}

// A file with another name (a hard link) is written in place, so that both
// names show the export; every read of the database (the work schedule's
// too) comes before the file is emptied, and the work schedule's line is
// there.
TEST_P(WriterDbTest, AFileWrittenInPlaceHoldsTheWholeExport) {
    Well w;
    AddWell(w);
    AddCurve(w.uwi, "GR", "GAPI", {{1000, 50}, {1001, 60}});
    AddWork(w.uwi, "Logging", "Northgate Wireline Ltd.");
    OpenDialog();
    Options(false, false, 0, "0.5");
    {
        std::ofstream(Path("out.las"), std::ios::binary) << "the well's last export\r\n";
    }
    ASSERT_EQ(link(Path("out.las").c_str(), Path("other.las").c_str()), 0);
    struct stat before{};
    ASSERT_EQ(stat(Path("out.las").c_str(), &before), 0);

    // What the file held at each statement.
    std::vector<std::string> atStatements;
    m_db.onStatement = [&] { atStatements.push_back(Slurp(Path("out.las"))); };
    const std::string text = Export(w.uwi);
    m_db.onStatement = nullptr;
    std::vector<std::string> well = Section(text, "~WELL");
    EXPECT_NE(std::find(well.begin(), well.end(), "SRVC.      Northgate Wireline Ltd.     :SERVICE COMPANY"), well.end());
    EXPECT_EQ(DataRows(text).size(), 3u);
    EXPECT_FALSE(atStatements.empty());
    EXPECT_EQ(std::count_if(atStatements.begin(), atStatements.end(),
                            [&](const std::string& held) { return held != "the well's last export\r\n" && held != text; }),
              0)
        << "statements ran on the database after the file was emptied";
    EXPECT_EQ(Slurp(Path("other.las")), text);
    struct stat after{};
    ASSERT_EQ(stat(Path("out.las").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
}

INSTANTIATE_TEST_SUITE_P(Db, WriterDbTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), odbctest::BackendName);

}  // namespace
