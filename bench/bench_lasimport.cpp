// The LAS import's costs, each as a ratio measured in one run.
//
//  1. Importing 20 curves of a 100,000-line, 21-column LAS file into an
//     SQLite well database made like the demo (the demo rows plus a log
//     whose 20 curve layers the file's curves map to), in replace mode,
//     through "Import LAS" of the import dialog with its progress window on
//     the headless backend; against a baseline that reads the file once and
//     parses every number with strtod. Bar: ratio <= 6.
//  2. Merging imported samples into a stored curve: 100,000 points into a
//     curve of 100,000, and 10,000 into 10,000, with shared and interleaved
//     depths; the time per merged point of the first over the second. Bar:
//     ratio <= 2 (one linear pass, not a block copy per point).
//
//  3. The import's cost per data line at 1,000,000 lines over that at
//     100,000 (20 curves; every import in a fresh process with a fresh
//     database, so that none inherits another's memory or rows). Bar:
//     ratio <= 1.1 (each line read once, whatever the size).
//  4. The 100,000-line import with its progress window over the same import
//     without one, each the first import of a fresh process and database
//     on the same file, the two taking turns, the best of five (the
//     window's texts are set only when it is drawn). Bar: ratio <= 1.15.
//
// The last lines are the ratios:
//   import/baseline = <ratio>
//   merge per-point 100k/10k = <ratio>
//   import per line 1M/100k = <ratio>
//   import with window / without = <ratio>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "lasimport/curvemerge.h"
#include "lasimport/lasimportdlg.h"
#include "res/res.h"
#include "res/resource.h"
#include "shell/vexoapp.h"
#include "ui/testdriver.h"

// The import reaches the application object (its refresh notice).
CVEXOApp theApp;

namespace {

int kLines = 100000;
constexpr int kCurves = 20;
constexpr const char* kUWI = "100/06-12-045-23W4/00";  // a demo well
constexpr const char* kLog = "BENCH LOG";

using Clock = std::chrono::steady_clock;
using benchutil::kSqliteDriver;
using benchutil::Seconds;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_lasimport: %s\n", what.c_str());
    std::exit(1);
}

std::string DbError(CException* e) {
    std::string text = "database error";
    if (auto* db = dynamic_cast<CDBException*>(e)) text = db->m_strError.str();
    e->Delete();
    return text;
}

// Runs each statement of the demo seed program's output (a statement ends
// with a line that ends in ";"), leaving out its BEGIN and COMMIT: the
// caller holds a transaction of its own around the rows.
void RunScript(CDynaDatabase& db, const std::string& script) {
    std::string stmt;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("--", 0) == 0) continue;
        stmt += line + "\n";
        if (!line.empty() && line.back() == ';') {
            stmt.erase(stmt.find_last_of(';'));
            size_t first = stmt.find_first_not_of(" \t\r\n");
            if (first != std::string::npos && stmt.compare(first, 5, "BEGIN") != 0 &&
                stmt.compare(first, 6, "COMMIT") != 0)
                db.ExecuteSQL(stmt.c_str());
            stmt.clear();
        }
    }
}

// The demo database in a file of its own, with a log of 20 curve layers.
void MakeDatabase(CDynaDatabase& db, const std::filesystem::path& dir) {
    std::string file = (dir / "bench.sqlite").string();
    db.Open(nullptr, FALSE, FALSE,
            ("ODBC;DRIVER=" + std::string(kSqliteDriver) + ";Database=" + file + ";Timeout=5000;").c_str(),
            FALSE);
    for (const std::string& statement : benchutil::SchemaStatements(std::string(VEXO_SOURCE_DIR) + "/db/schema/sqlite.sql"))
        db.ExecuteSQL(statement.c_str());
    FILE* seed = ::popen((std::string(VEXO_DEMO_SEED) + " sqlite").c_str(), "r");
    if (seed == nullptr) Fail("cannot run the demo seed program");
    std::string rows;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, seed)) > 0) rows.append(buf, n);
    if (::pclose(seed) != 0) Fail("the demo seed program failed");
    db.BeginTrans();
    RunScript(db, rows);
    db.ExecuteSQL((std::string("INSERT INTO HV_PROJECT (ID, PRIMARY_UWI) VALUES ('") + kLog + "', '" + kUWI + "')").c_str());
    db.ExecuteSQL((std::string("INSERT INTO HV_LOG_TRACK (PRJ_ID, LOG_CONFIG_ID, ID, SEQ_NO) VALUES ('") + kLog +
                   "', 'DEFAULT', 'TRACK 1', 1)").c_str());
    for (int c = 1; c <= kCurves; ++c) {
        char sql[512];
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO HV_LOG_LAYER (PRJ_ID, LOG_CONFIG_ID, TRACK_ID, ID, OBJ_TYPE, SEQ_NO, "
                      "HV_DIGITAL_CURVE_ID) VALUES ('%s', 'DEFAULT', 'TRACK 1', 'C%02d', 1, %d, 'BENCH C%02d')",
                      kLog, c, c, c);
        db.ExecuteSQL(sql);
    }
    db.CommitTrans();
}

