// The database classes over the ODBC driver manager (unixODBC): a connection,
// a recordset with record field exchange, and the database exception.
//
// The recordset does not use the drivers' scrollable cursors or positioned
// updates. At open it reads the row keys of its query in order (the table's
// primary key, else the driver's row id), keeps its own position among them,
// and fetches one row by key at each move. Rows are written with generated,
// parameterised INSERT, UPDATE and DELETE statements keyed on that row key.
#pragma once
#include "afx/afx.h"
#include "odbc/sqlinc.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDatabase;
class CRecordset;
class CFieldExchange;

// Error codes of the database layer itself (the driver's errors carry the
// driver's return code instead).
#define AFX_SQL_ERROR 1000
#define AFX_SQL_ERROR_CONNECT_FAIL 1001
#define AFX_SQL_ERROR_RECORDSET_FORWARD_ONLY 1002
#define AFX_SQL_ERROR_EMPTY_COLUMN_LIST 1003
#define AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH 1004
#define AFX_SQL_ERROR_ILLEGAL_MODE 1005
#define AFX_SQL_ERROR_NO_ROWS_AFFECTED 1006
#define AFX_SQL_ERROR_NO_CURRENT_RECORD 1007
#define AFX_SQL_ERROR_NO_DATA_FOUND 1008
#define AFX_SQL_ERROR_RECORDSET_READONLY 1009
#define AFX_SQL_ERROR_MULTIPLE_ROWS_AFFECTED 1010
#define AFX_SQL_ERROR_ROW_KEY_UNKNOWN 1011
#define AFX_SQL_ERROR_INCORRECT_ROWSET_SIZE 1012

#define AFX_DB_USE_DEFAULT_TYPE (0xFFFFFFFF)

// Field status bits kept per bound column.
#define AFX_SQL_FIELD_FLAG_DIRTY 0x1
#define AFX_SQL_FIELD_FLAG_NULL 0x2

// Default size of the pieces in which long binary values are read and written.
#define AFX_LB_FETCH_SIZE (1024 * 1024)

class CDBException : public CException {
    DECLARE_DYNAMIC(CDBException)
public:
    explicit CDBException(RETCODE nRetCode = SQL_SUCCESS);
    ~CDBException() override = default;

    // Fills m_strError and m_strStateNativeOrigin from the diagnostics of the
    // statement (or, without one, of the connection).
    void BuildErrorString(CDatabase* pdb, HSTMT hstmt);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    RETCODE m_nRetCode;
    CString m_strError;
    CString m_strStateNativeOrigin;
};

// Raises a CDBException; for the layer's own codes the text is the layer's,
// for driver return codes it is the driver's diagnostics.
[[noreturn]] void AfxThrowDBException(RETCODE nRetCode, CDatabase* pdb, HSTMT hstmt);

// The process's ODBC environment, shared by every connection.
HENV AfxGetHENV();

// A text value as an SQL literal: enclosed in single quotes, with every single
// quote inside doubled. Every WHERE text built from values goes through it.
CString SqlQuote(LPCSTR lpszValue);
// A numeric value for a WHERE text: the text itself when it is a plain
// number literal, else quoted by SqlQuote so that it can never be read as
// SQL.
CString SqlNumber(LPCSTR lpszValue);

class CDatabase : public CObject {
    DECLARE_DYNAMIC(CDatabase)
public:
    enum { openExclusive = 0x0001, openReadOnly = 0x0002, useCursorLib = 0x0004, noOdbcDialog = 0x0008,
           forceOdbcDialog = 0x0010 };

    CDatabase();
    ~CDatabase() override;
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Connects to a data source. The connect text may begin with "ODBC;"; it
    // holds attributes and ends in "UID=" + user ID + ";PWD=" + password, both
    // as typed: the password runs to the end of the text and the user ID up
    // to ";PWD=", and neither can add an attribute. TRUE when connected; a
    // refused connection raises CDBException with the driver's text.
    virtual BOOL Open(LPCSTR lpszDSN, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, LPCSTR lpszConnect = "ODBC;",
                      BOOL bUseCursorLib = TRUE);
    // Connects with an ODBC connection string as it stands.
    virtual BOOL OpenEx(LPCSTR lpszConnectString, DWORD dwOptions = 0);
    virtual void Close();
    virtual void OnSetOptions(HSTMT hstmt);
    virtual void BindParameters(HSTMT hstmt);
    // Accepts SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA.
    virtual BOOL Check(RETCODE nRetCode) const;
    [[noreturn]] virtual void ThrowDBException(RETCODE nRetCode, HSTMT hstmt = SQL_NULL_HSTMT);

    BOOL IsOpen() const { return m_hdbc != SQL_NULL_HDBC; }
    BOOL CanUpdate() const { return m_bUpdatable; }
    BOOL CanTransact() const { return m_bTransactions; }
    void SetLoginTimeout(DWORD dwSeconds) { m_dwLoginTimeout = dwSeconds; }
    void SetQueryTimeout(DWORD dwSeconds) { m_dwQueryTimeout = dwSeconds; }
    CString GetDatabaseName() const;

    // Runs one statement; errors raise CDBException.
    void ExecuteSQL(LPCSTR lpszSQL);
    BOOL BeginTrans();
    BOOL CommitTrans();
    BOOL Rollback();

    HDBC m_hdbc = SQL_NULL_HDBC;

    // Which server the connection talks to; the recordsets pick the row
    // identity and a few statement forms by it.
    enum DbmsKind { dbmsOther, dbmsSQLite, dbmsPostgreSQL };
    DbmsKind GetDbmsKind() const { return m_nDbms; }

    // Column facts of one table, read once per connection.
    struct ColumnInfo {
        CString strName;
        SQLSMALLINT nSqlType = SQL_VARCHAR;
        SQLULEN nColumnSize = 0;
        SQLSMALLINT nDecimalDigits = 0;
        CString strTypeName;  // the type as the table declares it
    };
    struct TableInfo {
        CString strCatalogName;           // the name the catalog knows the table by
        std::vector<ColumnInfo> columns;  // every column of the table
        std::vector<CString> primaryKey;  // primary key columns in key order; empty when none
    };
    // NULL when the table is unknown to the catalog.
    const TableInfo* GetTableInfo(LPCSTR lpszTable);

    // Allocates a statement with the connection's options set; the caller
    // frees it with SQLFreeHandle.
    HSTMT AllocStatement();

protected:
    void Free();
    // Allocates the connection, lets fnConnect connect it and reads what the
    // layer needs to know of it; a refused connection raises CDBException.
    BOOL Connect(const std::function<SQLRETURN(HDBC)>& fnConnect, DWORD dwOptions);

    DWORD m_dwLoginTimeout = 15;
    DWORD m_dwQueryTimeout = 15;
    BOOL m_bUpdatable = FALSE;
    BOOL m_bTransactions = FALSE;
    BOOL m_bTransactionPending = FALSE;
    DbmsKind m_nDbms = dbmsOther;
    CString m_strDataSource;
    std::map<std::string, std::unique_ptr<TableInfo>> m_tableInfo;
};

// One bound column of a recordset, as the field exchange registers it.
struct CFieldValue {
    BOOL bNull = TRUE;
    std::string text;  // text value, or the bytes of a long binary value
    TIMESTAMP_STRUCT time{};
    DWORD dwLength = 0;     // long binary: data length
    uint64_t nHash = 0;     // long binary: digest of the data (dirty check)
    // Long binary: AddNew puts the current row's block aside here (the
    // member gets a fresh one) and CancelUpdate gives it back.
    BOOL bBlockSetAside = FALSE;
    HGLOBAL hData = nullptr;
};

struct CFieldInfo {
    enum Kind { kindText, kindDate, kindLongBinary };
    void* pv = nullptr;  // the member's address
    Kind nKind = kindText;
    CString strName;
    BYTE nStatus = 0;  // AFX_SQL_FIELD_FLAG_*
    int nMaxLength = 0;
    CFieldValue cache;  // the value saved by Edit and AddNew
    BOOL bCached = FALSE;
    // Column type in the table, for the parameters of writes.
    SQLSMALLINT nSqlType = SQL_VARCHAR;
    SQLULEN nColumnSize = 0;
    SQLSMALLINT nDecimalDigits = 0;
    // A text field of a numeric SQLite column: fetched in its stored form
    // (AfxStoredFormSQL), so that it holds exactly what the row holds.
    BOOL bStoredForm = FALSE;
    SQLLEN nInd = 0;  // parameter length indicator during a write
    TIMESTAMP_STRUCT timeParam{};  // a date's parameter value during a write
    double dParam = 0.0;           // a number's parameter value during a write
    // During a write: a long binary's block locked for its parameter, and
    // the SQL expression that stands for a value sent ahead in pieces (no
    // parameter then).
    HGLOBAL hLocked = nullptr;
    CString strValueSQL;
};

// The context of one pass over a recordset's columns.
class CFieldExchange {
public:
    enum RFX_Operation {
        Name,                 // registers the columns
        Fixup,                // copies the current result row into the members
        SetFieldNull,         // makes the members NULL (all, or the one at m_pvField)
        StoreField,           // saves the member values in the dirty-field cache
        LoadField,            // restores the member values from the cache
        MarkForAddNew,        // flags as dirty what differs from a NULL row
        MarkForUpdate,        // flags as dirty what differs from the cache
        BindFieldForUpdate,   // last chance to adjust the fields before a write
        BindParam,            // binds the dirty fields as parameters of a write
        PutData,              // sends the long binary value named by m_pvField
        SaveRow,              // copies the members into m_pRow (static sets)
        LoadRow               // copies m_pRow into the members (static sets)
    };
    enum FieldType { noFieldType = -1, outputColumn = 0, param = 1, inputParam = 1, outputParam = 4, inoutParam = 2 };

    CFieldExchange(UINT nOperation, CRecordset* prs, void* pvField = nullptr);

    void SetFieldType(UINT nFieldType) { m_nFieldType = nFieldType; }
    // Advances to the next column and returns its index (0-based), or -1 when
    // this exchange call does not take part (not an output column).
    int NextField();
    CFieldInfo& Field(int nField);
    BOOL IsTarget(int nField);

    UINT m_nOperation;
    CRecordset* m_prs;
    UINT m_nFieldType = noFieldType;
    void* m_pvField;
    HSTMT m_hstmt = SQL_NULL_HSTMT;
    int m_nFields = 0;  // columns seen so far in this pass
    // BindParam: the column list built and the parameter count.
    std::vector<int> m_boundFields;
    SQLUSMALLINT m_nParam = 0;
    // SaveRow and LoadRow; Fixup takes the row's values from it when it is
    // set, instead of from the statement.
    std::vector<CFieldValue>* m_pRow = nullptr;
    BOOL m_bMatched = FALSE;  // SetFieldNull / PutData: the target was found
    // Fixup: the result row holds the length of each long binary column,
    // and the value itself is read on demand (CRecordset::FetchLongBinary).
    BOOL m_bLongBinaryByLength = FALSE;
};

// Reads column nCol of the current result row of hstmt as the field kind
// needs it: a text whole, a date, or the length of a long binary (the
// column holds its length). Driver errors raise prs's CDBException.
void AfxReadFieldValue(CRecordset* prs, HSTMT hstmt, SQLUSMALLINT nCol, CFieldInfo::Kind nKind, CFieldValue& v);

// A double as the shortest number text that reads back as exactly that
// double, in printf's %g form: 15 significant digits, else 16, else 17.
// Infinities and NaN as printf writes them.
CString AfxExactNumberText(double d);

// An SQLite column in its stored form, as the driver alone does not give
// it: the driver writes a REAL as text of 15 digits, which does not always
// read back as the stored double. The expression selects "R" and the
// double with 21 significant digits for a REAL value, "T" and the value as
// stored (as text) for any other; NULL stays NULL.
CString AfxStoredFormSQL(const CString& strColumn);
// The text of a value selected by AfxStoredFormSQL, in place: a REAL
// becomes AfxExactNumberText of the double (an infinity keeps SQLite's
// text), anything else the text as stored. Sets bReal when it was a REAL
// and *pd (when given) to its double.
void AfxStoredFormText(std::string& text, BOOL* pbReal = nullptr, double* pd = nullptr);

// TRUE when the text is a number with a fraction or an exponent and
// nothing else ("-1.5", "2e-300"; not "42", " 1.5" or "1e999"), with its
// double in d. SQLite reads such a text into a REAL less exactly than the
// C library (below 1e-280 it may be one unit in the last place off), so a
// text field of a numeric SQLite column (bStoredForm) writes, and finds
// its row by, the double instead; integers go as text, which SQLite reads
// exactly and keeps whole in columns that hold integers.
BOOL AfxNumberTextValue(const std::string& text, double& d);

// A digest of a long binary value's data, by which the layer tells whether
// it changed.
uint64_t AfxLongBinaryDigest(const CLongBinary& value);

// Record field exchange for the column kinds of this system.
void RFX_Text(CFieldExchange* pFX, LPCSTR szName, CString& value, int nMaxLength = 255, int nColumnType = SQL_VARCHAR,
              short nScale = 0);
void RFX_Date(CFieldExchange* pFX, LPCSTR szName, TIMESTAMP_STRUCT& value);
void RFX_LongBinary(CFieldExchange* pFX, LPCSTR szName, CLongBinary& value);

class CRecordset : public CObject {
    DECLARE_DYNAMIC(CRecordset)
public:
    enum OpenType { dynaset, snapshot, forwardOnly, dynamic };
    enum OpenOptions {
        none = 0x0,
        readOnly = 0x0004,
        appendOnly = 0x0008,
        skipDeletedRecords = 0x0010,
        noDirtyFieldCheck = 0x0020,
        useBookmarks = 0x0100,
        useMultiRowFetch = 0x0200,
        executeDirect = 0x2000
    };
    enum EditMode { noMode, edit, addnew };

