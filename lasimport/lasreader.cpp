// The LAS reader of the import dialog: the check of the four sections, the
// parse of the version, well and curve sections, and the normalisation of
// data lines.
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>
#include <new>

#include "lasimport/lasimportdlg.h"
#include "lasimport/laslinereader.h"

namespace {

const char kLineTooLong[] = "Not enough memory to read the LAS file: a line of it is too long.";

// Files larger than this are refused: the data position is kept in 32 bits.
constexpr ULONGLONG kMaxFileSize = 0xFFFFFFFFull;

const char kUtf16[] =
    "The LAS file is UTF-16 text, which is not read. Save it as ANSI or UTF-8 text and open it again.";

// The letter of the section the line starts, or 0.
char SectionLetter(const std::string& line) { return LasSectionLetter(line.data(), line.size()); }

bool StartsSection(const std::string& line) { return IsLasSectionLine(line.data(), line.size()) != FALSE; }

// A header line as the program shows and stores it: UTF-8, NUL bytes
// (padding) read as blanks.
CString FileText(const std::string& line) {
    std::string text = LasTextToUtf8(line.data(), line.size());
    for (char& c : text)
        if (c == '\0') c = ' ';
    return CString(text);
}

// One line of the version section: the version, wrap flag and delimiter it
// sets in info.
void ReadVersionLine(const CString& line, CLasFileInfo& info) {
    CString upper = line;
    upper.MakeUpper();
    CString mnemonic, unit, data, description;
    const BOOL bItem = SplitLasItemLine(line, mnemonic, unit, data, description);
    mnemonic.MakeUpper();
    data.Trim();
    data.MakeUpper();
    if (upper.Find("VERS") >= 0) {
        // The item's value when it is a version number; the numbers
        // anywhere on the line otherwise.
        double number = 0.0;
        if (bItem && mnemonic == "VERS" && ParseLasNumber(data.GetString(), static_cast<size_t>(data.GetLength()), number) &&
            (number == 1.2 || number == 2.0 || number == 3.0)) {
            info.m_dVersion = number;
        } else {
            if (upper.Find("3.0") >= 0) info.m_dVersion = 3.0;
            if (upper.Find("2.0") >= 0) info.m_dVersion = 2.0;
            if (upper.Find("1.2") >= 0) info.m_dVersion = 1.2;
        }
    }
    if (upper.Find("WRAP") >= 0) {
        // The item's value decides when it is YES or NO; the words anywhere
        // on the line otherwise.
        if (bItem && mnemonic == "WRAP" && (data == "YES" || data == "NO")) {
            info.m_bWrap = data == "YES";
        } else {
            if (upper.Find("YES") >= 0) info.m_bWrap = TRUE;
            if (upper.Find("NO") >= 0) info.m_bWrap = FALSE;
        }
    }
    if (bItem && mnemonic == "DLM") {
        if (data == "TAB")
            info.m_nDelimiter = LAS_DLM_TAB;
        else if (data == "COMMA")
            info.m_nDelimiter = LAS_DLM_COMMA;
        else
            info.m_nDelimiter = LAS_DLM_SPACE;
    }
}


// Whether a section line starts a section of log data: "~A..." in any
// version, and LAS 3.0's "~Log_Data" sections as well.
bool IsDataSection(const std::string& line, double dVersion) {
    if (SectionLetter(line) == 'A') return true;
    if (dVersion != 3.0) return false;
    // A loop rather than std::string::find: an unoptimised build emits that
    // member here, and the linker would then take this file (and the import
    // dialog it needs) into any program that calls find, such as the tests
    // of the progress window.
    size_t tilde = 0;
    while (tilde < line.size() && line[tilde] != '~') ++tilde;
    static const char kLogData[] = "LOG_DATA";
    if (tilde >= line.size() || line.size() - tilde - 1 < 8) return false;
    for (size_t k = 0; k < 8; ++k)
        if ((line[tilde + 1 + k] & ~0x20) != (kLogData[k] & ~0x20)) return false;
    return true;
}

}  // namespace

