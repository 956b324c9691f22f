#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "odbc/afxdb.h"

IMPLEMENT_DYNAMIC(CRecordset, CObject)

namespace {

// Frees a statement handle when the scope ends, also on an exception.
struct StmtGuard {
    HSTMT h = SQL_NULL_HSTMT;
    explicit StmtGuard(HSTMT hstmt) : h(hstmt) {}
    ~StmtGuard() {
        if (h != SQL_NULL_HSTMT) {
            SQLCancel(h);
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
    StmtGuard(const StmtGuard&) = delete;
    StmtGuard& operator=(const StmtGuard&) = delete;
};

BOOL IsTableName(const CString& sql) {
    CString s(sql);
    s.Trim();
    if (s.IsEmpty()) return FALSE;
    if (s.FindOneOf(" \t\r\n(){}'\",;") >= 0) return FALSE;
    return TRUE;
}

BOOL IsIntegerType(SQLSMALLINT t) {
    return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BIT;
}

BOOL IsFloatType(SQLSMALLINT t) { return t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL; }

BOOL IsNumericType(SQLSMALLINT t) {
    return IsIntegerType(t) || IsFloatType(t) || t == SQL_NUMERIC || t == SQL_DECIMAL;
}

// An SQLite column that stores numbers as numbers: its declared type gives
// it INTEGER, REAL or NUMERIC affinity by SQLite's rules (a type naming
// INT; else not one naming CHAR, CLOB, TEXT or BLOB, nor none), whatever
// type the driver reports for it (it reports DECIMAL(10,3) as VARCHAR), or
// the driver reports a numeric type.
BOOL IsSQLiteNumericColumn(const CDatabase::ColumnInfo& c) {
    if (IsNumericType(c.nSqlType)) return TRUE;
    CString t = c.strTypeName;
    t.MakeUpper();
    t.Trim();
    if (t.Find("INT") >= 0) return TRUE;
    return !t.IsEmpty() && t.Find("CHAR") < 0 && t.Find("CLOB") < 0 && t.Find("TEXT") < 0 && t.Find("BLOB") < 0;
}

// The PostgreSQL type of a key column, for the casts of a list of key
// values; empty when there is no plain one.
CString PgTypeName(SQLSMALLINT t) {
    switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return "text";
    case SQL_SMALLINT: return "smallint";
    case SQL_INTEGER: return "integer";
    case SQL_BIGINT: return "bigint";
    case SQL_REAL: return "real";
    case SQL_FLOAT:
    case SQL_DOUBLE: return "double precision";
    case SQL_NUMERIC:
    case SQL_DECIMAL: return "numeric";
    default: return CString();
    }
}

BOOL PgKeyTypes(const std::vector<SQLSMALLINT>& types) {
    for (SQLSMALLINT t : types)
        if (PgTypeName(t).IsEmpty()) return FALSE;
    return TRUE;
}

BOOL IsCharType(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

}  // namespace

CRecordset::CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CRecordset::~CRecordset() {
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    }
}

void CRecordset::ThrowOwn(RETCODE nCode) { AfxThrowDBException(nCode, m_pDatabase, SQL_NULL_HSTMT); }

void CRecordset::ThrowDBException(RETCODE nRetCode, HSTMT hstmt) {
    AfxThrowDBException(nRetCode, m_pDatabase, hstmt);
}

BOOL CRecordset::Check(RETCODE nRetCode) const {
    return nRetCode == SQL_SUCCESS || nRetCode == SQL_SUCCESS_WITH_INFO || nRetCode == SQL_NO_DATA;
}

CString CRecordset::GetDefaultConnect() { return "ODBC;"; }
CString CRecordset::GetDefaultSQL() { return CString(); }
void CRecordset::OnSetOptions(HSTMT hstmt) {
    if (m_pDatabase) m_pDatabase->OnSetOptions(hstmt);
}
void CRecordset::OnSetUpdateOptions(HSTMT hstmt) {
    if (m_pDatabase) m_pDatabase->OnSetOptions(hstmt);
}
void CRecordset::DoFieldExchange(CFieldExchange*) {}
void CRecordset::DoBulkFieldExchange(CFieldExchange*) {}
void CRecordset::SetRowsetCurrencyStatus(RETCODE, WORD, long, DWORD) {}
void CRecordset::PreBindFields() {}
int CRecordset::GetLBFetchSize(int nOldSize) { return std::max(nOldSize, AFX_LB_FETCH_SIZE); }
int CRecordset::GetLBReallocSize(int nOldSize) { return nOldSize + AFX_LB_FETCH_SIZE; }

void CRecordset::SetRowsetSize(DWORD dwNewRowsetSize) {
    if (dwNewRowsetSize != 1) ThrowOwn(AFX_SQL_ERROR_INCORRECT_ROWSET_SIZE);
}

void CRecordset::CheckRowsetError(RETCODE nRetCode) {
    if (!Check(nRetCode)) ThrowDBException(nRetCode, m_hstmt);
}

void CRecordset::RunExchange(UINT nOperation, void* pvField, HSTMT hstmt) {
    CFieldExchange fx(nOperation, this, pvField);
    fx.m_hstmt = hstmt;
    DoFieldExchange(&fx);
}

int CRecordset::FindField(const void* pv) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].pv == pv) return static_cast<int>(i);
    return -1;
}

void CRecordset::ClearFieldStatus(BYTE nMask) {
    for (auto& f : m_fields) f.nStatus &= static_cast<BYTE>(~nMask);
}

// ---------------------------------------------------------------------------
// Opening and closing

BOOL CRecordset::Open(UINT nOpenType, LPCSTR lpszSQL, DWORD dwOptions) {
    if (m_bOpen) Close();
    if (nOpenType == AFX_DB_USE_DEFAULT_TYPE) nOpenType = snapshot;
    if (dwOptions & useMultiRowFetch) ThrowOwn(AFX_SQL_ERROR_INCORRECT_ROWSET_SIZE);
    m_nOpenType = nOpenType;
    m_dwOptions = dwOptions;

    if (m_pDatabase == nullptr) {
        m_pDatabase = new CDatabase;
        m_bRecordsetDb = TRUE;
    }
    try {
        if (!m_pDatabase->IsOpen()) m_pDatabase->Open(nullptr, FALSE, FALSE, GetDefaultConnect());

        CString sql = (lpszSQL && *lpszSQL) ? CString(lpszSQL) : GetDefaultSQL();
        sql.Trim();

        m_fields.clear();
        RunExchange(CFieldExchange::Name);
        if (m_fields.empty()) ThrowOwn(AFX_SQL_ERROR_EMPTY_COLUMN_LIST);
        PreBindFields();

        if (IsTableName(sql)) {
            OpenKeyed(sql);
        } else {
            OpenStaticQuery(sql, nOpenType, dwOptions);
        }
    } catch (CException*) {
        Close();
        throw;
    }
    return TRUE;
}

