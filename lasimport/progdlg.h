// The import's progress window: a status line, a coloured bar with its
// percentage beside it, and the depth and value of the sample being read.
#pragma once
#include <chrono>
#include <string>

#include "lasimport/extprgctrl.h"
#include "ui/afxwin.h"

class CProgDlg : public CDialog {
public:
    explicit CProgDlg(CWnd* pParent = nullptr);
    ~CProgDlg() override;

    // Creates the window (dialog 113, not visible) owned by pParent.
    BOOL Create(CWnd* pParent);
    // The framework's general form: only the parent window counts.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext = nullptr) override;

    // The import sets these for every line it reads: each is cheap, and a
    // text that the control shows already is not set again. A new status,
    // an empty or full bar and emptied texts are drawn before the setter
    // returns, and with them whatever else changed; the percentages between
    // and the depth and value texts and their labels, which change as the
    // lines are read, are drawn when the window has not been drawn for
    // kDrawInterval (so at most that late while the import calls setters).
    void SetPercent(int nPercent);
    void SetStatusText(LPCSTR lpszText);
    void SetDepthLabel(LPCSTR lpszText);
    void SetDepthText(LPCSTR lpszText);
    void SetValueLabel(LPCSTR lpszText);
    void SetValueText(LPCSTR lpszText);
    // Whether the window is due to be drawn (kDrawInterval has passed since
    // it last was): a caller with many lines to read sets the depth and
    // value texts only then, which shows the same.
    BOOL IsDrawDue() const;

    // The depth and value texts: v as printf's "%lf" writes it (six
    // decimals), at most 200 characters, into buf (kValueTextSize
    // characters), which is returned.
    static constexpr size_t kValueTextSize = 400;
    static constexpr std::chrono::milliseconds kDrawInterval{40};
    static const char* FormatValue(double v, char* buf);

    BOOL m_bAutoDelete;
    CString m_strTitle;
    CStatic m_stcDepthLabel;
    CStatic m_stcPercent;
    CStatic m_stcStatus;
    CExtPrgCtrl m_progress;

private:
    // One text line of the window and the text it shows.
    struct Line {
        CStatic* pControl;
        std::string strShown;
    };
    enum { lineStatus, linePercent, lineDepthLabel, lineDepthText, lineValueLabel, lineValueText, nLines };
    // TRUE when the text is new to the control.
    BOOL ShowText(int nLine, LPCSTR lpszText);
    // Draws the window's changed controls now; DrawWhenDue only once
    // kDrawInterval has passed since the last drawing.
    void Draw();
    void DrawWhenDue();
    void ShowLineText(int nLine, LPCSTR lpszText);

    CStatic m_stcDepthText;
    CStatic m_stcValueLabel;
    CStatic m_stcValueText;
    Line m_lines[nLines] = {};
    int m_nPercentShown = -1;  // the percentage the bar and its static show
    std::chrono::steady_clock::time_point m_tDrawn;  // when the window was last drawn

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
