#include "lasexport/lasdlg.h"

#include "res/resource.h"

CLasDlg::CLasDlg(CWnd* pParent) : CDialog(IDD_LAS, pParent), m_pDatabase(nullptr) {}

CLasDlg::~CLasDlg() = default;

BEGIN_MESSAGE_MAP(CLasDlg, CDialog)
END_MESSAGE_MAP()
