// Record field exchange of a numeric column carried as text.
#pragma once
#include "db/numerictext.h"
#include "odbc/afxdb.h"

// The text exchange on the value's text, with two additions: an empty text
// is written as NULL, and every fetched text has its insignificant zeros
// trimmed and its number read.
void RFX_NumericText(CFieldExchange* pFX, LPCSTR szName, CNumericText& value, int nMaxLength = 255,
                     int nColumnType = SQL_VARCHAR, short nScale = 0);
