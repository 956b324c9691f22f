// Drawing: brushes, fonts, pens and bitmaps, and the device context CDC that
// draws with them on a surface (ui/backend.h CDCFace). The arithmetic of
// drawing (clipping, alignment, extents of negative sizes, text layout) is
// done here; a surface only fills, inverts, draws text runs and bitmaps.
#pragma once
#include <memory>

#include "afx/afx.h"
#include "ui/resource.h"
#include "ui/types.h"
#include "ui/winuser.h"
#include "ui/backend.h"

class CWnd;
class CDCFace;

enum AFX_GDIKIND { AFX_GDI_BRUSH, AFX_GDI_FONT, AFX_GDI_PEN, AFX_GDI_BITMAP };
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_PATTERN 3
#define PS_SOLID 0
#define PS_NULL 5

// What a GDI handle points to.
struct AFX_GDIOBJ {
    AFX_GDIKIND kind = AFX_GDI_BRUSH;
    BOOL bStock = FALSE;
    // Brush: style, colour, pattern bitmap. Pen: style, colour, width.
    UINT nStyle = BS_SOLID;
    COLORREF color = 0;
    int nWidth = 1;
    AFX_BITMAP bitmap;  // bitmap objects and pattern brushes
    LOGFONT font{};
};

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    // A temporary object wrapping a handle (kept until the handle is deleted
    // or the program ends).
    static CGdiObject* FromHandle(HGDIOBJ h);

protected:
    AFX_GDIOBJ* Make(AFX_GDIKIND kind);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateSysColorBrush(int nIndex);
    BOOL CreatePatternBrush(class CBitmap* pBitmap);
    operator HBRUSH() const { return m_hObject; }
    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    // nPointSize in tenths of a point.
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, class CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const;
    operator HFONT() const { return m_hObject; }
    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL LoadBitmap(UINT nIDResource);
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    int GetBitmap(BITMAP* pBitMap) const;
    CSize GetBitmapDimension() const;
    // The pixels (NULL without a bitmap).
    AFX_BITMAP* GetPixels() const;
    operator HBITMAP() const { return m_hObject; }
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;  // this object itself while it has a surface
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hDC) { return static_cast<CDC*>(hDC); }

    // A memory device context drawing into a selected CBitmap.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    // Draws on a backend surface (not owned).
    void AttachFace(CDCFace* pFace);
    CDCFace* GetFace() const { return m_pFace; }

    // Objects.
    CGdiObject* SelectStockObject(int nIndex);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CPen* SelectObject(CPen* pPen);
    CBitmap* SelectObject(CBitmap* pBitmap);
    CGdiObject* SelectObject(CGdiObject* pObject);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CFont* GetCurrentFont() const;

    // Attributes.
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_nBkMode; }
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const { return m_nTextAlign; }
    int GetDeviceCaps(int nIndex) const;
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect) { return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    int SelectClipRgn(void* pRgn);  // NULL: back to the whole surface
    int GetClipBox(LPRECT lpRect) const;
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_ptOrg; }

    // Filling.
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void InvertRect(LPCRECT lpRect);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL DrawBitmap(int x, int y, const AFX_BITMAP& bmp, BOOL bMask = FALSE, COLORREF crMask = 0);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;  // memory device contexts only; CLR_INVALID otherwise

    // Text.
    BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount, LPINT lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths) {
        return ExtTextOut(x, y, nOptions, lpRect, str, (UINT)str.GetLength(), lpDxWidths);
    }
    int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;

protected:
    void ReleaseFace();
    CRect ClipTo(const RECT& rc) const;  // device coordinates, clipped
    void DrawRun(int x, int yTop, LPCSTR s, int n, const RECT* pClip);
    const LOGFONT& CurrentLogFont() const;
    AFX_GDIOBJ* m_pBrush;
    AFX_GDIOBJ* m_pFont;
    AFX_GDIOBJ* m_pPen;
    AFX_GDIOBJ* m_pBitmap = nullptr;  // memory DCs
    CDCFace* m_pFace = nullptr;
    std::unique_ptr<CDCFace> m_pOwnFace;  // surface over the selected bitmap
    BOOL m_bMemory = FALSE;
    int m_nBkMode = OPAQUE;
    COLORREF m_crText = 0;
    COLORREF m_crBk = RGB(255, 255, 255);
    UINT m_nTextAlign = TA_LEFT | TA_TOP;
    BOOL m_bHasClip = FALSE;
    CRect m_rcClip;  // device coordinates
    CPoint m_ptOrg;  // logical (0,0) in device coordinates
    CPoint m_ptCur;
};


#define CLR_INVALID 0xFFFFFFFF

// A device context for a window's client area, outside painting.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
    HWND m_hWnd;
};

// The device context of a WM_PAINT message (the surface the backend gave
// the paint); marks the window valid.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    HWND m_hWnd;
    struct {
        RECT rcPaint;
        BOOL fErase;
    } m_ps;
};

// A device context for the screen itself: metrics only, drawing goes
// nowhere.
class CScreenDC : public CDC {
public:
    CScreenDC();
};

// A surface over a pixel array (memory bitmaps, and the headless backend's
// window surfaces). Text is drawn as one filled block per visible character
// (1 pixel inside its cell), with the cell metrics of the font.
class CBitmapFace : public CDCFace {
public:
    explicit CBitmapFace(AFX_BITMAP* pBitmap, int nLogPixels = 96) : m_pBitmap(pBitmap), m_nLogPixels(nLogPixels) {}
    CSize GetSize() override { return CSize(m_pBitmap->cx, m_pBitmap->cy); }
    void FillRect(const RECT& rc, COLORREF color) override;
    void InvertRect(const RECT& rc) override;
    void DrawText(int x, int yTop, LPCSTR lpsz, int nCount, const LOGFONT& font, COLORREF color,
                  const RECT& rcClip) override;
    CSize MeasureText(LPCSTR lpsz, int nCount, const LOGFONT& font) override;
    void GetTextMetrics(const LOGFONT& font, TEXTMETRIC* ptm) override;
    void DrawBitmap(int x, int y, const AFX_BITMAP& bmp, int xSrc, int ySrc, int cx, int cy, BOOL bMask,
                    COLORREF crMask, const RECT& rcClip) override;
    int GetLogPixels() override { return m_nLogPixels; }
    // The metrics of the block font: cell height and average width.
    static void CellMetrics(const LOGFONT& font, int nLogPixels, int* pHeight, int* pWidth);

private:
    AFX_BITMAP* m_pBitmap;
    int m_nLogPixels;
};

// The logical font of a dialog font given by face name and points.
LOGFONT AfxMakeLogFont(LPCSTR lpszFace, int nPointSize, int nLogPixels = 96, int nWeight = FW_NORMAL);
