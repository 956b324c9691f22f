// Small text helpers of the LAS export: numbers as the LAS file writes them,
// quoted values for row filters, and the check of the dialog's numbers.
#pragma once
#include "afx/cstring.h"

class CDataExchange;

// The most decimals a number of the export is written with.
constexpr int kLasDecimalsMax = 17;

// The longest number text the export writes: the largest finite double
// (309 digits) with its sign, its decimal point and kLasDecimalsMax
// decimals.
constexpr int kLasNumberMax = 1 + 309 + 1 + kLasDecimalsMax;

// Writes dValue in fixed-point form with nDecimals decimals (0 to
// kLasDecimalsMax; as printf's "%0.<n>f" does: rounded, trailing zeros kept,
// no exponent) into pBuf, which holds at least kLasNumberMax characters, and
// returns the length. Every finite value is written, however long its text;
// returns -1 only when the value is not finite (the buffer is then
// undefined).
int FormatLasNumber(double dValue, int nDecimals, char* pBuf);

// The same as a text; strFallback when the value is not finite.
CString LasNumberText(double dValue, int nDecimals, const CString& strFallback);

// A value for a row filter: in single quotes, a single quote inside it
// doubled (the database layer's SqlQuote).
CString SqlQuoted(const CString& strValue);

// Validation of a number of the export's fields: it must be finite (every
// finite number can be written to the file). Otherwise the framework's
// "Please enter a number." prompt, and the exchange stops at that field.
void DDV_LasNumber(CDataExchange* pDX, double dValue);
