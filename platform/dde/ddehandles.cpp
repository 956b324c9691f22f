// String handles, data handles and registered clipboard formats. Handles are
// numbers from process-wide tables; each entry records which instances hold
// it so that ending an instance releases what it held.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "dde/ddeint.h"

namespace ddeint {

namespace {

// One string handle's entry: the spelling first added, and how many references each instance
// holds. The entry lives while any instance holds one.
struct StrEntry {
    std::string text;
    std::map<DWORD, int> refs;  // references per instance
};

// Maps the case-folded name to its handle number, so names that differ only in case share one
// entry in strTable.
std::map<std::string, uintptr_t>& strByKey() {
    static std::map<std::string, uintptr_t> m;
    return m;
}
std::map<uintptr_t, StrEntry>& strTable() {
    static std::map<uintptr_t, StrEntry> m;
    return m;
}
// String handle numbers start at 0xC000 and rise by one for each new name. A released number is
// not handed out again by this counter.
uintptr_t g_nextStr = 0xC000;

// One data handle's object: the creating instance (used by dataReleaseInstance), its bytes,
// format, item name and the HDATA_APPOWNED flag.
struct DataObj {
    DWORD inst = 0;
    std::vector<BYTE> bytes;
    UINT fmt = 0;
    std::string item;
    bool appOwned = false;
};
std::map<uintptr_t, DataObj>& dataTable() {
    static std::map<uintptr_t, DataObj> m;
    return m;
}
// Data handle numbers start at 0x100000 and advance by 16 for each new object.
uintptr_t g_nextData = 0x100000;

// Registered clipboard formats: the names by number (0xC000 + index), and
// the numbers by name folded to lower case, so that a name is found in
// constant time however many there are.
struct Formats {
    std::vector<std::string> names;
    std::unordered_map<std::string, UINT> byKey;
    size_t byPeers = 0;  // names that arrived from partners
};
Formats& formats() {
    static Formats f;
    return f;
}

}  // namespace

namespace {
// Folds ASCII capitals only; every other byte, including those above 127, passes unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string foldCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}

// Gives the same answer as comparing the foldCase of both strings, without building folded copies.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A name already present in any letter case gets its existing handle plus a reference for inst.
// For example, strAdd(1, "Topic") then strAdd(1, "TOPIC") give one handle whose text stays
// "Topic", with refs[1] == 2. Empty text gets no handle.
HSZ strAdd(DWORD inst, const std::string& text) {
    if (text.empty()) return nullptr;
    std::string key = foldCase(text);
    auto it = strByKey().find(key);
    uintptr_t id;
    if (it == strByKey().end()) {
        id = g_nextStr++;
        strByKey()[key] = id;
        strTable()[id].text = text;
    } else {
        id = it->second;
    }
    strTable()[id].refs[inst]++;
    return reinterpret_cast<HSZ>(id);
}

// Drops one of inst's references. Returns FALSE when the handle is unknown or inst holds none, so
// one instance cannot release another's reference. The last reference removes both the entry and
// its folded key.
bool strRelease(DWORD inst, HSZ hsz) {
    auto it = strTable().find(reinterpret_cast<uintptr_t>(hsz));
    if (it == strTable().end()) return false;
    auto r = it->second.refs.find(inst);
    if (r == it->second.refs.end()) return false;
    if (--r->second == 0) it->second.refs.erase(r);
    if (it->second.refs.empty()) {
        strByKey().erase(foldCase(it->second.text));
        strTable().erase(it);
    }
    return true;
}

// Adds a reference for inst even when inst held none before, so another instance can keep a handle
// it did not create.
bool strKeep(DWORD inst, HSZ hsz) {
    auto it = strTable().find(reinterpret_cast<uintptr_t>(hsz));
    if (it == strTable().end()) return false;
    it->second.refs[inst]++;
    return true;
}

// The pointer refers into the map node and stays valid until the last release erases the entry.
const std::string* strText(HSZ hsz) {
    auto it = strTable().find(reinterpret_cast<uintptr_t>(hsz));
    return it == strTable().end() ? nullptr : &it->second.text;
}

// Drops all of inst's references at once, whatever their count, and removes the entries that no
// other instance holds.
void strReleaseInstance(DWORD inst) {
    for (auto it = strTable().begin(); it != strTable().end();) {
        it->second.refs.erase(inst);
        if (it->second.refs.empty()) {
            strByKey().erase(foldCase(it->second.text));
            it = strTable().erase(it);
        } else {
            ++it;
        }
    }
}

// With p null or n zero the object gets n zero bytes.
HDDEDATA dataNew(DWORD inst, const BYTE* p, size_t n, UINT fmt, const std::string& item, bool appOwned) {
    uintptr_t id = g_nextData;
    g_nextData += 16;
    DataObj& d = dataTable()[id];
    d.inst = inst;
    // At least one byte is reserved, so an empty object still has storage behind data() for
    // DdeAccessData.
    d.bytes.reserve(n ? n : 1);
    if (p && n) d.bytes.assign(p, p + n);
    else d.bytes.resize(n);
    d.fmt = fmt;
    d.item = item;
    d.appOwned = appOwned;
    return reinterpret_cast<HDDEDATA>(id);
}

// Any output pointer may be null to skip it. The bytes pointer stays valid until the handle is
// freed, because map nodes do not move.
bool dataGet(HDDEDATA h, std::vector<BYTE>** ppBytes, UINT* pFmt, bool* pAppOwned) {
    auto it = dataTable().find(reinterpret_cast<uintptr_t>(h));
    if (it == dataTable().end()) return false;
    if (ppBytes) *ppBytes = &it->second.bytes;
    if (pFmt) *pFmt = it->second.fmt;
    if (pAppOwned) *pAppOwned = it->second.appOwned;
    return true;
}

// Erases the object whether or not it is app-owned; returns FALSE for an unknown handle.
bool dataFree(HDDEDATA h) { return dataTable().erase(reinterpret_cast<uintptr_t>(h)) != 0; }

// Frees every data object created by inst, the counterpart of strReleaseInstance.
void dataReleaseInstance(DWORD inst) {
    for (auto it = dataTable().begin(); it != dataTable().end();) {
        if (it->second.inst == inst) it = dataTable().erase(it);
        else ++it;
    }
}

DWORD dataInstance(HDDEDATA h) {
    auto it = dataTable().find(reinterpret_cast<uintptr_t>(h));
    return it == dataTable().end() ? 0 : it->second.inst;
}

bool formatName(UINT fmt, std::string& name) {
    // Standard formats below 0xC000 have no name here. Format 0xC000 + i is names[i], so 0xC002 is
    // the third registered name.
    if (fmt < 0xC000) return false;
    size_t i = fmt - 0xC000;
    if (i >= formats().names.size()) return false;
    name = formats().names[i];
    return true;
}

UINT formatFind(std::string_view name) {
    if (name.empty() || name.size() > kMaxName) return 0;
    auto it = formats().byKey.find(foldCase(name));
    return it == formats().byKey.end() ? 0 : it->second;
}

UINT formatAdd(std::string_view name, bool byPeer) {
    // Empty names, names over kMaxName bytes and names with an embedded NUL are refused.
    if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string_view::npos) return 0;
    Formats& f = formats();
    std::string key = foldCase(name);
    auto it = f.byKey.find(key);
    // A name already registered returns its number even when the caps are reached, and does not
    // count again against the partners' share.
    if (it != f.byKey.end()) return it->second;
    // kMaxFormats keeps numbers within 0xC000 to 0xFFFF: the 0x4000th name gets 0xFFFF. Names from
    // partners also stop at kMaxPeerFormats, which leaves the rest for the program's own
    // registrations.
    if (f.names.size() >= kMaxFormats || (byPeer && f.byPeers >= kMaxPeerFormats)) return 0;
    UINT id = static_cast<UINT>(0xC000 + f.names.size());
    f.names.emplace_back(name);
    f.byKey.emplace(std::move(key), id);
    if (byPeer) ++f.byPeers;
    return id;
}

}  // namespace ddeint

