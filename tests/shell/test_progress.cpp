#include <gtest/gtest.h>

#include "res/res.h"
#include "res/resource.h"
#include "shell/progressdlg.h"
#include "ui/testdriver.h"

namespace {

const UINT IDD_OWNER = 950;

const AFX_RESOURCES& ownerResources() {
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        r.dialogs.push_back(AFX_DLGTEMPLATE{IDD_OWNER, (DWORD)(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE), 0, 0,
                                            0, 300, 200, "Owner", "MS Sans Serif", 8, "", {}});
        return r;
    }();
    return res;
}

int g_nDeleted = 0;

class CWatchedProgressDlg : public CProgressDlg {
public:
    using CProgressDlg::CProgressDlg;
    ~CWatchedProgressDlg() override { ++g_nDeleted; }
};

class ProgressDlgTest : public ::testing::Test {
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

    // The way the export makes its window.
    CWatchedProgressDlg* Make(char chPlacement = 'c') {
        auto* p = new CWatchedProgressDlg(&m_owner);
        p->m_bModeless = TRUE;
        p->m_strTitle = "Creating LAS File...";
        p->m_pCancelFlag = &m_nCancel;
        p->m_chPlacement = chPlacement;
        EXPECT_TRUE(p->Create(&m_owner));
        return p;
    }

    // One row of the bar's surface through its middle.
    std::vector<COLORREF> Row(CProgressDlg* p, int y) {
        std::vector<COLORREF> row;
        CRect rc;
        p->m_status.GetClientRect(rc);
        for (int x = 0; x < rc.Width(); ++x) row.push_back(uitest::Pixel(p->m_status.m_hWnd, x, y));
        return row;
    }

    CDialog m_owner;
    int m_nCancel = 0;
};

TEST_F(ProgressDlgTest, OpensWithTitleLabelButtonAndBarOverThePlaceholder) {
    CWatchedProgressDlg* p = Make();
    EXPECT_TRUE(p->IsWindowVisible());
    CString s;
    p->GetWindowText(s);
    EXPECT_EQ(s, "Creating LAS File...");
    p->m_btnCancel.GetWindowText(s);
    EXPECT_EQ(s, "Cancel");
    // The bar: a "Quenmark" child with the placeholder's id and rectangle.
    ASSERT_NE(p->m_status.m_hWnd, nullptr);
    EXPECT_EQ(p->m_status.GetState()->className, "Quenmark");
    EXPECT_EQ(p->m_status.GetDlgCtrlID(), IDC_PROGRESS_BAR_PLACE);
    CRect rcBar, rcPlace;
    p->m_status.GetWindowRect(rcBar);
    p->GetDlgItem(IDC_PROGRESS_BAR_PLACE)->GetWindowRect(rcPlace);
    EXPECT_EQ(rcBar, rcPlace);
    LOGFONT lf;
    p->m_status.m_font.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -13);  // 10 points at 96 pixels per inch
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    // The creator writes the lines directly.
    p->m_staticInfo.SetWindowText("Curve GR");
    EXPECT_EQ(uitest::GetText(p, IDC_PROGRESS_INFO), "Curve GR");
    p->DestroyWindow();
    EXPECT_EQ(g_nDeleted, 1);  // a modeless window deletes its own object
}

