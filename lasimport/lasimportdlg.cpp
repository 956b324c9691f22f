/*
 * Holds the import dialog's own handlers. Choosing a file runs two reading passes, ScanLasSections
 * and then ParseLasFile, into the owned CLasFileInfo; on success the dialog shows the header and
 * fills the curve list, and on failure it clears the record and shows m_strScanError. Choosing a
 * target log turns on the mapping list, which lists each selected curve with the curve ID it goes
 * to and marks the ID "[New]" when the well has no such curve. Each mapping line carries its curve
 * item's index plus one as item data, so the selection and update handlers can find the curve
 * again. OK, Cancel and the export button each run CleanUp, which deletes the parsed record;
 * OnInitDialog and OnChooseFile create a new one when it is gone.
 */
#include "lasimport/lasimportdlg.h"

#include <algorithm>

#include "afx/app.h"
#include "db/digitalcurveset.h"
#include "db/projectset.h"
#include "lasimport/layercurvemapdlg.h"
#include "lasimport/picklogdlg.h"
#include "lasimport/progdlg.h"
#include "lasimport/selectlogdlg.h"
#include "res/resource.h"
#include "shell/utilities.h"
#include "shell/vexoapp.h"

namespace {

// The result DoModal returns when the user leaves for the export. It differs from IDOK (1) and
// IDCANCEL (2).
constexpr int kEndGotoLasExport = 51;

}  // namespace

// The parsed record exists from construction on. m_nCurveItem -1 means no curve item is being
// imported. m_dNullValue starts at the NULL value that a file without one keeps.
CLasImportDlg::CLasImportDlg(CWnd* pParent)
    : CDialog(IDD_LAS_IMPORT, pParent),
      m_pLasFile(new CLasFileInfo),
      m_nLineCount(0),
      m_nAsciiLine(0),
      m_nAsciiPos(-1),
      m_nAsciiEndLine(0),
      m_dNullValue(kDefaultNullValue),
      m_nNextColumn(1),
      m_bImportEntireInterval(TRUE),
      m_dFrom(0.0),
      m_dTo(0.0),
      m_bReplaceCurves(FALSE),
      m_pProgress(nullptr),
      m_bImportErrors(FALSE),
      m_nMaxValue(-9999),
      m_nMinValue(-9999),
      m_pDatabase(nullptr),
      m_bShowMapping(FALSE),
      m_nCurveItem(-1),
      m_bFileFailed(FALSE) {}

CLasImportDlg::~CLasImportDlg() {
    // The parsed record goes when the dialog ends; a dialog object that
    // never ran still owns it.
    delete m_pLasFile;
}

BOOL CLasImportDlg::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

// DDX_Text into the doubles fails when a field holds no number. UpdateData(TRUE) then returns
// FALSE, and OnOK, OnUpdateMapping and OnLayerMapping check for that before going on.
void CLasImportDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAPPED_CURVE_ID, m_comboCurveID);
    DDX_Control(pDX, IDC_MNEMONIC, m_editMnemonic);
    DDX_Control(pDX, IDC_MAPPING_LIST, m_listMapping);
    DDX_Control(pDX, IDC_LAS_CURVES, m_listLasCurves);
    DDX_Check(pDX, IDC_IMPORT_ENTIRE_INTERVAL, m_bImportEntireInterval);
    DDX_Text(pDX, IDC_IMPORT_FROM, m_dFrom);
    DDX_Text(pDX, IDC_IMPORT_TO, m_dTo);
    DDX_Text(pDX, IDC_TARGET_LOG, m_strLog);
    DDX_Text(pDX, IDC_STORAGE_UNIT, m_strStorageUnit);
    DDX_Check(pDX, IDC_REPLACE_CURVES, m_bReplaceCurves);
    DDX_Text(pDX, IDC_MNEMONIC, m_strMnemonic);
    DDX_CBString(pDX, IDC_MAPPED_CURVE_ID, m_strCurveID);
}

