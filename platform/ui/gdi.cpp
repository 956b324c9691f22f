/*
 * Brushes, pens, fonts and bitmaps are plain heap records (AFX_GDIOBJ) whose address serves as the
 * handle, and the CGdiObject wrappers own them unless they are stock records. Stock records and
 * the temporary wrappers built by FromHandle sit in two maps that are never destroyed, so the same
 * handle always maps to the same wrapper. A CDC holds the handles of its selected objects, a
 * viewport origin, an optional clip rectangle and a borrowed or owned CDCFace. Each drawing call
 * adds the origin, clips through ClipTo and then writes to the face. CBitmapFace draws into a
 * 32-bit pixel array, rendering text as solid blocks of a fixed cell size, while CClientDC and
 * CPaintDC get their faces from the UI backend and hand them back when destroyed.
 */
#include "ui/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ui/backend.h"
#include "ui/wnd.h"
#include "ui/wndimpl.h"

// Registers run-time class information, with each class deriving from the base named beside it.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {
// Only the kind is set here; the caller fills in the style, colour, font or bitmap fields that
// belong to that kind.
AFX_GDIOBJ* newObject(AFX_GDIKIND kind) {
    auto* o = new AFX_GDIOBJ;
    o->kind = kind;
    return o;
}

// Each stock index is built once, on first request, and cached, so every caller of the same index
// gets the same record. An index that matches no case falls into the default and yields the
// 8-point font record, which is then cached under that index.
AFX_GDIOBJ* stockObject(int i) {
    static auto& stock = *new std::map<int, AFX_GDIOBJ*>;  // lives as long as the process
    auto it = stock.find(i);
    if (it != stock.end()) return it->second;
    AFX_GDIOBJ* o = nullptr;
    auto brush = [](UINT style, COLORREF c) {
        auto* b = newObject(AFX_GDI_BRUSH);
        b->nStyle = style;
        b->color = c;
        return b;
    };
    switch (i) {
    case WHITE_BRUSH: o = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, 0); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
        o = newObject(AFX_GDI_PEN);
        o->color = i == WHITE_PEN ? RGB(255, 255, 255) : 0;
        o->nStyle = i == NULL_PEN ? PS_NULL : PS_SOLID;
        break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT:
    default:
        o = newObject(AFX_GDI_FONT);
        // The remaining AfxMakeLogFont arguments take their declared defaults.
        o->font = AfxMakeLogFont("MS Sans Serif", 8);
        break;
    }
    // The stock flag is what makes CGdiObject::DeleteObject leave the record alive when a wrapper
    // that holds it is cleared.
    o->bStock = TRUE;
    stock[i] = o;
    return o;
}

// Maps a handle to the single wrapper FromHandle made for it. The map outlives every static
// object, so wrappers can still be looked up during shutdown.
std::map<HGDIOBJ, CGdiObject*>& tempObjects() {
    static auto& m = *new std::map<HGDIOBJ, CGdiObject*>;  // lives as long as the process
    return m;
}

// The handle is cleared before the delete so that the wrapper's destructor finds nothing to free,
// since it never owned the record.
void dropTemp(HGDIOBJ h) {
    auto it = tempObjects().find(h);
    if (it != tempObjects().end()) {
        CGdiObject* p = it->second;
        tempObjects().erase(it);
        p->m_hObject = nullptr;
        delete p;
    }
}
}  // namespace

// The returned record is shared and flagged as stock, so DeleteObject through any wrapper never
// frees it.
HGDIOBJ GetStockObject(int i) { return stockObject(i); }

// A negative lfHeight gives the character height in pixels, e.g. 8 points at 96 pixels per inch
// gives MulDiv(8, 96, 72) = 11, stored as -11. The struct is zeroed first, so the face name stays
// terminated even when the copy is cut to fit.
LOGFONT AfxMakeLogFont(LPCSTR lpszFace, int nPointSize, int nLogPixels, int nWeight) {
    LOGFONT lf{};
    lf.lfHeight = -MulDiv(nPointSize, nLogPixels, 72);
    lf.lfWeight = nWeight;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strncpy(lf.lfFaceName, lpszFace ? lpszFace : "", sizeof lf.lfFaceName - 1);
    return lf;
}

// ---------------------------------------------------------------------------
// GDI objects

CGdiObject::~CGdiObject() { DeleteObject(); }

// Frees or drops the current handle before allocating, so a wrapper holds at most one record. The
// caller fills in the returned record.
AFX_GDIOBJ* CGdiObject::Make(AFX_GDIKIND kind) {
    DeleteObject();
    auto* o = newObject(kind);
    m_hObject = o;
    return o;
}

// A null handle is refused and the current handle is kept. Otherwise the wrapper takes ownership,
// and a later DeleteObject will free the record unless it is a stock one.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (hObject == nullptr) return FALSE;
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

// Gives up ownership without freeing; the caller must then delete or re-attach the record.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

// The member is cleared first, so a wrapper destroyed during this call finds no handle and returns
// at once. Returns FALSE when there was nothing to delete.
BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    AFX_GDIOBJ* o = m_hObject;
    m_hObject = nullptr;
    // If some other temporary wrapper was built for this handle, it is destroyed now so the map
    // never keeps a wrapper for a record about to be freed.
    if (tempObjects().count(o) && tempObjects()[o] != this) dropTemp(o);
    if (!o->bStock) delete o;
    return TRUE;
}