BOOL CLasImportDlg::ReadLasPass(const CString& strPath, const std::function<BOOL(CLasLineReader&)>& fnPass) {
    CLasLineReader file;
    try {
        if (file.Open(strPath) && !fnPass(file)) return FALSE;
    } catch (CFileException* e) {
        // A read error ends the pass as if the file ended there.
        e->Delete();
    } catch (CMemoryException* e) {
        e->Delete();
        m_strScanError = kLineTooLong;
        return FALSE;
    } catch (const std::bad_alloc&) {
        m_strScanError = kLineTooLong;
        return FALSE;
    }
    return TRUE;
}

BOOL CLasImportDlg::ScanLasSections(CString strPath) {
    m_strScanError.Empty();
    BOOL bVersion = FALSE, bWell = FALSE, bCurve = FALSE, bAscii = FALSE;
    m_nLineCount = 0;
    m_nOtherDataSections = 0;

    BOOL bRead = ReadLasPass(strPath, [&](CLasLineReader& file) {
        if (file.GetLength() > kMaxFileSize) {
            m_strScanError = "The LAS file is larger than 4 GB and cannot be read.";
            return FALSE;
        }
        if (!file.GetStatus(m_scanStatus)) m_scanStatus = CFileStatus();
        std::string line;
        BOOL bInData = FALSE, bInVersion = FALSE;
        // The version, as far as the check has read it: which "~C" section
        // is the curve section depends on it.
        CLasFileInfo version;
        while (file.ReadLine(line)) {
            if (m_nLineCount == 0 && line.size() >= 2 &&
                ((line[0] == '\xFF' && line[1] == '\xFE') || (line[0] == '\xFE' && line[1] == '\xFF'))) {
                m_strScanError = kUtf16;
                return FALSE;
            }
            if (StartsSection(line)) {
                // The data section runs up to the next section's line.
                if (bInData) {
                    bInData = FALSE;
                    m_nAsciiEndLine = m_nLineCount;
                }
                const char letter = SectionLetter(line);
                bInVersion = !bVersion && letter == 'V';
                if (!bVersion && letter == 'V') bVersion = TRUE;
                if (!bWell && letter == 'W') bWell = TRUE;
                // The curve section describes the data that follow it: a
                // "~C..." section after the data section belongs to other
                // data (LAS 3.0's ~Core_Definition, for one).
                if (!bCurve && !bAscii && IsLasCurveSection(line.data(), line.size(), version.m_dVersion))
                    bCurve = TRUE;
                // Another data section (a LAS 3.0 file may hold several) is
                // not read: the end message says so.
                if (bAscii && IsDataSection(line, version.m_dVersion) && m_nOtherDataSections < INT_MAX)
                    ++m_nOtherDataSections;
                if (!bAscii && letter == 'A') {
                    bAscii = bInData = TRUE;
                    m_nAsciiPos = static_cast<int>(static_cast<DWORD>(file.GetPosition()));
                    m_nAsciiLine = m_nLineCount;
                }
            } else if (bInVersion) {
                ReadVersionLine(FileText(line), version);
            }
            if (m_nLineCount < INT_MAX) ++m_nLineCount;
        }
        if (bInData) m_nAsciiEndLine = m_nLineCount;
        return TRUE;
    });
    if (!bRead) return FALSE;

    if (!bVersion) m_strScanError += " No Version Block | ";
    if (!bWell) m_strScanError += " No Well Block | ";
    if (!bCurve) m_strScanError += " No Curve Block |";
    if (!bAscii) m_strScanError += " No ASCII Data Block |";
    return bVersion && bWell && bCurve && bAscii;
}

