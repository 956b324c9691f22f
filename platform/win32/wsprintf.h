// printf-style formatting into a caller's buffer of at most 1024 characters.
// Conversions: %c %s %d %i %u %x %X %p %%, flags '-' and '0', a width, and
// the length modifiers h, l, ll and I64. Safe to call from a signal handler:
// it allocates nothing and takes no lock.
#pragma once
#include "win32/windef.h"

#include <cstdarg>

#define WSPRINTF_MAX 1024

int wvsprintfA(LPSTR lpOutput, LPCSTR lpFormat, va_list arglist) __attribute__((format(printf, 2, 0)));
int wsprintfA(LPSTR lpOutput, LPCSTR lpFormat, ...) __attribute__((format(printf, 2, 3)));
