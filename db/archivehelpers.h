// The value encodings of the table-transfer archive: one helper per column
// kind and direction, each taking the archive and the member and returning
// the archive so that calls chain. Also the items that frame the table
// records, and the exception with which the loading side refuses an archive.
#pragma once
#include "afx/archive.h"
#include "afx/longbinary.h"
#include "db/numerictext.h"
#include "odbc/sqlinc.h"

// The tag that opens every table record.
inline constexpr const char* kTransferTableTag = "[TABLE]";
// The item that opens an archive written by this program, followed by the
// version of the row form its rows carry.
inline constexpr const char* kTransferVersionTag = "[VERSION]";
// The row form this program writes: every column of every table, so a
// version at or after every schema gate of the loading side, and after the
// versions whose rows the loading side converts.
inline constexpr const char* kTransferRowVersion = "2015.0.0.0";
// Delete-statement markers: rows kept as they are ("[RETAIN]"), rows
// replaced one by one ("DELETE", with the mode "UPDATE").
inline constexpr const char* kTransferRetainMarker = "[RETAIN]";
inline constexpr const char* kTransferDeleteMarker = "DELETE";
inline constexpr const char* kTransferInsertMode = "INSERT";
inline constexpr const char* kTransferUpdateMode = "UPDATE";
// The largest row count one table record can carry (a WORD).
inline constexpr long kTransferMaxRecordRows = 65535;

// An archive refused by the loading side for what it says, not for how its
// bytes end: the text tells what was wrong.
class CTransferArchiveException : public CArchiveException {
    DECLARE_DYNAMIC(CTransferArchiveException)
public:
    CTransferArchiveException(int cause, LPCSTR lpszMessage, LPCSTR lpszArchiveName = nullptr)
        : CArchiveException(cause, lpszArchiveName), m_strMessage(lpszMessage) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    CString m_strMessage;
};

[[noreturn]] void ThrowTransferArchiveException(int cause, LPCSTR lpszMessage);

// The text of any exception, for messages.
CString TransferErrorText(CException* e);

// Texts: a length prefix and the bytes. A numeric text travels as its text;
// reading it sets the text alone, the value is not parsed. A text is read
// whole, whatever its length; one that holds a NUL character is refused
// (CTransferArchiveException), as no database text holds one.
CArchive& ArchiveWriteText(CArchive& ar, const CString& value);
CArchive& ArchiveWriteText(CArchive& ar, const CNumericText& value);
CArchive& ArchiveReadText(CArchive& ar, CString& value);
CArchive& ArchiveReadText(CArchive& ar, CNumericText& value);

// Dates: 16 bytes, year (signed 16-bit), month, day, hour, minute, second
// (unsigned 16-bit each), fraction (unsigned 32-bit).
CArchive& ArchiveWriteTimestamp(CArchive& ar, const TIMESTAMP_STRUCT& value);
CArchive& ArchiveReadTimestamp(CArchive& ar, TIMESTAMP_STRUCT& value);

// Long binaries: a DWORD byte count (0 without a memory block), then the
// bytes. Reading frees the member's block first and gives it a new
// zero-filled movable block of exactly the count; a count beyond the end of
// the archive raises the end-of-file archive exception before anything is
// allocated. A block that cannot be had or locked raises CMemoryException
// (the reading side then leaves the member without a block, length 0).
CArchive& ArchiveWriteBinary(CArchive& ar, const CLongBinary& value);
CArchive& ArchiveReadBinary(CArchive& ar, CLongBinary& value);

// Bytes of the archive's file that a loading archive has not read yet.
ULONGLONG ArchiveBytesLeft(CArchive& ar);