// Always succeeds, and any index is accepted because stockObject supplies a font record for
// unknown ones.
BOOL CGdiObject::CreateStockObject(int nIndex) {
    DeleteObject();
    m_hObject = stockObject(nIndex);
    return TRUE;
}

// Returns the cached wrapper when one exists. Otherwise it builds one whose class follows the
// record's kind, treating any kind other than brush, font or pen as a bitmap.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    if (h == nullptr) return nullptr;
    auto it = tempObjects().find(h);
    if (it != tempObjects().end()) return it->second;
    CGdiObject* p;
    switch (h->kind) {
    case AFX_GDI_BRUSH: p = new CBrush; break;
    case AFX_GDI_FONT: p = new CFont; break;
    case AFX_GDI_PEN: p = new CPen; break;
    default: p = new CBitmap; break;
    }
    // A temporary wrapper never owns the handle: make it stock-like.
    p->m_hObject = h;
    // Registering the wrapper lets later lookups and dropTemp find it; the SelectObject calls
    // return these wrappers as the previously selected object.
    tempObjects()[h] = p;
    return p;
}

// Replaces whatever the brush held before; it always succeeds.
BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    AFX_GDIOBJ* o = Make(AFX_GDI_BRUSH);
    o->nStyle = BS_SOLID;
    o->color = crColor;
    return TRUE;
}

// The system colour is read once, so the brush keeps that COLORREF even if the system colour
// changes later.
BOOL CBrush::CreateSysColorBrush(int nIndex) { return CreateSolidBrush(::GetSysColor(nIndex)); }

// Fails and keeps the current handle when pBitmap is null or holds no bitmap. Otherwise the brush
// takes its own copy of the bitmap record, so it does not depend on pBitmap afterwards.
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    AFX_BITMAP* bmp = pBitmap ? pBitmap->GetPixels() : nullptr;
    if (bmp == nullptr) return FALSE;
    AFX_GDIOBJ* o = Make(AFX_GDI_BRUSH);
    o->nStyle = BS_PATTERN;
    o->bitmap = *bmp;
    return TRUE;
}

// The width is raised to at least 1, e.g. 0 becomes 1. Rectangle and LineTo in this file read only
// the style and colour, so they draw one pixel wide regardless.
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    AFX_GDIOBJ* o = Make(AFX_GDI_PEN);
    o->nStyle = (UINT)nPenStyle;
    o->nWidth = std::max(1, nWidth);
    o->color = crColor;
    return TRUE;
}

// Copies the LOGFONT into a new record; a null pointer fails and keeps the current handle.
BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    if (lpLogFont == nullptr) return FALSE;
    AFX_GDIOBJ* o = Make(AFX_GDI_FONT);
    o->font = *lpLogFont;
    return TRUE;
}

// The size is in tenths of a point, hence the 720, e.g. 100 at 96 pixels per inch gives
// MulDiv(100, 96, 720) = 13, stored as -13. Without a DC the backend's pixel density is used, and
// the pitch and family stay zero.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC) {
    int dpi = pDC ? pDC->GetDeviceCaps(LOGPIXELSY) : AfxGetUiBackend()->GetLogPixels();
    LOGFONT lf{};
    lf.lfHeight = -MulDiv(nPointSize, dpi, 720);
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, lpszFaceName ? lpszFaceName : "", sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

// Returns the number of bytes written, or 0 when there is no handle or no output pointer.
int CFont::GetLogFont(LOGFONT* pLogFont) const {
    if (m_hObject == nullptr || pLogFont == nullptr) return 0;
    *pLogFont = m_hObject->font;
    return (int)sizeof(LOGFONT);
}

// Fails and keeps the current handle when no bitmap resource has that id; otherwise it copies the
// resource's pixels.
BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    const AFX_BITMAP* src = AfxFindBitmapResource(nIDResource);
    if (src == nullptr) return FALSE;
    AFX_GDIOBJ* o = Make(AFX_GDI_BITMAP);
    o->bitmap = *src;
    return TRUE;
}

// The DC is ignored; the result is always a 32-bit bitmap cleared to zero, which is black.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight) {
    return CreateBitmap(nWidth, nHeight, 1, 32, nullptr);
}

// Planes and bits per pixel are ignored because every pixel is one DWORD. lpBits must supply width
// times height DWORDs, e.g. 4 by 3 reads 48 bytes. Sizes of zero or less fail and keep the current
// handle.
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT, UINT, const void* lpBits) {
    if (nWidth <= 0 || nHeight <= 0) return FALSE;
    AFX_GDIOBJ* o = Make(AFX_GDI_BITMAP);
    o->bitmap.cx = nWidth;
    o->bitmap.cy = nHeight;
    o->bitmap.pixels.assign((size_t)nWidth * (size_t)nHeight, 0);
    if (lpBits) std::memcpy(o->bitmap.pixels.data(), lpBits, o->bitmap.pixels.size() * sizeof(DWORD));
    return TRUE;
}

