// The export dialog (dialog 6002): a well, its curves, the interval, the
// depth columns and the output file; "Create File" writes one LAS file.
//
// One export, inside the "Create File" click: the directional survey is
// read (depthconv.cpp), the selected curves give the depth grid and are
// resampled onto it (depthgrid.cpp), and the LAS writer writes the grid,
// the converted depths and the values (laswriter.cpp).
#pragma once
#include <memory>
#include <vector>

#include "afx/coll.h"
#include "db/digitalcurveset.h"
#include "db/dynadatabase.h"
#include "db/wellset.h"
#include "db/xybinary.h"
#include "ui/afxwin.h"

class CProgressDlg;
class CSampleFinder;
class CStdioFile;

class CLasDlg : public CDialog {
public:
    explicit CLasDlg(CWnd* pParent = nullptr);
    ~CLasDlg() override;

    // The longest export the dialog writes: a grid of more depths than this
    // stops before anything is written.
    static constexpr int kMaxGridPoints = 10000000;
    // The memory the resampled values of an export may take at once.
    static constexpr size_t kValueBudget = 64 * 1024 * 1024;
    // A sample this close to a constant-step depth (in the depth unit) lies
    // on it, and is that depth's value: a tenth of what the file's four
    // decimals tell apart, and far more than the drift of depths that
    // another program summed step by step.
    static constexpr double kGridDepthTolerance = 5e-6;

    // Well texts for the ~WELL block (sanitized when the well is taken).
    CString m_strCountry;
    CString m_strCounty;
    CString m_strLicenceNo;
    CString m_strLatitude;
    CString m_strLongitude;
    double m_dNullValue;
    BOOL m_bExtractAll;
    double m_dExtractFrom;
    double m_dExtractTo;
    double m_dElevation;
    BOOL m_bReverseDirection;
    double m_dStep;
    int m_nDepthMode;  // 0: constant step, 1: the union of the curves' depths
    CString m_strWellName;
    BOOL m_bLasV2;
    BOOL m_bSSL;
    BOOL m_bTVD;
    CString m_strStorageUnit;
    CString m_strUWI;
    CString m_strDescription;
    CString m_strFileName;
    CString m_strCompany;
    CString m_strField;
    CString m_strBottomHole;
    CString m_strLocation;
    CProgressDlg* m_pProgressDlg;
    CString m_strProvState;
    CXYBinary m_xyGrid;    // output depths: x = depth, y = 0, ascending
    CXYBinary m_xySurvey;  // x = measured depth, y = true vertical depth
    CPtrArray m_arrCurveValues;  // CXYBinary*, owned: one per exported curve
    CStringArray m_arrCurveIds;
    CStringArray m_arrCurveUnits;
    CDynaDatabase* m_pDatabase;
    double m_dStartDepth;
    double m_dStopDepth;
    double m_dMinDepth;
    double m_dMaxDepth;
    int m_nCancelFlag;
    double m_dPercent;
    CString m_strKbElev;
    CString m_strGroundElev;
    // When the values of every exported curve over the whole grid fit in
    // this many bytes, every curve is resampled before the file is written.
    // When not, only the curves' own samples are kept, and the writer
    // resamples the values in blocks of lines (each block's values taking a
    // quarter of this at most) just before it writes them.
    size_t m_nValueBudget;

    // The well and its curves.
    void SetWell(CWellSet& set);
    void LoadWellByUwi();
    void FillCurveList();
    BOOL IsExportableCurve(CString strID);
    void GetSelectedCurves();
    void SelectWellFromList();

    // Texts for the LAS file: every byte that a LAS reader could take for
    // something else becomes "_". nKind: 70 mnemonic, 71 value, 72 unit.
    CString SanitizeLasText(CString strText, int nKind);
    CString SanitizeMnemonic(CString strText);
    CString SanitizeValue(CString strText);
    CString SanitizeUnit(CString strText);

    // One export.
    void CreateLasFile();
    BOOL CreateProgressDlg();
    void ClearResults();

    // The depth grid and resampling.
    BOOL BuildDepthGrid();
    BOOL BuildConstantStepGrid();
    // Whether the summed depth d still belongs to the constant-step grid,
    // and whether it is its last depth (the largest sample depth).
    // The i-th depth of the constant-step grid.
    double GridDepth(long long i) const;
    // How close a sample lies on a constant-step depth: kGridDepthTolerance,
    // or a quarter of a smaller step.
    double GridDepthTolerance() const;
    CString BuildCurveFilter();
    BOOL GetCurveExtractRange(CDigitalCurveSet& set, int& first, int& last);
    BOOL GetGridExtractRange(int& first, int& last);
    // Whether dDepth does not pass the bottom of the extract interval (TRUE
    // for every depth with "All").
    BOOL IsAboveIntervalBottom(double dDepth) const;
    BOOL GetCurveValues();
    void ShowRecordProgress(double done, double total);
    // Whether a point loop shows its progress at dPercent, dLastShown being
    // the percentage it showed last: when it has grown by 10 points, or has
    // reached 99 and rounds to another whole percentage.
    static BOOL IsProgressDue(double dPercent, double dLastShown);
    void DeselectCurve(CDigitalCurveSet& set);

