// Dialogs made from templates, modal and modeless, with data exchange and
// validation between controls and member variables; the file dialog and the
// wait cursor.
#pragma once
#include "ui/controls.h"
#include "ui/wnd.h"

// Thrown (as a pointer) to stop an exchange after its message was shown.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};
[[noreturn]] void AfxThrowUserException();

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modal: creates the dialog (owner disabled while it runs), runs the
    // modal loop and destroys the window. Returns the EndDialog code, or -1
    // when the template is missing or the window could not be made.
    virtual INT_PTR DoModal();
    // Modeless: creates the window; OnInitDialog runs during the call. The
    // template's WS_VISIBLE decides whether it shows.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const AFX_DLGTEMPLATE* pTemplate, CWnd* pParentWnd = nullptr);
    // Modal: ends the loop with nResult. Modeless: hides the window.
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    const AFX_DLGTEMPLATE* m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

    // Used by the layer: creates the window and its controls from a
    // template and sends WM_INITDIALOG.
    BOOL CreateFromTemplate(const AFX_DLGTEMPLATE* pTemplate, CWnd* pParentWnd, BOOL bModal);

protected:
    DECLARE_MESSAGE_MAP()
};

// Data exchange.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_idLastControl = nullptr;  // the control of the last DDX call
    BOOL m_bEditLastControl = FALSE;

    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus on the last control (selecting an edit's text) and
    // throws CUserException: the exchange stops.
    [[noreturn]] void Fail();
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value);

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal);

// The framework's prompts: string ids (a registered string table may give
// their texts; the built-in English texts stand in otherwise).
#ifndef AFX_IDP_PARSE_INT
#define AFX_IDP_PARSE_INT 61712
#endif
#ifndef AFX_IDP_PARSE_REAL
#define AFX_IDP_PARSE_REAL 61713
#endif
#ifndef AFX_IDP_PARSE_INT_RANGE
#define AFX_IDP_PARSE_INT_RANGE 61714
#endif
#ifndef AFX_IDP_PARSE_REAL_RANGE
#define AFX_IDP_PARSE_REAL_RANGE 61715
#endif
#ifndef AFX_IDP_PARSE_STRING_SIZE
#define AFX_IDP_PARSE_STRING_SIZE 61716
#endif
#ifndef AFX_IDP_PARSE_RADIO_BUTTON
#define AFX_IDP_PARSE_RADIO_BUTTON 61717
#endif
#ifndef AFX_IDP_PARSE_UINT
#define AFX_IDP_PARSE_UINT 61719
#endif

// The file dialog. The filter is written "Desc|pattern|Desc|pattern||".
class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    struct {
        DWORD lStructSize;
        HWND hwndOwner;
        DWORD Flags;
        LPCSTR lpstrTitle;
        LPCSTR lpstrInitialDir;
        DWORD nFilterIndex;
    } m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strPathName;
};

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
