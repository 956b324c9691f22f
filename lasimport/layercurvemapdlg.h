// "Laryer / Curve Mapping" (dialog 114): a log's display as a tree (the log,
// its tracks, the curve layers of each track), the digital curve that the
// selected layer draws, and "Set Curve" to point that layer at another
// curve of the well. A change is written at once.
#pragma once
#include "db/dynadatabase.h"
#include "lasimport/exttreectrl.h"
#include "ui/afxwin.h"

class CLayerCurveMapDlg : public CDialog {
public:
    // Tree images: what an item is.
    enum { IMAGE_LOG = 0, IMAGE_TRACK = 1, IMAGE_LAYER = 2 };

    explicit CLayerCurveMapDlg(CWnd* pParent = nullptr);
    ~CLayerCurveMapDlg() override;

    BOOL m_bChanged;          // a curve was confirmed in this run
    CString m_strLayer;       // the selected layer
    CString m_strTrack;       // its track
    HTREEITEM m_hRoot;
    CImageList* m_pImageList;
    CString m_strLogID;       // set by the caller
    CDynaDatabase* m_pDatabase;  // set by the caller; not owned
    CString m_strUWI;         // set by the caller
    CButton m_btnSetCurve;
    CExtTreeCtrl m_tree;
    CListBox m_lstUnused;
    CString m_strUnused;
    CString m_strCurveID;

    void SetupImageList();
    void FillTree();
    BOOL ShowLayerCurve();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSelChangedTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnSetCurve();
    DECLARE_MESSAGE_MAP()

private:
    void DeleteImageList();
};
