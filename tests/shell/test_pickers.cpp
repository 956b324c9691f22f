// The record pickers and the lookup dialog on a real well table (SQLite and
// PostgreSQL), and the small utilities the dialogs share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../platform/odbc/odbc_test_db.h"
#include "res/resource.h"
#include "shell/lookuptable.h"
#include "shell/recordpicker.h"
#include "shell/utilities.h"
#include "shell/vexoapp.h"
#include "tests/shell/shell_test.h"

CVEXOApp theApp;

namespace {

using namespace odbctest;
using shelltest::BoxTexts;
using shelltest::Items;

std::string EmptySchema() { return Env("VEXO_TEST_DB_DIR") + "/vexo_empty.sqlite"; }

// "Well 07  [W07]" for row 7 of the numbered wells.
std::string Row(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Well %02d  [W%02d]", n, n);
    return buf;
}

std::vector<std::string> Rows(int first, int last) {
    std::vector<std::string> rows;
    for (int n = first; n <= last; ++n) rows.push_back(Row(n));
    return rows;
}

class PickerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        shelltest::InitUi();
        m_priv.Create(m_db, EmptySchema(), "vexo_template");
    }
    void TearDown() override {
        m_box.m_setWell.Close();
        if (m_host.m_hWnd) m_host.DestroyWindow();
        m_db.Close();
    }

    void AddWell(const std::string& uwi, const std::string& name) {
        m_db.ExecuteSQL("INSERT INTO HV_WELL (UWI, WELL_NAME) VALUES (" + SqlQuote(uwi.c_str()) + ", " +
                        SqlQuote(name.c_str()) + ")");
    }
    // Wells "Well 01" (UWI W01) to "Well nn", inserted in reverse order so
    // that the list's order comes from the sort, not from the table.
    void AddNumberedWells(int count) {
        for (int n = count; n >= 1; --n) {
            char uwi[16], name[16];
            std::snprintf(uwi, sizeof uwi, "W%02d", n);
            std::snprintf(name, sizeof name, "Well %02d", n);
            AddWell(uwi, name);
        }
    }
    long CountWells() {
        CWellSet set(&m_db);
        set.Open();
        long n = 0;
        for (; !set.IsEOF(); set.MoveNext()) ++n;
        return n;
    }

    // The picker on the lookup dialog's combo box, in a dialog that stays
    // open for the test; an item height of 27 pixels gives 11-row pages on
    // its 330-pixel list.
    void HostPicker(int nItemHeight = 27) {
        ASSERT_TRUE(m_host.Create(IDD_LOOKUP_TABLE));
        ASSERT_TRUE(m_box.SubclassDlgItem(IDC_RECORD_COMBO, &m_host));
        m_box.SetItemHeight(0, static_cast<UINT>(nItemHeight));
        m_box.m_setWell.m_pDatabase = &m_db;
    }
    std::vector<std::string> Shown() { return Items(m_box.m_hWnd); }

    CDynaDatabase m_db;
    PrivateDatabase m_priv{GetParam()};
    CDialog m_host{IDD_LOOKUP_TABLE};
    CRecWellBox m_box;
};

// --- paging -----------------------------------------------------------------