// Reports 32 bits per pixel with a row stride of cx times 4 bytes. bmBits points into the record's
// own pixel storage, so it is only valid while this bitmap is neither replaced nor deleted.
int CBitmap::GetBitmap(BITMAP* pBitMap) const {
    if (m_hObject == nullptr || pBitMap == nullptr) return 0;
    *pBitMap = BITMAP{};
    pBitMap->bmWidth = m_hObject->bitmap.cx;
    pBitMap->bmHeight = m_hObject->bitmap.cy;
    pBitMap->bmWidthBytes = m_hObject->bitmap.cx * 4;
    pBitMap->bmPlanes = 1;
    pBitMap->bmBitsPixel = 32;
    pBitMap->bmBits = m_hObject->bitmap.pixels.data();
    return (int)sizeof(BITMAP);
}

// Returns a zero size when there is no handle.
CSize CBitmap::GetBitmapDimension() const {
    return m_hObject ? CSize(m_hObject->bitmap.cx, m_hObject->bitmap.cy) : CSize();
}

// The pointer refers into the record itself; CreatePatternBrush copies from it.
AFX_BITMAP* CBitmap::GetPixels() const { return m_hObject ? &m_hObject->bitmap : nullptr; }

// ---------------------------------------------------------------------------
// The pixel surface

void CBitmapFace::CellMetrics(const LOGFONT& font, int nLogPixels, int* pHeight, int* pWidth) {
    // Only the magnitude of lfHeight is used, so cell height and character height are treated the
    // same.
    int h = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    // A zero height means 8 points at the given density, e.g. 11 pixels at 96.
    if (h == 0) h = MulDiv(8, nLogPixels, 72);
    // Unless lfWidth is positive, the width is about 6/13 of the height, rounded up and at least
    // 1, e.g. a height of 11 gives (66 + 6) / 13 = 5.
    int w = font.lfWidth > 0 ? font.lfWidth : std::max(1, (h * 6 + 6) / 13);
    *pHeight = h;
    *pWidth = w;
}

// The rectangle is cut to the bitmap, so out-of-range parts are dropped rather than written. Each
// row is one contiguous run, and the top byte of the colour is cleared.
void CBitmapFace::FillRect(const RECT& rc, COLORREF color) {
    CRect r(rc);
    CRect bounds(0, 0, m_pBitmap->cx, m_pBitmap->cy);
    if (!r.IntersectRect(r, bounds)) return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(m_pBitmap->pixels.begin() + (long)y * m_pBitmap->cx + r.left, r.Width(), color & 0xFFFFFF);
}

// Flips the RGB bits and clears the top byte, e.g. 0x00FF8000 becomes 0x00007FFF.
void CBitmapFace::InvertRect(const RECT& rc) {
    CRect r(rc);
    CRect bounds(0, 0, m_pBitmap->cx, m_pBitmap->cy);
    if (!r.IntersectRect(r, bounds)) return;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            DWORD& p = m_pBitmap->pixels[(size_t)y * (size_t)m_pBitmap->cx + (size_t)x];
            p = ~p & 0xFFFFFF;
        }
}

// Each visible character becomes a solid block in its own cell, with no glyph shapes. Characters
// at or below the space code leave their cell untouched, and x still advances one cell width per
// character. The clip is in surface coordinates.
void CBitmapFace::DrawText(int x, int yTop, LPCSTR lpsz, int nCount, const LOGFONT& font, COLORREF color,
                           const RECT& rcClip) {
    int h, w;
    CellMetrics(font, m_nLogPixels, &h, &w);
    CRect clip(rcClip);
    for (int i = 0; i < nCount; ++i, x += w) {
        unsigned char c = (unsigned char)lpsz[i];
        if (c <= ' ') continue;
        // Cells more than two pixels in size are inset by one pixel on each side, e.g. w = 5 and h
        // = 11 fill x+1 to x+4 and yTop+1 to yTop+10.
        CRect cell(x + (w > 2 ? 1 : 0), yTop + (h > 2 ? 1 : 0), x + w - (w > 2 ? 1 : 0), yTop + h - (h > 2 ? 1 : 0));
        CRect r;
        if (r.IntersectRect(cell, clip)) FillRect(r, color);
    }
}

// All characters have the same width, so the text itself is not read, e.g. 4 characters of width 5
// measure 20 by the cell height.
CSize CBitmapFace::MeasureText(LPCSTR, int nCount, const LOGFONT& font) {
    int h, w;
    CellMetrics(font, m_nLogPixels, &h, &w);
    return CSize(w * nCount, h);
}

// The ascent is about four fifths of the height and the descent one fifth, e.g. a height of 11
// gives a descent of 2 and an ascent of 9.
void CBitmapFace::GetTextMetrics(const LOGFONT& font, TEXTMETRIC* ptm) {
    int h, w;
    CellMetrics(font, m_nLogPixels, &h, &w);
    *ptm = TEXTMETRIC{};
    ptm->tmHeight = h;
    ptm->tmAscent = h - h / 5;
    ptm->tmDescent = h / 5;
    ptm->tmAveCharWidth = w;
    ptm->tmMaxCharWidth = w;
    ptm->tmWeight = font.lfWeight;
}

