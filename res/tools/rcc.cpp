// rcc: compiles the program's resource script into C++.
//
//   rcc <script.rc> <output.cpp>
//
// Reads a resource script in Windows syntax (DIALOG/DIALOGEX with their
// control statements, STRINGTABLE, BITMAP and ICON from XPM text pixmaps,
// #include "file" and #define NAME value) and writes a C++ file that builds
// the AFX_RESOURCES table and defines ProgramResources().
//
// Control styles follow the resource compiler's rules: every control gets
// WS_CHILD | WS_VISIBLE and the default style of its statement; the style
// argument adds bits to that, and "NOT X" removes X. A dialog without STYLE
// is WS_POPUP | WS_BORDER | WS_SYSMENU; a FONT statement adds DS_SETFONT.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rcsymbols.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_POPUP = 0x80000000,
                   WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000,
                   WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Tokens

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;   // identifier, punctuation, or the decoded string
    int64_t number = 0;
    std::string where;  // file:line
};

class Lexer {
public:
    // Reads a file, running its preprocessor lines, and appends its tokens.
    void AddFile(const fs::path& path, std::vector<Token>& out) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Error("cannot open " + path.string());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string src = ss.str();
        const std::string name = path.filename().string();
        size_t i = 0;
        int line = 1;
        bool lineStart = true;
        auto where = [&] { return name + ":" + std::to_string(line); };
        while (i < src.size()) {
            char c = src[i];
            if (c == '\n') { ++line; ++i; lineStart = true; continue; }
            if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
            if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
                while (i < src.size() && src[i] != '\n') ++i;
                continue;
            }
            if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
                size_t e = src.find("*/", i + 2);
                if (e == std::string::npos) throw Error(where() + ": unterminated comment");
                for (size_t k = i; k < e; ++k) if (src[k] == '\n') ++line;
                i = e + 2;
                continue;
            }
            if (c == '#' && lineStart) {
                size_t e = src.find('\n', i);
                if (e == std::string::npos) e = src.size();
                Directive(path, src.substr(i + 1, e - i - 1), where(), out);
                i = e;
                continue;
            }
            lineStart = false;
            Token t;
            t.where = where();
            if (c == '"') {
                t.kind = Tok::String;
                ++i;
                for (;;) {
                    if (i >= src.size() || src[i] == '\n') throw Error(t.where + ": unterminated string");
                    char d = src[i++];
                    if (d == '"') {
                        if (i < src.size() && src[i] == '"') { t.text += '"'; ++i; continue; }
                        break;
                    }
                    if (d == '\\' && i < src.size()) {
                        char e = src[i++];
                        switch (e) {
                        case 'n': t.text += '\n'; break;
                        case 't': t.text += '\t'; break;
                        case 'r': t.text += '\r'; break;
                        case 'a': t.text += '\a'; break;
                        case '\\': t.text += '\\'; break;
                        case '"': t.text += '"'; break;
                        default: throw Error(t.where + ": unknown escape \\" + std::string(1, e));
                        }
                        continue;
                    }
                    t.text += d;
                }
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                t.kind = Tok::Number;
                size_t used = 0;
                t.number = std::stoll(src.substr(i, 24), &used, 0);
                i += used;
                while (i < src.size() && (src[i] == 'L' || src[i] == 'l' || src[i] == 'U' || src[i] == 'u')) ++i;
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                t.kind = Tok::Ident;
                while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_'))
                    t.text += src[i++];
            } else if (std::string_view(",|()-+~").find(c) != std::string_view::npos) {
                t.kind = Tok::Punct;
                t.text = std::string(1, c);
                ++i;
            } else {
                throw Error(t.where + ": unexpected character '" + std::string(1, c) + "'");
            }
            out.push_back(std::move(t));
        }
    }

    std::map<std::string, int64_t> defines;

