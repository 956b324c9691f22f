// A table of known values written out as LAS text the ways other programs
// write it, and what an import of it must store and report. The writer knows
// every value it wrote and every line it broke; it shares no code with the
// reader.
//
// Ways of writing: fixed-width columns of random widths (a value wider than
// its column runs into the one before it), blanks of random length,
// commas, tabs, and wrapped records in a layout of random line lengths
// that all records of the file share.
// Columns hold numbers (fixed or with exponents, negatives, the NULL value)
// or dates, times and words. Broken lines: a value dropped, a value too
// many, a positive value run into the one before (one field that is no
// number), and, in wrapped files, a record with a value too many and a last
// record cut short by the end of the file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace lastest {

struct GeneratedLas {
    std::string text;
    int curves = 0;  // after DEPT, named G1, G2, ...
    bool wrap = false;
    // The records the import must store: the depth and, per curve, the value
    // (or the NULL value where the file holds no number).
    std::vector<std::vector<double>> stored;
    // What the end message must count.
    int wrong = 0;      // lines (wrapped: records) passed over
    int longLines = 0;  // lines with a value too many, their leading values taken
    std::vector<int> notNumbers;  // per curve
};

class LasTableWriter {
public:
    static constexpr double kNull = -999.25;

    explicit LasTableWriter(unsigned seed) : m_rng(seed) {}

    GeneratedLas Make() {
        GeneratedLas g;
        enum Style { kFixed, kBlanks, kComma, kTab, kWrapped } style = static_cast<Style>(std::min(Pick(0, 5), 4));
        g.wrap = style == kWrapped;
        g.curves = Pick(2, 5);
        const char sep = style == kComma ? ',' : style == kTab ? '\t' : ' ';
        // Column kinds: mostly numbers, else dates (2020-01-05 among them,
        // which is never numbers run together), times and words.
        std::vector<int> kinds(static_cast<size_t>(g.curves));
        for (int& k : kinds) k = Pick(0, 9) < 7 ? kNumber : Pick(kIsoDate, kWord);
        g.notNumbers.assign(static_cast<size_t>(g.curves), 0);
        std::vector<int> widths(static_cast<size_t>(g.curves) + 1);
        for (int& w : widths) w = Pick(6, 14);

        // A wrapped file's records share one layout: the fields each line
        // of a record holds (the depth alone on its line, or with values).
        std::vector<size_t> layout;
        for (size_t i = 0, total = static_cast<size_t>(g.curves) + 1; i < total;) {
            size_t n = i == 0 && Pick(0, 9) < 7 ? 1 : static_cast<size_t>(Pick(1, 4));
            n = std::min(n, total - i);
            layout.push_back(n);
            i += n;
        }
        const int records = Pick(5, 30);
        const double step = Pick(0, 1) ? 0.5 : 0.1524;
        std::string data, first, last;
        for (int r = 0; r < records; ++r) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.4f", 1000.0 + r * step);
            const std::string depth = buf;
            if (r == 0) first = depth;
            last = depth;
            std::vector<std::string> fields{depth};
            std::vector<double> row{std::strtod(depth.c_str(), nullptr)};
            for (int c = 0; c < g.curves; ++c) {
                const std::string f = Field(kinds[static_cast<size_t>(c)]);
                fields.push_back(f);
                row.push_back(kinds[static_cast<size_t>(c)] == kNumber ? std::strtod(f.c_str(), nullptr) : kNull);
            }
            // What is wrong with this line (record), if anything; the first
            // is always whole.
            const int fault = r == 0 ? kWhole : Pick(0, 19) < 17 ? kWhole : Pick(kDropped, kPositiveMerge);
            bool stored = true;
            if (Pick(0, 9) == 0) data += Pick(0, 1) ? "# a remark\n" : "\n";

            if (g.wrap) {
                if (fault != kWhole) {
                    fields.push_back(Number(false));  // a value too many on its last line
                    stored = false;
                    ++g.wrong;
                }
                data += Wrapped(fields, sep, layout);
                if (r == records - 1 && fault == kWhole && Pick(0, 2) == 0) {
                    // The file ends inside the last record.
                    const size_t cut = data.rfind('\n', data.size() - 2);
                    if (cut != std::string::npos && data.compare(cut + 1, depth.size(), depth) != 0) {
                        data.erase(cut + 1);
                        stored = false;
                        ++g.wrong;
                    }
                }
            } else {
                std::vector<std::string> seps(fields.size(), std::string(1, sep));
                seps[0].clear();
                if (style == kFixed || style == kBlanks) {
                    for (size_t i = 1; i < fields.size(); ++i) {
                        const int pad = style == kFixed ? widths[i] - static_cast<int>(fields[i].size()) : Pick(1, 4);
                        seps[i] = std::string(static_cast<size_t>(std::max(1, pad)), ' ');
                    }
                }
                const bool spaces = style == kFixed || style == kBlanks;
                const int col = Pick(1, g.curves);  // the column the fault falls on
                const size_t at = static_cast<size_t>(col);
                const bool numberBefore = at == 1 || kinds[at - 2] == kNumber;
                if (fault == kDropped) {
                    fields.erase(fields.begin() + static_cast<long>(at));
                    seps.erase(seps.begin() + static_cast<long>(at));
                    stored = false;
                    ++g.wrong;
                } else if (fault == kExtra) {
                    fields.push_back(Number(false));
                    seps.push_back(std::string(1, spaces ? ' ' : sep));
                    ++g.longLines;
                } else if (fault == kMinusMerge && spaces && kinds[at - 1] == kNumber && numberBefore) {
                    // A negative value wider than its column: its minus
                    // separates it from the value before.
                    fields[at] = "-" + Number(true);
                    row[at] = std::strtod(fields[at].c_str(), nullptr);
                    seps[at].clear();
                    // Split apart only when both values hold their decimal
                    // point, as values that fill fixed-width columns do;
                    // else the line is short of a value and passed over.
                    if (fields[at - 1].find('.') == std::string::npos || fields[at].find('.') == std::string::npos) {
                        stored = false;
                        ++g.wrong;
                    }
                } else if (fault == kPositiveMerge && spaces && kinds[at - 1] == kNumber && numberBefore) {
                    fields[at] = Number(true);
                    seps[at].clear();
                    stored = false;
                    ++g.wrong;
                }
                for (size_t i = 0; i < fields.size(); ++i) data += seps[i] + fields[i];
                data += Pick(0, 3) == 0 ? " \r\n" : "\n";
            }
            if (stored) {
                for (int c = 0; c < g.curves; ++c)
                    if (kinds[static_cast<size_t>(c)] != kNumber) ++g.notNumbers[static_cast<size_t>(c)];
                g.stored.push_back(row);
            }
        }

