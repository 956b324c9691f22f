#include "shell/lookuptable.h"

#include "res/resource.h"
#include "shell/utilities.h"

CLookupTable::CLookupTable(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent), m_pCombo(nullptr) {}

CLookupTable::~CLookupTable() = default;

BEGIN_MESSAGE_MAP(CLookupTable, CDialog)
    ON_WM_VSCROLL()
    ON_BN_CLICKED(IDC_QUERY, OnQuery)
    ON_CBN_DBLCLK(IDC_RECORD_COMBO, OnOK)
    ON_BN_CLICKED(IDC_CLEAR_FIELD, OnClearField)
END_MESSAGE_MAP()

void CLookupTable::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LABEL, m_staticLabel);
    // The picker takes over the dialog's combo box (unless it already has
    // a window of its own).
    if (m_pCombo != nullptr) DDX_Control(pDX, IDC_RECORD_COMBO, *m_pCombo);
    DDX_CBString(pDX, IDC_RECORD_COMBO, m_strSelection);
    DDX_Control(pDX, IDC_RECORD_SCROLL, m_scrollBar);
}

BOOL CLookupTable::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterOnDesktop(this);
    if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
    // The bar only passes on the user's paging: its thumb stays in the middle.
    m_scrollBar.SetScrollRange(0, 10, TRUE);
    m_scrollBar.SetScrollPos(5, TRUE);
    if (m_pCombo != nullptr) {
        m_pCombo->Query();
        m_staticLabel.SetWindowText(m_pCombo->m_strCaption);
    }
    return TRUE;
}

void CLookupTable::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    CScrollBar* pBar = pScrollBar != nullptr ? pScrollBar : &m_scrollBar;
    int nMin = 0, nMax = 0;
    pBar->GetScrollRange(&nMin, &nMax);
    int nCode = static_cast<int>(nSBCode);
    // The thumb dragged to either end stands for the first or the last page.
    if (nCode == SB_THUMBPOSITION) {
        if (static_cast<int>(nPos) == nMin) nCode = SB_TOP;
        else if (static_cast<int>(nPos) == nMax) nCode = SB_BOTTOM;
    }
    if (m_pCombo != nullptr) m_pCombo->ScrollPage(nCode);
}

void CLookupTable::OnQuery() {
    if (m_pCombo != nullptr) m_pCombo->RunQuery();
}

void CLookupTable::OnOK() {
    // Nothing is exchanged back: the picker's recordset stands on the row.
    if (m_pCombo != nullptr && m_pCombo->SelectCurrentRow()) EndDialog(IDOK);
}

void CLookupTable::OnClearField() { EndDialog(IDC_CLEAR_FIELD); }