BEGIN_MESSAGE_MAP(CLasImportDlg, CDialog)
    ON_BN_CLICKED(IDC_CHOOSE_LOG, OnChooseLog)
    ON_BN_CLICKED(IDC_GOTO_LAS_EXPORT, OnGotoLasExport)
    ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAllCurves)
    ON_BN_CLICKED(IDC_SELECT_NONE, OnSelectNoCurves)
    ON_BN_CLICKED(IDC_CHOOSE_FILE, OnChooseFile)
    ON_BN_CLICKED(IDC_IMPORT_ENTIRE_INTERVAL, OnImportEntireInterval)
    ON_BN_CLICKED(IDC_IMPORT_LAS, OnImportLas)
    ON_BN_CLICKED(IDC_LAYER_MAPPING, OnLayerMapping)
    ON_LBN_SELCHANGE(IDC_LAS_CURVES, OnSelChangeLasCurves)
    ON_LBN_SELCHANGE(IDC_MAPPING_LIST, OnSelChangeMapping)
    ON_BN_CLICKED(IDC_UPDATE_MAPPING, OnUpdateMapping)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_WM_HELPINFO()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

BOOL CLasImportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterOnDesktop(this);
    if (m_pLasFile == nullptr) m_pLasFile = new CLasFileInfo;

    // These tab stops are in dialog units. They line up the description's values in one column and
    // the MNEM, UNITS and DESC columns that FillLasCurveList writes separated by tabs.
    int descriptionStops[] = {70, 95};
    static_cast<CEdit*>(GetDlgItem(IDC_LAS_DESCRIPTION))->SetTabStops(2, descriptionStops);
    int curveStops[] = {90, 95};
    m_listLasCurves.SetTabStops(2, curveStops);
    // CDialog::OnInitDialog has already checked the box from m_bImportEntireInterval (TRUE), so
    // the From and To fields start disabled.
    OnImportEntireInterval();

    CString about;
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    // The About item is added only when the string resource loads and is not empty.
    if (pSysMenu != nullptr && about.LoadString(IDS_ABOUTBOX) && !about.IsEmpty()) {
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
    return TRUE;
}

void CLasImportDlg::OnImportEntireInterval() {
    // The box only enables the interval: the import always reads from
    // m_dFrom to m_dTo, which a new file sets to its STRT and STOP.
    BOOL bTyped = IsDlgButtonChecked(IDC_IMPORT_ENTIRE_INTERVAL) == BST_UNCHECKED;
    GetDlgItem(IDC_IMPORT_FROM)->EnableWindow(bTyped);
    GetDlgItem(IDC_IMPORT_TO)->EnableWindow(bTyped);
}

void CLasImportDlg::OnChooseLog() {
    // The chooser starts at the target well, or else at the well the
    // program was started with.
    CSelectLogDlg dlg(this);
    dlg.m_pDatabase = m_pDatabase;
    dlg.m_strStartUWI = m_strUWI.IsEmpty() ? theApp.m_strUWI : m_strUWI;
    if (dlg.DoModal() != IDOK) return;
    SetTarget(dlg.m_strUWI, dlg.m_strLog, dlg.m_strStorageUnit);
}

// --- the file ---------------------------------------------------------------

void CLasImportDlg::OnChooseFile() {
    CFileDialog dlg(TRUE, nullptr, "*.las", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "LAS Files (*.las)|*.las||",
                    this);
    dlg.m_ofn.lpstrTitle = "Open LAS File";
    if (dlg.DoModal() != IDOK) return;

    BeginWaitCursor();
    m_listLasCurves.ResetContent();
    // CleanUp may have deleted the record, so a new one is made here. Its curves are deleted after
    // the list is emptied, so no list line is left naming a deleted item. Reset then gives the
    // passes an empty record.
    if (m_pLasFile == nullptr) m_pLasFile = new CLasFileInfo;
    ClearLasCurves();
    m_pLasFile->Reset();
    m_strFilePath = dlg.GetPathName();

    // ParseLasFile runs only when the scan succeeded. Either pass that fails leaves its reason in
    // m_strScanError.
    if (!ScanLasSections(m_strFilePath) || !ParseLasFile(m_strFilePath)) {
        // Nothing of a refused file stays behind to be imported.
        ClearLasCurves();
        m_pLasFile->Reset();
        ::MessageBox(nullptr, m_strScanError, "LAS File Error", MB_OK);
    } else {
        ShowLasDescription();
        FillLasCurveList();
        SetDlgItemText(IDC_FILE_NAME, m_strFilePath);
    }
    // This runs in both cases. ResetContent dropped the old selection, so the mapping list is
    // rebuilt empty.
    OnSelChangeLasCurves();
    EndWaitCursor();
}

