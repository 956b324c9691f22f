// A framework exception that leaves a message handler stops at that
// message: it reports itself in a message box and the program goes on.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/afxwin.h"
#include "ui/testdriver.h"

namespace {

// The application's name is the caption that the first test expects on every reported message box.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Dispatch Test") {}
};
CTestApp theApp;

enum : UINT { IDD_FORM = 900, IDC_APPLY = 1005, ID_TOOL_COMMAND = 0x8100 };
// These are string IDs for exceptions with no text of their own. The first test expects
// kInternalFailure's text when the throwing handler was reached from a control, and
// kCommandFailure's when it was reached from a command with lParam 0.
const UINT kInternalFailure = 61704;
const UINT kCommandFailure = 61705;

const AFX_RESOURCES& resources() {
    // The table is built once, on first call. Each SetUp registers this same static object by
    // address, so it outlives every registration.
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        AFX_DLGTEMPLATE form{IDD_FORM, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 10, 10, 200, 120,
                             "Form", "MS Sans Serif", 8, "", {}};
        auto item = [](UINT id, LPCSTR text, DWORD style, int y) {
            // Every button gets WS_CHILD, WS_VISIBLE and WS_TABSTOP added to its own style. The
            // buttons sit in one column at x 140, 50 by 14, at y 5, 22 and 39.
            return AFX_DLGITEM{id, "BUTTON", text, (DWORD)(style | WS_CHILD | WS_VISIBLE | WS_TABSTOP), 0, 140, y, 50, 14};
        };
        form.items = {item(IDOK, "OK", BS_DEFPUSHBUTTON, 5), item(IDCANCEL, "Cancel", BS_PUSHBUTTON, 22),
                      item(IDC_APPLY, "Apply", BS_PUSHBUTTON, 39)};
        r.dialogs.push_back(form);
        r.strings = {{kInternalFailure, "Internal failure text"}, {kCommandFailure, "Command failure text"}};
        return r;
    }();
    return res;
}

// Throws from whichever handler the test arms.
class CThrowingDlg : public CDialog {
public:
    CThrowingDlg() : CDialog(IDD_FORM) {}
    // Each function is empty unless a test arms it, so an unarmed handler does nothing.
    std::function<void()> m_fnInit, m_fnApply, m_fnCommand;
    // This is incremented before m_fnApply runs, so it counts clicks even when the armed function
    // throws. The first test expects 2 after two throwing clicks.
    int m_nApplied = 0;

protected:
    BOOL OnInitDialog() override {
        // The base runs first, so the dialog is already initialised when m_fnInit throws.
        CDialog::OnInitDialog();
        if (m_fnInit) m_fnInit();
        return TRUE;
    }
    afx_msg void OnApply() {
        ++m_nApplied;
        if (m_fnApply) m_fnApply();
    }
    afx_msg void OnToolCommand() {
        if (m_fnCommand) m_fnCommand();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CThrowingDlg, CDialog)
    ON_BN_CLICKED(IDC_APPLY, OnApply)
    ON_COMMAND(ID_TOOL_COMMAND, OnToolCommand)
END_MESSAGE_MAP()

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Install();
        AfxRegisterResources(&resources());
    }
};

