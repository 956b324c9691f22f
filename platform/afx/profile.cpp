// The application's settings in its INI file (m_pszProfileName), read and
// written by the platform's private-profile rules:
// - "[section]" lines open sections; "key=value" lines inside them are the
//   entries; lines starting with ';' are comments; other lines are kept as
//   they stand and mean nothing.
// - Sections and keys are found without regard to the case of letters, the
//   first of several equal ones wins; blanks around keys and values are not
//   part of them, and a value in matching quotes loses its quotes.
// - A write changes only the line concerned (or adds it at the end of its
//   section, or a new section at the end of the file); every other line,
//   comment, blank line and line end stays as it was. New lines end with
//   the file's own line end, CR LF for a new file.
// - A section, key or value holding a line end, or a key holding "=", is
//   not written: it would change the meaning of other lines.
// - The new contents go to a new file beside the settings file, which then
//   replaces it, so that a write that fails leaves the file as it was; where
//   the file cannot be replaced, it is written in place (the rules of
//   win32/filereplace.h, which also decide which links are followed, when
//   the file is read as well).
// - A settings file in the program's folder, when that folder takes no
//   writes (a system install), lives in the user's settings folder for the
//   program (see win32/userfolder.h): the user's copy is read when there is
//   one, else the file in the program's folder, and the first write makes
//   the user's copy from that file, which stays as it is.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "afx/app.h"
#include "afx/file.h"
#include "win32/filereplace.h"
#include "win32/userfolder.h"

namespace {

struct Line {
    std::string text;
    std::string eol;  // "\r\n", "\n" or empty for a last line without one
};

struct IniText {
    std::vector<Line> lines;
    std::string eol = "\r\n";  // line end for new lines
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool equalNoCase(const std::string& a, LPCSTR b) { return CString(a.c_str()).CompareNoCase(b) == 0; }

IniText split(const std::string& content) {
    IniText ini;
    bool eolKnown = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            size_t end = nl;
            if (end > pos && content[end - 1] == '\r') --end;
            line.text = content.substr(pos, end - pos);
            line.eol = content.substr(end, nl + 1 - end);
            pos = nl + 1;
            if (!eolKnown) {
                ini.eol = line.eol;
                eolKnown = true;
            }
        }
        ini.lines.push_back(std::move(line));
    }
    return ini;
}

// Section name of a "[name]" line; false for other lines.
bool sectionName(const std::string& text, std::string& name) {
    std::string t = trim(text);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Key and value of a "key=value" line; false for other lines and comments.
bool keyValue(const std::string& text, std::string& key, std::string& value) {
    std::string t = trim(text);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// Lines [first, last) of the section's body; false when there is no such
// section. header is the index of its "[name]" line.
bool findSection(const IniText& ini, LPCSTR section, size_t& header, size_t& first, size_t& last) {
    std::string name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (sectionName(ini.lines[i].text, name) && equalNoCase(name, section)) {
            header = i;
            first = i + 1;
            last = first;
            while (last < ini.lines.size() && !sectionName(ini.lines[last].text, name)) ++last;
            return true;
        }
    }
    return false;
}

bool findKey(const IniText& ini, size_t first, size_t last, LPCSTR key, size_t& index, std::string& storedKey,
             std::string& value) {
    for (size_t i = first; i < last; ++i) {
        if (keyValue(ini.lines[i].text, storedKey, value) && equalNoCase(storedKey, key)) {
            index = i;
            return true;
        }
    }
    return false;
}

enum class ReadResult { ok, missing, failed };

// Links on the way are followed by the same rule as when the file is
// written (win32/filereplace.h).
ReadResult readFile(const std::string& path, std::string& content) {
    content.clear();
    filereplace::Failure failure;
    int fd = filereplace::OpenToRead(path, failure);
    if (fd < 0) return failure.error == ENOENT ? ReadResult::missing : ReadResult::failed;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::failed;
        }
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::ok;
}

