// The application object: its names, command line, settings file and the
// start-up sequence.
#pragma once
#include "afx/cmdtarget.h"
#include "afx/cstring.h"

class CWnd;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    // Runs the message loop until the application quits (PostQuitMessage);
    // the window layer supplies the loop. Without one there is nothing to
    // wait for.
    virtual int Run();
    // Counts the wait cursor up (1), down (-1) or shows it again (0).
    virtual void DoWaitCursor(int nCode);
    // Opens the application's help file (m_pszHelpFilePath) with the help
    // command nCmd and its data.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001);
    int m_nWaitCursorCount = 0;
    // TRUE while the user picks a window to get help on (context help).
    BOOL m_bHelpMode = FALSE;

    // Settings in the INI file named by m_pszProfileName.
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

    // Strings are owned by the application (made with _tcsdup, freed with
    // free), as the framework does; callers may replace them the same way.
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = 1;
    CWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;

    DECLARE_MESSAGE_MAP()
};

// Hooks through which the window layer gives the application its message
// loop (returns the quit code) and its wait cursor.
typedef int (*AFX_RUN_HOOK)();
AFX_RUN_HOOK AfxSetRunHook(AFX_RUN_HOOK pfn);
typedef void (*AFX_WAITCURSOR_HOOK)(BOOL bWait);
AFX_WAITCURSOR_HOOK AfxSetWaitCursorHook(AFX_WAITCURSOR_HOOK pfn);
// The wait-cursor count when no application object exists.
int AfxGetWaitCursorCount();

CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();

// Fills in the application's command line (the arguments after the program
// name joined by single blanks), its names and its default paths: the title
// is string AFX_IDS_APP_TITLE (57344) when the resources hold it, else the
// program file's name. FALSE when there is no application object.
BOOL AfxWinInit(int argc, char** argv);
// Entry point used by main(): AfxWinInit, then InitApplication,
// InitInstance and Run. Returns the exit code.
int AfxWinMain(int argc, char** argv);

// Full path of the running program file.
CString AfxGetModuleFileName();

char* _tcsdup(const char* s);

// Message boxes. The window layer installs the real handler; until it does,
// the text goes to standard error and the default button is the answer.
typedef int (*AFX_MESSAGEBOX_HANDLER)(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType, UINT nIDHelp);
AFX_MESSAGEBOX_HANDLER AfxSetMessageBoxHandler(AFX_MESSAGEBOX_HANDLER pfn);
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
