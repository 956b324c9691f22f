// The import dialog (dialog 112): a LAS file, its header and curves, the
// mapping of its curves onto the layers of the target log, and the import.
//
// The dialog holds the LAS reader (lasreader.cpp), the import road
// (importroad.cpp) and the curve database writer (curvewriter.cpp); this
// file's .cpp holds the dialog's own handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/dynadatabase.h"
#include "db/xybinary.h"
#include "lasimport/lasdatalines.h"
#include "lasimport/lasfile.h"
#include "ui/afxwin.h"

class CProgDlg;
class CLasLineReader;

// The system menu's "About" item.
#define IDM_ABOUTBOX 0x0010

class CLasImportDlg : public CDialog {
public:
    explicit CLasImportDlg(CWnd* pParent = nullptr);
    ~CLasImportDlg() override;

    // --- the reader ---------------------------------------------------------
    // First pass: the four sections, the line count and the data position.
    BOOL ScanLasSections(CString strPath);
    // Second pass: the version, well and curve sections into m_pLasFile.
    BOOL ParseLasFile(CString strPath);
    void ParseVersionBlock(CLasLineReader& file, const CString& strSectionLine);
    void ParseWellBlock(CLasLineReader& file, const CString& strSectionLine);
    void ParseCurveBlock(CLasLineReader& file, const CString& strSectionLine);
    void ParseItemLine(CString strLine, CString& strMnemonic, CString& strUnit, CString& strData,
                       CString& strDescription, BOOL bWellBlock);
    // Turns a data line into tab-separated columns (by the file's delimiter).
    void NormalizeDataLine(CString& strLine);

    CLasFileInfo* m_pLasFile;
    CString m_strScanError;
    int m_nLineCount;
    int m_nAsciiLine;
    int m_nAsciiPos;
    // The 0-based index of the line that ends the data section (the next
    // section's line), or the line count when the data runs to the end.
    int m_nAsciiEndLine;
    double m_dNullValue;
    int m_nNextColumn;
    // The file as the last successful check saw it: a file that changes
    // afterwards is not imported.
    CFileStatus m_scanStatus;

    // The NULL value of a file whose well section gives none.
    static constexpr double kDefaultNullValue = -999.25;
    // Lines of list 1026 above the curves: the heading, its rule and an
    // empty line.
    static constexpr int kHeadingLines = 3;

    // --- the dialog -----------------------------------------------------------
    void ShowLasDescription();
    void FillLasCurveList();
    void ClearLasCurves();
    void SetCurveMapping(CString strMnemonic, CString strCurveID);
    // Sets the target well and log, as the log chooser does.
    void SetTarget(CString strUWI, CString strLog, CString strStorageUnit);

    CComboBox m_comboCurveID;
    CEdit m_editMnemonic;
    CListBox m_listMapping;
    CListBox m_listLasCurves;
    BOOL m_bImportEntireInterval;
    double m_dFrom;
    double m_dTo;
    CString m_strLog;
    CString m_strStorageUnit;
    BOOL m_bReplaceCurves;
    CString m_strMnemonic;
    CString m_strCurveID;
    CProgDlg* m_pProgress;
    BOOL m_bImportErrors;
    int m_nMaxValue;
    int m_nMinValue;
    CString m_strFilePath;
    CStringArray m_arrSelectedCurves;
    // The curve item of each entry of m_arrSelectedCurves (its place in
    // the curve section), or -1 for a line that names no curve.
    std::vector<int> m_arrSelectedItems;
    CDynaDatabase* m_pDatabase;
    CString m_strUWI;
    CString m_strDescription;
    BOOL m_bShowMapping;
    CString m_strCurveUnit;
    CString m_strCurveName;
    // The curve item being imported.
    int m_nCurveItem;

    // --- the import road ----------------------------------------------------------
    BOOL GetSelectedCurveNames();
    static void CutAtTab(CString& strText);
    void OpenProgress();
    void CloseProgress();
    BOOL ImportSelectedCurves();
    BOOL ImportCurve(CString strMnemonic, int nItem);
    BOOL ReadCurveData(int nColumn);
    // The reading half of ReadCurveData: the samples of the column inside
    // the interval, with the range of their values. FALSE (with its message
    // shown) when the file cannot be read.
    BOOL ReadCurvePoints(int nColumn, CXYBinary& curve);