private:
    void Directive(const fs::path& path, const std::string& text, const std::string& where,
                   std::vector<Token>& out) {
        std::istringstream in(text);
        std::string word;
        in >> word;
        if (word == "include") {
            std::string rest;
            std::getline(in, rest);
            size_t a = rest.find('"'), b = rest.rfind('"');
            if (a == std::string::npos || b == a) throw Error(where + ": #include needs a quoted file name");
            AddFile(path.parent_path() / rest.substr(a + 1, b - a - 1), out);
        } else if (word == "define") {
            std::string name, value;
            in >> name;
            std::getline(in, value);
            std::string v = value.substr(0, value.find("//"));
            // A define's value is a constant expression of numbers and names
            // defined before it.
            int64_t result = 0;
            if (!EvalSimple(v, result)) throw Error(where + ": cannot evaluate #define " + name);
            defines[name] = result;
        } else if (word == "pragma" || word.empty()) {
            // nothing to do
        } else {
            throw Error(where + ": unsupported directive #" + word);
        }
    }

    // Evaluates "A | B | 0x10", "(X)", "-1" using the names known so far.
    bool EvalSimple(const std::string& text, int64_t& result) {
        std::string s;
        for (char c : text) if (c != '(' && c != ')') s += c;
        result = 0;
        std::istringstream in(s);
        std::string part;
        bool any = false;
        while (std::getline(in, part, '|')) {
            size_t a = part.find_first_not_of(" \t\r");
            size_t b = part.find_last_not_of(" \t\r");
            if (a == std::string::npos) return false;
            part = part.substr(a, b - a + 1);
            int64_t v = 0;
            if (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-') {
                size_t used = 0;
                v = std::stoll(part, &used, 0);
            } else if (auto it = defines.find(part); it != defines.end()) {
                v = it->second;
            } else if (!RcLookupSymbol(part, v)) {
                return false;
            }
            result |= v;
            any = true;
        }
        return any;
    }
};

// ---------------------------------------------------------------------------
// The resource model

struct Item {
    int64_t id = 0;
    std::string cls, text;
    uint32_t style = 0, exStyle = 0;
    int64_t x = 0, y = 0, cx = 0, cy = 0;
    std::string where;
};

struct Dialog {
    int64_t id = 0;
    bool ex = false;
    uint32_t style = 0, exStyle = 0;
    int64_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption, font, cls;
    int64_t fontSize = 0;
    std::vector<Item> items;
    std::string where;
};

struct Pixmap {
    int64_t id = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // COLORREF
    std::string file, where;
};

struct Resources {
    std::vector<Dialog> dialogs;
    std::vector<std::pair<int64_t, std::string>> strings;
    std::vector<Pixmap> bitmaps, icons;
};

// Reads an XPM text pixmap: "w h ncolors cpp", the colour lines
// ("<chars> c #RRGGBB"), then the rows.
Pixmap ReadXpm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    std::vector<std::string> strs;
    for (size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            size_t e = src.find("*/", i + 2);
            if (e == std::string::npos) break;
            i = e + 1;
            continue;
        }
        if (src[i] == '"') {
            size_t e = src.find('"', i + 1);
            if (e == std::string::npos) throw Error(path.string() + ": unterminated string");
            strs.push_back(src.substr(i + 1, e - i - 1));
            i = e;
        }
    }
    if (strs.empty()) throw Error(path.string() + ": no pixmap header");
    Pixmap pm;
    int ncolors = 0, cpp = 0;
    if (std::sscanf(strs[0].c_str(), "%d %d %d %d", &pm.width, &pm.height, &ncolors, &cpp) != 4 ||
        pm.width <= 0 || pm.height <= 0 || ncolors <= 0 || cpp <= 0)
        throw Error(path.string() + ": bad pixmap header");
    if (strs.size() != static_cast<size_t>(1 + ncolors + pm.height))
        throw Error(path.string() + ": expected " + std::to_string(ncolors) + " colours and " +
                    std::to_string(pm.height) + " rows");
    std::map<std::string, uint32_t> colours;
    for (int c = 0; c < ncolors; ++c) {
        const std::string& line = strs[1 + c];
        if (line.size() < static_cast<size_t>(cpp)) throw Error(path.string() + ": bad colour line");
        std::string key = line.substr(0, cpp);
        size_t hash = line.find('#', cpp);
        if (hash == std::string::npos || line.size() < hash + 7)
            throw Error(path.string() + ": colour '" + key + "' must be #RRGGBB");
        uint32_t rgb = static_cast<uint32_t>(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
        uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        colours[key] = r | (g << 8) | (b << 16);
    }
    for (int y = 0; y < pm.height; ++y) {
        const std::string& row = strs[1 + ncolors + y];
        if (row.size() != static_cast<size_t>(pm.width * cpp))
            throw Error(path.string() + ": row " + std::to_string(y) + " has the wrong width");
        for (int x = 0; x < pm.width; ++x) {
            auto it = colours.find(row.substr(x * cpp, cpp));
            if (it == colours.end())
                throw Error(path.string() + ": unknown colour in row " + std::to_string(y));
            pm.pixels.push_back(it->second);
        }
    }
    return pm;
}

