// A stand-in for the partner application in DDE tests: it registers a service
// (by default "VELTRANO" with the topic "REFRESH"), answers and records what it
// receives, and can run client commands against another service.
//
//   veltrano_peer --record FILE [--ready FILE] [--service NAME] [--topic NAME]
//                 [--only-system] [--reply TEXT] [--hold-first-reply MS]
//                 [--exit]
//                 [COMMAND ...]
//
// Every received transaction and every status text becomes a line of the
// record file. A request for "UWI <uwi>" is answered with the --reply text
// ("%s" stands for the UWI; default "WELL %s"; "<fail>" refuses it); with
// --hold-first-reply, the first such request is answered only once a second
// one has been received (or after MS milliseconds), the peer meanwhile
// serving its other conversations; other items with what was last poked
// into them. Commands, fields separated by '|':
//   connect|SERVICE|TOPIC   wild|TOPIC-or-*   disconnect   request|ITEM[|FMT]
//   advise|ITEM[|FMT]   advstop|ITEM   poke|ITEM|TEXT   exec|TEXT
//   refcount   sleep|MS
// Each writes a result line "OK ..." or "FAIL ... err=0x....". Without --exit
// the peer serves until SIGTERM or an execute of "quit".
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/ddeserv.h"

namespace {

// Set from the SIGTERM handler and by an execute of "quit"; every wait loop and the serving loop
// check it, and volatile sig_atomic_t keeps the handler's write well defined.
volatile sig_atomic_t g_quit = 0;
// Path of the record file; main refuses to run while it is empty.
std::string g_record;
std::string g_reply = "WELL %s";
long g_holdFirstMs = 0;
// Counts "UWI" requests so far; a request that arrives while the first one is held raises it to 2,
// which ends the hold loop.
int g_uwiRequests = 0;
// Item name to the text last poked into it; Request answers any item other than "UWI ..." from
// here.
std::map<std::string, std::string> g_values;

// Opens, appends and closes the file on every call, so each line is on disk before the next step;
// the line is cut to 4095 bytes, and if the file cannot be opened it is silently lost.
void record(const char* fmt, ...) {
    char buf[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (FILE* f = fopen(g_record.c_str(), "a")) {
        fprintf(f, "%s\n", buf);
        fclose(f);
    }
}

// Ends at the first NUL or after n bytes, so a terminator counted in the size is dropped: "abc\0"
// with n=4 gives "abc"; null data gives "<nodata>".
std::string text(const void* p, DWORD n) {
    if (!p) return "<nodata>";
    const char* s = static_cast<const char*>(p);
    return std::string(s, strnlen(s, n));
}

class CPeerTopic : public CDDETopic {
public:
    BOOL Request(UINT wFmt, LPCSTR pszItem, void** ppData, DWORD* pdwSize) override {
        record("REQUEST %s|%s fmt=%u", m_strName.GetString(), pszItem, wFmt);
        // Static because the pointer returned in *ppData must outlive this call; each Request
        // overwrites it.
        static std::string s_reply;
        if (strncmp(pszItem, "UWI ", 4) == 0) {
            // Taken before waiting, so the first request still knows it is first after a nested
            // request has raised the counter.
            const int nThis = ++g_uwiRequests;
            if (nThis == 1 && g_holdFirstMs > 0) {
                // Pumps in 20 ms steps so other conversations keep being served; with a hold of
                // 100 there are at most 5 pumps, fewer once a second request or a quit arrives.
                for (long waited = 0; waited < g_holdFirstMs && g_uwiRequests < 2 && !g_quit; waited += 20) DdePump(20);
            }
            if (g_reply == "<fail>") return FALSE;
            s_reply = g_reply;
            // Only the first "%s" is replaced, with the item minus its "UWI " prefix: "WELL %s"
            // and "UWI 42" give "WELL 42".
            size_t at = s_reply.find("%s");
            if (at != std::string::npos) s_reply.replace(at, 2, pszItem + 4);
        } else {
            auto it = g_values.find(pszItem);
            if (it == g_values.end()) return FALSE;
            s_reply = it->second;
        }
        *ppData = const_cast<char*>(s_reply.c_str());
        *pdwSize = static_cast<DWORD>(s_reply.size() + 1);
        return TRUE;
    }
    BOOL Poke(UINT wFmt, LPCSTR pszItem, void* pData, DWORD dwSize) override {
        record("POKE %s|%s fmt=%u %s", m_strName.GetString(), pszItem, wFmt, text(pData, dwSize).c_str());
        g_values[pszItem] = text(pData, dwSize);
        return TRUE;
    }
    BOOL Exec(void* pData, DWORD dwSize) override {
        std::string cmd = text(pData, dwSize);
        record("EXEC %s %s", m_strName.GetString(), cmd.c_str());
        if (cmd == "quit") g_quit = 1;
        // Only "refuse" fails; "quit" succeeds and also stops the peer.
        return cmd != "refuse";
    }
    BOOL CanAdvise(UINT wFmt, LPCSTR pszItem) override {
        record("ADVSTART %s|%s fmt=%u", m_strName.GetString(), pszItem, wFmt);
        // The start is recorded whatever the format, but only CF_TEXT links are accepted.
        return wFmt == CF_TEXT;
    }
};

class CPeerServer : public CDDEServer {
public:
    void LogMessage(LPCSTR pszFormat, ...) override {
        char buf[1024];
        va_list args;
        va_start(args, pszFormat);
        vsnprintf(buf, sizeof buf, pszFormat, args);
        va_end(args);
        // Lines beginning with "Callback" are kept out of the record; all others are written with
        // a "LOG" prefix.
        if (strncmp(buf, "Callback", 8) != 0) record("LOG %s", buf);
    }
    HDDEDATA CustomCallback(UINT wType, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) override {
        // Records the low 16 bits of the transaction type as four hex digits and returns no data.
        record("CUSTOM %4.4X", wType & 0xFFFF);
        return nullptr;
    }
};

class CPeerConv : public CDDEConv {
public:
    explicit CPeerConv(CDDEServer* pServer) : CDDEConv(pServer) {}
    BOOL AdviseData(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize) override {
        record("ADVDATA %s|%s fmt=%u %s", pszTopic, pszItem, wFmt, text(pData, dwSize).c_str());
        return TRUE;
    }
};

// Keeps empty fields: "a||b" gives {"a","","b"} and "" gives {""}, so the first field always
// exists.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

void runCommand(CPeerServer& server, CPeerConv*& pConv, const std::string& line) {
    std::vector<std::string> f = split(line);
    const std::string& cmd = f[0];
    // A missing field reads as an empty string.
    auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    // The third field is read in base 0, so "0x1" and "1" are the same; if it is absent or empty,
    // CF_TEXT is used.
    UINT fmt = f.size() > 2 && !f[2].empty() ? static_cast<UINT>(strtoul(f[2].c_str(), nullptr, 0)) : CF_TEXT;
    // Appends the instance's last DDE error code to the failure line.
    auto fail = [&](const char* what) { record("FAIL %s err=0x%04X", what, DdeGetLastError(server.m_idInst)); };
    if (cmd == "connect" || cmd == "wild") {
        if (pConv) return record("FAIL %s already connected", cmd.c_str());
        pConv = new CPeerConv(&server);
        // This reference belongs to pConv; it is released on failure or at disconnect.
        pConv->AddRef();
        BOOL ok;
        if (cmd == "connect") {
            ok = pConv->ConnectTo(arg(1).c_str(), arg(2).c_str());
        } else {
            // No service; a topic of "*" stands for none.
            CHSZ topic(&server, arg(1) == "*" ? "" : arg(1).c_str());
            pConv->m_hConv = DdeConnect(server.m_idInst, nullptr, topic, nullptr);
            ok = pConv->m_hConv != nullptr;
            if (ok) {
                // The server's list holds its own reference, so the refs= in the OK line counts
                // both.
                pConv->AddRef();
                server.m_convs.AddTail(pConv);
            }
        }
        if (!ok) {
            fail(cmd.c_str());
            pConv->Release();
            pConv = nullptr;
            return;
        }
        CONVINFO ci;
        memset(&ci, 0, sizeof ci);
        ci.cb = sizeof ci;
        // Asks the conversation which service and topic it actually reached, which is what a wild
        // connect needs to show.
        DdeQueryConvInfo(pConv->m_hConv, QID_SYNC, &ci);
        record("OK %s %s|%s refs=%d", cmd.c_str(), server.StringFromHsz(ci.hszServiceReq).GetString(),
               server.StringFromHsz(ci.hszTopic).GetString(), pConv->m_nRefs);
    } else if (!pConv && cmd != "sleep") {
        record("FAIL %s not connected", cmd.c_str());
    } else if (cmd == "disconnect") {
        BOOL ok = pConv->Terminate();
        record("%s disconnect refs=%d", ok ? "OK" : "FAIL", pConv->m_nRefs);
        // Released and cleared even when Terminate fails, so a later connect can start afresh.
        pConv->Release();
        pConv = nullptr;
    } else if (cmd == "refcount") {
        record("OK refcount refs=%d connected=%d", pConv->m_nRefs, pConv->m_hConv ? 1 : 0);
    } else if (cmd == "request") {
        CHSZ item(&server, arg(1).c_str());
        // Synchronous request with a 5-second timeout; the returned handle belongs to the caller
        // and is freed below.
        HDDEDATA h = DdeClientTransaction(nullptr, 0, pConv->m_hConv, item, fmt, XTYP_REQUEST, 5000, nullptr);
        if (!h) return fail("request");
        DWORD n = 0;
        BYTE* p = DdeAccessData(h, &n);
        record("OK request %s size=%u text=%s", arg(1).c_str(), n, text(p, n).c_str());
        DdeUnaccessData(h);
        DdeFreeDataHandle(h);
    } else if (cmd == "advise" || cmd == "advstop") {
        CHSZ item(&server, arg(1).c_str());
        UINT type = cmd == "advise" ? XTYP_ADVSTART : XTYP_ADVSTOP;
        if (DdeClientTransaction(nullptr, 0, pConv->m_hConv, item, fmt, type, 5000, nullptr))
            record("OK %s %s", cmd.c_str(), arg(1).c_str());
        else
            fail(cmd.c_str());
    } else if (cmd == "poke") {
        std::string v = arg(2);
        // The text is sent with its terminating NUL.
        if (pConv->Poke(CF_TEXT, arg(1).c_str(), const_cast<char*>(v.c_str()), static_cast<DWORD>(v.size() + 1)))
            record("OK poke %s", arg(1).c_str());
        else
            fail("poke");
    } else if (cmd == "exec") {
        if (pConv->Exec(arg(1).c_str())) record("OK exec %s", arg(1).c_str());
        else fail("exec");
    } else if (cmd == "sleep") {
        long ms = strtol(arg(1).c_str(), nullptr, 10);
        // Pumps in 20 ms steps so the service keeps answering while waiting; a quit cuts the wait
        // short.
        for (long waited = 0; waited < ms && !g_quit; waited += 20) DdePump(20);
        record("OK sleep");
    } else {
        record("FAIL unknown command %s", cmd.c_str());
    }
}

// Only sets the flag; the loops that check it do the stopping.
void onTerm(int) { g_quit = 1; }

}  // namespace

int main(int argc, char** argv) {
    std::string service = "VELTRANO", topicName = "REFRESH", ready;
    bool onlySystem = false, exitAfter = false;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A missing value gives an empty string, so a trailing "--record" leads to the usage
        // message.
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--record") g_record = next();
        else if (a == "--ready") ready = next();
        else if (a == "--service") service = next();
        else if (a == "--topic") topicName = next();
        else if (a == "--reply") g_reply = next();
        else if (a == "--hold-first-reply") g_holdFirstMs = strtol(next().c_str(), nullptr, 10);
        else if (a == "--only-system") onlySystem = true;
        else if (a == "--exit") exitAfter = true;
        else commands.push_back(a);
    }
    if (g_record.empty()) {
        fprintf(stderr, "usage: %s --record FILE [options] [commands]\n", argv[0]);
        return 2;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onTerm;
    sigaction(SIGTERM, &sa, nullptr);

    CPeerServer server;
    CPeerTopic topic;
    topic.m_strName = topicName.c_str();
    if (!server.Create(service.c_str())) {
        record("FAIL create");
        return 1;
    }
    // With --only-system the peer's own topic is never registered.
    if (!onlySystem) server.AddTopic(&topic);
    // The ready file appears only after the service and topic exist, so anyone waiting for it can
    // connect at once.
    if (!ready.empty())
        if (FILE* f = fopen(ready.c_str(), "w")) fclose(f);

    CPeerConv* pConv = nullptr;
    for (const std::string& c : commands) runCommand(server, pConv, c);
    // Marks the end of the command list in the record, before any serving.
    record("DONE");
    while (!exitAfter && !g_quit) DdePump(100);
    // A conversation still open after the commands is closed and its reference dropped.
    if (pConv) {
        pConv->Terminate();
        pConv->Release();
    }
    server.Shutdown();
    return 0;
}
