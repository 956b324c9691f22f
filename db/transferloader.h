// The loading side of the table-transfer archive: reads the table records
// that CExtRecordset::ExportTable writes and stores their rows in a
// database through the table sets, one transaction per record.
//
// An archive is read as input from outside. Before a record's rows are
// stored its header is checked: a table with a transfer row, the mode
// "INSERT" or "UPDATE", and a delete statement of the one form the writer
// produces (db/deletestatement.h), which is then run as rebuilt from its
// checked parts, never as read. After a record's rows the next item must be
// the next record's tag or the end of the archive. Whatever is wrong stops
// the load: the record being loaded is rolled back, the records loaded
// before it stay.
//
// What a record's delete item does:
//   mode "INSERT", a statement   the rows it selects are deleted, then the
//                                record's rows are inserted;
//   mode "INSERT", "" or "[RETAIN]"  nothing is deleted; the rows are
//                                inserted;
//   mode "UPDATE", "DELETE"      each row replaces the row with the same
//                                primary key, when there is one (that row
//                                is deleted, the loaded row inserted); no
//                                other row is deleted.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "afx/archive.h"
#include "db/extrecordset.h"

// TRUE for the tables whose rows have a form in the transfer archive (every
// table set but the system set-up); the name compares without regard to
// case.
BOOL IsTransferTable(const CString& strTable);

class CTransferLoader {
public:
    explicit CTransferLoader(CDatabase* pDatabase);
    ~CTransferLoader();
    CTransferLoader(const CTransferLoader&) = delete;
    CTransferLoader& operator=(const CTransferLoader&) = delete;

    // Loads every table record from the archive's position to its end and
    // returns the number of records loaded. An archive that opens with its
    // row-form version (as every archive of this program does) is read with
    // that version; for one without, m_strDatabaseVersion must hold the
    // version of the database that wrote it, else nothing is loaded. The
    // sets read the kind of database server from the settings, as always.
    //
    // Raises CArchiveException when the archive is cut short or says
    // something that cannot be loaded, CDBException when the database
    // refuses a row, CMemoryException when memory runs out; the record being
    // loaded is rolled back first, and m_strError tells which record and row
    // and what went wrong. A connection that cannot run transactions of its
    // own (or already has one open) raises CNotSupportedException before
    // anything is read.
    int Load(CArchive& ar);

    // The writing database's version for archives that carry none.
    CString m_strDatabaseVersion;
    // The last well loaded, handed to the sets of the later records (curve
    // and curve-scale rows under "ORACLE" take its UWI). A caller may set it
    // before a load whose archive holds no well row.
    CString m_strLoadedUWI;
    CString m_strLoadedWellName;

    // After a load: records and rows stored, and what stopped the load.
    int m_nRecordsLoaded = 0;
    long m_nRowsLoaded = 0;
    CString m_strError;

private:
    // Reads one record after its tag; TRUE when another record follows.
    BOOL LoadRecord(CArchive& ar, const CString& strVersion, int nRecord);
    CExtRecordset& SetFor(const CString& strTable);
    // Deletes the row that has the primary key of the set's loaded row.
    void DeleteSameKey(CExtRecordset& set, const CString& strTable);

    CDatabase* m_pDatabase;
    std::map<std::string, std::unique_ptr<CExtRecordset>> m_sets;
};