// ---------------------------------------------------------------------------
// Parser

struct ControlKind {
    std::string_view keyword;
    std::string_view cls;
    uint32_t style;     // default style besides WS_CHILD | WS_VISIBLE
    uint32_t typeMask;  // the bits that say the kind of control; a style
                        // argument that sets any of them replaces the default's
    bool hasText;
};

constexpr ControlKind kControlKinds[] = {
    {"LTEXT", "STATIC", 0x0 | WS_GROUP, 0x1F, true},
    {"RTEXT", "STATIC", 0x2 | WS_GROUP, 0x1F, true},
    {"CTEXT", "STATIC", 0x1 | WS_GROUP, 0x1F, true},
    {"ICON", "STATIC", 0x3, 0x1F, true},
    {"PUSHBUTTON", "BUTTON", 0x0 | WS_TABSTOP, 0xF, true},
    {"DEFPUSHBUTTON", "BUTTON", 0x1 | WS_TABSTOP, 0xF, true},
    {"CHECKBOX", "BUTTON", 0x2 | WS_TABSTOP, 0xF, true},
    {"AUTOCHECKBOX", "BUTTON", 0x3 | WS_TABSTOP, 0xF, true},
    {"RADIOBUTTON", "BUTTON", 0x4, 0xF, true},
    {"STATE3", "BUTTON", 0x5 | WS_TABSTOP, 0xF, true},
    {"AUTO3STATE", "BUTTON", 0x6 | WS_TABSTOP, 0xF, true},
    {"GROUPBOX", "BUTTON", 0x7, 0xF, true},
    {"AUTORADIOBUTTON", "BUTTON", 0x9, 0xF, true},
    {"EDITTEXT", "EDIT", 0x0 | WS_BORDER | WS_TABSTOP, 0x0, false},
    {"LISTBOX", "LISTBOX", 0x1 | WS_BORDER, 0x0, false},
    {"COMBOBOX", "COMBOBOX", 0x1 | WS_TABSTOP, 0x3, false},
    {"SCROLLBAR", "SCROLLBAR", 0x0, 0x1, false},
};

// The predefined window classes, spelled as the window layer expects them.
std::string CanonicalClass(const std::string& cls) {
    static const char* const predefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX",
                                             "SCROLLBAR"};
    std::string upper;
    for (char c : cls) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* p : predefined) if (upper == p) return upper;
    return cls;
}

class Parser {
public:
    Parser(std::vector<Token> toks, const std::map<std::string, int64_t>& defines, fs::path dir)
        : m_toks(std::move(toks)), m_defines(defines), m_dir(std::move(dir)) {
        Token end;
        end.where = "end of input";
        m_toks.push_back(end);
    }

    Resources Parse() {
        Resources res;
        while (Peek().kind != Tok::End) {
            if (IsIdent("STRINGTABLE")) {
                Next();
                ParseStringTable(res);
                continue;
            }
            Token name = Next();
            int64_t id = ValueOf(name);
            Token type = Next();
            if (type.kind != Tok::Ident) throw Error(type.where + ": resource type expected");
            if (type.text == "DIALOG" || type.text == "DIALOGEX") {
                res.dialogs.push_back(ParseDialog(id, type.text == "DIALOGEX", name.where));
            } else if (type.text == "BITMAP" || type.text == "ICON") {
                Token file = Expect(Tok::String, "file name");
                Pixmap pm = ReadXpm(m_dir / file.text);
                pm.id = id;
                pm.file = file.text;
                pm.where = name.where;
                (type.text == "BITMAP" ? res.bitmaps : res.icons).push_back(std::move(pm));
            } else {
                throw Error(type.where + ": unsupported resource type " + type.text);
            }
        }
        return res;
    }

private:
    const Token& Peek() const { return m_toks[m_pos]; }
    Token Next() {
        Token t = m_toks[m_pos];
        if (m_pos + 1 < m_toks.size()) ++m_pos;
        return t;
    }
    bool IsIdent(std::string_view word) const {
        return Peek().kind == Tok::Ident && Peek().text == word;
    }
    bool IsPunct(char c) const {
        return Peek().kind == Tok::Punct && Peek().text[0] == c;
    }
    Token Expect(Tok kind, const char* what) {
        if (Peek().kind != kind) throw Error(Peek().where + ": " + what + " expected");
        return Next();
    }
    void ExpectComma() {
        if (!IsPunct(',')) throw Error(Peek().where + ": ',' expected");
        Next();
    }
    bool TakeComma() {
        if (!IsPunct(',')) return false;
        Next();
        return true;
    }

