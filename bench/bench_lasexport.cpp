// The LAS export against the cost of formatting its numbers.
//
//   bench_lasexport [export|union|million]
//
// An SQLite well database of its own, made like the demo (a Canadian well
// with its KB elevation, a "SYSTEM" directional survey and a work schedule),
// holds 20 curves of 100,000 samples each. The export runs through the
// dialog's own code (headless): "Create File" with every curve selected,
// TVD and SSL on.
//  - export: constant step, the curves sampled on one grid of 0.1 m;
//  - union:  "Curve Depths", 20 curves whose depths lie apart (2,000,000
//            depths in the union).
// Each run is measured against a baseline that only formats as many numbers
// with 4 decimals (the same number formatter, every column of every line)
// into a file of the same layout through the same file class. The program
// prints both times, the peak memory of the export, and as its last line
// "export/baseline = <ratio>" (or "union/baseline = <ratio>"); without an
// argument it runs both, the union last.
//
// The export of the aligned curves runs a second time in a fresh process
// (this program with "fresh-export <folder>", on the database made here),
// as a user's first export meets it: no memory the making of the database
// left behind. Its time against the same baseline is printed as
// "fresh export/baseline = <ratio>", before the export's own lines.
//
// million: a database of its own holds 20 curves of 1,000,000 samples on
// one 0.1 m grid, and their export runs in fresh processes as above. Its
// time per line against that of the 100,000 samples (both the best of
// their fresh runs) is printed as "export per line 1M/100k = <ratio>": the
// export's cost grows with the well, not faster; and its peak memory
// against the curve blobs it reads as "export peak / blobs 1M = <ratio>".
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchutil.h"
#include "afx/file.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "lasexport/lasdlg.h"
#include "lasexport/lastext.h"
#include "res/res.h"
#include "shell/vexoapp.h"
#include "res/resource.h"
#include "ui/testdriver.h"

// The application object the export reaches (the program defines its own).
CVEXOApp theApp;

namespace {

using benchutil::kSqliteDriver;
using benchutil::ResetMemoryBaseline;
using benchutil::Seconds;
using benchutil::StatusKb;

constexpr int kCurves = 20;
constexpr int kSamples = 100000;
constexpr int kMillion = 1000000;
constexpr const char* kUwi = "100/06-12-045-23W4/00";

class BenchDb {
public:
    // A new database in dir, or (bExisting) the one made there before.
    explicit BenchDb(const std::filesystem::path& dir, bool bExisting = false, const char* name = "bench.sqlite") {
        std::string file = (dir / name).string();
        m_db.Open(nullptr, FALSE, FALSE,
                  ("ODBC;DRIVER=" + std::string(kSqliteDriver) + ";Database=" + file + ";").c_str(), FALSE);
        if (bExisting) return;
        for (const std::string& statement : benchutil::SchemaStatements(std::string(VEXO_SOURCE_DIR) + "/db/schema/sqlite.sql"))
            m_db.ExecuteSQL(statement.c_str());
        m_db.ExecuteSQL(
            "INSERT INTO HV_WELL (UWI, WELL_NAME, COUNTRY, PROVINCE_STATE, LICENSEE, ASSIGNED_FIELD, SURFACE_LOCATION, "
            "SHORT_NAME, KB_ELEV, GROUND_ELEV, SURFACE_LATITUDE, SURFACE_LONGITUDE, WELL_NO, STORAGE_UNITS) VALUES ("
            "'100/06-12-045-23W4/00', 'HALVERON LEDUC 6-12-45-23', 'Canada', 'AB', 'Halveron Resources Ltd.', "
            "'LEDUC-WOODBEND', '06-12-045-23W4M', '6-12', 745.3, 740.1, '53.26712', '113.29475', '0451234', 'Metric')");
        m_db.ExecuteSQL(
            "INSERT INTO HV_WORK_SCHEDULE (UWI, OBJ_TYPE, TOP_DEPTH, CONTRACTOR) VALUES "
            "('100/06-12-045-23W4/00', 'Logging', 600, 'Northgate Wireline Ltd.')");
        // A survey that kicks off at 900 m and builds to 24 degrees.
        m_db.BeginTrans();
        double tvd = 0, inc = 0;
        for (double md = 0; md <= 12000; md += 30) {
            char sql[256];
            std::snprintf(sql, sizeof sql,
                          "INSERT INTO HV_DIRECTIONAL_SURVEY_POINT (UWI, DIR_SURVEY_ID, MEASURED_DEPTH, TV_DEPTH) "
                          "VALUES ('%s', 'SYSTEM', %.2f, %.2f)",
                          kUwi, md, tvd);
            m_db.ExecuteSQL(sql);
            inc = md < 900 ? 0 : std::min(24.0, (md - 900) / 30 * 2);
            tvd += 30 * std::cos(inc * M_PI / 180);
        }
        m_db.CommitTrans();
    }