void CLasImportDlg::ShowLasDescription() {
    const CLasHeaderItem* items = m_pLasFile->m_wellBlock.m_items;
    CString version;
    // 0.0 is the version that Reset leaves when the version section gives none.
    if (m_pLasFile->m_dVersion == CLasFileInfo::kUnknownVersion)
        version = "unknown";
    else
        version.Format("%0.1f", m_pLasFile->m_dVersion);
    m_strDescription = "Version : \t" + version + "\r\n";
    m_strDescription += CString("Wrap:\t") + (m_pLasFile->m_bWrap ? "TRUE" : "FALSE") + "\r\n";
    m_strDescription += "Start depth:\t" + items[CLasWellBlock::STRT].m_strData + "\r\n";
    m_strDescription += "Stop depth:\t" + items[CLasWellBlock::STOP].m_strData + "\r\n";
    m_strDescription += "Step:\t" + items[CLasWellBlock::STEP].m_strData + "\r\n";
    m_strDescription += "NULL Value:\t" + items[CLasWellBlock::NULLVALUE].m_strData + "\r\n";
    m_strDescription += "UWI:\t" + items[CLasWellBlock::UWI].m_strData + "\r\n";
    m_strDescription += "Well Name:\t" + items[CLasWellBlock::WELL].m_strData + "\r\n";
    SetDlgItemText(IDC_LAS_DESCRIPTION, m_strDescription);
    // The From and To fields take the STRT and STOP text, and UpdateData(TRUE) reads them into
    // m_dFrom and m_dTo. For example, STRT "1500.0" gives m_dFrom 1500.
    SetDlgItemText(IDC_IMPORT_FROM, items[CLasWellBlock::STRT].m_strData);
    SetDlgItemText(IDC_IMPORT_TO, items[CLasWellBlock::STOP].m_strData);
    UpdateData(TRUE);
}

void CLasImportDlg::FillLasCurveList() {
    m_listLasCurves.ResetContent();
    // These three lines make up kHeadingLines, so curve i sits at list index i + 3.
    // OnSelChangeLasCurves depends on that offset.
    m_listLasCurves.AddString("MNEM\tUNITS\tDESC");
    m_listLasCurves.AddString("====\t====\t====");
    m_listLasCurves.AddString("");
    for (int i = 0; i < m_pLasFile->GetCurveCount(); ++i) {
        const CLasCurveItem* item = m_pLasFile->GetCurve(i);
        m_listLasCurves.AddString(item->m_strMnemonic + "\t" + item->m_strUnit + "\t" + item->m_strDescription);
    }
}

void CLasImportDlg::ClearLasCurves() {
    if (m_pLasFile != nullptr) m_pLasFile->ClearCurves();
}

// --- curve selection and mapping ----------------------------------------------

void CLasImportDlg::OnSelectAllCurves() {
    m_listLasCurves.SetSel(-1, TRUE);
    OnSelChangeLasCurves();
}

void CLasImportDlg::OnSelectNoCurves() {
    m_listLasCurves.SetSel(-1, FALSE);
    OnSelChangeLasCurves();
}