    int64_t ValueOf(const Token& t) {
        if (t.kind == Tok::Number) return t.number;
        if (t.kind == Tok::Ident) {
            if (auto it = m_defines.find(t.text); it != m_defines.end()) return it->second;
            int64_t v = 0;
            if (RcLookupSymbol(t.text, v)) return v;
            throw Error(t.where + ": unknown name " + t.text);
        }
        throw Error(t.where + ": number or name expected");
    }

    // term: number | name | -term | ~term | (expr)
    int64_t Term() {
        if (IsPunct('-')) { Next(); return -Term(); }
        if (IsPunct('~')) { Next(); return ~Term(); }
        if (IsPunct('(')) {
            Next();
            int64_t v = Expr();
            if (!IsPunct(')')) throw Error(Peek().where + ": ')' expected");
            Next();
            return v;
        }
        return ValueOf(Next());
    }
    int64_t Expr() {
        int64_t v = Term();
        while (IsPunct('|') || IsPunct('+')) {
            bool plus = Next().text == "+";
            int64_t w = Term();
            v = plus ? v + w : (v | w);
        }
        return v;
    }
    // A style argument: bits to add and bits to remove ("NOT X").
    void Style(uint32_t& add, uint32_t& remove) {
        for (;;) {
            if (IsIdent("NOT")) {
                Next();
                remove |= static_cast<uint32_t>(Term());
            } else {
                add |= static_cast<uint32_t>(Term());
            }
            if (!IsPunct('|')) break;
            Next();
        }
    }
    int Int(const Token& at) {
        int64_t v = Expr();
        if (v < -32768 || v > 32767) throw Error(at.where + ": coordinate out of range");
        return static_cast<int>(v);
    }

    void ParseStringTable(Resources& res) {
        while (Peek().kind == Tok::Ident && !IsIdent("BEGIN")) Next();  // options
        if (!IsIdent("BEGIN")) throw Error(Peek().where + ": BEGIN expected");
        Next();
        while (!IsIdent("END")) {
            if (Peek().kind == Tok::End) throw Error("STRINGTABLE without END");
            Token idTok = Peek();
            int64_t id = Expr();
            TakeComma();
            Token s = Expect(Tok::String, "string");
            if (id < 0 || id > 0xFFFF) throw Error(idTok.where + ": string id out of range");
            for (auto& [other, text] : res.strings)
                if (other == id) throw Error(idTok.where + ": string " + std::to_string(id) + " defined twice");
            res.strings.emplace_back(id, s.text);
        }
        Next();
    }

    Dialog ParseDialog(int64_t id, bool ex, const std::string& where) {
        Dialog d;
        d.id = id;
        d.ex = ex;
        d.where = where;
        Token at = Peek();
        d.x = Int(at); ExpectComma();
        d.y = Int(at); ExpectComma();
        d.cx = Int(at); ExpectComma();
        d.cy = Int(at);
        if (TakeComma()) Expr();  // help id of an extended template
        bool haveStyle = false;
        uint32_t add = 0, remove = 0;
        for (;;) {
            if (IsIdent("STYLE")) {
                Next();
                Style(add, remove);
                haveStyle = true;
            } else if (IsIdent("EXSTYLE")) {
                Next();
                uint32_t r = 0;
                Style(d.exStyle, r);
                d.exStyle &= ~r;
            } else if (IsIdent("CAPTION")) {
                Next();
                d.caption = Expect(Tok::String, "caption").text;
            } else if (IsIdent("CLASS")) {
                Next();
                d.cls = Expect(Tok::String, "class name").text;
            } else if (IsIdent("FONT")) {
                Next();
                d.fontSize = Expr();
                ExpectComma();
                d.font = Expect(Tok::String, "font name").text;
                while (TakeComma()) Expr();  // weight, italic, character set
            } else {
                break;
            }
        }
        d.style = haveStyle ? add : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        if (!d.font.empty()) d.style |= DS_SETFONT;
        d.style &= ~remove;
        if (!IsIdent("BEGIN")) throw Error(Peek().where + ": BEGIN expected");
        Next();
        while (!IsIdent("END")) {
            if (Peek().kind == Tok::End) throw Error(where + ": dialog without END");
            d.items.push_back(ParseControl());
        }
        Next();
        return d;
    }