    // 20 curves of nSamples: on one 0.1 m grid, or each on a grid of its own.
    void Curves(const char* prefix, bool aligned, int nSamples = kSamples) {
        m_db.BeginTrans();
        for (int c = 0; c < kCurves; ++c) {
            std::string bytes(static_cast<size_t>(nSamples) * 16, '\0');
            double start = 600 + (aligned ? 0 : c * 0.0047);
            for (int i = 0; i < nSamples; ++i) {
                double x = start + i * 0.1;
                x = std::round(x * 10000) / 10000;
                double y = 50 + 40 * std::sin(i * 0.013 + c) + c;
                std::memcpy(&bytes[static_cast<size_t>(i) * 16], &x, 8);
                std::memcpy(&bytes[static_cast<size_t>(i) * 16 + 8], &y, 8);
            }
            CDigitalCurveSet rs;
            rs.m_pDatabase = &m_db;
            rs.m_strFilter = "1 = 0";
            rs.Open(CRecordset::snapshot);
            rs.AddNew();
            rs.m_UWI = kUwi;
            rs.m_ID.Format("%s%02d", prefix, c);
            rs.m_UNITS = "API";
            rs.m_NULL_VALUE.SetText("-999.25");
            rs.m_DIGITS.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            std::memcpy(::GlobalLock(rs.m_DIGITS.m_hData), bytes.data(), bytes.size());
            ::GlobalUnlock(rs.m_DIGITS.m_hData);
            rs.m_DIGITS.m_dwDataLength = static_cast<DWORD>(bytes.size());
            rs.Update();
        }
        m_db.CommitTrans();
    }

    CDynaDatabase& Db() { return m_db; }

private:
    CDynaDatabase m_db;
};

// Formats nLines lines of nColumns numbers with 4 decimals, each followed by
// five blanks, into a text file: the data section of a LAS file without the
// work that finds the numbers. The numbers are formatted with printf's
// "%.4f" (the conversion that defines the file's number texts) or, with
// bFast, with the export's own formatter.
double Baseline(const std::string& path, int nLines, int nColumns, bool bFast) {
    std::vector<double> values(static_cast<size_t>(nColumns));
    auto t0 = std::chrono::steady_clock::now();
    CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    std::string line;
    char number[kLasNumberMax];
    for (int i = 0; i < nLines; ++i) {
        double depth = 600 + i * 0.1;
        values[0] = depth;
        values[1] = depth * 0.93;
        values[2] = 745.3 - values[1];
        for (int c = 3; c < nColumns; ++c) values[static_cast<size_t>(c)] = 50 + 40 * std::sin(i * 0.013 + c);
        line.clear();
        for (double v : values) {
            int n = bFast ? FormatLasNumber(v, 4, number) : std::snprintf(number, sizeof number, "%.4f", v);
            line.append(number, static_cast<size_t>(n));
            line.append("     ", 5);
        }
        line += '\n';
        file.WriteString(line.c_str());
    }
    file.Close();
    return Seconds(t0, std::chrono::steady_clock::now());
}

// Reads every curve of the prefix once through the curve recordset, as each
// of the export's two passes does; the seconds it takes.
double ReadCurves(BenchDb& db, const char* prefix) {
    auto t0 = std::chrono::steady_clock::now();
    CDigitalCurveSet set;
    set.m_pDatabase = &db.Db();
    set.m_strFilter.Format("UWI = '%s' AND ID LIKE '%s%%'", kUwi, prefix);
    set.Open(CRecordset::snapshot);
    long points = 0;
    for (; !set.IsEOF(); set.MoveNext()) points += set.m_DIGITS.GetCount();
    set.Close();
    if (points != static_cast<long>(kCurves) * kSamples) std::fprintf(stderr, "read %ld points\n", points);
    return Seconds(t0, std::chrono::steady_clock::now());
}

struct Run {
    double seconds;
    long lines;
    long peakKb;
    long growthKb;
};

// One export through the dialog: the well, every curve of the prefix, the
// mode, "Create File".
Run Export(BenchDb& db, const char* prefix, int mode, const std::string& path) {
    CLasDlg dlg;
    dlg.m_pDatabase = &db.Db();
    dlg.Create(IDD_LAS, nullptr);
    dlg.ShowWindow(SW_SHOW);
    dlg.m_strUWI = kUwi;
    dlg.LoadWellByUwi();
    CListBox* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_CURVES));
    std::vector<int> chosen;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString s;
        list->GetText(i, s);
        if (s.Find(prefix) == 0) chosen.push_back(i);
    }
    uitest::SelectItems(&dlg, IDC_CURVES, chosen);
    uitest::Click(&dlg, mode == 1 ? IDC_CURVE_DEPTHS : IDC_EXTRAPOLATE);
    if (mode == 0) uitest::SetText(&dlg, IDC_STEP, "0.1");
    uitest::AnswerFileDialog(path.c_str());
    uitest::Click(&dlg, IDC_CHOOSE_FILE);

    // Memory freed while the database was filled goes back first, so that
    // the export cannot hide in it; the peak is counted from here.
    long base = ResetMemoryBaseline();
    auto t0 = std::chrono::steady_clock::now();
    uitest::Click(&dlg, IDC_CREATE_FILE);
    double seconds = Seconds(t0, std::chrono::steady_clock::now());
    long peak = StatusKb("VmHWM:");
    dlg.DestroyWindow();

    if (uitest::MessageBoxes().empty() || uitest::MessageBoxes().back().text != "LAS File Created") {
        std::fprintf(stderr, "the export failed: %s\n",
                     uitest::MessageBoxes().empty() ? "no message" : uitest::MessageBoxes().back().text.GetString());
        std::exit(1);
    }
    std::ifstream in(path);
    std::string line;
    long lines = 0;
    bool data = false;
    while (std::getline(in, line)) {
        if (data) ++lines;
        if (line.rfind("~ASCII", 0) == 0) data = true;
    }
    return {seconds, lines, peak, peak - base};
}

