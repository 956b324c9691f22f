/*
 * Holds the export dialog's controls and its opening, the well and curve list, the text sanitizing
 * and the frame of one export. A well comes from the command line through LoadWellByUwi or from
 * the lookup table through SelectWellFromList, and SetWell fills the texts and, once the window
 * exists, the description and the curve list. GetSelectedCurves turns the selected list lines back
 * into the parallel m_arrCurveIds and m_arrCurveUnits, which CreateLasFile's steps read.
 * m_pProgressDlg is set only while CreateLasFile runs, and every way out of it closes that window
 * and calls ClearResults.
 */
#include "lasexport/lasdlg.h"

#include <new>

#include "db/numerictext.h"
#include "lasexport/headdlg.h"
#include "lasexport/lastext.h"
#include "res/resource.h"
#include "shell/lookuptable.h"
#include "shell/progressdlg.h"
#include "shell/recordpicker.h"
#include "shell/utilities.h"
#include "shell/vexoapp.h"

namespace {

// Core-analysis measurements: never offered for export.
const char* const kCoreAnalysisIds[] = {
    "K90",
    "Kair",
    "Kmax",
    "KV",
    "Porosity Calculated",
    "Porosity Helium",
    "Porosity Measured",
    "Sat Bulk Mass - Fluids",
    "Sat Bulk Mass - Oil",
    "Sat Bulk Mass - Solids",
    "Sat Bulk Mass - Totals",
    "Sat Bulk Mass - Water",
    "Sat Grain Mass - Oil",
    "Sat Grain Mass - Water",
    "Sat Pore Volume - Oil",
    "Sat Pore Volume - Water",
    "Sat Pore Volume (Frc) - Oil",
    "Sat Pore Volume (Frc) - Water",
    "Bulk Density",
    "Grain Density",
};

// The kinds SanitizeLasText tells apart: a value loses only non-printable bytes, colons and
// semicolons, a unit also loses spaces, and a mnemonic also loses spaces and periods.
const int kSanitizeMnemonic = 70;
const int kSanitizeValue = 71;
const int kSanitizeUnit = 72;

}  // namespace

// The starting choices: null -999.25, all depths, a step of 1.0 in constant-step mode
// (m_nDepthMode 0), LAS version 2 off, and the sub-sea and TVD columns on.
CLasDlg::CLasDlg(CWnd* pParent)
    : CDialog(IDD_LAS, pParent),
      m_dNullValue(-999.25),
      m_bExtractAll(TRUE),
      m_dExtractFrom(0),
      m_dExtractTo(0),
      m_dElevation(0),
      m_bReverseDirection(FALSE),
      m_dStep(1.0),
      m_nDepthMode(0),
      m_bLasV2(FALSE),
      m_bSSL(TRUE),
      m_bTVD(TRUE),
      m_strStorageUnit("M"),
      m_pProgressDlg(nullptr),
      m_pDatabase(nullptr),
      m_dStartDepth(0),
      m_dStopDepth(0),
      m_dMinDepth(9999999.99),
      m_dMaxDepth(0),
      m_nCancelFlag(0),
      m_dPercent(0),
      m_nValueBudget(kValueBudget),
      m_bShowConversions(TRUE),
      m_pSurveyFinder(nullptr) {}

// Frees the owned value and sample blobs, so a dialog destroyed while still holding results does
// not leak them.
CLasDlg::~CLasDlg() { FreeCurveValues(); }

BEGIN_MESSAGE_MAP(CLasDlg, CDialog)
ON_BN_CLICKED(IDC_CHOOSE_WELL, OnChooseWell)
ON_BN_CLICKED(IDC_EXTRACT_ALL, OnExtractAll)
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAllCurves)
ON_BN_CLICKED(IDC_SELECT_NONE, OnSelectNoCurves)
ON_BN_CLICKED(IDC_CREATE_FILE, OnCreateFile)
ON_BN_CLICKED(IDC_CHOOSE_FILE, OnChooseFile)
ON_BN_CLICKED(IDC_SET_NULL_VALUE, OnSetNullValue)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_REVERSE_DIRECTION, OnReverseDirection)
ON_BN_CLICKED(IDC_GOTO_LAS_IMPORT, OnGotoLasImport)
ON_BN_CLICKED(IDC_EXTRAPOLATE, OnStepRadio)
ON_BN_CLICKED(IDC_CURVE_DEPTHS, OnStepRadio)
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_LAS_V2, OnOutputOption)
ON_BN_CLICKED(IDC_TVD, OnOutputOption)
ON_BN_CLICKED(IDC_SSL, OnOutputOption)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
// Data exchange and opening

void CLasDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The numbers go into the file (or bound its depths): each must be a
    // finite number. Each is read into a copy and checked there, and only a
    // number that passes its check reaches the member: a refused one (the
    // exchange stops at it) leaves the member as it was.
    auto number = [pDX](int nIDC, double& member, auto check) {
        // The copy starts as the member, so on a load (controls from members) DDX_Text shows the
        // member and the assignment below changes nothing; on a save, a failed parse or check
        // throws out of the exchange before the assignment.
        double value = member;
        DDX_Text(pDX, nIDC, value);
        check(value);
        member = value;
    };
    auto finite = [pDX](double value) { DDV_LasNumber(pDX, value); };
    number(IDC_NULL_VALUE, m_dNullValue, finite);
    DDX_Check(pDX, IDC_EXTRACT_ALL, m_bExtractAll);
    number(IDC_EXTRACT_FROM, m_dExtractFrom, finite);
    number(IDC_EXTRACT_TO, m_dExtractTo, finite);
    DDX_Check(pDX, IDC_REVERSE_DIRECTION, m_bReverseDirection);
    // The step must lie between 0.001 and 10000.
    number(IDC_STEP, m_dStep, [pDX](double value) { DDV_MinMaxDouble(pDX, value, 0.001, 10000); });
    // The radio group starts at IDC_EXTRAPOLATE: that button gives 0 (constant step),
    // IDC_CURVE_DEPTHS gives 1.
    DDX_Radio(pDX, IDC_EXTRAPOLATE, m_nDepthMode);
    DDX_Text(pDX, IDC_WELL_NAME, m_strWellName);
    DDX_Check(pDX, IDC_LAS_V2, m_bLasV2);
    DDX_Check(pDX, IDC_SSL, m_bSSL);
    DDX_Check(pDX, IDC_TVD, m_bTVD);
}

BOOL CLasDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterOnDesktop(this);

    // Tab stops in dialog units: the description lines are "label :\tvalue", the curve lines
    // "ID.\tunits".
    int descriptionStops[2] = {70, 95};
    static_cast<CEdit*>(GetDlgItem(IDC_WELL_DESCRIPTION))->SetTabStops(2, descriptionStops);
    int curveStops[2] = {90, 95};
    static_cast<CListBox*>(GetDlgItem(IDC_CURVES))->SetTabStops(2, curveStops);

    GetDlgItem(IDC_EXTRACT_FROM)->EnableWindow(!m_bExtractAll);
    GetDlgItem(IDC_EXTRACT_TO)->EnableWindow(!m_bExtractAll);
    // Reads the radio into m_nDepthMode so the step box is enabled to match it.
    UpdateData(TRUE);
    GetDlgItem(IDC_STEP)->EnableWindow(m_nDepthMode != 1);

    // The well of the command line, when it names one.
    m_strWellName = theApp.m_strWellName;
    m_strUWI = theApp.m_strUWI;
    // Both the name and the UWI must be given; the well is looked up by UWI only, and SetWell then
    // takes the name from its row.
    if (!m_strWellName.IsEmpty() && !m_strUWI.IsEmpty()) LoadWellByUwi();
    return TRUE;
}

// ---------------------------------------------------------------------------
// The well and its curves

