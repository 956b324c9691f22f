// "Select Log to import into" (dialog 10430): the import's target chooser.
// The wells page through a picker with its "Query" button and scroll bar,
// as in the well lookup; the logs of the selected well are listed below,
// and "Open" takes the well and the chosen log.
#pragma once
#include "db/dynadatabase.h"
#include "shell/lookuptable.h"
#include "shell/recordpicker.h"

class CSelectLogDlg : public CLookupTable {
public:
    explicit CSelectLogDlg(CWnd* pParent = nullptr);
    ~CSelectLogDlg() override;

    // Set by the caller: the connection, and the well to start from (its
    // UWI; empty for none).
    CDynaDatabase* m_pDatabase;
    CString m_strStartUWI;

    // After "Open": the well, its log and its depth unit.
    CString m_strUWI;
    CString m_strLog;
    CString m_strStorageUnit;

    CRecWellBox m_wellBox;
    CListBox m_lstLogs;

    // The depth unit of a well's STORAGE_UNITS, as the export gives it
    // (WellStorageUnit).
    static CString StorageUnitOf(const CString& strStorageUnits);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelChangeWell();
    afx_msg void OnDblClkLog();
    DECLARE_MESSAGE_MAP()

private:
    // The selected well's UWI and units, read without moving the picker
    // off its page. FALSE when no well is selected.
    BOOL ReadSelectedWell(CString& strUWI, CString& strStorageUnits);
    void FillLogs(const CString& strUWI);
    CString m_strWellUWI;       // the well whose logs are listed
    CString m_strWellUnits;
};
