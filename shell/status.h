// The percent bar of the progress window: an owner-painted child window of
// the class "Quenmark" that shows a status text and inverts the part of the
// bar that is done.
#pragma once
#include "ui/afxwin.h"

class CStatus : public CWnd {
public:
    CStatus();
    ~CStatus() override;

    // Stores the percentage and repaints at once (nothing when both the new
    // and the shown value are 0).
    void SetPercent(int nPercent);
    // Stores the text drawn inside the bar and repaints at once.
    void SetText(const CString& strText);
    // Paints the bar into rect (the client area less one pixel all round).
    virtual void Draw(CDC* pDC, const CRect& rect, LPCSTR lpszText);

    int m_nPercent;
    CString m_strText;
    CBrush m_brHighlight;
    CBrush m_brShadow;
    CBrush m_brFrame;
    COLORREF m_crText;
    COLORREF m_crBackground;
    CFont m_font;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// Name of the bar's window class.
#define STATUS_WNDCLASS "Quenmark"