void CLasImportDlg::OnSelChangeLasCurves() {
    if (!m_bShowMapping) return;
    // GetSelCount returns LB_ERR (-1) for a single-selection list; std::max turns that into an
    // empty selection.
    std::vector<int> selected(static_cast<size_t>(std::max(0, m_listLasCurves.GetSelCount())));
    if (!selected.empty()) m_listLasCurves.GetSelItems(static_cast<int>(selected.size()), selected.data());
    m_listMapping.ResetContent();
    m_editMnemonic.SetWindowText("");
    if (m_pLasFile == nullptr) return;

    try {
        for (int index : selected) {
            // The heading lines name no curve; the others are the curve
            // items in their order.
            const int nItem = index - kHeadingLines;
            if (nItem < 0 || nItem >= m_pLasFile->GetCurveCount()) continue;
            const CLasCurveItem* item = m_pLasFile->GetCurve(nItem);
            CString text = item->m_strMnemonic + " is mapped to ";
            CString id = item->m_strCurveID;

            // Each selected curve costs one query. A set that fails to open, or returns no row,
            // marks the ID "[New]". A CDBException ends the loop with the lines added so far.
            CDigitalCurveSet set;
            set.m_pDatabase = m_pDatabase;
            set.m_strFilter = "UWI = " + SqlQuote(m_strUWI) + " AND ID = " + SqlQuote(id);
            set.m_bFetchLongBinary = FALSE;  // only whether the row is there
            if (!set.Open(CRecordset::snapshot) || set.IsEOF()) id += " [New]";
            text += id;
            if (set.IsOpen()) set.Close();
            // The line knows its curve item, whose whole mnemonic (blanks
            // and all) selecting the line puts into the edit.
            const int at = m_listMapping.AddString(text);
            // The index is stored plus one, so the data 0 that an inserted line gets by default
            // means no curve item. For example, curve item 0 is stored as 1.
            if (at >= 0) m_listMapping.SetItemData(at, static_cast<DWORD_PTR>(nItem) + 1);
        }
    } catch (CDBException* e) {
        MessageBox(e->m_strError, "System Information", MB_OK | MB_ICONERROR);
        e->Delete();
    }
}

void CLasImportDlg::OnSelChangeMapping() {
    int sel = m_listMapping.GetCurSel();
    if (sel < 0) return;
    const DWORD_PTR data = m_listMapping.GetItemData(sel);
    // Data 0 gives -1 here, and the mnemonic is then read from the line's text instead.
    const int nItem = static_cast<int>(data) - 1;
    if (m_pLasFile != nullptr && nItem >= 0 && nItem < m_pLasFile->GetCurveCount()) {
        m_editMnemonic.SetWindowText(m_pLasFile->GetCurve(nItem)->m_strMnemonic);
        return;
    }
    // A line "Update" wrote: the mnemonic is what stands before the
    // mapping's words.
    CString text;
    m_listMapping.GetText(sel, text);
    // "GR is mapped to GR_1" gives "GR".
    int at = text.Find(" is mapped to ");
    if (at >= 0) m_editMnemonic.SetWindowText(text.Left(at));
}

void CLasImportDlg::OnUpdateMapping() {
    if (!UpdateData(TRUE)) return;
    // The mnemonic as the curve section gives it: blanks inside it belong
    // to it, blanks at its ends do not.
    TrimBlanks(m_strMnemonic);
    int sel = m_listMapping.GetCurSel();
    if (m_strMnemonic.IsEmpty() || m_strCurveID.IsEmpty() || sel < 0) return;
    CString text = m_strMnemonic + " is mapped to " + m_strCurveID;
    // The data is saved before the delete, because InsertString gives the new line data 0. The
    // data is restored only when the edited mnemonic still matches the item. Otherwise
    // OnSelChangeMapping falls back to the text.
    const DWORD_PTR data = m_listMapping.GetItemData(sel);
    m_listMapping.DeleteString(static_cast<UINT>(sel));
    m_listMapping.InsertString(sel, text);
    // The line keeps its curve item when it still names that curve.
    const int nItem = static_cast<int>(data) - 1;
    if (nItem >= 0 && m_pLasFile != nullptr && nItem < m_pLasFile->GetCurveCount() &&
        m_pLasFile->GetCurve(nItem)->m_strMnemonic == m_strMnemonic)
        m_listMapping.SetItemData(sel, data);
    m_listMapping.SetCurSel(sel);
    // Every curve item whose mnemonic matches exactly takes the ID, so duplicate mnemonics in the
    // curve section are mapped together. A mnemonic that matches none changes nothing.
    SetCurveMapping(m_strMnemonic, m_strCurveID);
}

