/*
 * Exercises a Win32-style window framework through a scripted test driver: dialogs built from an
 * in-memory resource set, data exchange and validation, key and command routing, modal and
 * modeless lifetimes, list, combo, scroll bar and tree controls, message boxes, file choosers, the
 * wait cursor and bitmap drawing. Each fixture test installs the driver and registers the
 * resources before it runs. A script handed to OnModal or OnceModal runs once its dialog is up,
 * drives the controls through uitest calls and must end the dialog, or DoModal throws
 * uitest::Failure. Afterwards the test checks the dialog's members and the driver's records of
 * message boxes, modal dialogs and file choosers. The application object, the About counter and
 * the static resource set are shared by all tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/afxwin.h"
#include "ui/testdriver.h"
#include "msgboxcases.h"

namespace {

// ---------------------------------------------------------------------------
// The application and a small resource set of our own.

int g_nAboutCalls = 0;

// The application object. The tests expect framework message boxes to carry its name, "Window
// Test", as their caption, and its message map to catch commands that no dialog handles.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Window Test") {}
    // Counts calls in the global counter, which lives across tests, so the test that checks it
    // resets it first.
    void OnAppAbout() { ++g_nAboutCalls; }
    DECLARE_MESSAGE_MAP()
};
// Routes ID_APP_ABOUT to the application: a WM_COMMAND sent to a dialog that has no handler for it
// is expected to end up here.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()
CTestApp theApp;

// Template and control IDs for the resource set below. The failure message of an unended modal
// loop is expected to contain the template ID, 900 for the form. IDC_RADIO1 starts three
// consecutive IDs, used as IDC_RADIO1 + 1 and IDC_RADIO1 + 2.
enum : UINT {
    IDD_FORM = 900,
    IDD_LISTS = 901,
    IDC_NAME = 1001,
    IDC_COUNT = 1002,
    IDC_DEPTH = 1003,
    IDC_CHECK = 1004,
    IDC_APPLY = 1005,
    IDC_NOTES = 1006,
    IDC_LIST = 1010,
    IDC_SORTED = 1011,
    IDC_COMBO = 1012,
    IDC_SCROLL = 1013,
    IDC_TREE = 1014,
    IDC_RADIO1 = 1020,
};

// Builds one dialog item and ORs in WS_CHILD and WS_VISIBLE, so every control in both templates is
// a visible child whatever style the caller passes.
AFX_DLGITEM item(UINT id, LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int cx, int cy) {
    return AFX_DLGITEM{id, cls, text, (DWORD)(style | WS_CHILD | WS_VISIBLE), 0, x, y, cx, cy};
}

// Built once by a lambda on first call and returned by reference; the address handed to
// AfxRegisterResources therefore stays valid for every test in the run.
const AFX_RESOURCES& resources() {
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        // The form template lacks WS_VISIBLE; it is only used modally, and the tests check its
        // visibility only while it is running.
        AFX_DLGTEMPLATE form{IDD_FORM, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 10, 10, 200, 120,
                             "Form", "MS Sans Serif", 8, "", {}};
        // Five input fields and three push buttons. IDC_NOTES is multi-line with ES_WANTRETURN,
        // which the key test relies on to keep Return in the field instead of pressing a button.
        form.items = {
            item(IDC_NAME, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 5, 5, 100, 12),
            item(IDC_COUNT, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 5, 20, 100, 12),
            item(IDC_DEPTH, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 5, 35, 100, 12),
            item(IDC_CHECK, "BUTTON", "Check", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 50, 100, 10),
            item(IDC_NOTES, "EDIT", "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, 5, 62, 100, 30),
            item(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 5, 50, 14),
            item(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 140, 22, 50, 14),
            item(IDC_APPLY, "BUTTON", "Apply", BS_PUSHBUTTON | WS_TABSTOP, 140, 39, 50, 14),
        };
        r.dialogs.push_back(form);
        // Unlike the form, this template has WS_VISIBLE, so a modeless Create shows the dialog at
        // once; the modeless and centring tests depend on that.
        AFX_DLGTEMPLATE lists{IDD_LISTS, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 0, 220, 200,
                              "Lists", "MS Sans Serif", 8, "", {}};
        // IDC_LIST allows multiple selection, so single-selection calls fail on it; IDC_SORTED and
        // the simple combo sort their items. WS_GROUP on the first and third radio buttons starts
        // a new group at each, so the first two form one group and the third stands alone.
        lists.items = {
            item(IDC_LIST, "LISTBOX", "", LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS | WS_BORDER, 5, 5, 100, 60),
            item(IDC_SORTED, "LISTBOX", "", LBS_NOTIFY | LBS_SORT | WS_BORDER, 110, 5, 100, 60),
            item(IDC_COMBO, "COMBOBOX", "", CBS_SIMPLE | CBS_SORT, 5, 70, 100, 80),
            item(IDC_SCROLL, "SCROLLBAR", "", SBS_VERT, 110, 70, 10, 60),
            item(IDC_TREE, "SysTreeView32", "", WS_BORDER, 125, 70, 90, 100),
            item(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON, 5, 180, 50, 14),
            item(IDC_RADIO1, "BUTTON", "Constant", BS_AUTORADIOBUTTON | WS_GROUP, 60, 150, 50, 10),
            item(IDC_RADIO1 + 1, "BUTTON", "Curve depths", BS_AUTORADIOBUTTON, 60, 162, 50, 10),
            item(IDC_RADIO1 + 2, "BUTTON", "Other group", BS_AUTORADIOBUTTON | WS_GROUP, 60, 174, 50, 10),
        };
        r.dialogs.push_back(lists);
        // String 200 is what CString::LoadString and AfxMessageBox(200) are expected to find.
        r.strings.push_back({200, "Loaded from the table"});
        return r;
    }();
    return res;
}

// Fixture that gives each test fresh driver state and the resource set above, and leaves no
// resources registered afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bad-field test calls this again per case and then expects exactly one recorded box,
        // so it starts the driver's records afresh.
        uitest::Install();
        // Registering nullptr first clears whatever set a previous test left before this file's
        // set goes in.
        AfxRegisterResources(nullptr);
        AfxRegisterResources(&resources());
    }
    // Clears the registration so later tests, such as the drawing test outside this fixture, run
    // without these resources.
    void TearDown() override { AfxRegisterResources(nullptr); }
};

// A form with text, number and check box exchange.
class CFormDlg : public CDialog {
public:
    // Binds the class to the form template; the members below give the values the first exchange
    // shows in the fields.
    CFormDlg() : CDialog(IDD_FORM) {}
    CString m_strName = "abc";
    int m_nCount = 3;
    double m_dDepth = 1.5;
    int m_bCheck = 0;
    // Counters the tests read to see which handler ran and how often; they keep counting across
    // several DoModal calls on the same object.
    int m_nHelp = 0, m_nApply = 0, m_nCancel = 0;
    // The control ID reported by the last F1 help request, 0 until one arrives.
    UINT m_nHelpCtrl = 0;

protected:
    // Runs top to bottom and stops at the first field that fails, so order matters: the name is
    // taken before its length is checked, and the check box, last, is taken only when every field
    // before it passed. DDV_MaxChars also limits the name field to 8 characters when the dialog
    // starts.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_NAME, m_strName);
        DDV_MaxChars(pDX, m_strName, 8);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        DDX_Text(pDX, IDC_DEPTH, m_dDepth);
        DDV_MinMaxDouble(pDX, m_dDepth, 0.0, 10.0);
        DDX_Check(pDX, IDC_CHECK, m_bCheck);
    }
    // Counts and then lets the base class end the dialog with IDCANCEL; Escape and the close box
    // are both expected to come here.
    void OnCancel() override {
        ++m_nCancel;
        CDialog::OnCancel();
    }
    // Records the control named by the help request and returns TRUE so the request counts as
    // handled.
    afx_msg BOOL OnHelpInfo(HELPINFO* p) {
        ++m_nHelp;
        m_nHelpCtrl = (UINT)p->iCtrlId;
        return TRUE;
    }
    afx_msg void OnApply() { ++m_nApply; }
    DECLARE_MESSAGE_MAP()
};
// F1 arrives as WM_HELPINFO; the Apply button's click goes to OnApply, while OK and Cancel use the
// base class's handlers.
BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_APPLY, OnApply)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
// Data exchange

TEST_F(WindowTest, ExchangeShowsMembersAndTakesThemBack) {
    // The script below runs inside DoModal; it first reads the initial exchange, then types new
    // values and presses OK, which runs the exchange back into the members.
    CFormDlg dlg;
    uitest::OnModal(IDD_FORM, [](CDialog* d) {
        EXPECT_EQ(uitest::GetText(d, IDC_NAME), "abc");
        EXPECT_EQ(uitest::GetText(d, IDC_COUNT), "3");
        EXPECT_EQ(uitest::GetText(d, IDC_DEPTH), "1.5");
        uitest::SetText(d, IDC_NAME, "well 7");
        // Spaces around the number are expected to be tolerated: " -42 " becomes -42.
        uitest::SetText(d, IDC_COUNT, " -42 ");
        // An exponent form is accepted for a double: "2.25e0" reads back as 2.25.
        uitest::SetText(d, IDC_DEPTH, "2.25e0");
        uitest::Click(d, IDC_CHECK);
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strName, "well 7");
    EXPECT_EQ(dlg.m_nCount, -42);
    EXPECT_DOUBLE_EQ(dlg.m_dDepth, 2.25);
    EXPECT_EQ(dlg.m_bCheck, 1);
    // No box means every validation passed on the way back.
    EXPECT_TRUE(uitest::MessageBoxes().empty());
    // A finished modal dialog has destroyed its window, so the handle is back to null.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// A field's limit counts the bytes of the text the program keeps: text
// typed past it is cut before the character the limit falls in, never
// inside one, in an edit field and in a combo box's edit field alike.
TEST_F(WindowTest, LimitedFieldsKeepWholeCharacters) {
    struct Case {
        int nLimit;
        const char* typed;
        const char* kept;
    };
    // Worked case for a limit of 4 on "ab中": 中 takes three bytes in UTF-8, occupying bytes 2 to 4,
    // so the limit falls inside it and only "ab" is kept; with a limit of 5 it fits exactly.
    const Case cases[] = {
        {20, "中中中中中中中", "中中中中中中"},        // 21 bytes: the seventh is left out
        {20, "aéééééééééé", "aééééééééé"},       // a and ten é: nine fit
        {4, "ab中", "ab"},                           // the limit falls in the character
        {5, "ab中", "ab中"},                         // it fits exactly
        {3, "abcdef", "abc"},
        {3, "\xE9\xE9\xE9\xE9", "\xE9\xE9\xE9"},     // not UTF-8: cut where the limit falls
    };
    CFormDlg form;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // The limit is set again before each case, since each case asks for a different one.
            static_cast<CEdit*>(d->GetDlgItem(IDC_NAME))->LimitText(c.nLimit);
            // SetText plays as typing, so the field's limit applies to it.
            uitest::SetText(d, IDC_NAME, c.typed);
            EXPECT_EQ(uitest::GetText(d, IDC_NAME), c.kept);
        }
        uitest::Click(d, IDCANCEL);
    });
    form.DoModal();
    // A plain CDialog without data exchange: the combo box is checked alone, with nothing limiting
    // its edit field but the calls here.
    CDialog lists(IDD_LISTS);
    uitest::OnModal(IDD_LISTS, [&](CDialog* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            static_cast<CComboBox*>(d->GetDlgItem(IDC_COMBO))->LimitText(c.nLimit);
            uitest::SetText(d, IDC_COMBO, c.typed);
            EXPECT_EQ(uitest::GetText(d, IDC_COMBO), c.kept);
        }
        uitest::Click(d, IDOK);
    });
    lists.DoModal();
}

TEST_F(WindowTest, BadFieldShowsFrameworkMessageFocusesItAndStopsExchange) {
    // Each case names the field given bad text, that text, and the exact framework message
    // expected for it.
    struct Case {
        int nID;
        LPCSTR text;
        LPCSTR message;
    } cases[] = {
        {IDC_COUNT, "12abc", "Please enter an integer."},
        {IDC_COUNT, "", "Please enter an integer."},
        {IDC_DEPTH, "deep", "Please enter a number."},
        {IDC_DEPTH, "0x10", "Please enter a number."},
        {IDC_DEPTH, "10.5", "Please enter a number between 0 and 10."},
        {IDC_NAME, "much too long", "Please enter no more than 8 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh records per case, so exactly one box can be expected below.
        uitest::Install();
        CFormDlg dlg;
        uitest::OnModal(IDD_FORM, [&](CDialog* d) {
            // A short valid name, so only the case's own field fails, unless the case is the name
            // itself.
            uitest::SetText(d, IDC_NAME, "x");
            // The check box shows checked on screen, but the exchange stops before it, so the
            // member stays 0.
            uitest::Click(d, IDC_CHECK);
            if (c.nID == IDC_NAME) {
                // The exchange limited the field to 8 characters: the user
                // cannot type more, the program can still put more in.
                uitest::SetText(d, IDC_NAME, c.text);
                EXPECT_EQ(uitest::GetText(d, IDC_NAME), CString(c.text).Left(8));
                // SetDlgItemText acts as the program, which the limit does not bind, so the full
                // text reaches the field and fails DDV_MaxChars.
                d->SetDlgItemText(IDC_NAME, c.text);
            } else {
                uitest::SetText(d, c.nID, c.text);
            }
            // Focus starts elsewhere so the test can see the failed exchange move it to the bad
            // field.
            uitest::SetFocus(d, IDC_NOTES);
            uitest::Click(d, IDOK);
            // Still open, the offending field has the focus with its text selected.
            EXPECT_TRUE(d->IsWindowVisible());
            CWnd* pFocus = CWnd::GetFocus();
            ASSERT_NE(pFocus, nullptr);
            EXPECT_EQ(pFocus->GetDlgCtrlID(), c.nID);
            // Starting at -1 makes a GetSel that sets nothing fail both checks.
            int a = -1, b = -1;
            static_cast<CEdit*>(pFocus)->GetSel(a, b);
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, (int)strlen(c.text));
            // OK could not close the dialog, so Escape ends it, and DoModal returns IDCANCEL.
            uitest::PressKey(d, VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(uitest::MessageBoxes().size(), 1u);
        const auto& box = uitest::MessageBoxes()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Window Test");
        EXPECT_EQ(box.Icon(), (UINT)MB_ICONEXCLAMATION);
        EXPECT_EQ(box.Buttons(), (UINT)MB_OK);
        // The exchange stopped at the bad field: fields before it were
        // taken (a text is taken before its length is checked), the check
        // box after it was not.
        EXPECT_EQ(dlg.m_strName, c.nID == IDC_NAME ? c.text : "x");
        EXPECT_EQ(dlg.m_bCheck, 0);
    }
}

// ---------------------------------------------------------------------------
// Keys and command routing

TEST_F(WindowTest, KeysRouteToDefaultButtonCancelAndHelp) {
    CFormDlg dlg;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        // F1 goes to the dialog's help handler, naming the focused control.
        uitest::SetFocus(d, IDC_COUNT);
        // The help handler must receive the ID of the focused control, not the dialog's.
        uitest::PressKey(d, VK_F1);
        EXPECT_EQ(dlg.m_nHelp, 1);
        EXPECT_EQ(dlg.m_nHelpCtrl, (UINT)IDC_COUNT);
        // Enter on a focused push button presses that button.
        uitest::SetFocus(d, IDC_APPLY);
        // Pressing Return on Apply clicks Apply rather than the default OK button, and the dialog
        // stays open.
        uitest::PressKey(d, VK_RETURN);
        EXPECT_EQ(dlg.m_nApply, 1);
        // A multi-line field that wants Return keeps it.
        uitest::SetText(d, IDC_NOTES, "line");
        uitest::PressKey(d, VK_RETURN);
        // The Return is inserted after the text as a carriage return and line feed.
        EXPECT_EQ(uitest::GetText(d, IDC_NOTES), "line\r\n");
        EXPECT_TRUE(d->IsWindowVisible());
        // The close box is the Cancel button; a disabled Cancel ignores it.
        d->GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
        // With Cancel disabled the close box does nothing, so OnCancel is not reached and the
        // count stays 0.
        uitest::Close(d);
        EXPECT_EQ(dlg.m_nCancel, 0);
        d->GetDlgItem(IDCANCEL)->EnableWindow(TRUE);
        // Esc cancels.
        uitest::PressKey(d, VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nCancel, 1);

    // Enter in an edit field presses the default button (a changed one too).
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        // The default button can be changed at run time; Return in an edit field then presses the
        // new default.
        static_cast<CDialog*>(d)->SetDefID(IDC_APPLY);
        uitest::SetFocus(d, IDC_NAME);
        uitest::PressKey(d, VK_RETURN);
        EXPECT_EQ(dlg.m_nApply, 2);
        // Restoring OK as default lets the next Return end the dialog with IDOK.
        static_cast<CDialog*>(d)->SetDefID(IDOK);
        uitest::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(WindowTest, DisabledButtonCannotBeClickedAndCommandsReachTheApplication) {
    CFormDlg dlg;
    // The counter is global and outlives tests, so it is reset here before being checked.
    g_nAboutCalls = 0;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        d->GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
        // Clicking a disabled button is reported as a test failure, not silently ignored.
        EXPECT_THROW(uitest::Click(d, IDC_APPLY), uitest::Failure);
        EXPECT_EQ(dlg.m_nApply, 0);
        // The dialog has no handler for ID_APP_ABOUT, so the command is expected to reach the
        // application's map.
        d->SendMessage(WM_COMMAND, ID_APP_ABOUT);
        EXPECT_EQ(g_nAboutCalls, 1);
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(WindowTest, ModalLoopThatNothingEndsFailsInsteadOfHanging) {
    {
        CFormDlg dlg;
        // No script is registered, so nothing can end the loop and DoModal throws instead of
        // waiting.
        EXPECT_THROW(dlg.DoModal(), uitest::Failure);  // no script at all
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
    {
        CFormDlg dlg;
        // The script returns without ending the dialog; the failure must say the dialog is still
        // open and name its template ID.
        uitest::OnModal(IDD_FORM, [](CDialog* d) { uitest::SetText(d, IDC_NAME, "left open"); });
        try {
            dlg.DoModal();
            ADD_FAILURE() << "no failure";
        } catch (const uitest::Failure& e) {
            EXPECT_NE(std::string(e.what()).find("still open"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("900"), std::string::npos) << e.what();
        }
    }
    // A template ID absent from the registered resources makes DoModal return -1.
    CDialog missing(4711);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(WindowTest, NestedModalDisablesOwnerAndEachScriptRuns) {
    CFormDlg outer;
    // The outer script registers the inner one only after the outer dialog is up, so the inner
    // dialog gets it.
    uitest::OnceModal([&](CDialog* d) {
        CDialog inner(IDD_LISTS, d);
        uitest::OnceModal([&](CDialog* in) {
            // While the inner dialog is modal, its owner is disabled and clicks on it fail.
            EXPECT_FALSE(d->IsWindowEnabled());
            EXPECT_THROW(uitest::Click(d, IDOK), uitest::Failure);  // the owner takes no input
            uitest::Click(in, IDOK);
        });
        EXPECT_EQ(inner.DoModal(), IDOK);
        // Ending the inner dialog enables the owner again before the outer script goes on.
        EXPECT_TRUE(d->IsWindowEnabled());
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    // The driver records each modal dialog, the outer first, with its template, its class name and
    // the result it returned.
    ASSERT_EQ(uitest::ModalDialogs().size(), 2u);
    EXPECT_EQ(uitest::ModalDialogs()[0].nIDTemplate, (UINT)IDD_FORM);
    EXPECT_EQ(uitest::ModalDialogs()[0].strClass, "CFormDlg");
    EXPECT_EQ(uitest::ModalDialogs()[0].nResult, IDCANCEL);
    EXPECT_EQ(uitest::ModalDialogs()[1].nIDTemplate, (UINT)IDD_LISTS);
    EXPECT_EQ(uitest::ModalDialogs()[1].nResult, IDOK);
}

// ---------------------------------------------------------------------------
// Modeless dialogs

class CSelfDeleting : public CDialog {
public:
    // Keeps the caller's counter, which the destructor increments, so the test can see the object
    // was deleted exactly once.
    explicit CSelfDeleting(int* pDeleted) : m_pDeleted(pDeleted) {}
    ~CSelfDeleting() override { ++*m_pDeleted; }
    // Deletes the object once its window is gone, so the test never deletes it itself.
    void PostNcDestroy() override { delete this; }
    int* m_pDeleted;
};

TEST_F(WindowTest, ModelessDialogHidesOnEndDialogAndDeletesItselfWithItsOwner) {
    int deleted = 0;
    CFormDlg owner;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        auto* p = new CSelfDeleting(&deleted);
        // Created modeless with the form as owner; the lists template is visible, so no ShowWindow
        // is needed.
        ASSERT_TRUE(p->Create(IDD_LISTS, d));
        EXPECT_TRUE(p->IsWindowVisible());  // the template is visible
        EXPECT_EQ(p->GetOwner(), d);
        // EndDialog on a modeless dialog only hides it: the window and the object remain.
        p->EndDialog(0);
        EXPECT_FALSE(p->IsWindowVisible());
        EXPECT_NE(p->m_hWnd, nullptr);
        // Cancelling the owner destroys it and the dialogs it owns, which runs PostNcDestroy and
        // the delete.
        uitest::Click(d, IDCANCEL);
    });
    owner.DoModal();
    EXPECT_EQ(deleted, 1);
}

// ---------------------------------------------------------------------------
// Lists, combo boxes, scroll bars, trees

class CListsDlg : public CDialog {
public:
    // Creates on the lists template; the counters and strings below record notifications for the
    // tests to read.
    CListsDlg() : CDialog(IDD_LISTS) {}
    CListBox m_list;
    CListBox m_sorted;
    CString m_strSorted;
    // m_nLastScroll stays -1 until a scroll arrives, and also when the message names no scroll
    // bar.
    int m_nSelChanges = 0, m_nDblClicks = 0, m_nLastScroll = -1;
    // Every scroll code received, in arrival order.
    std::vector<int> m_scrollCodes;
    CString m_strTreeSel;

protected:
    // DDX_Control binds the two list members to their controls at creation, so the tests can use
    // them directly; DDX_LBString exchanges the selected string of the sorted list.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_LIST, m_list);
        DDX_Control(pDX, IDC_SORTED, m_sorted);
        DDX_LBString(pDX, IDC_SORTED, m_strSorted);
    }
    afx_msg void OnSelChange() { ++m_nSelChanges; }
    afx_msg void OnDblClk() { ++m_nDblClicks; }
    // Records the code and the sending bar's ID; the position is ignored, so the thumb moves only
    // if the program moves it.
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) {
        m_scrollCodes.push_back((int)nSBCode);
        m_nLastScroll = pBar ? pBar->GetDlgCtrlID() : -1;
        (void)nPos;
    }
    // Reads the text of the newly selected item and reports the notification as handled.
    afx_msg void OnTreeSel(NMHDR* pHdr, LRESULT* pResult) {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(pHdr);
        m_strTreeSel = static_cast<CTreeCtrl*>(GetDlgItem(IDC_TREE))->GetItemText(nm->itemNew.hItem);
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};
// Selection changes are watched only on IDC_LIST and double clicks only on IDC_SORTED.
BEGIN_MESSAGE_MAP(CListsDlg, CDialog)
ON_LBN_SELCHANGE(IDC_LIST, OnSelChange)
ON_LBN_DBLCLK(IDC_SORTED, OnDblClk)
ON_WM_VSCROLL()
ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnTreeSel)
END_MESSAGE_MAP()

TEST_F(WindowTest, ListBoxMultipleSelectionItemDataAndSorting) {
    CListsDlg dlg;
    // A modeless Create with no owner; the initial exchange binds m_list and m_sorted.
    ASSERT_TRUE(dlg.Create(IDD_LISTS, nullptr));
    CListBox& list = dlg.m_list;
    for (int i = 0; i < 5; ++i) {
        CString s;
        s.Format("CURVE%d.\tm", i);
        // An unsorted list appends, so the i-th string lands at index i and gets data 100 + i.
        EXPECT_EQ(list.AddString(s), i);  // not sorted: in order
        list.SetItemData(i, (DWORD_PTR)(100 + i));
    }
    // A multiple-selection list answers the multi-selection calls only.
    EXPECT_EQ(list.SetCurSel(1), LB_ERR);
    list.SetSel(1);
    list.SetSel(3);
    EXPECT_EQ(list.GetSelCount(), 2);
    // As a user action, selecting 0 and 4 replaces the program's selection of 1 and 3 and sends
    // one selection change; the program's own SetSel calls sent none.
    uitest::SelectItems(&dlg, IDC_LIST, {0, 4});  // the user's own choice
    EXPECT_EQ(dlg.m_nSelChanges, 1);
    int sel[5];
    ASSERT_EQ(list.GetSelItems(5, sel), 2);
    EXPECT_EQ(sel[0], 0);
    EXPECT_EQ(sel[1], 4);
    EXPECT_EQ(list.GetItemData(sel[1]), (DWORD_PTR)104);
    uitest::Select(&dlg, IDC_LIST, 2);  // a click toggles one line
    EXPECT_EQ(list.GetSelCount(), 3);
    EXPECT_EQ(dlg.m_nSelChanges, 2);
    // Index -1 with FALSE clears every selection.
    list.SetSel(-1, FALSE);
    EXPECT_EQ(list.GetSelCount(), 0);
    // Item data follows its item through inserts and deletes.
    list.InsertString(0, "FIRST");
    // Trace: after the insert the list is FIRST, CURVE0 to CURVE4 at 0 to 5; deleting 3 removes
    // CURVE2, leaving CURVE3 with data 103 at 3 and CURVE4 at 4.
    list.DeleteString(3);
    EXPECT_EQ(list.GetItemData(3), (DWORD_PTR)103);
    // Exact search ignores case but needs the whole string, tab included; a prefix alone gives
    // LB_ERR.
    EXPECT_EQ(list.FindStringExact(-1, "curve4.\tM"), 4);
    EXPECT_EQ(list.FindStringExact(-1, "CURVE4."), LB_ERR);
    EXPECT_EQ(list.FindString(-1, "curve"), 1);
    EXPECT_EQ(list.FindString(1, "curve"), 2);  // starts after the index
    // From index 4 nothing follows, so the search wraps to FIRST at 0 and then finds CURVE0 at 1.
    EXPECT_EQ(list.FindString(4, "curve"), 1);  // and wraps around
    EXPECT_GT(list.GetItemHeight(0), 0);

    // Sorted list: case-insensitive order, single selection, LBString.
    CListBox& sorted = dlg.m_sorted;
    // Sorted without regard to case: Alpha, Bravo, charlie, delta.
    for (LPCSTR s : {"delta", "Alpha", "charlie", "Bravo"}) sorted.AddString(s);
    CString t;
    sorted.GetText(0, t);
    EXPECT_EQ(t, "Alpha");
    sorted.GetText(3, t);
    EXPECT_EQ(t, "delta");
    sorted.SetCurSel(2);
    // Aardvark goes to index 0, pushing charlie, selected at 2, down to 3.
    sorted.AddString("Aardvark");  // the selection moves with its item
    EXPECT_EQ(sorted.GetCurSel(), 3);
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_strSorted, "charlie");
    dlg.m_strSorted = "br";
    // Writing "br" selects the first item starting with it: Bravo, at 2 after Aardvark and Alpha.
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(sorted.GetCurSel(), 2);  // prefix match
    // The double click selects delta at 4 and sends one notification.
    uitest::DoubleClick(&dlg, IDC_SORTED, 4);
    EXPECT_EQ(dlg.m_nDblClicks, 1);
    EXPECT_EQ(sorted.GetCurSel(), 4);
    dlg.DestroyWindow();
}

TEST_F(WindowTest, ComboScrollBarAndTree) {
    CListsDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_LISTS, nullptr));
    auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_COMBO));
    // Sorting ignores case, so "w1" goes before "W2" at index 0.
    combo->AddString("W2");
    combo->AddString("w1");
    // Prefix "W" matches "w1" first, which the combo then shows in its edit field.
    EXPECT_EQ(combo->SelectString(-1, "W"), 0);
    CString t;
    combo->GetWindowText(t);
    EXPECT_EQ(t, "w1");
    uitest::SetText(&dlg, IDC_COMBO, "typed");
    combo->GetWindowText(t);
    EXPECT_EQ(t, "typed");
    // The list part of a simple combo box lies below its edit field.
    CRect rcCombo, rcList;
    combo->GetWindowRect(rcCombo);
    // For a simple combo the list shares the combo's bottom but starts below its top, under the
    // edit field.
    combo->GetDroppedControlRect(rcList);
    EXPECT_EQ(rcList.bottom, rcCombo.bottom);
    EXPECT_GT(rcList.top, rcCombo.top);
    EXPECT_GT(combo->GetItemHeight(0), 0);

    auto* bar = static_cast<CScrollBar*>(dlg.GetDlgItem(IDC_SCROLL));
    bar->SetScrollRange(0, 10);
    // The range ends at 10 and the thumb starts at 5.
    bar->SetScrollPos(5);
    int lo, hi;
    bar->GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, 10);
    uitest::Scroll(&dlg, IDC_SCROLL, SB_PAGEDOWN);
    // Both scroll actions reach OnVScroll in order, with the bar's ID.
    uitest::Scroll(&dlg, IDC_SCROLL, SB_THUMBPOSITION, 10);
    EXPECT_EQ(dlg.m_scrollCodes, (std::vector<int>{SB_PAGEDOWN, SB_THUMBPOSITION}));
    EXPECT_EQ(dlg.m_nLastScroll, (int)IDC_SCROLL);
    EXPECT_EQ(bar->GetScrollPos(), 5);  // the program moves the thumb itself

    auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(IDC_TREE));
    // TVI_SORT places siblings by text; "Track A" goes before "track b" although it is inserted
    // second.
    HTREEITEM root = tree->InsertItem("LOG", 0, 0, TVI_ROOT, TVI_SORT);
    HTREEITEM b = tree->InsertItem("track b", 1, 1, root, TVI_SORT);
    HTREEITEM a = tree->InsertItem("Track A", 1, 1, root, TVI_SORT);
    HTREEITEM layer = tree->InsertItem("GR", 2, 2, a, TVI_SORT);
    EXPECT_EQ(tree->GetChildItem(root), a);
    EXPECT_EQ(tree->GetNextSiblingItem(a), b);
    EXPECT_EQ(tree->GetParentItem(layer), a);
    EXPECT_EQ(tree->GetCount(), 4u);
    // Selecting as the user sends TVN_SELCHANGED, which stores the item's text.
    uitest::SelectTreeItem(&dlg, IDC_TREE, layer);
    EXPECT_EQ(dlg.m_strTreeSel, "GR");
    EXPECT_EQ(tree->GetSelectedItem(), layer);
    int img = -1, sel = -1;
    // GR was inserted with image 2, read back through the selected item.
    EXPECT_TRUE(tree->GetItemImage(tree->GetSelectedItem(), img, sel));
    EXPECT_EQ(img, 2);
    // Selection by the program sends the same notification.
    tree->SelectItem(root);  // the program's own selection notifies too
    EXPECT_EQ(dlg.m_strTreeSel, "LOG");
    // Deleting "Track A" also removes its child GR, leaving LOG and "track b".
    tree->DeleteItem(a);
    EXPECT_EQ(tree->GetCount(), 2u);
    dlg.DestroyWindow();
}

TEST_F(WindowTest, CentringOnTheDesktopOrTheOwnerStaysOnTheScreen) {
    // A 1000 by 700 screen gives the centring arithmetic fixed numbers.
    uitest::SetScreenSize(1000, 700);
    CDialog owner;
    ASSERT_TRUE(owner.Create(IDD_LISTS, nullptr));
    // The owner spans 700 to 1100 and 500 to 800, partly past the screen's right and bottom edges.
    owner.MoveWindow(CRect(700, 500, 1100, 800));  // partly off the screen
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LISTS, &owner));
    CRect r;
    dlg.CenterWindow(CWnd::GetDesktopWindow());
    dlg.GetWindowRect(r);
    // Centred on the desktop: the centre is at 500, 350, so left is 500 minus half the width.
    EXPECT_EQ(r.left, 500 - r.Width() / 2);
    EXPECT_EQ(r.top, 350 - r.Height() / 2);
    // Centred on the owner, the dialog would stick out too, so it is pushed back until its right
    // and bottom edges meet the screen's.
    dlg.CenterWindow();  // on its owner, then pushed back onto the screen
    dlg.GetWindowRect(r);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 700);
    owner.DestroyWindow();
    // Destroying the owner destroys the dialog it owns, leaving its handle null.
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // owned windows go with their owner
}

class CRadioDlg : public CDialog {
public:
    // Index of the checked button within the group starting at IDC_RADIO1; 1 means the second
    // button.
    int m_nMode = 1;

protected:
    // Exchanges the index of the checked button in the group starting at IDC_RADIO1; the third
    // button starts its own group, so it never counts.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Radio(pDX, IDC_RADIO1, m_nMode); }
};

TEST_F(WindowTest, RadioGroupExchangesTheIndexOfItsCheckedButton) {
    CRadioDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_LISTS, nullptr));  // the exchange shows m_nMode
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1 + 1), 1u);
    // The third button belongs to another group, so checking it leaves the second checked.
    uitest::Click(&dlg, IDC_RADIO1 + 2);  // another group: ours keeps its check
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1 + 1), 1u);
    uitest::Click(&dlg, IDC_RADIO1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1 + 1), 0u);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nMode, 0);
    // With no button checked in the group, the exchange reads -1.
    dlg.CheckDlgButton(IDC_RADIO1, BST_UNCHECKED);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nMode, -1);  // none checked
    dlg.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Message boxes, file dialogs, wait cursor, strings

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnsweredAsScripted) {
    // Only the next box is scripted: it answers No; later boxes take their defaults.
    uitest::AnswerMessageBox(IDNO);
    EXPECT_EQ(AfxMessageBox("Overwrite?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("Plain"), IDOK);  // unscripted: the default button
    EXPECT_EQ(MessageBoxA(nullptr, "Database gone", "", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL), IDOK);
    // MB_DEFBUTTON3 makes the third button, Cancel, the default of a Yes/No/Cancel box.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    const auto& boxes = uitest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "Window Test");
    // AfxMessageBox adds the application's caption and an icon, a question mark for Yes/No and an
    // exclamation mark for OK; MessageBoxA adds neither.
    EXPECT_EQ(boxes[0].Icon(), (UINT)MB_ICONQUESTION);  // the framework's rule for yes/no
    EXPECT_EQ(boxes[0].nAnswer, IDNO);
    EXPECT_EQ(boxes[1].Icon(), (UINT)MB_ICONEXCLAMATION);  // and for OK
    EXPECT_EQ(boxes[2].caption, "");
    EXPECT_EQ(boxes[2].text, "Database gone");
    EXPECT_TRUE(boxes[2].nType & MB_TASKMODAL);
    EXPECT_EQ(boxes[2].Icon(), (UINT)MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[3].Icon(), 0u);  // the platform's box adds no icon

    CString s;
    // The string comes from the registered table, and AfxMessageBox with the same ID shows it.
    EXPECT_TRUE(s.LoadString(200));
    EXPECT_EQ(s, "Loaded from the table");
    AfxMessageBox(200);
    EXPECT_EQ(uitest::MessageBoxes().back().text, "Loaded from the table");
}


// A key or the close box answers a box as on the desktop; Escape never
// answers a box without Cancel, and no answer is taken that is not one of
// the box's buttons.
TEST_F(WindowTest, MessageBoxKeysAnswerAsOnTheDesktop) {
    // Each shared case closes the box, presses Escape or presses Return; a zero answer means the
    // action must fail rather than answer.
    for (const msgboxcases::BoxCase& c : msgboxcases::kBoxCases) {
        SCOPED_TRACE(c.name);
        if (c.action == 'C') uitest::CloseMessageBox();
        else uitest::AnswerMessageBoxWithKey(c.action == 'E' ? VK_ESCAPE : VK_RETURN);
        if (c.answer) EXPECT_EQ(MessageBoxA(nullptr, c.name, "", c.nType), c.answer);
        else EXPECT_THROW(MessageBoxA(nullptr, c.name, "", c.nType), uitest::Failure);
    }
    // Cancel is not one of a Yes/No box's buttons, so that scripted answer fails.
    uitest::AnswerMessageBox(IDCANCEL);
    EXPECT_THROW(MessageBoxA(nullptr, "Replace?", "", MB_YESNO), uitest::Failure);
    // A handler's answer is checked the same way: Yes cannot answer an OK box.
    uitest::SetMessageBoxHandler([](const uitest::MessageBoxRecord&) { return IDYES; });
    EXPECT_THROW(MessageBoxA(nullptr, "Created", "", MB_OK), uitest::Failure);
    uitest::SetMessageBoxHandler(nullptr);
    // Unanswered, a box gives its default button.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2), IDRETRY);
}
TEST_F(WindowTest, FileDialogParametersAndAnswers) {
    CFormDlg owner;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        // The answer has no extension, so the save chooser appends the default "las".
        uitest::AnswerFileDialog("/data/out/well7");
        CFileDialog save(FALSE, "las", "*.las", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "LAS files (*.las) | *.las ||", d);
        save.m_ofn.lpstrTitle = "Save LAS";
        EXPECT_EQ(save.DoModal(), IDOK);
        EXPECT_EQ(save.GetPathName(), "/data/out/well7.las");  // the default extension is added
        EXPECT_EQ(save.GetFileName(), "well7.las");
        EXPECT_EQ(save.GetFileTitle(), "well7");
        // Cancels the next chooser; the open chooser below therefore returns IDCANCEL.
        uitest::CancelFileDialog();
        CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All|*.*||");
        EXPECT_EQ(open.DoModal(), IDCANCEL);
        uitest::Click(d, IDCANCEL);
    });
    owner.DoModal();
    // Both choosers are recorded with the parameters they were given; only the save chooser has an
    // owner window, and the cancelled one is marked unanswered.
    const auto& rec = uitest::FileDialogs();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_FALSE(rec[0].params.bOpenFileDialog);
    EXPECT_EQ(rec[0].params.strDefExt, "las");
    EXPECT_EQ(rec[0].params.strFileName, "*.las");
    EXPECT_EQ(rec[0].params.strFilter, "LAS files (*.las) | *.las ||");
    EXPECT_EQ(rec[0].params.strTitle, "Save LAS");
    EXPECT_TRUE(rec[0].params.dwFlags & OFN_OVERWRITEPROMPT);
    EXPECT_NE(rec[0].params.hWndOwner, nullptr);
    EXPECT_TRUE(rec[1].params.bOpenFileDialog);
    EXPECT_FALSE(rec[1].bAnswered);
}

// The save chooser, whichever backend shows it: a name without an
// extension gets the default one; a name that then names an existing file
// is asked about ("Confirm Save As"): Yes takes it, No brings the chooser
// back on the same folder and name; Escape does nothing to a Yes/No box.
TEST_F(WindowTest, SaveChooserAddsTheExtensionAndAsksBeforeReplacing) {
    namespace fs = std::filesystem;
    // A folder named after the process ID, so concurrent runs do not share files.
    const fs::path dir = fs::temp_directory_path() / ("ui-save-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An existing well.las is the file the overwrite question is about; it is checked unchanged at
    // the end.
    std::ofstream(dir / "well.las") << "~Version\n";
    fs::create_directories(dir / "logs.las");  // a folder is no file to replace
    const std::string d = dir.string();
    // 'Y' and 'N' answer the chooser with a name in dir and the question,
    // if it comes, with Yes or No; 'f' answers the chooser and leaves the
    // question to the message boxes' script, 'y' and 'n'; 'c' cancels the
    // chooser.
    struct Step {
        char op;
        const char* name;
    };
    struct Case {
        const char* what;
        DWORD dwFlags;
        std::vector<Step> steps;
        INT_PTR result;
        // The chosen name inside dir; empty when the chooser was cancelled.
        const char* chosen;  // in dir
        // How many choosers and how many overwrite questions the case must produce.
        size_t choosers, questions;
    };
    // The flags under which an existing file is asked about.
    const DWORD ask = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // Trace "No, then another name": well.las exists, so the question comes and No brings the
    // chooser back; "other" becomes other.las, which is new, so no second question: 2 choosers, 1
    // question.
    const Case cases[] = {
        {"a new name", ask, {{'N', "fresh"}}, IDOK, "fresh.las", 1, 0},
        {"a name with an extension of its own", ask, {{'N', "fresh.txt"}}, IDOK, "fresh.txt", 1, 0},
        {"an existing name typed without its extension, Yes", ask, {{'Y', "well"}}, IDOK, "well.las", 1, 1},
        {"No, then another name", ask, {{'N', "well.las"}, {'Y', "other"}}, IDOK, "other.las", 2, 1},
        {"No, then No again, then Yes", ask, {{'N', "well"}, {'N', "well"}, {'Y', "well"}}, IDOK, "well.las", 3, 3},
        {"No, then the chooser cancelled", ask, {{'N', "well"}, {'c', ""}}, IDCANCEL, "", 2, 1},
        {"the question left to the boxes' script", ask, {{'f', "well"}, {'n', ""}, {'f', "well"}, {'y', ""}}, IDOK,
         "well.las", 2, 2},
        {"a folder of that name", ask, {{'N', "logs"}}, IDOK, "logs.las", 1, 0},
        {"no question asked for", OFN_HIDEREADONLY, {{'N', "well"}}, IDOK, "well.las", 1, 0},
    };
    CFormDlg owner;
    uitest::OnModal(IDD_FORM, [&](CDialog* dlg) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Counts taken before the case so the checks below concern only this case's records.
            const size_t files = uitest::FileDialogs().size(), boxes = uitest::MessageBoxes().size();
            for (const Step& st : c.steps) {
                if (st.op == 'Y') uitest::AnswerFileDialog((d + "/" + st.name).c_str(), IDYES);
                if (st.op == 'N') uitest::AnswerFileDialog((d + "/" + st.name).c_str(), IDNO);
                // Zero leaves the overwrite question unanswered by the chooser, so the queued
                // message-box answers, 'n' then 'y', decide it in order.
                if (st.op == 'f') uitest::AnswerFileDialog((d + "/" + st.name).c_str(), 0);
                if (st.op == 'c') uitest::CancelFileDialog();
                if (st.op == 'y') uitest::AnswerMessageBox(IDYES);
                if (st.op == 'n') uitest::AnswerMessageBox(IDNO);
            }
            CFileDialog save(FALSE, "las", "*.las", c.dwFlags, "LAS files (*.las) | *.las ||", dlg);
            EXPECT_EQ(save.DoModal(), c.result);
            if (c.result == IDOK) {
                EXPECT_EQ(save.GetPathName(), (d + "/" + c.chosen).c_str());
            }
            ASSERT_EQ(uitest::FileDialogs().size() - files, c.choosers);
            ASSERT_EQ(uitest::MessageBoxes().size() - boxes, c.questions);
            for (size_t i = boxes; i < uitest::MessageBoxes().size(); ++i) {
                const uitest::MessageBoxRecord& box = uitest::MessageBoxes()[i];
                EXPECT_EQ(box.text, "well.las already exists.\nDo you want to replace it?");
                EXPECT_EQ(box.caption, "Confirm Save As");
                // The question is a Yes/No box with an exclamation icon, owned by the dialog that
                // opened the chooser.
                EXPECT_EQ(box.nType, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
                EXPECT_EQ(box.hWndOwner, dlg->m_hWnd);
            }
            // A chooser that comes back opens on the name asked about.
            for (size_t i = files + 1; i < uitest::FileDialogs().size(); ++i) {
                EXPECT_EQ(uitest::FileDialogs()[i].params.strInitialDir, d.c_str());
                EXPECT_EQ(uitest::FileDialogs()[i].params.strFileName, "well.las");
            }
        }
        // Escape does nothing to the question: only a button answers it.
        uitest::AnswerFileDialog((d + "/well").c_str(), 0);
        uitest::AnswerMessageBoxWithKey(VK_ESCAPE);
        CFileDialog save(FALSE, "las", "*.las", ask, "LAS files (*.las) | *.las ||", dlg);
        // Escape cannot answer a Yes/No box, so the save fails.
        EXPECT_THROW(save.DoModal(), uitest::Failure);
        // Even after that failure the dialog that owned the chooser is enabled again.
        EXPECT_TRUE(dlg->IsWindowEnabled());
        // The open chooser adds the extension and asks nothing.
        uitest::AnswerFileDialog((d + "/well").c_str());
        // An open chooser also appends the default extension but never asks about replacing,
        // despite the flag.
        CFileDialog open(TRUE, "las", nullptr, OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT, "LAS files|*.las||", dlg);
        const size_t boxes = uitest::MessageBoxes().size();
        EXPECT_EQ(open.DoModal(), IDOK);
        EXPECT_EQ(open.GetPathName(), (d + "/well.las").c_str());
        EXPECT_EQ(uitest::MessageBoxes().size(), boxes);
        uitest::Click(dlg, IDCANCEL);
    });
    owner.DoModal();
    std::ifstream in(dir / "well.las");
    std::string first;
    std::getline(in, first);
    // The chooser only picks a name; the existing file keeps its first line.
    EXPECT_EQ(first, "~Version") << "the chooser only chooses";
    fs::remove_all(dir);
}

TEST_F(WindowTest, WaitCursorCounts) {
    EXPECT_FALSE(uitest::WaitCursorShown());
    {
        // The object's wait cursor and the application's begin/end calls nest: the cursor stays
        // until every request has ended.
        CWaitCursor outer;
        theApp.BeginWaitCursor();
        EXPECT_TRUE(uitest::WaitCursorShown());
        theApp.EndWaitCursor();
        EXPECT_TRUE(uitest::WaitCursorShown());
    }
    EXPECT_FALSE(uitest::WaitCursorShown());
}

// ---------------------------------------------------------------------------
// Drawing

TEST(DrawingTest, PatBltWithNegativeExtentsAndClippedText) {
    CBitmap bmp;
    // A 20 by 10 bitmap at 32 bits per pixel, selected into a memory DC and filled white.
    ASSERT_TRUE(bmp.CreateBitmap(20, 10, 1, 32, nullptr));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(CRect(0, 0, 20, 10), RGB(255, 255, 255));
    CBrush red(RGB(255, 0, 0));
    CBrush* pOld = dc.SelectObject(&red);
    // From (right, bottom) leftwards and upwards: the far edge is excluded.
    dc.PatBlt(10, 5, -4, -2, PATCOPY);
    dc.SelectObject(pOld);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            bool in = x >= 6 && x < 10 && y >= 3 && y < 5;
            EXPECT_EQ(dc.GetPixel(x, y), in ? RGB(255, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
        }
    // Inverting white pixels is expected to give 0, black.
    dc.InvertRect(CRect(0, 0, 2, 1));
    EXPECT_EQ(dc.GetPixel(1, 0), 0u);

    // Text clipped to a rectangle: nothing outside it.
    dc.FillSolidRect(CRect(0, 0, 20, 10), RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 255));
    CRect clip(3, 0, 12, 10);
    // TA_BOTTOM puts the text's bottom at y 10, the bitmap's bottom edge.
    dc.SetTextAlign(TA_BOTTOM);
    // Ten W characters drawn from x 0 run past the clip rectangle on at least one side, so
    // clipping has something to cut.
    dc.ExtTextOut(0, 10, ETO_CLIPPED, clip, CString("WWWWWWWWWW"), nullptr);
    bool inside = false;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            bool blue = dc.GetPixel(x, y) == RGB(0, 0, 255);
            // No blue may appear outside the clip rectangle, and some must appear inside it, so an
            // empty drawing cannot pass.
            if (!clip.PtInRect(CPoint(x, y))) {
                EXPECT_FALSE(blue) << x << "," << y;
            }
            inside = inside || blue;
        }
    EXPECT_TRUE(inside);
}

}  // namespace