// The same export in a fresh process, as a user meets it: this program
// again, on the database already made in dir (the file name, the curves of
// the prefix); the child's "Create File" only, as for the export here.
Run FreshExport(const char* self, const std::filesystem::path& dir, const char* name = "bench.sqlite",
                const char* prefix = "A") {
    std::string command = "'" + std::string(self) + "' fresh-export '" + dir.string() + "' " + name + " " + prefix;
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) {
        std::fprintf(stderr, "the fresh export could not be started\n");
        std::exit(1);
    }
    Run run{-1, 0, 0, 0};
    char line[256];
    while (std::fgets(line, sizeof line, child) != nullptr) {
        std::sscanf(line, "fresh export seconds = %lf", &run.seconds);
        std::sscanf(line, "fresh export lines = %ld", &run.lines);
        std::sscanf(line, "fresh export peak kB = %ld", &run.peakKb);
        std::sscanf(line, "fresh export growth kB = %ld", &run.growthKb);
    }
    if (::pclose(child) != 0 || run.seconds < 0) {
        std::fprintf(stderr, "the fresh export failed\n");
        std::exit(1);
    }
    return run;
}

// The best (shortest) of n fresh exports.
Run BestFreshExport(int n, const char* self, const std::filesystem::path& dir, const char* name = "bench.sqlite",
                    const char* prefix = "A") {
    Run best = FreshExport(self, dir, name, prefix);
    for (int i = 1; i < n; ++i) {
        Run run = FreshExport(self, dir, name, prefix);
        if (run.seconds < best.seconds) best = run;
    }
    return best;
}

