/*
 * Gives the exception classes their user-facing text and provides the helpers that throw them.
 * Each subclass builds a fixed English sentence, picked by its cause code and filled in with the
 * file name, and passes it to copyMessage, which cuts it to fit the caller's buffer. The base
 * class reports no text, so ReportError falls back to a generic sentence or to a message ID.
 * OsErrorToException turns an errno value into a CFileException cause. The AfxThrow helpers throw
 * new heap objects that the catcher ends with Delete().
 */
#include "afx/except.h"

#include <cerrno>
#include <cstring>

#include "afx/app.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {
// The help context is not used, so it is always zeroed. At most nMaxError - 1 bytes are copied and
// the result is always terminated: a 5-byte buffer given "Out of memory." receives "Out " and
// TRUE. A null buffer or a size of 0 gets nothing, and the call returns FALSE.
BOOL copyMessage(LPCSTR text, LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) {
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    std::strncpy(lpszError, text, nMaxError - 1);
    lpszError[nMaxError - 1] = '\0';
    return TRUE;
}
}  // namespace

void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

// Empties the buffer when there is one and returns FALSE, which tells ReportError that no text is
// known for the base class.
BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError && nMaxError) *lpszError = '\0';
    return FALSE;
}

// The exception's own text comes first, cut to 511 characters. Without it, a zero nMessageID shows
// a fixed sentence, and any other ID is passed on to AfxMessageBox as a message ID.
int CException::ReportError(UINT nType, UINT nMessageID) const {
    char text[512];
    if (GetErrorMessage(text, sizeof text)) return AfxMessageBox(text, nType);
    if (nMessageID == 0) return AfxMessageBox("An unsupported operation was attempted.", nType);
    return AfxMessageBox(nMessageID, nType);
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return copyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return copyMessage("An unsupported operation was attempted.", lpszError, nMaxError, pnHelpContext);
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    static const char* const texts[] = {
        "No error occurred.",
        "An unspecified error occurred while accessing %s.",
        "%s was not found.",
        "%s contains an invalid path.",
        "%s could not be opened because there are too many open files.",
        "Access to %s was denied.",
        "An invalid file handle was associated with %s.",
        "%s could not be removed because it is the current directory.",
        "%s could not be created because the directory is full.",
        "Seek failed on %s.",
        "A hardware I/O error was reported while accessing %s.",
        "A sharing violation occurred while accessing %s.",
        "A locking violation occurred while accessing %s.",
        "Disk full while accessing %s.",
        "An attempt was made to access %s past its end.",
        "%s is a link owned by another user in a shared folder; it was not followed.",
    };
    // Causes outside the enum fall back to genericException, which keeps the index inside the 16
    // texts; they follow the enum order. For example, cause 99 with no file name gives "An
    // unspecified error occurred while accessing an unnamed file." Texts without %s simply ignore
    // the extra argument.
    int cause = (m_cause >= none && m_cause <= linkNotFollowed) ? m_cause : genericException;
    CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    CString text;
    // A path that leads through links back to itself is a bad path with a
    // cause of its own.
    text.Format(cause == badPath && m_lOsError == ELOOP ? "%s is a loop of links." : texts[cause], name.GetString());
    return copyMessage(text, lpszError, nMaxError, pnHelpContext);
}

// EEXIST counts as access denied, which matches what Rename throws for an existing target. ELOOP
// is a bad path, and GetErrorMessage gives it a message of its own. Any value not listed here,
// negative ones included, becomes genericException.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EEXIST:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    default: return genericException;
    }
}

BOOL CArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    static const char* const texts[] = {
        "No error occurred.",
        "An unexpected error occurred while reading %s.",
        "An attempt was made to write to %s while it was open for reading.",
        "An unexpected end of file was encountered while reading %s.",
        "An attempt was made to read from %s while it was open for writing.",
        "%s has an invalid format.",
        "%s contained an unexpected object.",
        "%s contains an incorrect schema.",
    };
    // Uses the same clamping as CFileException: the 8 texts follow the enum order, and any other
    // cause reads as genericException.
    int cause = (m_cause >= none && m_cause <= badSchema) ? m_cause : genericException;
    CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    CString text;
    text.Format(texts[cause], name.GetString());
    return copyMessage(text, lpszError, nMaxError, pnHelpContext);
}

// Each helper throws a pointer, so handlers catch CException* (or a subclass pointer) and call
// Delete() on it.
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}
void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    throw new CArchiveException(cause, lpszArchiveName);
}
