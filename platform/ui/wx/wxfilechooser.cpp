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
    // The question whether to replace a file is asked here, once the
    // default extension is on the name, so that every name that ends up
    // naming an existing file is asked about (the chooser's own question
    // sees the name as typed, without the extension).
    const bool askReplace = !p.bOpenFileDialog && (p.dwFlags & OFN_OVERWRITEPROMPT);
    // A name with wildcards is a filter on the platform, not a name.
    CString name = p.strFileName;
    if (name.FindOneOf("*?") >= 0) name.Empty();
    wxString title = p.strTitle.IsEmpty() ? wxString(p.bOpenFileDialog ? "Open" : "Save As")
                                          : Label(p.strTitle);
    wxWindow* owner = OwnerWindow(p.hWndOwner);
    wxString dir = Label(p.strInitialDir), fileName = Label(name);
    int filterIndex = pairs > 0 && p.nFilterIndex >= 1 && p.nFilterIndex <= pairs ? p.nFilterIndex - 1 : -1;
    EndWaitForBox wait(this);
    for (;;) {
        wxFileDialog dlg(owner, title, dir, fileName, wildcard, style);
        if (filterIndex >= 0) dlg.SetFilterIndex(filterIndex);
        const int answer = dlg.ShowModal();
        FocusAfter(&dlg);
        RestoreFocusAfterBox(dlg.GetParent());
        if (answer != wxID_OK) return FALSE;
        wxString path = dlg.GetPath();
        if (!p.bOpenFileDialog && !p.strDefExt.IsEmpty()) {
            wxString base = path.AfterLast('/');
            if (!base.Contains(".")) path += "." + Label(p.strDefExt);
        }
        filterIndex = dlg.GetFilterIndex();
        if (askReplace && wxFileExists(path)) {
            // No: the chooser again, on the same folder and name.
            const int replace = ShowBox(owner, path.AfterLast('/') + " already exists.\nDo you want to replace it?",
                                        "Confirm Save As", MB_YESNO | MB_ICONEXCLAMATION);
            if (replace != IDYES) {
                dir = path.BeforeLast('/');
                fileName = path.AfterLast('/');
                continue;
            }
        }
        p.strPathName = CString(path.utf8_str().data());
        p.nFilterIndexChosen = filterIndex + 1;
        return TRUE;
    }
}

}  // namespace wxface