TEST_P(PickerTest, PagesThroughThirtyWellsElevenAtATime) {
    AddNumberedWells(30);
    HostPicker();
    m_box.Query();
    EXPECT_EQ(m_box.m_nPageSize, 11);
    EXPECT_FALSE(m_box.m_bEmpty);
    EXPECT_FALSE(m_box.m_bAllOnOnePage);
    ASSERT_EQ(Shown(), Rows(1, 11));
    EXPECT_EQ(m_box.GetCurSel(), -1);

    // Each step from the page the previous one left.
    struct Step {
        int nCode;
        int nFirst, nLast;
        const char* what;
    };
    const Step steps[] = {
        {SB_LINEDOWN, 2, 12, "one row later"},
        {SB_LINEUP, 1, 11, "one row earlier"},
        {SB_LINEUP, 1, 11, "before the first row: the first page again"},
        {SB_PAGEDOWN, 12, 22, "the next page"},
        {SB_PAGEDOWN, 23, 30, "the short last page"},
        {SB_PAGEDOWN, 23, 30, "past the end: nothing"},
        {SB_LINEDOWN, 23, 30, "a row past the end: nothing"},
        {SB_PAGEUP, 9, 19, "two pages back from the end"},
        {SB_PAGEUP, 1, 11, "before the first row: the first page"},
        {SB_BOTTOM, 20, 30, "the last eleven rows"},
        {SB_BOTTOM, 20, 30, "at the end already"},
        {SB_LINEUP, 19, 29, "one row earlier than the last page"},
        {SB_THUMBTRACK, 19, 29, "thumb tracking: nothing"},
        {SB_ENDSCROLL, 19, 29, "end of scroll: nothing"},
        {SB_TOP, 1, 11, "the first page"},
        {SB_PAGEDOWN, 12, 22, "the next page"},
        {SB_LINEDOWN, 13, 23, "one row later"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        m_box.ScrollPage(s.nCode);
        EXPECT_EQ(Shown(), Rows(s.nFirst, s.nLast));
    }

    // Selecting an item puts the recordset on its row.
    m_box.SetCurSel(4);
    ASSERT_TRUE(m_box.SelectCurrentRow());
    EXPECT_EQ(m_box.m_setWell.m_UWI, "W17");
    EXPECT_EQ(m_box.m_setWell.m_WELL_NAME, "Well 17");
    EXPECT_TRUE(uitest::MessageBoxes().empty());
}

TEST_P(PickerTest, PageSizeFromTheListAndTheItemHeight) {
    HostPicker();
    struct Case {
        int nItemHeight;
        int nPageSize;
    };
    // The list is 330 pixels high; -1 is what the list answers when it
    // cannot tell its item height.
    const Case cases[] = {{13, 23}, {27, 11}, {330, 1}, {1000, 1}, {-1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nItemHeight);
        m_box.SetItemHeight(0, static_cast<UINT>(c.nItemHeight));
        m_box.CalcPageSize();
        EXPECT_EQ(m_box.m_nPageSize, c.nPageSize);
    }
}

TEST_P(PickerTest, FewerRowsThanAPageOrNoneLeaveScrollingOff) {
    HostPicker();
    m_box.Query();
    EXPECT_TRUE(m_box.m_bEmpty);
    EXPECT_TRUE(Shown().empty());
    m_box.ScrollPage(SB_BOTTOM);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(m_box.SelectCurrentRow());

    AddWell("W-1", "North 7");
    AddWell("W-2", "North 7");
    AddWell("A-9", "Alpha");
    m_box.RunQuery();
    EXPECT_FALSE(m_box.m_bEmpty);
    EXPECT_TRUE(m_box.m_bAllOnOnePage);
    const std::vector<std::string> all = {"Alpha  [A-9]", "North 7  [W-1]", "North 7  [W-2]"};
    ASSERT_EQ(Shown(), all);
    for (int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_LINEUP, SB_TOP}) {
        m_box.ScrollPage(code);
        EXPECT_EQ(Shown(), all) << "code " << code;
    }
    EXPECT_FALSE(m_box.SelectCurrentRow()) << "nothing selected";
    m_box.SetCurSel(2);
    ASSERT_TRUE(m_box.SelectCurrentRow());
    EXPECT_EQ(m_box.m_setWell.m_UWI, "W-2");
    EXPECT_FALSE(uitest::WaitCursorShown()) << "the wait cursor ends with the query";
}

// --- the query text -----------------------------------------------------------