void CRecordset::OpenKeyed(LPCSTR lpszTable) {
    m_strTableName = lpszTable;
    m_bStatic = FALSE;
    const CDatabase::TableInfo* info = m_pDatabase->GetTableInfo(lpszTable);
    CDatabase::DbmsKind dbms = m_pDatabase->GetDbmsKind();

    // Column types for the parameters of writes.
    for (auto& f : m_fields) {
        switch (f.nKind) {
        case CFieldInfo::kindText: f.nSqlType = SQL_VARCHAR; break;
        case CFieldInfo::kindDate: f.nSqlType = SQL_TYPE_TIMESTAMP; break;
        case CFieldInfo::kindLongBinary: f.nSqlType = SQL_LONGVARBINARY; break;
        }
        f.nColumnSize = 0;
        f.nDecimalDigits = 0;
        f.bStoredForm = FALSE;
        if (info) {
            for (const auto& c : info->columns) {
                if (c.strName.CompareNoCase(f.strName) == 0) {
                    f.nSqlType = c.nSqlType;
                    f.nColumnSize = c.nColumnSize;
                    f.nDecimalDigits = c.nDecimalDigits;
                    // A text field of a numeric column is read on SQLite in
                    // its stored form: a value may be stored as a REAL, an
                    // integer or a text, and the driver would give a REAL
                    // as 15 digits.
                    f.bStoredForm = dbms == CDatabase::dbmsSQLite && f.nKind == CFieldInfo::kindText &&
                                    IsSQLiteNumericColumn(c);
                    break;
                }
            }
        }
    }

    m_keyColumns.clear();
    m_keyTypes.clear();
    m_keySqlTypes.clear();
    m_keyFields.clear();
    if (info && !info->primaryKey.empty()) {
        m_nKeyMode = keyPrimary;
        for (const auto& k : info->primaryKey) {
            SQLSMALLINT t = SQL_VARCHAR;
            BOOL bNumeric = FALSE;
            for (const auto& c : info->columns) {
                if (c.strName.CompareNoCase(k) == 0) {
                    t = c.nSqlType;
                    bNumeric = IsSQLiteNumericColumn(c);
                }
            }
            m_keyColumns.push_back(k);
            m_keySqlTypes.push_back(t);
            if (dbms == CDatabase::dbmsSQLite && (!IsCharType(t) || bNumeric))
                m_keyTypes.push_back(keyStored);
            else
                m_keyTypes.push_back(IsIntegerType(t) ? keyInt : IsFloatType(t) ? keyDouble : keyText);
        }
    } else if (dbms == CDatabase::dbmsSQLite) {
        m_nKeyMode = keyRowId;
        m_keyColumns.push_back("rowid");
        m_keySqlTypes.push_back(SQL_BIGINT);
        m_keyTypes.push_back(keyInt);
    } else if (dbms == CDatabase::dbmsPostgreSQL) {
        m_nKeyMode = keyCtid;
        m_keyColumns.push_back("ctid");
        m_keySqlTypes.push_back(SQL_VARCHAR);
        m_keyTypes.push_back(keyText);
    } else {
        // No way to find a row again: read the rows at once, read-only.
        m_nKeyMode = keyNone;
        CString query = "SELECT ";
        for (size_t i = 0; i < m_fields.size(); ++i) query += (i ? "," : "") + m_fields[i].strName;
        query += " FROM " + m_strTableName;
        OpenStaticQuery(query, m_nOpenType, m_dwOptions | readOnly);
        return;
    }
    for (const auto& k : m_keyColumns) {
        int found = -1;
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].strName.CompareNoCase(k) == 0) found = static_cast<int>(i);
        m_keyFields.push_back(found);
    }

    m_strColumns.Empty();
    for (size_t i = 0; i < m_fields.size(); ++i) m_strColumns += (i ? "," : "") + m_fields[i].strName;
    CString tail;
    if (!m_strFilter.IsEmpty()) tail += " WHERE " + m_strFilter;
    if (!m_strSort.IsEmpty()) tail += " ORDER BY " + m_strSort;
    m_strSQL = "SELECT " + m_strColumns + " FROM " + m_strTableName + tail;
    m_strKeySQL = "SELECT " + KeySelectList() + " FROM " + m_strTableName + tail;
    // The row fetch selects the length of each long binary column instead of
    // its value; the value is read only when the fix-up asks for it, in
    // pieces (the drivers hold a fetched row whole, a binary value as text of
    // twice its size).
    m_bLongBinaryByLength = dbms == CDatabase::dbmsSQLite || dbms == CDatabase::dbmsPostgreSQL;
    CString fetchColumns;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const CFieldInfo& f = m_fields[i];
        fetchColumns += i ? "," : "";
        if (m_bLongBinaryByLength && f.nKind == CFieldInfo::kindLongBinary)
            fetchColumns += (dbms == CDatabase::dbmsSQLite ? "length(" : "octet_length(") + f.strName + ")";
        else if (f.bStoredForm)
            fetchColumns += AfxStoredFormSQL(f.strName);
        else
            fetchColumns += f.strName;
    }
    m_strFetchColumns = fetchColumns;
    m_strFetchSQL = "SELECT " + fetchColumns + " FROM " + m_strTableName + " WHERE " + KeyWhere();

    ReadKeys();

    m_hstmt = m_pDatabase->AllocStatement();
    OnSetOptions(m_hstmt);
    SQLRETURN rc = SQLPrepare(m_hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(m_strFetchSQL.GetString())), SQL_NTS);
    if (!Check(rc)) ThrowDBException(rc, m_hstmt);

    m_bOpen = TRUE;
    BOOL bWritable = !(m_dwOptions & readOnly) && m_pDatabase->CanUpdate();
    m_bUpdatable = bWritable;
    m_bAppendable = bWritable;
    m_nEditMode = noMode;
    PositionOnFirstRow();
}

CString CRecordset::KeyWhere() const {
    CString where;
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        if (i) where += " AND ";
        if (m_nKeyMode == keyCtid)
            where += "ctid = CAST(? AS tid)";
        else
            where += m_keyColumns[i] + " = ?";
    }
    return where;
}

// The key columns as the key query selects them. The SQLite driver hands
// out a REAL as text of 15 digits, which does not always read back as the
// stored value; there a key column that is not a text column is selected
// in its stored form.
CString CRecordset::KeySelectList() const {
    CString list;
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const CString& c = m_keyColumns[i];
        list += i ? "," : "";
        list += m_keyTypes[i] == keyStored ? AfxStoredFormSQL(c) : c;
    }
    return list;
}

void CRecordset::ReadKeyRow(HSTMT h, RowKey& key, SQLUSMALLINT nFirstCol) {
    key.values.resize(m_keyColumns.size());
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        KeyValue& v = key.values[i];
        SQLUSMALLINT col = static_cast<SQLUSMALLINT>(nFirstCol + i);
        v.bText = m_keyTypes[i] == keyText;
        if (m_keyTypes[i] == keyInt || m_keyTypes[i] == keyDouble) {
            SQLLEN ind = 0;
            SQLRETURN rc = m_keyTypes[i] == keyInt ? SQLGetData(h, col, SQL_C_SBIGINT, &v.n, 0, &ind)
                                                   : SQLGetData(h, col, SQL_C_DOUBLE, &v.d, 0, &ind);
            if (!Check(rc)) ThrowDBException(rc, h);
            v.bNull = ind == SQL_NULL_DATA;
        } else {
            // A text key is read whole, however long, as a text field is.
            CFieldValue read;
            AfxReadFieldValue(this, h, col, CFieldInfo::kindText, read);
            v.bNull = read.bNull;
            v.text = std::move(read.text);
        }
        if (m_keyTypes[i] == keyStored && !v.bNull) {
            // A REAL is bound as its double, anything else as the stored text.
            BOOL bReal = FALSE;
            AfxStoredFormText(v.text, &bReal, &v.d);
            v.bText = !bReal;
        }
    }
}

void CRecordset::ReadKeys() {
    m_keys.clear();
    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetOptions(h);
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(m_strKeySQL.GetString())), SQL_NTS);
    if (!Check(rc)) ThrowDBException(rc, h);
    if (rc == SQL_NO_DATA) return;
    for (;;) {
        rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) break;
        if (!Check(rc)) ThrowDBException(rc, h);
        RowKey key;
        ReadKeyRow(h, key);
        m_keys.push_back(std::move(key));
    }
}

