#include "lasimport/progdlg.h"

#include <cstdio>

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
    DDX_Control(pDX, IDC_PROG_DEPTH_TEXT, m_stcDepthText);
    DDX_Control(pDX, IDC_PROG_VALUE_LABEL, m_stcValueLabel);
    DDX_Control(pDX, IDC_PROG_VALUE_TEXT, m_stcValueText);
}

BOOL CProgDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    m_progress.SetBarColor(0);
    // The controls are found once; each line remembers the text it shows.
    CStatic* controls[nLines] = {&m_stcStatus,    &m_stcPercent,    &m_stcDepthLabel,
                                 &m_stcDepthText, &m_stcValueLabel, &m_stcValueText};
    for (int i = 0; i < nLines; ++i) {
        m_lines[i].pControl = controls[i]->m_hWnd != nullptr ? controls[i] : nullptr;
        if (m_lines[i].pControl == nullptr) continue;
        CString shown;
        m_lines[i].pControl->GetWindowText(shown);
        m_lines[i].strShown = shown.GetString();
    }
    return TRUE;
}

void CProgDlg::PostNcDestroy() {
    CDialog::PostNcDestroy();
    if (m_bAutoDelete) delete this;
}

void CProgDlg::ShowText(int nLine, LPCSTR lpszText) {
    Line& line = m_lines[nLine];
    if (line.pControl == nullptr || line.pControl->m_hWnd == nullptr) return;
    if (lpszText == nullptr) lpszText = "";
    if (line.strShown.compare(lpszText) == 0) return;
    line.strShown.assign(lpszText);
    line.pControl->SetWindowText(lpszText);
}

void CProgDlg::SetPercent(int nPercent) {
    if (m_nPercentShown == nPercent) return;
    m_progress.SetPos(nPercent);
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", nPercent);
    ShowText(linePercent, text);
    m_nPercentShown = nPercent;
}

void CProgDlg::SetStatusText(LPCSTR lpszText) { ShowText(lineStatus, lpszText); }

void CProgDlg::SetDepthLabel(LPCSTR lpszText) { ShowText(lineDepthLabel, lpszText); }

void CProgDlg::SetDepthText(LPCSTR lpszText) { ShowText(lineDepthText, lpszText); }

void CProgDlg::SetValueLabel(LPCSTR lpszText) { ShowText(lineValueLabel, lpszText); }

void CProgDlg::SetValueText(LPCSTR lpszText) { ShowText(lineValueText, lpszText); }

BEGIN_MESSAGE_MAP(CProgDlg, CDialog)
END_MESSAGE_MAP()
