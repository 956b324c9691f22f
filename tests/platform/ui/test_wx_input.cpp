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

#include <gtk/gtk.h>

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
    std::function<bool(UINT)> onSysCommand;
    std::function<bool(UINT)> onButton;  // TRUE: handled, the dialog stays
    std::atomic<bool> ready{false};

    INT_PTR RunWith(std::function<void(XInput&)> act) {
        std::thread user([this, act] {
            XInput in;
            if (!in.ok()) return;
            for (int i = 0; i < 400 && !ready; ++i) XInput::Pause(25);
            XInput::Pause(400);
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
            if (onButton && onButton(id)) return TRUE;
            if (atEnd) atEnd(this);
            EndDialog(static_cast<int>(id));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
        if (onScroll) onScroll(nSBCode, nPos);
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        if (onSysCommand && onSysCommand(nID)) return;
        CDialog::OnSysCommand(nID, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CUserDlg, CDialog)
ON_WM_VSCROLL()
ON_WM_SYSCOMMAND()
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
        if (c.nField == IDC_IMPORT_FROM) {
            EXPECT_DOUBLE_EQ(number, -999.5);
        }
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
// A field with a limit (DDV_MaxChars: the connect dialog's user ID and
// password, a combo box's edit field) keeps what the platform's edit control
// keeps: a key past the limit is refused and the text and the caret stay as
// they were; a paste is cut to the room left. The limit counts the bytes of
// the UTF-8 text the program keeps, so a character that does not fit whole
// is refused, and a paste is cut before the character the limit falls in.
// Scripts of keys are played on each field and on a model of such a field
// written here.

// The number of bytes of the UTF-8 character that starts with this byte.
size_t CharSize(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The platform's single-line edit control with a limit, as a user sees it
// (the caret counts bytes and stands between characters).
struct LimitedFieldModel {
    size_t limit;
    std::string text;
    size_t caret = 0;
    void Type(const std::string& ch) {
        if (text.size() + ch.size() > limit) return;
        text.insert(caret, ch);
        caret += ch.size();
    }
    void Paste(const std::string& s) {
        size_t fits = 0;
        while (fits < s.size() && text.size() + fits + CharSize(s[fits]) <= limit) fits += CharSize(s[fits]);
        text.insert(caret, s.substr(0, fits));
        caret += fits;
    }
    void Home() { caret = 0; }
    void End() { caret = text.size(); }
    void Backspace() {
        if (caret == 0) return;
        size_t from = caret - 1;
        while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
        text.erase(from, caret - from);
        caret = from;
    }
    void Delete() {
        if (caret < text.size()) text.erase(caret, CharSize(text[caret]));
    }
};

// A step of a script: 't' types `text` character by character, 'H' Home,
// 'E' End, 'B' Backspace, 'D' Delete, 'P' pastes the script's clipboard.
struct KeyStep {
    char op;
    const char* text;
};
struct KeyScript {
    const char* name;
    const char* clipboard;
    std::vector<KeyStep> steps;
};
const KeyScript kLimitScripts[] = {
    {"letters", "0123456789", {
        {'t', "abcdefghijklmnopqrstuvwxy"},  // 25 letters into 20
        {'B', ""}, {'t', "12"},              // the caret stayed at the end
        {'H', ""}, {'t', "Q"}, {'D', ""},    // refused at the start; the caret stayed there
        {'t', "Z"}, {'E', ""}, {'B', ""}, {'B', ""}, {'B', ""},
        {'H', ""}, {'P', ""},                // 10 pasted into the room of 3
        {'t', "X"}, {'B', ""}, {'t', "X"},
        {'E', ""}, {'P', ""}, {'t', "7"},    // nothing fits
    }},
    {"three-byte characters", "éééé", {
        {'t', "中中中中中中中"},               // 7 keys of 3 bytes: 6 fit
        {'B', ""},                           // 15 bytes
        {'H', ""}, {'P', ""},                // room of 5: two é, the third crosses the limit
        {'t', "中"},                          // refused: 22 bytes
        {'t', "z"},                          // 20 bytes
        {'E', ""}, {'t', "x"},               // refused
    }},
    {"two-byte characters", "中中中", {
        {'t', "aéééééééééé"},             // a and ten é: nine fit
        {'B', ""}, {'B', ""},                // 15 bytes
        {'H', ""}, {'P', ""},                // room of 5: one 中, the second crosses the limit
        {'t', "é"}, {'t', "é"},            // 20 bytes, then refused
        {'E', ""}, {'t', "x"},               // refused
    }},
};

struct LimitCase {
    const char* name;
    UINT nTemplate;
    int nField;
    int nLimit;
};
const LimitCase kLimited[] = {
    {"user ID", IDD_CONNECT_DATABASE, IDC_USER_ID, 20},
    {"password", IDD_CONNECT_DATABASE, IDC_PASSWORD, 20},
    {"combo box's edit field", IDD_LOOKUP_TABLE, IDC_RECORD_COMBO, 20},
};

TEST(DesktopTyping, KeysPastTheLimitAreRefusedAndPastesCut) {
    for (const KeyScript& script : kLimitScripts) {
        SCOPED_TRACE(script.name);
        LimitedFieldModel model{20, std::string()};
        for (const KeyStep& k : script.steps) {
            if (k.op == 't') {
                for (const char* c = k.text; *c; c += CharSize(*c)) model.Type(std::string(c, CharSize(*c)));
            } else if (k.op == 'H') model.Home();
            else if (k.op == 'E') model.End();
            else if (k.op == 'B') model.Backspace();
            else if (k.op == 'D') model.Delete();
            else if (k.op == 'P') model.Paste(script.clipboard);
        }
        for (const LimitCase& c : kLimited) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(model.limit, static_cast<size_t>(c.nLimit));
            CUserDlg dlg(c.nTemplate);
            CPoint field;
            CString exchanged, record;
            std::string shown;
            dlg.setUp = [&](CUserDlg* d) {
                CRect r;
                d->GetDlgItem(c.nField)->GetWindowRect(&r);
                field = CPoint(r.left + 20, r.top + 8);
                gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), script.clipboard, -1);
            };
            dlg.exchange = [&](CDataExchange* pDX) {
                DDX_Text(pDX, c.nField, exchanged);
                DDV_MaxChars(pDX, exchanged, c.nLimit);
            };
            dlg.atEnd = [&](CUserDlg* d) {
                shown = FaceText(d->GetDlgItem(c.nField));
                d->GetDlgItemText(c.nField, record);
                EXPECT_TRUE(d->UpdateData(TRUE));
            };
            INT_PTR code = dlg.RunWith([&](XInput& in) {
                in.PointAt(field.x, field.y);
                in.Click(field.x, field.y);
                for (const KeyStep& k : script.steps) {
                    if (k.op == 't') in.TypeUnicode(k.text);
                    else if (k.op == 'H') in.Key(XK_Home);
                    else if (k.op == 'E') in.Key(XK_End);
                    else if (k.op == 'B') in.Key(XK_BackSpace);
                    else if (k.op == 'D') in.Key(XK_Delete);
                    else if (k.op == 'P') in.KeyWith({XK_Control_L}, XK_v);
                }
                in.Key(XK_Return);
            });
            EXPECT_NE(code, IDCANCEL);
            EXPECT_EQ(shown, model.text);
            EXPECT_EQ(std::string(record.GetString()), model.text);
            EXPECT_EQ(std::string(exchanged.GetString()), model.text);
            EXPECT_TRUE(g_utf8_validate(record.GetString(), record.GetLength(), nullptr)) << record.GetString();
        }
    }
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

// Each multiple-selection list keeps its own double-click memory: a press on
// a row of one list right after a press on the same row of another is a
// press of its own, not the second half of a double click.
TEST(DesktopList, PressesOnTwoListsAreNotADoubleClick) {
    CUserDlg dlg(IDD_LAS);
    CListBox second;
    std::vector<CPoint> firstRows, secondRows;
    std::vector<int> firstSelected, secondSelected;
    int doubleClicks = 0;
    auto selectedOf = [](CListBox* list) {
        int items[8] = {};
        int n = list->GetSelItems(8, items);
        return std::vector<int>(items, items + std::max(n, 0));
    };
    dlg.setUp = [&](CUserDlg* d) {
        auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_CURVES));
        CRect r;
        list->GetWindowRect(&r);
        d->ScreenToClient(&r);
        // A second list of the same kind below the first.
        r.OffsetRect(0, r.Height() + 12);
        r.bottom = r.top + r.Height() / 2;
        ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL, r, d,
                                  4711));
        for (const char* line : {"DEPT", "GR", "NPHI"}) {
            list->AddString(line);
            second.AddString(line);
        }
        for (int i = 0; i < 3; ++i) {
            firstRows.push_back(RowCenter(list, i));
            secondRows.push_back(RowCenter(&second, i));
        }
    };
    dlg.onNotify = [&](UINT, UINT code) {
        if (code == LBN_DBLCLK) ++doubleClicks;
    };
    dlg.atEnd = [&](CUserDlg* d) {
        firstSelected = selectedOf(static_cast<CListBox*>(d->GetDlgItem(IDC_CURVES)));
        secondSelected = selectedOf(&second);
    };
    INT_PTR code = dlg.RunWith([&](XInput& in) {
        in.PointAt(firstRows[1].x, firstRows[1].y);
        // Row GR of the one list, then at once row GR of the other.
        in.Click(firstRows[1].x, firstRows[1].y);
        in.Click(secondRows[1].x, secondRows[1].y);
        in.Key(XK_Escape);
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_EQ(firstSelected, std::vector<int>{1});
    EXPECT_EQ(secondSelected, std::vector<int>{1});
    EXPECT_EQ(doubleClicks, 0);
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
    CPoint third, field;
    std::vector<int> chosen;  // the selection at each change the program hears of
    CString text;
    lookup.setUp = [&](CUserDlg* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO));
        for (int i = 0; i < 30; ++i) {
            CString s;
            s.Format("WELL %02d", i);
            combo->AddString(s);
        }
        CRect r;
        combo->GetWindowRect(&r);
        field = CPoint(r.left + 20, r.top + 8);
        CRect list;
        combo->GetDroppedControlRect(&list);
        const int h = combo->GetItemHeight(0);
        third = CPoint(r.left + 30, list.top + 1 + 2 * h + h / 2);
    };
    lookup.onNotify = [&](UINT id, UINT code) {
        if (id == IDC_RECORD_COMBO && code == CBN_SELCHANGE)
            chosen.push_back(static_cast<CComboBox*>(lookup.GetDlgItem(IDC_RECORD_COMBO))->GetCurSel());
    };
    lookup.atEnd = [&](CUserDlg* d) { d->GetDlgItemText(IDC_RECORD_COMBO, text); };
    lookup.RunWith([&](XInput& in) {
        // The query field has the focus; Tab leaves it (for "Query"),
        // Shift+Tab comes back. Neither selects a row.
        in.PointAt(field.x, field.y);
        in.Key(XK_Tab);
        in.KeyWith({XK_Shift_L}, XK_Tab);
        in.Key(XK_Tab);
        // A click on the third row, from "Query": Down goes on to the
        // fourth.
        in.Click(third.x, third.y);
        in.Key(XK_Down);
        in.Key(XK_Return);
    });
    EXPECT_EQ(chosen, (std::vector<int>{2, 3}));
    EXPECT_STREQ(text, "WELL 03");

    // Shift+Tab from the default button into the log list.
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
        // Back from the default button, round to the list.
        in.PointAt(middle.x, middle.y);
        in.KeyWith({XK_Shift_L}, XK_Tab);
        in.Key(XK_Escape);
    });
    EXPECT_EQ(sel, -1);
    EXPECT_EQ(focused, list);
}


