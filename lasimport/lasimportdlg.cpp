#include "lasimport/lasimportdlg.h"

#include "res/resource.h"

CLasImportDlg::CLasImportDlg(CWnd* pParent) : CDialog(IDD_LAS_IMPORT, pParent), m_pDatabase(nullptr) {}

CLasImportDlg::~CLasImportDlg() = default;

BEGIN_MESSAGE_MAP(CLasImportDlg, CDialog)
END_MESSAGE_MAP()
