// The program's ODBC connection, and the recordset class between the
// framework's recordset and the program's own.
#pragma once
#include "odbc/afxdb.h"

class CDynaDatabase : public CDatabase {
    DECLARE_DYNAMIC(CDynaDatabase)
public:
    CDynaDatabase();
    ~CDynaDatabase() override;

    BOOL Open(LPCSTR lpszDSN, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, LPCSTR lpszConnect = "ODBC;",
              BOOL bUseCursorLib = TRUE) override;
    // Runs a statement; a database error shows its text (unless bQuiet) and
    // gives FALSE.
    virtual BOOL SafeExecuteSQL(LPCSTR lpszSQL, BOOL bQuiet = FALSE);

    // Every recordset on this connection opens as a dynaset while TRUE.
    BOOL m_bUseDynaset;
};

class CDynaRecordset : public CRecordset {
    DECLARE_DYNAMIC(CDynaRecordset)
public:
    explicit CDynaRecordset(CDatabase* pDatabase = nullptr);
    ~CDynaRecordset() override;

    BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCSTR lpszSQL = nullptr, DWORD dwOptions = none) override;
};
