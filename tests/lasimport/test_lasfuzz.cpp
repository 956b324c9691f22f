// Robustness of the LAS reader: a seeded mutation loop over the sample files
// and broken files of our own, for a bounded time. Every input is checked,
// parsed and read curve by curve, and its lines go through the item splitter
// and the data-line helpers. Nothing may crash, hang or trip a sanitizer,
// and what comes out must keep the helpers' promises.
//
// VEXO_FUZZ_SECONDS sets the time (default 20); the loop stops early after
// VEXO_FUZZ_ITERATIONS inputs when that is set. A failure names the
// iteration, which the same seed repeats.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/afx/tempdir.h"
#include "las_fault_files.h"
#include "las_test_util.h"
#include "lasimport/lasfile.h"
#include "lasimport/lasimportdlg.h"
#include "shell/vexoapp.h"
#include "support/mutator.h"
#include "ui/testdriver.h"

using namespace lastest;

// The import reaches the application object (refresh notice, About box).
CVEXOApp theApp;

namespace {

class LasFuzzTest : public TempDirTest {
protected:
    // The samples and broken files of our own the mutations start from.
    static std::vector<std::string> Seeds() {
        std::vector<std::string> seeds;
        for (const char* name :
             {"sample_1.2.las", "sample_2.0.las", "sample_2.0_minimal.las", "sample_2.0_tab_dlm.las", "sample_3.0.las",
              "sample_rev.las", "sample_1.2_wrapped.las", "1001178549.las", "6038187_v1.2_short.las", "header_only.las",
              "missing_a_section.las"})
            seeds.push_back(Slurp(Sample(name)));
        // Broken files of our own.
        seeds.push_back(MakeLas({"GR.GAPI :", "RHOB.K/M3 :"}, "1000 1.5E+03 *** \n1001,2,3\n\t1002 NaN 1E999\n",
                                "WRAP. NO :\nDLM. COMMA :\n"));
        seeds.push_back(MakeLas({"A. :", "B. :", "C. :"}, "1000\n1 2\n3\n# c\n1001\n 4", "WRAP. YES :\n"));
        seeds.push_back("~V~W~C~A\r1 2\r3 4");
        // Files from the field, each with one trait of its own.
        for (const LasFaultFile& f : LasFaultFiles()) seeds.push_back(f.content);
        seeds.push_back("");
        return seeds;
    }
};

// What a normalised line may hold: number texts and tabs.
bool Normalised(const std::string& s) {
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '\t' || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return false;
    return s.empty() || s.back() == '\t';
}

TEST_F(LasFuzzTest, MutatedFilesNeverBreakTheReader) {
    uitest::Install();
    const char* secondsText = std::getenv("VEXO_FUZZ_SECONDS");
    const char* iterationsText = std::getenv("VEXO_FUZZ_ITERATIONS");
    const double seconds = secondsText ? std::atof(secondsText) : 20.0;
    const long maxIterations = iterationsText ? std::atol(iterationsText) : -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

    fuzz::Mutator mutator(Seeds());
    const std::string path = Path("fuzz.las");
    long iteration = 0, accepted = 0, curvesRead = 0;
    for (; std::chrono::steady_clock::now() < deadline && (maxIterations < 0 || iteration < maxIterations);
         ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        const std::string input = mutator.Next(64 * 1024);
        Spit(path, input);

        CLasImportDlg dlg;
        dlg.m_strFilePath = path.c_str();
        if (dlg.ScanLasSections(dlg.m_strFilePath)) {
            ASSERT_TRUE(dlg.m_strScanError.IsEmpty());
            ASSERT_GE(dlg.m_nAsciiLine, 0);
            ASSERT_LT(dlg.m_nAsciiLine, dlg.m_nLineCount);
            // The data section ends after its own line, at the latest with the file.
            ASSERT_GT(dlg.m_nAsciiEndLine, dlg.m_nAsciiLine);
            ASSERT_LE(dlg.m_nAsciiEndLine, dlg.m_nLineCount);
            ASSERT_LE(static_cast<size_t>(static_cast<DWORD>(dlg.m_nAsciiPos)), input.size());
            ASSERT_TRUE(dlg.ParseLasFile(path.c_str()));
            ASSERT_TRUE(std::isfinite(dlg.m_dNullValue));
            ++accepted;
            const int curves = std::min(dlg.m_pLasFile->GetCurveCount(), 4);
            for (int item = 0; item < curves; ++item) {
                ASSERT_EQ(dlg.m_pLasFile->GetCurve(item)->m_nColumn, item + 1);
                CXYBinary curve;
                ASSERT_TRUE(ReadAll(dlg, item, curve))
                    << (uitest::MessageBoxes().empty() ? "" : uitest::MessageBoxes().back().text.str());
                for (int i = 0; i < curve.GetCount(); ++i) {
                    ASSERT_TRUE(std::isfinite(curve.GetX(i)));
                    ASSERT_TRUE(std::isfinite(curve.GetY(i)));
                }
                ++curvesRead;
            }
        } else {
            ASSERT_FALSE(dlg.m_strScanError.IsEmpty());
        }

        // The lines themselves through the helpers.
        size_t at = 0;
        for (int line = 0; line < 64 && at < input.size(); ++line) {
            size_t end = input.find_first_of("\r\n", at);
            if (end == std::string::npos) end = input.size();
            const std::string text = input.substr(at, end - at);
            at = end + 1;
            CString m, u, d, s;
            if (SplitLasItemLine(CString(text), m, u, d, s)) {
                ASSERT_NE(text.find('.'), std::string::npos);
            }
            for (int dlm : {LAS_DLM_SPACE, LAS_DLM_TAB, LAS_DLM_COMMA}) {
                std::string out;
                NormalizeLasData(text.data(), text.size(), dlm, out);
                ASSERT_TRUE(Normalised(out)) << out;
                const int columns = CountColumns(out.data(), out.size());
                for (int n = 0; n <= columns + 1; ++n) {
                    double v = 0.0, raw = 0.0;
                    const BOOL found = GetColumnValue(out.c_str(), n, v);
                    if (found) {
                        ASSERT_TRUE(std::isfinite(v));
                    }
                    // Reading a column where the line stands gives the same.
                    ASSERT_EQ(GetLasColumnValue(text.data(), text.size(), dlm, n, raw), found) << "column " << n;
                    if (found) {
                        ASSERT_EQ(raw, v);
                    }
                }
                // Raw text, not normalised, must not trouble the column reader either.
                double v = 0.0;
                if (GetColumnValue(text.c_str(), 2, v)) {
                    ASSERT_TRUE(std::isfinite(v));
                }
            }
        }
        if (HasFatalFailure()) return;
    }
    std::printf("%ld inputs, %ld accepted, %ld curves read\n", iteration, accepted, curvesRead);
    EXPECT_GT(iteration, 0);
    EXPECT_GT(accepted, 0);
}

}  // namespace
