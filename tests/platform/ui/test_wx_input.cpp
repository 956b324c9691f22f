// The program's dialog templates on the desktop backend, driven as a user
// drives them: keys and buttons through the X server (XTEST), on a private
// Xvfb. What the controls show and what the dialog's data exchange
// receives are read back. The cases share one process and one X server.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "res/res.h"
#include "res/resource.h"
#include "ui/afxwin.h"
#include "ui/wndimpl.h"
#include "ui/wx/wxbackend.h"
#include "xdesktop.h"

using xdesktop::XInput;

namespace {

CPoint ScreenCenter(CWnd* pWnd) {
    CRect r;
    pWnd->GetWindowRect(&r);
    return r.CenterPoint();
}

// The middle of a row of a list (or of a simple combo box's list) on the
// screen, rows counted from the top of what the list shows.
CPoint RowCenter(CWnd* pList, int row, int top = 0) {
    CRect r;
    pList->GetWindowRect(&r);
    const int h = pList->SendMessage(LB_GETITEMHEIGHT, 0, 0);
    return CPoint(r.left + 30, r.top + top + 1 + row * h + h / 2);
}

// A dialog of the resource script run modally while a user acts on it from
// a thread of their own. `setUp` runs in WM_INITDIALOG (fill lists, note
// where things are); `act` is the user's part; every push button ends the
// dialog with its id after `atEnd` has read what the dialog holds.
class CUserDlg : public CDialog {
public:
    explicit CUserDlg(UINT nID, CWnd* pParent = nullptr) : CDialog(nID, pParent) {}
    std::function<void(CUserDlg*)> setUp, atEnd;
    std::function<void(CDataExchange*)> exchange;
    std::function<void(UINT, UINT)> onScroll;
    std::function<void(UINT id, UINT code)> onNotify;
    std::atomic<bool> ready{false};

