// The import dialog (dialog 112): a LAS file, its header and curves, the
// mapping of its curves onto the layers of the target log, and the import.
#pragma once
#include "db/dynadatabase.h"
#include "ui/afxwin.h"

class CLasImportDlg : public CDialog {
public:
    explicit CLasImportDlg(CWnd* pParent = nullptr);
    ~CLasImportDlg() override;

    CDynaDatabase* m_pDatabase;

protected:
    DECLARE_MESSAGE_MAP()
};
