// Per-user folders of the program. The program keeps its settings and its
// crash report beside its program file; a system install's folder takes no
// writes from users, so there such a file lives in a folder of the user's
// own named after the program instead, as the system's per-user store of
// such writes does elsewhere:
//   USERFOLDER_SETTINGS  $XDG_CONFIG_HOME/<program>, else ~/.config/<program>
//   USERFOLDER_STATE     $XDG_STATE_HOME/<program>, else ~/.local/state/<program>
// <program> is the program file's name without its extension. A variable
// that does not hold an absolute path counts as unset; without HOME the
// user's home folder comes from the user database.
#pragma once
#include "win32/windef.h"

#define USERFOLDER_SETTINGS 1
#define USERFOLDER_STATE 2

// TRUE when new files can be made in the folder of the program file (also
// when that folder cannot be told).
BOOL IsProgramFolderWritable();

// The path of lpFileName in the user's folder of the kind nFolder, into
// lpPath (nSize characters with the terminator). Returns its length; 0 when
// there is no such folder (no home folder) or the path does not fit. Makes
// no folder.
DWORD GetUserFilePathA(UINT nFolder, LPCSTR lpFileName, LPSTR lpPath, DWORD nSize);

// Makes the folders that lead to the file lpPath and do not exist yet (each
// closed to other users). TRUE when they all exist. Links on the way are
// followed only as the file writer follows them (win32/filereplace.h): a
// link of another user's in a shared folder such as /tmp is refused
// (ERROR_ACCESS_DENIED) and nothing is made past it. Safe to call from a
// signal handler: it allocates nothing.
BOOL CreateFolderForFileA(LPCSTR lpPath);
