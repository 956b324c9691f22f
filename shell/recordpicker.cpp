#include "shell/recordpicker.h"

#include <algorithm>

#include "db/dbutil.h"
#include "shell/utilities.h"

// ---------------------------------------------------------------------------
// CRecordComboBox

CRecordComboBox::CRecordComboBox() { ResetPaging(); }

CRecordComboBox::~CRecordComboBox() = default;

BEGIN_MESSAGE_MAP(CRecordComboBox, CComboBox)
END_MESSAGE_MAP()

CRecordset* CRecordComboBox::GetRecordset() { return nullptr; }

CExtRecordset* CRecordComboBox::GetExtRecordset() { return nullptr; }

void CRecordComboBox::BuildFilter() {}

void CRecordComboBox::BuildSort() {}

void CRecordComboBox::FormatRow(CString&) {}

void CRecordComboBox::ResetPaging() {
    m_nRowsShown = 0;
    m_nPageSize = 0;
    m_bEmpty = TRUE;
    m_bFirstPage = TRUE;
    m_bAllOnOnePage = FALSE;
    m_nInitialMode = 0;
}

void CRecordComboBox::Query() {
    CalcPageSize();
    if (CRecordset* pSet = GetRecordset()) pSet->m_strFilter.Empty();
    BuildFilter();
    BuildSort();
    if (!Requery()) return;
    FillPage();
    if (m_nInitialMode == 3) ScrollPage(SB_BOTTOM);
}

void CRecordComboBox::RunQuery() {
    ResetPaging();
    CalcPageSize();
    BuildFilter();
    BuildSort();
    if (Requery()) FillPage();
}

void CRecordComboBox::CalcPageSize() {
    // As many items as fit in the list: the first takes h pixels, each
    // further one h + 1. The list answers -1 for the item height when it
    // cannot tell; a page is never less than one row.
    CRect rc(0, 0, 0, 0);
    GetDroppedControlRect(&rc);
    int h = GetItemHeight(0);
    if (h < 0) {
        m_nPageSize = 1;
        return;
    }
    m_nPageSize = std::max(1, (rc.Height() - h) / (h + 1) + 1);
}

BOOL CRecordComboBox::Requery() {
    CExtRecordset* pSet = GetExtRecordset();
    if (pSet == nullptr) {
        m_bEmpty = TRUE;
        return FALSE;
    }
    if (pSet->IsOpen()) pSet->Close();
    // The wait cursor shows while the rows are read and goes when the query
    // has ended, whichever way it ended.
    CWaitCursor wait;
    pSet->m_bSuppressOnMove = TRUE;
    try {
        pSet->Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    } catch (CDBException* e) {
        TaskModalMessageBox(nullptr, e->m_strError, "", MB_OK | MB_ICONWARNING);
        m_bEmpty = TRUE;
        throw;
    } catch (CException*) {
        m_bEmpty = TRUE;
        throw;
    }
    m_bEmpty = !pSet->IsOpen() || pSet->IsBOF() || pSet->IsEOF();
    return TRUE;
}

void CRecordComboBox::FillPage() {
    ResetContent();
    if (m_bEmpty) return;
    CRecordset* pSet = GetRecordset();
    if (pSet == nullptr) return;
    m_nRowsShown = 0;
    while (!pSet->IsEOF() && m_nRowsShown < m_nPageSize) {
        CString strRow;
        FormatRow(strRow);
        // Appended in the recordset's order; a row without text keeps its
        // place in the count.
        if (!strRow.IsEmpty()) InsertString(-1, strRow);
        pSet->MoveNext();
        ++m_nRowsShown;
    }
    if (m_bFirstPage && pSet->IsEOF()) m_bAllOnOnePage = TRUE;
    m_bFirstPage = FALSE;
    SetCurSel(-1);
}

void CRecordComboBox::ScrollPage(int nCode) {
    if (m_bEmpty || m_bAllOnOnePage) return;
    CRecordset* pSet = GetRecordset();
    if (pSet == nullptr) return;
    // The recordset stands right after the page shown.
    const long n = GetCount();
    const long P = m_nPageSize;
    switch (nCode) {
    case SB_LINEUP: pSet->Move(-(n + 1)); break;
    case SB_LINEDOWN:
        // On the last page the list stays as it is.
        if (pSet->IsEOF()) return;
        pSet->Move(1 - P);
        break;
    case SB_PAGEUP: pSet->Move(-2 * P); break;
    case SB_PAGEDOWN:
        if (pSet->IsEOF()) return;
        break;
    case SB_TOP: pSet->MoveFirst(); break;
    case SB_BOTTOM:
        if (pSet->IsEOF()) return;
        pSet->MoveLast();
        pSet->Move(1 - P);
        break;
    default: return;
    }
    if (pSet->IsBOF()) pSet->MoveFirst();
    FillPage();
}

BOOL CRecordComboBox::SelectCurrentRow() {
    if (m_bEmpty) return FALSE;
    int nSel = GetCurSel();
    if (nSel < 0) return FALSE;
    CRecordset* pSet = GetRecordset();
    if (pSet == nullptr) return FALSE;
    pSet->Move(nSel - m_nRowsShown);
    return TRUE;
}

// ---------------------------------------------------------------------------
// CRecWellBox

CRecWellBox::CRecWellBox() : m_setWell(nullptr) {}

CRecWellBox::~CRecWellBox() = default;

BEGIN_MESSAGE_MAP(CRecWellBox, CRecordComboBox)
END_MESSAGE_MAP()

CRecordset* CRecWellBox::GetRecordset() { return &m_setWell; }

CExtRecordset* CRecWellBox::GetExtRecordset() { return &m_setWell; }

void CRecWellBox::Query() { CRecordComboBox::Query(); }

void CRecWellBox::BuildFilter() {
    CString strText;
    GetWindowText(strText);
    // The text goes into the statement inside quotes, so it must hold none;
    // the filter then stays as it was.
    if (!CheckNoQuotes(strText, "Query Field", FALSE)) return;
    m_setWell.m_strFilter.Empty();
    if (!strText.IsEmpty()) m_setWell.m_strFilter = "WELL_NAME >= '" + strText + "'";
}

void CRecWellBox::BuildSort() { m_setWell.m_strSort = "WELL_NAME, UWI"; }

void CRecWellBox::FormatRow(CString& strRow) { strRow = m_setWell.m_WELL_NAME + "  [" + m_setWell.m_UWI + "]"; }
