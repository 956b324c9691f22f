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
    // The transfer archive (value encodings in db/archivehelpers.h, the
    // loading side in db/transferloader.h).
    //
    // The delete statement that goes with the set's rows in a table record,
    // or the marker "[RETAIN]"; the set must be open (it reads
    // m_strTableName). The survey and percent-layer cases read the database.
    virtual CString BuildDeleteSQL();
    // Opens the set (m_strFilter and m_strSort as the caller set them) and
    // appends its rows to the storing archive as one table record, or as
    // several when the rows do not fit one record's count (65535): the first
    // carries the delete statement, the others none ("DELETE" in the mode
    // "UPDATE"), so that loading them keeps every row. An archive written
    // from its start opens with the row-form version. TRUE when written; the
    // set is then closed. FALSE, with a message box, on a database error, a
    // table without a transfer row or a delete statement outside the form
    // the loading side accepts; whatever the call had written is then taken
    // off the archive again (also before an archive or memory exception
    // passes on), so that the archive never holds a record cut short.
    virtual BOOL ExportTable(CArchive& ar, BOOL bInsert, CWnd* pStatusWnd);

    // The cases of BuildDeleteSQL.
    CString BuildDeleteFromFilter();
    CString BuildSurveyDeleteSQL();
    CString BuildPercentDeleteSQL();
    CString GetRetainMarker();
    // Up to four dotted components read with %d; missing ones are 0. pVersion
    // NULL means m_strDatabaseVersion.
    void ParseVersion(int& nMajor, int& nMinor, int& nRelease, int& nBuild, const CString* pVersion = nullptr);
    // TRUE when m_strDatabaseVersion stands in the relation strOperator ("=",
    // "<", "<=", ">", ">=") to strVersion; FALSE when either is empty.
    BOOL CompareVersion(CString strVersion, CString strOperator);
    // TRUE when pts is a real date and time from 1901 to next year; a year
    // out of that range becomes 1900, a day above 31 becomes 1, an hour above
    // 24 becomes 24 and a minute above 59 becomes 59, and the result is then
    // FALSE, as it is for any other date or time of day that does not exist.
    BOOL ValidateTimestamp(TIMESTAMP_STRUCT* pts);
    // Replaces every character of strKey that the key-text check refuses by
    // "-".
    void SanitizeKey(CString& strKey, BOOL bFlag);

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

private:
    // Set by the survey and percent-layer cases of BuildDeleteSQL when the
    // database failed them, so that ExportTable writes no statement cut short.
    BOOL m_bDeleteSQLFailed = FALSE;
};
