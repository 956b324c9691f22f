// Named mutexes shared by the processes of one user. The process that
// creates a mutex holds it until it closes the handle or ends (also when it
// crashes: the system lets go of it with the process).
#pragma once
#include "win32/windef.h"

struct SECURITY_ATTRIBUTES;

// Returns a handle to the mutex lpName (close it with CloseHandle). When the
// mutex already exists, held by another handle, the handle is still returned
// and GetLastError() is ERROR_ALREADY_EXISTS; such a handle does not own the
// mutex. NULL when the mutex cannot be made (no name, or no per-user folder
// for it): the caller cannot tell whether another process holds it.
//
// The lock files live in a private folder of the user: "named-mutexes" in
// $XDG_RUNTIME_DIR, else /tmp/named-mutexes-<uid>, or, when another user has
// taken that name first, a folder of the user's own beside it
// (/tmp/named-mutexes-<uid>.<random>, found by its owner and mode). Of
// processes that ask at the same instant, whatever folders each of them
// finds or makes, exactly one owns the mutex: each decides while it holds
// a lock on every folder of the user's (see mutex.cpp).
// bInitialOwner is accepted; the creating handle always holds the mutex.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
