// The writing side of the transfer archive on CExtRecordset: the table
// record, its delete statement, and the version, date and key checks that
// the rows' loading side uses.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "afx/afxtime.h"
#include "afx/file.h"
#include "db/archivehelpers.h"
#include "db/dbutil.h"
#include "db/deletestatement.h"
#include "db/dirsurveyset.h"
#include "db/extrecordset.h"
#include "db/numerictext.h"
#include "db/percentset.h"
#include "db/transferloader.h"
#include "ui/afxwin.h"

namespace {

// The table name as a record carries it: the one table of a longer name
// under its full name, then without an owner prefix.
CString RecordTableName(CString strName) {
    if (strName.CompareNoCase("HV_LITH_CARB_TEX") == 0) strName = "HV_LITH_CARB_TEXTURE";
    int dot = strName.Find('.');
    if (dot >= 0) strName = strName.Mid(dot + 1);
    return strName;
}

// "DELETE FROM <name>", with " WHERE <filter>" when there is a filter.
CString DeleteWithFilter(const CString& strName, const CString& strFilter) {
    CString sql = "DELETE FROM " + strName;
    if (!strFilter.IsEmpty()) sql += " WHERE " + strFilter;
    return sql;
}

void ShowWarning(LPCSTR lpszText) { TaskModalMessageBox(nullptr, lpszText, "", MB_OK | MB_ICONWARNING); }

// A database error while a delete statement was built: shown, and noted so
// that the statement, cut short, is not written.
void ReportStatementError(CDBException* e, BOOL& bFailed) {
    bFailed = TRUE;
    TaskModalMessageBox(nullptr, e->m_strError, "", MB_OK);
    e->Delete();
}

// Takes everything from nStart on off the archive's file again: what is
// still buffered is dropped with it.
void DiscardFrom(CArchive& ar, ULONGLONG nStart) {
    try {
        ar.Flush();
    } catch (CException* e) {
        e->Delete();
    }
    CFile* pFile = ar.GetFile();
    if (pFile == nullptr) return;
    try {
        pFile->SetLength(nStart);
        pFile->Seek(static_cast<LONGLONG>(nStart), CFile::begin);
    } catch (CException* e) {
        e->Delete();
    }
}

// One dotted component as "%d" reads it: blanks, a sign and digits; a value
// beyond int ends at its limit. 0 when it does not start with a number.
int ReadComponent(const CString& strText) {
    const char* p = strText.GetString();
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

// ---------------------------------------------------------------------------
// Delete statements

CString CExtRecordset::BuildDeleteSQL() {
    CString name = m_strTableName;
    if (name.Find("DIGITAL_") >= 0) return BuildDeleteFromFilter();
    if (name.CompareNoCase("HV_ANNOTATION") == 0) name = "HV_RTF_ANNOTATION";
    if (name.CompareNoCase("HV_RTF_ANNOTATION") == 0) return DeleteWithFilter(name, m_strFilter);
    if (name.CompareNoCase("HV_DIRECTIONAL_SURVEY") == 0) return BuildSurveyDeleteSQL();
    if (name.CompareNoCase("HV_DIRECTIONAL_SURVEY_POINT") == 0)
        return "DELETE FROM " + name + "  WHERE UWI = " + SqlQuote(m_strDeleteUWI);
    if (name.CompareNoCase("HV_PERCENT_LAYER") == 0) return BuildPercentDeleteSQL();
    if (name.CompareNoCase("HV_PERCENT_FILL") == 0)
        return "DELETE FROM " + name + "  WHERE LOG_ID = " + SqlQuote(m_strDeleteLogID);
    name = RecordTableName(name);
    if (name.CompareNoCase("HV_CHOICE_LIST") == 0 || name.CompareNoCase("HV_SYMBOL") == 0 ||
        name.CompareNoCase("HV_SYMBOL_REFERENCE") == 0)
        return GetRetainMarker();
    return DeleteWithFilter(name, m_strFilter);
}

CString CExtRecordset::BuildDeleteFromFilter() {
    CString name = m_strTableName;
    int dot = name.Find('.');
    if (dot >= 0) name = name.Mid(dot + 1);
    return DeleteWithFilter(name, m_strFilter);
}

CString CExtRecordset::GetRetainMarker() { return kTransferRetainMarker; }

CString CExtRecordset::BuildSurveyDeleteSQL() {
    if (m_strDeleteUWI.IsEmpty()) return CString();
    CString sql;
    CDirSurveySet surveys(m_pDatabase);
    try {
        surveys.m_strFilter = "UWI = " + SqlQuote(m_strDeleteUWI);
        surveys.Open(CRecordset::snapshot, nullptr, CRecordset::none);
        if (surveys.IsEOF()) {
            sql = "DELETE FROM " + m_strTableName + "  WHERE UWI = ''";
        } else {
            // Every survey of the well is listed: a statement that named only
            // some of them would leave the others to be loaded twice.
            sql = "DELETE FROM " + m_strTableName + "  WHERE UWI = " + SqlQuote(m_strDeleteUWI) + " AND ((";
            for (BOOL bFirst = TRUE; !surveys.IsEOF(); bFirst = FALSE) {
                if (!bFirst) sql += " OR (";
                sql += "ID = " + SqlQuote(surveys.m_ID) + ")";
                surveys.MoveNext();
            }
            sql += ")";
        }
        surveys.Close();
    } catch (CDBException* e) {
        ReportStatementError(e, m_bDeleteSQLFailed);
    }
    return sql;
}

CString CExtRecordset::BuildPercentDeleteSQL() {
    if (m_strDeleteUWI.IsEmpty()) return CString();
    CString sql;
    CPercentSet percents(m_pDatabase);
    try {
        percents.m_strFilter = "UWI = " + SqlQuote(m_strDeleteUWI);
        percents.Open(CRecordset::snapshot, nullptr, CRecordset::none);
        if (percents.IsEOF())
            sql = "DELETE FROM " + m_strTableName + "  WHERE UWI = ''";
        else
            sql = "DELETE FROM " + m_strTableName + "  WHERE UWI = " + SqlQuote(m_strDeleteUWI);
        percents.Close();
    } catch (CDBException* e) {
        ReportStatementError(e, m_bDeleteSQLFailed);
    }
    return sql;
}

// ---------------------------------------------------------------------------
// The table record

BOOL CExtRecordset::ExportTable(CArchive& ar, BOOL bInsert, CWnd* pStatusWnd) {
    if (pStatusWnd != nullptr) pStatusWnd->SetWindowText("");
    if (ar.IsLoading()) return FALSE;
    CFile* pFile = ar.GetFile();
    if (pFile == nullptr) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // Where this call's bytes begin, so that a failure can take them off.
    ar.Flush();
    const ULONGLONG nStart = pFile->GetPosition();
    BOOL bWriting = FALSE;
    try {
        Open(CRecordset::snapshot, nullptr, CRecordset::none);

        // Count without fetching the samples of curve rows.
        m_bFetchLongBinary = FALSE;
        long nRows = 0;
        while (!IsEOF()) {
            ++nRows;
            MoveNext();
        }
        m_bFetchLongBinary = TRUE;

        CString strTable = RecordTableName(m_strTableName);
        if (!IsTransferTable(strTable)) {
            Close();
            ShowWarning("The rows of " + strTable + " have no form in a transfer archive; nothing was written.");
            return FALSE;
        }
        CString strDelete = kTransferDeleteMarker;
        if (bInsert) {
            m_bDeleteSQLFailed = FALSE;
            strDelete = BuildDeleteSQL();
            if (m_bDeleteSQLFailed) {
                Close();
                return FALSE;
            }
            // Every statement an archive carries must be one that its loading
            // side accepts.
            CString strRebuilt, strWhy;
            std::vector<CString> columns;
            for (const CFieldInfo& f : Fields()) columns.push_back(f.strName);
            if (!strDelete.IsEmpty() && strDelete != kTransferRetainMarker &&
                !RebuildDeleteStatement(strDelete, strTable, columns, strRebuilt, strWhy)) {
                Close();
                ShowWarning("The filter of " + strTable + " cannot be carried by a transfer archive (" + strWhy +
                            "); nothing was written.\n\n" + strDelete);
                return FALSE;
            }
        }

        bWriting = TRUE;
        if (nStart == 0) ar << CString(kTransferVersionTag) << CString(kTransferRowVersion);
        if (nRows > 0) MoveFirst();
        long nDone = 0;
        do {
            WORD nCount = static_cast<WORD>(std::min(nRows - nDone, kTransferMaxRecordRows));
            // Only the first record of a table deletes: the later ones must
            // keep what the earlier ones loaded.
            CString strItem = nDone == 0 ? strDelete : (bInsert ? CString() : CString(kTransferDeleteMarker));
            ar << CString(kTransferTableTag) << strTable << strItem
               << CString(bInsert ? kTransferInsertMode : kTransferUpdateMode) << nCount;
            for (WORD i = 0; i < nCount; ++i) {
                if (IsEOF()) {
                    DiscardFrom(ar, nStart);
                    Close();
                    ShowWarning("The rows of " + strTable + " changed while they were written; nothing was written.");
                    return FALSE;
                }
                ++nDone;
                if (pStatusWnd != nullptr)
                    pStatusWnd->SetWindowText("Record [" + CNumericText(static_cast<double>(nDone), 0).m_strText + "]...");
                Serialize(ar);
                MoveNext();
            }
        } while (nDone < nRows);
        Close();
        return TRUE;
    } catch (CDBException* e) {
        if (bWriting) DiscardFrom(ar, nStart);
        ShowWarning(e->m_strError);
        e->Delete();
        return FALSE;
    } catch (CException*) {
        if (bWriting) DiscardFrom(ar, nStart);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Versions, dates and keys

void CExtRecordset::ParseVersion(int& nMajor, int& nMinor, int& nRelease, int& nBuild, const CString* pVersion) {
    CString rest = pVersion != nullptr ? *pVersion : m_strDatabaseVersion;
    int* results[4] = {&nMajor, &nMinor, &nRelease, &nBuild};
    for (int* r : results) *r = 0;
    for (int i = 0; i < 3; ++i) {
        CString part;
        int dot = rest.Find('.');
        if (dot >= 0) {
            part = rest.Left(dot);
            rest = rest.Mid(dot + 1);
        } else {
            part = rest;
            rest.Empty();
        }
        *results[i] = ReadComponent(part);
    }
    if (!rest.IsEmpty()) *results[3] = ReadComponent(rest);
}

BOOL CExtRecordset::CompareVersion(CString strVersion, CString strOperator) {
    if (strVersion.IsEmpty() || strOperator.IsEmpty() || m_strDatabaseVersion.IsEmpty()) return FALSE;
    int d[4], v[4];
    ParseVersion(d[0], d[1], d[2], d[3]);
    ParseVersion(v[0], v[1], v[2], v[3], &strVersion);
    // A one-digit minor number counts as tenths beside one of two digits.
    if (d[1] >= 10 && v[1] < 10) v[1] *= 10;
    if (strOperator == "=") return d[0] == v[0] && d[1] == v[1] && d[2] == v[2] && d[3] == v[3];
    if (strOperator == "<") return d[0] < v[0];
    if (strOperator == "<=")
        return d[0] < v[0] || (d[0] == v[0] && d[1] <= v[1] && d[2] <= v[2] && d[3] <= v[3]);
    if (strOperator == ">") {
        for (int i = 0; i < 4; ++i)
            if (d[i] != v[i]) return d[i] > v[i];
        return FALSE;
    }
    if (strOperator == ">=")
        return d[0] > v[0] || (d[0] == v[0] && d[1] > v[1]) ||
               (d[0] == v[0] && d[1] == v[1] && d[2] >= v[2] && d[3] >= v[3]);
    return FALSE;
}

BOOL CExtRecordset::ValidateTimestamp(TIMESTAMP_STRUCT* pts) {
    if (pts == nullptr) return FALSE;
    BOOL bValid = TRUE;
    int nLastYear = CTime::GetCurrentTime().GetYear() + 1;
    if (pts->year <= 1900 || pts->year > nLastYear) {
        pts->year = 1900;
        bValid = FALSE;
    }
    if (pts->day > 31) {
        pts->day = 1;
        bValid = FALSE;
    }
    if (pts->hour > 24) {
        pts->hour = 24;
        bValid = FALSE;
    }
    if (pts->minute > 59) {
        pts->minute = 59;
        bValid = FALSE;
    }
    // A date that no calendar has, or a time of day that no clock shows, is
    // no date either: a database would refuse it or store something else.
    // Hour 24 is kept: 24:00:00 ends the day, and the servers take it.
    if (pts->month < 1 || pts->month > 12)
        bValid = FALSE;
    else if (pts->day < 1 || pts->day > DaysInMonth(pts->year, pts->month))
        bValid = FALSE;
    if (pts->second > 59 || pts->fraction > 999999999u) bValid = FALSE;
    if (pts->hour == 24 && (pts->minute != 0 || pts->second != 0 || pts->fraction != 0)) bValid = FALSE;
    return bValid;
}

void CExtRecordset::SanitizeKey(CString& strKey, BOOL bFlag) {
    CString out;
    const std::string& s = strKey.str();
    for (size_t i = 0; i < s.size();) {
        // One character: a UTF-8 lead byte and its continuation bytes.
        size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        CString ch(s.substr(i, n));
        out += IsValidKeyText(ch, "Txt", bFlag, FALSE) ? ch : CString("-");
        i += n;
    }
    strKey = out;
}
