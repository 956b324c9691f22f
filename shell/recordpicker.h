// Record pickers: a combo box that shows one page of a recordset at a time,
// pages through it with a separate scroll bar and leaves the recordset on
// the row the user selects; and the picker over the well table.
#pragma once
#include "db/wellset.h"
#include "ui/afxwin.h"

class CRecordComboBox : public CComboBox {
public:
    CRecordComboBox();
    ~CRecordComboBox() override;

    virtual CRecordset* GetRecordset();
    virtual CExtRecordset* GetExtRecordset();
    virtual void Query();
    virtual BOOL SelectCurrentRow();
    virtual void BuildFilter();
    virtual void BuildSort();
    virtual void FormatRow(CString& strRow);

    void ResetPaging();
    void CalcPageSize();
    void FillPage();
    void ScrollPage(int nCode);
    BOOL Requery();
    void RunQuery();

    CString m_strCaption;
    int m_nInitialMode;
    int m_nPageSize;
    int m_nRowsShown;
    BOOL m_bEmpty;
    BOOL m_bFirstPage;
    BOOL m_bAllOnOnePage;

protected:
    DECLARE_MESSAGE_MAP()
};

// Wells listed as "name  [UWI]", sorted by name and UWI; the query text
// lists the wells whose name is at or after it.
class CRecWellBox : public CRecordComboBox {
public:
    CRecWellBox();
    ~CRecWellBox() override;

    CRecordset* GetRecordset() override;
    CExtRecordset* GetExtRecordset() override;
    void Query() override;
    void BuildFilter() override;
    void BuildSort() override;
    void FormatRow(CString& strRow) override;

    CWellSet m_setWell;

protected:
    DECLARE_MESSAGE_MAP()
};