TEST_F(DispatchTest, HandlerExceptionsReportThemselvesAndTheDialogGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> fnThrow;
        bool bMenuCommand;  // a command without a control (lParam 0)
        const char* box;    // the text of each message
        UINT nType;         // 0: no message
    };
    const Case cases[] = {
        {"file error", [] { AfxThrowFileException(CFileException::fileNotFound, 2, "/data/a.las"); }, false,
         "/data/a.las was not found.", MB_OK | MB_ICONSTOP},
        {"out of memory", [] { AfxThrowMemoryException(); }, false, "Out of memory.",
         MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
        {"the user's cancel", [] { AfxThrowUserException(); }, false, nullptr, 0},
        {"no text of its own, from a control", [] { throw new CException; }, false, "Internal failure text",
         MB_OK | MB_ICONSTOP},
        {"no text of its own, from a command", [] { throw new CException; }, true, "Command failure text",
         MB_OK | MB_ICONSTOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reinstalls the driver and re-registers resources, and the per-case box counts
        // below rely on starting fresh.
        uitest::Install();
        AfxRegisterResources(&resources());
        CThrowingDlg dlg;
        (c.bMenuCommand ? dlg.m_fnCommand : dlg.m_fnApply) = c.fnThrow;
        uitest::OnModal(IDD_FORM, [&](CDialog* d) {
            if (c.bMenuCommand) {
                // lParam 0 marks this as a command without a control, which is why the
                // command-failure text is expected. A result of 1 means the message counts as
                // handled although its handler threw.
                EXPECT_EQ(d->SendMessage(WM_COMMAND, ID_TOOL_COMMAND, 0), 1);
            } else {
                uitest::Click(d, IDC_APPLY);
                uitest::Click(d, IDC_APPLY);
                EXPECT_EQ(static_cast<CThrowingDlg*>(d)->m_nApplied, 2) << "the dialog still answers";
            }
            // Closing with OK after the exceptions shows that the dialog still runs, and DoModal
            // then returns IDOK.
            uitest::Click(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        const auto& boxes = uitest::MessageBoxes();
        // A user exception is expected to report nothing.
        if (c.nType == 0) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // A failed ASSERT here ends the whole test, not just this case, so the loop never reads
        // past the records.
        ASSERT_EQ(boxes.size(), c.bMenuCommand ? 1u : 2u);
        for (const uitest::MessageBoxRecord& box : boxes) {
            EXPECT_EQ(box.text, c.box);
            EXPECT_EQ(box.caption, "Dispatch Test");
            EXPECT_EQ(box.nType, c.nType);
        }
    }
}

// An exception while the dialog initialises is reported, and the dialog runs.
TEST_F(DispatchTest, ExceptionInInitialisationLeavesTheDialogRunning) {
    CThrowingDlg dlg;
    dlg.m_fnInit = [] { AfxThrowNotSupportedException(); };
    bool ran = false;
    uitest::OnModal(IDD_FORM, [&](CDialog* d) {
        ran = true;
        // The box was already recorded when the modal callback runs, so the report came before the
        // dialog was shown.
        EXPECT_EQ(uitest::MessageBoxes().size(), 1u) << "reported before the dialog shows";
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(ran);
    ASSERT_EQ(uitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(uitest::MessageBoxes()[0].text, "An unsupported operation was attempted.");
}

// Posted messages are dispatched the same way; other exceptions (not the
// framework's) are not the layer's to catch.
TEST_F(DispatchTest, PostedMessagesAndForeignExceptions) {
    CThrowingDlg dlg;
    // The dialog is modeless, so the posted message below waits for uitest::Pump to be dispatched.
    ASSERT_TRUE(dlg.Create(IDD_FORM));
    dlg.m_fnApply = [] { AfxThrowMemoryException(); };
    // The Apply button's window handle is passed as lParam, so this arrives as a click from a
    // control.
    dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), (LPARAM)dlg.GetDlgItem(IDC_APPLY)->m_hWnd);
    uitest::Pump();
    ASSERT_EQ(uitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(uitest::MessageBoxes()[0].text, "Out of memory.");

    dlg.m_fnApply = [] { throw std::runtime_error("not the framework's"); };
    // A std::runtime_error passes out of SendMessage, and the count staying at 1 shows that no box
    // was recorded for it.
    EXPECT_THROW(dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0), std::runtime_error);
    EXPECT_EQ(uitest::MessageBoxes().size(), 1u);
    // The dialog was made with Create rather than DoModal, so the test destroys it itself.
    dlg.DestroyWindow();
}

}  // namespace
