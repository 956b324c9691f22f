// Helpers shared by the import's tests: small LAS files written on the fly,
// the sample files, and the points of a blob.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "db/xybinary.h"
#include "lasimport/lasimportdlg.h"

namespace lastest {

// The folder of the public sample files (set by the build).
inline std::string SampleDir() { return LAS_SAMPLES_DIR; }
inline std::string Sample(const char* name) { return SampleDir() + "/" + name; }

// A LAS 2.0 file: the given curve lines (after DEPT), the data section's
// lines, and optional extra version lines and NULL item.
inline std::string MakeLas(const std::vector<std::string>& curves, const std::string& data,
                           const std::string& versionExtra = "WRAP. NO : ONE LINE PER DEPTH STEP\n",
                           const std::string& nullData = "-999.25", const std::string& start = "1000",
                           const std::string& stop = "2000") {
    std::string s = "~VERSION INFORMATION\nVERS. 2.0 : CWLS LOG ASCII STANDARD -VERSION 2.0\n" + versionExtra;
    s += "~WELL INFORMATION\nSTRT.M " + start + " : START DEPTH\nSTOP.M " + stop + " : STOP DEPTH\n";
    s += "STEP.M 0 : STEP\nNULL. " + nullData + " : NULL VALUE\nWELL. TEST WELL : WELL\nUWI . 100/01-01-001-01W1/00 : UWI\n";
    s += "~CURVE INFORMATION\nDEPT.M : DEPTH\n";
    for (const std::string& c : curves) s += c + "\n";
    s += "~A DEPTH\n" + data;
    return s;
}

using Points = std::vector<std::pair<double, double>>;

inline Points PointsOf(const CXYBinary& blob) {
    Points out;
    for (int i = 0; i < blob.GetCount(); ++i) out.emplace_back(blob.GetX(i), blob.GetY(i));
    return out;
}

inline void SetPoints(CXYBinary& blob, const Points& points) {
    std::string bytes(points.size() * 16, '\0');
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&bytes[i * 16], &points[i].first, 8);
        std::memcpy(&bytes[i * 16 + 8], &points[i].second, 8);
    }
    odbctest::SetBytes(blob, bytes);
}

inline std::string BytesOf(const CXYBinary& blob) { return odbctest::GetBytes(blob); }

// Checks and parses a file as choosing it in the dialog does.
inline bool OpenLas(CLasImportDlg& dlg, const std::string& path) {
    dlg.m_pLasFile->Reset();
    dlg.m_strFilePath = path.c_str();
    return dlg.ScanLasSections(dlg.m_strFilePath) && dlg.ParseLasFile(dlg.m_strFilePath);
}

// Reads the curve item's samples with the interval taking every depth.
inline bool ReadAll(CLasImportDlg& dlg, int nItem, CXYBinary& curve) {
    dlg.m_dFrom = -1e300;
    dlg.m_dTo = 1e300;
    return dlg.ReadCurvePoints(dlg.m_pLasFile->GetCurve(nItem)->m_nColumn, curve);
}

}  // namespace lastest