// Copies pixel by pixel and skips source positions outside bmp and destination positions outside
// the clip. With bMask set, pixels whose RGB equals crMask are left transparent.
void CBitmapFace::DrawBitmap(int x, int y, const AFX_BITMAP& bmp, int xSrc, int ySrc, int cx, int cy, BOOL bMask,
                             COLORREF crMask, const RECT& rcClip) {
    CRect clip(rcClip);
    CRect bounds(0, 0, m_pBitmap->cx, m_pBitmap->cy);
    // When the clip and the surface do not overlap, the clip becomes empty and PtInRect rejects
    // every pixel, so nothing is written out of bounds.
    clip.IntersectRect(clip, bounds);
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            int sx = xSrc + i, sy = ySrc + j;
            if (sx < 0 || sy < 0 || sx >= bmp.cx || sy >= bmp.cy) continue;
            CPoint p(x + i, y + j);
            if (!clip.PtInRect(p)) continue;
            DWORD c = bmp.pixels[(size_t)sy * (size_t)bmp.cx + (size_t)sx] & 0xFFFFFF;
            if (bMask && c == (crMask & 0xFFFFFF)) continue;
            m_pBitmap->pixels[(size_t)p.y * (size_t)m_pBitmap->cx + (size_t)p.x] = c;
        }
}

// ---------------------------------------------------------------------------
// CDC

CDC::CDC()
    : m_pBrush(stockObject(WHITE_BRUSH)), m_pFont(stockObject(DEFAULT_GUI_FONT)), m_pPen(stockObject(BLACK_PEN)) {}

// Selected objects are only referenced by handle, so destroying the DC frees none of them.
CDC::~CDC() { ReleaseFace(); }

// Drops the borrowed face pointer, destroys any face this DC created, and clears m_hDC; the
// selected bitmap handle is kept.
void CDC::ReleaseFace() {
    m_pFace = nullptr;
    m_pOwnFace.reset();
    m_hDC = nullptr;
}

// The face is borrowed, not owned. The DC's own address serves as its HDC, and a null face leaves
// the DC without a handle.
void CDC::AttachFace(CDCFace* pFace) {
    ReleaseFace();
    m_pFace = pFace;
    m_hDC = pFace ? static_cast<HDC>(this) : nullptr;
}

// A memory DC has no surface until a bitmap is selected into it; the source DC is ignored.
BOOL CDC::CreateCompatibleDC(CDC*) {
    ReleaseFace();
    m_bMemory = TRUE;
    m_hDC = static_cast<HDC>(this);
    return TRUE;
}

// Forgets the selected bitmap without freeing it; the bitmap's wrapper still owns it.
BOOL CDC::DeleteDC() {
    ReleaseFace();
    m_pBitmap = nullptr;
    m_bMemory = FALSE;
    return TRUE;
}

// Going through FromHandle lets the result be the wrapper of the object that was selected before.
CGdiObject* CDC::SelectStockObject(int nIndex) { return SelectObject(CGdiObject::FromHandle(stockObject(nIndex))); }

// A null or empty brush returns nullptr and changes nothing. The DC keeps only the handle, so the
// brush must outlive its selection.
CBrush* CDC::SelectObject(CBrush* pBrush) {
    if (pBrush == nullptr || pBrush->m_hObject == nullptr) return nullptr;
    AFX_GDIOBJ* old = m_pBrush;
    m_pBrush = pBrush->m_hObject;
    return static_cast<CBrush*>(CGdiObject::FromHandle(old));
}

CFont* CDC::SelectObject(CFont* pFont) {
    if (pFont == nullptr || pFont->m_hObject == nullptr) return nullptr;
    AFX_GDIOBJ* old = m_pFont;
    m_pFont = pFont->m_hObject;
    return static_cast<CFont*>(CGdiObject::FromHandle(old));
}

CPen* CDC::SelectObject(CPen* pPen) {
    if (pPen == nullptr || pPen->m_hObject == nullptr) return nullptr;
    AFX_GDIOBJ* old = m_pPen;
    m_pPen = pPen->m_hObject;
    return static_cast<CPen*>(CGdiObject::FromHandle(old));
}

// Only a memory DC accepts a bitmap. A new owned face is built over the record's pixels and
// replaces any previous one. When no bitmap was selected before, the result is nullptr.
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    if (!m_bMemory || pBitmap == nullptr || pBitmap->m_hObject == nullptr) return nullptr;
    AFX_GDIOBJ* old = m_pBitmap;
    m_pBitmap = pBitmap->m_hObject;
    m_pOwnFace = std::make_unique<CBitmapFace>(&m_pBitmap->bitmap, AfxGetUiBackend()->GetLogPixels());
    m_pFace = m_pOwnFace.get();
    return old ? static_cast<CBitmap*>(CGdiObject::FromHandle(old)) : nullptr;
}

// Dispatches on the record's kind, treating unknown kinds as bitmaps in the same way FromHandle
// does.
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    if (pObject == nullptr || pObject->m_hObject == nullptr) return nullptr;
    switch (pObject->m_hObject->kind) {
    case AFX_GDI_BRUSH: return SelectObject(static_cast<CBrush*>(pObject));
    case AFX_GDI_FONT: return SelectObject(static_cast<CFont*>(pObject));
    case AFX_GDI_PEN: return SelectObject(static_cast<CPen*>(pObject));
    default: return SelectObject(static_cast<CBitmap*>(pObject));
    }
}