TEST_F(ProgressDlgTest, BarInvertsTheDonePartOfTwoHundredPixels) {
    CWatchedProgressDlg* p = Make();
    // Client 202 pixels wide: 200 between the shrunken edges.
    CRect rc;
    p->m_status.GetWindowRect(rc);
    p->ScreenToClient(rc);
    p->m_status.MoveWindow(rc.left, rc.top, 202, 21);
    p->SetStatusText("");
    const int y = 10;
    std::vector<COLORREF> blank = Row(p, y);
    EXPECT_EQ(blank[0], RGB(255, 255, 255));    // erased background
    EXPECT_EQ(blank[1], RGB(128, 128, 128));    // left edge: shadow
    EXPECT_EQ(blank[100], RGB(255, 255, 255));
    EXPECT_EQ(blank[200], RGB(255, 255, 255));  // right edge: highlight

    struct Case {
        int percent;
        int inverted;  // columns 1 .. inverted are inverted
    } cases[] = {{37, 74}, {100, 200}, {150, 200}, {1, 2}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        p->SetPercent(c.percent);
        std::vector<COLORREF> row = Row(p, y);
        for (int x = 0; x < 202; ++x) {
            bool in = x >= 1 && x <= c.inverted;
            EXPECT_EQ(row[(size_t)x], in ? (~blank[(size_t)x] & 0xFFFFFF) : blank[(size_t)x]) << "column " << x;
        }
    }
    // The lowest row inside the edges (the highlight edge) is never inverted.
    p->SetPercent(100);
    EXPECT_EQ(uitest::Pixel(p->m_status.m_hWnd, 50, 19), RGB(255, 255, 255));
    EXPECT_EQ(uitest::Pixel(p->m_status.m_hWnd, 50, 18), RGB(0, 0, 0));
    p->DestroyWindow();
}

TEST_F(ProgressDlgTest, RepaintsOnlyWhenSomethingCanChange) {
    CWatchedProgressDlg* p = Make();
    HWND hBar = p->m_status.m_hWnd;
    uitest::Pump();
    int n = uitest::PaintCount(hBar);
    p->SetPercent(0);  // 0 on a bar that shows 0
    EXPECT_EQ(uitest::PaintCount(hBar), n);
    p->SetPercent(40);
    EXPECT_EQ(uitest::PaintCount(hBar), n + 1);  // painted at once, no loop needed
    p->SetPercent(40);  // the same non-zero value paints again
    EXPECT_EQ(uitest::PaintCount(hBar), n + 2);
    p->SetStatusText("Reading");
    EXPECT_EQ(uitest::PaintCount(hBar), n + 3);
    EXPECT_EQ(p->m_status.m_strText, "Reading");
    p->DestroyWindow();

    // Without a window the bar only stores its values.
    CStatus bar;
    bar.SetPercent(55);
    bar.SetText("x");
    EXPECT_EQ(bar.m_nPercent, 55);
    EXPECT_EQ(bar.m_strText, "x");
}

TEST_F(ProgressDlgTest, TextIsClippedTwoPixelsInsideTheEdges) {
    CWatchedProgressDlg* p = Make();
    CRect rc;
    p->m_status.GetWindowRect(rc);
    p->ScreenToClient(rc);
    p->m_status.MoveWindow(rc.left, rc.top, 202, 21);
    p->SetStatusText(CString('W', 80));  // far longer than the bar
    HWND hBar = p->m_status.m_hWnd;
    int minX = 1000, maxX = -1;
    for (int yy = 0; yy < 21; ++yy)
        for (int x = 0; x < 202; ++x)
            if (uitest::Pixel(hBar, x, yy) == RGB(0, 0, 0)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                EXPECT_GE(yy, 2);
                EXPECT_LE(yy, 18);
            }
    EXPECT_GE(minX, 3);    // text rectangle: 1 + 2
    EXPECT_EQ(maxX, 198);  // cut at 201 - 2 (exclusive)
    p->DestroyWindow();
}