void CRecordset::BindKey(HSTMT h, const RowKey& key, SQLUSMALLINT nFirstParam, std::vector<SQLLEN>& inds) {
    inds.assign(m_keyColumns.size(), 0);
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const KeyValue& v = key.values[i];
        SQLUSMALLINT n = static_cast<SQLUSMALLINT>(nFirstParam + i);
        SQLRETURN rc;
        if (v.bNull) {
            inds[i] = SQL_NULL_DATA;
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &inds[i]);
        } else if (m_keyTypes[i] == keyInt) {
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  const_cast<int64_t*>(&v.n), 0, &inds[i]);
        } else if (!v.bText) {
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0,
                                  const_cast<double*>(&v.d), 0, &inds[i]);
        } else {
            inds[i] = static_cast<SQLLEN>(v.text.size());
            // A text that stands for a number (a key value stored as text,
            // or as the program wrote it) goes as text: the server reads it
            // as it read the written value.
            SQLSMALLINT type = m_keyTypes[i] == keyText && m_nKeyMode != keyCtid ? m_keySqlTypes[i] : SQL_VARCHAR;
            SQLULEN size = std::max<SQLULEN>(v.text.size(), 1);
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, 0,
                                  const_cast<char*>(v.text.data()), static_cast<SQLLEN>(v.text.size()), &inds[i]);
        }
        if (!Check(rc)) ThrowDBException(rc, h);
    }
}

void CRecordset::FetchCurrent() {
    if (m_bStatic) {
        CFieldExchange fx(CFieldExchange::LoadRow, this);
        fx.m_pRow = &m_staticRows[static_cast<size_t>(m_lCurrentRecord)];
        DoFieldExchange(&fx);
        m_bDeleted = FALSE;
        return;
    }
    // A forward pass (each move to the next row) reads ahead in blocks that
    // grow with the pass; any other move reads its row alone, as it is now.
    const long nRow = m_lCurrentRecord;
    BOOL bNext = m_nLastFetched >= 0 && nRow > m_nLastFetched && NextLive(m_nLastFetched, 1) == nRow;
    m_nForwardRun = bNext ? m_nForwardRun + 1 : 0;
    m_nLastFetched = nRow;
    if (!bNext) DropReadAhead();  // the pass is over
    if (TakeReadAhead(nRow)) return;
    if (m_nForwardRun >= 2 && m_bLongBinaryByLength) {
        ReadAhead(nRow, m_nForwardRun < 4 ? 16 : 128);
        if (TakeReadAhead(nRow)) return;
    }

    m_nKeyTextsRow = -1;
    const RowKey& key = m_keys[static_cast<size_t>(nRow)];
    SQLFreeStmt(m_hstmt, SQL_CLOSE);
    std::vector<SQLLEN> inds;
    BindKey(m_hstmt, key, 1, inds);
    SQLRETURN rc = SQLExecute(m_hstmt);
    if (!Check(rc)) ThrowDBException(rc, m_hstmt);
    rc = rc == SQL_NO_DATA ? rc : SQLFetch(m_hstmt);
    if (rc == SQL_NO_DATA) {
        // Deleted since the keys were read.
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
        m_bDeleted = TRUE;
        SetAllNull();
        return;
    }
    if (!Check(rc)) {
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
        ThrowDBException(rc, m_hstmt);
    }
    m_bDeleted = FALSE;
    try {
        CFieldExchange fx(CFieldExchange::Fixup, this);
        fx.m_hstmt = m_hstmt;
        fx.m_bLongBinaryByLength = m_bLongBinaryByLength;
        DoFieldExchange(&fx);
    } catch (CException*) {
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
        throw;
    }
    SQLFreeStmt(m_hstmt, SQL_CLOSE);
    NoteKeyFieldTexts();
}

BOOL CRecordset::TakeReadAhead(long nRow) {
    long k = nRow - m_nReadAheadFirst;
    if (k < 0 || k >= static_cast<long>(m_readAhead.size()) || m_readAhead[static_cast<size_t>(k)].empty())
        return FALSE;
    // Taken once: a row moved onto again is read again.
    std::vector<CFieldValue> values = std::move(m_readAhead[static_cast<size_t>(k)]);
    m_readAhead[static_cast<size_t>(k)].clear();
    m_bDeleted = FALSE;
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_pRow = &values;
    fx.m_bLongBinaryByLength = TRUE;
    DoFieldExchange(&fx);
    NoteKeyFieldTexts();
    return TRUE;
}

void CRecordset::NoteKeyFieldTexts() {
    m_keyFieldTexts.assign(m_keyFields.size(), std::string());
    for (size_t i = 0; i < m_keyFields.size(); ++i) {
        int fi = m_keyFields[i];
        if (fi >= 0 && m_fields[static_cast<size_t>(fi)].nKind == CFieldInfo::kindText)
            m_keyFieldTexts[i] = static_cast<const CString*>(m_fields[static_cast<size_t>(fi)].pv)->str();
    }
    m_nKeyTextsRow = m_lCurrentRecord;
}

CString CRecordset::SqlKeyNumber(const CString& strField) const {
    const CString& text = strField;
    int fi = FindField(&strField);
    if (fi < 0 || m_fields[static_cast<size_t>(fi)].nKind != CFieldInfo::kindText || m_bStatic ||
        m_nEditMode == addnew || !HasCurrentRecord() || m_nKeyTextsRow != m_lCurrentRecord)
        return SqlNumber(text);
    for (size_t i = 0; i < m_keyFields.size(); ++i) {
        if (m_keyFields[i] != fi || i >= m_keyFieldTexts.size()) continue;
        const KeyValue& v = m_keys[static_cast<size_t>(m_lCurrentRecord)].values[i];
        // The member was changed since the fetch, or the key holds no
        // number: the text is all there is.
        if (text.str() != m_keyFieldTexts[i] || v.bNull || v.bText) break;
        if (m_keyTypes[i] == keyInt) return CString(std::to_string(v.n));
        if (!std::isfinite(v.d)) break;
        return AfxExactNumberText(v.d);
    }
    return SqlNumber(text);
}

void CRecordset::DropReadAhead() {
    m_readAhead.clear();
    m_nReadAheadFirst = 0;
}

// Key values as one text, to match the rows of a block to their keys: the
// same value read the same way gives the same text.
std::string CRecordset::KeyString(const RowKey& key) const {
    std::string s;
    for (size_t i = 0; i < key.values.size(); ++i) {
        const KeyValue& v = key.values[i];
        if (v.bNull) {
            s += "N;";
        } else if (m_keyTypes[i] == keyInt) {
            s += "I" + std::to_string(v.n) + ";";
        } else if (!v.bText) {
            char buf[sizeof(double)];
            std::memcpy(buf, &v.d, sizeof buf);
            s += "D" + std::string(buf, sizeof buf) + ";";
        } else {
            s += "T" + std::to_string(v.text.size()) + ":" + v.text + ";";
        }
    }
    return s;
}