// kLines depths, 20 curves; a few values are the NULL value.
std::string MakeLasFile(const std::filesystem::path& dir) {
    std::string path = (dir / "bench.las").string();
    std::ofstream out(path, std::ios::binary);
    char stop[64];
    std::snprintf(stop, sizeof stop, "%.4f", 600.0 + (kLines - 1) * 0.1524);
    std::string text =
        "~VERSION INFORMATION\n VERS.   2.0 : CWLS LOG ASCII STANDARD -VERSION 2.0\n WRAP.   NO : ONE LINE PER DEPTH STEP\n"
        "~WELL INFORMATION\n STRT.M  600.0000 : START DEPTH\n STOP.M  " + std::string(stop) + " : STOP DEPTH\n"
        " STEP.M  0.1524 : STEP\n NULL.   -999.25 : NULL VALUE\n WELL.   BENCH : WELL\n UWI .   100/06-12-045-23W4/00 : UWI\n"
        "~CURVE INFORMATION\n DEPT.M : DEPTH\n";
    for (int c = 1; c <= kCurves; ++c) {
        char line[64];
        std::snprintf(line, sizeof line, " C%02d.API : CURVE %d\n", c, c);
        text += line;
    }
    text += "~A  DEPTH\n";
    char buf[64];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(buf, sizeof buf, "%10.4f", 600.0 + i * 0.1524);
        text += buf;
        for (int c = 1; c <= kCurves; ++c) {
            if ((i * 31 + c * 17) % 997 == 0)
                std::snprintf(buf, sizeof buf, " %10.4f", -999.25);
            else
                std::snprintf(buf, sizeof buf, " %10.4f", 50.0 + 40.0 * ((i * (c + 3)) % 1009) / 1009.0 + c);
            text += buf;
        }
        text += '\n';
        if (text.size() > (1u << 20)) {
            out << text;
            text.clear();
        }
    }
    out << text;
    return path;
}

// The baseline: the file read once, every number of its data parsed.
double Baseline(const std::string& path, double& checksum) {
    auto t0 = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool data = false;
    checksum = 0;
    while (std::getline(in, line)) {
        if (!data) {
            data = line.rfind("~A", 0) == 0;
            continue;
        }
        const char* p = line.c_str();
        char* end;
        for (;;) {
            double v = std::strtod(p, &end);
            if (end == p) break;
            checksum += v;
            p = end;
        }
    }
    return Seconds(t0, Clock::now());
}

// Opens the file on the dialog and selects its 20 curves, replacing.
void Prepare(CLasImportDlg& dlg, const std::string& path) {
    uitest::AnswerFileDialog(path.c_str());
    uitest::Click(&dlg, IDC_CHOOSE_FILE);
    if (dlg.m_pLasFile->GetCurveCount() != kCurves + 1) Fail("the file was not read");
    dlg.SetTarget(kUWI, kLog, "M");
    dlg.CheckDlgButton(IDC_REPLACE_CURVES, BST_CHECKED);
    std::vector<int> lines;
    for (int c = 1; c <= kCurves; ++c) lines.push_back(CLasImportDlg::kHeadingLines + c);
    uitest::SelectItems(&dlg, IDC_LAS_CURVES, lines);
}

// The prepared import without the progress window: the road's own steps.
double ImportWithoutWindow(CLasImportDlg& dlg) {
    if (!dlg.UpdateData(TRUE)) Fail("the dialog's fields were refused");
    dlg.GetSelectedCurveNames();
    auto t0 = Clock::now();
    dlg.ImportSelectedCurves();
    double t = Seconds(t0, Clock::now());
    if (dlg.m_bImportErrors) Fail("the import without a window did not succeed");
    return t;
}

