/*
 * Tests the LAS import progress dialog through a subclass whose destructor counts deletions. Each
 * fixture case registers the program resources plus an owner dialog template, creates that owner,
 * and builds the progress dialog on it with auto-delete set. The cases check the dialog's first
 * state, the bar colour setter, that each text setter reaches its control even with repeated or
 * emptied values, that FormatValue matches printf's "%lf" over many seeded values, and that
 * auto-delete frees the object only when its window goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lasimport/progdlg.h"
#include "res/res.h"
#include "res/resource.h"
#include "ui/testdriver.h"

namespace {

// Dialog template ID of the owner window, registered after the program resources so Create in
// SetUp can find it.
const UINT IDD_OWNER = 950;

const AFX_RESOURCES& ownerResources() {
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        r.dialogs.push_back(AFX_DLGTEMPLATE{IDD_OWNER, (DWORD)(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE), 0, 0,
                                            0, 432, 266, "Import", "MS Sans Serif", 8, "", {}});
        return r;
    }();
    return res;
}

// Counts CWatchedProgDlg destructions; SetUp resets it so each case counts from zero.
int g_nDeleted = 0;

class CWatchedProgDlg : public CProgDlg {
public:
    using CProgDlg::CProgDlg;
    ~CWatchedProgDlg() override { ++g_nDeleted; }
};

class ImportProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Install();
        AfxRegisterResources(nullptr);
        RegisterProgramResources();
        AfxRegisterResources(&ownerResources());
        g_nDeleted = 0;
        ASSERT_TRUE(m_owner.Create(IDD_OWNER, nullptr));
    }
    void TearDown() override {
        m_owner.DestroyWindow();
        AfxRegisterResources(nullptr);
    }
    // The way the import road makes its window.
    CWatchedProgDlg* Make() {
        auto* p = new CWatchedProgDlg(&m_owner);
        p->m_strTitle = "Importing LAS File...";
        p->m_bAutoDelete = TRUE;
        EXPECT_TRUE(p->Create(&m_owner));
        return p;
    }
    // Reads the colour the progress control keeps in its state, not a drawn pixel.
    COLORREF BarColor(CProgDlg* p) { return p->m_progress.GetState()->crBar; }
    CDialog m_owner;
};

TEST_F(ImportProgressTest, OpensHiddenWithTitleAndRedBar) {
    CWatchedProgDlg* p = Make();
    EXPECT_FALSE(p->IsWindowVisible());  // the creator shows it
    CString s;
    p->GetWindowText(s);
    EXPECT_EQ(s, "Importing LAS File...");
    EXPECT_EQ(BarColor(p), RGB(255, 0, 0));
    int lo, hi;
    p->m_progress.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    p->ShowWindow(SW_SHOW);
    EXPECT_TRUE(p->IsWindowVisible());
    p->DestroyWindow();
}

TEST_F(ImportProgressTest, BarColourZeroMeansRedAndPreviousIsReturned) {
    CWatchedProgDlg* p = Make();
    // COLORREF keeps red in the low byte, so RGB(255,0,0) is 255 and RGB(0,255,0) is 0xFF00 =
    // 65280; the setter hands back the colour it replaces.
    EXPECT_EQ(p->m_progress.SetBarColor(RGB(0, 255, 0)), (COLORREF)255);
    EXPECT_EQ(BarColor(p), (COLORREF)65280);
    // Setting 0 returns the green 65280, and the bar then reads 255, so zero falls back to red.
    EXPECT_EQ(p->m_progress.SetBarColor(0), (COLORREF)65280);
    EXPECT_EQ(BarColor(p), (COLORREF)255);
    p->DestroyWindow();
}

TEST_F(ImportProgressTest, SettersReachTheirControls) {
    CWatchedProgDlg* p = Make();
    struct Case {
        int percent;
        LPCSTR text;
    } cases[] = {{0, "0 %"}, {57, "57 %"}, {100, "100 %"}};
    for (const Case& c : cases) {
        p->SetPercent(c.percent);
        EXPECT_EQ(p->m_progress.GetPos(), c.percent);
        EXPECT_EQ(uitest::GetText(p, IDC_PROG_PERCENT), c.text);
    }
    p->SetStatusText("Reading curve data");
    p->SetDepthLabel("Depth:");
    p->SetDepthText("1250.5");
    p->SetValueLabel("Value:");
    p->SetValueText("87.25");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_STATUS), "Reading curve data");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_DEPTH_LABEL), "Depth:");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_DEPTH_TEXT), "1250.5");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_VALUE_LABEL), "Value:");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_VALUE_TEXT), "87.25");
    EXPECT_EQ(uitest::GetText(p, IDC_PROG_SPARE), "");

    // Line after line: each control shows the latest text, also when it
    // comes back to an earlier one or is emptied.
    for (const char* depth : {"1250.500000", "1250.500000", "1250.600000", "1250.500000", ""}) {
        p->SetDepthLabel("Depth:");
        p->SetDepthText(depth);
        EXPECT_EQ(uitest::GetText(p, IDC_PROG_DEPTH_TEXT), depth);
        EXPECT_EQ(uitest::GetText(p, IDC_PROG_DEPTH_LABEL), "Depth:");
    }
    // Repeating 3 checks that setting an unchanged percentage still leaves the position and text
    // right.
    for (int percent : {3, 3, 4, 3}) {
        p->SetPercent(percent);
        EXPECT_EQ(p->m_progress.GetPos(), percent);
        EXPECT_EQ(uitest::GetText(p, IDC_PROG_PERCENT), std::to_string(percent) + " %");
    }
    p->DestroyWindow();
}

// The depth and value texts are what printf's "%lf" writes, to the last
// rounded digit (cut to 200 characters).
TEST(ImportProgressText, ValuesAreWrittenAsPrintfWritesThem) {
    std::vector<double> values = {0.0,        -0.0,       1250.5,     -999.25,    0.0000005,  0.0000015, 0.0000025,
                                  -0.0000005, 2.5e-7,     1e-300,     4.9e-324,   0.1,        1e12 + 0.5, 8.999e12,
                                  9e12,       -1.5e15,    1e300,      123456.7890125, NAN,    INFINITY,   -INFINITY};
    // A fixed seed makes every run test the same values.
    std::mt19937_64 rng(20);
    for (int i = 0; i < 200000; ++i) {
        // Every bit pattern of a magnitude, and numbers of few decimals as
        // LAS files hold them.
        double v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), static_cast<int>(rng() % 90) - 60);
        values.push_back(v);
        values.push_back(std::round(v * 1e4) / 1e4);
        // Multiples of 0.5e-6 put the value exactly halfway between two sixth decimals, where
        // "%lf" has to choose the rounding.
        values.push_back(std::round(v * 2e6) / 2e6);  // halves of the last digit
    }
    for (double v : values) {
        // 400 bytes hold "%lf" of 1e300: 301 integer digits, the point and six decimals.
        char expect[400], text[CProgDlg::kValueTextSize];
        std::snprintf(expect, sizeof expect, "%lf", v);
        // At most 200 characters are shown.
        ASSERT_EQ(std::string(CProgDlg::FormatValue(v, text)), std::string(expect).substr(0, 200)) << v;
    }
}

TEST_F(ImportProgressTest, AutoDeleteFollowsTheWindow) {
    // Destroyed directly.
    Make()->DestroyWindow();
    // With the flag set, destroying the window deletes the object at once.
    EXPECT_EQ(g_nDeleted, 1);
    // Hidden, then destroyed together with its owner.
    CWatchedProgDlg* p = Make();
    p->ShowWindow(SW_HIDE);
    // Hiding alone leaves the object alive.
    EXPECT_EQ(g_nDeleted, 1);
    // Destroying the owner also destroys the owned progress window, and that frees it.
    m_owner.DestroyWindow();
    EXPECT_EQ(g_nDeleted, 2);
    // Without the flag the creator keeps the object.
    ASSERT_TRUE(m_owner.Create(IDD_OWNER, nullptr));
    {
        CWatchedProgDlg own(&m_owner);
        // The object lives on the stack, so destroying its window must not delete it. The count
        // rises only when it leaves scope.
        ASSERT_TRUE(own.Create(static_cast<LPCSTR>(nullptr), nullptr, 0, CRect(), &m_owner, 0));  // general form
        own.DestroyWindow();
        EXPECT_EQ(g_nDeleted, 2);
    }
    EXPECT_EQ(g_nDeleted, 3);
}

}  // namespace
