// Small text helpers of the LAS export: numbers as the LAS file writes them,
// quoted values for row filters, and the check of the dialog's numbers.
#pragma once
#include "afx/cstring.h"

class CDataExchange;

// The longest number text the export writes (the width of a numeric text's
// buffer, its terminator left out).
constexpr int kLasNumberMax = 99;

// Writes dValue in fixed-point form with nDecimals decimals (as printf's
// "%0.<n>f" does: rounded, trailing zeros kept, no exponent) into pBuf,
// which holds at least kLasNumberMax characters, and returns the length.
// Returns -1 when the value is not finite or its text would be longer than
// kLasNumberMax characters; the buffer is then undefined.
int FormatLasNumber(double dValue, int nDecimals, char* pBuf);

// The same as a text; strFallback when the number cannot be written.
CString LasNumberText(double dValue, int nDecimals, const CString& strFallback);

// A value for a row filter: in single quotes, a single quote inside it
// doubled (the database layer's SqlQuote).
CString SqlQuoted(const CString& strValue);

// Validation of a number of the export's fields: it must be finite and fit
// the file's number field with 4 decimals. Otherwise the framework's
// "Please enter a number." prompt, and the exchange stops at that field.
void DDV_LasNumber(CDataExchange* pDX, double dValue);