// Handle form of SelectObject: returns the previous handle, or nullptr when the selection failed.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    CGdiObject* old = SelectObject(CGdiObject::FromHandle(hObject));
    return old ? old->m_hObject : nullptr;
}

CFont* CDC::GetCurrentFont() const { return static_cast<CFont*>(CGdiObject::FromHandle(m_pFont)); }

// Like the three setters below, this returns the previous value; the values are read only when
// text is drawn, in DrawRun and ExtTextOut.
int CDC::SetBkMode(int nBkMode) {
    int old = m_nBkMode;
    m_nBkMode = nBkMode;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
    COLORREF old = m_crText;
    m_crText = crColor;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor) {
    COLORREF old = m_crBk;
    m_crBk = crColor;
    return old;
}

UINT CDC::SetTextAlign(UINT nFlags) {
    UINT old = m_nTextAlign;
    m_nTextAlign = nFlags;
    return old;
}

// Size and density come from the attached face when there is one, otherwise from the backend's
// screen. The colour depth is fixed, and unknown indexes return 0.
int CDC::GetDeviceCaps(int nIndex) const {
    CUiBackend* be = AfxGetUiBackend();
    switch (nIndex) {
    case LOGPIXELSX:
    case LOGPIXELSY: return m_pFace ? m_pFace->GetLogPixels() : be->GetLogPixels();
    case HORZRES: return m_pFace ? m_pFace->GetSize().cx : be->GetScreenSize().cx;
    case VERTRES: return m_pFace ? m_pFace->GetSize().cy : be->GetScreenSize().cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
    }
}

// The clip is stored in surface coordinates, so later changes to the origin do not move it.
// Repeated calls can only narrow it. Returns 1 when the clip is empty and 2 otherwise.
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    CRect r(x1 + m_ptOrg.x, y1 + m_ptOrg.y, x2 + m_ptOrg.x, y2 + m_ptOrg.y);
    if (m_bHasClip) m_rcClip.IntersectRect(m_rcClip, r);
    else m_rcClip = r;
    m_bHasClip = TRUE;
    return m_rcClip.IsRectEmpty() ? 1 : 2;
}

// Any argument removes the clip; the result is always 2.
int CDC::SelectClipRgn(void*) {
    m_bHasClip = FALSE;
    return 2;
}

// Returns the visible area in logical coordinates. Without a face the box is empty and the result
// is 1.
int CDC::GetClipBox(LPRECT lpRect) const {
    CRect r = m_pFace ? CRect(CPoint(0, 0), m_pFace->GetSize()) : CRect();
    if (m_bHasClip) r.IntersectRect(r, m_rcClip);
    r.OffsetRect(-m_ptOrg.x, -m_ptOrg.y);
    *lpRect = r;
    return r.IsRectEmpty() ? 1 : 2;
}

// The origin is added to every logical coordinate before clipping and drawing.
CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old = m_ptOrg;
    m_ptOrg = CPoint(x, y);
    return old;
}

// Converts a logical rectangle to surface coordinates and cuts it to the surface and the clip;
// without a face it returns an empty rectangle. E.g. origin (10,5) and rectangle (0,0,20,20) on a
// 25 by 25 surface give (10,5,25,25).
CRect CDC::ClipTo(const RECT& rc) const {
    // A rectangle whose right or bottom lies before its left or top is
    // empty, as the platform's fill and invert functions take it.
    CRect r(rc);
    if (r.IsRectEmpty() || m_pFace == nullptr) return CRect();
    r.OffsetRect(m_ptOrg.x, m_ptOrg.y);
    CRect bounds(CPoint(0, 0), m_pFace->GetSize());
    r.IntersectRect(r, bounds);
    if (m_bHasClip) r.IntersectRect(r, m_rcClip);
    return r;
}

// Does nothing without a face or a brush handle, and a BS_NULL brush paints nothing.
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    if (lpRect == nullptr || pBrush == nullptr || pBrush->m_hObject == nullptr || m_pFace == nullptr) return;
    AFX_GDIOBJ* b = pBrush->m_hObject;
    CRect r = ClipTo(*lpRect);
    if (r.IsRectEmpty() || b->nStyle == BS_NULL) return;
    if (b->nStyle == BS_PATTERN && b->bitmap.cx > 0 && b->bitmap.cy > 0) {
        // Tiles aligned to the surface's origin.
        int x0 = r.left - r.left % b->bitmap.cx, y0 = r.top - r.top % b->bitmap.cy;
        for (int y = y0; y < r.bottom; y += b->bitmap.cy)
            for (int x = x0; x < r.right; x += b->bitmap.cx)
                m_pFace->DrawBitmap(x, y, b->bitmap, 0, 0, b->bitmap.cx, b->bitmap.cy, FALSE, 0, r);
        return;
    }
    // Every other brush style fills with the brush colour.
    m_pFace->FillRect(r, b->color);
}

// Draws nothing without a face or when the rectangle is clipped away.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    if (lpRect == nullptr || m_pFace == nullptr) return;
    CRect r = ClipTo(*lpRect);
    if (!r.IsRectEmpty()) m_pFace->FillRect(r, clr);
    m_crBk = clr;  // as the framework's helper leaves it
}