// The block query for nKeys keys: the row's columns, then its key columns
// as the key query reads them.
HSTMT CRecordset::BlockStatement(size_t nKeys) {
    auto it = m_blockStmts.find(nKeys);
    if (it != m_blockStmts.end()) return it->second;
    const size_t k = m_keyColumns.size();
    CString mark = m_nKeyMode == keyCtid ? "CAST(? AS tid)" : "?";
    CString where;
    if (k == 1) {
        where = m_keyColumns[0] + " IN (";
        for (size_t r = 0; r < nKeys; ++r) where += (r ? "," : "") + mark;
        where += ")";
    } else if (m_pDatabase->GetDbmsKind() == CDatabase::dbmsPostgreSQL && PgKeyTypes(m_keySqlTypes)) {
        // PostgreSQL plans a long list of conditions slowly; a join with the
        // keys as a list of values finds each in the key's index.
        CString row = "(", on, names;
        for (size_t i = 0; i < k; ++i) {
            row += CString(i ? "," : "") + "CAST(? AS " + PgTypeName(m_keySqlTypes[i]) + ")";
            CString name;
            name.Format("vexo_key_%zu", i + 1);
            names += (i ? "," : "") + name;
            on += (i ? " AND " : "") + m_strTableName + "." + m_keyColumns[i] + " = vexo_keys." + name;
        }
        row += ")";
        CString rows;
        for (size_t r = 0; r < nKeys; ++r) rows += (r ? "," : "") + row;
        CString sql = "SELECT " + m_strFetchColumns + "," + KeySelectList() + " FROM " + m_strTableName +
                      " JOIN (VALUES " + rows + ") AS vexo_keys(" + names + ") ON " + on;
        return PrepareBlockStatement(nKeys, sql);
    } else {
        // One condition per key, each searched in the key's index (SQLite
        // would scan the whole index for a list of row values).
        CString one = "(" + KeyWhere() + ")";
        for (size_t r = 0; r < nKeys; ++r) where += (r ? " OR " : "") + one;
    }
    CString sql = "SELECT " + m_strFetchColumns + "," + KeySelectList() + " FROM " + m_strTableName + " WHERE " + where;
    return PrepareBlockStatement(nKeys, sql);
}

HSTMT CRecordset::PrepareBlockStatement(size_t nKeys, const CString& sql) {
    HSTMT h = m_pDatabase->AllocStatement();
    OnSetOptions(h);
    SQLRETURN rc = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS);
    if (!Check(rc)) {
        try {
            ThrowDBException(rc, h);
        } catch (CException*) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            throw;
        }
    }
    m_blockStmts[nKeys] = h;
    return h;
}

void CRecordset::ReadAhead(long nFrom, size_t nRows) {
    DropReadAhead();
    std::vector<long> rows;
    for (long r = nFrom; r < static_cast<long>(m_keys.size()) && rows.size() < nRows; r = NextLive(r, 1))
        rows.push_back(r);
    if (rows.size() < 2) return;
    // One statement per block size: the last key stands in for the missing.
    HSTMT h = BlockStatement(nRows);
    SQLFreeStmt(h, SQL_CLOSE);
    std::vector<std::vector<SQLLEN>> inds(nRows);
    const SQLUSMALLINT k = static_cast<SQLUSMALLINT>(m_keyColumns.size());
    std::map<std::string, long> wanted;
    for (size_t r = 0; r < nRows; ++r) {
        const RowKey& key = m_keys[static_cast<size_t>(rows[std::min(r, rows.size() - 1)])];
        BindKey(h, key, static_cast<SQLUSMALLINT>(1 + r * k), inds[r]);
        if (r < rows.size()) wanted[KeyString(key)] = rows[r];
    }
    SQLRETURN rc = SQLExecute(h);
    if (!Check(rc)) ThrowDBException(rc, h);
    m_nReadAheadFirst = nFrom;
    m_readAhead.resize(static_cast<size_t>(rows.back() - nFrom + 1));
    const SQLUSMALLINT nFields = static_cast<SQLUSMALLINT>(m_fields.size());
    try {
        while (rc != SQL_NO_DATA) {
            rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            if (!Check(rc)) ThrowDBException(rc, h);
            std::vector<CFieldValue> values(m_fields.size());
            for (SQLUSMALLINT i = 0; i < nFields; ++i)
                AfxReadFieldValue(this, h, static_cast<SQLUSMALLINT>(i + 1), m_fields[i].nKind, values[i]);
            RowKey key;
            ReadKeyRow(h, key, static_cast<SQLUSMALLINT>(nFields + 1));
            // A row whose key does not read back as it was asked for is left
            // to the move, which reads it alone.
            auto found = wanted.find(KeyString(key));
            if (found == wanted.end()) continue;
            m_readAhead[static_cast<size_t>(found->second - nFrom)] = std::move(values);
        }
    } catch (CException*) {
        SQLFreeStmt(h, SQL_CLOSE);
        DropReadAhead();
        throw;
    }
    SQLFreeStmt(h, SQL_CLOSE);
}

void CRecordset::FetchLongBinary(int nField, CLongBinary& value, SQLLEN nLength) {
    value.m_dwDataLength = 0;
    if (nLength <= 0) return;
    size_t total = static_cast<size_t>(nLength);
    if (value.m_hData == nullptr) {
        value.m_hData = ::GlobalAlloc(GMEM_MOVEABLE, total);
        if (value.m_hData == nullptr) AfxThrowMemoryException();
    } else if (::GlobalSize(value.m_hData) < total) {
        HGLOBAL h = ::GlobalReAlloc(value.m_hData, total, GMEM_MOVEABLE);
        if (h == nullptr) AfxThrowMemoryException();
        value.m_hData = h;
    }
    const CFieldInfo& f = m_fields[static_cast<size_t>(nField)];
    // The value is read with one query, so that the server reads it once.
    // SQLite's driver hands it over whole (as hex digits of twice its size,
    // decoded into the block). A query for a part of the value would load
    // the whole value again in SQLite, and in PostgreSQL decompress all
    // that comes before the part. PostgreSQL's driver would hold the whole
    // value several times over (the text of its escapes, and the bytes
    // decoded from it); a value larger than two fetch sizes (2 MB) comes
    // from PostgreSQL as rows of that size instead, cut from one copy of
    // the value that the server decompresses once.
    const size_t piece = static_cast<size_t>(GetLBFetchSize(0)) * 2;
    const BOOL bRows = m_pDatabase->GetDbmsKind() != CDatabase::dbmsSQLite && total > piece;
    CString sql;
    if (bRows)
        sql.Format("SELECT substring(v.d from s.n for %zu) FROM (SELECT %s || ''::bytea AS d FROM %s WHERE %s OFFSET 0) v "
                   "CROSS JOIN LATERAL generate_series(1, octet_length(v.d), %zu) AS s(n) ORDER BY s.n",
                   piece, f.strName.GetString(), m_strTableName.GetString(), KeyWhere().GetString(), piece);
    else
        sql.Format("SELECT %s FROM %s WHERE %s", f.strName.GetString(), m_strTableName.GetString(),
                   KeyWhere().GetString());

    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetOptions(h);
    std::vector<SQLLEN> inds;
    BindKey(h, m_keys[static_cast<size_t>(m_lCurrentRecord)], 1, inds);
    unsigned char* p = static_cast<unsigned char*>(::GlobalLock(value.m_hData));
    if (p == nullptr) AfxThrowMemoryException();
    size_t have = 0;
    try {
        SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS);
        if (!Check(rc)) ThrowDBException(rc, h);
        // Each row (one, or the value's pieces in order) is read on into the
        // block. The value may have changed since its length was read: a
        // shorter one ends early, and of a longer one only what the block
        // holds is taken.
        while (rc != SQL_NO_DATA && have < total) {
            rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;  // the row went away meanwhile, or the last piece was read
            if (!Check(rc)) ThrowDBException(rc, h);
            SQLLEN ind = 0;
            SQLRETURN got = SQLGetData(h, 1, SQL_C_BINARY, p + have, static_cast<SQLLEN>(total - have), &ind);
            if (got != SQL_NO_DATA) {
                if (!SQL_SUCCEEDED(got)) ThrowDBException(got, h);
                // Truncated: the block is full, and anything beyond is not ours.
                if (ind != SQL_NULL_DATA) have = got == SQL_SUCCESS ? have + static_cast<size_t>(ind) : total;
            }
            if (!bRows) break;
        }
        SQLFreeStmt(h, SQL_CLOSE);
    } catch (CException*) {
        ::GlobalUnlock(value.m_hData);
        throw;
    }
    ::GlobalUnlock(value.m_hData);
    value.m_dwDataLength = static_cast<DWORD>(have);
}

