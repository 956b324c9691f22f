// Driving the window layer from tests, on the headless backend: acts as the
// user would (type, click, select, press keys), scripts what each modal
// dialog does when its loop starts, answers message boxes and file dialogs,
// and records everything shown.
//
//   uitest::Install();                       // headless backend, fresh state
//   uitest::OnModal(104, [](CDialog* dlg) {  // runs when dialog 104 goes modal
//       uitest::SetText(dlg, 1010, "scott");
//       uitest::Click(dlg, IDOK);
//   });
//   uitest::AnswerMessageBox(IDYES);         // next message box's answer
//   ... EXPECT_EQ(uitest::MessageBoxes().back().text, "...");
//
// A modal loop that starts without a script, or whose script returns with
// the dialog still open, throws uitest::Failure (the test fails at once
// with a message naming the dialog) instead of hanging. Acting on a control
// the user could not reach (disabled or hidden, index out of range) throws
// too.
#pragma once
#include <functional>
#include <stdexcept>
#include <vector>

#include "ui/afxwin.h"

namespace uitest {

struct Failure : std::logic_error {
    using std::logic_error::logic_error;
};

struct MessageBoxRecord {
    HWND hWndOwner;
    CString text;
    CString caption;
    UINT nType;  // MB_* flags as given
    int nAnswer;
    UINT Icon() const { return nType & MB_ICONMASK; }
    UINT Buttons() const { return nType & MB_TYPEMASK; }
};

struct FileDialogRecord {
    AFX_FILEDIALOG_PARAMS params;  // as the program asked (answer fields too)
    BOOL bAnswered;
};

struct ModalRecord {
    UINT nIDTemplate;
    CString strClass;    // run-time class name of the dialog object
    CString strCaption;  // caption when the loop started
    int nResult;         // EndDialog code
};

// Installs the headless backend and forgets scripts, answers, records and
// registered window state of earlier tests. Screen 1024 x 768 by default.
void Install();
void SetScreenSize(int cx, int cy);

// Modal scripts: by template id or by the dialog's class name. A script
// stays until replaced; OnceModal scripts run once, before any other.
using ModalScript = std::function<void(CDialog*)>;
void OnModal(UINT nIDTemplate, ModalScript script);
void OnModal(LPCSTR lpszClassName, ModalScript script);
void OnceModal(ModalScript script);
const std::vector<ModalRecord>& ModalDialogs();

// Message boxes: queued answers, used in order; without one, the box's
// default button answers (MB_DEFBUTTONn of its buttons). A handler, when set,
// decides instead. An answer must be one of the box's buttons. A key or the
// close box answers as on the desktop: Enter the default button, Escape and
// the close box Cancel (or a lone OK); on a box without Cancel (Yes/No,
// Abort/Retry/Ignore) they do nothing, and the test fails there.
void AnswerMessageBox(int nAnswer);
void AnswerMessageBoxWithKey(UINT nVirtKey);  // VK_RETURN, VK_ESCAPE
void CloseMessageBox();
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
const std::vector<MessageBoxRecord>& MessageBoxes();

// File dialogs: queued answers (a path, or cancel); without one, cancel.
// A save chooser whose path (with the default extension added) names an
// existing file asks whether to replace it ("Confirm Save As", recorded
// among the message boxes): nReplace answers it, IDYES or IDNO (No brings
// the chooser back, for the next queued answer); 0 leaves it to the message
// boxes' answers, keys and handler.
void AnswerFileDialog(LPCSTR lpszPathName, int nReplace = IDYES);
void CancelFileDialog();
const std::vector<FileDialogRecord>& FileDialogs();

// The user's actions on a control of a dialog (or any parent window).
HWND Item(CWnd* pParent, int nID);
void SetText(CWnd* pParent, int nID, LPCSTR lpszText);
CString GetText(CWnd* pParent, int nID);
void Click(CWnd* pParent, int nID);
void Select(CWnd* pParent, int nID, int nIndex);
void SelectItems(CWnd* pParent, int nID, const std::vector<int>& indexes);
void DoubleClick(CWnd* pParent, int nID, int nIndex);
void SelectTreeItem(CWnd* pParent, int nID, HTREEITEM hItem);
void Scroll(CWnd* pParent, int nID, int nCode, int nPos = 0);
void SetFocus(CWnd* pParent, int nID);
// VK_RETURN, VK_ESCAPE, VK_F1 (and VK_TAB) in a dialog.
void PressKey(CWnd* pDialog, UINT nVirtKey);
// The close box / the system menu's "Close".
void Close(CWnd* pWnd);
// An item the program added to the window's system menu.
void SysCommand(CWnd* pWnd, UINT nID);

// Posted messages and watched descriptors.
void Pump();

// Drawing: the window's client surface (32-bit pixels, row by row), and how
// often the window handled WM_PAINT.
const AFX_BITMAP* Surface(HWND hWnd);
COLORREF Pixel(HWND hWnd, int x, int y);
int PaintCount(HWND hWnd);

// Wait cursor shown now?
BOOL WaitCursorShown();

}  // namespace uitest