// The text typed in the combo's edit field reaches the statement only inside
// quotes, and only when it holds no quote: wildcards, backslashes, escape
// braces and parameter markers are plain characters of a comparison.
TEST_P(PickerTest, QueryTextIsOnlyEverAComparisonValue) {
    const std::vector<std::string> names = {"A", "A%B", "A?B", "AB", "A\\B", "A_B", "A{B", "B"};
    for (size_t i = 0; i < names.size(); ++i) AddWell("U" + std::to_string(i), names[i]);
    HostPicker(13);  // every well fits on one page

    auto listed = [&]() {
        std::vector<std::string> rows;
        for (const std::string& item : Shown()) rows.push_back(item.substr(0, item.find("  [")));
        return rows;
    };
    // The wells whose name is at or after the text, byte by byte.
    auto atOrAfter = [&](const std::string& text) {
        std::vector<std::string> rows;
        for (const std::string& n : names)
            if (n >= text) rows.push_back(n);
        return rows;
    };
    const std::string accepted[] = {"",  "A%", "A_", "A\\", "\\", "A?", "{fn UCASE(b)}", "X; DELETE FROM HV_WELL --",
                                    "A%B", "AB"};
    for (const std::string& text : accepted) {
        SCOPED_TRACE("query text: " + text);
        m_box.SetWindowText(text.c_str());
        m_box.RunQuery();
        EXPECT_EQ(listed(), atOrAfter(text));
        EXPECT_TRUE(uitest::MessageBoxes().empty()) << BoxTexts().front();
    }

    // A quote is refused with a message; the query runs with the filter the
    // set already held (here the last accepted text's).
    for (const std::string& text : {std::string("A' OR '1'='1"), std::string("say \"A\"")}) {
        SCOPED_TRACE("query text: " + text);
        const size_t nBefore = uitest::MessageBoxes().size();
        m_box.SetWindowText(text.c_str());
        m_box.RunQuery();
        ASSERT_EQ(uitest::MessageBoxes().size(), nBefore + 1);
        EXPECT_EQ(uitest::MessageBoxes().back().text, "Query Field may not contain single or double quotations.");
        EXPECT_EQ(uitest::MessageBoxes().back().Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(uitest::MessageBoxes().back().caption, "Veltrano Selvane");
        EXPECT_EQ(listed(), atOrAfter("AB"));
    }
    EXPECT_EQ(CountWells(), static_cast<long>(names.size())) << "no statement but the query ran";
}

TEST_P(PickerTest, NamePrefixListsFromThatNameOnInNameThenUwiOrder) {
    AddNumberedWells(30);
    AddWell("W20-B", "Well 20");
    AddWell("W20-A", "Well 20");
    HostPicker();
    m_box.SetWindowText("Well 2");
    m_box.RunQuery();
    const std::vector<std::string> expected = {"Well 20  [W20]",   "Well 20  [W20-A]", "Well 20  [W20-B]",
                                               "Well 21  [W21]",   "Well 22  [W22]",   "Well 23  [W23]",
                                               "Well 24  [W24]",   "Well 25  [W25]",   "Well 26  [W26]",
                                               "Well 27  [W27]",   "Well 28  [W28]"};
    EXPECT_EQ(Shown(), expected);
    m_box.ScrollPage(SB_PAGEDOWN);
    EXPECT_EQ(Shown(), Rows(29, 30));
}

// --- a table the picker cannot read ------------------------------------------

class BrokenTableTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        shelltest::InitUi();
        m_priv.Create(m_db);  // no schema at all: no HV_WELL
    }
    CDynaDatabase m_db;
    PrivateDatabase m_priv{GetParam()};
};

