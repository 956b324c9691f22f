/*
 * Implements the column steps of CTransferRow. When storing, each call writes its member. When
 * loading, it either reads the member or sets its default, so the order of calls in a table's
 * Serialize is the archive order. Text and numeric columns are also recorded by name, with a
 * pointer to their text, for FillColumnMap to copy into the set. The check methods and
 * FillColumnMap return at once when storing.
 */
#include "db/transferrow.h"

#include <cstring>

#include "db/dbutil.h"

CTransferRow::CTransferRow(CArchive& ar, CExtRecordset& set) : m_ar(ar), m_set(set), m_bLoading(ar.IsLoading()) {}

// If the set's version is 3.2, Since("3.3") is FALSE when loading, so a 3.3 column is not read and
// takes its default.
BOOL CTransferRow::Since(LPCSTR lpszVersion) { return !m_bLoading || m_set.CompareVersion(lpszVersion, ">="); }

CTransferRow& CTransferRow::Text(LPCSTR lpszName, CString& value, BOOL bInRow, LPCSTR lpszDefault) {
    if (!m_bLoading)
        ArchiveWriteText(m_ar, value);
    else if (bInRow)
        ArchiveReadText(m_ar, value);
    else
        value = lpszDefault;
    // Recorded whether read or defaulted. The pointer is into the set's member and is used only
    // while this row object lives.
    m_texts.push_back({lpszName, &value});
    return *this;
}

CTransferRow& CTransferRow::Numeric(LPCSTR lpszName, CNumericText& value, BOOL bInRow, LPCSTR lpszDefault) {
    if (!m_bLoading)
        ArchiveWriteText(m_ar, value);
    else if (bInRow)
        ArchiveReadText(m_ar, value);
    else
        value.SetText(lpszDefault);
    m_texts.push_back({lpszName, &value.m_strText});
    return *this;
}

// Dates and binaries are not recorded, so they never enter the column map.
CTransferRow& CTransferRow::Date(LPCSTR, TIMESTAMP_STRUCT& value) {
    if (m_bLoading)
        ArchiveReadTimestamp(m_ar, value);
    else
        ArchiveWriteTimestamp(m_ar, value);
    return *this;
}

CTransferRow& CTransferRow::Binary(LPCSTR, CLongBinary& value) {
    if (m_bLoading)
        ArchiveReadBinary(m_ar, value);
    else
        ArchiveWriteBinary(m_ar, value);
    return *this;
}

void CTransferRow::CheckKey(LPCSTR lpszLabel, CString& value) {
    if (!m_bLoading) return;
    // A key that the check refuses is rewritten in place by the set's SanitizeKey.
    if (!IsValidKeyText(value, lpszLabel, TRUE, FALSE)) m_set.SanitizeKey(value, TRUE);
}

void CTransferRow::CheckDate(TIMESTAMP_STRUCT& value) {
    if (!m_bLoading) return;
    if (!m_set.ValidateTimestamp(&value)) m_set.SetFieldNull(&value);
}

void CTransferRow::FillColumnMap(LPCSTR lpszMove, LPCSTR lpszAfter) {
    if (!m_bLoading) return;
    m_set.m_mapColumnValues.RemoveAll();
    for (const TextColumn& c : m_texts) m_set.m_mapColumnValues.SetAt(c.name, *c.text);
    // The map is rebuilt for every row, but the name list only while it is empty. Because the set
    // is reused across records, the first row loaded fixes the names.
    if (m_set.m_arrColumnNames.GetSize() != 0) return;
    for (const TextColumn& c : m_texts) {
        if (lpszMove != nullptr && std::strcmp(c.name, lpszMove) == 0) continue;
        m_set.m_arrColumnNames.Add(c.name);
        // With lpszMove DEPTH_OFFSET and lpszAfter FMT_HEADER_LINE_3, DEPTH_OFFSET is skipped at
        // its own place and added right after FMT_HEADER_LINE_3.
        if (lpszAfter != nullptr && std::strcmp(c.name, lpszAfter) == 0) m_set.m_arrColumnNames.Add(lpszMove);
    }
}