    INT_PTR RunWith(std::function<void(XInput&)> act) {
        std::thread user([this, act] {
            XInput in;
            if (!in.ok()) return;
            for (int i = 0; i < 400 && !ready; ++i) XInput::Pause(25);
            XInput::Pause(600);
            act(in);
        });
        INT_PTR code = DoModal();
        user.join();
        return code;
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (setUp) setUp(this);
        ready = true;
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        if (exchange) exchange(pDX);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (onNotify && lParam) onNotify(id, code);
        CWnd* pCtl = lParam ? CWnd::FromHandle(reinterpret_cast<HWND>(lParam)) : GetDlgItem(static_cast<int>(id));
        bool button = code == BN_CLICKED && (pCtl == nullptr || pCtl->GetState()->kind == AFX_KIND_BUTTON);
        if (button && (pCtl == nullptr || (pCtl->GetStyle() & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)) {
            if (atEnd) atEnd(this);
            EndDialog(static_cast<int>(id));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
        if (onScroll) onScroll(nSBCode, nPos);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CUserDlg, CDialog)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

std::string FaceText(CWnd* pWnd) {
    CString shown;
    EXPECT_TRUE(AfxGetFaceText(pWnd->m_hWnd, &shown));
    return shown.GetString();
}

// ---------------------------------------------------------------------------
// Typing into every kind of edit field: a click into it, a text, Backspace,
// Home and more, End and more. The field shows the whole text, and the
// dialog's data exchange receives it.

struct TypingCase {
    const char* name;
    UINT nTemplate;
    int nField;
    const char* first;   // typed after the click; its last letter is rubbed out
    const char* atHome;  // typed after Home
    const char* atEnd;   // typed after End
    const char* expected;
};

const TypingCase kTyping[] = {
    {"plain", IDD_CONNECT_DATABASE, IDC_USER_ID, "Al ice-2.x", "Z", "9", "ZAl ice-2.9"},
    {"password", IDD_CONNECT_DATABASE, IDC_PASSWORD, "pa ss-1.x", "P", "w", "Ppa ss-1.w"},
    {"number", IDD_LAS_IMPORT, IDC_IMPORT_FROM, "999.x", "-", "5", "-999.5"},
    {"combo edit", IDD_LAS_IMPORT, IDC_MAPPED_CURVE_ID, "gr a-1.x", "N", "7", "Ngr a-1.7"},
    {"query field", IDD_LOOKUP_TABLE, IDC_RECORD_COMBO, "HAL 6-12.x", "%", "%", "%HAL 6-12.%"},
};

TEST(DesktopTyping, EveryEditKindKeepsTheWholeTypedText) {
    for (const TypingCase& c : kTyping) {
        SCOPED_TRACE(c.name);
        CUserDlg dlg(c.nTemplate);
        CPoint field;
        CString exchanged, record;
        std::string shown;
        double number = 0;
        dlg.setUp = [&](CUserDlg* d) {
            CWnd* pField = d->GetDlgItem(c.nField);
            CRect r;
            pField->GetWindowRect(&r);
            // A simple combo box's field is its top part.
            field = CPoint(r.left + 20, r.top + 8);
        };
        dlg.exchange = [&](CDataExchange* pDX) {
            DDX_Text(pDX, c.nField, exchanged);
            if (c.nField == IDC_IMPORT_FROM && pDX->m_bSaveAndValidate) DDX_Text(pDX, c.nField, number);
        };
        dlg.atEnd = [&](CUserDlg* d) {
            shown = FaceText(d->GetDlgItem(c.nField));
            d->GetDlgItemText(c.nField, record);
            EXPECT_TRUE(d->UpdateData(TRUE));
        };
        INT_PTR code = dlg.RunWith([&](XInput& in) {
            in.PointAt(field.x, field.y);
            in.Click(field.x, field.y);
            in.Type(c.first);
            in.Key(XK_BackSpace);
            in.Key(XK_Home);
            in.Type(c.atHome);
            in.Key(XK_End);
            in.Type(c.atEnd);
            in.Key(XK_Return);
        });
        EXPECT_NE(code, IDCANCEL);
        EXPECT_EQ(shown, c.expected);
        EXPECT_STREQ(record, c.expected);
        EXPECT_STREQ(exchanged, c.expected);
        if (c.nField == IDC_IMPORT_FROM) EXPECT_DOUBLE_EQ(number, -999.5);
    }
}

// Backspace twice takes two letters, and a field reached by Tab has its
// text selected, so that typing replaces it (a click selects nothing).
TEST(DesktopTyping, BackspaceAndTabAsOnThePlatform) {
    CUserDlg dlg(IDD_CONNECT_DATABASE);
    CPoint user;
    CString userText, password;
    dlg.setUp = [&](CUserDlg* d) {
        d->SetDlgItemText(IDC_USER_ID, "halveron");
        d->SetDlgItemText(IDC_PASSWORD, "old");
        user = ScreenCenter(d->GetDlgItem(IDC_USER_ID));
    };
    dlg.atEnd = [&](CUserDlg* d) {
        d->GetDlgItemText(IDC_USER_ID, userText);
        d->GetDlgItemText(IDC_PASSWORD, password);
    };
    dlg.RunWith([&](XInput& in) {
        in.PointAt(user.x, user.y);
        in.Click(user.x, user.y);
        in.Key(XK_End);
        in.Key(XK_BackSpace);
        in.Key(XK_BackSpace);
        in.Type("x");
        in.Key(XK_Tab);
        in.Type("new pw");
        in.Key(XK_Return);
    });
    EXPECT_STREQ(userText, "halverx");
    EXPECT_STREQ(password, "new pw");
}

// ---------------------------------------------------------------------------
// A multiple-selection list: a click toggles the item clicked and leaves the
// others, Space toggles the item with the caret, the arrows move the caret
// only; a double click is reported without any check of the toolkit's
// failing.

TEST(DesktopList, MultipleSelectionTogglesAsOnThePlatform) {
    const int before = AfxGetToolkitAssertCount();
    CUserDlg dlg(IDD_LAS);
    std::vector<CPoint> rows;
    std::vector<int> selected;
    int doubleClicks = 0;
    dlg.setUp = [&](CUserDlg* d) {
        auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_CURVES));
        for (const char* line : {"DEPT", "GR", "NPHI", "RHOB", "DT"}) list->AddString(line);
        for (int i = 0; i < 5; ++i) rows.push_back(RowCenter(list, i));
    };
    dlg.onNotify = [&](UINT id, UINT code) {
        if (id == IDC_CURVES && code == LBN_DBLCLK) ++doubleClicks;
    };
    dlg.atEnd = [&](CUserDlg* d) {
        auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_CURVES));
        int items[8] = {};
        int n = list->GetSelItems(8, items);
        selected.assign(items, items + std::max(n, 0));
    };
    INT_PTR code = dlg.RunWith([&](XInput& in) {
        in.PointAt(rows[0].x, rows[0].y);
        in.Click(rows[0].x, rows[0].y);  // DEPT on
        in.Click(rows[2].x, rows[2].y);  // NPHI on, DEPT stays
        in.Key(XK_space);                // NPHI off
        in.Key(XK_Down);                 // caret to RHOB, nothing else
        in.Key(XK_space);                // RHOB on
        in.DoubleClick(rows[4].x, rows[4].y);  // DT chosen
        in.Key(XK_Escape);
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_EQ(selected, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(AfxGetToolkitAssertCount(), before);
}

// ---------------------------------------------------------------------------
// A scroll bar control whose program keeps the thumb in the middle (as the
// well picker's does): the thumb dragged to either end is reported there on
// release, a click in the trough pages, the arrows step.

TEST(DesktopScrollBar, ThumbTroughAndArrowsReportWhatTheUserDid) {
    CUserDlg dlg(IDD_LOOKUP_TABLE);
    CRect bar;
    std::vector<std::pair<UINT, UINT>> reported;
    dlg.setUp = [&](CUserDlg* d) {
        auto* sb = static_cast<CScrollBar*>(d->GetDlgItem(IDC_RECORD_SCROLL));
        sb->SetScrollRange(0, 10, TRUE);
        sb->SetScrollPos(5, TRUE);
        sb->GetWindowRect(&bar);
    };
    dlg.onScroll = [&](UINT code, UINT pos) {
        if (code == SB_THUMBPOSITION) reported.emplace_back(code, pos);
        else if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) reported.emplace_back(code, 0);
    };
    dlg.RunWith([&](XInput& in) {
        const int x = bar.CenterPoint().x, mid = bar.CenterPoint().y;
        in.PointAt(x, mid);
        in.Drag(x, mid, x, bar.top - 60);
        in.Drag(x, mid, x, bar.bottom + 60);
        in.Click(x, bar.top + 20);
        in.Click(x, bar.bottom - 20);
        in.Click(x, bar.top + 6);
        in.Click(x, bar.bottom - 6);
        in.PointAt(bar.left - 40, bar.top + 4);
        in.Key(XK_Escape);
    });
    const std::vector<std::pair<UINT, UINT>> expected = {{SB_THUMBPOSITION, 0}, {SB_THUMBPOSITION, 10},
                                                          {SB_PAGEUP, 0},       {SB_PAGEDOWN, 0},
                                                          {SB_LINEUP, 0},       {SB_LINEDOWN, 0}};
    EXPECT_EQ(reported, expected);
}

// ---------------------------------------------------------------------------
// Focus in the pickers: a click on a row of a simple combo box's list keeps
// the keyboard in the list (the next Down moves on from that row); focus
// that arrives by Tab selects nothing.

TEST(DesktopFocus, ClickKeepsTheListFocusedAndTabSelectsNothing) {
    CUserDlg lookup(IDD_LOOKUP_TABLE);
    CPoint third;
    int afterDown = -2;
    CString field;
    lookup.setUp = [&](CUserDlg* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO));
        for (int i = 0; i < 30; ++i) {
            CString s;
            s.Format("WELL %02d", i);
            combo->AddString(s);
        }
        CRect r;
        combo->GetWindowRect(&r);
        CRect list;
        combo->GetDroppedControlRect(&list);
        const int h = combo->GetItemHeight(0);
        third = CPoint(r.left + 30, list.top + 1 + 2 * h + h / 2);
    };
    lookup.atEnd = [&](CUserDlg* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO));
        afterDown = combo->GetCurSel();
        combo->GetWindowText(field);
    };
    lookup.RunWith([&](XInput& in) {
        in.PointAt(third.x, third.y);
        in.Click(third.x, third.y);
        in.Key(XK_Down);
        in.Key(XK_Return);
    });
    EXPECT_EQ(afterDown, 3);
    EXPECT_STREQ(field, "WELL 03");

    // Tab from the default button to Cancel and on into the log list.
    CUserDlg pick(IDD_PICK_LOG);
    int sel = -2;
    HWND focused = nullptr, list = nullptr;
    std::string selectionShown;
    CPoint middle;
    pick.setUp = [&](CUserDlg* d) {
        auto* lb = static_cast<CListBox*>(d->GetDlgItem(IDC_LOG_LIST));
        lb->AddString("LOG 1");
        lb->AddString("LOG 2");
        list = lb->m_hWnd;
        CRect r;
        d->GetDlgItem(IDCANCEL)->GetWindowRect(&r);
        middle = CPoint(r.left - 20, r.CenterPoint().y);
    };
    pick.atEnd = [&](CUserDlg* d) {
        sel = static_cast<CListBox*>(d->GetDlgItem(IDC_LOG_LIST))->GetCurSel();
        focused = ::GetFocus();
    };
    pick.RunWith([&](XInput& in) {
        in.PointAt(middle.x, middle.y);
        in.Key(XK_Tab);
        in.Key(XK_Tab);
        in.Key(XK_Escape);
    });
    EXPECT_EQ(sel, -1);
    EXPECT_EQ(focused, list);
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