// "Import LAS" on the prepared dialog.
double ImportWithWindow(CLasImportDlg& dlg) {
    size_t boxes = uitest::MessageBoxes().size();
    auto t0 = Clock::now();
    uitest::Click(&dlg, IDC_IMPORT_LAS);
    double t = Seconds(t0, Clock::now());
    const auto& all = uitest::MessageBoxes();
    if (all.size() != boxes + 2 || all.back().text != "LAS Imported successfully")
        Fail("the import did not succeed: " + (all.empty() ? std::string() : all.back().text.str()));
    return t;
}

// "Import LAS" on the dialog: the 20 curves, replacing.
double Import(CLasImportDlg& dlg, const std::string& path) {
    Prepare(dlg, path);
    return ImportWithWindow(dlg);
}

void CheckImported(CDynaDatabase& db) {
    CDigitalCurveSet set;
    set.m_pDatabase = &db;
    set.m_strFilter = CString("UWI = '") + kUWI + "' AND ID LIKE 'BENCH C%'";
    set.Open(CRecordset::snapshot);
    int curves = 0;
    for (; !set.IsEOF(); set.MoveNext(), ++curves)
        if (set.m_DIGITS.GetCount() != kLines) Fail("a curve was stored short: " + set.m_ID.str());
    if (curves != kCurves) Fail("not every curve was stored");
}

// A stored curve of n points and an import of n points sharing every
// third depth and interleaving the rest.
void MakeMerge(int n, CXYBinary& stored, CXYBinary& in) {
    stored.FreeData();
    in.FreeData();
    stored.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n) * 16);
    in.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n) * 16);
    BYTE* s = static_cast<BYTE*>(::GlobalLock(stored.m_hData));
    BYTE* p = static_cast<BYTE*>(::GlobalLock(in.m_hData));
    for (int i = 0; i < n; ++i) {
        double xs = 1000.0 + i * 0.25, ys = i;
        double xi = 1000.0 + i * 0.25 + (i % 3 == 0 ? 0.0 : 0.125), yi = -i;
        std::memcpy(s + i * 16, &xs, 8);
        std::memcpy(s + i * 16 + 8, &ys, 8);
        std::memcpy(p + i * 16, &xi, 8);
        std::memcpy(p + i * 16 + 8, &yi, 8);
    }
    ::GlobalUnlock(stored.m_hData);
    ::GlobalUnlock(in.m_hData);
    stored.m_dwDataLength = in.m_dwDataLength = static_cast<DWORD>(n) * 16;
}

// Seconds per merged point, the best of a few runs.
double MergePerPoint(int n, int runs) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        CXYBinary stored, in;
        MakeMerge(n, stored, in);
        int calls = 0;
        auto t0 = Clock::now();
        CURVE_MERGE_RESULT res = MergeCurve(stored, in, [&calls](int, int) { ++calls; });
        double t = Seconds(t0, Clock::now());
        if (res != MERGE_LINEAR || calls != n) Fail("the merge did not run in one pass");
        if (stored.GetCount() != n + n - (n + 2) / 3) Fail("the merge gave the wrong count");
        best = std::min(best, t / n);
    }
    return best;
}

