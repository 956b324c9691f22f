/*
 * Keeps a process-wide list of registered resource sets. Only pointers are stored, so each set
 * must stay alive while it is registered. Every lookup scans the sets newest first and each set in
 * its own order, and the first match wins. The returned pointers point into those sets.
 */
#include "ui/resource.h"

#include <vector>

namespace {
// Registered resource sets, searched newest first, so that a set registered
// later can stand in for single entries of an earlier one.
std::vector<const AFX_RESOURCES*>& registered() {
    // This is a function-local static, so the list exists from its first use.
    static std::vector<const AFX_RESOURCES*> v;
    return v;
}

// The string lookup handed to AfxSetStringLookup while any set is registered.
LPCSTR lookupString(UINT nID) { return AfxFindStringResource(nID); }
}  // namespace

void AfxRegisterResources(const AFX_RESOURCES* pResources) {
    if (pResources == nullptr) {
        // A null set clears every set at once and unhooks the string lookup. Sets cannot be
        // removed one by one.
        registered().clear();
        AfxSetStringLookup(nullptr);
        return;
    }
    // A set registered twice is searched twice, which is harmless because the first hit wins.
    registered().push_back(pResources);
    AfxSetStringLookup(lookupString);
}

const AFX_DLGTEMPLATE* AfxFindDialogTemplate(UINT nID) {
    for (auto it = registered().rbegin(); it != registered().rend(); ++it)
        for (const AFX_DLGTEMPLATE& d : (*it)->dialogs)
            if (d.nID == nID) return &d;
    return nullptr;
}

LPCSTR AfxFindStringResource(UINT nID) {
    for (auto it = registered().rbegin(); it != registered().rend(); ++it)
        for (const auto& s : (*it)->strings)
            if (s.first == nID) return s.second;
    return nullptr;
}

const AFX_BITMAP* AfxFindBitmapResource(UINT nID) {
    for (auto it = registered().rbegin(); it != registered().rend(); ++it)
        for (const AFX_BITMAP& b : (*it)->bitmaps)
            if (b.nID == nID) return &b;
    return nullptr;
}

const AFX_BITMAP* AfxFindIconResource(UINT nID) {
    for (auto it = registered().rbegin(); it != registered().rend(); ++it)
        for (const AFX_BITMAP& b : (*it)->icons)
            if (b.nID == nID) return &b;
    return nullptr;
}
