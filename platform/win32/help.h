// Help files, opened in the desktop's viewer for them. The viewer runs as a
// program of its own; these calls never wait for it.
#pragma once
#include "win32/windef.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_FINDER 0x000B

// pszFile is the help file's path, optionally followed by "::" and a topic
// inside it and by ">" and a window name. HH_DISPLAY_TOPIC takes the topic
// from dwData (a text) when that is not 0. The viewer receives one file URL:
// the file's absolute path with the topic as its fragment. Returns a handle
// that stands for the started viewer, or NULL (with GetLastError) when the
// file does not exist, no viewer is installed, or the command is not one
// that shows help.
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

// Opens the help file lpszHelp; HELP_QUIT does nothing. FALSE on the same
// failures as HtmlHelpA.
BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