// cx and cy are extents, and a negative extent makes an empty rectangle that draws nothing.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(r, clr);
}

// Inverts only the part that survives clipping.
void CDC::InvertRect(LPCRECT lpRect) {
    if (lpRect == nullptr || m_pFace == nullptr) return;
    CRect r = ClipTo(*lpRect);
    if (!r.IsRectEmpty()) m_pFace->InvertRect(r);
}

// Fills four one-pixel strips just inside the rectangle with the brush; the corners are painted
// twice.
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    CRect r(lpRect);
    CRect edges[4] = {CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
                      CRect(r.left, r.top, r.left + 1, r.bottom), CRect(r.right - 1, r.top, r.right, r.bottom)};
    for (auto& e : edges) FillRect(e, pBrush);
}

// The background colour is saved and put back because each FillSolidRect call overwrites it.
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    CRect r(lpRect);
    COLORREF keep = m_crBk;
    FillSolidRect(r.left, r.top, r.Width() - 1, 1, clrTopLeft);
    FillSolidRect(r.left, r.top, 1, r.Height() - 1, clrTopLeft);
    FillSolidRect(r.right, r.top, -1, r.Height(), clrBottomRight);
    FillSolidRect(r.left, r.bottom, r.Width(), -1, clrBottomRight);
    m_crBk = keep;
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    if (m_pFace == nullptr) return FALSE;
    // Negative extents reach to the left of / above the starting point; the
    // far edge is excluded either way.
    CRect r(x, y, x + nWidth, y + nHeight);
    // Normalizing lets negative extents work, e.g. x = 10 with nWidth = -4 covers 6 to 9.
    r.NormalizeRect();
    switch (dwRop) {
    // PATCOPY uses the selected brush as it is, including pattern and null styles.
    case PATCOPY: {
        CBrush* pBrush = static_cast<CBrush*>(CGdiObject::FromHandle(m_pBrush));
        FillRect(r, pBrush);
        return TRUE;
    }
    case DSTINVERT: InvertRect(r); return TRUE;
    case PATINVERT: {
        CRect c = ClipTo(r);
        // A brush whose RGB is zero leaves the area unchanged; any other colour inverts it fully.
        if (!c.IsRectEmpty() && (m_pBrush->color & 0xFFFFFF) != 0) m_pFace->InvertRect(c);
        return TRUE;
    }
    case BLACKNESS: {
        CRect c = ClipTo(r);
        if (!c.IsRectEmpty()) m_pFace->FillRect(c, 0);
        return TRUE;
    }
    case WHITENESS: {
        CRect c = ClipTo(r);
        if (!c.IsRectEmpty()) m_pFace->FillRect(c, RGB(255, 255, 255));
        return TRUE;
    }
    // Any other raster operation is refused and nothing is drawn.
    default: return FALSE;
    }
}

// The corners may come in any order. With a visible pen, the brush fills only the inside of a
// one-pixel border drawn in the pen colour.
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    CRect r(x1, y1, x2, y2);
    r.NormalizeRect();
    CRect inner = r;
    if (m_pPen->nStyle != PS_NULL) inner.DeflateRect(1, 1);
    FillRect(inner, static_cast<CBrush*>(CGdiObject::FromHandle(m_pBrush)));
    if (m_pPen->nStyle != PS_NULL && m_pFace) {
        CRect edges[4] = {CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
                          CRect(r.left, r.top, r.left + 1, r.bottom), CRect(r.right - 1, r.top, r.right, r.bottom)};
        for (auto& e : edges) {
            CRect c = ClipTo(e);
            if (!c.IsRectEmpty()) m_pFace->FillRect(c, m_pPen->color);
        }
    }
    return TRUE;
}

// Only moves the current position; nothing is drawn.
CPoint CDC::MoveTo(int x, int y) {
    CPoint old = m_ptCur;
    m_ptCur = CPoint(x, y);
    return old;
}

// The current position moves to the end point even when nothing is drawn because there is no face
// or the pen is null.
BOOL CDC::LineTo(int x, int y) {
    if (m_pFace && m_pPen->nStyle != PS_NULL) {
        // Bresenham, last point excluded.
        int x0 = m_ptCur.x, y0 = m_ptCur.y;
        int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
        // Each pixel is clipped on its own, e.g. (0,0) to (3,1) plots (0,0), (1,0) and (2,1), and
        // the end point is left for the next segment.
        while (x0 != x || y0 != y) {
            CRect c = ClipTo(CRect(x0, y0, x0 + 1, y0 + 1));
            if (!c.IsRectEmpty()) m_pFace->FillRect(c, m_pPen->color);
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    m_ptCur = CPoint(x, y);
    return TRUE;
}

// Only SRCCOPY reads from the source. Other operations, or a null source, act on the destination
// alone through PatBlt. The source must have a bitmap selected, and xSrc and ySrc index that
// bitmap directly, ignoring the source's origin and clip.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    if (m_pFace == nullptr) return FALSE;
    if (dwRop != SRCCOPY || pSrcDC == nullptr) return PatBlt(x, y, nWidth, nHeight, dwRop);
    if (pSrcDC->m_pBitmap == nullptr) return FALSE;
    CRect clip = ClipTo(CRect(x, y, x + nWidth, y + nHeight));
    m_pFace->DrawBitmap(x + m_ptOrg.x, y + m_ptOrg.y, pSrcDC->m_pBitmap->bitmap, xSrc, ySrc, nWidth, nHeight, FALSE, 0,
                        clip);
    return TRUE;
}

// Draws the whole bitmap at the logical point, optionally treating crMask as transparent.
BOOL CDC::DrawBitmap(int x, int y, const AFX_BITMAP& bmp, BOOL bMask, COLORREF crMask) {
    if (m_pFace == nullptr) return FALSE;
    CRect clip = ClipTo(CRect(x, y, x + bmp.cx, y + bmp.cy));
    m_pFace->DrawBitmap(x + m_ptOrg.x, y + m_ptOrg.y, bmp, 0, 0, bmp.cx, bmp.cy, bMask, crMask, clip);
    return TRUE;
}

// Returns CLR_INVALID when the point is clipped or there is no face, since ClipTo then returns an
// empty rectangle.
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    CRect c = ClipTo(CRect(x, y, x + 1, y + 1));
    if (c.IsRectEmpty()) return CLR_INVALID;
    m_pFace->FillRect(c, crColor);
    return crColor;
}

