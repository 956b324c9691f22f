// The ODBC headers with our Windows types. Our windef.h tells them that the
// Windows types already exist; these are the few that they then expect from
// a Windows header and that windef.h does not carry.
#pragma once
#include "win32/windef.h"

#ifndef VEXO_ODBC_EXTRA_TYPES
#define VEXO_ODBC_EXTRA_TYPES
typedef unsigned char UCHAR;
typedef signed char SCHAR;
typedef SCHAR SQLSCHAR;
typedef int SDWORD;
typedef unsigned int UDWORD;
typedef signed short int SWORD;
typedef unsigned short int UWORD;
typedef long SLONG;
typedef signed short SSHORT;
typedef double SDOUBLE;
typedef double LDOUBLE;
typedef float SFLOAT;
typedef void* PTR;
typedef signed short RETCODE;
typedef void* SQLHWND;
#endif

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