void CRecordset::SetAllNull() {
    RunExchange(CFieldExchange::SetFieldNull);
    ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
}

void CRecordset::OpenStaticQuery(const CString& strBase, UINT nOpenType, DWORD dwOptions) {
    CString query = strBase;
    if (!m_strFilter.IsEmpty()) query += " WHERE " + m_strFilter;
    if (!m_strSort.IsEmpty()) query += " ORDER BY " + m_strSort;
    OpenStatic(nOpenType, dwOptions,
               [query](HSTMT h) {
                   return SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.GetString())), SQL_NTS);
               },
               query);
    m_strStaticBase = strBase;
    m_bStaticQuery = TRUE;
}

BOOL CRecordset::OpenStatic(UINT nOpenType, DWORD dwOptions, const std::function<RETCODE(HSTMT)>& fnExecute,
                            LPCSTR lpszDescription) {
    m_fnStatic = fnExecute;
    m_bStaticQuery = FALSE;
    m_nOpenType = nOpenType;
    m_dwOptions = dwOptions | readOnly;
    m_bStatic = TRUE;
    m_nKeyMode = keyNone;
    m_strSQL = lpszDescription;
    if (m_fields.empty()) {
        RunExchange(CFieldExchange::Name);
        if (m_fields.empty()) ThrowOwn(AFX_SQL_ERROR_EMPTY_COLUMN_LIST);
    }
    m_staticRows.clear();
    {
        HSTMT h = m_pDatabase->AllocStatement();
        StmtGuard guard(h);
        OnSetOptions(h);
        SQLRETURN rc = fnExecute(h);
        if (!Check(rc)) ThrowDBException(rc, h);
        SQLSMALLINT cols = 0;
        SQLNumResultCols(h, &cols);
        if (cols < static_cast<SQLSMALLINT>(m_fields.size())) ThrowOwn(AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH);
        while (rc != SQL_NO_DATA) {
            rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            if (!Check(rc)) ThrowDBException(rc, h);
            RunExchange(CFieldExchange::Fixup, nullptr, h);
            std::vector<CFieldValue> row(m_fields.size());
            CFieldExchange fx(CFieldExchange::SaveRow, this);
            fx.m_pRow = &row;
            DoFieldExchange(&fx);
            m_staticRows.push_back(std::move(row));
        }
    }
    m_bOpen = TRUE;
    m_bUpdatable = FALSE;
    m_bAppendable = FALSE;
    m_nEditMode = noMode;
    m_bDeleted = FALSE;
    m_bEOFSeen = FALSE;
    m_lRecordCount = 0;
    if (!m_staticRows.empty()) {
        m_bBOF = m_bEOF = FALSE;
        m_lCurrentRecord = 0;
        m_lRecordCount = 1;
        FetchCurrent();
    } else {
        m_bBOF = m_bEOF = TRUE;
        m_lCurrentRecord = -1;
        m_bEOFSeen = TRUE;
    }
    return TRUE;
}

void CRecordset::ReleaseStatements() {
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        m_hstmt = SQL_NULL_HSTMT;
    }
    for (auto& b : m_blockStmts) SQLFreeHandle(SQL_HANDLE_STMT, b.second);
    m_blockStmts.clear();
    DropReadAhead();
    m_nLastFetched = -1;
    m_nForwardRun = 0;
    m_nKeyTextsRow = -1;
}

void CRecordset::Close() {
    ReleaseStatements();
    ReleaseSetAsideBlocks();
    m_bOpen = FALSE;
    m_bStatic = FALSE;
    m_nEditMode = noMode;
    m_bBOF = m_bEOF = TRUE;
    m_bDeleted = FALSE;
    m_lCurrentRecord = -1;
    m_lRecordCount = 0;
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_staticRows.clear();
    m_nKeyMode = keyNone;
    if (m_bRecordsetDb) {
        delete m_pDatabase;
        m_pDatabase = nullptr;
        m_bRecordsetDb = FALSE;
    }
}