    Item ParseControl() {
        Token kw = Expect(Tok::Ident, "control statement");
        Item it;
        it.where = kw.where;
        uint32_t add = 0, remove = 0;
        if (kw.text == "CONTROL") {
            it.text = TextArg();
            ExpectComma();
            it.id = Expr();
            ExpectComma();
            it.cls = CanonicalClass(Expect(Tok::String, "class name").text);
            ExpectComma();
            Style(add, remove);
            ExpectComma();
            it.x = Int(kw); ExpectComma();
            it.y = Int(kw); ExpectComma();
            it.cx = Int(kw); ExpectComma();
            it.cy = Int(kw);
            if (TakeComma()) {
                uint32_t r = 0;
                Style(it.exStyle, r);
                it.exStyle &= ~r;
            }
            it.style = ((WS_CHILD | WS_VISIBLE) | add) & ~remove;
            return it;
        }
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControlKinds)
            if (k.keyword == kw.text) kind = &k;
        if (!kind) throw Error(kw.where + ": unknown control statement " + kw.text);
        it.cls = std::string(kind->cls);
        if (kind->hasText) {
            it.text = TextArg();
            ExpectComma();
        }
        it.id = Expr();
        ExpectComma();
        it.x = Int(kw); ExpectComma();
        it.y = Int(kw);
        bool isIcon = kw.text == "ICON";
        if (isIcon && !IsPunct(',')) {
            it.cx = it.cy = 0;
        } else {
            ExpectComma();
            it.cx = Int(kw); ExpectComma();
            it.cy = Int(kw);
        }
        if (TakeComma()) {
            Style(add, remove);
            if (TakeComma()) {
                uint32_t r = 0;
                Style(it.exStyle, r);
                it.exStyle &= ~r;
            }
        }
        uint32_t base = WS_CHILD | WS_VISIBLE | kind->style;
        if (add & kind->typeMask) base &= ~kind->typeMask;
        it.style = (base | add) & ~remove;
        return it;
    }

    // The text of a control: a string, or a resource name/number for an
    // icon or bitmap, written "#<id>".
    std::string TextArg() {
        if (Peek().kind == Tok::String) return Next().text;
        return "#" + std::to_string(ValueOf(Next()));
    }

    std::vector<Token> m_toks;
    size_t m_pos = 0;
    const std::map<std::string, int64_t>& m_defines;
    fs::path m_dir;
};

// ---------------------------------------------------------------------------
// Output

std::string CString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string Id(int64_t id) {
    return id < 0 ? "(UINT)" + std::to_string(id) : std::to_string(id) + "u";
}

void WritePixmaps(std::ostream& out, const std::vector<Pixmap>& list, const char* prefix) {
    for (const Pixmap& pm : list) {
        out << "// " << pm.where << ": " << pm.file << ", " << pm.width << " x " << pm.height << "\n";
        out << "const DWORD " << prefix << pm.id << "[] = {";
        for (size_t i = 0; i < pm.pixels.size(); ++i) {
            if (i % static_cast<size_t>(pm.width) == 0) out << "\n   ";
            char buf[16];
            std::snprintf(buf, sizeof buf, " 0x%06X,", pm.pixels[i]);
            out << buf;
        }
        out << "\n};\n\n";
    }
}

