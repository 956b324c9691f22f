// A private well database per test (SQLite or PostgreSQL), rows written the
// way another client of the database would write them, and the export
// dialog open on it (headless) with the helpers a user's actions need.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "lasexport/lasdlg.h"
#include "res/res.h"
#include "res/resource.h"
#include "ui/testdriver.h"

namespace exporttest {

using odbctest::Backend;

// Makes an SQL text literal by doubling each single quote inside it, so O'Brien becomes
// 'O''Brien'.
inline std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// %.17g gives enough digits for any double to read back as the same double, so 0.1 is written as
// 0.10000000000000001 and the database holds exactly the depth the test computed.
inline std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A well row whose fields are pasted into SQL by AddWell: the UWI is always quoted, and any other
// field left empty is written as NULL. SURFACE_LATITUDE and SURFACE_LONGITUDE are quoted as text,
// while KB_ELEV and GROUND_ELEV are pasted unquoted and so must be valid number text.
struct Well {
    std::string uwi = "100/01-01-001-01W4/00";
    std::string name = "TEST WELL 1";
    std::string country = "Canada";
    std::string provState = "AB";
    std::string county;
    std::string licensee = "Halveron Resources Ltd.";
    std::string field = "LEDUC";
    std::string location = "01-01-001-01W4M";
    std::string shortName = "1-1";
    std::string kb = "745.3";  // empty: NULL
    std::string ground = "740.1";
    std::string lat = "53.26712";
    std::string lon = "113.29475";
    std::string wellNo = "0451234";
    std::string storageUnits = "Metric";
    std::string direction = "Vertical";
    std::string status = "Oil";
};

using Points = std::vector<std::pair<double, double>>;

// Reads in binary so the CRLF line ends stay, since DataRows searches for them. A file that does
// not exist gives an empty string.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data lines of a LAS file (after ~A), each as its numbers.
inline std::vector<std::vector<double>> DataRows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    // Only a section line spelled "~ASCII" that follows a CRLF is found; in any other case the
    // result has no rows.
    size_t at = text.find("\r\n~ASCII");
    if (at == std::string::npos) return rows;
    // Skips the rest of the ~ASCII line, so the data starts at the next line.
    std::istringstream in(text.substr(text.find("\r\n", at + 2) + 2));
    std::string line;
    // getline splits on LF and leaves the CR at the line end, which >> treats as whitespace. A
    // blank line gives an empty row, and a final CRLF adds no row.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        double v;
        while (fields >> v) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// Rows as another client of the database writes them.
inline void AddWell(CDatabase& db, const Well& w) {
    // Text fields are quoted, number fields are pasted verbatim, and in both cases an empty string
    // becomes NULL.
    auto text = [](const std::string& s) { return s.empty() ? std::string("NULL") : Quoted(s); };
    auto number = [](const std::string& s) { return s.empty() ? std::string("NULL") : s; };
    std::string sql =
        "INSERT INTO HV_WELL (UWI, WELL_NAME, COUNTRY, PROVINCE_STATE, COUNTY, LICENSEE, ASSIGNED_FIELD, "
        "SURFACE_LOCATION, SHORT_NAME, KB_ELEV, GROUND_ELEV, SURFACE_LATITUDE, SURFACE_LONGITUDE, WELL_NO, "
        "STORAGE_UNITS, HOLE_DIRECTION, WELL_STATUS) VALUES (" +
        Quoted(w.uwi) + ", " + text(w.name) + ", " + text(w.country) + ", " + text(w.provState) + ", " +
        text(w.county) + ", " + text(w.licensee) + ", " + text(w.field) + ", " + text(w.location) + ", " +
        text(w.shortName) + ", " + number(w.kb) + ", " + number(w.ground) + ", " + text(w.lat) + ", " + text(w.lon) +
        ", " + text(w.wellNo) + ", " + text(w.storageUnits) + ", " + text(w.direction) + ", " + text(w.status) + ")";
    db.ExecuteSQL(sql.c_str());
}

// A curve row, its samples written as the DIGITS blob.
inline void AddCurve(CDatabase& db, const std::string& uwi, const std::string& id, const std::string& units,
                     const Points& points, std::optional<double> nullValue = -999.25) {
    // Each sample becomes 16 bytes: the depth, then the value, both as native doubles. For
    // example, 3 points give 48 bytes and an empty Points gives an empty blob.
    std::string bytes(points.size() * 16, '\0');
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&bytes[i * 16], &points[i].first, 8);
        std::memcpy(&bytes[i * 16 + 8], &points[i].second, 8);
    }
    CDigitalCurveSet rs;
    rs.m_pDatabase = &db;
    // The always-false filter opens the set on no rows, so no existing row is fetched just to
    // append one.
    rs.m_strFilter = "1 = 0";
    rs.Open(CRecordset::snapshot);
    rs.AddNew();
    rs.m_UWI = uwi.c_str();
    rs.m_ID = id.c_str();
    rs.m_UNITS = units.c_str();
    // A missing nullValue stores empty text rather than a number.
    rs.m_NULL_VALUE.SetText(nullValue ? Num(*nullValue).c_str() : "");
    odbctest::SetBytes(rs.m_DIGITS, bytes);
    rs.Update();
    rs.Close();
}