// The picker shows the database's text in its own warning box and passes
// the error on; the window layer reports it once more where it left the
// message handler, and the dialog goes on, counting the picker as empty.
TEST_P(BrokenTableTest, DatabaseErrorIsShownTwiceAndTheDialogGoesOn) {
    CRecWellBox box;
    box.m_setWell.m_pDatabase = &m_db;
    CLookupTable dlg(IDD_LOOKUP_TABLE, nullptr);
    dlg.m_pCombo = &box;
    box.m_strCaption = "Wells";
    bool ran = false;
    uitest::OnModal(IDD_LOOKUP_TABLE, [&](CDialog* d) {
        ran = true;
        EXPECT_TRUE(box.m_bEmpty);
        uitest::Click(d, IDC_QUERY);  // the same error again
        uitest::Click(d, IDOK);       // nothing to select: stays open
        EXPECT_TRUE(IsWindow(d->m_hWnd));
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(ran);
    const auto& boxes = uitest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u) << "two boxes for each of the two queries";
    for (size_t i = 0; i < boxes.size(); i += 2) {
        const uitest::MessageBoxRecord& own = boxes[i];
        const uitest::MessageBoxRecord& framework = boxes[i + 1];
        std::string text = own.text.GetString();
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_NE(text.find("HV_WELL"), std::string::npos) << own.text.GetString();
        EXPECT_EQ(own.hWndOwner, nullptr);
        EXPECT_EQ(own.caption, "");
        EXPECT_EQ(own.nType, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
        EXPECT_EQ(framework.text, own.text);
        EXPECT_EQ(framework.caption, "Veltrano Selvane");
        EXPECT_EQ(framework.Icon(), static_cast<UINT>(MB_ICONSTOP));
    }
    EXPECT_FALSE(uitest::WaitCursorShown());
}

// --- the lookup dialog --------------------------------------------------------

TEST_P(PickerTest, LookupDialogPagesWithItsBarAndSelectsTheRow) {
    AddNumberedWells(60);
    CRecWellBox box;
    box.m_setWell.m_pDatabase = &m_db;
    box.m_strCaption = "Wells of the project";
    CLookupTable dlg(IDD_LOOKUP_TABLE, nullptr);
    dlg.m_pCombo = &box;
    dlg.m_strCaption = "Well List";
    uitest::OnModal(IDD_LOOKUP_TABLE, [&](CDialog* d) {
        EXPECT_EQ(uitest::GetText(d, IDC_LABEL), "Wells of the project");
        CScrollBar* bar = static_cast<CScrollBar*>(d->GetDlgItem(IDC_RECORD_SCROLL));
        int nMin = -1, nMax = -1;
        bar->GetScrollRange(&nMin, &nMax);
        EXPECT_EQ(nMin, 0);
        EXPECT_EQ(nMax, 10);
        EXPECT_EQ(bar->GetScrollPos(), 5);
        const int P = box.m_nPageSize;
        ASSERT_GT(P, 1);
        HWND list = uitest::Item(d, IDC_RECORD_COMBO);
        ASSERT_EQ(Items(list), Rows(1, P));

        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_THUMBPOSITION, 10);  // dragged to the bottom end
        EXPECT_EQ(Items(list), Rows(61 - P, 60));
        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_THUMBPOSITION, 3);  // dropped in between: nothing
        EXPECT_EQ(Items(list), Rows(61 - P, 60));
        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_THUMBPOSITION, 0);  // dragged to the top end
        EXPECT_EQ(Items(list), Rows(1, P));
        uitest::Scroll(d, IDC_RECORD_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(Items(list), Rows(P + 1, 2 * P));
        EXPECT_EQ(bar->GetScrollPos(), 5) << "the thumb stays where it is";

        uitest::Click(d, IDOK);  // nothing selected: stays open, no message
        EXPECT_TRUE(uitest::MessageBoxes().empty());
        uitest::DoubleClick(d, IDC_RECORD_COMBO, 2);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(uitest::ModalDialogs().size(), 1u);
    EXPECT_EQ(uitest::ModalDialogs()[0].strCaption, "Well List");
    const int P = box.m_nPageSize;
    EXPECT_EQ(box.m_setWell.m_UWI, ("W" + std::to_string(P + 3)).c_str());
}

TEST_P(PickerTest, LookupDialogEndCodes) {
    AddNumberedWells(3);
    CRecWellBox box;
    box.m_setWell.m_pDatabase = &m_db;
    struct Case {
        const char* what;
        std::function<void(CDialog*)> act;
        int nResult;
    };
    const Case cases[] = {
        {"Clear Field", [](CDialog* d) { uitest::Click(d, IDC_CLEAR_FIELD); }, IDC_CLEAR_FIELD},
        {"Cancel", [](CDialog* d) { uitest::Click(d, IDCANCEL); }, IDCANCEL},
        {"Esc", [](CDialog* d) { uitest::PressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"Select with Enter",
         [](CDialog* d) {
             uitest::Select(d, IDC_RECORD_COMBO, 1);
             uitest::PressKey(d, VK_RETURN);
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLookupTable dlg(IDD_LOOKUP_TABLE, nullptr);
        dlg.m_pCombo = &box;  // the same picker again: it takes the new dialog's combo box
        uitest::OnModal(IDD_LOOKUP_TABLE, c.act);
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        EXPECT_EQ(box.m_hWnd, nullptr) << "the dialog's combo box went with the dialog";
    }
    EXPECT_EQ(box.m_setWell.m_UWI, "W02");
    EXPECT_EQ(uitest::ModalDialogs().back().strCaption, "Lookup Table");
}

INSTANTIATE_TEST_SUITE_P(Drivers, PickerTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);
INSTANTIATE_TEST_SUITE_P(Drivers, BrokenTableTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);

// --- utilities -----------------------------------------------------------------

TEST(ShellUtilities, CheckNoQuotesLooksAtEveryByte) {
    shelltest::InitUi();
    struct Case {
        const char* text;
        BOOL bQuiet;
        BOOL bResult;
    };
    const Case cases[] = {
        {"", FALSE, TRUE},
        {"North 7", FALSE, TRUE},
        {"M\xC3\xBCller \xC3\x85sgard", FALSE, TRUE},  // UTF-8 letters hold no quote bytes
        {"100/06-12-045-23W4/00", FALSE, TRUE},
        {"O'Brien", FALSE, FALSE},
        {"say \"hi\"", FALSE, FALSE},
        {"trailing'", FALSE, FALSE},
        {"'", TRUE, FALSE},
        {"\"", TRUE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uitest::Install();
        EXPECT_EQ(CheckNoQuotes(c.text, "Well Name", c.bQuiet), c.bResult);
        if (c.bResult || c.bQuiet) {
            EXPECT_TRUE(uitest::MessageBoxes().empty());
        } else {
            ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Well Name may not contain single or double quotations."});
            EXPECT_EQ(uitest::MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(uitest::MessageBoxes()[0].Buttons(), static_cast<UINT>(MB_OK));
            EXPECT_EQ(uitest::MessageBoxes()[0].caption, "Veltrano Selvane");
        }
    }
}

// Centred on the screen, not on the window that owns it.
TEST(ShellUtilities, CenterOnDesktopIgnoresTheOwner) {
    shelltest::InitUi();
    uitest::SetScreenSize(1200, 900);
    CDialog owner(IDD_LOOKUP_TABLE);
    ASSERT_TRUE(owner.Create(IDD_LOOKUP_TABLE));
    owner.ShowWindow(SW_SHOW);
    owner.MoveWindow(10, 10, 300, 400);
    CDialog dlg(IDD_ABOUTBOX, &owner);
    ASSERT_TRUE(dlg.Create(IDD_ABOUTBOX, &owner));
    CenterOnDesktop(&dlg);
    CRect rc;
    dlg.GetWindowRect(rc);
    EXPECT_LE(std::abs((rc.left + rc.right) / 2 - 600), 1);
    EXPECT_LE(std::abs((rc.top + rc.bottom) / 2 - 450), 1);
    dlg.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace
