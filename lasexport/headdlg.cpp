#include "lasexport/headdlg.h"

#include "lasexport/lastext.h"
#include "res/resource.h"

CHeadDlg::CHeadDlg(CWnd* pParent) : CDialog(IDD_HEAD, pParent), m_dNullValue(0) {}

CHeadDlg::~CHeadDlg() = default;

void CHeadDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NULL_VALUE, m_dNullValue);
    // The value goes into every null column of the file: it must be a
    // number the file can hold.
    DDV_LasNumber(pDX, m_dNullValue);
}

BOOL CHeadDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

BEGIN_MESSAGE_MAP(CHeadDlg, CDialog)
END_MESSAGE_MAP()