using namespace ddeint;

// An unknown instance fails without an error code. Only code page 0 or CP_WINANSI and names of up
// to kMaxName bytes are accepted; a 256-byte name sets DMLERR_INVALIDPARAMETER.
HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage) {
    Instance* in = findInstance(idInst);
    if (!in) return nullptr;
    if (!psz || (iCodePage != 0 && iCodePage != CP_WINANSI) || strlen(psz) > kMaxName) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    return strAdd(idInst, psz);
}

BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
    if (!findInstance(idInst)) return FALSE;
    return strRelease(idInst, hsz) ? TRUE : FALSE;
}

BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz) {
    if (!findInstance(idInst)) return FALSE;
    return strKeep(idInst, hsz) ? TRUE : FALSE;
}

DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage) {
    Instance* in = findInstance(idInst);
    if (!in) return 0;
    if (iCodePage != 0 && iCodePage != CP_WINANSI) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return 0;
    }
    const std::string* s = strText(hsz);
    if (!s) {
        // An unknown handle still leaves an empty string in a buffer that has room.
        if (psz && cchMax) psz[0] = '\0';
        return 0;
    }
    // With no buffer, the full length is returned, not counting the terminator.
    if (!psz) return static_cast<DWORD>(s->size());
    if (cchMax == 0) return 0;
    // Truncates to leave room for the terminator: "Topic" with cchMax 3 writes "To" and returns 2.
    DWORD n = std::min<DWORD>(static_cast<DWORD>(s->size()), cchMax - 1);
    memcpy(psz, s->data(), n);
    psz[n] = '\0';
    return n;
}