// Reads only from the bitmap selected into a memory DC and ignores the clip; it returns the stored
// DWORD.
COLORREF CDC::GetPixel(int x, int y) const {
    if (m_pBitmap == nullptr) return CLR_INVALID;
    const AFX_BITMAP& b = m_pBitmap->bitmap;
    x += m_ptOrg.x;
    y += m_ptOrg.y;
    if (x < 0 || y < 0 || x >= b.cx || y >= b.cy) return CLR_INVALID;
    return b.pixels[(size_t)y * (size_t)b.cx + (size_t)x];
}

// Requires a selected font record; the constructor selects the stock font.
const LOGFONT& CDC::CurrentLogFont() const { return m_pFont->font; }

// Draws one line of text with its top-left corner at the logical point (x, yTop).
void CDC::DrawRun(int x, int yTop, LPCSTR s, int n, const RECT* pClip) {
    if (m_pFace == nullptr || n <= 0) return;
    CSize ext = m_pFace->MeasureText(s, n, CurrentLogFont());
    CRect cell(x, yTop, x + ext.cx, yTop + ext.cy);
    CRect clip = pClip ? ClipTo(*pClip) : ClipTo(cell);
    // Without a caller's clip, the run is limited only by the surface and the DC's clip, not by
    // its own cell.
    if (!pClip) clip = ClipTo(CRect(-100000, -100000, 100000, 100000));
    // In opaque mode the run's cell is first filled with the background colour, cut to the same
    // clip.
    if (m_nBkMode == OPAQUE) {
        CRect bk;
        CRect c = ClipTo(cell);
        if (bk.IntersectRect(c, clip)) m_pFace->FillRect(bk, m_crBk);
    }
    m_pFace->DrawText(x + m_ptOrg.x, yTop + m_ptOrg.y, s, n, CurrentLogFont(), m_crText, clip);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    return ExtTextOut(x, y, 0, nullptr, lpszString, (UINT)nCount, nullptr);
}

// With ETO_OPAQUE, the rectangle is painted with the background colour even when there is no text
// to draw. The spacing array is ignored.
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount, LPINT) {
    if (m_pFace == nullptr) return FALSE;
    if ((nOptions & ETO_OPAQUE) && lpRect) {
        CRect r = ClipTo(*lpRect);
        if (!r.IsRectEmpty()) m_pFace->FillRect(r, m_crBk);
    }
    if (lpszString == nullptr || nCount == 0) return TRUE;
    CSize ext = GetTextExtent(lpszString, (int)nCount);
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    int left = x;
    // TA_CENTER is tested as a whole first because its bits include TA_RIGHT's, e.g. a width of 20
    // at x = 50 starts at 40.
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER) left = x - ext.cx / 2;
    else if (m_nTextAlign & TA_RIGHT) left = x - ext.cx;
    int top = y;
    // TA_BASELINE is tested first because its bits include TA_BOTTOM's, e.g. an ascent of 9 at y =
    // 30 puts the top at 21.
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE) top = y - tm.tmAscent;
    else if (m_nTextAlign & TA_BOTTOM) top = y - ext.cy;
    // The text is clipped to lpRect only when ETO_CLIPPED is set.
    DrawRun(left, top, lpszString, (int)nCount, (nOptions & ETO_CLIPPED) ? lpRect : nullptr);
    return TRUE;
}

