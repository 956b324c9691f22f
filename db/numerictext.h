// A numeric column value carried as text: the text as the database holds
// it (empty for NULL), the number it reads as, and the number of decimals
// with which a number is written back as text.
#pragma once
#include "afx/cstring.h"

class CNumericText {
public:
    CNumericText();
    // Text is dValue written with nDecimals decimals; the value is that text
    // read back. The given value itself is kept in m_dExtra.
    CNumericText(double dValue, int nDecimals);
    CNumericText(const CNumericText& src) = default;
    ~CNumericText() = default;

    CNumericText& operator=(const CNumericText& src);

    // Value, then Format: the text shows the value with m_nDecimals decimals
    // and the value becomes what that text reads.
    void SetValue(double dValue);
    // Stores the text without its commas and reads the value from it.
    void SetText(LPCSTR lpszText);
    // Writes m_dValue with m_strFormat into m_strText, then Parse.
    void Format();
    // Reads m_strText as a number into m_dValue; a text that does not begin
    // with a number leaves m_dValue as it was.
    void Parse();
    // Cuts insignificant zeros after the decimal point (12.3400 -> 12.34,
    // 7. -> 7, .5 -> 0.5), then Parse.
    void TrimZeros();
    // m_dValue, or dDefault when the text is empty (a NULL column).
    double GetValue(double dDefault) const;
    // New number of decimals and format; the text keeps its form until the
    // next Format or SetValue.
    void SetDecimals(int nDecimals);

    CString m_strText;
    double m_dValue;
    int m_nDecimals;
    double m_dExtra;
    CString m_strFormat;
};
