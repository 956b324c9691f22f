// The system menu: items a program adds to a window's title-bar menu, and
// the WM_SYSCOMMAND a user's choice of one sends.
#include <gtest/gtest.h>

#include <vector>

#include "ui/afxwin.h"
#include "ui/testdriver.h"

namespace {

// 0x20 and 0x30 are used later as the IDs of a greyed item and an absent item.
enum : UINT { IDD_WITH_MENU = 910, IDD_WITHOUT_MENU = 911, IDM_TEST_ABOUT = 0x0010 };

const AFX_RESOURCES& resources() {
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        // The two templates differ in WS_SYSMENU (and caption). Only the first gets a system menu.
        r.dialogs.push_back(AFX_DLGTEMPLATE{IDD_WITH_MENU, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                            0, 10, 10, 100, 60, "With", "MS Sans Serif", 8, "", {}});
        r.dialogs.push_back(AFX_DLGTEMPLATE{IDD_WITHOUT_MENU, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10,
                                            10, 100, 60, "Without", "MS Sans Serif", 8, "", {}});
        return r;
    }();
    return res;
}

// Each WM_SYSCOMMAND ID is recorded before the base handles it.
class CMenuDlg : public CDialog {
public:
    std::vector<UINT> commands;

protected:
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        commands.push_back(nID);
        CDialog::OnSysCommand(nID, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuDlg, CDialog)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

class SystemMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Install();
        AfxRegisterResources(&resources());
    }
    // Resources are unregistered after each test so that the static table is not left registered.
    void TearDown() override { AfxRegisterResources(nullptr); }
};

TEST_F(SystemMenuTest, AddedItemsSendTheirCommand) {
    CMenuDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_WITH_MENU, nullptr));
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // Repeated GetSystemMenu(FALSE) calls return the same menu, which starts with no items.
    EXPECT_EQ(menu, dlg.GetSystemMenu(FALSE));
    EXPECT_EQ(menu->GetMenuItemCount(), 0u);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, IDM_TEST_ABOUT, "About"));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING | MF_GRAYED, 0x20, "Greyed"));
    EXPECT_EQ(menu->GetMenuItemCount(), 3u);
    // The separator reports ID 0, and position 3, one past the last item, gives (UINT)-1.
    EXPECT_EQ(menu->GetMenuItemID(0), 0u);
    EXPECT_EQ(menu->GetMenuItemID(1), (UINT)IDM_TEST_ABOUT);
    EXPECT_EQ(menu->GetMenuItemID(3), (UINT)-1);
    CString text;
    // The return value is the length of the text, 5 for "About".
    EXPECT_EQ(menu->GetMenuString(IDM_TEST_ABOUT, text, MF_BYCOMMAND), 5);
    EXPECT_EQ(text, "About");
    // Position 2 is the third item appended, the greyed one.
    menu->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Greyed");

    // The driver sends the WM_SYSCOMMAND a user's choice would send, and CMenuDlg records its ID.
    uitest::SysCommand(&dlg, IDM_TEST_ABOUT);
    EXPECT_EQ(dlg.commands, (std::vector<UINT>{IDM_TEST_ABOUT}));
    // Only items that are there, enabled, in a window the user can reach.
    EXPECT_THROW(uitest::SysCommand(&dlg, 0x30), uitest::Failure);
    EXPECT_THROW(uitest::SysCommand(&dlg, 0x20), uitest::Failure);
    dlg.EnableWindow(FALSE);
    EXPECT_THROW(uitest::SysCommand(&dlg, IDM_TEST_ABOUT), uitest::Failure);
    dlg.EnableWindow(TRUE);
    EXPECT_EQ(dlg.commands.size(), 1u);

    // Reverting takes the added items away.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);
    // After GetSystemMenu(TRUE) reverts the menu, it is empty again, and About can no longer be
    // chosen.
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 0u);
    EXPECT_THROW(uitest::SysCommand(&dlg, IDM_TEST_ABOUT), uitest::Failure);
    dlg.DestroyWindow();
}

TEST_F(SystemMenuTest, NoSystemMenuWithoutTheStyle) {
    CMenuDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_WITHOUT_MENU, nullptr));
    EXPECT_EQ(dlg.GetSystemMenu(FALSE), nullptr);
    dlg.DestroyWindow();
    // A CWnd that was never created has no window and therefore no system menu.
    CWnd none;
    EXPECT_EQ(none.GetSystemMenu(FALSE), nullptr);
}

}  // namespace