    // Depth conversion from the directional survey.
    // FALSE when a database error other than a missing row ended the
    // export (after its message).
    BOOL LoadDirectionalSurvey();
    double ConvertDepth(double md, BOOL bTVD);

    // The LAS writer.
    BOOL WriteLasFile(CPtrArray& arrCurveValues);
    void WriteHeaderBlocks(CStdioFile& file);
    void WriteVersionBlock(CStdioFile& file);
    void WriteWellBlock(CStdioFile& file);
    void WriteCurveBlock(CStdioFile& file);
    void WriteAsciiHeader(CStdioFile& file);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    afx_msg void OnChooseWell();
    afx_msg void OnExtractAll();
    afx_msg void OnSelectAllCurves();
    afx_msg void OnSelectNoCurves();
    afx_msg void OnCreateFile();
    afx_msg void OnChooseFile();
    afx_msg void OnSetNullValue();
    afx_msg void OnDestroy();
    afx_msg void OnReverseDirection();
    afx_msg void OnGotoLasImport();
    afx_msg void OnStepRadio();
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnOutputOption();
    DECLARE_MESSAGE_MAP()

private:
    // The running export's progress window: its two text lines, the bar
    // and the bar's text (nothing without a window).
    void ShowProgressLabel(LPCSTR lpszText);
    void ShowProgressInfo(LPCSTR lpszText);
    void SetProgressPercent(double dPercent);
    void SetProgressStatus(LPCSTR lpszText);
    void StepRecordProgress(double done, double total, double& dLastShown);
    // A number of a progress text (no decimals, rounded).
    static CString ProgressNumber(double dValue);
    // "Converting MD ... to TVD ..." on the second line.
    void ShowConversion(double md, double dResult, BOOL bTVD);
    void ReportOutOfMemory();
    // Deletes e. An error that only says a row is not there (a read past the
    // last row) gives FALSE; any other (a lost connection, a missing table)
    // shows the driver's message and gives TRUE: the export ends there.
    BOOL ReportDatabaseError(CDBException* e);
    // Empties m_arrCurveValues and the kept samples, releasing their blobs.
    void FreeCurveValues();

    // Resamples one curve (the finder on its samples) onto the grid points
    // first to last into values, showing its progress against total (none
    // for a total of 0). FALSE when the memory for the values could not be
    // had.
    BOOL ResampleCurve(CSampleFinder& grid, CSampleFinder& curve, double dCurveNull, int first, int last, double total,
                       CXYBinary& values);
    // Takes one curve into the export: its ID, units and values over the
    // grid points first to last (or, bBlocks, its samples, taken over for
    // the writer), or leaves a curve without samples out when the user says
    // so. FALSE when the memory for the values could not be had.
    BOOL TakeCurveValues(const CString& strID, const CString& strUnits, double dCurveNull, CXYBinary& samples,
                         bool bBlocks, int first, int last, double total);
    // Writes the file from the curves taken; TRUE when it was written.
    BOOL WriteCurveValues();
    BOOL GetCurveExtractRange(const CXYBinary& digits, int& first, int& last);
    void DeselectCurve(const CString& strID, const CString& strUnits);
    // The null value of a curve row (NaN: it has none).
    static double CurveNullValue(const CDigitalCurveSet& set);
    void FreeKeptCurves();
    // The lines of one block of values when the writer resamples them.
    int ValueBlockLines(INT_PTR nCurves) const;
    // The well's elevation for the sub-sea column: KB_ELEV of its row.
    BOOL LoadElevation();

    // The data lines; FALSE (after its message) when a line is too long or
    // a curve has no value for a line.
    BOOL WriteDataLines(CStdioFile& file, CPtrArray& arrCurveValues, const CString& strNull);
    // The message for a line that curve nCurve has no value for.
    void ReportMissingValue(INT_PTR nCurve, double dDepth);
    // Pieces of the header blocks.
    CString DepthUnit();
    CString WellLine(LPCSTR lpszPrefix, const CString& strValue, LPCSTR lpszSuffix);
    CString ServiceCompanyLine();
    // The written mnemonic and unit of exported curve c.
    CString CurveMnemonic(int c);
    CString CurveUnit(int c);

    // The ~WELL block's SRVC line, read from the database before the file
    // is opened (empty when the read failed).
    CString m_strServiceLine;
    // Whether ConvertDepth shows its conversion in the progress window; the
    // writer lets it for the lines whose progress it shows.
    BOOL m_bShowConversions;
    // The survey's finder while the writer converts the depths of its
    // lines (NULL otherwise: each conversion then makes its own).
    CSampleFinder* m_pSurveyFinder;
    // While the writer resamples the values block by block: every exported
    // curve's own samples (CXYBinary*, owned) and null value, in the order
    // of m_arrCurveIds. Empty when every value blob covers the whole grid
    // already.
    CPtrArray m_arrCurveSamples;
    CArray<double, double> m_arrCurveNulls;
    // The selected curves as the grid building read them, in the order of
    // the rows, kept for the resampling.
    struct KeptCurve {
        CString strID;
        CString strUnits;
        double dNull;
        std::unique_ptr<CXYBinary> pSamples;
    };
    std::vector<KeptCurve> m_keptCurves;
};
