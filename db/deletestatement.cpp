/*
 * Checks a delete statement by recursive descent over a scanner that looks one token ahead, then
 * writes the statement again from the parts it accepted. Parser reads the first token when it is
 * built. Statement, Condition and Term each consume tokens through Next and build their text
 * bottom-up, and Term looks each name up in the column list. Every refusal goes through Fail,
 * which keeps only the first reason. A character the scanner cannot read stops it there, so the
 * reason can name its position.
 */
#include "db/deletestatement.h"

#include <cctype>
#include <string>

#include "odbc/afxdb.h"

namespace {

// Depth counts only parentheses, so 64 nested pairs pass and a 65th is refused; this bounds the
// recursion of Condition and Term.
constexpr int kMaxDepth = 64;

// bad is a character that starts no token, an unclosed quote or a malformed number; end is what
// follows the last character.
enum class Tok { name, text, number, open, close, equals, end, bad };

struct Token {
    Tok kind = Tok::end;
    std::string text;  // a name, a number, or a text value without its quotes
    size_t at = 0;
};

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    // Keeps references to the statement and the column list, so both must outlive the parser. The
    // first token is read here, so m_tok always holds the current token, not yet consumed.
    Parser(const std::string& s, const std::vector<CString>& columns) : m_s(s), m_columns(columns) { Next(); }

    bool Statement(const CString& table, CString& out) {
        if (!Keyword("DELETE") || !Keyword("FROM")) return Fail("the statement does not begin with DELETE FROM");
        if (m_tok.kind != Tok::name) return Fail("no table name follows DELETE FROM");
        // The name is compared without regard to case, but the rebuilt text spells the table as
        // strTable gives it: delete from hv_well for HV_WELL becomes DELETE FROM HV_WELL.
        if (table.CompareNoCase(m_tok.text.c_str()) != 0)
            return Fail(("the statement deletes from " + m_tok.text + ", not from " + table.str()).c_str());
        Next();
        out = "DELETE FROM " + table;
        if (m_tok.kind == Tok::end) return true;
        if (!Keyword("WHERE")) return Fail("only WHERE may follow the table name");
        CString cond;
        if (!Condition(cond, 0)) return false;
        if (m_tok.kind != Tok::end) return Fail("the statement goes on after its condition");
        out += " WHERE " + cond;
        return true;
    }

    const CString& Error() const { return m_error; }

private:
    // Terms are joined in the order written, and AND gets no precedence over OR here. The rebuilt
    // text keeps the operators and any parentheses exactly where they stood, so the database reads
    // them as the writer meant.
    bool Condition(CString& out, int depth) {
        if (depth > kMaxDepth) return Fail("the condition nests too deep");
        if (!Term(out, depth)) return false;
        for (;;) {
            const char* op = nullptr;
            if (IsKeyword("AND"))
                op = " AND ";
            else if (IsKeyword("OR"))
                op = " OR ";
            else
                return true;
            Next();
            CString term;
            if (!Term(term, depth)) return false;
            out += op + term;
        }
    }

    bool Term(CString& out, int depth) {
        if (m_tok.kind == Tok::open) {
            Next();
            CString inner;
            if (!Condition(inner, depth + 1)) return false;
            if (m_tok.kind != Tok::close) return Fail("a parenthesis is not closed");
            Next();
            out = "(" + inner + ")";
            return true;
        }
        if (m_tok.kind != Tok::name) return Fail("a column name or a parenthesis is expected");
        const CString* column = nullptr;
        for (const CString& c : m_columns)
            if (c.CompareNoCase(m_tok.text.c_str()) == 0) column = &c;
        if (column == nullptr) return Fail(("the table has no column " + m_tok.text).c_str());
        Next();
        if (m_tok.kind != Tok::equals) return Fail("only = may follow a column name");
        Next();
        if (m_tok.kind == Tok::text) {
            // Next stripped the quotes and turned doubled quotes back into single ones; the value
            // is quoted again here, so 'O''Neil' comes back unchanged.
            out = *column + " = " + SqlQuote(m_tok.text.c_str());
        } else if (m_tok.kind == Tok::number) {
            out = *column + " = " + CString(m_tok.text);
        } else {
            return Fail("a quoted text or a number is expected after =");
        }
        Next();
        return true;
    }

    bool IsKeyword(const char* word) const {
        return m_tok.kind == Tok::name && CString(m_tok.text).CompareNoCase(word) == 0;
    }
    bool Keyword(const char* word) {
        if (!IsKeyword(word)) return false;
        Next();
        return true;
    }

