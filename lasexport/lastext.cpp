/*
 * Turns doubles into the fixed-point text the LAS export writes, wraps the database layer's
 * quoting for row filters, and checks that a dialog number is finite. LasNumberText builds on
 * FormatLasNumber, and DDV_LasNumber acts only while the dialog's data are being saved.
 */
#include "lasexport/lastext.h"

#include <charconv>
#include <cmath>

#include "odbc/afxdb.h"
#include "ui/afxwin.h"

int FormatLasNumber(double dValue, int nDecimals, char* pBuf) {
    if (!std::isfinite(dValue)) return -1;
    // to_chars with a precision writes exactly what printf's %.<n>f writes.
    const int decimals = nDecimals < 0 ? 0 : (nDecimals > kLasDecimalsMax ? kLasDecimalsMax : nDecimals);
    // The end is kLasNumberMax past pBuf, so text that would not fit becomes an error and returns
    // -1.
    std::to_chars_result r = std::to_chars(pBuf, pBuf + kLasNumberMax, dValue, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return -1;
    return static_cast<int>(r.ptr - pBuf);
}

CString LasNumberText(double dValue, int nDecimals, const CString& strFallback) {
    char buf[kLasNumberMax];
    int n = FormatLasNumber(dValue, nDecimals, buf);
    return n < 0 ? strFallback : CString(buf, n);
}

CString SqlQuoted(const CString& strValue) { return SqlQuote(strValue); }

void DDV_LasNumber(CDataExchange* pDX, double dValue) {
    if (!pDX->m_bSaveAndValidate) return;
    if (std::isfinite(dValue)) return;
    CString prompt;
    // A built-in prompt is used when the resource string is missing or empty.
    if (!prompt.LoadString(AFX_IDP_PARSE_REAL) || prompt.IsEmpty()) prompt = "Please enter a number.";
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_REAL);
    pDX->Fail();
}
