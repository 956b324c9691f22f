// One row of a table set in the transfer archive, column by column in the
// archive order of the table. Storing writes every column. Loading reads
// the columns that the writing database had: a column behind a schema gate
// is read only when the gate is open, and otherwise takes its default. The
// row remembers the text columns it met, for the column map that three of
// the tables keep.
#pragma once
#include <vector>

#include "db/archivehelpers.h"
#include "db/extrecordset.h"

class CTransferRow {
public:
    CTransferRow(CArchive& ar, CExtRecordset& set);

    BOOL IsLoading() const { return m_bLoading; }
    CArchive& Archive() { return m_ar; }

    // TRUE when the columns that came with schema version lpszVersion are in
    // the row: always when storing; when loading, when the writing database
    // (the set's m_strDatabaseVersion) is at least that version.
    BOOL Since(LPCSTR lpszVersion);

    // One column each. With bInRow FALSE (loading only) nothing is read and
    // the member takes lpszDefault.
    CTransferRow& Text(LPCSTR lpszName, CString& value, BOOL bInRow = TRUE, LPCSTR lpszDefault = "");
    CTransferRow& Numeric(LPCSTR lpszName, CNumericText& value, BOOL bInRow = TRUE, LPCSTR lpszDefault = "");
    CTransferRow& Date(LPCSTR lpszName, TIMESTAMP_STRUCT& value);
    CTransferRow& Binary(LPCSTR lpszName, CLongBinary& value);

    // Loading: the key check of a key column; a text that the check refuses
    // goes through the set's SanitizeKey.
    void CheckKey(LPCSTR lpszLabel, CString& value);
    // Loading: a date that is not a real date and time becomes NULL.
    void CheckDate(TIMESTAMP_STRUCT& value);
    // Loading: the set's column map gets every text column of the row with
    // its text as it now stands; the set's column-name list, while empty,
    // gets their names in archive order, lpszMove (when given) placed right
    // after lpszAfter.
    void FillColumnMap(LPCSTR lpszMove = nullptr, LPCSTR lpszAfter = nullptr);

private:
    struct TextColumn {
        LPCSTR name;
        const CString* text;
    };

    CArchive& m_ar;
    CExtRecordset& m_set;
    BOOL m_bLoading;
    std::vector<TextColumn> m_texts;
};

// Loading under "ORACLE": curve and curve-scale rows take the UWI of the
// well loaded last (the set's m_strLoadedUWI). A row of another well (its
// UWI without trailing blanks differs) is refused with an archive exception
// rather than moved to that well.
void CheckLoadedWell(const CExtRecordset& set, const CString& strRowUWI, LPCSTR lpszTable);
