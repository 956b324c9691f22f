// The curve row in the transfer archive. How a curve's samples travel
// depends on the kind of database server (m_strDatabaseServer):
//   "SYBASE"   the samples live in the chunk table HV_DIGITAL_CURVE_DIGIT,
//              chunks of at most 30000 bytes numbered by SEQ_NO; the archive
//              carries them joined, and loading writes the chunk rows anew
//              and leaves DIGITS NULL;
//   "ORACLE"   as "MICROSOFT JET", but loaded curve IDs are upper-cased and
//              made unique within the load, and the rows go to the well
//              loaded last;
//   any other  as "MICROSOFT JET": the samples travel as DIGITS.
#include <algorithm>
#include <cstring>

#include "db/dbutil.h"
#include "db/digitalcurvedigitset.h"
#include "db/digitalcurveset.h"
#include "db/transferrow.h"

namespace {

constexpr DWORD kChunkBytes = 30000;
// The width of the curve ID column, in characters.
constexpr int kCurveIDWidth = 255;

int CharacterCount(const CString& s) {
    int n = 0;
    for (char c : s.str())
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Appends nBytes from p to the blob, growing its block (new bytes zeroed).
void AppendBytes(CXYBinary& blob, const BYTE* p, DWORD nBytes) {
    DWORD nOld = blob.m_dwDataLength;
    if (blob.m_hData == nullptr) {
        blob.m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nBytes);
        nOld = 0;
    } else {
        HGLOBAL h = ::GlobalReAlloc(blob.m_hData, static_cast<size_t>(nOld) + nBytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (h == nullptr) AfxThrowMemoryException();
        blob.m_hData = h;
    }
    if (blob.m_hData == nullptr) AfxThrowMemoryException();
    BYTE* dst = static_cast<BYTE*>(::GlobalLock(blob.m_hData));
    if (dst == nullptr) AfxThrowMemoryException();
    std::memcpy(dst + nOld, p, nBytes);
    ::GlobalUnlock(blob.m_hData);
    blob.m_dwDataLength = nOld + nBytes;
}

// Runs f; a database error is shown in a message box and gives FALSE.
template <typename F>
BOOL WithErrorBox(F f) {
    try {
        f();
    } catch (CDBException* e) {
        TaskModalMessageBox(nullptr, e->m_strError, "", MB_OK | MB_ICONERROR);
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void CheckLoadedWell(const CExtRecordset& set, const CString& strRowUWI, LPCSTR lpszTable) {
    CString uwi = strRowUWI;
    uwi.TrimRight();
    if (uwi != set.m_strLoadedUWI)
        ThrowTransferArchiveException(CArchiveException::badSchema,
                                      CString("A row of ") + lpszTable + " belongs to the well " + uwi +
                                          ", not to the well loaded before it (" + set.m_strLoadedUWI + ").");
}

void CDigitalCurveSet::Serialize(CArchive& ar) {
    const BOOL bSybase = m_strDatabaseServer == "SYBASE";
    CTransferRow row(ar, *this);
    if (!row.IsLoading()) {
        // A curve whose samples are not in the chunk table (every curve the
        // import writes) carries its DIGITS; a failed read of the chunks
        // fails the row instead of carrying part of the samples.
        BOOL bChunks = bSybase && ReadChunks() > 0;
        row.Text("UWI", m_UWI)
            .Text("ID", m_ID)
            .Text("UNITS", m_UNITS)
            .Text("DEPTH_UNITS", m_DEPTH_UNITS)
            .Numeric("NULL_VALUE", m_NULL_VALUE)
            .Text("REMARK", m_REMARK)
            .Binary("DIGITS", bChunks ? m_chunkDigits : m_DIGITS);
        return;
    }
    row.Text("UWI", m_UWI)
        .Text("ID", m_ID)
        .Text("UNITS", m_UNITS)
        .Text("DEPTH_UNITS", m_DEPTH_UNITS)
        .Numeric("NULL_VALUE", m_NULL_VALUE)
        .Text("REMARK", m_REMARK);
    if (bSybase) {
        row.Binary("DIGITS", m_chunkDigits);
        m_strChunkUWI = m_UWI;
        m_strChunkCurveID = m_ID;
        SetFieldNull(&m_DIGITS);
        SetFieldDirty(&m_DIGITS);
        return;
    }
    row.Binary("DIGITS", m_DIGITS);
    if (m_strDatabaseServer == "ORACLE") {
        // Each ID that was loaded already gets the counter's text appended,
        // the counter growing, until the ID is new: gr, GR, GR load as GR,
        // GR1, GR12.
        m_ID.MakeUpper();
        // The index follows the list; it is built again whenever their sizes
        // differ (the list is a public member and may be changed from
        // outside).
        if (m_loadedIDIndex.size() != static_cast<size_t>(m_arrLoadedIDs.GetSize())) {
            m_loadedIDIndex.clear();
            for (INT_PTR i = 0; i < m_arrLoadedIDs.GetSize(); ++i) m_loadedIDIndex.insert(m_arrLoadedIDs[i].str());
        }
        CString id = m_ID;
        for (int nCounter = 1; m_loadedIDIndex.count(id.str()) != 0 && CharacterCount(id) <= kCurveIDWidth; ++nCounter)
            id += CNumericText(static_cast<double>(nCounter), 0).m_strText;
        if (CharacterCount(id) > kCurveIDWidth)
            ThrowTransferArchiveException(CArchiveException::badSchema,
                                          "The curve ID " + m_ID.Left(40) + "... made unique is longer than " +
                                              CNumericText(kCurveIDWidth, 0).m_strText + " characters.");
        CheckLoadedWell(*this, m_UWI, "HV_DIGITAL_CURVE");
        m_ID = id;
        m_arrLoadedIDs.Add(m_ID);
        m_loadedIDIndex.insert(m_ID.str());
        m_UWI = m_strLoadedUWI;
    }
    row.CheckKey("Curve ID", m_ID);
    BOOL bEmpty = m_DIGITS.m_hData == nullptr || m_DIGITS.m_dwDataLength == 0;
    SetFieldNull(&m_DIGITS, bEmpty);
    SetFieldDirty(&m_DIGITS);
}

void CDigitalCurveSet::AfterSerialize(CArchive& ar) {
    // A database error passes on: the curve row must not be stored without
    // its samples.
    if (m_strDatabaseServer == "SYBASE" && ar.IsLoading()) WriteChunks();
}

long CDigitalCurveSet::ReadChunks() {
    m_chunkDigits.FreeData();
    m_chunkDigits.m_dwDataLength = 0;
    CDigitalCurveDigitSet chunks(m_pDatabase);
    chunks.m_strFilter = "UWI = " + SqlQuote(m_UWI) + " AND CURVE_ID = " + SqlQuote(m_ID);
    chunks.m_strSort = "SEQ_NO";
    chunks.Open(CRecordset::snapshot, nullptr, CRecordset::none);
    long nRows = 0;
    while (!chunks.IsEOF()) {
        ++nRows;
        const CXYBinary& chunk = chunks.m_DIGITS;
        if (chunk.m_hData != nullptr && chunk.m_dwDataLength > 0) {
            const BYTE* p = static_cast<const BYTE*>(::GlobalLock(chunk.m_hData));
            if (p == nullptr) AfxThrowMemoryException();
            try {
                AppendBytes(m_chunkDigits, p, chunk.m_dwDataLength);
            } catch (CException*) {
                ::GlobalUnlock(chunk.m_hData);
                throw;
            }
            ::GlobalUnlock(chunk.m_hData);
        }
        chunks.MoveNext();
    }
    chunks.Close();
    return nRows;
}

void CDigitalCurveSet::WriteChunks() {
    CString uwi = m_strChunkUWI.IsEmpty() ? m_UWI : m_strChunkUWI;
    CString id = m_strChunkCurveID.IsEmpty() ? m_ID : m_strChunkCurveID;
    m_pDatabase->ExecuteSQL("DELETE FROM HV_DIGITAL_CURVE_DIGIT WHERE UWI = " + SqlQuote(uwi) +
                            " AND CURVE_ID = " + SqlQuote(id));
    if (m_chunkDigits.m_hData == nullptr || m_chunkDigits.m_dwDataLength == 0) return;

    CDigitalCurveDigitSet chunks(m_pDatabase);
    chunks.m_strFilter = "UWI = " + SqlQuote(m_strChunkUWI) + " AND CURVE_ID = " + SqlQuote(m_strChunkCurveID);
    chunks.m_bFetchLongBinary = FALSE;
    chunks.Open(CRecordset::snapshot, nullptr, CRecordset::none);
    const BYTE* src = static_cast<const BYTE*>(::GlobalLock(m_chunkDigits.m_hData));
    if (src == nullptr) AfxThrowMemoryException();
    try {
        DWORD nLeft = m_chunkDigits.m_dwDataLength;
        for (long n = 1; nLeft > 0; ++n) {
            DWORD nBytes = std::min(nLeft, kChunkBytes);
            chunks.AddNew();
            chunks.m_UWI = uwi;
            chunks.m_CURVE_ID = id;
            chunks.m_SEQ_NO.SetValue(static_cast<double>(n));
            chunks.m_DIGITS.FreeData();
            chunks.m_DIGITS.m_hData = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nBytes);
            if (chunks.m_DIGITS.m_hData == nullptr) AfxThrowMemoryException();
            BYTE* dst = static_cast<BYTE*>(::GlobalLock(chunks.m_DIGITS.m_hData));
            if (dst == nullptr) AfxThrowMemoryException();
            std::memcpy(dst, src + (m_chunkDigits.m_dwDataLength - nLeft), nBytes);
            ::GlobalUnlock(chunks.m_DIGITS.m_hData);
            chunks.m_DIGITS.m_dwDataLength = nBytes;
            chunks.SetFieldNull(&chunks.m_DIGITS, FALSE);
            chunks.SetFieldDirty(&chunks.m_DIGITS);
            chunks.Update();
            chunks.m_DIGITS.FreeData();
            chunks.m_DIGITS.m_dwDataLength = 0;
            nLeft -= nBytes;
        }
    } catch (CException*) {
        ::GlobalUnlock(m_chunkDigits.m_hData);
        throw;
    }
    ::GlobalUnlock(m_chunkDigits.m_hData);
    chunks.Close();
}

BOOL CDigitalCurveSet::ReadDigitChunks() { return WithErrorBox([this] { ReadChunks(); }); }

BOOL CDigitalCurveSet::WriteDigitChunks() { return WithErrorBox([this] { WriteChunks(); }); }
