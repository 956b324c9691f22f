/*
 * Wraps an ODBC connection for the program. A process-wide environment handle is created on first
 * use; CDatabase then opens a connection either with SQLConnect or with SQLDriverConnect, both
 * through Connect, which records the DBMS, whether writes and transactions are possible, and sets
 * the PostgreSQL client encoding. Each statement gets its own handle from AllocStatement and is
 * freed by the code that allocated it. Failures are thrown as heap-allocated CDBException
 * pointers, whose text comes from the layer's own table or from the driver's diagnostic records.
 * Table column and key metadata is cached per connection by upper-cased name until Free clears it.
 * SqlQuote and SqlNumber turn values into SQL literals.
 */
#include "odbc/afxdb.h"

#include <algorithm>
#include <cstring>
#include <mutex>

IMPLEMENT_DYNAMIC(CDBException, CException)
IMPLEMENT_DYNAMIC(CDatabase, CObject)

namespace {

// Set only inside the call_once in AfxGetHENV and never freed here; it stays null when allocation
// fails.
HENV g_henv = SQL_NULL_HENV;
// call_once counts a lambda that returns normally as done, so after a failed allocation later
// calls do not retry and each of them throws.
std::once_flag g_henvOnce;

// Texts of the layer's own errors.
LPCSTR OwnErrorText(RETCODE nCode) {
    switch (nCode) {
    case AFX_SQL_ERROR_CONNECT_FAIL: return "The connection to the data source failed.";
    case AFX_SQL_ERROR_RECORDSET_FORWARD_ONLY: return "The recordset only moves forward.";
    case AFX_SQL_ERROR_EMPTY_COLUMN_LIST: return "The recordset binds no columns.";
    case AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH: return "The bound columns do not match the result of the query.";
    case AFX_SQL_ERROR_ILLEGAL_MODE: return "The recordset is not in the mode that this operation needs.";
    case AFX_SQL_ERROR_NO_ROWS_AFFECTED: return "The row was not found: it was changed or deleted by someone else.";
    case AFX_SQL_ERROR_NO_CURRENT_RECORD: return "There is no current record.";
    case AFX_SQL_ERROR_NO_DATA_FOUND: return "There are no more records in that direction.";
    case AFX_SQL_ERROR_RECORDSET_READONLY: return "The recordset is read-only.";
    case AFX_SQL_ERROR_MULTIPLE_ROWS_AFFECTED: return "More than one row was changed by a single-row operation.";
    case AFX_SQL_ERROR_ROW_KEY_UNKNOWN: return "The table has no key by which its rows can be written.";
    case AFX_SQL_ERROR_INCORRECT_ROWSET_SIZE: return "Fetching several rows at once is not supported.";
    case AFX_SQL_ERROR: return "The recordset is not open.";
    default: return nullptr;
    }
}

// Splits "[vendor][component]text" into its bracketed origin and the text.
void SplitOrigin(const std::string& msg, std::string& origin) {
    // Consumes consecutive bracketed groups from the start, e.g. "[A][B]text" gives origin
    // "[A][B]"; an unclosed "[" stops the scan. msg itself is left whole.
    size_t pos = 0;
    while (pos < msg.size() && msg[pos] == '[') {
        size_t end = msg.find(']', pos);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    origin = msg.substr(0, pos);
}

BOOL StartsWithNoCase(const CString& s, LPCSTR prefix) {
    size_t n = std::strlen(prefix);
    return s.GetLength() >= static_cast<int>(n) && s.Left(static_cast<int>(n)).CompareNoCase(prefix) == 0;
}

// An attribute value for a connection string: in braces, with "}" doubled,
// when it holds characters that would end or open an attribute or blanks
// that a driver could trim.
CString ConnectValue(LPCSTR value) {
    CString v(value);
    // Unbraced only without ";{}" and without edge blanks: "a;b" becomes "{a;b}", "x}y" becomes
    // "{x}}y}", " pw" becomes "{ pw}".
    if (v.FindOneOf(";{}") < 0 && v == CString(v).Trim()) return v;
    v.Replace("}", "}}");
    return "{" + v + "}";
}

// Where the attribute `name` (with its "=") first starts in a connection
// string: at the start or right after a ";". -1 when absent.
int FindAttribute(const CString& text, LPCSTR name) {
    // Only the text is upper-cased, so name must be given in upper case. Matches inside a value
    // are skipped: in "X=ADSN=1;DSN=db" the hit at 3 follows 'A', the next at 9 follows ';', so 9
    // is returned.
    CString upper(text);
    upper.MakeUpper();
    for (int pos = upper.Find(name); pos >= 0; pos = upper.Find(name, pos + 1))
        if (pos == 0 || upper[pos - 1] == ';') return pos;
    return -1;
}

// The program's connect text is "UID=" + user ID + ";PWD=" + password (after
// "ODBC;", possibly after attributes of its own), both values as the user
// typed them. The password is all that follows the first "PWD=", the user
// ID all between "UID=" and that ";PWD=", so that neither can add or change
// an attribute.
struct ConnectParts {
    // Keeps its trailing ";" when attributes follow; bUid and bPwd tell an absent attribute from
    // an empty value.
    CString head;  // the attributes before the user ID
    BOOL bUid = FALSE, bPwd = FALSE;
    CString uid, pwd;
};

ConnectParts SplitCredentials(const CString& connect) {
    ConnectParts parts;
    int pwd = FindAttribute(connect, "PWD=");
    int uid = FindAttribute(connect, "UID=");
    // For "PWD=x;UID=y", pwd is 0 and uid 6, so uid is dropped and the password is "x;UID=y".
    if (uid > pwd && pwd >= 0) uid = -1;  // "UID=" inside the password
    parts.head = connect.Left(uid >= 0 ? uid : pwd >= 0 ? pwd : connect.GetLength());
    if (uid >= 0) {
        // FindAttribute only accepts a "PWD=" after ";" here, so for "UID=bob;PWD=p;q" end is 7,
        // uid "bob", pwd "p;q".
        int end = pwd >= 0 ? pwd - 1 : connect.GetLength();  // the ";" before "PWD="
        parts.bUid = TRUE;
        parts.uid = connect.Mid(uid + 4, end - (uid + 4));
    }
    if (pwd >= 0) {
        parts.bPwd = TRUE;
        parts.pwd = connect.Mid(pwd + 4);
    }
    return parts;
}

// Text is cut at the 256-byte buffer; a failed call gives an empty string, which callers treat
// like an empty value.
CString GetInfoText(HDBC hdbc, SQLUSMALLINT nInfo) {
    char buf[256] = {0};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetInfo(hdbc, nInfo, buf, sizeof buf, &len);
    if (!SQL_SUCCEEDED(rc)) return CString();
    return CString(buf);
}

}  // namespace

HENV AfxGetHENV() {
    std::call_once(g_henvOnce, [] {
        HENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return;
        // ODBC requires the version attribute before any connection handle is allocated, so it is
        // set before the handle is published.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        g_henv = h;
    });
    if (g_henv == SQL_NULL_HENV) AfxThrowMemoryException();
    return g_henv;
}

// "O'Neil" becomes "'O''Neil'".
CString SqlQuote(LPCSTR lpszValue) {
    CString v(lpszValue);
    v.Replace("'", "''");
    return "'" + v + "'";
}

// Unquoted only for an optional sign, digits, an optional fraction and an optional exponent with
// at least one mantissa digit: "-1.5e3" and ".5" stay as they are, "1e" becomes "'1e'", "."
// becomes "'.'", and null becomes "''".
CString SqlNumber(LPCSTR lpszValue) {
    const char* p = lpszValue ? lpszValue : "";
    const char* s = p;
    if (*s == '+' || *s == '-') ++s;
    int digits = 0;
    while (*s >= '0' && *s <= '9') ++s, ++digits;
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') ++s, ++digits;
    }
    if (digits > 0 && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        // Without a digit after "e" and its sign, s stays on the "e", so the value is quoted.
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            s = e;
        }
    }
    if (digits > 0 && *s == '\0') return CString(p);
    return SqlQuote(p);
}

