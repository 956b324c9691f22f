/*
 * Implements the application object and the framework's process-wide services. Constructing a
 * CWinApp registers it in a global. AfxWinMain runs start-up: AfxWinInit fills in the command
 * line, names and default paths, then InitApplication, InitInstance and Run follow. The run loop,
 * wait cursor and message boxes go through hooks that a window layer replaces; until it does, Run
 * returns at once and boxes print to standard error. Message maps are static tables chained to
 * their base class's table, which FindMessageEntry walks from the most derived class upward.
 */
#include "afx/app.h"

#include "win32/help.h"
#include "win32/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
// The last CWinApp constructed; its destructor clears this only while it still points at itself.
CWinApp* g_pApp = nullptr;

// The string that names the application when it gives no name itself.
const UINT kAppTitleString = 57344;

// Fallback handler: prints caption and text, then answers with the first button of the box's type,
// e.g. IDYES for a yes/no box.
int defaultMessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType, UINT) {
    std::fprintf(stderr, "[%s] %s\n", lpszCaption ? lpszCaption : "", lpszText ? lpszText : "");
    switch (nType & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

AFX_MESSAGEBOX_HANDLER g_messageBox = defaultMessageBox;
}  // namespace

// Uses strdup so that CWinApp's destructor can release the copy with free; a null string stays
// null.
char* _tcsdup(const char* s) { return s ? strdup(s) : nullptr; }

CWinApp::CWinApp(LPCSTR lpszAppName) {
    // A null name is left for AfxWinInit to fill in.
    if (lpszAppName) m_pszAppName = _tcsdup(lpszAppName);
    g_pApp = this;
}

CWinApp::~CWinApp() {
    std::free(const_cast<char*>(m_pszAppName));
    std::free(const_cast<char*>(m_pszExeName));
    std::free(const_cast<char*>(m_pszHelpFilePath));
    std::free(const_cast<char*>(m_pszProfileName));
    std::free(const_cast<char*>(m_pszRegistryKey));
    std::free(m_lpCmdLine);
    if (g_pApp == this) g_pApp = nullptr;
}

namespace {
AFX_RUN_HOOK g_runHook = nullptr;
AFX_WAITCURSOR_HOOK g_waitCursorHook = nullptr;
int g_nWaitCursorCount = 0;  // used when there is no application object

// Positive codes count up and negative ones count down, never below zero; 0 leaves the count
// alone. Each call tells the hook whether any wait is still pending. For example, a count of 2 and
// code -1 gives 1, and the hook gets TRUE.
void applyWaitCursorCount(int& count, int nCode) {
    if (nCode > 0) ++count;
    else if (nCode < 0 && count > 0) --count;
    if (g_waitCursorHook) g_waitCursorHook(count > 0);
}
}  // namespace

int CWinApp::Run() {
    // Without a run hook, m_nExitCode keeps its value and ExitInstance returns it at once.
    if (g_runHook) m_nExitCode = g_runHook();
    return ExitInstance();
}

void CWinApp::DoWaitCursor(int nCode) { applyWaitCursorCount(m_nWaitCursorCount, nCode); }

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) { ::WinHelpA(nullptr, m_pszHelpFilePath, nCmd, dwData); }

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }
// Chains to CCmdTarget's map as its base; the all-zero entry ends the table.
const AFX_MSGMAP* CWinApp::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

AFX_RUN_HOOK AfxSetRunHook(AFX_RUN_HOOK pfn) {
    AFX_RUN_HOOK old = g_runHook;
    g_runHook = pfn;
    return old;
}

AFX_WAITCURSOR_HOOK AfxSetWaitCursorHook(AFX_WAITCURSOR_HOOK pfn) {
    AFX_WAITCURSOR_HOOK old = g_waitCursorHook;
    g_waitCursorHook = pfn;
    return old;
}

int AfxGetWaitCursorCount() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_nWaitCursorCount : g_nWaitCursorCount;
}

