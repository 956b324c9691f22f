// The buttons of the platform's message boxes and what the keyboard and the
// close box answer in them; both backends show and answer boxes by these.
// Also the save chooser's question before a file is replaced.
#include <algorithm>

#include "ui/backend.h"

std::vector<int> AfxMessageBoxButtons(UINT nType) {
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int AfxMessageBoxDefaultButton(UINT nType) {
    const std::vector<int> buttons = AfxMessageBoxButtons(nType);
    const size_t index = (nType & MB_DEFMASK) >> 8;
    // A default beyond the last button falls back to the first one.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int AfxMessageBoxCancelAnswer(UINT nType) {
    const std::vector<int> buttons = AfxMessageBoxButtons(nType);
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
    // A lone OK is the way out of its box; a box whose buttons are all
    // choices (Yes/No, Abort/Retry/Ignore) must be answered with one.
    if (buttons.size() == 1) return IDOK;
    return 0;
}

CString AfxReplaceQuestion(LPCSTR lpszFileName) {
    return CString(lpszFileName) + " already exists.\nDo you want to replace it?";
}

int CUiBackend::AskReplace(const AFX_FILEDIALOG_PARAMS& params, LPCSTR lpszFileName) {
    return MessageBox(params.hWndOwner, AfxReplaceQuestion(lpszFileName), AFX_REPLACE_CAPTION, AFX_REPLACE_TYPE);
}
