// The program: the application object and the crash report, and the
// start-up that gives them the desktop, the resources and the DDE link.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "dde/ddeloop.h"
#include "res/res.h"
#include "shell/exceptionreport.h"
#include "shell/vexoapp.h"
#include "ui/backend.h"
#include "ui/wx/wxbackend.h"

// Constructed in this order and destroyed in the reverse one, so that the
// crash report's filter is restored before the application object goes.
CVEXOApp theApp;
CExceptionReport theExceptionReport;

int main(int argc, char** argv) {
    // The toolkit sees only the program's name: the arguments are the
    // application's command line, whole.
    int nToolkitArgs = 1;
    char* toolkitArgs[] = {argv[0], nullptr};
    if (!AfxInitDesktopBackend(nToolkitArgs, toolkitArgs)) {
        std::fprintf(stderr, "%s: this program needs a graphical display, and none could be opened "
                             "(is DISPLAY set to a running X server?)\n", argc > 0 ? argv[0] : "vexo");
        return 1;
    }
    RegisterProgramResources();
    // DDE transactions for the program's service arrive through the window
    // layer's loops, modal dialogs included.
    DdeAttachLoop([](int fd, std::function<void()> fnReadable) -> uintptr_t {
                      return AfxGetUiBackend()->WatchFd(fd, std::move(fnReadable));
                  },
                  [](uintptr_t id) { AfxGetUiBackend()->UnwatchFd(id); });

    int nExitCode = AfxWinMain(argc, argv);

    // The application's ending, in its destructor's order (the connection
    // closes, then the DDE service goes), done here while the layers below
    // still stand: the DDE layer's tables do not outlive main(). The
    // destructor then finds nothing left to do.
    delete theApp.m_pDatabase;
    theApp.m_pDatabase = nullptr;
    theApp.m_server.Shutdown();

    DdeDetachLoop();
    AfxTermDesktopBackend();
    return nExitCode;
}