// ---------------------------------------------------------------------------
// CDBException

CDBException::CDBException(RETCODE nRetCode) : m_nRetCode(nRetCode) {}

// Reads the statement's diagnostics, or the connection's when no statement is given; with neither
// it leaves the texts empty so that callers use their fallback. Records are read from 1 until
// SQLGetDiagRec stops succeeding, each adding one line to both strings in the same order. Longer
// messages are cut to the buffer.
void CDBException::BuildErrorString(CDatabase* pdb, HSTMT hstmt) {
    SQLSMALLINT type = SQL_HANDLE_STMT;
    SQLHANDLE handle = hstmt;
    if (handle == SQL_NULL_HSTMT) {
        type = SQL_HANDLE_DBC;
        handle = pdb ? pdb->m_hdbc : SQL_NULL_HDBC;
    }
    if (handle == SQL_NULL_HANDLE) return;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, rec, state, &native, text, sizeof text, &len);
        if (!SQL_SUCCEEDED(rc)) break;
        std::string msg(reinterpret_cast<char*>(text));
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
        std::string origin;
        SplitOrigin(msg, origin);
        if (!m_strError.IsEmpty()) m_strError += "\n";
        m_strError += msg.c_str();
        CString line;
        // E.g. "State:42000,Native:1,Origin:[A][B]".
        line.Format("State:%s,Native:%d,Origin:%s", reinterpret_cast<char*>(state), static_cast<int>(native),
                    origin.c_str());
        if (!m_strStateNativeOrigin.IsEmpty()) m_strStateNativeOrigin += "\n";
        m_strStateNativeOrigin += line;
    }
}