    // Returns false so that callers can write return Fail(...). When the current token is bad, its
    // position replaces the reason: DELETE FROM T WHERE A = 1; stops at the semicolon, offset 25,
    // reported as position 26.
    bool Fail(const char* why) {
        if (m_error.IsEmpty()) {
            if (m_tok.kind == Tok::bad)
                m_error.Format("unexpected character at position %zu", m_tok.at + 1);
            else
                m_error = why;
        }
        return false;
    }

    void Next() {
        if (m_tok.kind == Tok::bad) return;  // stays on the bad character
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
        m_tok = Token{};
        m_tok.at = m_pos;
        if (m_pos >= m_s.size()) return;
        char c = m_s[m_pos];
        if (IsNameStart(c)) {
            size_t b = m_pos;
            while (m_pos < m_s.size() && IsNameChar(m_s[m_pos])) ++m_pos;
            m_tok.kind = Tok::name;
            m_tok.text = m_s.substr(b, m_pos - b);
        } else if (c == '\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    m_tok.kind = Tok::bad;
                    return;
                }
                if (m_s[m_pos] == '\'') {
                    // Two quotes in a row stand for one quote in the value. A text that is never
                    // closed makes the token bad at its opening quote.
                    if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '\'') {
                        m_tok.text += '\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                m_tok.text += m_s[m_pos++];
            }
            m_tok.kind = Tok::text;
        } else if (IsDigit(c) || c == '.' || c == '+' || c == '-') {
            Number();
        } else if (c == '(') {
            m_tok.kind = Tok::open;
            ++m_pos;
        } else if (c == ')') {
            m_tok.kind = Tok::close;
            ++m_pos;
        } else if (c == '=') {
            m_tok.kind = Tok::equals;
            ++m_pos;
        } else {
            m_tok.kind = Tok::bad;
        }
    }

    void Number() {
        size_t b = m_pos;
        auto digits = [&] {
            size_t n = 0;
            while (m_pos < m_s.size() && IsDigit(m_s[m_pos])) ++m_pos, ++n;
            return n;
        };
        // The sign is optional, but at least one digit must come before or after the point, so 5,
        // 5., .5 and -0.5 are numbers and a lone . or - is not.
        if (m_s[m_pos] == '+' || m_s[m_pos] == '-') ++m_pos;
        size_t n = digits();
        if (m_pos < m_s.size() && m_s[m_pos] == '.') {
            ++m_pos;
            n += digits();
        }
        if (n == 0) {
            m_pos = b;
            m_tok.kind = Tok::bad;
            return;
        }
        // An exponent needs a digit after e and its optional sign: 1e5 and 2.5E-3 pass, 1e and 1e+
        // do not.
        if (m_pos < m_s.size() && (m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_s.size() && (m_s[m_pos] == '+' || m_s[m_pos] == '-')) ++m_pos;
            if (digits() == 0) {
                m_pos = b;
                m_tok.kind = Tok::bad;
                return;
            }
        }
        // A number runs into no name: 12abc is no number.
        if (m_pos < m_s.size() && (IsNameChar(m_s[m_pos]) || m_s[m_pos] == '.')) {
            m_pos = b;
            m_tok.kind = Tok::bad;
            return;
        }
        m_tok.kind = Tok::number;
        m_tok.text = m_s.substr(b, m_pos - b);
    }

    const std::string& m_s;
    const std::vector<CString>& m_columns;
    size_t m_pos = 0;
    Token m_tok;
    CString m_error;
};

}  // namespace

BOOL RebuildDeleteStatement(const CString& strStatement, const CString& strTable, const std::vector<CString>& columns,
                            CString& strRebuilt, CString& strError) {
    const std::string& s = strStatement.str();
    // Both outputs are cleared first, so after a refusal strRebuilt is empty, and after success
    // strError is.
    strRebuilt.Empty();
    strError.Empty();
    // A NUL would end the statement early wherever it is passed on as a C
    // text; no statement of the writer holds one.
    if (s.find('\0') != std::string::npos) {
        strError = "the statement holds a NUL character";
        return FALSE;
    }
    Parser p(s, columns);
    CString out;
    if (!p.Statement(strTable, out)) {
        strError = p.Error();
        return FALSE;
    }
    strRebuilt = out;
    return TRUE;
}
