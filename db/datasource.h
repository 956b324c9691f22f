// Lists the ODBC data sources that the driver manager knows, as
// "name (description)".
#pragma once
#include "db/dynadatabase.h"

class CDataSource : public CDynaDatabase {
    DECLARE_DYNAMIC(CDataSource)
public:
    // Raises CMemoryException when no ODBC environment can be had.
    CDataSource();
    ~CDataSource() override;

    // FALSE at the end of the list (the text is then left as it was).
    BOOL GetFirstDataSource(CString& strDataSource);
    BOOL GetNextDataSource(CString& strDataSource);

    HENV m_henv;

private:
    BOOL GetDataSource(CString& strDataSource, SQLUSMALLINT nDirection);
    // The driver manager starts the list again after its end; the list
    // stays at its end until GetFirstDataSource.
    BOOL m_bAtEnd = FALSE;
};
