/*
 * Gives the program's ODBC connection a statement runner that turns database errors into a message
 * and FALSE. It also gives a recordset class that forwards straight to the framework's recordset.
 */
#include "db/dynadatabase.h"

#include "db/dbmsgbox.h"

IMPLEMENT_DYNAMIC(CDynaDatabase, CDatabase)
IMPLEMENT_DYNAMIC(CDynaRecordset, CRecordset)

CDynaDatabase::CDynaDatabase() : m_bUseDynaset(TRUE) {}

CDynaDatabase::~CDynaDatabase() = default;

BOOL CDynaDatabase::Open(LPCSTR lpszDSN, BOOL bExclusive, BOOL bReadOnly, LPCSTR lpszConnect, BOOL bUseCursorLib) {
    return CDatabase::Open(lpszDSN, bExclusive, bReadOnly, lpszConnect, bUseCursorLib);
}

// Only CDBException is caught; any other exception from ExecuteSQL passes to the caller.
BOOL CDynaDatabase::SafeExecuteSQL(LPCSTR lpszSQL, BOOL bQuiet) {
    try {
        ExecuteSQL(lpszSQL);
    } catch (CDBException* e) {
        if (!bQuiet) {
            CString text = e->m_strError + "\n" + e->m_strStateNativeOrigin;
            DbMessageBox(nullptr, text, "", MB_OK);
        }
        // Deleted on both the quiet and the shown path, so the caught exception never leaks.
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

CDynaRecordset::CDynaRecordset(CDatabase* pDatabase) : CRecordset(pDatabase) {}

CDynaRecordset::~CDynaRecordset() = default;

BOOL CDynaRecordset::Open(UINT nOpenType, LPCSTR lpszSQL, DWORD dwOptions) {
    return CRecordset::Open(nOpenType, lpszSQL, dwOptions);
}