void CLasDlg::LoadWellByUwi() {
    // Without a database no well is loaded; a database error is dropped and leaves the previous
    // well.
    if (m_pDatabase == nullptr) return;
    CWellSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = "UWI = " + SqlQuoted(m_strUWI);
    try {
        set.Open(CRecordset::snapshot);
        if (!set.IsEOF()) SetWell(set);
        set.Close();
    } catch (CDBException* e) {
        e->Delete();
    }
}

// The members are set even before the window exists; the controls, description and curve list
// follow only with a window. An empty UWI returns before the description and the list, so those
// keep their old contents.
void CLasDlg::SetWell(CWellSet& set) {
    m_strUWI = set.m_UWI;
    m_strWellName = SanitizeValue(set.m_WELL_NAME);
    m_strStorageUnit = WellStorageUnit(set.m_STORAGE_UNITS);
    m_strCompany = SanitizeValue(set.m_LICENSEE);
    m_strField = SanitizeValue(set.m_ASSIGNED_FIELD);
    m_strLocation = SanitizeValue(set.m_SURFACE_LOCATION);
    m_strBottomHole = SanitizeValue(set.m_SHORT_NAME);
    m_strKbElev = SanitizeValue(set.m_KB_ELEV.m_strText);
    m_strGroundElev = SanitizeValue(set.m_GROUND_ELEV.m_strText);
    m_strProvState = SanitizeValue(set.m_PROVINCE_STATE);
    m_strCountry = SanitizeValue(set.m_COUNTRY);
    m_strCounty = SanitizeValue(set.m_COUNTY);
    m_strLatitude = SanitizeValue(set.m_SURFACE_LATITUDE);
    m_strLongitude = SanitizeValue(set.m_SURFACE_LONGITUDE);
    m_strLicenceNo = SanitizeValue(set.m_WELL_NO);
    if (m_hWnd == nullptr) return;

    SetDlgItemText(IDC_WELL_NAME, m_strWellName);
    SetDlgItemText(IDC_STORAGE_UNIT, m_strStorageUnit);
    if (m_strUWI.IsEmpty()) return;
    // Name, country, direction and status go in as the row holds them, the other fields as
    // sanitized; the tabs line up with the stops set in OnInitDialog.
    m_strDescription = "Well Name :\t " + set.m_WELL_NAME + "\r\nLocation : \t" + m_strLocation + "\r\nCountry : \t" +
                       set.m_COUNTRY + "\r\nProvince / State : \t" + m_strProvState + "\r\nUWI : \t" + m_strUWI +
                       "\r\nLicensee : \t" + m_strCompany + "\r\nField : \t" + m_strField + "\r\nDirection : \t" +
                       set.m_HOLE_DIRECTION + "\r\nStatus : \t" + set.m_WELL_STATUS;
    SetDlgItemText(IDC_WELL_DESCRIPTION, m_strDescription);
    static_cast<CListBox*>(GetDlgItem(IDC_CURVES))->ResetContent();
    FillCurveList();
}

void CLasDlg::FillCurveList() {
    // With no UWI, database or window, the list stays as it is.
    if (m_strUWI.IsEmpty() || m_pDatabase == nullptr || m_hWnd == nullptr) return;
    CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_CURVES));
    CDigitalCurveSet set;
    set.m_pDatabase = m_pDatabase;
    set.m_strFilter = "UWI = " + SqlQuoted(m_strUWI);
    // The list needs the names only, not the samples.
    set.m_bFetchLongBinary = FALSE;
    try {
        set.Open(CRecordset::snapshot);
        for (; !set.IsEOF(); set.MoveNext())
            if (IsExportableCurve(set.m_ID)) pList->AddString(set.m_ID + ".\t" + set.m_UNITS);
        set.Close();
    } catch (CDBException* e) {
        e->Delete();
    }
}

BOOL CLasDlg::IsExportableCurve(CString strID) {
    // The match ignores case: "porosity helium" is left out like "Porosity Helium".
    for (const char* id : kCoreAnalysisIds)
        if (strID.CompareNoCase(id) == 0) return FALSE;
    return TRUE;
}

