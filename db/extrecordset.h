// The base of every table recordset: opens only on a connection, as a
// dynaset when the connection asks for it, calls a field-reset hook when a
// new row is begun, keeps the values of an inserted row, and offers the
// extension points that the table classes fill in.
#pragma once
#include "afx/archive.h"
#include "db/dynadatabase.h"

class CWnd;

class CExtRecordset : public CDynaRecordset {
    DECLARE_DYNAMIC(CExtRecordset)
public:
    explicit CExtRecordset(CDatabase* pDatabase = nullptr);
    ~CExtRecordset() override;

    BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCSTR lpszSQL = nullptr, DWORD dwOptions = none) override;
    void AddNew() override;
    BOOL Update() override;
    CString GetDefaultConnect() override;
    void DoFieldExchange(CFieldExchange* pFX) override;

    virtual CString GetColumnLabel(CString strColumn);
    virtual CString GetExtraText1();
    virtual CString GetExtraText2();
    virtual CString GetKeyText();
    virtual CString GetDisplayName();
    virtual int GetExtraValue();
    virtual void AfterSerialize(CArchive& ar);
    virtual BOOL GetExtraFlag();
    virtual void OnMove();
    virtual void MoveRelative(long nRows);
    virtual void OnFieldsReset();
    virtual void ClearFields();
    virtual void BuildKeyFilter();
    virtual int GetTableLevel();
    virtual BOOL IsRecordValid();
    virtual BOOL SafeUpdate();
    // The transfer archive's two operations follow here: BuildDeleteSQL
    // (the table's delete statement) and ExportTable (writes the table to an
    // archive).

    // The framework's SetFieldNull; with pv NULL (all fields) it then calls
    // OnFieldsReset.
    void SetFieldNull(void* pv, BOOL bNull = TRUE);

    CString m_strCatalogQualifier;
    CString m_strCatalogOwner;
    CString m_strCatalogName;
    CString m_strCatalogType;
    CString m_strCatalogRemarks;
    BOOL m_bCatalogMode;
    int m_nTableLevel;
    CString m_strDatabaseServer;
    CString m_strKeyFilter;
    CString m_strDatabaseVersion;
    CStringArray m_arrColumnNames;
    CString m_strDeleteUWI;
    CString m_strLoadedUWI;
    CString m_strLoadedWellName;
    CString m_strDeleteLogID;
    BOOL m_bCurveExists;
    BOOL m_bSuppressOnMove;
    BOOL m_bFetchLongBinary;
    CMapStringToString m_mapColumnValues;
};
