/*
 * A modal list box dialog that offers the caller's curve entries and returns the chosen one in
 * m_strCurve. OnInitDialog fills the list from m_pCurves and selects the first entry. OK or a
 * double-click runs OnSelect, which reads the selection through DoDataExchange before closing with
 * IDOK.
 */
#include "lasimport/curvesdlg.h"

#include "res/resource.h"

CCurvesDlg::CCurvesDlg(CWnd* pParent) : CDialog(IDD_CURVES, pParent), m_pCurves(nullptr) {}

CCurvesDlg::~CCurvesDlg() = default;

void CCurvesDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CURVE_LIST, m_lstCurves);
    DDX_LBString(pDX, IDC_CURVE_LIST, m_strCurve);
}

BEGIN_MESSAGE_MAP(CCurvesDlg, CDialog)
    ON_BN_CLICKED(IDOK, OnSelect)
    ON_LBN_DBLCLK(IDC_CURVE_LIST, OnSelect)
END_MESSAGE_MAP()

BOOL CCurvesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_lstCurves.ResetContent();
    if (m_pCurves != nullptr)
        for (INT_PTR i = 0; i < m_pCurves->GetSize(); ++i) m_lstCurves.AddString(m_pCurves->GetAt(i));
    // With no entries, the label is left unset and nothing takes the focus.
    if (m_lstCurves.GetCount() == 0) return FALSE;
    m_lstCurves.SetCurSel(0);
    SetDlgItemText(IDC_LABEL, "Curves for well  - " + m_strWell);
    m_lstCurves.SetFocus();
    UpdateData(FALSE);
    return FALSE;  // the focus is set
}

void CCurvesDlg::OnSelect() {
    // If the exchange fails, the dialog stays open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CCurvesDlg::OnCancel() { CDialog::OnCancel(); }