void CLasDlg::GetSelectedCurves() {
    m_arrCurveIds.RemoveAll();
    m_arrCurveUnits.RemoveAll();
    if (m_hWnd == nullptr) return;
    CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_CURVES));
    for (int i = 0; i < pList->GetCount(); ++i) {
        // GetSel gives a positive number for a selected line and a negative one on error, so both
        // unselected and failed lines are skipped.
        if (pList->GetSel(i) <= 0) continue;
        CString line;
        pList->GetText(i, line);
        // The ID ends at the first period that a tab follows; an ID may
        // hold periods of its own.
        int p = line.Find(".\t");
        // For "Res.Deep.\tOHMM", p is 8: the ID is "Res.Deep" and the units "OHMM". A line ending
        // in ".\t" gets empty units, one without ".\t" an empty ID and units; both arrays always
        // grow together, so they stay parallel.
        m_arrCurveIds.Add(p >= 0 ? line.Left(p) : CString());
        m_arrCurveUnits.Add(p >= 0 && p + 2 < line.GetLength() ? line.Mid(p + 2) : CString());
    }
}

void CLasDlg::SelectWellFromList() {
    if (m_pDatabase == nullptr) return;
    CRecWellBox picker;
    picker.m_setWell.m_pDatabase = m_pDatabase;
    CLookupTable dlg(IDD_LOOKUP_TABLE, this);
    dlg.m_pCombo = &picker;
    dlg.m_strCaption = "Well List";
    // The picker's recordset is left on the row the user chose, and SetWell reads that row.
    if (dlg.DoModal() == IDOK) SetWell(picker.m_setWell);
}

// ---------------------------------------------------------------------------
// Texts for the LAS file

CString CLasDlg::SanitizeLasText(CString strText, int nKind) {
    // Works byte by byte and keeps the length: SanitizeMnemonic("Res Deep.1") gives "Res_Deep_1",
    // SanitizeValue("A: B;") gives "A_ B_".
    for (int i = 0; i < strText.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(strText[i]);
        bool replace = c < 0x20 || c > 0x7E;
        if ((nKind == kSanitizeMnemonic || nKind == kSanitizeUnit) && c == ' ') replace = true;
        if (nKind == kSanitizeMnemonic && c == '.') replace = true;
        if (c == ':' || c == ';') replace = true;
        if (replace) strText.SetAt(i, '_');
    }
    return strText;
}

CString CLasDlg::SanitizeMnemonic(CString strText) { return SanitizeLasText(strText, kSanitizeMnemonic); }
CString CLasDlg::SanitizeValue(CString strText) { return SanitizeLasText(strText, kSanitizeValue); }
CString CLasDlg::SanitizeUnit(CString strText) { return SanitizeLasText(strText, kSanitizeUnit); }

// ---------------------------------------------------------------------------
// Handlers

void CLasDlg::OnChooseWell() { SelectWellFromList(); }

void CLasDlg::OnExtractAll() {
    m_bExtractAll = !m_bExtractAll;
    // UpdateData(FALSE) writes every member back to its control, so text typed in other boxes but
    // not yet read goes back to the member's value.
    UpdateData(FALSE);
    GetDlgItem(IDC_EXTRACT_FROM)->EnableWindow(!m_bExtractAll);
    GetDlgItem(IDC_EXTRACT_TO)->EnableWindow(!m_bExtractAll);
}

// An index of -1 selects or clears every line of the multiple-selection list.
void CLasDlg::OnSelectAllCurves() { static_cast<CListBox*>(GetDlgItem(IDC_CURVES))->SetSel(-1, TRUE); }

void CLasDlg::OnSelectNoCurves() { static_cast<CListBox*>(GetDlgItem(IDC_CURVES))->SetSel(-1, FALSE); }

void CLasDlg::OnCreateFile() {
    // The name comes only from OnChooseFile; the file box is never read.
    if (m_strFileName.IsEmpty()) {
        AfxMessageBox("No LAS File name given", MB_OK);
        return;
    }
    GetSelectedCurves();
    if (m_arrCurveIds.GetSize() == 0) {
        AfxMessageBox("No Curves selected", MB_OK);
        return;
    }
    CreateLasFile();
}

