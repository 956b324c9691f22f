// Common ground of the application shell's tests: the program's resources,
// the headless window layer and the application's names, as the program
// has them once it has started.
#pragma once
#include <string>
#include <vector>

#include "afx/app.h"
#include "res/res.h"
#include "ui/afxwin.h"
#include "ui/testdriver.h"

namespace shelltest {

// Registers the resources (once), installs a fresh headless window layer
// and gives the application object its title, as start-up does.
inline void InitUi() {
    static const bool registered = [] {
        RegisterProgramResources();
        return true;
    }();
    (void)registered;
    uitest::Install();
    char arg0[] = "vexo";
    char* argv[] = {arg0, nullptr};
    AfxWinInit(1, argv);
}

// The items of a list or combo box, in order.
inline std::vector<std::string> Items(HWND hList) {
    std::vector<std::string> items;
    for (const AFX_LISTITEM& item : AfxWndState(hList)->items) items.push_back(item.text.GetString());
    return items;
}

// The texts of the message boxes shown so far.
inline std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const uitest::MessageBoxRecord& r : uitest::MessageBoxes()) texts.push_back(r.text.GetString());
    return texts;
}

}  // namespace shelltest
