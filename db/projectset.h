// A log of a well: one row of HV_PROJECT.
#pragma once
#include "db/extrecordset.h"
#include "db/numerictext.h"

class CProjectSet : public CExtRecordset {
    DECLARE_DYNAMIC(CProjectSet)
public:
    explicit CProjectSet(CDatabase* pDatabase = nullptr);
    ~CProjectSet() override;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row in the transfer archive.
    void Serialize(CArchive& ar) override;
    void BuildKeyFilter() override;
    // Copies the row into another project set: the texts (empty for a NULL
    // column), the dates as they stand. Always TRUE.
    virtual BOOL CopyFieldsTo(CProjectSet& other);

    // The columns of HV_PROJECT, in the order the set selects them.
    CString m_ID;
    CString m_OBJ_TYPE;
    CString m_REMARK;
    CString m_CREATOR;
    TIMESTAMP_STRUCT m_CREATION_DATE;
    TIMESTAMP_STRUCT m_START_DATE;
    TIMESTAMP_STRUCT m_END_DATE;
    CString m_CLIENT;
    CString m_CLIENT_CONTACT_1;
    CString m_CLIENT_CONTACT_2;
    CString m_CONTRACTOR;
    CString m_CONTRACTOR_CONTACT_1;
    CString m_CONTRACTOR_CONTACT_2;
    CString m_PRIMARY_UWI;
    CString m_MEASURE_UNITS;
    CString m_INPUT_LITH_TP_ID;
    CString m_OUTPUT_LITH_TP_ID;
    CString m_SURVEY_SYS;
    CString m_TP_NAME;
};

// The IDs of the logs of a well (the rows whose PRIMARY_UWI is strUWI),
// sorted by ID, in place of what arrIDs held; none when the set cannot be
// opened (no connection). A CDBException passes on, arrIDs then holding the
// IDs read before it.
void ReadWellLogIDs(CDatabase* pDatabase, const CString& strUWI, CStringArray& arrIDs);