void Report(const char* name, const Run& run, double baseline, double fast, double read) {
    const double blobMb = kCurves * static_cast<double>(kSamples) * 16 / (1024 * 1024);
    std::printf("%s: %ld lines in %.3f s; baseline (as many numbers formatted with printf's %%.4f into the same "
                "layout) %.3f s\n",
                name, run.lines, run.seconds, baseline);
    std::printf("%s: the same baseline with the export's own number formatter takes %.3f s (export/that = %.2f)\n", name,
                fast, run.seconds / fast);
    std::printf("%s: reading the curves once through the recordset takes %.3f s\n", name, read);
    std::printf("%s: peak memory %.1f MB (%.1f MB more than before the export); curve blobs read %.1f MB, peak/blobs = "
                "%.2f\n",
                name, run.peakKb / 1024.0, run.growthKb / 1024.0, blobMb, run.peakKb / 1024.0 / blobMb);
    std::printf("%s/baseline = %.2f\n", name, run.seconds / baseline);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string which = argc > 1 ? argv[1] : "";
    if (which == "fresh-export" && argc == 5) {
        // The child of FreshExport: the export of the curves of the prefix
        // on the database that the parent made, nothing else before it.
        uitest::Install();
        RegisterProgramResources();
        std::filesystem::path dir = argv[2];
        BenchDb db(dir, true, argv[3]);
        Run run = Export(db, argv[4], 0, (dir / "fresh.las").string());
        std::filesystem::remove(dir / "fresh.las");
        std::printf("fresh export seconds = %.6f\nfresh export lines = %ld\nfresh export peak kB = %ld\n"
                    "fresh export growth kB = %ld\n",
                    run.seconds, run.lines, run.peakKb, run.growthKb);
        return 0;
    }
    if (!which.empty() && which != "export" && which != "union" && which != "million") {
        std::fprintf(stderr, "usage: %s [export|union|million]\n", argv[0]);
        return 2;
    }
    uitest::Install();
    RegisterProgramResources();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexo-bench-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    Run fresh100k{-1, 0, 0, 0};
    {
        BenchDb db(dir);
        if (which.empty() || which == "export" || which == "million") db.Curves("A", true);
        if (which.empty() || which == "export") {
            Run run = Export(db, "A", 0, (dir / "export.las").string());
            double base = Baseline((dir / "baseline.las").string(), static_cast<int>(run.lines), 3 + kCurves, false);
            double fast = Baseline((dir / "baseline.las").string(), static_cast<int>(run.lines), 3 + kCurves, true);
            double read = ReadCurves(db, "A");
            std::filesystem::remove(dir / "export.las");
            std::filesystem::remove(dir / "baseline.las");
            // The best of three: each child pays the same start-up, and the
            // machine's other work disturbs each run differently.
            fresh100k = BestFreshExport(3, self.c_str(), dir);
            const double fresh = fresh100k.seconds;
            std::printf("export: the same export in a fresh process takes %.3f s (the best of three)\n", fresh);
            std::printf("fresh export/baseline = %.2f\n", fresh / base);
            Report("export", run, base, fast, read);
        }
        if (which.empty() || which == "union") {
            db.Curves("U", false);
            Run run = Export(db, "U", 1, (dir / "union.las").string());
            double base = Baseline((dir / "baseline.las").string(), static_cast<int>(run.lines), 3 + kCurves, false);
            double fast = Baseline((dir / "baseline.las").string(), static_cast<int>(run.lines), 3 + kCurves, true);
            Report("union", run, base, fast, ReadCurves(db, "U"));
        }
        if (which == "million") fresh100k = BestFreshExport(3, self.c_str(), dir);
    }
    if (which.empty() || which == "million") {
        {
            BenchDb db(dir, false, "million.sqlite");
            db.Curves("M", true, kMillion);
        }
        Run run = BestFreshExport(2, self.c_str(), dir, "million.sqlite", "M");
        // A line for every sample: the last one at the deepest.
        if (run.lines != kMillion) {
            std::fprintf(stderr, "the export of a million samples wrote %ld lines\n", run.lines);
            std::exit(1);
        }
        const double blobMb = kCurves * static_cast<double>(kMillion) * 16 / (1024 * 1024);
        const double perLine = run.seconds / static_cast<double>(run.lines);
        const double perLine100k = fresh100k.seconds / static_cast<double>(fresh100k.lines);
        std::printf("million: %ld lines in %.3f s (%.2f us per line; 100,000 samples: %ld lines in %.3f s, %.2f us per "
                    "line), fresh processes, the best of two and of three\n",
                    run.lines, run.seconds, perLine * 1e6, fresh100k.lines, fresh100k.seconds, perLine100k * 1e6);
        std::printf("million: peak memory %.1f MB (%.1f MB more than before the export); curve blobs read %.1f MB\n",
                    run.peakKb / 1024.0, run.growthKb / 1024.0, blobMb);
        std::printf("export per line 1M/100k = %.2f\n", perLine / perLine100k);
        std::printf("export peak / blobs 1M = %.2f\n", run.peakKb / 1024.0 / blobMb);
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