void Write(std::ostream& out, const Resources& res, const std::string& script) {
    out << "// Generated by rcc from " << script << ". Do not edit.\n"
        << "#include <iterator>\n\n"
        << "#include \"res/res.h\"\n"
        << "#include \"ui/resource.h\"\n\n"
        << "namespace {\n\n";
    WritePixmaps(out, res.bitmaps, "kBitmap");
    WritePixmaps(out, res.icons, "kIcon");
    out << "AFX_RESOURCES BuildResources() {\n"
        << "    AFX_RESOURCES r;\n";
    for (const Dialog& d : res.dialogs) {
        out << "    {  // " << d.where << "\n"
            << "        AFX_DLGTEMPLATE d;\n"
            << "        d.nID = " << Id(d.id) << ";\n"
            << "        d.dwStyle = " << Hex(d.style) << ";\n"
            << "        d.dwExStyle = " << Hex(d.exStyle) << ";\n"
            << "        d.x = " << d.x << "; d.y = " << d.y << "; d.cx = " << d.cx << "; d.cy = " << d.cy << ";\n"
            << "        d.strCaption = " << CString(d.caption) << ";\n"
            << "        d.strFontName = " << CString(d.font) << ";\n"
            << "        d.nFontSize = " << d.fontSize << ";\n"
            << "        d.strClass = " << CString(d.cls) << ";\n";
        for (const Item& it : d.items) {
            out << "        d.items.push_back(AFX_DLGITEM{" << Id(it.id) << ", " << CString(it.cls) << ", "
                << CString(it.text) << ", " << Hex(it.style) << ", " << Hex(it.exStyle) << ", " << it.x
                << ", " << it.y << ", " << it.cx << ", " << it.cy << "});  // " << it.where << "\n";
        }
        out << "        r.dialogs.push_back(std::move(d));\n"
            << "    }\n";
    }
    for (const auto& [id, text] : res.strings)
        out << "    r.strings.emplace_back(" << Id(id) << ", CString(" << CString(text) << "));\n";
    for (const Pixmap& pm : res.bitmaps)
        out << "    r.bitmaps.push_back(AFX_BITMAP{" << Id(pm.id) << ", " << pm.width << ", " << pm.height
            << ", std::vector<DWORD>(std::begin(kBitmap" << pm.id << "), std::end(kBitmap" << pm.id << "))});\n";
    for (const Pixmap& pm : res.icons)
        out << "    r.icons.push_back(AFX_BITMAP{" << Id(pm.id) << ", " << pm.width << ", " << pm.height
            << ", std::vector<DWORD>(std::begin(kIcon" << pm.id << "), std::end(kIcon" << pm.id << "))});\n";
    out << "    return r;\n"
        << "}\n\n"
        << "}  // namespace\n\n"
        << "const AFX_RESOURCES& ProgramResources() {\n"
        << "    static const AFX_RESOURCES resources = BuildResources();\n"
        << "    return resources;\n"
        << "}\n";
}

// Checks that hold for any script: unique resource numbers per type and
// unique control ids inside a dialog (IDC_STATIC aside).
void Check(const Resources& res) {
    std::set<int64_t> seen;
    for (const Dialog& d : res.dialogs) {
        if (!seen.insert(d.id).second) throw Error(d.where + ": dialog " + std::to_string(d.id) + " defined twice");
        std::set<int64_t> ids;
        for (const Item& it : d.items)
            if (it.id != -1 && !ids.insert(it.id).second)
                throw Error(it.where + ": control id " + std::to_string(it.id) + " used twice in dialog " +
                            std::to_string(d.id));
    }
    for (const auto* list : {&res.bitmaps, &res.icons}) {
        seen.clear();
        for (const Pixmap& pm : *list)
            if (!seen.insert(pm.id).second) throw Error(pm.where + ": resource " + std::to_string(pm.id) + " defined twice");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rcc <script.rc> <output.cpp>\n");
        return 2;
    }
    try {
        fs::path script = argv[1];
        Lexer lexer;
        std::vector<Token> toks;
        lexer.AddFile(script, toks);
        Parser parser(std::move(toks), lexer.defines, script.parent_path());
        Resources res = parser.Parse();
        Check(res);
        std::ostringstream out;
        Write(out, res, script.filename().string());
        std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
        f << out.str();
        f.close();
        if (!f) throw Error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rcc: %s\n", e.what());
        return 1;
    }
    return 0;
}