// ---------------------------------------------------------------------------
// Every dialog of the resource script over an owner: one without a place of
// its own stands centred over the owner (whether the program names the
// owner or not), one with a place stands at that place in the owner; Escape
// cancels it and Enter presses its default button, with the focus where the
// dialog put it.

std::vector<UINT> AllDialogIds() {
    std::vector<UINT> ids;
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs) ids.push_back(d.nID);
    return ids;
}

TEST(DesktopDialogs, PlacedOverTheOwnerAndEndedByEscapeAndEnter) {
    CDialog owner;
    ASSERT_TRUE(owner.Create(IDD_LAS, nullptr));
    owner.SetWindowPos(nullptr, 320, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    owner.ShowWindow(SW_SHOW);
    CRect ownerRect;
    for (int i = 0; i < 20; ++i) AfxPumpMessages();
    ASSERT_TRUE(AfxGetFaceRect(owner.m_hWnd, &ownerRect));
    for (UINT id : AllDialogIds()) {
        const AFX_DLGTEMPLATE* tmpl = AfxFindDialogTemplate(id);
        for (UINT key : {XK_Escape, XK_Return}) {
            const bool named = key == XK_Return;
            {
                SCOPED_TRACE(testing::Message() << "dialog " << id << (named ? " with" : " without")
                                                << " its owner named, key " << (key == XK_Escape ? "Esc" : "Enter"));
                CUserDlg dlg(id, named ? &owner : nullptr);
                CRect shown;
                int defId = IDOK;
                CPoint middle;
                dlg.setUp = [&](CUserDlg* d) {
                    CRect r;
                    d->GetWindowRect(&r);
                    middle = CPoint(r.left + 4, r.top + 4);
                };
                dlg.atEnd = [&](CUserDlg* d) {
                    AfxGetFaceRect(d->m_hWnd, &shown);
                    // Enter presses the push button with the focus, else
                    // the default one.
                    CWnd* pFocus = CWnd::GetFocus();
                    DWORD def = static_cast<DWORD>(d->SendMessage(DM_GETDEFID, 0, 0));
                    if (HIWORD(def) == DC_HASDEFID) defId = LOWORD(def);
                    if (pFocus && pFocus->GetState()->kind == AFX_KIND_BUTTON &&
                        (pFocus->GetStyle() & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)
                        defId = pFocus->GetDlgCtrlID();
                };
                INT_PTR code = dlg.RunWith([&](XInput& in) {
                    in.PointAt(middle.x, middle.y);
                    in.Key(key);
                });
                EXPECT_EQ(code, key == XK_Escape ? IDCANCEL : defId);
                if (tmpl->x == 0 && tmpl->y == 0) {
                    EXPECT_LE(std::abs(shown.CenterPoint().x - ownerRect.CenterPoint().x), 2);
                    EXPECT_LE(std::abs(shown.CenterPoint().y - ownerRect.CenterPoint().y), 2);
                } else {
                    EXPECT_GT(shown.left, ownerRect.left);
                    EXPECT_GT(shown.top, ownerRect.top);
                }
            }
        }
    }
    owner.DestroyWindow();
}

// The items a program adds to a dialog's system menu come up on Alt+Space
// and on a right click, without an empty line before them.
TEST(DesktopDialogs, SystemMenuOnAltSpaceAndRightClick) {
    for (bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "Alt+Space" : "right click");
        CUserDlg dlg(IDD_LAS_IMPORT);
        std::vector<UINT> commands;
        CPoint corner;
        dlg.setUp = [&](CUserDlg* d) {
            CMenu* pSys = d->GetSystemMenu(FALSE);
            pSys->AppendMenu(MF_SEPARATOR);
            pSys->AppendMenu(MF_STRING, 0x0010, "About...");
            CRect r;
            d->GetWindowRect(&r);
            corner = CPoint(r.left + 4, r.top + 4);
        };
        dlg.onSysCommand = [&](UINT nID) {
            commands.push_back(nID);
            return (nID & 0xFFF0) == 0x0010;
        };
        dlg.RunWith([&](XInput& in) {
            in.PointAt(corner.x, corner.y);
            if (keyboard) in.KeyWith({XK_Alt_L}, XK_space);
            else in.Click(corner.x, corner.y, 3);
            XInput::Pause(400);
            in.Key(XK_Down);
            in.Key(XK_Return);
            XInput::Pause(300);
            in.PointAt(corner.x, corner.y);
            in.Key(XK_Escape);
        });
        EXPECT_EQ(commands, std::vector<UINT>{0x0010});
    }
}

// A dialog opened by a button takes the keyboard although the pointer stays
// over its owner, and gives it back when it goes: Escape ends the one;
// Alt+Space opens the other's system menu, and Escape ends it.
TEST(DesktopDialogs, KeyboardGoesToTheDialogOnTopAndBack) {
    CUserDlg owner(IDD_LAS_IMPORT);
    CPoint button, corner;
    std::atomic<bool> childUp{false}, childDone{false};
    INT_PTR childCode = -1;
    std::atomic<bool> rescued{false}, ownerRescued{false}, ownerDone{false};
    std::vector<UINT> commands;
    owner.setUp = [&](CUserDlg* d) {
        button = ScreenCenter(d->GetDlgItem(IDC_LAYER_MAPPING));
        CMenu* pSys = d->GetSystemMenu(FALSE);
        pSys->AppendMenu(MF_SEPARATOR);
        pSys->AppendMenu(MF_STRING, 0x0010, "About...");
    };
    owner.onSysCommand = [&](UINT nID) {
        commands.push_back(nID);
        return (nID & 0xFFF0) == 0x0010;
    };
    owner.atEnd = [&](CUserDlg*) { ownerDone = true; };
    owner.onButton = [&](UINT id) {
        if (id != IDC_LAYER_MAPPING) return false;
        CUserDlg child(IDD_LAYER_CURVE_MAP, &owner);
        child.setUp = [&](CUserDlg* d) {
            CRect r;
            d->GetWindowRect(&r);
            corner = CPoint(r.left + 4, r.top + 4);
            childUp = true;
        };
        childCode = child.DoModal();
        childDone = true;
        return true;
    };
    INT_PTR code = owner.RunWith([&](XInput& in) {
        in.PointAt(button.x, button.y);
        in.Click(button.x, button.y);
        for (int i = 0; i < 200 && !childUp; ++i) XInput::Pause(25);
        XInput::Pause(500);
        in.Key(XK_Escape);
        for (int i = 0; i < 80 && !childDone; ++i) XInput::Pause(25);
        if (!childDone) {
            // Not heard: the user points at the dialog and tries again.
            rescued = true;
            in.PointAt(corner.x, corner.y);
            in.Key(XK_Escape);
            for (int i = 0; i < 80 && !childDone; ++i) XInput::Pause(25);
            in.PointAt(button.x, button.y);
        }
        // The owner's system menu by Alt+Space, its item by the keys.
        XInput::Pause(300);
        in.KeyWith({XK_Alt_L}, XK_space);
        XInput::Pause(400);
        in.Key(XK_Down);
        in.Key(XK_Return);
        XInput::Pause(300);
        in.Key(XK_Escape);
        for (int i = 0; i < 80 && !ownerDone; ++i) XInput::Pause(25);
        if (!ownerDone) {
            // Not heard either: Tab first, then Escape again.
            ownerRescued = true;
            in.PointAt(button.x, button.y);
            in.Key(XK_Tab);
            in.Key(XK_Escape);
        }
    });
    EXPECT_FALSE(rescued) << "Escape did not reach the dialog on top";
    EXPECT_FALSE(ownerRescued) << "Escape did not reach the owner once the dialog had gone";
    EXPECT_EQ(commands, std::vector<UINT>{0x0010}) << "Alt+Space did not open the owner's system menu";
    EXPECT_EQ(childCode, IDCANCEL);
    EXPECT_EQ(code, IDCANCEL);
}

// ---------------------------------------------------------------------------
// Rows where the layer says they are: the item height a list reports is the
// height of the rows the toolkit draws, so a row counted down from the top
// is that row, down to the last one the list has room for.

TEST(DesktopList, RowsStandWhereTheItemHeightPutsThem) {
    CUserDlg dlg(IDD_LOOKUP_TABLE);
    CPoint last, first;
    int lastRow = 0;
    std::vector<int> chosen;
    dlg.setUp = [&](CUserDlg* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_RECORD_COMBO));
        for (int i = 0; i < 40; ++i) {
            CString s;
            s.Format("WELL %02d", i);
            combo->AddString(s);
        }
        CRect list;
        combo->GetDroppedControlRect(&list);
        const int h = combo->GetItemHeight(0);
        lastRow = (list.Height() - 2) / h - 1;
        last = CPoint(list.left + 30, list.top + 1 + lastRow * h + h / 2);
        first = CPoint(list.left + 30, list.top + 1 + h / 2);
    };
    dlg.onNotify = [&](UINT id, UINT code) {
        if (id == IDC_RECORD_COMBO && code == CBN_SELCHANGE)
            chosen.push_back(static_cast<CComboBox*>(dlg.GetDlgItem(IDC_RECORD_COMBO))->GetCurSel());
    };
    dlg.RunWith([&](XInput& in) {
        in.PointAt(last.x, last.y);
        in.Click(last.x, last.y);
        in.Click(first.x, first.y);
        in.Key(XK_Escape);
    });
    EXPECT_GT(lastRow, 10);
    EXPECT_EQ(chosen, (std::vector<int>{lastRow, 0}));
}

// The roots of a tree are the items the program inserts: a click on the
// first line selects the first of them.
TEST(DesktopTree, FirstLineIsTheFirstInsertedItem) {
    CUserDlg dlg(IDD_LAYER_CURVE_MAP);
    CPoint line;
    CString selected;
    dlg.setUp = [&](CUserDlg* d) {
        auto* tree = static_cast<CTreeCtrl*>(d->GetDlgItem(IDC_LAYER_TREE));
        HTREEITEM log = tree->InsertItem("LOG 1");
        tree->InsertItem("GR", log);
        tree->Expand(log, TVE_EXPAND);
        CRect r;
        tree->GetWindowRect(&r);
        line = CPoint(r.left + 40, r.top + 10);
    };
    dlg.atEnd = [&](CUserDlg* d) {
        auto* tree = static_cast<CTreeCtrl*>(d->GetDlgItem(IDC_LAYER_TREE));
        HTREEITEM sel = tree->GetSelectedItem();
        if (sel) selected = tree->GetItemText(sel);
    };
    dlg.RunWith([&](XInput& in) {
        in.PointAt(line.x, line.y);
        in.Click(line.x, line.y);
        in.Key(XK_Escape);
    });
    EXPECT_STREQ(selected, "LOG 1");
}
}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }
