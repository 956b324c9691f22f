/*
 * Loads a transfer archive into the database. Load checks the connection and the archive's opening
 * items, then calls LoadRecord once per table record until none follows. LoadRecord checks the
 * record header and gets the table's set from SetFor, which creates it once and keeps it in m_sets
 * for later records. It then stores the rows inside one transaction, calling DeleteSameKey for
 * UPDATE records. kTables maps each archive table name to a factory for its set. Each failure
 * writes m_strError before the exception passes on, and Load then drops every cached set.
 */
#include "db/transferloader.h"

#include <vector>

#include "db/archivehelpers.h"
#include "db/deletestatement.h"
#include "db/digitalcurvedigitset.h"
#include "db/digitalcurvescaleset.h"
#include "db/digitalcurveset.h"
#include "db/dirsurveypointset.h"
#include "db/dirsurveyset.h"
#include "db/loglayerset.h"
#include "db/logtrackset.h"
#include "db/percentset.h"
#include "db/projectset.h"
#include "db/wellset.h"
#include "db/workscheduleset.h"

namespace {

// One entry per transfer table: its canonical name and a factory that builds its set on a given
// connection.
struct TransferTable {
    const char* name;
    CExtRecordset* (*create)(CDatabase*);
};

// Factory stored in kTables; the caller owns the new set.
template <typename T>
CExtRecordset* Create(CDatabase* pDatabase) {
    return new T(pDatabase);
}

const TransferTable kTables[] = {
    {"HV_WELL", Create<CWellSet>},
    {"HV_DIGITAL_CURVE", Create<CDigitalCurveSet>},
    {"HV_DIGITAL_CURVE_SCALE", Create<CDigitalCurveScaleSet>},
    {"HV_DIRECTIONAL_SURVEY_POINT", Create<CDirSurveyPointSet>},
    {"HV_WORK_SCHEDULE", Create<CWorkScheduleSet>},
    {"HV_PROJECT", Create<CProjectSet>},
    {"HV_LOG_TRACK", Create<CLogTrackSet>},
    {"HV_LOG_LAYER", Create<CLogLayerSet>},
    {"HV_DIRECTIONAL_SURVEY", Create<CDirSurveySet>},
    {"HV_DIGITAL_CURVE_DIGIT", Create<CDigitalCurveDigitSet>},
    {"HV_PERCENT_LAYER", Create<CPercentSet>},
};

// A linear, case-insensitive search that returns null for an unknown table. On a match the entry's
// name is the canonical spelling, and LoadRecord uses it in place of the archive's.
const TransferTable* FindTable(const CString& strTable) {
    for (const TransferTable& t : kTables)
        if (strTable.CompareNoCase(t.name) == 0) return &t;
    return nullptr;
}

// A version as the writer's gates name them: one to four dotted numbers.
BOOL IsVersionText(const CString& strVersion) {
    const std::string& s = strVersion.str();
    int nParts = 1;
    size_t nDigits = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            ++nDigits;
        } else if (c == '.' && nDigits > 0 && nParts < 4) {
            ++nParts;
            nDigits = 0;
        } else {
            return FALSE;
        }
    }
    // nDigits counts only the part after the last dot, which must have 1 to 9 digits.
    return nDigits > 0 && nDigits <= 9;
}

// A text of the archive shown in a message: printable ASCII, at most 60
// characters.
CString Shown(const CString& strText) {
    CString out;
    // For a 70-character text, this shows the first 60 characters and then "...". Each byte
    // outside 0x20..0x7E, such as each byte of a UTF-8 multibyte character, shows as '?'.
    for (int i = 0; i < strText.GetLength() && i < 60; ++i) {
        unsigned char c = static_cast<unsigned char>(strText[i]);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (strText.GetLength() > 60) out += "...";
    return out;
}

// Every refusal raises the archive exception through ThrowTransferArchiveException. Being
// noreturn, it can stand in for a throw at each call.
[[noreturn]] void Refuse(int cause, const CString& strWhy) { ThrowTransferArchiveException(cause, strWhy); }

// DeleteSameKey uses this to decide whether a key value is written through SqlNumber or through
// SqlQuote.
BOOL IsNumericType(SQLSMALLINT t) {
    switch (t) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return TRUE;
    default: return FALSE;
    }
}

// Narrow and wide character types. TextsTooLong measures only columns of these types.
BOOL IsCharType(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

// Characters of a UTF-8 text: its bytes but the continuation bytes.
long CharacterCount(const CString& strText) {
    long n = 0;
    // "é" in UTF-8 is two bytes, and the second is a continuation byte (top bits 10), so it counts
    // as 1.
    for (char c : strText.str())
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The texts of the row in the set that are longer than their columns hold,
// as a sentence naming the table, each such column and the text's length;
// empty when there are none. A server refuses such a row with a message
// that names neither.
CString TextsTooLong(CExtRecordset& set, const CString& strTable) {
    CString out;
    for (const CFieldInfo& f : set.Fields()) {
        // Skips non-text fields, non-character SQL types, columns whose size is 0, and NULL
        // values.
        if (f.nKind != CFieldInfo::kindText || !IsCharType(f.nSqlType) || f.nColumnSize == 0) continue;
        if (f.nStatus & AFX_SQL_FIELD_FLAG_NULL) continue;
        long nLength = CharacterCount(*static_cast<const CString*>(f.pv));
        // A 12-character text in a column of size 10 adds one sentence naming the column, 12 and
        // 10.
        if (nLength <= static_cast<long>(f.nColumnSize)) continue;
        CString one;
        one.Format("The text for the column %s of %s is %ld characters long; the column holds %lu. ",
                   f.strName.GetString(), strTable.GetString(), nLength, static_cast<unsigned long>(f.nColumnSize));
        out += one;
    }
    return out;
}

}  // namespace

// The same case-insensitive lookup that LoadRecord uses for each record's table name.
BOOL IsTransferTable(const CString& strTable) { return FindTable(strTable) != nullptr; }

CTransferLoader::CTransferLoader(CDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CTransferLoader::~CTransferLoader() = default;

CExtRecordset& CTransferLoader::SetFor(const CString& strTable) {
    // The cache is keyed by the canonical table name that LoadRecord passes, so records spelling a
    // table in different case share one set.
    auto it = m_sets.find(strTable.str());
    if (it != m_sets.end()) return *it->second;
    // Only LoadRecord calls this, with a name FindTable has already accepted, so t is not null.
    const TransferTable* t = FindTable(strTable);
    std::unique_ptr<CExtRecordset> set(t->create(m_pDatabase));
    // The set only adds rows: it opens on none of the table's rows.
    set->m_strFilter = "1 = 0";
    // Opened without the readOnly option used by ReadWellLogIDs, so AddNew and Update can store
    // rows through it.
    set->Open(CRecordset::snapshot, nullptr, CRecordset::none);
    CExtRecordset& ref = *set;
    // The set stays open and cached until a load fails or the loader is destroyed, and later
    // records of the table reuse it.
    m_sets.emplace(strTable.str(), std::move(set));
    return ref;
}

void CTransferLoader::DeleteSameKey(CExtRecordset& set, const CString& strTable) {
    // The key columns come from the connection's table info rather than the set. A table without a
    // primary key cannot take UPDATE records.
    const CDatabase::TableInfo* info = m_pDatabase->GetTableInfo(strTable);
    if (info == nullptr || info->primaryKey.empty())
        Refuse(CArchiveException::badSchema, strTable + " has no primary key, so its rows cannot be replaced.");
    CString where;
    // One condition per key column, joined with AND. For a text UWI key plus a numeric SEQ_NO key,
    // the statement becomes DELETE FROM T WHERE UWI = SqlQuote(uwi) AND SEQ_NO = SqlNumber(seq).
    for (const CString& key : info->primaryKey) {
        const CFieldInfo* field = nullptr;
        // When several fields match the key name, the last one wins.
        for (const CFieldInfo& f : set.Fields())
            if (f.strName.CompareNoCase(key) == 0) field = &f;
        // The value is read through pv as a CString, so only text-kind fields can supply a key.
        if (field == nullptr || field->nKind != CFieldInfo::kindText)
            Refuse(CArchiveException::badSchema, "The key column " + key + " of " + strTable + " is not in its rows.");
        const CString& value = *static_cast<const CString*>(field->pv);
        BOOL bNumeric = FALSE;
        // The column type in the table info decides the quoting. A key missing from info->columns
        // is quoted as text.
        for (const CDatabase::ColumnInfo& c : info->columns)
            if (c.strName.CompareNoCase(key) == 0) bNumeric = IsNumericType(c.nSqlType);
        if (!where.IsEmpty()) where += " AND ";
        where += field->strName + " = " + (bNumeric ? SqlNumber(value) : SqlQuote(value));
    }
    // Runs inside LoadRecord's transaction, before the row's Update, so a rollback brings back the
    // deleted row too.
    m_pDatabase->ExecuteSQL("DELETE FROM " + strTable + " WHERE " + where);
}

int CTransferLoader::Load(CArchive& ar) {
    // Counters and message are reset for each call, so after a failure they describe only this
    // load.
    m_nRecordsLoaded = 0;
    m_nRowsLoaded = 0;
    m_strError.Empty();
    // Checked before anything is read and outside the try. The cached sets are kept, and this
    // message is the one left in m_strError.
    if (m_pDatabase == nullptr || !m_pDatabase->IsOpen() || !m_pDatabase->CanTransact()) {
        m_strError = "The database connection cannot load an archive in transactions of its own; nothing was loaded.";
        AfxThrowNotSupportedException();
    }
    int nRecord = 0;
    try {
        // An archive opened for storing is refused with writeOnly, naming its file.
        if (!ar.IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, ar.m_strFileName);
        // An empty archive loads nothing and needs no version.
        if (ArchiveBytesLeft(ar) == 0) return 0;
        // The version used when the archive has no version item; a version item read next replaces
        // it.
        CString strVersion = m_strDatabaseVersion;
        CString tag;
        ArchiveReadText(ar, tag);
        // The version item is optional. When present it must be a valid version, and an archive
        // that ends right after it loads nothing.
        if (tag == kTransferVersionTag) {
            ArchiveReadText(ar, strVersion);
            if (!IsVersionText(strVersion))
                Refuse(CArchiveException::badSchema, "The archive names no valid version (" + Shown(strVersion) + ").");
            if (ArchiveBytesLeft(ar) == 0) return 0;
            ArchiveReadText(ar, tag);
        }
        // Either way, the item now read must be the table tag, and LoadRecord reads from just
        // after it.
        if (tag != kTransferTableTag)
            Refuse(CArchiveException::badClass, "The file is no transfer archive: it does not begin with a table record.");
        // Checked after the tag, so a file that is no archive gets the badClass message first.
        if (strVersion.IsEmpty())
            Refuse(CArchiveException::badSchema,
                   "The archive does not say which database version wrote its rows, and none was given.");
        if (!IsVersionText(strVersion))
            Refuse(CArchiveException::badSchema, "The version given for the archive (" + Shown(strVersion) + ") is no version.");
        for (;;) {
            // nRecord counts from 1 and is raised before each record, so a failure names the
            // record being read. LoadRecord returns FALSE at the end of the archive.
            ++nRecord;
            if (!LoadRecord(ar, strVersion, nRecord)) break;
        }
    } catch (CException* e) {
        // The sets may hold rows that the rollback took back: start afresh.
        m_sets.clear();
        // A message already set by LoadRecord or the checks above is kept. Otherwise one is built
        // from the exception, prefixed with the record number once records have begun.
        if (m_strError.IsEmpty()) {
            CString where;
            if (nRecord > 0) where.Format("Table record %d: ", nRecord);
            m_strError = where + TransferErrorText(e);
        }
        throw;
    }
    // This counts records, not rows; rows are counted in m_nRowsLoaded.
    return m_nRecordsLoaded;
}

// The header is the table name, delete item and mode, then a WORD row count, so one record holds
// at most 65535 rows.
BOOL CTransferLoader::LoadRecord(CArchive& ar, const CString& strVersion, int nRecord) {
    CString strTable, strDelete, strMode;
    WORD nCount = 0;
    ArchiveReadText(ar, strTable);
    const TransferTable* table = FindTable(strTable);
    if (table == nullptr) Refuse(CArchiveException::badClass, "The archive holds rows of an unknown table, " + Shown(strTable) + ".");
    // From here on the canonical spelling is used, in messages, SQL and the set cache.
    strTable = table->name;
    ArchiveReadText(ar, strDelete);
    ArchiveReadText(ar, strMode);
    ar >> nCount;
    // Any mode other than the insert and update markers is refused before anything is stored.
    BOOL bInsert = strMode == kTransferInsertMode;
    if (!bInsert && strMode != kTransferUpdateMode)
        Refuse(CArchiveException::badSchema, "The record of " + strTable + " has no valid mode (" + Shown(strMode) + ").");

    CExtRecordset& set = SetFor(strTable);
    // Set on every record because the set is reused. Each row's Serialize reads it through Since
    // to decide which gated columns are in the archive.
    set.m_strDatabaseVersion = strVersion;
    // What the delete item does; see the header.
    CString strRun;
    if (bInsert) {
        // Only a statement other than empty or the retain marker is rebuilt, with the set's field
        // names as the columns it may name. Only the rebuilt strRun is ever executed.
        if (!strDelete.IsEmpty() && strDelete != kTransferRetainMarker) {
            std::vector<CString> columns;
            for (const CFieldInfo& f : set.Fields()) columns.push_back(f.strName);
            CString why;
            if (!RebuildDeleteStatement(strDelete, strTable, columns, strRun, why))
                Refuse(CArchiveException::genericException,
                       "The delete statement of " + strTable + " is not one this program writes (" + why + "): " +
                           Shown(strDelete));
        }
    } else if (strDelete != kTransferDeleteMarker) {
        // UPDATE records must carry exactly the DELETE marker. Their rows are then replaced one by
        // one through DeleteSameKey.
        Refuse(CArchiveException::genericException,
               "The record of " + strTable + " in the mode UPDATE carries " + Shown(strDelete) + " instead of DELETE.");
    }

    // This is outside the inner try, so no rollback runs. Load's catch keeps this message because
    // m_strError is already set.
    if (!m_pDatabase->BeginTrans()) {
        m_strError = "The database connection cannot load an archive in transactions of its own; nothing more was loaded.";
        AfxThrowNotSupportedException();
    }
    // The 1-based row being stored. 0 means no row is in progress, and the catch picks its message
    // from that.
    long nRow = 0;
    BOOL bMore = FALSE;
    try {
        // The rebuilt delete runs first, inside the same transaction as the inserts.
        if (!strRun.IsEmpty()) m_pDatabase->ExecuteSQL(strRun);
        for (nRow = 1; nRow <= nCount; ++nRow) {
            // The last well's UWI and name go into the set before the row is read and come back
            // after it. A well row updates them for later records, and curve rows are checked
            // against them.
            set.m_strLoadedUWI = m_strLoadedUWI;
            set.m_strLoadedWellName = m_strLoadedWellName;
            // AddNew gives a fresh row for Serialize to fill from the archive, then AfterSerialize
            // runs on the same row.
            set.AddNew();
            set.Serialize(ar);
            set.AfterSerialize(ar);
            m_strLoadedUWI = set.m_strLoadedUWI;
            m_strLoadedWellName = set.m_strLoadedWellName;
            // In UPDATE mode the key is taken from the row just read, so the old row with that key
            // is deleted only now, before Update inserts the new one.
            if (!bInsert) DeleteSameKey(set, strTable);
            if (!set.Update()) set.CancelUpdate();  // a row of nothing but NULLs stores nothing
        }
        // Reset so that failures after the last row carry no row number.
        nRow = 0;
        // The rows must end where the next record begins: a reader that took
        // a wrong version or a damaged count would read on into it.
        if (ArchiveBytesLeft(ar) != 0) {
            // Consumes the next record's tag so that Load's loop calls LoadRecord right after it;
            // at the end of the archive FALSE is returned instead.
            CString tag;
            ArchiveReadText(ar, tag);
            if (tag != kTransferTableTag)
                Refuse(CArchiveException::badSchema, "After its " + CString(std::to_string(nCount)) + " rows the record of " +
                                                         strTable + " is not followed by another table record.");
            bMore = TRUE;
        }
        // Committed only after the trailing tag is checked, so a record followed by anything else
        // is rolled back whole.
        m_pDatabase->CommitTrans();
    } catch (CException* e) {
        // A text too long for its column (SQLSTATE 22001), read before the
        // row is given up.
        CString strTooLong;
        // Only while a row is in progress and the state text holds 22001 are the fields measured,
        // before CancelUpdate discards them.
        if (nRow > 0 && e->IsKindOf(RUNTIME_CLASS(CDBException)) &&
            static_cast<CDBException*>(e)->m_strStateNativeOrigin.Find("State:22001") >= 0)
            strTooLong = TextsTooLong(set, strTable);
        // Leaves edit mode so the set can take another AddNew, even though Load clears the cache
        // afterwards.
        if (set.GetEditMode() != CRecordset::noMode) set.CancelUpdate();
        // A failing rollback is swallowed, so the original exception is the one that reaches the
        // caller.
        try {
            m_pDatabase->Rollback();
        } catch (CException* e2) {
            e2->Delete();
        }
        CString where;
        // A failure on row 5 of 12 in the second record, for HV_WELL, is prefixed "Table record 2
        // (HV_WELL), row 5 of 12: ".
        if (nRow > 0)
            where.Format("Table record %d (%s), row %ld of %u: ", nRecord, strTable.GetString(), nRow, nCount);
        else
            where.Format("Table record %d (%s): ", nRecord, strTable.GetString());
        m_strError = where + strTooLong + TransferErrorText(e);
        throw;
    }
    // Counters change only after a commit, so they count stored records and rows.
    ++m_nRecordsLoaded;
    m_nRowsLoaded += nCount;
    return bMore;
}
