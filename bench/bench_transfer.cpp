// The table-transfer archive on a well of 20 curves of 100,000 samples
// each: the well and its curves are written from one SQLite well database
// into an archive and loaded into another. Prints the time of each
// direction and, last, the archive's size over the curve blobs' own bytes:
//
//   archive/blobs = <ratio>
//
// Usage: bench_transfer [directory for the databases and the archive]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "afx/file.h"
#include "benchutil.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "db/transferloader.h"
#include "db/wellset.h"

namespace {

// Each sample is 16 bytes (an x and a y double), so the well carries 20 × 100,000 × 16 =
// 32,000,000 bytes of blobs, the figure the archive size is divided by.
constexpr int kCurves = 20;
constexpr size_t kSamples = 100000;

// An SQLite well database with the project's schema, in a file of its own.
void OpenWellDatabase(CDynaDatabase& db, const std::string& file) {
    // The connect text names the driver file itself, which is why Open is given no data source
    // name.
    std::string connect =
        "ODBC;DRIVER=" + std::string(benchutil::kSqliteDriver) + ";Database=" + file + ";Timeout=5000;";
    db.Open(nullptr, FALSE, FALSE, connect.c_str(), FALSE);
    for (const std::string& statement : benchutil::SchemaStatements(std::string(VEXO_SOURCE_DIR) + "/db/schema/sqlite.sql"))
        db.ExecuteSQL(statement.c_str());
}

// Writes the well and its curves in one transaction, so the 21 rows (1 + kCurves) that the load is
// checked against go in together.
void AddWell(CDynaDatabase& db) {
    db.BeginTrans();
    CWellSet well(&db);
    // The filter 1 = 0 opens the set on no rows; it is opened only to add them.
    well.m_strFilter = "1 = 0";
    well.Open();
    well.AddNew();
    well.m_UWI = "100/01-02-003-04W5/0";
    well.m_WELL_NAME = "Bench 1";
    well.Update();
    CDigitalCurveSet curve(&db);
    curve.m_strFilter = "1 = 0";
    curve.Open();
    for (int c = 0; c < kCurves; ++c) {
        curve.AddNew();
        // Each curve takes the well's UWI, the key the export filter selects both tables by.
        curve.m_UWI = well.m_UWI;
        curve.m_ID.Format("C%02d", c);
        curve.m_UNITS = "API";
        curve.m_NULL_VALUE.SetText("-999.25");
        curve.m_DIGITS.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, kSamples * 16);
        auto* p = static_cast<unsigned char*>(::GlobalLock(curve.m_DIGITS.m_hData));
        for (size_t i = 0; i < kSamples; ++i) {
            // Depth starts at 1000.0 and steps 0.1524; for curve 3, sample 2 is x = 1000.3048 and
            // y = ((14 + 3) % 1000) × 0.1 = 1.7.
            double x = 1000.0 + static_cast<double>(i) * 0.1524, y = static_cast<double>((i * 7 + c) % 1000) * 0.1;
            std::memcpy(p + i * 16, &x, 8);
            std::memcpy(p + i * 16 + 8, &y, 8);
        }
        ::GlobalUnlock(curve.m_DIGITS.m_hData);
        curve.m_DIGITS.m_dwDataLength = static_cast<DWORD>(kSamples * 16);
        curve.Update();
    }
    db.CommitTrans();
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument the files go to a temporary directory named by the process id and removed
    // after a successful run; a given directory keeps its databases and archive.
    std::filesystem::path dir =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() / ("vexo-bench-transfer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string archive = (dir / "well.bin").string();
    try {
        CDynaDatabase from, to;
        OpenWellDatabase(from, (dir / "from.sqlite").string());
        OpenWellDatabase(to, (dir / "to.sqlite").string());
        AddWell(from);

        auto t0 = std::chrono::steady_clock::now();
        {
            CFile file(archive.c_str(), CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store);
            CWellSet well(&from);
            CDigitalCurveSet curves(&from);
            // Both tables get the same filter, so the archive holds the one well row followed by
            // its curve rows.
            well.m_strFilter = curves.m_strFilter = "UWI = '100/01-02-003-04W5/0'";
            if (!well.ExportTable(ar, TRUE, nullptr) || !curves.ExportTable(ar, TRUE, nullptr)) {
                std::fprintf(stderr, "the export failed\n");
                return 1;
            }
            // Close writes out the archive's buffer before the file closes at the end of the
            // block, so the timing includes the last bytes.
            ar.Close();
        }
        double exportSeconds = benchutil::Seconds(t0, std::chrono::steady_clock::now());

        auto t1 = std::chrono::steady_clock::now();
        // Made outside the block so its row count can still be read once the archive and file are
        // closed.
        CTransferLoader loader(&to);
        {
            CFile file(archive.c_str(), CFile::modeRead);
            CArchive ar(&file, CArchive::load);
            loader.Load(ar);
        }
        double loadSeconds = benchutil::Seconds(t1, std::chrono::steady_clock::now());
        // One well row and 20 curve rows are expected; any other count ends the run with status 1.
        if (loader.m_nRowsLoaded != 1 + kCurves) {
            std::fprintf(stderr, "the load stored %ld rows\n", loader.m_nRowsLoaded);
            return 1;
        }

        // With 32,000,000 blob bytes, an archive of 32,096,000 bytes would print 1.0030.
        double blobs = static_cast<double>(kCurves) * kSamples * 16;
        double size = static_cast<double>(std::filesystem::file_size(archive));
        std::printf("well of %d curves of %zu samples (%.1f MB of samples), SQLite to SQLite\n", kCurves, kSamples,
                    blobs / 1e6);
        std::printf("write: %.3f s\n", exportSeconds);
        std::printf("load: %.3f s\n", loadSeconds);
        std::printf("archive/blobs = %.4f\n", size / blobs);
    } catch (CException* e) {
        char text[512] = "";
        e->GetErrorMessage(text, sizeof text);
        std::fprintf(stderr, "error: %s\n", text);
        e->Delete();
        return 1;
    }
    if (argc <= 1) std::filesystem::remove_all(dir);
    return 0;
}