// Copies only m_strError, at most nMaxError-1 characters, always terminated: nMaxError 4 and
// "Syntax" give "Syn". The help context is always 0.
BOOL CDBException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    std::strncpy(lpszError, m_strError, nMaxError - 1);
    lpszError[nMaxError - 1] = '\0';
    return TRUE;
}

void AfxThrowDBException(RETCODE nRetCode, CDatabase* pdb, HSTMT hstmt) {
    CDBException* e = new CDBException(nRetCode);
    // The layer's own codes never consult the driver; other codes use the diagnostics, then a text
    // built from the code.
    if (LPCSTR own = OwnErrorText(nRetCode)) {
        e->m_strError = own;
    } else {
        e->BuildErrorString(pdb, hstmt);
        if (e->m_strError.IsEmpty()) {
            if (nRetCode == SQL_INVALID_HANDLE)
                e->m_strError = "Invalid handle.";
            else
                e->m_strError.Format("The ODBC call failed with return code %d.", static_cast<int>(nRetCode));
        }
    }
    throw e;
}

// ---------------------------------------------------------------------------
// CDatabase

CDatabase::CDatabase() = default;

CDatabase::~CDatabase() { Free(); }

// Rolls back a pending transaction before disconnecting. The flags and the table cache are reset
// even when no connection is open, so a second call only resets them again.
void CDatabase::Free() {
    if (m_hdbc != SQL_NULL_HDBC) {
        if (m_bTransactionPending) SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
        SQLDisconnect(m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
    }
    m_bTransactionPending = FALSE;
    m_bUpdatable = FALSE;
    m_bTransactions = FALSE;
    m_nDbms = dbmsOther;
    m_tableInfo.clear();
}

BOOL CDatabase::Open(LPCSTR lpszDSN, BOOL bExclusive, BOOL bReadOnly, LPCSTR lpszConnect, BOOL bUseCursorLib) {
    (void)bUseCursorLib;  // the layer keeps its own cursor; the cursor library is never loaded
    // Exclusive opening is refused with an exception rather than ignored.
    if (bExclusive) AfxThrowNotSupportedException();

    CString connect(lpszConnect ? lpszConnect : "");
    if (StartsWithNoCase(connect, "ODBC;"))
        connect = connect.Mid(5);
    else if (connect.CompareNoCase("ODBC") == 0)
        connect.Empty();
    ConnectParts parts = SplitCredentials(connect);
    // noOdbcDialog is always set; Connect turns openReadOnly into the connection's read-only
    // access mode.
    DWORD options = (bReadOnly ? static_cast<DWORD>(openReadOnly) : 0) | noOdbcDialog;
    CString head = parts.head;
    // Without the trailing ";", "DSN=sales;" counts as a lone data source name.
    if (head.Right(1) == ";") head = head.Left(head.GetLength() - 1);
    CString dsn(lpszDSN ? lpszDSN : "");
    // Only a head that is exactly "DSN=name" with no other attribute or brace replaces lpszDSN,
    // e.g. "DSN=sales" gives dsn "sales" and an empty head.
    if (FindAttribute(head, "DSN=") == 0 && head.Find(';') < 0 && head.Find('{') < 0) {
        dsn = head.Mid(4);  // the data source named in the text instead
        head.Empty();
    }
    if (!dsn.IsEmpty() && head.IsEmpty()) {
        // A data source with a user ID and password only: they go to the
        // driver as they are, outside any connection string (whose syntax
        // not every driver reads alike: the SQLite driver knows no braces).
        return Connect(
            [&](HDBC h) {
                // An absent user ID or password is passed as a null pointer with length 0, not as
                // an empty string.
                return SQLConnect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.GetString())), SQL_NTS,
                                  parts.bUid ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(parts.uid.GetString()))
                                             : nullptr,
                                  parts.bUid ? SQL_NTS : 0,
                                  parts.bPwd ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(parts.pwd.GetString()))
                                             : nullptr,
                                  parts.bPwd ? SQL_NTS : 0);
            },
            options);
    }
    // Else one connection string, each value braced where it needs it.
    connect = parts.head;
    // E.g. lpszDSN "db" and "ODBC;Port=5;UID=a;PWD=x;y" give head "Port=5;", uid "a", pwd "x;y",
    // and the string "DSN=db;Port=5;UID=a;PWD={x;y}".
    if (lpszDSN && *lpszDSN && FindAttribute(connect, "DSN=") < 0)
        connect = "DSN=" + ConnectValue(lpszDSN) + ";" + connect;
    // The ";" is added only when a password follows.
    if (parts.bUid) connect += "UID=" + ConnectValue(parts.uid) + (parts.bPwd ? ";" : "");
    if (parts.bPwd) connect += "PWD=" + ConnectValue(parts.pwd);
    return OpenEx(connect, options);
}

