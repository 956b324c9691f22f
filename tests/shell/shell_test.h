// Common ground of the application shell's tests: the program's resources,
// the headless window layer and the application's names, as the program
// has them once it has started.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "afx/app.h"
#include "res/res.h"
#include "shell/vexoapp.h"
#include "ui/afxwin.h"
#include "ui/testdriver.h"
#include "win32/fileapi.h"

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

// Sets a path string the application owns (m_pszProfileName,
// m_pszHelpFilePath, ...).
inline void SetAppString(LPCSTR& psz, const std::string& value) {
    std::free(const_cast<char*>(psz));
    psz = _tcsdup(value.c_str());
}

// Undoes what a start-up left in the application object: the connection,
// the preset well, the DDE service (a process makes one server, so the next
// test may make its own), the single-instance mutex.
inline void ResetApp(CVEXOApp& app) {
    delete app.m_pDatabase;
    app.m_pDatabase = nullptr;
    app.m_strUWI.Empty();
    app.m_strWellName.Empty();
    app.m_server.Shutdown();
    pTheServer = nullptr;
    app.m_strService.Empty();
    app.m_strTopic.Empty();
    if (app.m_hInstanceMutex) CloseHandle(app.m_hInstanceMutex);
    app.m_hInstanceMutex = nullptr;
}

// A help viewer (xdg-open) in folder `bin` put first on PATH for the life of
// the object: it writes the arguments it was given to a file, one a line.
class FakeHelpViewer {
public:
    explicit FakeHelpViewer(const std::filesystem::path& dir) : m_args((dir / "viewer-args").string()) {
        std::filesystem::create_directories(dir / "bin");
        const std::string script = (dir / "bin" / "xdg-open").string();
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_args << ".tmp'\nmv '" << m_args
                              << ".tmp' '" << m_args << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        m_oldPath = old ? old : "";
        setenv("PATH", ((dir / "bin").string() + ":" + m_oldPath).c_str(), 1);
    }
    ~FakeHelpViewer() { setenv("PATH", m_oldPath.c_str(), 1); }

    // The arguments of the viewer's start, once it has written them (it
    // runs on its own); empty when it has not started within 10 seconds.
    std::vector<std::string> Arguments() const {
        for (int i = 0; i < 1000 && !std::filesystem::exists(m_args); ++i) usleep(10000);
        std::vector<std::string> lines;
        std::ifstream in(m_args);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string m_args;
    std::string m_oldPath;
};

}  // namespace shelltest
