// The ODBC headers, after our Windows types (windef.h tells unixODBC that
// they exist and supplies the few it then expects).
#pragma once
#include "win32/windef.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