BOOL CDatabase::OpenEx(LPCSTR lpszConnectString, DWORD dwOptions) {
    if (IsOpen()) Close();
    if (dwOptions & openExclusive) AfxThrowNotSupportedException();

    CString connect(lpszConnectString ? lpszConnectString : "");
    if (StartsWithNoCase(connect, "ODBC;")) connect = connect.Mid(5);
    // The completed connection string may echo the password: it is never
    // kept or shown.
    return Connect(
        [&](HDBC h) {
            // The completed string lands here and is zeroed right after the call so the copy does
            // not stay on the stack; outLen is not read.
            SQLCHAR out[1024];
            SQLSMALLINT outLen = 0;
            SQLCHAR* in = reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.GetString()));
            // With SQL_DRIVER_NOPROMPT and no window the driver shows no dialog, so missing
            // information makes the call fail.
            SQLRETURN rc = SQLDriverConnect(h, nullptr, in, SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
            std::memset(out, 0, sizeof out);
            return rc;
        },
        dwOptions);
}

BOOL CDatabase::Connect(const std::function<SQLRETURN(HDBC)>& fnConnect, DWORD dwOptions) {
    if (IsOpen()) Close();
    HDBC hdbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, AfxGetHENV(), &hdbc);
    if (!SQL_SUCCEEDED(rc)) AfxThrowMemoryException();
    // Set before fnConnect so that BuildErrorString(this, ...) can read the connection's
    // diagnostics through m_hdbc.
    m_hdbc = hdbc;

    // Login timeout and access mode act only when set before connecting, hence before fnConnect.
    SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(m_dwLoginTimeout)),
                      0);
    if (dwOptions & openReadOnly)
        SQLSetConnectAttr(hdbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);

    rc = fnConnect(hdbc);
    if (!SQL_SUCCEEDED(rc)) {
        CDBException* e = new CDBException(rc);
        // The diagnostics are read before SQLFreeHandle, as they go away with the handle; m_hdbc
        // is reset so the object counts as closed.
        e->BuildErrorString(this, SQL_NULL_HSTMT);
        if (e->m_strError.IsEmpty()) e->m_strError = OwnErrorText(AFX_SQL_ERROR_CONNECT_FAIL);
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        m_hdbc = SQL_NULL_HDBC;
        throw e;
    }

    CString dbms = GetInfoText(hdbc, SQL_DBMS_NAME);
    // Compared as a whole, ignoring case; any other name, or an empty one from a failed query,
    // gives dbmsOther.
    if (dbms.CompareNoCase("SQLite") == 0)
        m_nDbms = dbmsSQLite;
    else if (dbms.CompareNoCase("PostgreSQL") == 0)
        m_nDbms = dbmsPostgreSQL;
    else
        m_nDbms = dbmsOther;
    m_strDataSource = GetInfoText(hdbc, SQL_DATA_SOURCE_NAME);
    // An unreadable read-only flag is not "Y", so the connection then counts as writable.
    m_bUpdatable = !(dwOptions & openReadOnly) && GetInfoText(hdbc, SQL_DATA_SOURCE_READ_ONLY) != "Y";
    SQLUSMALLINT txn = SQL_TC_NONE;
    if (SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr))) m_bTransactions = txn != SQL_TC_NONE;

    if (m_nDbms == dbmsPostgreSQL) {
        // The program's texts are UTF-8 (SQLite keeps them as given), so the
        // server converts from and to UTF-8, whatever a data source, a
        // role's settings or the environment made the default: other
        // clients then see the characters the program wrote.
        try {
            // ExecuteSQL throws a CDBException pointer; Free leaves the object closed before the
            // same pointer is rethrown.
            ExecuteSQL("SET client_encoding TO 'UTF8'");
        } catch (CException*) {
            // Texts would be converted wrongly: no connection at all.
            Free();
            throw;
        }
    }
    return TRUE;
}