// Message maps of the command targets.
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // A null base map ends every search chain here.
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    // Only command and notify entries are matched on control code and ID range; any other message
    // takes the first entry with its number.
    bool keyed = nMessage == AFX_WM_COMMAND_ || nMessage == AFX_WM_NOTIFY_;
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Derived tables are searched before base ones, so a derived handler hides a base handler
        // for the same message.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage != 0; ++e) {
            if (e->nMessage != nMessage) continue;
            // For example, an entry for IDs 100 to 105 with code 0 matches command 103 with code
            // 0, but not 106.
            if (keyed && (e->nCode != nCode || nID < e->nID || nID > e->nLastID)) continue;
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(AFX_WM_COMMAND_, (UINT)nCode, nID);
    if (e == nullptr) return FALSE;
    e->pfn(this, (WPARAM)nID, 0);
    return TRUE;
}

void CCmdTarget::BeginWaitCursor() {
    // Without an application object, a module-level counter keeps the count instead.
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
    else applyWaitCursorCount(g_nWaitCursorCount, 1);
}

void CCmdTarget::EndWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
    else applyWaitCursorCount(g_nWaitCursorCount, -1);
}

void CCmdTarget::RestoreWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
    else applyWaitCursorCount(g_nWaitCursorCount, 0);
}

CWinApp* AfxGetApp() { return g_pApp; }

LPCSTR AfxGetAppName() { return g_pApp && g_pApp->m_pszAppName ? g_pApp->m_pszAppName : ""; }

CString AfxGetModuleFileName() {
    char buf[4096];
    DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
    // A result equal to the buffer size means the path was cut short, so it is dropped rather than
    // returned truncated.
    if (n == 0 || n >= sizeof buf) return CString();
    return CString(buf, static_cast<int>(n));
}

BOOL AfxWinInit(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return FALSE;

    std::string cmdLine;
    // For example, argv {prog, a.las, -q} gives "a.las -q".
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdLine += ' ';
        cmdLine += argv[i];
    }
    std::free(app->m_lpCmdLine);
    app->m_lpCmdLine = _tcsdup(cmdLine.c_str());

    CString path = AfxGetModuleFileName();
    if (path.IsEmpty() && argc > 0) path = argv[0];
    // The title is the file name after the last '/' with its extension removed, e.g.
    // /opt/x/lasimp.bin gives lasimp. A leading dot (position 0) stays part of the name.
    CString title = path.Mid(path.ReverseFind('/') + 1);
    int dot = title.ReverseFind('.');
    if (dot > 0) title = title.Left(dot);
    if (app->m_pszExeName == nullptr) app->m_pszExeName = _tcsdup(title);
    // Names set by the constructor or the caller are kept; each default is filled in only while
    // still null.
    if (app->m_pszAppName == nullptr) {
        CString name;
        if (name.LoadString(kAppTitleString) && !name.IsEmpty()) app->m_pszAppName = _tcsdup(name);
        else app->m_pszAppName = _tcsdup(title);
    }
    if (app->m_pszProfileName == nullptr) app->m_pszProfileName = _tcsdup(title + ".INI");
    if (app->m_pszHelpFilePath == nullptr) {
        CString help = path;
        int d = help.ReverseFind('.');
        // The extension is cut only when the last dot lies after the last slash, so /opt/a.b/prog
        // gives /opt/a.b/prog.HLP.
        if (d > help.ReverseFind('/')) help = help.Left(d);
        app->m_pszHelpFilePath = _tcsdup(help + ".HLP");
    }
    return TRUE;
}

int AfxWinMain(int argc, char** argv) {
    if (!AfxWinInit(argc, argv)) return 1;
    CWinApp* app = AfxGetApp();
    // A failed initialisation skips Run and returns ExitInstance's code.
    if (!app->InitApplication() || !app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

AFX_MESSAGEBOX_HANDLER AfxSetMessageBoxHandler(AFX_MESSAGEBOX_HANDLER pfn) {
    AFX_MESSAGEBOX_HANDLER old = g_messageBox;
    // Null restores the fallback handler; the old handler is returned so the caller can put it
    // back.
    g_messageBox = pfn ? pfn : defaultMessageBox;
    return old;
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
    // A box whose call names no icon gets the framework's default: the
    // exclamation mark for OK boxes, the question mark for yes/no boxes.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL: break;
        default: break;
        }
    }
    // The caption is the application's name, or empty when there is none.
    return g_messageBox(lpszText, AfxGetAppName(), nType, nIDHelp);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    text.LoadString(nIDPrompt);
    // With no help ID given, the prompt's own ID serves as the help ID.
    if (nIDHelp == (UINT)-1) nIDHelp = nIDPrompt;
    return AfxMessageBox(text, nType, nIDHelp);
}