BOOL CRecordset::Requery() {
    if (!m_bOpen) ThrowOwn(AFX_SQL_ERROR);
    if (m_nEditMode == addnew) RunExchange(CFieldExchange::LoadField);
    ReleaseSetAsideBlocks();
    m_nEditMode = noMode;
    if (m_bStatic) {
        // A static set reads its rows again: a query with the filter and
        // sort as they are now, a catalog function as it was.
        try {
            if (m_bStaticQuery) {
                OpenStaticQuery(m_strStaticBase, m_nOpenType, m_dwOptions);
            } else {
                std::function<RETCODE(HSTMT)> fn = m_fnStatic;
                CString description = m_strSQL;
                OpenStatic(m_nOpenType, m_dwOptions, fn, description);
            }
        } catch (CException*) {
            Close();
            throw;
        }
        return TRUE;
    }
    DropReadAhead();
    m_nLastFetched = -1;
    m_nForwardRun = 0;
    m_nKeyTextsRow = -1;
    // The filter and sort may have changed since the open.
    CString tail;
    if (!m_strFilter.IsEmpty()) tail += " WHERE " + m_strFilter;
    if (!m_strSort.IsEmpty()) tail += " ORDER BY " + m_strSort;
    m_strSQL = "SELECT " + m_strColumns + " FROM " + m_strTableName + tail;
    m_strKeySQL = "SELECT " + KeySelectList() + " FROM " + m_strTableName + tail;
    ReadKeys();
    PositionOnFirstRow();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Moving

// After the row keys have been read: the first live row becomes current, or
// the set is empty (BOF and EOF both on).
void CRecordset::PositionOnFirstRow() {
    m_bDeleted = FALSE;
    m_bEOFSeen = FALSE;
    m_lRecordCount = 0;
    long first = NextLive(-1, 1);
    if (first < static_cast<long>(m_keys.size())) {
        m_bBOF = m_bEOF = FALSE;
        m_lCurrentRecord = first;
        m_lRecordCount = 1;
        FetchCurrent();
    } else {
        m_bBOF = m_bEOF = TRUE;
        m_lCurrentRecord = -1;
        m_bEOFSeen = TRUE;
    }
}

long CRecordset::NextLive(long nFrom, int nStep) const {
    long n = m_bStatic ? static_cast<long>(m_staticRows.size()) : static_cast<long>(m_keys.size());
    long i = nFrom + nStep;
    while (i >= 0 && i < n && !m_bStatic && m_keys[static_cast<size_t>(i)].bDeleted) i += nStep;
    if (i < 0) return -1;
    if (i > n) return n;
    return i;
}

long CRecordset::GetAbsolutePosition() const {
    if (!m_bOpen || m_bBOF || m_bEOF) return -1;
    return m_lCurrentRecord;
}

void CRecordset::Move(long nRows, WORD wFetchType) {
    if (!m_bOpen) ThrowOwn(AFX_SQL_ERROR);
    if (m_nEditMode == addnew) RunExchange(CFieldExchange::LoadField);
    if (m_nEditMode != noMode) {
        ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
        m_nEditMode = noMode;
    }

    if (wFetchType == SQL_FETCH_NEXT) {
        wFetchType = SQL_FETCH_RELATIVE;
        nRows = 1;
    } else if (wFetchType == SQL_FETCH_PRIOR) {
        wFetchType = SQL_FETCH_RELATIVE;
        nRows = -1;
    }
    if (m_nOpenType == forwardOnly) {
        BOOL bForward = wFetchType == SQL_FETCH_RELATIVE && nRows >= 0;
        if (wFetchType == SQL_FETCH_FIRST && m_lCurrentRecord <= 0) bForward = TRUE;
        if (!bForward) ThrowOwn(AFX_SQL_ERROR_RECORDSET_FORWARD_ONLY);
    }

    const long n = m_bStatic ? static_cast<long>(m_staticRows.size()) : static_cast<long>(m_keys.size());
    long target = m_lCurrentRecord;
    switch (wFetchType) {
    case SQL_FETCH_FIRST: target = NextLive(-1, 1); break;
    case SQL_FETCH_LAST:
        target = NextLive(n, -1);
        m_bEOFSeen = TRUE;
        break;
    case SQL_FETCH_ABSOLUTE:
        if (nRows == 0) {
            target = -1;
        } else if (nRows > 0) {
            target = -1;
            for (long k = 0; k < nRows && target < n; ++k) target = NextLive(target, 1);
        } else {
            target = n;
            for (long k = 0; k < -nRows && target >= 0; ++k) target = NextLive(target, -1);
        }
        break;
    case SQL_FETCH_RELATIVE:
    default:
        if ((nRows > 0 && m_bEOF) || (nRows < 0 && m_bBOF)) ThrowOwn(AFX_SQL_ERROR_NO_DATA_FOUND);
        if (nRows == 0) {
            if (m_bBOF || m_bEOF) ThrowOwn(AFX_SQL_ERROR_NO_CURRENT_RECORD);
            break;
        }
        for (long k = 0; k < (nRows > 0 ? nRows : -nRows) && target >= -1 && target <= n; ++k) {
            target = NextLive(target, nRows > 0 ? 1 : -1);
            if (target < 0 || target >= n) break;
        }
        break;
    }

    BOOL bAnyLive = NextLive(-1, 1) < n;
    if (target < 0) {
        m_bBOF = TRUE;
        m_bEOF = !bAnyLive;
        m_lCurrentRecord = -1;
        m_bDeleted = FALSE;
        return;
    }
    if (target >= n) {
        m_bEOF = TRUE;
        m_bBOF = !bAnyLive;
        m_lCurrentRecord = n;
        m_bEOFSeen = TRUE;
        m_lRecordCount = n;
        m_bDeleted = FALSE;
        return;
    }
    m_bBOF = m_bEOF = FALSE;
    m_lCurrentRecord = target;
    if (m_bEOFSeen)
        m_lRecordCount = n;
    else
        m_lRecordCount = std::max(m_lRecordCount, target + 1);
    FetchCurrent();
}

// ---------------------------------------------------------------------------
// Field status

void CRecordset::SetFieldNull(void* pv, BOOL bNull) {
    if (m_fields.empty()) return;
    if (bNull) {
        RunExchange(CFieldExchange::SetFieldNull, pv);
        return;
    }
    for (auto& f : m_fields) {
        if (pv == nullptr || f.pv == pv) {
            f.nStatus &= static_cast<BYTE>(~AFX_SQL_FIELD_FLAG_NULL);
            f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
        }
    }
}

void CRecordset::SetFieldDirty(void* pv, BOOL bDirty) {
    for (auto& f : m_fields) {
        if (pv == nullptr || f.pv == pv) {
            if (bDirty)
                f.nStatus |= AFX_SQL_FIELD_FLAG_DIRTY;
            else
                f.nStatus &= static_cast<BYTE>(~AFX_SQL_FIELD_FLAG_DIRTY);
        }
    }
}

BOOL CRecordset::IsFieldNull(void* pv) {
    int i = FindField(pv);
    return i >= 0 && (m_fields[static_cast<size_t>(i)].nStatus & AFX_SQL_FIELD_FLAG_NULL) != 0;
}

BOOL CRecordset::IsFieldDirty(void* pv) {
    int i = FindField(pv);
    return i >= 0 && (m_fields[static_cast<size_t>(i)].nStatus & AFX_SQL_FIELD_FLAG_DIRTY) != 0;
}

// ---------------------------------------------------------------------------
// Writing

BOOL CRecordset::HasCurrentRecord() const {
    if (!m_bOpen || m_bBOF || m_bEOF || m_bDeleted) return FALSE;
    if (m_bStatic) return m_lCurrentRecord >= 0 && m_lCurrentRecord < static_cast<long>(m_staticRows.size());
    return m_lCurrentRecord >= 0 && m_lCurrentRecord < static_cast<long>(m_keys.size()) &&
           !m_keys[static_cast<size_t>(m_lCurrentRecord)].bDeleted;
}

void CRecordset::AddNew() {
    if (!m_bOpen) ThrowOwn(AFX_SQL_ERROR);
    if (!m_bAppendable) ThrowOwn(AFX_SQL_ERROR_RECORDSET_READONLY);
    if (m_nEditMode == noMode) {
        // In add-new mode already, so that long binaries put their blocks
        // aside.
        m_nEditMode = addnew;
        try {
            RunExchange(CFieldExchange::StoreField);
        } catch (CException*) {
            RunExchange(CFieldExchange::LoadField);
            m_nEditMode = noMode;
            throw;
        }
    }
    RunExchange(CFieldExchange::SetFieldNull);
    ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
    m_nEditMode = addnew;
}

void CRecordset::Edit() {
    if (!m_bOpen) ThrowOwn(AFX_SQL_ERROR);
    if (!m_bUpdatable) ThrowOwn(AFX_SQL_ERROR_RECORDSET_READONLY);
    if (m_nEditMode == addnew) {
        // The new row is given up: the current row's values come back.
        RunExchange(CFieldExchange::LoadField);
        m_nEditMode = noMode;
    }
    if (!HasCurrentRecord()) {
        m_nEditMode = noMode;
        ThrowOwn(AFX_SQL_ERROR_NO_CURRENT_RECORD);
    }
    RunExchange(CFieldExchange::StoreField);
    ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
    m_nEditMode = edit;
}

void CRecordset::CancelUpdate() {
    if (m_nEditMode == noMode) return;
    UINT nMode = m_nEditMode;
    RunExchange(CFieldExchange::LoadField);
    ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
    m_nEditMode = noMode;
    // Edit keeps no copy of a long binary, only its digest: one that was
    // changed is read again from the current row.
    if (nMode != edit) return;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const CFieldInfo& f = m_fields[i];
        if (f.nKind != CFieldInfo::kindLongBinary || !f.bCached) continue;
        const CLongBinary& value = *static_cast<const CLongBinary*>(f.pv);
        if (value.m_dwDataLength != f.cache.dwLength || AfxLongBinaryDigest(value) != f.cache.nHash)
            ReloadLongBinary(static_cast<int>(i));
    }
}

void CRecordset::ReleaseSetAsideBlocks() {
    for (auto& f : m_fields) {
        if (f.cache.bBlockSetAside && f.cache.hData != nullptr) ::GlobalFree(f.cache.hData);
        f.cache.hData = nullptr;
        f.cache.bBlockSetAside = FALSE;
    }
}