int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
    // Equal names share one handle, so comparing handles compares names
    // without regard to case.
    uintptr_t a = reinterpret_cast<uintptr_t>(hsz1), b = reinterpret_cast<uintptr_t>(hsz2);
    // Unequal handles are ordered by handle number, which follows the order in which the names
    // were first created, not alphabetical order.
    return a == b ? 0 : (a < b ? -1 : 1);
}

HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem, UINT wFmt, UINT afCmd) {
    Instance* in = findInstance(idInst);
    if (!in) return nullptr;
    // The sum is taken in 64 bits so a DWORD overflow cannot slip past the bound, as with cb
    // 0xFFFFFFFF plus cbOff 1.
    if (static_cast<uint64_t>(cb) + cbOff > kMaxFrame) {
        in->lastError = DMLERR_MEMORY_ERROR;
        return nullptr;
    }
    const std::string* item = hszItem ? strText(hszItem) : nullptr;
    if (hszItem && !item) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // The object is first made zero-filled at the full size, then pSrc is copied in at cbOff, so
    // the bytes before cbOff stay zero.
    HDDEDATA h = dataNew(idInst, nullptr, static_cast<size_t>(cb) + cbOff, wFmt, item ? *item : std::string(),
                         (afCmd & HDATA_APPOWNED) != 0);
    if (pSrc && cb) {
        std::vector<BYTE>* bytes = nullptr;
        dataGet(h, &bytes, nullptr, nullptr);
        memcpy(bytes->data() + cbOff, pSrc, cb);
    }
    return h;
}

LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize) {
    std::vector<BYTE>* bytes = nullptr;
    if (!hData || !dataGet(hData, &bytes, nullptr, nullptr)) {
        if (pcbDataSize) *pcbDataSize = 0;
        return nullptr;
    }
    if (pcbDataSize) *pcbDataSize = static_cast<DWORD>(bytes->size());
    if (bytes->capacity() == 0) bytes->reserve(1);
    return bytes->data();
}

// Only checks that the handle exists; there is no lock to release.
BOOL DdeUnaccessData(HDDEDATA hData) { return hData && dataGet(hData, nullptr, nullptr, nullptr) ? TRUE : FALSE; }

BOOL DdeFreeDataHandle(HDDEDATA hData) { return hData && dataFree(hData) ? TRUE : FALSE; }

DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff) {
    std::vector<BYTE>* bytes = nullptr;
    if (!hData || !dataGet(hData, &bytes, nullptr, nullptr)) return 0;
    // An offset past the end gives 0. An offset equal to the size leaves 0 bytes available, and a
    // null pDst asks only for that count.
    if (cbOff > bytes->size()) return 0;
    DWORD avail = static_cast<DWORD>(bytes->size() - cbOff);
    if (!pDst) return avail;
    DWORD n = std::min(avail, cbMax);
    if (n) memcpy(pDst, bytes->data() + cbOff, n);
    return n;
}

HDDEDATA DdeAddData(HDDEDATA hData, LPBYTE pSrc, DWORD cb, DWORD cbOff) {
    std::vector<BYTE>* bytes = nullptr;
    if (!hData || !dataGet(hData, &bytes, nullptr, nullptr)) return nullptr;
    uint64_t end = static_cast<uint64_t>(cbOff) + cb;
    if (end > kMaxFrame) return nullptr;
    // Grows the object to cbOff + cb when needed, keeping the earlier bytes and zero-filling any
    // gap. Size 10 with cbOff 12 and cb 4 becomes 16, with bytes 10 and 11 zero.
    if (end > bytes->size()) bytes->resize(static_cast<size_t>(end));
    if (pSrc && cb) memcpy(bytes->data() + cbOff, pSrc, cb);
    return hData;
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
    if (!lpszFormat) return 0;
    // Registered as the program's own, so only the overall cap applies.
    return formatAdd(lpszFormat, false);
}

int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    std::string name;
    // Standard formats and unregistered numbers give 0. The copy is truncated to cchMaxCount - 1,
    // as in DdeQueryStringA.
    if (!formatName(format, name) || !lpszFormatName || cchMaxCount <= 0) return 0;
    int n = std::min(static_cast<int>(name.size()), cchMaxCount - 1);
    memcpy(lpszFormatName, name.data(), static_cast<size_t>(n));
    lpszFormatName[n] = '\0';
    return n;
}
