// The export dialog (dialog 6002): a well, its curves, the interval, the
// depth columns and the output file; "Create File" writes one LAS file.
#pragma once
#include "db/dynadatabase.h"
#include "ui/afxwin.h"

class CLasDlg : public CDialog {
public:
    explicit CLasDlg(CWnd* pParent = nullptr);
    ~CLasDlg() override;

    CDynaDatabase* m_pDatabase;

protected:
    DECLARE_MESSAGE_MAP()
};
