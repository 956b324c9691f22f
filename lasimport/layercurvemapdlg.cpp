/*
 * Shows a log's tracks as a tree under the log, with each track's layers of OBJ_TYPE 1 beneath it.
 * Selecting a layer shows the digital curve ID stored for it, and Set Curve lets the user pick one
 * of the well's curves and write it to that layer in HV_LOG_LAYER. The log ID, UWI and m_pDatabase
 * are read as the caller set them before the dialog opens. The dialog owns its image list, and
 * every path that closes or destroys it frees that list once.
 */
#include "lasimport/layercurvemapdlg.h"

#include "db/digitalcurveset.h"
#include "db/loglayerset.h"
#include "db/logtrackset.h"
#include "lasimport/curvesdlg.h"
#include "res/resource.h"

// m_pDatabase starts null, and OnInitDialog refuses to set up the dialog until the caller has set
// it.
CLayerCurveMapDlg::CLayerCurveMapDlg(CWnd* pParent)
    : CDialog(IDD_LAYER_CURVE_MAP, pParent),
      m_bChanged(FALSE),
      m_hRoot(nullptr),
      m_pImageList(nullptr),
      m_pDatabase(nullptr) {}

// DeleteImageList nulls the pointer after OK or Cancel, so this delete never frees the list twice.
CLayerCurveMapDlg::~CLayerCurveMapDlg() { delete m_pImageList; }

void CLayerCurveMapDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SET_CURVE, m_btnSetCurve);
    DDX_Control(pDX, IDC_LAYER_TREE, m_tree);
    DDX_Control(pDX, IDC_UNUSED_LIST, m_lstUnused);
    DDX_LBString(pDX, IDC_UNUSED_LIST, m_strUnused);
    DDX_Text(pDX, IDC_LAYER_CURVE_ID, m_strCurveID);
}

BEGIN_MESSAGE_MAP(CLayerCurveMapDlg, CDialog)
    ON_NOTIFY(TVN_SELCHANGED, IDC_LAYER_TREE, OnSelChangedTree)
    ON_BN_CLICKED(IDC_SET_CURVE, OnSetCurve)
END_MESSAGE_MAP()

BOOL CLayerCurveMapDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pDatabase == nullptr) return FALSE;
    // A single tab stop, in dialog template units, applies to every entry of the unused-curve
    // list.
    int stop = 95;
    m_lstUnused.SendMessage(LB_SETTABSTOPS, 1, (LPARAM)&stop);
    SetupImageList();
    FillTree();
    m_btnSetCurve.EnableWindow(FALSE);
    return TRUE;
}

void CLayerCurveMapDlg::DeleteImageList() {
    if (m_pImageList == nullptr) return;
    // The tree is detached first so it never points at a freed image list.
    if (m_tree.GetSafeHwnd() != nullptr) m_tree.SetImageList(nullptr, TVSIL_NORMAL);
    delete m_pImageList;
    m_pImageList = nullptr;
}

void CLayerCurveMapDlg::SetupImageList() {
    DeleteImageList();
    m_pImageList = new CImageList;
    // Each bitmap's image index is its place in the list below (log 0, track 1, layer 2). The tree
    // items refer to them as IMAGE_LOG, IMAGE_TRACK and IMAGE_LAYER, so that order must agree with
    // those values.
    m_pImageList->Create(16, 15, ILC_COLOR, 3, 0);
    for (UINT id : {IDB_LOG, IDB_TRACK, IDB_LAYER}) {
        CBitmap bmp;
        bmp.LoadBitmap(id);
        m_pImageList->Add(&bmp, RGB(0, 0, 0));
        bmp.DeleteObject();
    }
    m_tree.SetImageList(m_pImageList, TVSIL_NORMAL);
    m_tree.ChangeStyle(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, TRUE);
    m_tree.SetIndent(10);
}

void CLayerCurveMapDlg::FillTree() {
    try {
        // TVI_SORT orders siblings by their text, so the SEQ_NO sort of the queries does not
        // decide the order shown.
        m_hRoot = m_tree.InsertItem(m_strLogID, IMAGE_LOG, IMAGE_LOG, TVI_ROOT, TVI_SORT);
        CLogTrackSet tracks;
        tracks.m_pDatabase = m_pDatabase;
        tracks.m_strFilter = "PRJ_ID = " + SqlQuote(m_strLogID);
        tracks.m_strSort = "SEQ_NO, ID";
        tracks.Open(CRecordset::snapshot);
        for (; tracks.IsOpen() && !tracks.IsEOF(); tracks.MoveNext()) {
            HTREEITEM hTrack = m_tree.InsertItem(tracks.m_ID, IMAGE_TRACK, IMAGE_TRACK, m_hRoot, TVI_SORT);
            CLogLayerSet layers;
            layers.m_pDatabase = m_pDatabase;
            layers.m_strFilter = "PRJ_ID = " + SqlQuote(m_strLogID) + " AND TRACK_ID = " + SqlQuote(tracks.m_ID) +
                                 " AND OBJ_TYPE = 1";
            layers.m_strSort = "SEQ_NO, ID";
            layers.Open(CRecordset::snapshot);
            for (; layers.IsOpen() && !layers.IsEOF(); layers.MoveNext())
                m_tree.InsertItem(layers.m_ID, IMAGE_LAYER, IMAGE_LAYER, hTrack, TVI_SORT);
            layers.Close();
        }
        tracks.Close();
    } catch (CDBException* e) {
        // The tree keeps what it holds.
        e->Delete();
    }
}