void CDatabase::Close() { Free(); }

CString CDatabase::GetDatabaseName() const {
    if (!IsOpen()) return CString();
    // Empty when closed or when the driver reports no name.
    return GetInfoText(m_hdbc, SQL_DATABASE_NAME);
}

void CDatabase::OnSetOptions(HSTMT hstmt) {
    // Applied by AllocStatement to each new statement; the values 15 and 0 leave the statement's
    // timeout as it is.
    if (m_dwQueryTimeout != 15 && m_dwQueryTimeout != 0)
        SQLSetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(m_dwQueryTimeout)), 0);
}

// Does nothing here; ExecuteSQL calls it between allocation and execution.
void CDatabase::BindParameters(HSTMT) {}

BOOL CDatabase::Check(RETCODE nRetCode) const {
    // SQL_NO_DATA counts as success, so an UPDATE or DELETE that touches no rows does not throw in
    // ExecuteSQL.
    return nRetCode == SQL_SUCCESS || nRetCode == SQL_SUCCESS_WITH_INFO || nRetCode == SQL_NO_DATA;
}

void CDatabase::ThrowDBException(RETCODE nRetCode, HSTMT hstmt) { AfxThrowDBException(nRetCode, this, hstmt); }

HSTMT CDatabase::AllocStatement() {
    // A closed connection gives the layer's own connect-fail text; the caller owns the returned
    // handle and must free it.
    if (!IsOpen()) ThrowDBException(AFX_SQL_ERROR_CONNECT_FAIL);
    HSTMT h = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h);
    if (!SQL_SUCCEEDED(rc)) ThrowDBException(rc);
    OnSetOptions(h);
    return h;
}

void CDatabase::ExecuteSQL(LPCSTR lpszSQL) {
    HSTMT h = AllocStatement();
    BindParameters(h);
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(lpszSQL)), SQL_NTS);
    if (!Check(rc)) {
        CDBException* e = new CDBException(rc);
        // The diagnostics are read before the handle is freed; the fallback text comes after
        // freeing as it needs only rc.
        e->BuildErrorString(this, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (e->m_strError.IsEmpty()) e->m_strError.Format("The statement failed with return code %d.", rc);
        throw e;
    }
    // Drain any result sets so that the statement ends cleanly.
    while (SQLMoreResults(h) == SQL_SUCCESS) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

BOOL CDatabase::BeginTrans() {
    // Returns FALSE instead of throwing when closed, when the driver has no transactions, or when
    // one is already pending: there is no nesting.
    if (!IsOpen() || !m_bTransactions) return FALSE;
    if (m_bTransactionPending) return FALSE;
    // Turning autocommit off starts the transaction; CommitTrans and Rollback turn it back on.
    SQLRETURN rc = SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!Check(rc)) ThrowDBException(rc);
    m_bTransactionPending = TRUE;
    return TRUE;
}

BOOL CDatabase::CommitTrans() {
    if (!IsOpen() || !m_bTransactionPending) return FALSE;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_COMMIT);
    // On a failed commit the flag stays set and autocommit stays off, so Rollback can still be
    // called.
    if (!Check(rc)) ThrowDBException(rc);
    m_bTransactionPending = FALSE;
    SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return TRUE;
}

BOOL CDatabase::Rollback() {
    if (!IsOpen() || !m_bTransactionPending) return FALSE;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
    // The flag and autocommit are reset before the result is checked, so even a failed rollback
    // leaves autocommit on.
    m_bTransactionPending = FALSE;
    SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!Check(rc)) ThrowDBException(rc);
    return TRUE;
}