inline void AddStation(CDatabase& db, const std::string& uwi, const std::string& survey, double md, double tvd) {
    std::string sql = "INSERT INTO HV_DIRECTIONAL_SURVEY_POINT (UWI, DIR_SURVEY_ID, MEASURED_DEPTH, TV_DEPTH) VALUES (" +
                      Quoted(uwi) + ", " + Quoted(survey) + ", " + Num(md) + ", " + Num(tvd) + ")";
    db.ExecuteSQL(sql.c_str());
}

inline void AddWork(CDatabase& db, const std::string& uwi, const std::string& type,
                    std::optional<std::string> contractor) {
    // TOP_DEPTH is always 0, and a contractor left out is stored as NULL.
    std::string sql = "INSERT INTO HV_WORK_SCHEDULE (UWI, OBJ_TYPE, TOP_DEPTH, CONTRACTOR) VALUES (" + Quoted(uwi) +
                      ", " + Quoted(type) + ", 0, " + (contractor ? Quoted(*contractor) : std::string("NULL")) + ")";
    db.ExecuteSQL(sql.c_str());
}

// The well database, which tells the test of each statement that the
// program prepares on it (onStatement, when set).
class CWatchedDatabase : public CDynaDatabase {
public:
    // Runs after the base options for each statement the program prepares; an empty function turns
    // the hook off.
    std::function<void()> onStatement;

    void OnSetOptions(HSTMT hstmt) override {
        // Calls the base first, so the program's own statement options are kept before the test
        // hook runs.
        CDynaDatabase::OnSetOptions(hstmt);
        if (onStatement) onStatement();
    }
};

class ExportDbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The UI driver and the resources are installed before any dialog is created.
        uitest::Install();
        RegisterProgramResources();
        m_priv.Create(m_db, odbctest::Env("VEXO_TEST_DB_DIR") + "/vexo_test.sqlite", "vexo_template");
        std::string pattern = (std::filesystem::temp_directory_path() / "vexo-export-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in pattern in place, giving each test a folder of its own.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The dialog is destroyed before the database closes, because it reaches the database
        // through m_pDatabase.
        if (m_dlg.m_hWnd != nullptr) m_dlg.DestroyWindow();
        m_db.Close();
        std::error_code ec;
        // Uses the error_code overload, so a folder that cannot be removed does not throw during
        // teardown.
        std::filesystem::remove_all(m_dir, ec);
    }

    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    void AddWell(const Well& w) { exporttest::AddWell(m_db, w); }
    void AddCurve(const std::string& uwi, const std::string& id, const std::string& units, const Points& points,
                  std::optional<double> nullValue = -999.25) {
        exporttest::AddCurve(m_db, uwi, id, units, points, nullValue);
    }
    void AddStation(const std::string& uwi, const std::string& survey, double md, double tvd) {
        exporttest::AddStation(m_db, uwi, survey, md, tvd);
    }
    void AddWork(const std::string& uwi, const std::string& type, std::optional<std::string> contractor) {
        exporttest::AddWork(m_db, uwi, type, contractor);
    }

    // The export dialog, open (modeless, headless) on this database.
    void OpenDialog() {
        // Gives the dialog this test's database; it reads wells and curves through this pointer.
        m_dlg.m_pDatabase = &m_db;
        ASSERT_TRUE(m_dlg.Create(IDD_LAS, nullptr));
        m_dlg.ShowWindow(SW_SHOW);
    }
    void TakeWell(const std::string& uwi) {
        m_dlg.m_strUWI = uwi.c_str();
        m_dlg.LoadWellByUwi();
    }
    // The lines of the curve list.
    std::vector<std::string> CurveLines() {
        std::vector<std::string> lines;
        CListBox* list = static_cast<CListBox*>(m_dlg.GetDlgItem(IDC_CURVES));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString s;
            list->GetText(i, s);
            lines.push_back(s.GetString());
        }
        return lines;
    }
    // A line matches an id only when it starts with that id followed by ".\t", so "A" does not
    // match "AB". The number of matched lines must equal the number of ids, so an id that is
    // missing or that matches twice fails the test.
    void SelectCurves(const std::vector<std::string>& ids) {
        std::vector<int> indexes;
        std::vector<std::string> lines = CurveLines();
        for (const std::string& id : ids)
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind(id + ".\t", 0) == 0) indexes.push_back(static_cast<int>(i));
        ASSERT_EQ(indexes.size(), ids.size());
        uitest::SelectItems(&m_dlg, IDC_CURVES, indexes);
    }
    std::vector<int> SelectedLines() {
        std::vector<int> out;
        CListBox* list = static_cast<CListBox*>(m_dlg.GetDlgItem(IDC_CURVES));
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetSel(i) > 0) out.push_back(i);
        return out;
    }
    // Chooses the output file through the file dialog.
    void ChooseFile(const std::string& path) {
        // The answer is queued before the click that opens the file dialog.
        uitest::AnswerFileDialog(path.c_str());
        uitest::Click(&m_dlg, IDC_CHOOSE_FILE);
    }
    // Depth columns and step mode as the user sets them.
    void Options(bool tvd, bool ssl, int mode = 0, const char* step = nullptr) {
        // A click toggles a check box, so it is clicked only when its state differs from the one
        // wanted.
        if (static_cast<bool>(m_dlg.IsDlgButtonChecked(IDC_TVD)) != tvd) uitest::Click(&m_dlg, IDC_TVD);
        if (static_cast<bool>(m_dlg.IsDlgButtonChecked(IDC_SSL)) != ssl) uitest::Click(&m_dlg, IDC_SSL);
        // Mode 1 picks the curves' own depths; any other mode picks the constant step. The step is
        // typed only when one is given.
        uitest::Click(&m_dlg, mode == 1 ? IDC_CURVE_DEPTHS : IDC_EXTRAPOLATE);
        if (step) uitest::SetText(&m_dlg, IDC_STEP, step);
    }
    void Interval(const char* from, const char* to) {
        // "All" is unchecked before typing, since checking it puts the stored numbers back into
        // the fields.
        if (m_dlg.IsDlgButtonChecked(IDC_EXTRACT_ALL)) uitest::Click(&m_dlg, IDC_EXTRACT_ALL);
        uitest::SetText(&m_dlg, IDC_EXTRACT_FROM, from);
        uitest::SetText(&m_dlg, IDC_EXTRACT_TO, to);
    }
    // "Create File" into a new file of the test's folder; the message boxes
    // shown on the way.
    std::vector<uitest::MessageBoxRecord> CreateFile(const std::string& name = "out.las") {
        ChooseFile(Path(name));
        // MessageBoxes keeps every box shown during the test, so only the boxes after this count
        // are returned.
        size_t before = uitest::MessageBoxes().size();
        uitest::Click(&m_dlg, IDC_CREATE_FILE);
        return std::vector<uitest::MessageBoxRecord>(uitest::MessageBoxes().begin() + static_cast<std::ptrdiff_t>(before),
                                                     uitest::MessageBoxes().end());
    }

    CWatchedDatabase m_db;
    // Built with the test's parameter, so each test runs once on SQLite and once on PostgreSQL.
    odbctest::PrivateDatabase m_priv{GetParam()};
    std::filesystem::path m_dir;
    CLasDlg m_dlg;
};

// Just the text of each message box, in the order they were shown.
inline std::vector<std::string> Texts(const std::vector<uitest::MessageBoxRecord>& boxes) {
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text.GetString());
    return out;
}

}  // namespace exporttest