void CLayerCurveMapDlg::OnSelChangedTree(NMHDR*, LRESULT* pResult) {
    HTREEITEM hItem = m_tree.GetSelectedItem();
    int nImage = 0, nSelected = 0;
    // A node's image is the only thing that tells a layer from a track or the log root.
    if (hItem == nullptr || !m_tree.GetItemImage(hItem, nImage, nSelected)) return;
    if (nImage != IMAGE_LAYER) {
        m_btnSetCurve.EnableWindow(FALSE);
        m_strCurveID.Empty();
        UpdateData(FALSE);
        return;
    }
    m_btnSetCurve.EnableWindow(TRUE);
    m_strLayer = m_tree.GetItemText(hItem);
    // A layer's parent node is its track, whose text is the TRACK_ID used in ShowLayerCurve and
    // OnSetCurve.
    m_strTrack = m_tree.GetItemText(m_tree.GetParentItem(hItem));
    ShowLayerCurve();
    *pResult = 0;
}

BOOL CLayerCurveMapDlg::ShowLayerCurve() {
    CLogLayerSet set;
    try {
        set.m_pDatabase = m_pDatabase;
        set.m_strFilter = "PRJ_ID = " + SqlQuote(m_strLogID) + " AND TRACK_ID = " + SqlQuote(m_strTrack) +
                          " AND ID = " + SqlQuote(m_strLayer) + " AND OBJ_TYPE = 1";
        set.Open(CRecordset::snapshot);
        // The last row read wins; without a row the edit keeps its curve.
        for (; set.IsOpen() && !set.IsEOF(); set.MoveNext()) m_strCurveID = set.m_HV_DIGITAL_CURVE_ID;
    } catch (CDBException* e) {
        e->Delete();
    }
    try {
        // The close has its own try, so a recordset left open after a failed read is still closed.
        if (set.IsOpen()) set.Close();
    } catch (CDBException* e) {
        e->Delete();
    }
    UpdateData(FALSE);
    return TRUE;
}

void CLayerCurveMapDlg::OnSetCurve() {
    if (m_pDatabase == nullptr) return;
    CStringArray curves;
    try {
        CDigitalCurveSet set;
        set.m_pDatabase = m_pDatabase;
        set.m_strFilter = "UWI = " + SqlQuote(m_strUWI);
        set.m_bFetchLongBinary = FALSE;  // the IDs are enough
        set.Open(CRecordset::snapshot);
        for (; set.IsOpen() && !set.IsEOF(); set.MoveNext()) curves.Add(set.m_ID);
        if (set.IsOpen()) set.Close();
    } catch (CDBException* e) {
        e->Delete();
        return;
    }
    // When the well has no curves, the picker is not shown and nothing changes.
    if (curves.GetSize() == 0) return;

    CCurvesDlg dlg(nullptr);
    dlg.m_pCurves = &curves;
    dlg.m_strWell = m_strUWI;
    if (dlg.DoModal() != IDOK) return;
    // This is set as soon as the picker returns OK, even if no curve was chosen or the update
    // fails.
    m_bChanged = TRUE;
    CString curve = dlg.m_strCurve;
    if (curve.IsEmpty()) return;

    BOOL bTransaction = FALSE;
    try {
        // When BeginTrans returns FALSE, the update runs without a transaction, and there is then
        // nothing to commit or roll back.
        bTransaction = m_pDatabase->BeginTrans();
        // Every configuration of the log that has this layer follows.
        m_pDatabase->ExecuteSQL("UPDATE HV_LOG_LAYER SET HV_DIGITAL_CURVE_ID = " + SqlQuote(curve) +
                                " WHERE PRJ_ID = " + SqlQuote(m_strLogID) + " AND TRACK_ID = " + SqlQuote(m_strTrack) +
                                " AND ID = " + SqlQuote(m_strLayer));
        if (bTransaction) m_pDatabase->CommitTrans();
    } catch (CDBException* e) {
        e->Delete();
        if (bTransaction) {
            try {
                // A rollback error is swallowed, and the curve edit keeps its old value.
                m_pDatabase->Rollback();
            } catch (CDBException* e2) {
                e2->Delete();
            }
        }
        return;
    }
    // The edit is updated only after the UPDATE has succeeded.
    m_strCurveID = curve;
    UpdateData(FALSE);
}

void CLayerCurveMapDlg::OnOK() {
    // The image list is freed while the tree still exists, so DeleteImageList can detach it first.
    DeleteImageList();
    CDialog::OnOK();
}

void CLayerCurveMapDlg::OnCancel() {
    DeleteImageList();
    CDialog::OnCancel();
}
