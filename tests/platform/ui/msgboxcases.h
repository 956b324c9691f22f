// Message boxes of every kind answered by a key or the close box, as the
// platform the program was written for answers them: Enter presses the
// default button (MB_DEFBUTTONn); Escape and the close box give Cancel where
// the box has one, OK where OK is its only button, and do nothing at all in
// a box whose buttons are all choices (Yes/No, Abort/Retry/Ignore).
#pragma once
#include "ui/afxwin.h"

namespace msgboxcases {

struct BoxCase {
    const char* name;
    UINT nType;
    char action;      // 'E' Escape, 'C' the close box, 'R' Enter
    int answer;       // what the action answers; 0: the box stays open
    const char* then; // once it stayed open: 'T' Tab, 'R' Enter
    int thenAnswer;
};

inline const BoxCase kBoxCases[] = {
    {"OK, Escape", MB_OK, 'E', IDOK, "", 0},
    {"OK, close box", MB_OK | MB_ICONINFORMATION, 'C', IDOK, "", 0},
    {"OK, Enter", MB_OK, 'R', IDOK, "", 0},
    {"OK/Cancel, Escape", MB_OKCANCEL, 'E', IDCANCEL, "", 0},
    {"OK/Cancel, close box", MB_OKCANCEL, 'C', IDCANCEL, "", 0},
    {"OK/Cancel, Enter", MB_OKCANCEL, 'R', IDOK, "", 0},
    {"OK/Cancel second default, Enter", MB_OKCANCEL | MB_DEFBUTTON2, 'R', IDCANCEL, "", 0},
    // A default past the last button falls back to the first.
    {"OK/Cancel third default, Enter", MB_OKCANCEL | MB_DEFBUTTON3, 'R', IDOK, "", 0},
    {"Yes/No, Escape", MB_YESNO | MB_ICONINFORMATION, 'E', 0, "TR", IDNO},
    {"Yes/No, close box", MB_YESNO, 'C', 0, "TR", IDNO},
    {"Yes/No, Enter", MB_YESNO, 'R', IDYES, "", 0},
    {"Yes/No second default, Escape", MB_YESNO | MB_DEFBUTTON2, 'E', 0, "R", IDNO},
    {"Yes/No second default, Enter", MB_YESNO | MB_DEFBUTTON2, 'R', IDNO, "", 0},
    {"Yes/No/Cancel, Escape", MB_YESNOCANCEL, 'E', IDCANCEL, "", 0},
    {"Yes/No/Cancel, close box", MB_YESNOCANCEL | MB_ICONQUESTION, 'C', IDCANCEL, "", 0},
    {"Yes/No/Cancel second default, Enter", MB_YESNOCANCEL | MB_DEFBUTTON2, 'R', IDNO, "", 0},
    {"Yes/No/Cancel third default, Enter", MB_YESNOCANCEL | MB_DEFBUTTON3, 'R', IDCANCEL, "", 0},
    {"Retry/Cancel, Escape", MB_RETRYCANCEL, 'E', IDCANCEL, "", 0},
    {"Retry/Cancel, Enter", MB_RETRYCANCEL | MB_ICONHAND, 'R', IDRETRY, "", 0},
    {"Retry/Cancel second default, Enter", MB_RETRYCANCEL | MB_DEFBUTTON2, 'R', IDCANCEL, "", 0},
    {"Abort/Retry/Ignore, Escape", MB_ABORTRETRYIGNORE, 'E', 0, "R", IDABORT},
    {"Abort/Retry/Ignore third default, close box", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, 'C', 0, "R", IDIGNORE},
    {"Abort/Retry/Ignore second default, Enter", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 'R', IDRETRY, "", 0},
};

}  // namespace msgboxcases