void CLasImportDlg::SetCurveMapping(CString strMnemonic, CString strCurveID) {
    if (m_pLasFile == nullptr) return;
    for (int i = 0; i < m_pLasFile->GetCurveCount(); ++i) {
        CLasCurveItem* item = m_pLasFile->GetCurve(i);
        if (item->m_strMnemonic == strMnemonic) item->m_strCurveID = strCurveID;
    }
}

void CLasImportDlg::SetTarget(CString strUWI, CString strLog, CString strStorageUnit) {
    m_strUWI = strUWI;
    m_strLog = strLog;
    m_strStorageUnit = strStorageUnit;
    SetDlgItemText(IDC_TARGET_LOG, m_strLog);
    SetDlgItemText(IDC_STORAGE_UNIT, m_strStorageUnit);
    // Until a target is set, OnSelChangeLasCurves returns at once and the mapping list stays
    // empty.
    m_bShowMapping = TRUE;
    FillLayerCombo();
    OnSelChangeLasCurves();
}

// --- layer mapping ---------------------------------------------------------------

void CLasImportDlg::OnLayerMapping() {
    if (!UpdateData(TRUE)) return;
    if (m_strUWI.IsEmpty() || m_strLog.IsEmpty()) {
        ::MessageBox(nullptr, "No Well is selected", "", MB_OK | MB_ICONINFORMATION);
        return;
    }

    CStringArray logs;
    BOOL bAllRead = TRUE;
    try {
        // When the read throws, bAllRead is FALSE. The last log read so far is then used without
        // the picker, and an empty log ends with the error message.
        ReadWellLogIDs(m_pDatabase, m_strUWI, logs);
    } catch (CDBException* e) {
        // Not reported: the mapping goes on with the log found so far.
        e->Delete();
        bAllRead = FALSE;
    }
    CString log = logs.GetSize() > 0 ? logs[logs.GetSize() - 1] : CString();
    if (bAllRead && logs.GetSize() == 0) {
        ::MessageBox(nullptr, "There are no logs for this well", "", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // When every log was read: none gives a message, one is used as it is, and several go to the
    // picker.
    if (bAllRead && logs.GetSize() > 1) {
        CPickLogDlg pick(nullptr);
        pick.m_pLogs = &logs;
        if (pick.DoModal() != IDOK) return;
        log = pick.m_strLog;
    }
    if (log.IsEmpty()) {
        ::MessageBox(nullptr, "Failed to obtain Log ID", "", MB_OK | MB_ICONERROR);
        return;
    }

    CLayerCurveMapDlg dlg(this);
    dlg.m_strLogID = log;
    dlg.m_pDatabase = m_pDatabase;
    dlg.m_strUWI = m_strUWI;
    dlg.DoModal();
    // The well is refreshed only when the map dialog reports a change.
    if (dlg.m_bChanged) theApp.NotifyWellRefresh(m_strUWI);
}

// --- ending, help, About ------------------------------------------------------------

void CLasImportDlg::CleanUp() {
    // The curves are deleted through the record before the record itself is deleted. The null
    // pointer that remains makes the destructor's delete and ClearLasCurves do nothing.
    ClearLasCurves();
    m_arrSelectedCurves.RemoveAll();
    m_arrSelectedItems.clear();
    delete m_pLasFile;
    m_pLasFile = nullptr;
}

void CLasImportDlg::OnGotoLasExport() {
    CleanUp();
    EndDialog(kEndGotoLasExport);
}

void CLasImportDlg::OnCancel() {
    CleanUp();
    CDialog::OnCancel();
}

void CLasImportDlg::OnOK() {
    // A From or To field that holds no number keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
    CleanUp();
}

BOOL CLasImportDlg::OnHelpInfo(HELPINFO*) {
    ShowHelpTopic(this, "::/Chapter One-File Menu.htm#p>Veltrano Help");
    return TRUE;
}

void CLasImportDlg::OnAppAbout() { theApp.OnAppAbout(); }

void CLasImportDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of system command IDs, so they are masked off before the
    // compare. IDM_ABOUTBOX (0x0010) keeps those bits zero.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        OnAppAbout();
    else
        CDialog::OnSysCommand(nID, lParam);
}
