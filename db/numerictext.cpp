#include "db/numerictext.h"

#include <cstdio>

CNumericText::CNumericText() : m_dValue(0.0), m_nDecimals(0), m_dExtra(0.0) { SetDecimals(0); }

CNumericText::CNumericText(double dValue, int nDecimals) : m_dValue(dValue), m_nDecimals(0), m_dExtra(dValue) {
    SetDecimals(nDecimals);
    Format();
}

CNumericText& CNumericText::operator=(const CNumericText& src) {
    if (this != &src) {
        m_dValue = src.m_dValue;
        m_nDecimals = src.m_nDecimals;
        m_dExtra = src.m_dExtra;
        m_strFormat = src.m_strFormat;
        m_strText = src.m_strText;
    }
    return *this;
}

void CNumericText::SetDecimals(int nDecimals) {
    m_nDecimals = nDecimals;
    char format[20];
    std::snprintf(format, sizeof format, "%%0.%dlf", nDecimals);
    m_strFormat = format;
}

void CNumericText::SetValue(double dValue) {
    m_dValue = dValue;
    Format();
    Parse();
}

void CNumericText::SetText(LPCSTR lpszText) {
    CString text(lpszText);
    text.Remove(',');
    m_strText = text;
    Parse();
}

void CNumericText::Format() {
    // m_strFormat is "%0.<n>lf": fixed point with n decimals, no width; the
    // same conversion is written out here so that no text is ever used as
    // a format. A value whose fixed form would not fit the 100-character
    // buffer is written in exponent form instead, so that it keeps its value.
    int decimals = m_nDecimals < 0 ? 0 : m_nDecimals;
    char buf[100];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, m_dValue);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) std::snprintf(buf, sizeof buf, "%.17g", m_dValue);
    m_strText = buf;
    Parse();
}

void CNumericText::Parse() {
    double value;
    if (std::sscanf(m_strText.GetString(), "%lf", &value) == 1) m_dValue = value;
}

void CNumericText::TrimZeros() {
    if (m_strText.IsEmpty()) return;
    int point = m_strText.Find('.');
    if (point < 0) {
        Parse();
        return;
    }
    if (point == 0) {
        m_strText = "0" + m_strText;
        point = 1;
    }
    bool digitsOnly = true;
    for (int i = point + 1; i < m_strText.GetLength(); ++i) {
        char c = m_strText[i];
        if (c < '0' || c > '9') {
            digitsOnly = false;
            break;
        }
    }
    if (digitsOnly) {
        m_strText.TrimRight('0');
        if (m_strText.GetLength() > 0 && m_strText[m_strText.GetLength() - 1] == '.')
            m_strText = m_strText.Left(m_strText.GetLength() - 1);
    }
    Parse();
}

double CNumericText::GetValue(double dDefault) const { return m_strText.IsEmpty() ? dDefault : m_dValue; }