TEST_F(ProgressDlgTest, PlacementArithmeticAndScreenClamp) {
    uitest::SetScreenSize(1024, 768);
    struct Case {
        char placement;
        CRect owner;  // owner's window rectangle
        BOOL useAlt;
        int x, y;     // expected top-left, -1: computed below
    } cases[] = {
        {'b', CRect(100, 600, 500, 900), FALSE, -1, -1},  // owner's bottom below the screen
        {'t', CRect(100, 100, 500, 400), FALSE, -1, -1},
        {'m', CRect(100, 100, 500, 401), FALSE, -1, -1},  // any other letter: centre by arithmetic
        {'t', CRect(-400, -50, 0, 300), FALSE, 0, 0},     // clamped at the left and top
        {'b', CRect(100, 100, 500, 400), TRUE, -1, -1},   // alternative owner
        {'c', CRect(101, 100, 500, 400), FALSE, -1, -1},  // the framework's centring on the owner
    };
    CDialog alt;
    ASSERT_TRUE(alt.Create(IDD_OWNER, nullptr));
    alt.MoveWindow(CRect(600, 50, 1000, 250));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        m_owner.MoveWindow(c.owner);
        CWatchedProgressDlg* p = Make(c.placement);
        if (c.useAlt) p->PlaceWindow(&alt);
        CRect r;
        p->GetWindowRect(r);
        int w = r.Width(), h = r.Height();
        CRect ref = c.useAlt ? CRect(600, 50, 1000, 250) : c.owner;
        int x = c.x, y = c.y;
        if (x < 0) {
            x = (ref.left + ref.right) / 2 - w / 2;
            if (c.placement == 't') y = ref.top;
            else if (c.placement == 'b') y = ref.bottom - h;
            else y = (ref.top + ref.bottom) / 2 - h / 2;
            if (y + h > 768) y = 768 - h;
        }
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, y);
        if (c.placement == 'b' && !c.useAlt) {
            EXPECT_EQ(r.bottom, 768);
        }
        p->DestroyWindow();
    }
    alt.DestroyWindow();
}

TEST_F(ProgressDlgTest, CancelSetsTheFlagEnterClosesEndDialogHides) {
    CWatchedProgressDlg* p = Make();
    uitest::Click(p, IDCANCEL);
    uitest::Click(p, IDCANCEL);
    EXPECT_EQ(m_nCancel, 2);
    EXPECT_TRUE(p->IsWindowVisible());
    m_nCancel = 0;
    uitest::PressKey(p, VK_ESCAPE);
    EXPECT_EQ(m_nCancel, 2);
    EXPECT_EQ(g_nDeleted, 0);

    // The creator's end: hidden, then gone with its owner.
    p->SetButtonText("Finished");
    EXPECT_EQ(uitest::GetText(p, IDCANCEL), "Finished");
    p->EndDialog(0);
    EXPECT_FALSE(p->IsWindowVisible());
    EXPECT_EQ(g_nDeleted, 0);
    m_owner.DestroyWindow();
    EXPECT_EQ(g_nDeleted, 1);

    // Enter: a modeless window destroys itself.
    ASSERT_TRUE(m_owner.Create(IDD_OWNER, nullptr));
    p = Make();
    uitest::PressKey(p, VK_RETURN);
    EXPECT_EQ(g_nDeleted, 2);
}

TEST_F(ProgressDlgTest, ModalWindowEndsWithOk) {
    CProgressDlg dlg(&m_owner);
    dlg.m_strLabel = "Label line";
    dlg.m_strButtonText = "Stop";
    uitest::OnModal(IDD_PROGRESS, [](CDialog* d) {
        CString caption;
        d->GetWindowText(caption);
        EXPECT_EQ(caption, "");  // no title given: the template's caption is replaced too
        EXPECT_EQ(uitest::GetText(d, IDC_LABEL), "Label line");
        EXPECT_EQ(uitest::GetText(d, IDCANCEL), "Stop");
        uitest::Click(d, IDCANCEL);  // no flag: nothing happens
        EXPECT_TRUE(d->IsWindowVisible());
        uitest::PressKey(d, VK_RETURN);  // the focused Cancel button again
        EXPECT_TRUE(d->IsWindowVisible());
        uitest::SetFocus(d, IDC_PROGRESS_BAR_PLACE);
        uitest::PressKey(d, VK_RETURN);  // now the default: OK
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
