// A digital curve of a well: one row of HV_DIGITAL_CURVE, its samples in DIGITS.
#pragma once
#include <string>
#include <unordered_set>

#include "db/extrecordset.h"
#include "db/numerictext.h"
#include "db/xybinary.h"

class CDigitalCurveSet : public CExtRecordset {
    DECLARE_DYNAMIC(CDigitalCurveSet)
public:
    explicit CDigitalCurveSet(CDatabase* pDatabase = nullptr);
    ~CDigitalCurveSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    // After a loading Serialize under "SYBASE": writes the loaded samples to
    // the chunk table (WriteDigitChunks); a database error there passes on,
    // so that the row is not stored without its samples.
    void AfterSerialize(CArchive& ar) override;
    void BuildKeyFilter() override;

    // The samples of the current curve from the chunk table
    // (HV_DIGITAL_CURVE_DIGIT, by SEQ_NO) into m_chunkDigits. FALSE after a
    // database error, shown in a message box; m_chunkDigits then keeps what
    // was gathered.
    BOOL ReadDigitChunks();
    // Replaces the chunk rows of the curve (m_strChunkUWI and
    // m_strChunkCurveID, else UWI and ID) with m_chunkDigits in chunks of
    // 30000 bytes. FALSE after a database error, shown in a message box.
    BOOL WriteDigitChunks();

    // The columns of HV_DIGITAL_CURVE, in the order the set selects them.
    CString m_UWI;
    CString m_ID;
    CString m_UNITS;
    CString m_DEPTH_UNITS;
    CNumericText m_NULL_VALUE;
    CString m_REMARK;
    CXYBinary m_DIGITS;

    // Used by the transfer archive only; not bound.
    CStringArray m_arrLoadedIDs;
    CString m_strChunkUWI;
    CString m_strChunkCurveID;
    CXYBinary m_chunkDigits;

private:
    // ReadDigitChunks and WriteDigitChunks without the message box: database
    // errors pass on. ReadChunks gives the number of chunk rows found.
    long ReadChunks();
    void WriteChunks();
    // Curve IDs loaded under "ORACLE", for finding one in m_arrLoadedIDs
    // without scanning it; rebuilt when the list was changed from outside.
    std::unordered_set<std::string> m_loadedIDIndex;
};