int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    if (lpszString == nullptr || lpRect == nullptr) return 0;
    // A negative count means the string is read up to its terminator.
    std::string text(lpszString, nCount < 0 ? std::strlen(lpszString) : (size_t)nCount);
    if (nFormat & DT_EXPANDTABS) {
        std::string t;
        for (char c : text) {
            // Tab stops fall every 8 characters counted across the whole text, not per line, e.g.
            // "ab\tc" becomes "ab", six spaces and "c".
            if (c == '\t') t.append(8 - t.size() % 8, ' ');
            else t += c;
        }
        text = t;
    }
    std::vector<std::string> lines;
    if (nFormat & DT_SINGLELINE) {
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        lines.push_back(text);
    } else {
        std::string cur;
        for (char c : text) {
            if (c == '\r') continue;
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        lines.push_back(cur);
        if (nFormat & DT_WORDBREAK) {
            // Greedy wrap at blanks to the rectangle's width.
            int width = lpRect->right - lpRect->left;
            std::vector<std::string> wrapped;
            for (const std::string& line : lines) {
                std::string acc;
                size_t i = 0;
                // Using <= lets an empty line still produce one empty word. A word wider than the
                // rectangle stays whole on its own line.
                while (i <= line.size()) {
                    size_t j = line.find(' ', i);
                    if (j == std::string::npos) j = line.size();
                    std::string word = line.substr(i, j - i);
                    std::string trial = acc.empty() ? word : acc + " " + word;
                    // E.g. a width of 20 with 5-pixel cells wraps "aa bb cc" into three lines:
                    // "aa", "bb" and "cc".
                    if (!acc.empty() && GetTextExtent(trial.c_str(), (int)trial.size()).cx > width) {
                        wrapped.push_back(acc);
                        acc = word;
                    } else {
                        acc = trial;
                    }
                    i = j + 1;
                }
                wrapped.push_back(acc);
            }
            lines = wrapped;
        }
    }
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    int lineHeight = tm.tmHeight;
    int total = lineHeight * (int)lines.size();
    // DT_CALCRECT only sets the right and bottom of the rectangle to the widest line and the total
    // height; nothing is drawn.
    if (nFormat & DT_CALCRECT) {
        int w = 0;
        for (auto& l : lines) w = std::max(w, (int)GetTextExtent(l.c_str(), (int)l.size()).cx);
        lpRect->right = lpRect->left + w;
        lpRect->bottom = lpRect->top + total;
        return total;
    }
    int top = lpRect->top;
    // Vertical alignment applies only to single-line text.
    if (nFormat & DT_SINGLELINE) {
        if (nFormat & DT_BOTTOM) top = lpRect->bottom - lineHeight;
        else if (nFormat & DT_VCENTER) top = (lpRect->top + lpRect->bottom - lineHeight) / 2;
    }
    const RECT* clip = (nFormat & DT_NOCLIP) ? nullptr : lpRect;
    for (auto& l : lines) {
        int w = (int)GetTextExtent(l.c_str(), (int)l.size()).cx;
        int left = lpRect->left;
        if (nFormat & DT_CENTER) left = (lpRect->left + lpRect->right - w) / 2;
        else if (nFormat & DT_RIGHT) left = lpRect->right - w;
        DrawRun(left, top, l.c_str(), (int)l.size(), clip);
        top += lineHeight;
    }
    // Returns the height of all lines, even when the clip hid some of them.
    return total;
}

// Without a face, the size follows the same cell rules as CBitmapFace at the backend's density, so
// the numbers match what a bitmap DC would measure.
CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    if (m_pFace) return m_pFace->MeasureText(lpszString, nCount, CurrentLogFont());
    int h, w;
    CBitmapFace::CellMetrics(CurrentLogFont(), AfxGetUiBackend()->GetLogPixels(), &h, &w);
    return CSize(w * nCount, h);
}

// Without a face, a temporary face over an empty bitmap supplies the metrics; the result is always
// TRUE.
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
    if (m_pFace) {
        m_pFace->GetTextMetrics(CurrentLogFont(), lpMetrics);
        return TRUE;
    }
    AFX_BITMAP none;
    CBitmapFace(&none, AfxGetUiBackend()->GetLogPixels()).GetTextMetrics(CurrentLogFont(), lpMetrics);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Window device contexts

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // Only a live window gets a face; otherwise the DC has none and drawing calls do nothing.
    if (IsWindow(m_hWnd)) AttachFace(AfxGetUiBackend()->GetClientFace(m_hWnd));
}

// The face pointer is read before ReleaseFace clears it, and it is given back only if the window
// still exists.
CClientDC::~CClientDC() {
    CDCFace* f = m_pFace;
    ReleaseFace();
    if (f && IsWindow(m_hWnd)) AfxGetUiBackend()->ReleaseClientFace(m_hWnd, f);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    m_ps.rcPaint = CRect();
    m_ps.fErase = FALSE;
    if (!IsWindow(m_hWnd)) return;
    AFX_WNDSTATE* s = AfxWndState(m_hWnd);
    // The area to paint is the window's invalid rectangle, or the whole client area when that
    // rectangle is empty.
    m_ps.rcPaint = s->rcInvalid.IsRectEmpty() ? s->ClientRect() : s->rcInvalid;
    if (s->pPaintFace) {
        AttachFace(s->pPaintFace);
    } else {
        AttachFace(AfxGetUiBackend()->GetClientFace(m_hWnd));
        m_ps.fErase = TRUE;  // marks a surface of our own to release
    }
    // Marks the window as painted; rcInvalid is left as it is.
    s->bInvalid = FALSE;
}

// Gives back only the face this DC requested itself; a borrowed paint face is left to its owner.
CPaintDC::~CPaintDC() {
    CDCFace* f = m_pFace;
    ReleaseFace();
    if (m_ps.fErase && f && IsWindow(m_hWnd)) AfxGetUiBackend()->ReleaseClientFace(m_hWnd, f);
}

// The constructor attaches no surface.
CScreenDC::CScreenDC() {}