    // Refuses (with a message, FALSE) a selection in which two columns go to
    // one curve of the well, before anything is written.
    BOOL CheckDistinctTargets();
    // The lines of the end message that say what was passed over.
    CString ImportNotes() const;
    // The data lines of the file being imported and what the readings
    // passed over.
    CLasDataLines m_dataLines;
    // The records of one reading of the data section, for the columns read
    // together: each record's depth, and per record the value of each
    // column in m_arrTableColumns (NaN where the field is not a number);
    // m_arrTaken marks the records inside the interval and in the order of
    // the file's depths.
    std::vector<int> m_arrTableColumns;
    std::vector<double> m_arrTableDepths;
    std::vector<double> m_arrTableValues;
    std::vector<unsigned char> m_arrTaken;
    // The columns the import reads together with the curve being read.
    std::vector<int> m_arrGroupColumns;
    // Of the records of the last reading: those passed over for a depth out
    // of the order of the file's depths, and those outside both the
    // interval and the file's STRT to STOP.
    int m_nOutOfOrder = 0;
    int m_nOutside = 0;
    // The data sections after the first (LAS 3.0 files may hold several),
    // which are not read.
    int m_nOtherDataSections = 0;
    // The memory the records of one reading may take: the selected curves
    // are read in as few readings as keep within it.
    static constexpr unsigned long long kTableBudget = 256ull << 20;
    // Reads the data section once for the given columns into the table.
    // FALSE (with its message shown) when the file cannot be read.
    BOOL ReadTable(const std::vector<int>& columns);
    // Marks the records that are taken: inside the interval, and in the
    // longest run of the depths in one direction (the file's).
    void SelectRecords();
    // The number of curves of one import that received no point (not
    // imported), and per curve read the values that were not numbers.
    int m_nImportEmpty = 0;
    std::vector<std::pair<CString, int>> m_arrNotNumbers;
    BOOL m_bCurveEmpty = FALSE;

    // --- the curve database writer ----------------------------------------------------
    // The curve of the well that the target log's curve layer strLayerID
    // draws; FALSE when the log has no such curve layer, or its layers of
    // that ID name no curve or different curves. Raises CDBException.
    BOOL FindLayerCurve(const CString& strLayerID, CString& strCurveID);
    BOOL WriteCurveToDatabase(CXYBinary& curve);
    void FillLayerCombo();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnChooseLog();
    afx_msg void OnGotoLasExport();
    afx_msg void OnSelectAllCurves();
    afx_msg void OnSelectNoCurves();
    afx_msg void OnChooseFile();
    afx_msg void OnImportEntireInterval();
    afx_msg void OnImportLas();
    afx_msg void OnLayerMapping();
    afx_msg void OnSelChangeLasCurves();
    afx_msg void OnSelChangeMapping();
    afx_msg void OnUpdateMapping();
    afx_msg void OnAppAbout();
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Opens the file and runs one pass over it. A read error ends the pass
    // as the end of the file would; a memory failure (a line too long)
    // gives FALSE with its text in m_strScanError, and so does a pass that
    // gives FALSE itself.
    BOOL ReadLasPass(const CString& strPath, const std::function<BOOL(CLasLineReader&)>& fnPass);
    // The item lines of the well or curve section, up to the next section.
    void ParseItemSection(CLasLineReader& file, BOOL bWellBlock);
    // The clean-up when the dialog ends.
    void CleanUp();
    // A reason, shown once per import, why the file could not be read.
    void ReportFileFailure(const CString& strText);

    // The file failed (unreadable, changed, too long a line) during this
    // import: the curves after it are not read.
    BOOL m_bFileFailed;
    // An import is running: its readings share what they learn of the lines.
    BOOL m_bImportRunning = FALSE;
    // The number of lines of the data section (its own line excluded).
    int DataLineCount() const;
};
