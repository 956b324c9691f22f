/*
 * Paints the progress bar: a white background erased on each repaint, a one-pixel sunken edge, the
 * status text at the bottom left, and the finished fraction inverted over it. The brushes and the
 * font are created once in the constructor and live as long as the object. SetPercent and SetText
 * store their value and, once the window exists, invalidate it and paint it synchronously.
 */
#include "shell/status.h"

#include <cstring>

CStatus::CStatus()
    : m_nPercent(0),
      m_crText(GetSysColor(COLOR_BTNTEXT)),
      m_crBackground(RGB(255, 255, 255)) {
    m_brHighlight.CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    m_brShadow.CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    m_brFrame.CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));

    // 10 points of "MS Sans Serif" at the screen's resolution.
    CClientDC screen(nullptr);
    LOGFONT lf;
    std::memset(&lf, 0, sizeof lf);
    // A negative height asks for character height; at 96 dots per inch, -MulDiv(10, 96, 72) gives
    // -13.
    lf.lfHeight = -MulDiv(10, screen.GetDeviceCaps(LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    m_font.CreateFontIndirect(&lf);
}

CStatus::~CStatus() = default;

void CStatus::SetPercent(int nPercent) {
    // A bar that stays at 0 is not repainted.
    if (nPercent == 0 && m_nPercent == 0) return;
    m_nPercent = nPercent;
    if (m_hWnd != nullptr) {
        InvalidateRect(nullptr, TRUE);
        UpdateWindow();
    }
}

void CStatus::SetText(const CString& strText) {
    m_strText = strText;
    if (m_hWnd != nullptr) {
        InvalidateRect(nullptr, TRUE);
        UpdateWindow();
    }
}

void CStatus::OnPaint() {
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(rect);
    // One pixel in from the client edge, so the sunken edge is drawn inside the window.
    rect.InflateRect(-1, -1);
    Draw(&dc, rect, m_strText);
}

BOOL CStatus::OnEraseBkgnd(CDC* pDC) {
    CBrush brush(m_crBackground);
    CRect rect;
    GetClientRect(rect);
    pDC->FillRect(rect, &brush);
    return TRUE;
}

void CStatus::Draw(CDC* pDC, const CRect& rect, LPCSTR lpszText) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    pDC->SetBkColor(m_crBackground);

    // Lower and right edge light, upper and left edge dark.
    if (CBrush* pOld = pDC->SelectObject(&m_brHighlight)) {
        // Negative extents run leftwards and upwards from the bottom-right corner.
        pDC->PatBlt(rect.right, rect.bottom, rect.left - rect.right + 1, -1, PATCOPY);
        pDC->PatBlt(rect.right, rect.bottom, -1, rect.top - rect.bottom + 1, PATCOPY);
        pDC->SelectObject(pOld);
    }
    if (CBrush* pOld = pDC->SelectObject(&m_brShadow)) {
        pDC->PatBlt(rect.left, rect.top, rect.right - rect.left, 1, PATCOPY);
        pDC->PatBlt(rect.left, rect.top, 1, rect.bottom - rect.top, PATCOPY);
        pDC->SelectObject(pOld);
    }

    CFont* pOldFont = pDC->SelectObject(&m_font);
    if (lpszText != nullptr) {
        CRect rcText(rect);
        rcText.DeflateRect(2, 1);
        pDC->SetTextAlign(TA_LEFT | TA_BOTTOM);
        // Bottom-aligned text, clipped to rcText so that long text cannot overrun the edge.
        pDC->ExtTextOut(rcText.left, rcText.bottom, ETO_CLIPPED, rcText, lpszText, (UINT)std::strlen(lpszText),
                        nullptr);

        // The done part: inverting turns the white background dark and the
        // text inside it light.
        int nPercent = m_nPercent < 100 ? m_nPercent : 100;
        CRect rcBar(rect);
        rcBar.bottom -= 1;
        // Example: a width of 200 at 45 percent inverts 90 pixels; values above 100 are capped, so
        // the bar never passes the right edge.
        rcBar.right = rect.left + (int)(nPercent / 100.0 * (rect.right - rect.left));
        // The bar is inverted only when text is given, because the inversion sits inside that
        // branch.
        pDC->InvertRect(rcBar);
    }
    // Restores the device context's previous font.
    if (pOldFont) pDC->SelectObject(pOldFont);
}

BEGIN_MESSAGE_MAP(CStatus, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
