// Texts, fonts, colours and pictures of the window layer as wxWidgets has them.
#include "ui/wx/wxface.h"

namespace wxface {

// wxString::FromUTF8 gives an empty string when the bytes are not valid UTF-8. Since n is nonzero
// here, an empty result can only mean that, so the text is read again as ISO-8859-1, which accepts
// any byte.
wxString FromBytes(const char* p, size_t n) {
    if (n == 0) return wxString();
    wxString text = wxString::FromUTF8(p, n);
    return text.empty() ? wxString(p, wxConvISO8859_1, n) : text;
}

wxString Label(const CString& s) { return FromBytes(s.GetString(), static_cast<size_t>(s.GetLength())); }

wxFont MapFont(LPCSTR lpszFace, int nPointSize) {
    // A zero or negative point size falls back to 8.
    if (nPointSize <= 0) nPointSize = 8;
    CString face(lpszFace ? lpszFace : "");
    wxFontInfo info(nPointSize);
    // Face names are matched without regard to case. A null, empty or unlisted face gets the Swiss
    // family.
    if (face.CompareNoCase("Courier") == 0 || face.CompareNoCase("Courier New") == 0 ||
        face.CompareNoCase("Fixedsys") == 0)
        info.Family(wxFONTFAMILY_TELETYPE);
    else if (face.CompareNoCase("Times New Roman") == 0 || face.CompareNoCase("MS Serif") == 0)
        info.Family(wxFONTFAMILY_ROMAN);
    else
        info.Family(wxFONTFAMILY_SWISS);
    return wxFont(info);
}

wxFont MapLogFont(const LOGFONT& lf) {
    // lfHeight may be negative or positive; only its size is used, as a pixel height, so -16 and
    // 16 both give 16 px, and 0 gives 13.
    int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    if (px == 0) px = 13;
    wxFontInfo info(wxSize(0, px));
    CString face(lf.lfFaceName);
    if ((lf.lfPitchAndFamily & 0xF0) == 0x30 || face.CompareNoCase("Courier New") == 0)
        info.Family(wxFONTFAMILY_TELETYPE);
    else if ((lf.lfPitchAndFamily & 0xF0) == 0x10)
        info.Family(wxFONTFAMILY_ROMAN);
    else
        info.Family(wxFONTFAMILY_SWISS);
    // Weights of 600 and above are bold, so 400 stays normal.
    if (lf.lfWeight >= 600) info.Bold();
    if (lf.lfItalic) info.Italic();
    if (lf.lfUnderline) info.Underlined();
    return wxFont(info);
}

wxColour Colour(COLORREF cr) { return wxColour(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

wxImage ImageOf(const AFX_BITMAP& bmp, BOOL bMask, COLORREF crMask) {
    wxImage img(bmp.cx, bmp.cy, false);
    if (bMask) img.InitAlpha();
    for (int y = 0; y < bmp.cy; ++y)
        for (int x = 0; x < bmp.cx; ++x) {
            // Pixels are stored row by row, cx per row: with cx = 10, pixel (3, 2) is at 2 * 10 +
            // 3 = 23.
            COLORREF c = bmp.pixels[static_cast<size_t>(y) * bmp.cx + x];
            img.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
            // Only the low 24 bits are compared. A pixel matching the mask colour gets alpha 0 and
            // any other gets 255.
            if (bMask) img.SetAlpha(x, y, (c & 0xFFFFFF) == (crMask & 0xFFFFFF) ? 0 : 255);
        }
    return img;
}

}  // namespace wxface