// Replaces the file's contents as one step where it can (see
// win32/filereplace.h), so that a write that fails leaves the file as it was.
// The contents go out through the same file class as an export, whose
// writes to a pipe whose reader has gone fail instead of ending the program.
bool replaceFile(const std::string& path, const IniText& ini) {
    std::string data;
    for (const Line& line : ini.lines) {
        data += line.text;
        data += line.eol;
    }
    CReplacementFile file;
    if (!file.Open(path.c_str(), CFile::modeWrite | CFile::typeBinary)) return false;
    try {
        for (size_t done = 0; done < data.size();) {
            const UINT n = static_cast<UINT>(std::min<size_t>(data.size() - done, 1u << 30));
            file.Write(data.data() + done, n);
            done += n;
        }
        file.Close();
    } catch (CFileException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
    return true;
}

bool profilePath(const CWinApp* app, std::string& path) {
    if (app->m_pszProfileName == nullptr || *app->m_pszProfileName == '\0') return false;
    path = app->m_pszProfileName;
    return true;
}

// The folder part of a path, without the slashes that end it; empty when
// there is none.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    std::string folder = path.substr(0, slash);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

// Where the settings are read and where they are written: the settings file
// itself, or for one in a program folder that takes no writes, the user's
// copy (read only once it exists).
bool profileFiles(const CWinApp* app, std::string& readPath, std::string& writePath) {
    std::string path;
    if (!profilePath(app, path)) return false;
    readPath = writePath = path;
    std::string folder = folderOf(path);
    if (folder.empty() || folder != folderOf(AfxGetModuleFileName().GetString()) || IsProgramFolderWritable())
        return true;
    char user[4096];
    if (GetUserFilePathA(USERFOLDER_SETTINGS, path.c_str() + path.rfind('/') + 1, user, sizeof user) == 0)
        return true;  // nowhere else to go: writes fail as they would
    writePath = user;
    struct stat st;
    if (::lstat(user, &st) == 0) readPath = user;
    return true;
}

// A write of the settings that failed loses what the program was to keep
// (when neither the program's folder nor the user's settings folder takes
// writes, every one fails): standard error says so, once for the process,
// as the crash report does when it cannot be written.
BOOL notKept(const std::string& path) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) std::fprintf(stderr, "The settings could not be written to %s.\n", path.c_str());
    return FALSE;
}

BOOL keep(const std::string& path, const IniText& ini) { return replaceFile(path, ini) ? TRUE : notKept(path); }

}  // namespace

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    // The default loses its trailing blanks, as the platform's lookup does.
    CString def(lpszDefault);
    def.TrimRight(' ');
    std::string path, writePath, content;
    if (lpszSection == nullptr || lpszEntry == nullptr || !profileFiles(this, path, writePath)) return def;
    if (readFile(path, content) != ReadResult::ok) return def;
    IniText ini = split(content);
    size_t header, first, last, index;
    std::string key, value;
    if (!findSection(ini, lpszSection, header, first, last)) return def;
    if (!findKey(ini, first, last, lpszEntry, index, key, value)) return def;
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return CString(value);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    LPCSTR p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return static_cast<UINT>(nDefault);
    unsigned long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<unsigned>(*p - '0');
        if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    }
    UINT value = static_cast<UINT>(n);
    return negative ? 0u - value : value;
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    std::string readPath, path, content;
    if (lpszSection == nullptr || !profileFiles(this, readPath, path)) return FALSE;
    // A line end inside a name or value, or "=" inside a key, would change
    // the file's other lines; such a write is refused.
    auto breaksLines = [](LPCSTR text) { return text != nullptr && std::strpbrk(text, "\r\n") != nullptr; };
    if (breaksLines(lpszSection) || breaksLines(lpszEntry) || breaksLines(lpszValue)) return FALSE;
    if (lpszEntry != nullptr && std::strchr(lpszEntry, '=') != nullptr) return FALSE;
    ReadResult read = readFile(readPath, content);
    // A file that exists but cannot be read must not be replaced.
    if (read == ReadResult::failed) return notKept(path);
    // The user's copy of a settings file may be the first in its folder.
    if (path != readPath && !CreateFolderForFileA(path.c_str())) return notKept(path);
    IniText ini = split(content);
    size_t header = 0, first = 0, last = 0, index = 0;
    std::string key, value;
    bool haveSection = findSection(ini, lpszSection, header, first, last);

    if (lpszEntry == nullptr) {
        // Delete the whole section.
        if (!haveSection) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(last));
        return keep(path, ini);
    }
    bool haveKey = haveSection && findKey(ini, first, last, lpszEntry, index, key, value);
    if (lpszValue == nullptr) {
        // Delete the key.
        if (!haveKey) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(index));
        return keep(path, ini);
    }

    if (haveKey) {
        ini.lines[index].text = key + "=" + lpszValue;
    } else {
        std::string entry = trim(lpszEntry) + "=" + lpszValue;
        size_t at;
        if (haveSection) {
            // After the section's last line that is not blank.
            at = first;
            for (size_t i = first; i < last; ++i)
                if (!trim(ini.lines[i].text).empty()) at = i + 1;
        } else {
            at = ini.lines.size();
        }
        std::vector<Line> added;
        if (!haveSection) added.push_back(Line{"[" + trim(lpszSection) + "]", ini.eol});
        added.push_back(Line{entry, ini.eol});
        // The line before the new ones needs a line end of its own.
        if (at > 0 && ini.lines[at - 1].eol.empty()) ini.lines[at - 1].eol = ini.eol;
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    return keep(path, ini);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}
