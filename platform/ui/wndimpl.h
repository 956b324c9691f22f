// Internals shared by the window layer's source files and its backends.
#pragma once
#include <vector>

#include "ui/wndstate.h"

class CWnd;
class CDialog;

// Top-level windows, bottom of the z-order first.
std::vector<AFX_WNDSTATE*>& AfxTopLevelWindows();
AFX_WNDKIND AfxKindOfClass(LPCSTR lpszClassName);
// A new record (not yet shown to the backend); NULL for an unknown class.
AFX_WNDSTATE* AfxNewWindowRecord(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                                 const RECT& rect, AFX_WNDSTATE* pParent, UINT nID);
void AfxDestroyWindowRecord(AFX_WNDSTATE* s);
LRESULT AfxSendTo(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam);
void AfxNotifyChange(AFX_WNDSTATE* s, UINT nWhat);
CPoint AfxClientOrigin(const AFX_WNDSTATE* s);
AFX_WNDSTATE* AfxTopLevelOf(AFX_WNDSTATE* s);
const WNDCLASS* AfxFindWndClass(LPCSTR lpszClassName);
void AfxResetMessageQueue();
// The controls' default processing; FALSE when the message is not theirs.
BOOL AfxControlDefProc(AFX_WNDSTATE* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// Sends a control notification (WM_COMMAND with the code) to the parent.
void AfxNotifyParent(AFX_WNDSTATE* s, UINT nCode);