// The headless window layer of a benchmark process, every question
// answered Yes or OK, and the process's own folder.
std::filesystem::path StartProcess() {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexo-bench-lasimport-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    uitest::Install();
    RegisterProgramResources();
    uitest::SetMessageBoxHandler([](const uitest::MessageBoxRecord& b) {
        return (b.nType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    return dir;
}

}  // namespace

// One import in a process of its own, into a fresh database: the file at
// path (of kLines lines) with the window ("window") or without ("bare");
// prints the seconds. Every measured import is a first one, so that none
// finds the rows, the file's pages or the allocator warmed by another.
int Child(const char* mode, const std::string& path) {
    const std::filesystem::path dir = StartProcess();
    double t = 0;
    {
        CDynaDatabase db;
        try {
            MakeDatabase(db, dir);
        } catch (CException* e) {
            Fail("cannot make the database: " + DbError(e));
        }
        CLasImportDlg dlg;
        dlg.m_pDatabase = &db;
        if (!dlg.Create(IDD_LAS_IMPORT, nullptr)) Fail("cannot make the dialog");
        dlg.ShowWindow(SW_SHOW);
        Prepare(dlg, path);
        t = std::strcmp(mode, "bare") == 0 ? ImportWithoutWindow(dlg) : ImportWithWindow(dlg);
        CheckImported(db);
        dlg.DestroyWindow();
        db.Close();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("%.6f\n", t);
    return 0;
}

// Runs this program for one file and mode; the seconds it prints.
double RunChild(const char* self, int lines, const char* mode, const std::string& path) {
    const std::string command =
        std::string("'") + self + "' --child " + std::to_string(lines) + " " + mode + " '" + path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) Fail("cannot run " + command);
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
    if (::pclose(child) != 0 || seconds <= 0) Fail("the import of " + std::to_string(lines) + " lines failed");
    return seconds;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        kLines = std::atoi(argv[2]);
        return Child(argv[3], argv[4]);
    }
    const std::filesystem::path dir = StartProcess();

    double importTime = 0, baseTime = 0;
    {
        CDynaDatabase db;
        try {
            MakeDatabase(db, dir);
        } catch (CException* e) {
            Fail("cannot make the database: " + DbError(e));
        }
        std::string path = MakeLasFile(dir);
        std::printf("LAS file: %d lines, %d curves, %.1f MB\n", kLines, kCurves,
                    static_cast<double>(std::filesystem::file_size(path)) / 1e6);

        CLasImportDlg dlg;
        dlg.m_pDatabase = &db;
        if (!dlg.Create(IDD_LAS_IMPORT, nullptr)) Fail("cannot make the dialog");
        dlg.ShowWindow(SW_SHOW);
        // Best of three each, alternating; the first import also creates
        // the curve rows and their scales.
        importTime = baseTime = 1e30;
        for (int run = 0; run < 3; ++run) {
            double checksum = 0;
            double b = Baseline(path, checksum);
            double t = Import(dlg, path);
            CheckImported(db);
            std::printf("run %d: import %.3f s, baseline %.3f s (checksum %.1f)\n", run + 1, t, b, checksum);
            importTime = std::min(importTime, t);
            baseTime = std::min(baseTime, b);
        }
        dlg.DestroyWindow();
        db.Close();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    double big = MergePerPoint(100000, 5);
    double small = MergePerPoint(10000, 20);
    std::printf("merge: %.1f ns per point into 100k, %.1f ns per point into 10k\n", big * 1e9, small * 1e9);

    // The files, written once: every child imports the same bytes.
    std::filesystem::path files = std::filesystem::temp_directory_path() /
                                  ("vexo-bench-lasimport-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(files / "100k");
    std::filesystem::create_directories(files / "1M");
    kLines = 100000;
    const std::string file100k = MakeLasFile(files / "100k");
    kLines = 1000000;
    const std::string file1M = MakeLasFile(files / "1M");
    kLines = 100000;

    // Each import in a fresh process; the sizes and modes take turns (the
    // two modes in either order by round), the best of each: a busy machine
    // slows one child or another for seconds at a time, and a single run of
    // each would measure that rather than the import.
    double small100k = 1e30, big1M = 1e30, bare100k = 1e30;
    for (int round = 0; round < 5; ++round) {
        if (round % 2 == 0) {
            small100k = std::min(small100k, RunChild(argv[0], 100000, "window", file100k));
            bare100k = std::min(bare100k, RunChild(argv[0], 100000, "bare", file100k));
        } else {
            bare100k = std::min(bare100k, RunChild(argv[0], 100000, "bare", file100k));
            small100k = std::min(small100k, RunChild(argv[0], 100000, "window", file100k));
        }
        if (round < 3) big1M = std::min(big1M, RunChild(argv[0], 1000000, "window", file1M));
    }
    std::filesystem::remove_all(files, ec);
    std::printf("import: %.3f s for 1M lines, %.3f s for 100k lines, %.3f s for 100k without the window\n", big1M,
                small100k, bare100k);

    std::printf("import/baseline = %.2f\n", importTime / baseTime);
    std::printf("merge per-point 100k/10k = %.2f\n", big / small);
    std::printf("import per line 1M/100k = %.2f\n", (big1M / 1000000.0) / (small100k / 100000.0));
    std::printf("import with window / without = %.2f\n", small100k / bare100k);
    return 0;
}
