#include "lasimport/progdlg.h"

#include "res/resource.h"

CProgDlg::CProgDlg(CWnd* pParent) : CDialog(IDD_PROG, pParent), m_bAutoDelete(FALSE) {}

CProgDlg::~CProgDlg() = default;

BOOL CProgDlg::Create(CWnd* pParent) { return CDialog::Create(IDD_PROG, pParent); }

BOOL CProgDlg::Create(LPCSTR, LPCSTR, DWORD, const RECT&, CWnd* pParentWnd, UINT, void*) {
    return CDialog::Create(IDD_PROG, pParentWnd);
}

void CProgDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROG_DEPTH_LABEL, m_stcDepthLabel);
    DDX_Control(pDX, IDC_PROG_PERCENT, m_stcPercent);
    DDX_Control(pDX, IDC_PROG_STATUS, m_stcStatus);
    DDX_Control(pDX, IDC_PROG_BAR, m_progress);
}

BOOL CProgDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    m_progress.SetBarColor(0);
    return TRUE;
}

void CProgDlg::PostNcDestroy() {
    CDialog::PostNcDestroy();
    if (m_bAutoDelete) delete this;
}

namespace {

// The import sets these on every line it reads; a text that is already
// shown is not set again.
void ShowText(CWnd* pWnd, const CString& strText) {
    if (pWnd == nullptr) return;
    const AFX_WNDSTATE* s = pWnd->GetState();
    if (s != nullptr && s->text == strText) return;
    pWnd->SetWindowText(strText);
}

}  // namespace

void CProgDlg::SetPercent(int nPercent) {
    const AFX_WNDSTATE* bar = m_progress.GetState();
    if (bar != nullptr && bar->nPos == nPercent && m_nPercentShown == nPercent) return;
    m_progress.SetPos(nPercent);
    CString text;
    text.Format("%d %%", nPercent);
    ShowText(&m_stcPercent, text);
    m_nPercentShown = nPercent;
}

void CProgDlg::SetStatusText(CString strText) { ShowText(&m_stcStatus, strText); }

void CProgDlg::SetDepthLabel(CString strText) { ShowText(&m_stcDepthLabel, strText); }

void CProgDlg::SetDepthText(CString strText) { ShowText(GetDlgItem(IDC_PROG_DEPTH_TEXT), strText); }

void CProgDlg::SetValueLabel(CString strText) { ShowText(GetDlgItem(IDC_PROG_VALUE_LABEL), strText); }

void CProgDlg::SetValueText(CString strText) { ShowText(GetDlgItem(IDC_PROG_VALUE_TEXT), strText); }

BEGIN_MESSAGE_MAP(CProgDlg, CDialog)
END_MESSAGE_MAP()
