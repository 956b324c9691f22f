// The open and save choosers.
#include "ui/wx/wxface.h"

namespace wxface {

BOOL CWxBackend::FileDialog(AFX_FILEDIALOG_PARAMS& p) {
    // "Desc|pattern|Desc|pattern||" -> wx's wildcard, blanks around the
    // patterns dropped.
    std::vector<CString> parts;
    CString rest = p.strFilter;
    while (!rest.IsEmpty()) {
        int bar = rest.Find('|');
        CString part = bar < 0 ? rest : rest.Left(bar);
        rest = bar < 0 ? CString() : rest.Mid(bar + 1);
        parts.push_back(part);
    }
    wxString wildcard;
    int pairs = 0;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        CString desc = parts[i], pattern = parts[i + 1];
        desc.TrimLeft();
        desc.TrimRight();
        pattern.TrimLeft();
        pattern.TrimRight();
        if (desc.IsEmpty() && pattern.IsEmpty()) break;
        if (pairs++) wildcard += "|";
        wildcard += Label(desc) + "|" + Label(pattern);
    }
    if (wildcard.empty()) wildcard = wxFileSelectorDefaultWildcardStr;
    long style = p.bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
    if (p.bOpenFileDialog && (p.dwFlags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
    if (p.dwFlags & OFN_ALLOWMULTISELECT) style |= wxFD_MULTIPLE;
    // The chooser asks nothing itself: the window layer (CFileDialog) adds
    // the default extension and asks before a file is replaced, as it does
    // on every backend.
    // A name with wildcards is a filter on the platform, not a name.
    CString name = p.strFileName;
    if (name.FindOneOf("*?") >= 0) name.Empty();
    wxString title = p.strTitle.IsEmpty() ? wxString(p.bOpenFileDialog ? "Open" : "Save As")
                                          : Label(p.strTitle);
    wxWindow* owner = OwnerWindow(p.hWndOwner);
    EndWaitForBox wait(this);
    wxFileDialog dlg(owner, title, Label(p.strInitialDir), Label(name), wildcard, style);
    if (pairs > 0 && p.nFilterIndex >= 1 && p.nFilterIndex <= pairs) dlg.SetFilterIndex(p.nFilterIndex - 1);
    const int answer = dlg.ShowModal();
    FocusAfter(&dlg);
    RestoreFocusAfterBox(dlg.GetParent());
    if (answer != wxID_OK) return FALSE;
    p.strPathName = CString(dlg.GetPath().utf8_str().data());
    p.nFilterIndexChosen = dlg.GetFilterIndex() + 1;
    return TRUE;
}

}  // namespace wxface