void CRecordset::ReloadLongBinary(int nField) {
    CFieldInfo& f = m_fields[static_cast<size_t>(nField)];
    CLongBinary& value = *static_cast<CLongBinary*>(f.pv);
    if (m_bStatic || !HasCurrentRecord()) return;
    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetOptions(h);
    std::vector<SQLLEN> inds;
    BindKey(h, m_keys[static_cast<size_t>(m_lCurrentRecord)], 1, inds);
    CString lengthOf = m_pDatabase->GetDbmsKind() == CDatabase::dbmsSQLite ? "length(" : "octet_length(";
    CString sql = "SELECT " + lengthOf + f.strName + ") FROM " + m_strTableName + " WHERE " + KeyWhere();
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS);
    if (!Check(rc)) ThrowDBException(rc, h);
    rc = rc == SQL_NO_DATA ? rc : SQLFetch(h);
    if (rc == SQL_NO_DATA) return;  // the row went away meanwhile
    if (!Check(rc)) ThrowDBException(rc, h);
    CFieldValue length;
    AfxReadFieldValue(this, h, 1, CFieldInfo::kindLongBinary, length);
    SQLFreeStmt(h, SQL_CLOSE);
    if (length.bNull) {
        value.m_dwDataLength = 0;
        f.nStatus |= AFX_SQL_FIELD_FLAG_NULL;
        return;
    }
    f.nStatus &= static_cast<BYTE>(~AFX_SQL_FIELD_FLAG_NULL);
    FetchLongBinary(nField, value, static_cast<SQLLEN>(length.dwLength));
}

BOOL CRecordset::MarkDirtyFields() {
    RunExchange(m_nEditMode == addnew ? CFieldExchange::MarkForAddNew : CFieldExchange::MarkForUpdate);
    BOOL bAny = FALSE;
    for (const auto& f : m_fields)
        if (f.nStatus & AFX_SQL_FIELD_FLAG_DIRTY) bAny = TRUE;
    if (bAny) RunExchange(CFieldExchange::BindFieldForUpdate);
    return bAny;
}

BOOL CRecordset::Update() {
    if (IsMultiRowFetch()) return FALSE;
    if (m_nEditMode != edit && m_nEditMode != addnew) ThrowOwn(AFX_SQL_ERROR_ILLEGAL_MODE);
    if (m_nEditMode == addnew && !m_bAppendable) ThrowOwn(AFX_SQL_ERROR_RECORDSET_READONLY);
    if (m_nEditMode == edit) {
        if (!m_bUpdatable) ThrowOwn(AFX_SQL_ERROR_RECORDSET_READONLY);
        if (!HasCurrentRecord()) ThrowOwn(AFX_SQL_ERROR_NO_CURRENT_RECORD);
    }
    if (!MarkDirtyFields()) return FALSE;
    BOOL bWasOnRow = HasCurrentRecord();
    WriteRow();
    // After an insert the framework shows the row that was current before.
    EndUpdate(bWasOnRow);
    return TRUE;
}

void CRecordset::EndUpdate(BOOL bRestoreAfterAddNew) {
    if (m_nEditMode == addnew && bRestoreAfterAddNew) RunExchange(CFieldExchange::LoadField);
    ReleaseSetAsideBlocks();
    ClearFieldStatus(AFX_SQL_FIELD_FLAG_DIRTY);
    m_nEditMode = noMode;
}

void CRecordset::UpdateKeyFromFields(RowKey& key, BOOL bWrittenOnly) {
    key.values.resize(m_keyColumns.size());
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        int fi = m_keyFields[i];
        if (fi < 0) continue;
        const CFieldInfo& f = m_fields[static_cast<size_t>(fi)];
        if (f.nKind != CFieldInfo::kindText) continue;
        // A column that the update did not write keeps the value the key
        // query read: the member's text may be less exact than the stored
        // value (the SQLite driver gives a double as 15 digits).
        if (bWrittenOnly && !(f.nStatus & AFX_SQL_FIELD_FLAG_DIRTY)) continue;
        KeyValue& v = key.values[i];
        if (f.nStatus & AFX_SQL_FIELD_FLAG_NULL) {
            v.bNull = TRUE;
            continue;
        }
        // The text member holds the value exactly as written. Where the
        // server turned that text into a number of its own reading (SQLite),
        // the key keeps the text, so that the server reads it the same way.
        const CString& text = *static_cast<const CString*>(f.pv);
        v.bNull = FALSE;
        v.text = text.str();
        v.n = std::strtoll(text, nullptr, 10);
        v.d = std::strtod(text, nullptr);
        v.bText = m_keyTypes[i] == keyText || m_keyTypes[i] == keyStored;
        // A number the write bound as its double is found by that double.
        if (m_keyTypes[i] == keyStored && f.bStoredForm && AfxNumberTextValue(v.text, v.d)) v.bText = FALSE;
    }
}

void CRecordset::ExecuteWrite(HSTMT h, LPCSTR lpszSQL) {
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(lpszSQL)), SQL_NTS);
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(h, &token);
        if (rc != SQL_NEED_DATA) break;
        intptr_t field = reinterpret_cast<intptr_t>(token) - 1;
        if (field < 0 || field >= static_cast<intptr_t>(m_fields.size())) ThrowOwn(AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH);
        CFieldExchange fx(CFieldExchange::PutData, this, m_fields[static_cast<size_t>(field)].pv);
        fx.m_hstmt = h;
        DoFieldExchange(&fx);
    }
    if (!Check(rc)) ThrowDBException(rc, h);
}

