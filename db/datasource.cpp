#include "db/datasource.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CDataSource, CDynaDatabase)

CDataSource::CDataSource() : m_henv(SQL_NULL_HENV) {
    RETCODE rc = SQLAllocEnv(&m_henv);
    if (!Check(rc)) {
        m_henv = SQL_NULL_HENV;
        AfxThrowMemoryException();
    }
}

CDataSource::~CDataSource() {
    if (m_henv != SQL_NULL_HENV) SQLFreeEnv(m_henv);
}

BOOL CDataSource::GetFirstDataSource(CString& strDataSource) { return GetDataSource(strDataSource, SQL_FETCH_FIRST); }

BOOL CDataSource::GetNextDataSource(CString& strDataSource) { return GetDataSource(strDataSource, SQL_FETCH_NEXT); }

BOOL CDataSource::GetDataSource(CString& strDataSource, SQLUSMALLINT nDirection) {
    if (m_henv == SQL_NULL_HENV) return FALSE;
    if (nDirection == SQL_FETCH_FIRST)
        m_bAtEnd = FALSE;
    else if (m_bAtEnd)
        return FALSE;
    // The name shown is cut to 31 characters (a 32-byte buffer); the whole
    // name is read so that the description can be looked up under it.
    SQLCHAR name[1024] = {0};
    SQLCHAR driver[256] = {0};
    SQLSMALLINT nameLen = 0, driverLen = 0;
    RETCODE rc = SQLDataSources(m_henv, nDirection, name, sizeof name, &nameLen, driver, 255, &driverLen);
    if (rc == SQL_NO_DATA) {
        m_bAtEnd = TRUE;
        return FALSE;
    }
    if (!Check(rc)) ThrowDBException(rc);

    // The driver manager reports the driver's name as the description; the
    // data source's own description is its Description entry.
    char description[256] = {0};
    SQLGetPrivateProfileString(reinterpret_cast<char*>(name), "Description", "", description, 255, "odbc.ini");
    description[254] = '\0';

    CString shown(reinterpret_cast<char*>(name));
    if (shown.GetLength() > 31) shown = shown.Left(31);
    strDataSource = shown + " (" + description + ")";
    return TRUE;
}