    explicit CRecordset(CDatabase* pDatabase = nullptr);
    ~CRecordset() override;
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    virtual BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCSTR lpszSQL = nullptr, DWORD dwOptions = none);
    virtual void Close();
    virtual void Move(long nRows, WORD wFetchType = SQL_FETCH_RELATIVE);
    virtual void SetRowsetSize(DWORD dwNewRowsetSize);
    virtual void CheckRowsetError(RETCODE nRetCode);
    virtual void AddNew();
    virtual void Edit();
    virtual BOOL Update();
    virtual void Delete();
    virtual BOOL Requery();
    virtual CString GetDefaultConnect();
    virtual CString GetDefaultSQL();
    virtual void OnSetOptions(HSTMT hstmt);
    virtual void OnSetUpdateOptions(HSTMT hstmt);
    virtual void DoFieldExchange(CFieldExchange* pFX);
    virtual void DoBulkFieldExchange(CFieldExchange* pFX);
    virtual BOOL Check(RETCODE nRetCode) const;
    virtual void SetRowsetCurrencyStatus(RETCODE nRetCode, WORD wFetchType, long nRows, DWORD dwRowsFetched);
    virtual void PreBindFields();
    [[noreturn]] virtual void ThrowDBException(RETCODE nRetCode, HSTMT hstmt = SQL_NULL_HSTMT);
    virtual int GetLBFetchSize(int nOldSize);
    virtual int GetLBReallocSize(int nOldSize);

    void MoveNext() { Move(1); }
    void MovePrev() { Move(-1); }
    void MoveFirst() { Move(1, SQL_FETCH_FIRST); }
    void MoveLast() { Move(1, SQL_FETCH_LAST); }
    // 1 is the first row, -1 the last.
    void SetAbsolutePosition(long nRows) { Move(nRows, SQL_FETCH_ABSOLUTE); }
    void CancelUpdate();

    BOOL IsOpen() const { return m_bOpen; }
    BOOL IsBOF() const { return m_bBOF; }
    BOOL IsEOF() const { return m_bEOF; }
    BOOL IsDeleted() const { return m_bDeleted; }
    BOOL CanAppend() const { return m_bAppendable; }
    BOOL CanUpdate() const { return m_bUpdatable; }
    BOOL CanScroll() const { return m_nOpenType != forwardOnly; }
    BOOL CanRestart() const { return TRUE; }
    BOOL CanTransact() const { return m_pDatabase && m_pDatabase->CanTransact(); }
    // Rows seen so far; all rows once the end has been reached.
    long GetRecordCount() const { return m_lRecordCount; }
    // Zero-based number of the current row; -1 when there is none.
    long GetAbsolutePosition() const;
    CString GetSQL() const { return m_strSQL; }
    CString GetTableName() const { return m_strTableName; }
    UINT GetEditMode() const { return m_nEditMode; }
    UINT GetOpenType() const { return m_nOpenType; }
    DWORD GetOpenOptions() const { return m_dwOptions; }

    // pv is the address of a member bound by the field exchange; NULL means
    // every field.
    void SetFieldNull(void* pv, BOOL bNull = TRUE);
    void SetFieldDirty(void* pv, BOOL bDirty = TRUE);
    BOOL IsFieldNull(void* pv);
    BOOL IsFieldDirty(void* pv);

    CDatabase* m_pDatabase;
    CString m_strFilter;
    CString m_strSort;
    UINT m_nFields = 0;
    UINT m_nParams = 0;
    HSTMT m_hstmt = SQL_NULL_HSTMT;  // the statement that fetches the current row
    CString m_strTableName;

    std::vector<CFieldInfo>& Fields() { return m_fields; }
    int FindField(const void* pv) const;

    // The text of a field bound to a numeric column (the member itself, or
    // the text that leads a member that binds by its text) as the number of
    // a WHERE text that selects the current row. A column of the row key
    // whose field still holds the text it was fetched with gives the value
    // the row holds, written so that it reads back as exactly that double (a
    // driver may give a rounded text: SQLite's has 15 digits); anything else
    // gives SqlNumber of the text.
    CString SqlKeyNumber(const CString& strField) const;

    // Reads the long binary column of field nField of the current row, of
    // nLength bytes, into value: in pieces by separate queries, so that the
    // driver never holds the whole value as text at once.
    void FetchLongBinary(int nField, CLongBinary& value, SQLLEN nLength);

protected:
    // Opens the set over the result of a statement that the caller runs on
    // the handle given (a catalog function, or a query of its own); the rows
    // are read at once and the set is read-only.
    BOOL OpenStatic(UINT nOpenType, DWORD dwOptions, const std::function<RETCODE(HSTMT)>& fnExecute,
                    LPCSTR lpszDescription);

    // The pieces of Update, for classes that order them differently.
    BOOL IsMultiRowFetch() const { return (m_dwOptions & useMultiRowFetch) != 0; }
    BOOL HasCurrentRecord() const;
    // Finds the dirty fields; FALSE when there are none.
    BOOL MarkDirtyFields();
    // Writes the row (INSERT in add-new mode, UPDATE in edit mode).
    void WriteRow();
    // Leaves the edit mode after a successful write.
    void EndUpdate(BOOL bRestoreAfterAddNew);

    void RunExchange(UINT nOperation, void* pvField = nullptr, HSTMT hstmt = SQL_NULL_HSTMT);
    void ClearFieldStatus(BYTE nMask);
    // Frees the long binary blocks that AddNew put aside and that are no
    // longer given back.
    void ReleaseSetAsideBlocks();

    UINT m_nOpenType = snapshot;
    DWORD m_dwOptions = none;
    UINT m_nEditMode = noMode;
    BOOL m_bOpen = FALSE;
    BOOL m_bBOF = TRUE;
    BOOL m_bEOF = TRUE;
    BOOL m_bDeleted = FALSE;
    BOOL m_bAppendable = FALSE;
    BOOL m_bUpdatable = FALSE;
    long m_lRecordCount = 0;
    long m_lCurrentRecord = -1;
    CString m_strSQL;

