#include "db/rfxnumerictext.h"

void RFX_NumericText(CFieldExchange* pFX, LPCSTR szName, CNumericText& value, int nMaxLength, int nColumnType,
                     short nScale) {
    int nField = pFX->m_nFields;
    RFX_Text(pFX, szName, value.m_strText, nMaxLength, nColumnType, nScale);
    if (pFX->m_nFields == nField) return;  // not an output column
    CFieldInfo& f = pFX->Field(nField);
    switch (pFX->m_nOperation) {
    case CFieldExchange::Name:
        // Callers name the field by the value's address.
        f.pv = &value;
        break;
    case CFieldExchange::BindFieldForUpdate:
        // An empty text that is written goes as NULL, not as an empty text.
        // A new row writes every column; an update only the changed ones,
        // so that it leaves alone what another program may have set since
        // the row was read.
        if (value.m_strText.IsEmpty() &&
            (pFX->m_prs->GetEditMode() == CRecordset::addnew || (f.nStatus & AFX_SQL_FIELD_FLAG_DIRTY)))
            pFX->m_prs->SetFieldNull(&value, TRUE);
        break;
    case CFieldExchange::Fixup:
        if (!(f.nStatus & AFX_SQL_FIELD_FLAG_NULL)) value.TrimZeros();
        break;
    default: break;
    }
}