void CLasDlg::OnChooseFile() {
    // Asks before overwriting an existing file.
    CFileDialog dlg(FALSE, "las", "*.las", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "LAS files (*.las) | *.las ||", this);
    dlg.m_ofn.lpstrTitle = "Choose LAS filename";
    if (dlg.DoModal() != IDOK) return;
    m_strFileName = dlg.GetPathName();
    SetDlgItemText(IDC_FILE_NAME, m_strFileName);
}

void CLasDlg::OnSetNullValue() {
    CHeadDlg dlg(nullptr);
    // The null value is checked in CHeadDlg with DDV_LasNumber; only OK brings it back, and
    // UpdateData(FALSE) shows it here.
    dlg.m_dNullValue = m_dNullValue;
    if (dlg.DoModal() != IDOK) return;
    m_dNullValue = dlg.m_dNullValue;
    UpdateData(FALSE);
}

void CLasDlg::OnReverseDirection() {
    m_bReverseDirection = !m_bReverseDirection;
    UpdateData(FALSE);
}

void CLasDlg::OnStepRadio() {
    UpdateData(TRUE);
    // In mode 1 the curves' own depths form the grid, so the step box is disabled.
    GetDlgItem(IDC_STEP)->EnableWindow(m_nDepthMode != 1);
}

// Keeps m_bLasV2, m_bSSL and m_bTVD in step with their check boxes.
void CLasDlg::OnOutputOption() { UpdateData(TRUE); }

void CLasDlg::OnCancel() {
    ClearResults();
    CDialog::OnCancel();
}

void CLasDlg::OnGotoLasImport() {
    ClearResults();
    // DoModal then returns 50, apart from IDOK and IDCANCEL.
    EndDialog(50);
}

void CLasDlg::OnDestroy() {
    CDialog::OnDestroy();
    // Closes a progress window that is still open when the dialog goes.
    if (m_pProgressDlg != nullptr) {
        m_pProgressDlg->EndDialog(0);
        m_pProgressDlg = nullptr;
    }
}

BOOL CLasDlg::OnHelpInfo(HELPINFO* /*pHelpInfo*/) {
    ShowHelpTopic(this, "::/Chapter One-File Menu.htm#u>Veltrano Help");
    return TRUE;
}

// ---------------------------------------------------------------------------
// One export

void CLasDlg::CreateLasFile() {
    CBusyScope busy;
    // Every way out below calls EndWaitCursor: a failed progress window, the normal end and the
    // rethrow.
    BeginWaitCursor();
    if (!CreateProgressDlg()) {
        // Without a progress window the export dialog itself ends with IDOK and nothing is
        // written.
        EndDialog(IDOK);
        EndWaitCursor();
        return;
    }
    m_pProgressDlg->SetButtonText("Please Wait...");

    BOOL bDone = FALSE;
    try {
        // && stops at the first step that gives FALSE: the survey, then the grid, then the values.
        bDone = LoadDirectionalSurvey() && BuildDepthGrid() && GetCurveValues();
    } catch (CMemoryException* e) {
        e->Delete();
        // A memory failure leaves bDone FALSE, so only the cleanup below runs.
        ReportOutOfMemory();
    } catch (std::bad_alloc&) {
        ReportOutOfMemory();
    } catch (...) {
        // Whatever else went wrong is reported by the framework; the
        // progress window and the results still go.
        m_pProgressDlg->EndDialog(0);
        m_pProgressDlg = nullptr;
        ClearResults();
        EndWaitCursor();
        // The cleanup is done before the exception goes on to the framework.
        throw;
    }

    if (bDone) {
        m_pProgressDlg->SetButtonText("Finished");
        m_pProgressDlg->SetStatusText("LAS File Created");
        m_pProgressDlg->SetPercent(100);
        AfxMessageBox("LAS File Created", MB_ICONINFORMATION);
    }
    // Runs whether the export succeeded or not.
    m_pProgressDlg->EndDialog(0);
    m_pProgressDlg = nullptr;
    ClearResults();
    EndWaitCursor();
}

