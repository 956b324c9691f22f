// Being busy. While the program works without going back to its message
// loop (an export, an import), it takes no input: the work opens a busy
// scope for as long as it runs. A window drawn meanwhile (UpdateWindow)
// lets through only what drawing needs; what the user pressed (keys,
// buttons, the wheel) and the window manager's close requests are dropped,
// as a busy program ignores them: held until the work ends they would act
// on whatever comes next, the box that tells the work's end. Outside a busy
// scope drawing leaves all input waiting for the loop. Scopes nest; they
// belong to the thread that runs the windows.
#pragma once
#include "ui/types.h"

class CBusyScope {
public:
    CBusyScope();
    ~CBusyScope();
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;
};

// Is a busy scope open?
BOOL AfxIsBusy();