void CRecordset::WriteRow() {
    if (m_bStatic || (m_nKeyMode == keyNone && m_nEditMode == edit)) ThrowOwn(AFX_SQL_ERROR_ROW_KEY_UNKNOWN);
    DropReadAhead();  // rows read ahead may be the ones written
    // Whatever happens, locked blocks are unlocked and pieces sent ahead are
    // removed again when the write is over.
    struct EndOfWrite {
        CRecordset* prs;
        ~EndOfWrite() { prs->EndWriteOfFields(); }
    } endOfWrite{this};
    // A PostgreSQL server takes a long binary of several pieces piece by
    // piece ahead of the statement, which then joins them: the driver never
    // holds a whole copy of it.
    if (m_pDatabase->GetDbmsKind() == CDatabase::dbmsPostgreSQL) {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const CFieldInfo& f = m_fields[i];
            if (f.nKind != CFieldInfo::kindLongBinary || !(f.nStatus & AFX_SQL_FIELD_FLAG_DIRTY) ||
                (f.nStatus & AFX_SQL_FIELD_FLAG_NULL))
                continue;
            const CLongBinary& value = *static_cast<const CLongBinary*>(f.pv);
            if (value.m_hData != nullptr && value.m_dwDataLength > static_cast<DWORD>(GetLBFetchSize(0)))
                SendLongBinaryInPieces(static_cast<int>(i));
        }
    }

    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetUpdateOptions(h);

    CFieldExchange fx(CFieldExchange::BindParam, this);
    fx.m_hstmt = h;
    DoFieldExchange(&fx);

    CString sql;
    std::vector<SQLLEN> keyInds;
    BOOL bReturning = m_nKeyMode == keyCtid;
    auto valueText = [this](int nField) {
        const CString& expr = m_fields[static_cast<size_t>(nField)].strValueSQL;
        return expr.IsEmpty() ? CString("?") : expr;
    };
    if (m_nEditMode == addnew) {
        CString cols, marks;
        for (size_t i = 0; i < fx.m_boundFields.size(); ++i) {
            cols += (i ? "," : "") + m_fields[static_cast<size_t>(fx.m_boundFields[i])].strName;
            marks += (i ? "," : "") + valueText(fx.m_boundFields[i]);
        }
        sql = "INSERT INTO " + m_strTableName + " (" + cols + ") VALUES (" + marks + ")";
    } else {
        CString sets;
        for (size_t i = 0; i < fx.m_boundFields.size(); ++i)
            sets += (i ? "," : "") + m_fields[static_cast<size_t>(fx.m_boundFields[i])].strName + " = " +
                    valueText(fx.m_boundFields[i]);
        sql = "UPDATE " + m_strTableName + " SET " + sets + " WHERE " + KeyWhere();
        BindKey(h, m_keys[static_cast<size_t>(m_lCurrentRecord)], static_cast<SQLUSMALLINT>(fx.m_nParam + 1), keyInds);
    }
    if (bReturning) sql += " RETURNING ctid";

    ExecuteWrite(h, sql);

    RowKey newKey;
    BOOL bKnown = FALSE;
    if (bReturning) {
        SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) ThrowOwn(AFX_SQL_ERROR_NO_ROWS_AFFECTED);
        if (!Check(rc)) ThrowDBException(rc, h);
        ReadKeyRow(h, newKey);
        bKnown = TRUE;
        SQLFreeStmt(h, SQL_CLOSE);
    } else {
        SQLLEN rows = 0;
        SQLRowCount(h, &rows);
        if (m_nEditMode == edit && rows == 0) ThrowOwn(AFX_SQL_ERROR_NO_ROWS_AFFECTED);
        if (m_nEditMode == edit && rows > 1) ThrowOwn(AFX_SQL_ERROR_MULTIPLE_ROWS_AFFECTED);
    }

    if (m_nEditMode == addnew) {
        if (m_nKeyMode == keyRowId) {
            SQLFreeStmt(h, SQL_CLOSE);
            SQLFreeStmt(h, SQL_RESET_PARAMS);
            SQLRETURN rc = SQLExecDirect(h, (SQLCHAR*)"SELECT last_insert_rowid()", SQL_NTS);
            if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(h))) {
                ReadKeyRow(h, newKey);
                bKnown = TRUE;
            }
        } else if (m_nKeyMode == keyPrimary) {
            newKey.values.resize(m_keyColumns.size());
            bKnown = TRUE;
            for (size_t i = 0; i < m_keyColumns.size(); ++i) {
                int fi = m_keyFields[i];
                if (fi < 0 || m_fields[static_cast<size_t>(fi)].nKind != CFieldInfo::kindText ||
                    (m_fields[static_cast<size_t>(fi)].nStatus & AFX_SQL_FIELD_FLAG_NULL))
                    bKnown = FALSE;
            }
            if (bKnown) UpdateKeyFromFields(newKey, FALSE);
        }
        if (bKnown) {
            BOOL bOffRow = m_bBOF || m_bEOF;
            m_keys.push_back(std::move(newKey));
            long idx = static_cast<long>(m_keys.size()) - 1;
            if (m_bEOFSeen) m_lRecordCount = static_cast<long>(m_keys.size());
            if (bOffRow) {
                m_bBOF = m_bEOF = FALSE;
                m_bDeleted = FALSE;
                m_lCurrentRecord = idx;
                m_lRecordCount = std::max(m_lRecordCount, idx + 1);
            }
        }
    } else {
        RowKey& key = m_keys[static_cast<size_t>(m_lCurrentRecord)];
        if (bReturning)
            key.values = newKey.values;
        else if (m_nKeyMode == keyPrimary) {
            // Only the key columns written take their new values.
            UpdateKeyFromFields(key, TRUE);
        }
    }
}

// The session's own table of pieces (a temporary table: no other
// connection sees it, and it goes with the connection).
static const char kPieceTable[] = "pg_temp.vexo_lb_pieces";

void CRecordset::SendLongBinaryInPieces(int nField) {
    CFieldInfo& f = m_fields[static_cast<size_t>(nField)];
    const CLongBinary& value = *static_cast<const CLongBinary*>(f.pv);
    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetUpdateOptions(h);
    // Without the right to a temporary table, or in a read-only
    // transaction, the value goes whole, as a parameter (asked first: a
    // failing statement would spoil an open transaction).
    static const char kAllowed[] =
        "SELECT CASE WHEN has_database_privilege(current_database(), 'TEMP') AND "
        "current_setting('transaction_read_only') = 'off' THEN 1 ELSE 0 END";
    SQLINTEGER allowed = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kAllowed)), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(h);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(h, 1, SQL_C_SLONG, &allowed, 0, &ind);
    SQLFreeStmt(h, SQL_CLOSE);
    if (!SQL_SUCCEEDED(rc) || allowed != 1) return;
    CString clear;
    clear.Format("DELETE FROM %s WHERE f = %d", kPieceTable, nField);
    m_pDatabase->ExecuteSQL("CREATE TEMPORARY TABLE IF NOT EXISTS vexo_lb_pieces (f INTEGER, n INTEGER, b BYTEA)");
    m_pDatabase->ExecuteSQL(clear);
    CString sql;
    sql.Format("INSERT INTO %s (f, n, b) VALUES (%d, ?, ?)", kPieceTable, nField);
    rc = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS);
    if (!Check(rc)) ThrowDBException(rc, h);
    const size_t piece = static_cast<size_t>(GetLBFetchSize(0));
    const size_t total = value.m_dwDataLength;
    if (::GlobalSize(value.m_hData) < total) AfxThrowMemoryException();
    const unsigned char* p = static_cast<const unsigned char*>(::GlobalLock(value.m_hData));
    if (p == nullptr) AfxThrowMemoryException();
    f.hLocked = value.m_hData;
    // The piece number is bound once: the driver reads n anew at each
    // execution (closing the cursor keeps the bindings).
    SQLINTEGER n = 0;
    SQLLEN nInd = 0, bInd = 0;
    rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nInd);
    if (!Check(rc)) ThrowDBException(rc, h);
    for (size_t off = 0; off < total; off += piece, ++n) {
        size_t len = std::min(piece, total - off);
        bInd = static_cast<SQLLEN>(len);
        rc = SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, len, 0,
                              const_cast<unsigned char*>(p + off), bInd, &bInd);
        if (Check(rc)) rc = SQLExecute(h);
        if (!Check(rc)) ThrowDBException(rc, h);
        SQLFreeStmt(h, SQL_CLOSE);
    }
    f.strValueSQL.Format("(SELECT string_agg(b, ''::bytea ORDER BY n) FROM %s WHERE f = %d)", kPieceTable, nField);
}

void CRecordset::EndWriteOfFields() {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        CFieldInfo& f = m_fields[i];
        if (f.hLocked != nullptr) ::GlobalUnlock(f.hLocked);
        f.hLocked = nullptr;
        if (f.strValueSQL.IsEmpty()) continue;
        f.strValueSQL.Empty();
        CString clear;
        clear.Format("DELETE FROM %s WHERE f = %d", kPieceTable, static_cast<int>(i));
        try {
            m_pDatabase->ExecuteSQL(clear);
        } catch (CException* e) {
            e->Delete();  // removed before the next use
        }
    }
}

void CRecordset::Delete() {
    if (!m_bOpen) ThrowOwn(AFX_SQL_ERROR);
    if (!m_bUpdatable || m_bStatic) ThrowOwn(AFX_SQL_ERROR_RECORDSET_READONLY);
    if (m_nEditMode != noMode) ThrowOwn(AFX_SQL_ERROR_ILLEGAL_MODE);
    if (!HasCurrentRecord()) ThrowOwn(AFX_SQL_ERROR_NO_CURRENT_RECORD);
    HSTMT h = m_pDatabase->AllocStatement();
    StmtGuard guard(h);
    OnSetUpdateOptions(h);
    std::vector<SQLLEN> inds;
    BindKey(h, m_keys[static_cast<size_t>(m_lCurrentRecord)], 1, inds);
    DropReadAhead();
    CString sql = "DELETE FROM " + m_strTableName + " WHERE " + KeyWhere();
    ExecuteWrite(h, sql);
    SQLLEN rows = 0;
    SQLRowCount(h, &rows);
    if (rows == 0) ThrowOwn(AFX_SQL_ERROR_NO_ROWS_AFFECTED);
    m_keys[static_cast<size_t>(m_lCurrentRecord)].bDeleted = TRUE;
    m_bDeleted = TRUE;
}