BOOL CLasDlg::CreateProgressDlg() {
    CProgressDlg* pDlg = new CProgressDlg(this);
    pDlg->m_bModeless = TRUE;
    pDlg->m_strTitle = "Creating LAS File...";
    // The progress window sets m_nCancelFlag through this pointer.
    pDlg->m_pCancelFlag = &m_nCancelFlag;
    if (!pDlg->Create(this)) {
        // Without a window the object does not delete itself.
        if (pDlg->m_hWnd == nullptr) delete pDlg;
        m_pProgressDlg = nullptr;
        return FALSE;
    }
    m_pProgressDlg = pDlg;
    return TRUE;
}

void CLasDlg::ClearResults() {
    FreeCurveValues();
    m_arrCurveIds.RemoveAll();
    m_arrCurveUnits.RemoveAll();
}

void CLasDlg::FreeCurveValues() {
    FreeKeptCurves();
    // CPtrArray holds void pointers, so each must be cast back to CXYBinary for the right
    // destructor.
    for (INT_PTR i = 0; i < m_arrCurveValues.GetSize(); ++i) delete static_cast<CXYBinary*>(m_arrCurveValues[i]);
    m_arrCurveValues.RemoveAll();
    for (INT_PTR i = 0; i < m_arrCurveSamples.GetSize(); ++i) delete static_cast<CXYBinary*>(m_arrCurveSamples[i]);
    m_arrCurveSamples.RemoveAll();
    m_arrCurveNulls.RemoveAll();
}

BOOL CLasDlg::ReportDatabaseError(CDBException* e) {
    // Read before Delete, which frees e: the return code and the message can't be read afterwards.
    const bool bNoRows =
        e->m_nRetCode == AFX_SQL_ERROR_NO_DATA_FOUND || e->m_nRetCode == AFX_SQL_ERROR_NO_CURRENT_RECORD;
    CString text = e->m_strError;
    e->Delete();
    if (bNoRows) return FALSE;
    text.TrimRight();
    // A driver with no message text still gets a message box.
    if (text.IsEmpty()) text = "The database reported an error.";
    AfxMessageBox(text + "\nNo LAS file was written.", MB_OK | MB_ICONERROR);
    return TRUE;
}

void CLasDlg::ReportOutOfMemory() {
    AfxMessageBox("There is not enough memory to export the selected curves.\nNo LAS file was written.",
                  MB_OK | MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------------------
// The progress window of the running export

// The lines are drawn before the export goes on: the thread does not return
// to its message loop until the export ends.
void CLasDlg::ShowProgressLabel(LPCSTR lpszText) {
    // Only a label that has a window is set.
    if (m_pProgressDlg == nullptr || m_pProgressDlg->m_staticLabel.m_hWnd == nullptr) return;
    m_pProgressDlg->m_staticLabel.SetWindowText(lpszText);
    m_pProgressDlg->m_staticLabel.UpdateWindow();
}

void CLasDlg::ShowProgressInfo(LPCSTR lpszText) {
    if (m_pProgressDlg == nullptr || m_pProgressDlg->m_staticInfo.m_hWnd == nullptr) return;
    m_pProgressDlg->m_staticInfo.SetWindowText(lpszText);
    m_pProgressDlg->m_staticInfo.UpdateWindow();
}

void CLasDlg::SetProgressPercent(double dPercent) {
    if (m_pProgressDlg == nullptr) return;
    // The bar shows nothing below 0 and is full from 100 on.
    int n = dPercent >= 100 ? 100 : dPercent > 0 ? static_cast<int>(dPercent) : 0;
    m_pProgressDlg->SetPercent(n);
}

void CLasDlg::SetProgressStatus(LPCSTR lpszText) {
    if (m_pProgressDlg != nullptr) m_pProgressDlg->SetStatusText(lpszText);
}

// Zero decimals: 1234.6 shows as a whole number for the progress texts.
CString CLasDlg::ProgressNumber(double dValue) { return CNumericText(dValue, 0).m_strText; }