BOOL CLasImportDlg::ParseLasFile(CString strPath) {
    BOOL bRead = ReadLasPass(strPath, [this](CLasLineReader& file) {
        BOOL bVersion = FALSE, bWell = FALSE, bCurve = FALSE, bData = FALSE;
        std::string line;
        while (file.ReadLine(line)) {
            const char letter = SectionLetter(line);
            // A curve section after the data section is not the data's.
            if (letter == 'A') bData = TRUE;
            if (!bVersion && letter == 'V') {
                bVersion = TRUE;
                ParseVersionBlock(file, CString(line));
            } else if (!bWell && letter == 'W') {
                bWell = TRUE;
                ParseWellBlock(file, CString(line));
            } else if (!bCurve && !bData && IsLasCurveSection(line.data(), line.size(), m_pLasFile->m_dVersion)) {
                bCurve = TRUE;
                ParseCurveBlock(file, CString(line));
            }
            // The rest of the file (the data) holds nothing more to parse.
            if (bVersion && bWell && bCurve) break;
        }
        return TRUE;
    });
    if (!bRead) return FALSE;

    // Each file starts from the default NULL value: one whose NULL item
    // holds no number must not use the previous file's.
    double dNull = kDefaultNullValue;
    if (!ParseLeadingNumber(m_pLasFile->m_wellBlock.m_items[CLasWellBlock::NULLVALUE].m_strData, dNull) ||
        !std::isfinite(dNull))
        dNull = kDefaultNullValue;
    m_dNullValue = dNull;
    return TRUE;
}

void CLasImportDlg::ParseVersionBlock(CLasLineReader& file, const CString&) {
    ULONGLONG pos = file.GetPosition();
    std::string raw;
    while (file.ReadLine(raw)) {
        if (StartsSection(raw)) {
            file.Seek(pos);  // the main pass reads the next section's line
            return;
        }
        ReadVersionLine(FileText(raw), *m_pLasFile);
        pos = file.GetPosition();
    }
}

void CLasImportDlg::ParseWellBlock(CLasLineReader& file, const CString&) { ParseItemSection(file, TRUE); }

void CLasImportDlg::ParseCurveBlock(CLasLineReader& file, const CString&) {
    m_nNextColumn = 1;
    ParseItemSection(file, FALSE);
}

void CLasImportDlg::ParseItemSection(CLasLineReader& file, BOOL bWellBlock) {
    ULONGLONG pos = file.GetPosition();
    std::string raw;
    CString mnemonic, unit, data, description;
    while (file.ReadLine(raw)) {
        // The next section's line ends this one; the main pass reads it next.
        // A "~" inside a line is part of its text.
        if (StartsSection(raw)) {
            file.Seek(pos);
            return;
        }
        ParseItemLine(FileText(raw), mnemonic, unit, data, description, bWellBlock);
        pos = file.GetPosition();
    }
}

void CLasImportDlg::ParseItemLine(CString strLine, CString& strMnemonic, CString& strUnit, CString& strData,
                                  CString& strDescription, BOOL bWellBlock) {
    if (!SplitLasItemLine(strLine, strMnemonic, strUnit, strData, strDescription)) return;
    if (bWellBlock) {
        for (int slot = 0; slot < CLasWellBlock::ITEM_COUNT; ++slot) {
            if (strMnemonic == CLasWellBlock::Mnemonic(slot)) {
                CLasHeaderItem& item = m_pLasFile->m_wellBlock.m_items[slot];
                item.m_strMnemonic = strMnemonic;
                item.m_strUnit = strUnit;
                item.m_strData = strData;
                item.m_strDescription = strDescription;
                return;
            }
        }
        return;
    }
    auto* pItem = new CLasCurveItem;
    pItem->m_strMnemonic = strMnemonic;
    pItem->m_strUnit = strUnit;
    pItem->m_strData = strData;
    pItem->m_strDescription = strDescription;
    pItem->m_strCurveID = strMnemonic;
    pItem->m_nColumn = m_nNextColumn++;
    m_pLasFile->m_arrCurves.Add(pItem);
}

void CLasImportDlg::NormalizeDataLine(CString& strLine) {
    std::string out;
    NormalizeLasData(strLine.GetString(), static_cast<size_t>(strLine.GetLength()), m_pLasFile->m_nDelimiter, out);
    strLine = CString(out);
}