const CDatabase::TableInfo* CDatabase::GetTableInfo(LPCSTR lpszTable) {
    // The cache key ignores case; the returned pointer is owned by m_tableInfo and lives until
    // Free clears it.
    CString key(lpszTable);
    key.MakeUpper();
    auto it = m_tableInfo.find(key.str());
    if (it != m_tableInfo.end()) return it->second.get();

    auto info = std::make_unique<TableInfo>();
    CString schema;
    BOOL bHaveSchema = FALSE;
    CString lower(lpszTable);
    lower.MakeLower();
    // The given spelling is tried first, then the lower-case one; the loop stops at the first that
    // yields columns.
    LPCSTR names[] = {lpszTable, lower.GetString()};
    for (LPCSTR name : names) {
        HSTMT h = AllocStatement();
        // The table name is a search pattern for SQLColumns, so "_" or "%" can match other tables;
        // the next name check drops those rows.
        SQLRETURN rc = SQLColumns(h, nullptr, 0, nullptr, 0, (SQLCHAR*)name, SQL_NTS, nullptr, 0);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(h))) {
            char schem[256] = {0}, table[256] = {0}, col[256] = {0}, typeName[256] = {0};
            SQLLEN ind = 0, schemInd = 0;
            SQLSMALLINT type = 0, digits = 0;
            SQLINTEGER size = 0;
            SQLGetData(h, 2, SQL_C_CHAR, schem, sizeof schem, &schemInd);
            SQLGetData(h, 3, SQL_C_CHAR, table, sizeof table, &ind);
            if (CString(table).CompareNoCase(lpszTable) != 0) continue;
            CString thisSchema = schemInd == SQL_NULL_DATA ? CString() : CString(schem);
            // The schema of the first matching row fixes the schema; rows of the same table name
            // in other schemas are skipped.
            if (bHaveSchema && thisSchema != schema) continue;  // same name in another schema
            schema = thisSchema;
            bHaveSchema = TRUE;
            // The spelling the driver reports is stored and later used for SQLPrimaryKeys.
            info->strCatalogName = table;
            SQLGetData(h, 4, SQL_C_CHAR, col, sizeof col, &ind);
            SQLGetData(h, 5, SQL_C_SSHORT, &type, 0, &ind);
            SQLGetData(h, 6, SQL_C_CHAR, typeName, sizeof typeName, &ind);
            if (ind == SQL_NULL_DATA) typeName[0] = '\0';
            SQLGetData(h, 7, SQL_C_SLONG, &size, 0, &ind);
            if (ind == SQL_NULL_DATA) size = 0;
            SQLGetData(h, 9, SQL_C_SSHORT, &digits, 0, &ind);
            if (ind == SQL_NULL_DATA) digits = 0;
            ColumnInfo ci;
            ci.strName = col;
            ci.nSqlType = type;
            // A null size was set to 0 above and a negative one becomes 0 here.
            ci.nColumnSize = size > 0 ? static_cast<SQLULEN>(size) : 0;
            ci.nDecimalDigits = digits;
            ci.strTypeName = typeName;
            info->columns.push_back(ci);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (!info->columns.empty()) break;
    }
    if (info->columns.empty()) return nullptr;  // not cached: the table may be created later

    HSTMT h = AllocStatement();
    std::vector<std::pair<int, CString>> keys;
    // The schema is passed only when a non-empty one was seen; otherwise it is null with length 0.
    SQLRETURN rc = SQLPrimaryKeys(h, nullptr, 0, bHaveSchema && !schema.IsEmpty() ? (SQLCHAR*)schema.GetString() : nullptr,
                                  bHaveSchema && !schema.IsEmpty() ? SQL_NTS : 0,
                                  (SQLCHAR*)info->strCatalogName.GetString(), SQL_NTS);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(h))) {
        char col[256] = {0};
        SQLLEN ind = 0;
        SQLSMALLINT seq = 0;
        SQLGetData(h, 4, SQL_C_CHAR, col, sizeof col, &ind);
        SQLGetData(h, 5, SQL_C_SSHORT, &seq, 0, &ind);
        keys.emplace_back(seq, CString(col));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    // Ordered by key sequence, so seq 2 "b" and seq 1 "a" give {"a","b"}; a table without a key
    // gets an empty list.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& k : keys) info->primaryKey.push_back(k.second);

    // Taken before the move; the map's unique_ptr then owns the same object, so the pointer stays
    // valid.
    const TableInfo* result = info.get();
    m_tableInfo[key.str()] = std::move(info);
    return result;
}
