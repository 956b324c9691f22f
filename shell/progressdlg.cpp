/*
 * Runs a progress window either modally or modeless. OnInitDialog places the window, applies the
 * caption, label and button text, then creates the percent bar over a placeholder control,
 * registering the bar's window class the first time. The setters pass new values on and paint at
 * once, without waiting for the message loop. The Cancel button never closes the window: it writes
 * 2 into the caller's flag, which the caller has to poll. A modeless window is ended through OK
 * and deletes its own object once the window is gone.
 */
#include "shell/progressdlg.h"

#include "res/resource.h"

// 'c' makes PlaceWindow use plain centring; m_pCancelFlag stays null until the caller supplies
// one, and until then Cancel does nothing.
CProgressDlg::CProgressDlg(CWnd* pParent)
    : CDialog(IDD_PROGRESS, pParent),
      m_bModeless(FALSE),
      m_strButtonText("Cancel"),
      m_pCancelFlag(nullptr),
      m_chPlacement('c') {}

CProgressDlg::~CProgressDlg() = default;

BOOL CProgressDlg::Create(CWnd* pParent) { return CDialog::Create(IDD_PROGRESS, pParent); }

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS_INFO, m_staticInfo);
    DDX_Control(pDX, IDC_LABEL, m_staticLabel);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceWindow(nullptr);
    SetWindowText(m_strTitle);
    m_staticLabel.SetWindowText(m_strLabel);
    SetButtonText(m_strButtonText);

    // The bar goes over the placeholder field, with the same id.
    CRect rect;
    // The rectangle is turned into client coordinates, so the bar covers exactly the placeholder.
    if (CWnd* pPlace = GetDlgItem(IDC_PROGRESS_BAR_PLACE)) {
        pPlace->GetWindowRect(rect);
        ScreenToClient(rect);
    }
    WNDCLASS wc;
    // The class is registered only when the lookup fails, so later dialogs in the same process
    // reuse the first registration.
    if (!GetClassInfo(AfxGetInstanceHandle(), STATUS_WNDCLASS, &wc)) {
        wc = WNDCLASS{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = STATUS_WNDCLASS;
        AfxRegisterClass(&wc);
    }
    m_status.Create(STATUS_WNDCLASS, nullptr, WS_CHILD | WS_VISIBLE, rect, this, IDC_PROGRESS_BAR_PLACE);
    return TRUE;
}

void CProgressDlg::SetPercent(int nPercent) {
    m_status.SetPercent(nPercent);
    // Before OnInitDialog the bar has no window, so the value is only stored and is drawn at the
    // first paint.
    if (m_status.m_hWnd) m_status.UpdateWindow();
}

void CProgressDlg::SetStatusText(CString strText) {
    m_status.SetText(strText);
    if (m_status.m_hWnd) m_status.UpdateWindow();
}

void CProgressDlg::SetButtonText(CString strText) {
    // A call made before the window exists is dropped, because this text is not stored; only
    // m_strButtonText is applied at init.
    if (m_btnCancel.m_hWnd == nullptr) return;
    m_btnCancel.SetWindowText(strText);
    m_btnCancel.UpdateWindow();
}

void CProgressDlg::PlaceWindow(CWnd* pAltOwner) {
    // 't' puts the window on the reference's top edge, 'b' on its bottom edge, and any other
    // letter in its vertical middle.
    if (m_chPlacement == 'c') {
        CenterWindow(pAltOwner);
        return;
    }
    int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    CRect rcRef;
    CWnd* pOwner = GetOwner();
    // The reference is the alternate owner when one is given, then the owner, then the whole
    // screen.
    if (pAltOwner) pAltOwner->GetWindowRect(rcRef);
    else if (pOwner) pOwner->GetWindowRect(rcRef);
    else rcRef.SetRect(0, 0, cxScreen, cyScreen);

    CRect rcWnd;
    GetWindowRect(rcWnd);
    int w = rcWnd.Width(), h = rcWnd.Height();
    // Example: a reference from 100 to 900 and a window 300 wide give x = 500 - 150 = 350.
    int x = (rcRef.left + rcRef.right) / 2 - w / 2;
    int y;
    if (m_chPlacement == 't') y = rcRef.top;
    else if (m_chPlacement == 'b') y = rcRef.bottom - h;
    else y = (rcRef.top + rcRef.bottom) / 2 - h / 2;

    // Clamped so that the window stays on the primary screen.
    if (x < 0) x = 0;
    else if (x + w > cxScreen) x = cxScreen - w;
    if (y < 0) y = 0;
    else if (y + h > cyScreen) y = cyScreen - h;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CProgressDlg::OnOK() {
    // A modeless window has no modal loop to end, so it is destroyed instead, and PostNcDestroy
    // then frees it.
    if (m_bModeless) DestroyWindow();
    else CDialog::OnOK();
}

void CProgressDlg::OnCancel() {
    if (m_pCancelFlag) *m_pCancelFlag = 2;
}

void CProgressDlg::PostNcDestroy() {
    CDialog::PostNcDestroy();
    // Only a modeless dialog frees itself, so it must be allocated with new and must not be
    // touched after it is destroyed.
    if (m_bModeless) delete this;
}

void CProgressDlg::OnSysCommand(UINT nID, LPARAM lParam) { CDialog::OnSysCommand(nID, lParam); }

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()