private:
    enum KeyMode { keyNone, keyPrimary, keyRowId, keyCtid };
    struct KeyValue {
        BOOL bNull = FALSE;
        BOOL bText = FALSE;  // bound as text (else as n or d by the key type)
        int64_t n = 0;
        double d = 0.0;
        std::string text;
    };
    // keyStored: an SQLite column that is not a text column, read with its
    // storage class (KeySelectList) and bound as a double or as text.
    enum KeyType { keyInt, keyDouble, keyText, keyStored };
    struct RowKey {
        std::vector<KeyValue> values;
        BOOL bDeleted = FALSE;
    };

    void OpenKeyed(LPCSTR lpszTable);
    void OpenStaticQuery(const CString& strBase, UINT nOpenType, DWORD dwOptions);
    void ReadKeys();
    void FetchCurrent();
    void FetchStatic();
    void SetAllNull();
    void BindKey(HSTMT hstmt, const RowKey& key, SQLUSMALLINT nFirstParam, std::vector<SQLLEN>& inds);
    CString KeyWhere() const;
    CString KeySelectList() const;
    void ReadKeyRow(HSTMT hstmt, RowKey& key, SQLUSMALLINT nFirstCol = 1);
    // Reading ahead during a forward pass: the rows after the current one
    // are fetched by one query per block of keys and taken when moved onto.
    BOOL TakeReadAhead(long nRow);
    void ReadAhead(long nFrom, size_t nRows);
    void DropReadAhead();
    HSTMT BlockStatement(size_t nKeys);
    HSTMT PrepareBlockStatement(size_t nKeys, const CString& sql);
    std::string KeyString(const RowKey& key) const;
    // Sets the key's values from the key fields' members: all of them (a
    // new row), or only those of the fields just written (bWrittenOnly).
    void UpdateKeyFromFields(RowKey& key, BOOL bWrittenOnly);
    void ExecuteWrite(HSTMT hstmt, LPCSTR lpszSQL);
    void ReloadLongBinary(int nField);
    void SendLongBinaryInPieces(int nField);
    void EndWriteOfFields();
    long NextLive(long nFrom, int nStep) const;
    void PositionOnFirstRow();
    void ReleaseStatements();
    void ThrowOwn(RETCODE nCode);
    // Notes the texts of the key fields as the current row's fetch left them.
    void NoteKeyFieldTexts();

    std::vector<CFieldInfo> m_fields;
    KeyMode m_nKeyMode = keyNone;
    std::vector<CString> m_keyColumns;
    std::vector<KeyType> m_keyTypes;
    std::vector<SQLSMALLINT> m_keySqlTypes;
    std::vector<int> m_keyFields;  // bound field of each key column, or -1
    // The key fields' texts as fetched for row m_nKeyTextsRow (-1: none).
    std::vector<std::string> m_keyFieldTexts;
    long m_nKeyTextsRow = -1;
    std::vector<RowKey> m_keys;
    std::vector<std::vector<CFieldValue>> m_staticRows;
    BOOL m_bStatic = FALSE;
    BOOL m_bStaticQuery = FALSE;
    CString m_strStaticBase;
    std::function<RETCODE(HSTMT)> m_fnStatic;
    BOOL m_bLongBinaryByLength = FALSE;
    BOOL m_bEOFSeen = FALSE;
    BOOL m_bRecordsetDb = FALSE;
    CString m_strFetchSQL;
    CString m_strFetchColumns;
    long m_nReadAheadFirst = 0;
    std::vector<std::vector<CFieldValue>> m_readAhead;  // empty: not read, or taken
    long m_nLastFetched = -1;
    int m_nForwardRun = 0;
    std::map<size_t, HSTMT> m_blockStmts;  // prepared block queries by number of keys
    CString m_strKeySQL;
    CString m_strColumns;
};