        std::string s = "~VERSION INFORMATION\n VERS.   2.0 : CWLS LOG ASCII STANDARD -VERSION 2.0\n";
        s += g.wrap ? " WRAP.   YES : MULTIPLE LINES PER DEPTH\n" : " WRAP.   NO : ONE LINE PER DEPTH STEP\n";
        if (style == kComma) s += " DLM .   COMMA : COLUMNS SEPARATED BY COMMAS\n";
        if (style == kTab) s += " DLM .   TAB : COLUMNS SEPARATED BY TABS\n";
        s += "~WELL INFORMATION\n STRT.M " + first + " : START DEPTH\n STOP.M " + last + " : STOP DEPTH\n";
        s += " STEP.M 0 : STEP\n NULL.   -999.25 : NULL VALUE\n WELL.   GENERATED : WELL\n";
        s += "~CURVE INFORMATION\n DEPT.M : DEPTH\n";
        for (int c = 1; c <= g.curves; ++c) s += " G" + std::to_string(c) + ".U : GENERATED " + std::to_string(c) + "\n";
        s += "~A  DEPTH\n" + data;
        g.text = s;
        return g;
    }

private:
    enum { kNumber, kIsoDate, kSlashDate, kMonthDate, kTime, kWord };
    enum { kWhole, kDropped, kExtra, kMinusMerge, kPositiveMerge };

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // A number as logging programs write them; bPositive for one that must
    // not start with a sign.
    std::string Number(bool bPositive) {
        char buf[64];
        if (!bPositive && Pick(0, 19) == 0) return "-999.25";
        const double v = std::uniform_real_distribution<double>(bPositive ? 0.0 : -500.0, 500.0)(m_rng);
        switch (Pick(0, 3)) {
        case 0: std::snprintf(buf, sizeof buf, "%.4f", v); break;
        case 1: std::snprintf(buf, sizeof buf, "%.*f", Pick(0, 2), v); break;
        case 2: std::snprintf(buf, sizeof buf, "%.3E", v); break;
        default: std::snprintf(buf, sizeof buf, "%.2e", v / 1000.0); break;
        }
        std::string s = buf;
        if (bPositive && s[0] == '-') s.erase(0, 1);  // "-0.00"
        return s;
    }

    std::string Field(int kind) {
        char buf[64];
        const int d = Pick(1, 28), m = Pick(1, 12);
        switch (kind) {
        case kNumber: return Number(false);
        case kIsoDate: std::snprintf(buf, sizeof buf, "2020-%02d-%02d", m, d); return buf;
        case kSlashDate: std::snprintf(buf, sizeof buf, "%02d/%02d/2020", d, m); return buf;
        case kMonthDate: {
            static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            std::snprintf(buf, sizeof buf, "%02d-%s-20", d, kMonths[m - 1]);
            return buf;
        }
        case kTime: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", Pick(0, 23), Pick(0, 59), Pick(0, 59)); return buf;
        default: {
            static const char* const kWords[] = {"SAND", "W12-3", "SH-1", "LIMESTONE", "N/A"};
            return kWords[Pick(0, 4)];
        }
        }
    }

    // One record in the file's layout; a value too many goes on its last
    // line.
    std::string Wrapped(const std::vector<std::string>& fields, char sep, const std::vector<size_t>& layout) {
        std::string out;
        size_t i = 0;
        for (size_t line = 0; line < layout.size(); ++line) {
            const size_t n = line + 1 == layout.size() ? fields.size() - i : layout[line];
            for (size_t k = 0; k < n; ++k) {
                if (k > 0) {
                    out += sep;
                    if (sep == ' ' && Pick(0, 2) == 0) out += "  ";
                }
                out += fields[i + k];
            }
            out += '\n';
            i += n;
        }
        return out;
    }

    std::mt19937 m_rng;
};

}  // namespace lastest
