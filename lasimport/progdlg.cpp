#include "lasimport/progdlg.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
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

const char* CProgDlg::FormatValue(double v, char* buf) {
    // The common case, a finite number of less than about 9e12, exactly as
    // printf rounds it (to nearest, ties to even) but without its cost: v is
    // m * 2^e with a whole m, so v * 10^6 is m * 10^6 shifted, in 128 bits.
    if (std::fabs(v) < 9e12) {  // also false for NaN
        const auto bits = std::bit_cast<unsigned long long>(v);
        const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
        unsigned long long m = bits & ((1ull << 52) - 1);
        if (exponent != 0) m |= 1ull << 52;
        const int shift = 1075 - (exponent != 0 ? exponent : 1);  // |v| = m / 2^shift
        const unsigned __int128 n = static_cast<unsigned __int128>(m) * 1000000u;
        unsigned long long q;
        if (shift <= 0) {
            q = static_cast<unsigned long long>(n << -shift);
        } else if (shift >= 100) {
            q = 0;  // below half a millionth
        } else {
            q = static_cast<unsigned long long>(n >> shift);
            const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << shift) - 1);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (rest > half || (rest == half && (q & 1))) ++q;
        }
        char* p = buf;
        if (std::signbit(v)) *p++ = '-';
        std::to_chars_result r = std::to_chars(p, buf + kValueTextSize, q / 1000000);
        p = r.ptr;
        *p++ = '.';
        unsigned long long f = q % 1000000;
        for (int i = 5; i >= 0; --i) {
            p[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        p[6] = '\0';
        return buf;
    }
    std::to_chars_result r = std::to_chars(buf, buf + kValueTextSize - 1, v, std::chars_format::fixed, 6);
    size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
    buf[std::min<size_t>(n, 200)] = '\0';
    return buf;
}

BOOL CProgDlg::ShowText(int nLine, LPCSTR lpszText) {
    Line& line = m_lines[nLine];
    if (line.pControl == nullptr || line.pControl->m_hWnd == nullptr) return FALSE;
    if (lpszText == nullptr) lpszText = "";
    if (line.strShown.compare(lpszText) == 0) return FALSE;
    line.strShown.assign(lpszText);
    // The statics handle no message of their own: the text goes straight to
    // the control's default handling (which stores and shows it), without
    // the look-ups of a sent message, twice for every line read.
    line.pControl->DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszText));
    return TRUE;
}

void CProgDlg::Draw() {
    if (m_hWnd == nullptr) return;
    // The thread does not return to its message loop while the import
    // runs: the changed controls are drawn here, all in one go.
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_tDrawn = std::chrono::steady_clock::now();
}

void CProgDlg::DrawWhenDue() {
    // Drawing for every line read (or every new percentage: a hundred times
    // a curve, twice) would cost more than the reading; the screen shows no
    // more than a few dozen pictures a second anyway.
    if (std::chrono::steady_clock::now() - m_tDrawn >= kDrawInterval) Draw();
}

BOOL CProgDlg::IsDrawDue() const {
    return std::chrono::steady_clock::now() - m_tDrawn >= kDrawInterval ? TRUE : FALSE;
}

void CProgDlg::SetPercent(int nPercent) {
    if (m_nPercentShown == nPercent) return;
    m_progress.SetPos(nPercent);
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", nPercent);
    ShowText(linePercent, text);
    m_nPercentShown = nPercent;
    // An empty or a full bar starts or ends a part of the import: drawn at
    // once. The steps between come with every line or point.
    if (nPercent <= 0 || nPercent >= 100) Draw();
    else DrawWhenDue();
}

void CProgDlg::SetStatusText(LPCSTR lpszText) {
    if (ShowText(lineStatus, lpszText)) Draw();
}

void CProgDlg::ShowLineText(int nLine, LPCSTR lpszText) {
    if (!ShowText(nLine, lpszText)) return;
    // Emptied texts end a curve's lines, and what comes next may take a
    // while: they are drawn at once.
    if (lpszText == nullptr || *lpszText == '\0') Draw();
    else DrawWhenDue();
}

void CProgDlg::SetDepthLabel(LPCSTR lpszText) { ShowLineText(lineDepthLabel, lpszText); }

void CProgDlg::SetDepthText(LPCSTR lpszText) { ShowLineText(lineDepthText, lpszText); }

void CProgDlg::SetValueLabel(LPCSTR lpszText) { ShowLineText(lineValueLabel, lpszText); }

void CProgDlg::SetValueText(LPCSTR lpszText) { ShowLineText(lineValueText, lpszText); }

BEGIN_MESSAGE_MAP(CProgDlg, CDialog)
END_MESSAGE_MAP()
