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
// Damage inside the file: a line whose depth is far outside the interval
// (a spike) or out of the order of the depths around it; in wrapped files
// of each layout (the depth alone on its line, the depth with values, one
// value per line, several per line) a record short of a value or of a whole
// line; a date, time or word next to a dropped value or touching the value
// before it in fixed-width columns; a Ctrl-Z byte mid-file; and a second
// data section after the first.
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
    int outside = 0;     // lines with a depth outside STRT to STOP
    int outOfOrder = 0;  // lines with a depth against the file's order
    int otherSections = 0;  // data sections after the first
    std::string interval;   // STRT and STOP as the end message writes them ("%.10g")
    std::vector<int> notNumbers;  // per curve
    std::vector<bool> numbers;    // per curve: whether its column holds numbers
    // Per stored record: -1 when it must be stored; else the damaged record
    // it neighbours, which may cost it too (each damage at most one
    // neighbour, counted with the records passed over).
    std::vector<int> neighbourOf;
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
        for (int k : kinds) g.numbers.push_back(k == kNumber);
        std::vector<int> widths(static_cast<size_t>(g.curves) + 1);
        for (int& w : widths) w = Pick(6, 14);

        // A wrapped file's records share one layout: the fields each line
        // of a record holds (the depth alone on its line, or with values).
        // Layouts: the depth alone and then lines of values, the depth with
        // values, one value per line, or several per line throughout.
        std::vector<size_t> layout;
        const int layoutKind = Pick(0, 3);
        const size_t several = static_cast<size_t>(Pick(2, 3));
        for (size_t i = 0, total = static_cast<size_t>(g.curves) + 1; i < total;) {
            size_t n = layoutKind == 2 ? 1
                       : layoutKind == 3 ? several
                       : i == 0 ? (layoutKind == 0 ? 1 : static_cast<size_t>(Pick(2, 4)))
                                : static_cast<size_t>(Pick(1, 4));
            n = std::min(n, total - i);
            layout.push_back(n);
            i += n;
        }
        // Damage that costs one line outside the records: a spike and a
        // depth out of order (files of one line per depth), each at most
        // once; a Ctrl-Z mid-file; a second data section.
        const int spikeAt = !g.wrap && Pick(0, 2) == 0 ? Pick(0, 6) : -1;
        int orderAt = !g.wrap && Pick(0, 2) == 0 ? Pick(3, 8) : -1;
        const int ctrlZAt = Pick(0, 5) == 0 ? Pick(1, 6) : -1;
        const bool secondSection = Pick(0, 7) == 0;
        std::vector<double> grid;         // every record's depth
        std::vector<bool> recordStored;   // whether it is stored for sure
        std::vector<bool> cutRecord;      // wrapped records damaged inside the file
        int lastDamaged = -10;            // the last of them
        const int records = Pick(5, 30);
        const double step = Pick(0, 1) ? 0.5 : 0.1524;
        std::string data, first, last;
        for (int r = 0; r < records; ++r) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.4f", 1000.0 + r * step);
            const std::string depth = buf;
            if (r == 0) first = depth;
            last = depth;
            grid.push_back(std::strtod(depth.c_str(), nullptr));
            cutRecord.push_back(false);
            if (r == spikeAt || r == orderAt) {
                // A whole line the import passes over by its depth alone.
                double d = 99999.0;
                if (r == orderAt) {
                    // Between two depths three records back: against the
                    // order of the two records before it, which must be
                    // stored so that the run of depths without it is the
                    // longer one.
                    if (!recordStored[static_cast<size_t>(r - 1)] || !recordStored[static_cast<size_t>(r - 2)]) {
                        orderAt = -1;
                        d = 0.0;
                    } else {
                        d = grid[static_cast<size_t>(r - 3)] + step / 2;
                    }
                }
                if (d != 0.0) {
                    std::snprintf(buf, sizeof buf, "%.4f", d);
                    std::string line = buf;
                    for (int c = 0; c < g.curves; ++c) {
                        line += style == kComma ? "," : style == kTab ? "\t" : "   ";
                        line += Field(kinds[static_cast<size_t>(c)]);
                    }
                    data += line + "\n";
                    ++(r == orderAt ? g.outOfOrder : g.outside);
                }
            }
            if (r == ctrlZAt) data += "\x1A";  // read as a blank when text follows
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
                // Inside the file, away from other damage: a value or a
                // whole line missing. Else a value too many on the last line.
                const bool inside = r >= 1 && r + 2 <= records;
                const bool apart = r - lastDamaged >= 3;  // damage that may cost a neighbour, kept apart
                const int cut = fault != kWhole && inside && apart ? Pick(0, 2) : 0;
                std::vector<std::vector<std::string>> lines = WrappedLines(fields, layout);
                if (cut == 1 || (cut == 2 && lines.size() >= 2)) {
                    const size_t j = static_cast<size_t>(Pick(0, static_cast<int>(lines.size()) - 1));
                    if (cut == 1)
                        lines[j].erase(lines[j].begin() + Pick(0, static_cast<int>(lines[j].size()) - 1));
                    if (cut == 2 || lines[j].empty()) lines.erase(lines.begin() + static_cast<long>(j));
                    stored = false;
                    ++g.wrong;
                    lastDamaged = r;
                    cutRecord.back() = true;
                } else if (fault != kWhole && apart) {
                    lines.back().push_back(Number(false));  // a value too many on its last line
                    stored = false;
                    ++g.wrong;
                    lastDamaged = r;
                    cutRecord.back() = true;
                }
                data += Join(lines, sep);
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
                int col = Pick(1, g.curves);  // the column the fault falls on
                // A dropped value next to a date, time or word when the
                // file has one.
                if (fault == kDropped)
                    for (int c = 1; c <= g.curves; ++c)
                        if (kinds[static_cast<size_t>(c - 1)] != kNumber && Pick(0, 1) == 0)
                            col = c > 1 && Pick(0, 1) ? c - 1 : std::min(c + 1, g.curves);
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
                } else if (fault == kPositiveMerge && style == kFixed && kinds[at - 1] != kNumber && numberBefore) {
                    // A date, time or word that fills its column touches the
                    // number before it: one field that is no number, and the
                    // line is short of a value.
                    seps[at].clear();
                    stored = false;
                    ++g.wrong;
                }
                for (size_t i = 0; i < fields.size(); ++i) data += seps[i] + fields[i];
                data += Pick(0, 3) == 0 ? " \r\n" : "\n";
            }
            recordStored.push_back(stored);
            if (stored) {
                for (int c = 0; c < g.curves; ++c)
                    if (kinds[static_cast<size_t>(c)] != kNumber) ++g.notNumbers[static_cast<size_t>(c)];
                g.stored.push_back(row);
                g.neighbourOf.push_back(-1);
            }
        }
        // A wrapped record damaged inside the file may cost the record on
        // either side of it as well; when each record is a line of its own,
        // only the first record, which gives the layout.
        if (g.wrap) {
            size_t k = 0;
            for (int r = 0; r < records; ++r) {
                if (!recordStored[static_cast<size_t>(r)]) continue;
                for (int n : {r - 1, r + 1})
                    if (n >= 1 && n + 2 <= records && cutRecord[static_cast<size_t>(n)] &&
                        (layout.size() > 1 || r == 0))
                        g.neighbourOf[k] = n;
                ++k;
            }
        }
        if (secondSection) {
            // LAS 3.0 files may hold another pair of curve and data
            // sections; the import reads the first and says so.
            data += "~CURVE INFORMATION\n DEPT.M : DEPTH\n X1.U : OTHER\n~A\n2000.0 1.0\n2000.5 2.0\n";
            g.otherSections = 1;
        }
        {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.10g to %.10g", std::strtod(first.c_str(), nullptr),
                          std::strtod(last.c_str(), nullptr));
            g.interval = buf;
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

    // One record in the file's layout: the fields of each of its lines.
    static std::vector<std::vector<std::string>> WrappedLines(const std::vector<std::string>& fields,
                                                              const std::vector<size_t>& layout) {
        std::vector<std::vector<std::string>> lines;
        size_t i = 0;
        for (size_t n : layout) {
            lines.emplace_back(fields.begin() + static_cast<long>(i), fields.begin() + static_cast<long>(i + n));
            i += n;
        }
        return lines;
    }

    // The lines written out, blanks of random length between the fields.
    std::string Join(const std::vector<std::vector<std::string>>& lines, char sep) {
        std::string out;
        for (const auto& line : lines) {
            for (size_t k = 0; k < line.size(); ++k) {
                if (k > 0) {
                    out += sep;
                    if (sep == ' ' && Pick(0, 2) == 0) out += "  ";
                }
                out += line[k];
            }
            out += '\n';
        }
        return out;
    }

    std::mt19937 m_rng;
};

}  // namespace lastest
