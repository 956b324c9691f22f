// The DDE layer: handles in one process, conversations with a forked second
// process, hostile frames, and the checks on the socket directory and peers.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dde/ddeloop.h"
#include "dde/ddeml.h"
#include "flood.h"

namespace {

// Each string has a fixed spelling such as "ADVDATA hot 5" or "CONFIRM T SELF", and sawEvent
// compares whole strings, so these spellings and the tests' expectations must change together. A
// forked child appends to its own copy, which the parent never sees.
std::vector<std::string> g_events;  // what the parent's callback saw
// Item name to text, filled by pokes and read back by requests and advise requests. The map is per
// process, so values poked into a child stay in that child.
std::map<std::string, std::string> g_values;
// The instance that the callback, hszText and the fixture helpers use. 0 means none, and TearDown
// ends the instance only when this is nonzero. Tests that end their instance themselves set it
// back to 0 so it is not ended twice.
DWORD g_inst = 0;
// Set by the "stop" execute. The pump loop of a forked child ends on it and then uninitializes,
// which the parent sees as "UNREGISTER CHILD".
bool g_stop = false;

// The 256-byte buffer limits the result to 255 characters. The buffer starts empty, so a null or
// dead handle that gets nothing written yields "".
std::string hszText(DWORD inst, HSZ h) {
    char buf[256] = "";
    DdeQueryStringA(inst, h, buf, sizeof buf, CP_WINANSI);
    return buf;
}

// A null handle gives "<nodata>", which is how a warm link's notice shows up in g_events. strnlen
// stops at the first zero byte and never reads past n, so the terminator that textData sends is
// dropped. The handle is not freed here; callers free what they own.
std::string dataText(HDDEDATA h) {
    if (!h) return "<nodata>";
    DWORD n = 0;
    const char* p = reinterpret_cast<const char*>(DdeAccessData(h, &n));
    std::string s(p, strnlen(p, n));
    DdeUnaccessData(h);
    return s;
}

// s.size() + 1 puts the terminating zero into the data, which is why raw replies later compare
// equal to the text plus '\0'. For example, "pong" travels as 5 bytes.
HDDEDATA textData(DWORD inst, const std::string& s, HSZ item, UINT fmt) {
    return DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(const_cast<char*>(s.c_str())),
                               static_cast<DWORD>(s.size() + 1), 0, item, fmt, 0);
}

// DDEML callbacks return flags and booleans through the data-handle type, so the integer is cast
// into it.
HDDEDATA ack(UINT v) { return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(v)); }

// The callback of both processes: a small server of topic "T" that answers,
// stores pokes, runs the advise round and obeys a few commands.
HDDEDATA callback(UINT type, UINT fmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData, ULONG_PTR, ULONG_PTR d2) {
    // Both names are looked up for every transaction type, even when a handle is null; hszText
    // then yields "".
    std::string s1 = hszText(g_inst, hsz1), s2 = hszText(g_inst, hsz2);
    switch (type) {
    case XTYP_CONNECT:
        // Only topic "T", in either case, is accepted. Any other topic, such as "Nope", is
        // refused, and DdeConnect then fails with no conversation established.
        return ack(s1 == "T" || s1 == "t");
    case XTYP_REQUEST: {
        // Request items: "ping" gives "pong"; "fmtname" gives the name this process knows the
        // requested format by; "none" gives no data, which the client sees as a failure; a poked
        // item gives its value; anything else gives "echo:" plus the item.
        if (s2 == "ping") return textData(g_inst, "pong", hsz2, fmt);
        if (s2 == "fmtname") {
            char name[256] = "";
            // For a registered format this returns the name behind the number in this process, so
            // a test can check that a format travelled by name. For a predefined format like
            // CF_TEXT the name stays empty.
            GetClipboardFormatNameA(fmt, name, sizeof name);
            return textData(g_inst, name, hsz2, fmt);
        }
        if (s2 == "none") return nullptr;
        if (g_values.count(s2)) return textData(g_inst, g_values[s2], hsz2, fmt);
        return textData(g_inst, "echo:" + s2, hsz2, fmt);
    }
    case XTYP_ADVSTART:
        return ack(TRUE);
    case XTYP_ADVREQ:
        // operator[] adds an empty entry for an item never poked, so an advise request for it
        // answers empty text rather than nothing.
        return textData(g_inst, g_values[s2], hsz2, fmt);
    case XTYP_POKE:
        // The value is stored before the advise is posted, so the advise round that follows reads
        // the new value through XTYP_ADVREQ.
        g_values[s2] = dataText(hData);
        DdePostAdvise(g_inst, hsz1, hsz2);
        return ack(DDE_FACK);
    case XTYP_EXECUTE: {
        std::string cmd = dataText(hData);
        // _exit skips DdeUninitialize, so the partner sees the socket drop while its execute is
        // still waiting for an answer.
        if (cmd == "die") _exit(3);
        // The execute is still acknowledged below. The loop in forkChild notices the flag after
        // this callback returns.
        if (cmd == "stop") g_stop = true;
        if (cmd == "busy") return ack(DDE_FBUSY);
        if (cmd == "refuse") return ack(DDE_FNOTPROCESSED);
        // The parent is inside DdeClientTransaction waiting for this very execute. The reply is
        // DDE_FACK only if the parent's layer served this request while it waited; otherwise it is
        // DDE_FNOTPROCESSED.
        if (cmd == "nested") {
            // Calls back into the process that is waiting for this execute.
            HSZ svc = DdeCreateStringHandleA(g_inst, "PARENT", CP_WINANSI);
            HSZ topic = DdeCreateStringHandleA(g_inst, "T", CP_WINANSI);
            HSZ item = DdeCreateStringHandleA(g_inst, "ping", CP_WINANSI);
            HCONV h = DdeConnect(g_inst, svc, topic, nullptr);
            // The 3000 ms limit is below xact's default 5000 ms. If the call back fails, the
            // refusal reaches the parent before its own wait runs out, so it shows as not
            // processed rather than as a timeout.
            HDDEDATA r = h ? DdeClientTransaction(nullptr, 0, h, item, CF_TEXT, XTYP_REQUEST, 3000, nullptr) : nullptr;
            std::string got = dataText(r);
            if (r) DdeFreeDataHandle(r);
            if (h) DdeDisconnect(h);
            // All three names are freed whether or not the connect succeeded.
            for (HSZ x : {svc, topic, item}) DdeFreeStringHandle(g_inst, x);
            return ack(got == "pong" ? DDE_FACK : DDE_FNOTPROCESSED);
        }
        return ack(DDE_FACK);
    }
    case XTYP_ADVDATA:
        // Records the item and the text. For a link started with XTYPF_NODATA, hData is null and
        // the event reads "<nodata>".
        g_events.push_back("ADVDATA " + s2 + " " + dataText(hData));
        return ack(DDE_FACK);
    case XTYP_REGISTER:
        g_events.push_back("REGISTER " + s1);
        return nullptr;
    case XTYP_UNREGISTER:
        g_events.push_back("UNREGISTER " + s1);
        return nullptr;
    case XTYP_DISCONNECT:
        // The tests expect 1 when both ends of the conversation belonged to this one instance, and
        // 0 for a partner in another process.
        g_events.push_back("DISCONNECT self=" + std::to_string(d2));
        return nullptr;
    case XTYP_CONNECT_CONFIRM:
        // hsz1 is the topic and hsz2 the service, hence "CONFIRM T SELF" for service SELF.
        g_events.push_back("CONFIRM " + s1 + " " + s2);
        return nullptr;
    default:
        (void)hConv;
        return nullptr;
    }
}

// Callbacks run only inside DdePump, so g_events and g_values change only during these pumps. done
// is checked before each pump, so a condition that already holds returns true at once. Each pump
// waits up to 20 ms, so the deadline can be overshot by about that much plus callback time.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        DdePump(20);
    }
    return true;
}

// Exact, whole-string comparison; a prefix does not match.
bool sawEvent(const std::string& e) { return std::find(g_events.begin(), g_events.end(), e) != g_events.end(); }

class DdeIpc : public ::testing::Test {
protected:
    // Each test gets a fresh root from mkdtemp. The socket directory "sock" inside it does not
    // exist yet, so DdeInitializeA must create it. setenv makes forked children inherit the same
    // directory, so parent and child meet there. The globals outlive a test and are reset here.
    void SetUp() override {
        char tmpl[] = "/tmp/vexo-dde-ipc-XXXXXX";
        m_root = mkdtemp(tmpl);
        m_dir = m_root + "/sock";
        setenv("VEXO_DDE_DIR", m_dir.c_str(), 1);
        g_events.clear();
        g_values.clear();
        g_stop = false;
        g_inst = 0;
    }
    // The instance ends before the children are killed. Tests that reap a child themselves clear
    // m_children, so waitpid here only waits for children still running. Stopped children get
    // SIGCONT before SIGKILL.
    void TearDown() override {
        if (g_inst) DdeUninitialize(g_inst);
        for (pid_t pid : m_children) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_root, ec);
    }

    // A second process serving "CHILD" with the same callback. It registers
    // once the parent's instance exists, so the parent sees the registration.
    pid_t forkChild() {
        // The pipe is a gate: the child blocks on one byte before initializing, and the parent
        // writes it only after its own instance exists and has registered PARENT. So the parent is
        // there to receive the child's registration, and the child can reach PARENT, which the
        // "nested" execute needs.
        int go[2];
        if (pipe(go) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char b;
            // If the parent closes the pipe without writing, read returns 0 and the child exits
            // with 10. 11 marks a failed initialization, so the exit status tells the two apart.
            if (read(go[0], &b, 1) != 1) _exit(10);
            DWORD inst = 0;
            if (DdeInitializeA(&inst, callback, 0, 0) != DMLERR_NO_ERROR) _exit(11);
            g_inst = inst;
            HSZ svc = DdeCreateStringHandleA(inst, "CHILD", CP_WINANSI);
            // The registration is what the parent waits for as "REGISTER CHILD" before forkChild
            // returns.
            DdeNameService(inst, svc, nullptr, DNS_REGISTER);
            while (!g_stop) DdePump(50);
            DdeUninitialize(inst);
            _exit(0);
        }
        close(go[0]);
        m_children.push_back(pid);
        // EXPECT rather than ASSERT, since ASSERT cannot return a value from a pid_t function;
        // callers check g_inst or the conversation afterwards.
        EXPECT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
        HSZ svc = DdeCreateStringHandleA(g_inst, "PARENT", CP_WINANSI);
        DdeNameService(g_inst, svc, nullptr, DNS_REGISTER);
        // The service stays registered after its name handle is freed; the nested execute and the
        // loop test still reach PARENT.
        DdeFreeStringHandle(g_inst, svc);
        EXPECT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        // forkChild returns only after the child's service is known, so a connect("CHILD", ...)
        // that follows cannot race the registration.
        EXPECT_TRUE(pumpUntil([] { return sawEvent("REGISTER CHILD"); }, 10000));
        return pid;
    }

    // A null service or topic is passed on as null, which is a wild connect. The names are freed
    // right after DdeConnect; the conversation does not depend on them.
    HCONV connect(const char* service, const char* topic) {
        HSZ s = service ? DdeCreateStringHandleA(g_inst, service, CP_WINANSI) : nullptr;
        HSZ t = topic ? DdeCreateStringHandleA(g_inst, topic, CP_WINANSI) : nullptr;
        HCONV h = DdeConnect(g_inst, s, t, nullptr);
        if (s) DdeFreeStringHandle(g_inst, s);
        if (t) DdeFreeStringHandle(g_inst, t);
        return h;
    }

    // A transaction with text data; the reply's text, or "FAIL 0x...." with the error.
    std::string xact(HCONV h, UINT type, const char* item, const std::string& data = "", UINT fmt = CF_TEXT,
                     DWORD timeout = 5000) {
        HSZ hItem = item ? DdeCreateStringHandleA(g_inst, item, CP_WINANSI) : nullptr;
        // Only pokes and executes send data. It goes with its terminator, so a poked "5" arrives
        // as two bytes and reads back as "5".
        bool send = type == XTYP_POKE || type == XTYP_EXECUTE;
        HDDEDATA r = DdeClientTransaction(send ? reinterpret_cast<LPBYTE>(const_cast<char*>(data.c_str())) : nullptr,
                                          send ? static_cast<DWORD>(data.size() + 1) : 0, h, hItem, fmt, type,
                                          timeout, nullptr);
        if (hItem) DdeFreeStringHandle(g_inst, hItem);
        if (!r) {
            char buf[32];
            snprintf(buf, sizeof buf, "FAIL 0x%04X", DdeGetLastError(g_inst));
            return buf;
        }
        if (type != XTYP_REQUEST) return "OK";
        std::string s = dataText(r);
        DdeFreeDataHandle(r);
        return s;
    }

    // m_root is removed in TearDown. m_dir is the socket directory given through VEXO_DDE_DIR.
    std::string m_root, m_dir;
    // The pids TearDown still has to kill and reap.
    std::vector<pid_t> m_children;
};

TEST_F(DdeIpc, StringHandlesCompareWithoutCase) {
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ a = DdeCreateStringHandleA(g_inst, "Refresh", CP_WINANSI);
    HSZ b = DdeCreateStringHandleA(g_inst, "REFRESH", CP_WINANSI);
    HSZ c = DdeCreateStringHandleA(g_inst, "System", CP_WINANSI);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(DdeCmpStringHandles(a, b), 0);
    EXPECT_NE(DdeCmpStringHandles(a, c), 0);
    EXPECT_EQ(DdeCmpStringHandles(a, c), -DdeCmpStringHandles(c, a));
    EXPECT_EQ(hszText(g_inst, b), "Refresh");  // the first spelling stays
    // With no buffer the call returns the length without the terminator: 7 for "Refresh".
    EXPECT_EQ(DdeQueryStringA(g_inst, a, nullptr, 0, CP_WINANSI), 7u);
    char small[4];
    // A 4-byte buffer takes 3 characters and the zero, and the return value counts the characters
    // copied.
    EXPECT_EQ(DdeQueryStringA(g_inst, a, small, sizeof small, CP_WINANSI), 3u);
    EXPECT_STREQ(small, "Ref");
    // Names must be 1 to 255 characters: the empty name and a 256-character one are both refused.
    EXPECT_EQ(DdeCreateStringHandleA(g_inst, "", CP_WINANSI), nullptr);
    EXPECT_EQ(DdeCreateStringHandleA(g_inst, std::string(256, 'x').c_str(), CP_WINANSI), nullptr);
    // Only the later failure is checked; the second call set the error, and reading it once clears
    // it.
    EXPECT_EQ(DdeGetLastError(g_inst), static_cast<UINT>(DMLERR_INVALIDPARAMETER));
    EXPECT_EQ(DdeGetLastError(g_inst), static_cast<UINT>(DMLERR_NO_ERROR));  // reading it clears it

    // Two references (a and b), one kept: the name lives until the third free.
    EXPECT_TRUE(DdeKeepStringHandle(g_inst, a));
    EXPECT_TRUE(DdeFreeStringHandle(g_inst, a));
    EXPECT_TRUE(DdeFreeStringHandle(g_inst, b));
    EXPECT_EQ(hszText(g_inst, a), "Refresh");
    EXPECT_TRUE(DdeFreeStringHandle(g_inst, a));
    // After the third free the name is gone, so the handle no longer resolves and a fourth free
    // fails.
    EXPECT_EQ(DdeQueryStringA(g_inst, a, nullptr, 0, CP_WINANSI), 0u);
    EXPECT_FALSE(DdeFreeStringHandle(g_inst, a));

    // Ending the instance ends its handles.
    DdeUninitialize(g_inst);
    // A new instance cannot resolve c, a handle of the ended instance. It takes over g_inst, so
    // TearDown ends it and the old instance is not ended twice.
    DWORD other = 0;
    ASSERT_EQ(DdeInitializeA(&other, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    EXPECT_EQ(DdeQueryStringA(other, c, nullptr, 0, CP_WINANSI), 0u);
    g_inst = other;
}

TEST_F(DdeIpc, DataHandlesHoldCopies) {
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    BYTE src[] = {1, 2, 3, 4};
    // cb 4 at offset 2 makes a 6-byte handle whose first two bytes are zero. Changing src
    // afterwards shows that the handle holds a copy.
    HDDEDATA h = DdeCreateDataHandle(g_inst, src, 4, 2, nullptr, CF_TEXT, 0);
    ASSERT_NE(h, nullptr);
    src[0] = 9;
    DWORD n = 0;
    BYTE* p = DdeAccessData(h, &n);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(std::vector<BYTE>(p, p + 6), (std::vector<BYTE>{0, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(DdeUnaccessData(h));
    BYTE more[] = {7, 8};
    // Writing 2 bytes at offset 5 grows the data to 7 bytes and overwrites the 4 that was there:
    // {0,0,1,2,3,7,8}. Reading 3 bytes from offset 4 then gives {3,7,8}.
    EXPECT_EQ(DdeAddData(h, more, 2, 5), h);
    EXPECT_EQ(DdeGetData(h, nullptr, 0, 0), 7u);
    BYTE out[3];
    EXPECT_EQ(DdeGetData(h, out, 3, 4), 3u);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{3, 7, 8}));
    EXPECT_TRUE(DdeFreeDataHandle(h));
    // A second free fails. Access to the freed handle gives null and sets the size to 0.
    EXPECT_FALSE(DdeFreeDataHandle(h));
    EXPECT_EQ(DdeAccessData(h, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(DdeIpc, RegisteredFormatsByName) {
    // The format table is per process and lasts for the whole test run, so a later registration of
    // this name in the same process returns the same number.
    UINT a = RegisterClipboardFormatA("Curve Data");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("CURVE DATA"), a);
    EXPECT_NE(RegisterClipboardFormatA("Other"), a);
    char name[8];
    // Formats registered by name start at 0xC000 and match without case. An 8-byte buffer gets 7
    // characters, "Curve D", and the count 7. A predefined format such as CF_TEXT has no name, and
    // an empty name cannot be registered.
    EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 7);
    EXPECT_STREQ(name, "Curve D");
    EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
}

TEST_F(DdeIpc, SocketDirectoryMustBeOursAndPrivate) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool ok;
    };
    // Each case prepares its own path d0, d1, ... under m_root. Every case but the first leaves
    // something in the way that DdeInitializeA must refuse with DMLERR_SYS_ERROR.
    const Case cases[] = {
        {"created fresh", [](const std::string&) {}, true},
        {"open to others", [](const std::string& d) { mkdir(d.c_str(), 0755); chmod(d.c_str(), 0755); }, false},
        {"a symlink to a private directory",
         [this](const std::string& d) {
             std::string real = m_root + "/real";
             mkdir(real.c_str(), 0700);
             // The target is private, but the path itself is a link, so it is refused all the
             // same.
             symlink(real.c_str(), d.c_str());
         },
         false},
        {"a plain file", [](const std::string& d) { close(creat(d.c_str(), 0700)); }, false},
        {"owned by another user",
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             // Only root can give the directory away. For anyone else chown fails, the directory
             // is removed, and the case becomes a fresh creation; hence ok is geteuid() != 0.
             if (chown(d.c_str(), 65534, 65534) != 0) rmdir(d.c_str());
         },
         geteuid() != 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = m_root + "/d" + std::to_string(i++);
        c.make(dir);
        setenv("VEXO_DDE_DIR", dir.c_str(), 1);
        DWORD inst = 0;
        UINT r = DdeInitializeA(&inst, callback, 0, 0);
        EXPECT_EQ(r, c.ok ? static_cast<UINT>(DMLERR_NO_ERROR) : static_cast<UINT>(DMLERR_SYS_ERROR));
        if (r == DMLERR_NO_ERROR) {
            struct stat st;
            // lstat, so a link would not pass for the directory it points to. A directory that was
            // accepted or created must end up exactly 0700.
            ASSERT_EQ(lstat(dir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            DdeUninitialize(inst);
        }
    }
}

// Runs fn in a child process under another user (nobody); true when it
// succeeded there.
bool AsOtherUser(const std::function<bool()>& fn) {
    // The group is dropped before the user, since after setresuid the process could no longer
    // change its groups. Exit 20 means the drop failed; otherwise the exit status carries fn's
    // result. Cases that need this are skipped unless the test runs as root.
    pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(20);
        _exit(fn() ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without a runtime directory the sockets live in the temporary folder,
// which every user may write. Whoever takes or spoils the plain name there
// first, the program starts and two processes of ours still find each
// other, in a private directory of ours that nobody else can make; what lies
// under the plain name is left as it was.
TEST_F(DdeIpc, TakenSocketDirectoryNameStillLetsPartnersMeet) {
    const bool root = geteuid() == 0;
    // The plain name in the temporary folder is "vexo-dde-" plus our effective uid. A fallback
    // directory must start with this prefix and a dot.
    const std::string prefix = "vexo-dde-" + std::to_string(geteuid());
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<bool(const std::string& plain)> spoil;  // nullptr: the name is free
    };
    const Case cases[] = {
        {"the name is free", false, nullptr},
        {"made first by another user",
         true,
         [](const std::string& plain) { return AsOtherUser([&] { return mkdir(plain.c_str(), 0700) == 0; }); }},
        {"made first by another user, open to all, with a look-alike of ours beside it",
         true,
         [&prefix](const std::string& plain) {
             return AsOtherUser([&] {
                 // A directory named like one of our fallbacks but owned by the other user. The
                 // check below counts only directories owned by us, so a layer that took this one
                 // would leave the count at 0.
                 std::string lookAlike = plain.substr(0, plain.rfind('/') + 1) + prefix + ".decoy1";
                 return mkdir(plain.c_str(), 0777) == 0 && chmod(plain.c_str(), 0777) == 0 &&
                        mkdir(lookAlike.c_str(), 0700) == 0;
             });
         }},
        {"a plain file", false, [](const std::string& plain) { return close(creat(plain.c_str(), 0600)) == 0; }},
        {"a symlink to a private directory",
         false,
         [this](const std::string& plain) {
             std::string real = m_root + "/elsewhere";
             mkdir(real.c_str(), 0700);
             return symlink(real.c_str(), plain.c_str()) == 0;
         }},
        {"ours, but open to others",
         false,
         [](const std::string& plain) { return mkdir(plain.c_str(), 0755) == 0 && chmod(plain.c_str(), 0755) == 0; }},
    };
    // The variables are saved because the cases below change them. VEXO_DDE_DIR and
    // XDG_RUNTIME_DIR are removed so that only TMPDIR decides where the sockets go.
    std::string savedXdg = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    unsetenv("VEXO_DDE_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    // mkdtemp makes m_root 0700, which would keep the other user from reaching the per-case
    // temporary folders below it.
    chmod(m_root.c_str(), 0755);  // the other user must reach the temporary folder
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        std::string tmp = m_root + "/tmp" + std::to_string(i++);
        // 01777 is world-writable with the sticky bit, as a shared temporary folder is. The chmod
        // repeats the mode because mkdir's mode is masked by the umask.
        ASSERT_EQ(mkdir(tmp.c_str(), 01777), 0);
        ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
        setenv("TMPDIR", tmp.c_str(), 1);
        const std::string plain = tmp + "/" + prefix;
        if (c.spoil) {
            ASSERT_TRUE(c.spoil(plain));
        }
        // Records what lies under the plain name before the layer runs, so that the check below
        // can show the layer left it alone.
        struct stat before{};
        bool existed = lstat(plain.c_str(), &before) == 0;

        g_events.clear();
        // Both processes read the same TMPDIR, since the child inherits the environment, and must
        // settle on the same directory to find each other.
        pid_t child = forkChild();
        ASSERT_GT(child, 0);
        ASSERT_NE(g_inst, 0u);
        HCONV h = connect("CHILD", "T");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(xact(h, XTYP_REQUEST, "found"), "echo:found");
        EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "stop"), "OK");
        // Waiting for UNREGISTER shows the child got past its DdeUninitialize. m_children is
        // cleared once the child is reaped, so TearDown does not wait for it again.
        EXPECT_TRUE(pumpUntil([] { return sawEvent("UNREGISTER CHILD"); }, 5000));
        DdeUninitialize(g_inst);
        g_inst = 0;
        waitpid(child, nullptr, 0);
        m_children.clear();

        // Both processes listened in one directory of ours: the plain one
        // when it was free, else a single one beside it.
        std::vector<std::string> ours;
        // Counts private directories named prefix plus a dot that we own. The free plain name must
        // yield none, and any spoiled one exactly one.
        for (const auto& e : std::filesystem::directory_iterator(tmp)) {
            struct stat st;
            std::string name = e.path().filename();
            if (name.rfind(prefix + ".", 0) == 0 && lstat(e.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                st.st_uid == geteuid() && (st.st_mode & 07777) == 0700)
                ours.push_back(name);
        }
        EXPECT_EQ(ours.size(), c.spoil ? 1u : 0u);
        struct stat after{};
        // st_mode includes the file type, so replacing a link or a file with a directory would
        // differ as well as a change of permissions.
        if (existed) {
            ASSERT_EQ(lstat(plain.c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        // With the name free, the layer made the plain directory itself, private to us.
        if (!c.spoil) {
            ASSERT_EQ(lstat(plain.c_str(), &after), 0);
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_mode & 07777, 0700u);
        }
    }
    // XDG_RUNTIME_DIR was unset above, so it only needs setting back when it had a value.
    if (!savedXdg.empty()) setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    if (!savedTmp.empty()) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

// A socket's path holds at most 107 bytes, but the folder of the sockets may
// have any length a path may have: partners meet in a long VEXO_DDE_DIR,
// XDG_RUNTIME_DIR or TMPDIR alike, and leave nothing behind.
TEST_F(DdeIpc, SocketFolderOfAnyLength) {
    // A folder under m_root whose path has exactly len characters.
    auto longFolder = [this](size_t len) {
        // Adds components of at most 200 'd's, below the usual 255-byte limit on a name. Each step
        // leaves room for its slash: from a 24-character root and len 108, one step adds "/" and
        // 83 'd's for exactly 108.
        std::string path = m_root;
        while (path.size() < len) {
            size_t part = std::min<size_t>(200, len - path.size() - 1);
            // With one character to go, a component of 1 overshoots by one, e.g. 107 becomes 109.
            // resize cuts it back to len, which ends on the slash, and the next line turns that
            // slash into 'e'.
            if (part == 0) part = 1;  // one character left: the slash alone would not do
            path += "/" + std::string(part, 'd');
        }
        path.resize(len);
        if (path.back() == '/') path.back() = 'e';
        std::filesystem::create_directories(path);
        return path;
    };
    const std::string uid = std::to_string(geteuid());
    struct Case {
        const char* variable;
        size_t length;       // of the variable's folder
        const char* subdir;  // where the sockets go inside it
    };
    // Folder lengths from 91 up to several thousand characters; 108 is already past the 107 bytes
    // the file comment gives for a socket's path.
    const Case cases[] = {
        {"VEXO_DDE_DIR", 108, ""},
        {"VEXO_DDE_DIR", 4000, ""},
        {"XDG_RUNTIME_DIR", 91, "/vexo-dde"},
        {"XDG_RUNTIME_DIR", 3000, "/vexo-dde"},
        {"TMPDIR", 91, nullptr},
        {"TMPDIR", 3900, nullptr},
    };
    std::string savedXdg = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " of " + std::to_string(c.length) + " characters");
        std::filesystem::remove_all(m_root + "/d");
        std::string folder = longFolder(c.length);
        ASSERT_EQ(folder.size(), c.length);
        unsetenv("VEXO_DDE_DIR");
        unsetenv("XDG_RUNTIME_DIR");
        setenv(c.variable, folder.c_str(), 1);
        // With XDG_RUNTIME_DIR the sockets go into a "vexo-dde" subfolder, and with TMPDIR into
        // the plain per-user name, which is free here. VEXO_DDE_DIR cases have an empty, not null,
        // subdir: the folder is itself the socket directory.
        std::string sockets = c.subdir ? folder + c.subdir : folder + "/vexo-dde-" + uid;
        // Only TMPDIR cases skip this: VEXO_DDE_DIR's folder is the socket directory itself, and
        // XDG_RUNTIME_DIR's must be private as well.
        if (c.subdir != nullptr) {
            ASSERT_EQ(chmod(folder.c_str(), 0700), 0);  // a private folder, as it must be
        }

        g_events.clear();
        pid_t child = forkChild();
        ASSERT_GT(child, 0);
        ASSERT_NE(g_inst, 0u);
        HCONV h = connect("CHILD", "T");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(xact(h, XTYP_REQUEST, "found"), "echo:found");
        // Two instances listen there, one of each process.
        size_t listening = 0;
        // Exactly two socket files shows that each process bound its socket in this one folder
        // despite its length.
        for (const auto& e : std::filesystem::directory_iterator(sockets)) listening += e.is_socket();
        EXPECT_EQ(listening, 2u);
        EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "stop"), "OK");
        EXPECT_TRUE(pumpUntil([] { return sawEvent("UNREGISTER CHILD"); }, 5000));
        DdeUninitialize(g_inst);
        g_inst = 0;
        int status = -1;
        waitpid(child, &status, 0);
        // The child's exit status 0 shows it left its loop and ran its own DdeUninitialize.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        m_children.clear();
        EXPECT_TRUE(std::filesystem::is_empty(sockets)) << "the sockets are gone with their instances";
    }
    // Points the layer back at the fixture's directory for the rest of the test.
    setenv("VEXO_DDE_DIR", m_dir.c_str(), 1);
    if (!savedXdg.empty()) setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (!savedTmp.empty()) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(DdeIpc, ConversationWithAnotherProcess) {
    ASSERT_GT(forkChild(), 0);
    // The child's callback refuses every topic but "T", and the failure is reported as no
    // conversation established.
    EXPECT_EQ(connect("CHILD", "Nope"), nullptr);
    EXPECT_EQ(DdeGetLastError(g_inst), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));
    // Lower case on both: the service matches without case, and the callback accepts "t" as well.
    HCONV h = connect("child", "t");
    ASSERT_NE(h, nullptr);

    CONVINFO ci;
    memset(&ci, 0, sizeof ci);
    ci.cb = sizeof ci;
    ASSERT_EQ(DdeQueryConvInfo(h, QID_SYNC, &ci), sizeof ci);
    // The masked bits must show connected, client and local, and ST_ISSELF must be clear, since
    // the partner is another process.
    EXPECT_EQ(ci.wStatus & (ST_CONNECTED | ST_CLIENT | ST_ISLOCAL | ST_ISSELF), ST_CONNECTED | ST_CLIENT | ST_ISLOCAL);
    EXPECT_STRCASEEQ(hszText(g_inst, ci.hszServiceReq).c_str(), "CHILD");
    EXPECT_STRCASEEQ(hszText(g_inst, ci.hszTopic).c_str(), "T");
    // 1234 is not a transaction id this conversation knows; only QID_SYNC is queried here.
    EXPECT_EQ(DdeQueryConvInfo(h, 1234, &ci), 0u);
    EXPECT_EQ(DdeGetLastError(g_inst), static_cast<UINT>(DMLERR_UNFOUND_QUEUE_ID));

    EXPECT_EQ(xact(h, XTYP_REQUEST, "Item 1"), "echo:Item 1");
    // The callback returns no data for "none", which the client sees as a failure; the refused
    // execute two lines below gives the same code.
    EXPECT_EQ(xact(h, XTYP_REQUEST, "none"), "FAIL 0x4009");
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "go"), "OK");
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "busy"), "FAIL 0x4001");
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "refuse"), "FAIL 0x4009");
    // A request with a null item fails before anything is sent.
    EXPECT_EQ(xact(h, XTYP_REQUEST, nullptr), "FAIL 0x4006");  // a request needs an item

    // A registered format travels by name: the other process knows it under
    // its own number.
    UINT fmt = RegisterClipboardFormatA("Curve Data");
    HSZ item = DdeCreateStringHandleA(g_inst, "fmtname", CP_WINANSI);
    // The number is only valid in this process. The child answers with the name it finds for the
    // number it was given, so "Curve Data" shows the format crossed by name.
    HDDEDATA r = DdeClientTransaction(nullptr, 0, h, item, fmt, XTYP_REQUEST, 5000, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dataText(r), "Curve Data");
    DdeFreeDataHandle(r);
    DdeFreeStringHandle(g_inst, item);

    // A hot link gets the data, a warm one (no data) only the notice; a
    // stopped link gets nothing.
    EXPECT_EQ(xact(h, XTYP_ADVSTART, "hot"), "OK");
    EXPECT_EQ(xact(h, XTYP_ADVSTART | XTYPF_NODATA, "warm"), "OK");
    ASSERT_EQ(DdeQueryConvInfo(h, QID_SYNC, &ci), sizeof ci);
    EXPECT_TRUE(ci.wStatus & ST_ADVISE);
    EXPECT_EQ(xact(h, XTYP_POKE, "hot", "5"), "OK");
    EXPECT_EQ(xact(h, XTYP_POKE, "warm", "6"), "OK");
    EXPECT_TRUE(pumpUntil([] { return sawEvent("ADVDATA hot 5") && sawEvent("ADVDATA warm <nodata>"); }, 5000));
    EXPECT_EQ(xact(h, XTYP_ADVSTOP, "hot"), "OK");
    // A second stop on the same link finds nothing to stop and fails.
    EXPECT_EQ(xact(h, XTYP_ADVSTOP, "hot"), "FAIL 0x4009");
    EXPECT_EQ(xact(h, XTYP_POKE, "hot", "7"), "OK");
    EXPECT_EQ(xact(h, XTYP_REQUEST, "x"), "echo:x");  // the poke's round is over by now
    EXPECT_FALSE(sawEvent("ADVDATA hot 7"));

    // Frames far larger than a socket buffer, and data too large for a frame.
    std::string big(3u << 20, 'b');
    EXPECT_EQ(xact(h, XTYP_POKE, "big", big), "OK");
    EXPECT_EQ(xact(h, XTYP_REQUEST, "big"), big);
    std::string huge(16u << 20, 'h');
    EXPECT_EQ(xact(h, XTYP_POKE, "huge", huge), "FAIL 0x4006");
    EXPECT_EQ(xact(h, XTYP_REQUEST, "x"), "echo:x");

    // Both processes wait on each other: the child's callback calls us back
    // while we wait for its answer.
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "nested"), "OK");

    EXPECT_TRUE(DdeDisconnect(h));
    // A second disconnect of the same handle fails, and a transaction on it then fails without an
    // error code.
    EXPECT_FALSE(DdeDisconnect(h));
    EXPECT_EQ(xact(h, XTYP_REQUEST, "x"), "FAIL 0x0000");  // no such conversation any more
}

TEST_F(DdeIpc, PartnerVanishingMidTransactionFailsIt) {
    pid_t child = forkChild();
    ASSERT_GT(child, 0);
    HCONV h = connect("CHILD", "T");
    ASSERT_NE(h, nullptr);
    // The child exits inside its callback. The parent's execute fails instead of waiting out its
    // timeout, and the disconnect is reported during that wait, without another pump.
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "die"), "FAIL 0x400E");
    EXPECT_TRUE(sawEvent("DISCONNECT self=0"));
}

TEST_F(DdeIpc, SilentPartnerTimesOutAndItsLateAnswerIsDropped) {
    pid_t child = forkChild();
    ASSERT_GT(child, 0);
    HCONV h = connect("CHILD", "T");
    ASSERT_NE(h, nullptr);
    // SIGSTOP freezes the child, so each transaction below runs out its short timeout and fails
    // with a code of its own type.
    kill(child, SIGSTOP);
    EXPECT_EQ(xact(h, XTYP_REQUEST, "first", "", CF_TEXT, 300), "FAIL 0x4002");
    EXPECT_EQ(xact(h, XTYP_POKE, "p", "1", CF_TEXT, 100), "FAIL 0x400B");
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "x", CF_TEXT, 100), "FAIL 0x4005");
    EXPECT_EQ(xact(h, XTYP_ADVSTART, "a", "", CF_TEXT, 100), "FAIL 0x4000");
    kill(child, SIGCONT);
    // After SIGCONT the child also answers the stale transactions. Only the answer to "second" may
    // come back here, so late answers must be dropped, not taken for this one.
    EXPECT_EQ(xact(h, XTYP_REQUEST, "second"), "echo:second");
    EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "stop"), "OK");
    // The partner ends its instance: its conversations and its service go.
    EXPECT_TRUE(pumpUntil([] { return sawEvent("DISCONNECT self=0") && sawEvent("UNREGISTER CHILD"); }, 5000));
}

TEST_F(DdeIpc, SocketsLeftByEndedProcessesAreRemoved) {
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    // A child forked and reaped at once gives a pid of a process that no longer exists.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    // A socket named with the ended pid in the directory's socket naming. bind creates the file,
    // and close leaves it with nobody listening.
    std::string stale = m_dir + "/i-" + std::to_string(gone) + "-1";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // the file stays, nobody listens
    // No such service exists, so the connect fails. Its look through the directory must still
    // remove the dead socket file.
    EXPECT_EQ(connect("ANY", "T"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(DdeIpc, SelfConversationAndWildConnect) {
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ svc = DdeCreateStringHandleA(g_inst, "SELF", CP_WINANSI);
    ASSERT_NE(DdeNameService(g_inst, svc, nullptr, DNS_REGISTER), nullptr);
    HCONV h = connect("SELF", "T");
    ASSERT_NE(h, nullptr);
    // The connect confirm reaches this instance's callback, since it is also the server.
    EXPECT_TRUE(sawEvent("CONFIRM T SELF"));
    CONVINFO ci;
    memset(&ci, 0, sizeof ci);
    ci.cb = sizeof ci;
    ASSERT_NE(DdeQueryConvInfo(h, QID_SYNC, &ci), 0u);
    EXPECT_TRUE(ci.wStatus & ST_ISSELF);
    EXPECT_EQ(xact(h, XTYP_REQUEST, "me"), "echo:me");
    EXPECT_TRUE(DdeDisconnect(h));
    // The disconnect arrives as a callback of this same instance, marked self=1.
    EXPECT_TRUE(pumpUntil([] { return sawEvent("DISCONNECT self=1"); }, 5000));

    // Our callback does not answer wild connects, so none succeeds.
    EXPECT_EQ(connect(nullptr, "T"), nullptr);
    // Unregistering with a null name removes this instance's services, so "SELF" can no longer be
    // reached.
    DdeNameService(g_inst, nullptr, nullptr, DNS_UNREGISTER);
    EXPECT_EQ(connect("SELF", "T"), nullptr);
    DdeFreeStringHandle(g_inst, svc);

    DWORD clientOnly = 0;
    ASSERT_EQ(DdeInitializeA(&clientOnly, callback, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ other = DdeCreateStringHandleA(clientOnly, "OTHER", CP_WINANSI);
    // A client-only instance cannot register a service, and the call fails with DMLERR_DLL_USAGE.
    EXPECT_EQ(DdeNameService(clientOnly, other, nullptr, DNS_REGISTER), nullptr);
    EXPECT_EQ(DdeGetLastError(clientOnly), static_cast<UINT>(DMLERR_DLL_USAGE));
    DdeUninitialize(clientOnly);
}

TEST_F(DdeIpc, CallbackFilterFlagsAnswerForTheCallback) {
    struct Case {
        const char* name;
        DWORD flags;
        const char* connectAs;  // "self" or "other"
        bool connects;
        std::string request, poke, exec, advise;
        bool confirmSeen;
    };
    const std::string ok = "OK", refused = "FAIL 0x4009";
    // Each row: the filter flag given to the server, whether it connects as itself or as a
    // separate client instance, and the expected result of a request, poke, execute and advise
    // start, plus whether a connect confirm is seen. Empty results are not checked, since those
    // rows never connect.
    const Case cases[] = {
        {"no flags", 0, "other", true, "echo:i", ok, ok, ok, true},
        {"requests", CBF_FAIL_REQUESTS, "other", true, refused, ok, ok, ok, true},
        {"pokes", CBF_FAIL_POKES, "other", true, "echo:i", refused, ok, ok, true},
        {"executes", CBF_FAIL_EXECUTES, "other", true, "echo:i", ok, refused, ok, true},
        {"advises", CBF_FAIL_ADVISES, "other", true, "echo:i", ok, ok, refused, true},
        {"all server transactions", CBF_FAIL_ALLSVRXACTIONS, "other", false, "", "", "", "", false},
        {"connect confirms skipped", CBF_SKIP_CONNECT_CONFIRMS, "other", true, "echo:i", ok, ok, ok, false},
        {"self connections, from another instance", CBF_FAIL_SELFCONNECTIONS, "other", true, "echo:i", ok, ok, ok,
         true},
        {"self connections, from itself", CBF_FAIL_SELFCONNECTIONS, "self", false, "", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        DWORD server = 0, client = 0;
        ASSERT_EQ(DdeInitializeA(&server, callback, c.flags, 0), static_cast<UINT>(DMLERR_NO_ERROR));
        ASSERT_EQ(DdeInitializeA(&client, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
        HSZ svc = DdeCreateStringHandleA(server, "FLAGS", CP_WINANSI);
        DdeNameService(server, svc, nullptr, DNS_REGISTER);
        // Both instances share one process and one callback. g_inst picks the instance that acts
        // as client; for "self" the server connects to its own service.
        g_inst = strcmp(c.connectAs, "self") == 0 ? server : client;
        HCONV h = connect("FLAGS", "T");
        EXPECT_EQ(h != nullptr, c.connects);
        if (h) {
            EXPECT_EQ(xact(h, XTYP_REQUEST, "i"), c.request);
            EXPECT_EQ(xact(h, XTYP_POKE, "p", "1"), c.poke);
            EXPECT_EQ(xact(h, XTYP_EXECUTE, nullptr, "e"), c.exec);
            EXPECT_EQ(xact(h, XTYP_ADVSTART, "a"), c.advise);
            DdeDisconnect(h);
        }
        // The confirm is recorded by the shared callback, whichever instance receives it.
        EXPECT_EQ(sawEvent("CONFIRM T FLAGS"), c.confirmSeen);
        DdeFreeStringHandle(server, svc);
        DdeUninitialize(client);
        DdeUninitialize(server);
        g_inst = 0;
    }
}

// The descriptors the layer asked to have watched and not yet released, and how many it ever asked
// for.
std::set<int> g_watched;
int g_everWatched = 0;
void addFd(int fd, void*) {
    g_watched.insert(fd);
    ++g_everWatched;
}
void removeFd(int fd, void*) { g_watched.erase(fd); }

// An outside loop: the descriptors it was told to watch, and what to run
// when one is readable.
std::map<uintptr_t, std::pair<int, std::function<void()>>> g_loopWatches;
uintptr_t g_nextWatch = 1;

class DdeLoop : public DdeIpc, public ::testing::WithParamInterface<bool> {};

TEST_P(DdeLoop, AnOutsideLoopDrivesTheLayer) {
    const bool attach = GetParam();  // through DdeAttachLoop, or the raw hooks
    g_watched.clear();
    g_loopWatches.clear();
    g_everWatched = 0;
    // The child waits on the pipe, so it connects only after this process has initialized and
    // registered PARENT.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // A client in a process of its own, started before our instance exists.
        close(go[1]);
        char b;
        if (read(go[0], &b, 1) != 1) _exit(10);
        DWORD inst = 0;
        // Client only: the child never registers. Its exit status reports whether the request was
        // answered with "pong".
        if (DdeInitializeA(&inst, callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) _exit(11);
        g_inst = inst;
        HSZ svc = DdeCreateStringHandleA(inst, "PARENT", CP_WINANSI);
        HSZ topic = DdeCreateStringHandleA(inst, "T", CP_WINANSI);
        HSZ item = DdeCreateStringHandleA(inst, "ping", CP_WINANSI);
        HCONV h = DdeConnect(inst, svc, topic, nullptr);
        HDDEDATA r = h ? DdeClientTransaction(nullptr, 0, h, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr) : nullptr;
        bool ok = dataText(r) == "pong";
        DdeUninitialize(inst);
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    m_children.push_back(pid);
    close(go[0]);

    if (attach) {
        // DdeAttachLoop receives a descriptor and a function, and returns an id that is later
        // passed back to release the watch. Both lambdas keep g_watched in step with
        // g_loopWatches, so the checks below hold in either mode.
        DdeAttachLoop(
            [](int fd, std::function<void()> fn) {
                g_loopWatches[g_nextWatch] = {fd, std::move(fn)};
                addFd(fd, nullptr);
                return g_nextWatch++;
            },
            [](uintptr_t id) {
                removeFd(g_loopWatches.at(id).first, nullptr);
                g_loopWatches.erase(id);
            });
    } else {
        DdeSetLoopHooks(addFd, removeFd, nullptr);
    }
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    // Right after initializing, before anyone connects, a single descriptor is watched.
    EXPECT_EQ(g_watched.size(), 1u);  // one descriptor stands for all the layer waits for
    HSZ svc = DdeCreateStringHandleA(g_inst, "PARENT", CP_WINANSI);
    DdeNameService(g_inst, svc, nullptr, DNS_REGISTER);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);

    // The outside loop: wait on the announced descriptors, pump when one is
    // readable, never otherwise.
    int status = -1;
    bool exited = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops once the child has exited and its disconnect was seen, or after 10 seconds. The layer
    // runs only when poll reports a watched descriptor readable: the raw hooks pump, and the
    // attached mode runs the functions registered for the ready descriptors.
    while (!(exited && sawEvent("DISCONNECT self=0")) && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        for (int fd : g_watched) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 50) > 0) {
            if (!attach) {
                DdePump(0);
            } else {
                // The functions are copied out first because running one may add or erase entries
                // in g_loopWatches while it is being walked.
                std::vector<std::function<void()>> ready;
                for (const pollfd& p : fds)
                    if (p.revents)
                        for (auto& [id, w] : g_loopWatches)
                            if (w.first == p.fd) ready.push_back(w.second);
                for (auto& fn : ready) fn();
            }
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    }
    ASSERT_TRUE(exited);
    m_children.clear();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sawEvent("CONFIRM T PARENT"));
    EXPECT_TRUE(sawEvent("DISCONNECT self=0"));
    // A single watch for the whole test, so the accepted conversation was served without a watch
    // of its own.
    EXPECT_EQ(g_everWatched, 1);         // the conversation's socket needed no watch of its own
    EXPECT_EQ(g_watched.size(), 1u);
    DdeFreeStringHandle(g_inst, svc);
    DdeUninitialize(g_inst);
    g_inst = 0;
    // Ending the instance releases its watch.
    EXPECT_TRUE(g_watched.empty());
    if (attach) DdeDetachLoop();
    else DdeSetLoopHooks(nullptr, nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hooks, DdeLoop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Attached" : "RawHooks"; });

// ---- hostile frames --------------------------------------------------------

using ddeflood::frame;
using ddeflood::le32;
using ddeflood::str8;
// Greeting payload: type byte 1, a 32-bit magic, a version byte, a zero byte, the byte 3, then
// service "FUZZ" and the topic through str8, and two 32-bit ones. The parameters let cases spoil
// the magic, the version or the topic.
std::string hello(uint32_t magic = 0x45444456, uint16_t version = 1, const std::string& topic = "T") {
    return frame(std::string("\x01", 1) + le32(magic) + std::string(1, static_cast<char>(version)) + '\0' + '\x03' +
                 str8("FUZZ") + str8(topic) + le32(1) + le32(1));
}
// Transaction payload: type byte 4, a fixed 32-bit 7, the transaction type low byte first, the
// bytes 01 00, the item through str8, then tail. Cases change the tail to add bytes or a bad data
// length.
std::string xactFrame(uint16_t xtyp, const std::string& item, const std::string& tail = "\x00") {
    return frame(std::string("\x04", 1) + le32(7) + std::string(1, static_cast<char>(xtyp & 0xFF)) +
                 static_cast<char>(xtyp >> 8) + std::string("\x01\x00", 2) + str8(item) + tail);
}

TEST_F(DdeIpc, HostileFramesEndOnlyTheirConversation) {
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ svc = DdeCreateStringHandleA(g_inst, "FUZZ", CP_WINANSI);
    DdeNameService(g_inst, svc, nullptr, DNS_REGISTER);
    std::string sockPath;
    // Only FUZZ is registered, so the directory holds one socket, whichever entry the loop ends
    // on.
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) sockPath = e.path();

    std::mt19937 rng(12345);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    // The first four bytes are the frame length, little-endian: 8 means a complete frame of 8
    // random bytes, followed by the rest of the noise.
    noise[0] = 8;  // a small length, so the frame is complete and must be judged
    noise[1] = noise[2] = noise[3] = 0;

    struct Case {
        const char* name;
        std::string bytes;
        bool closeFirst;  // we end the connection ourselves after sending
    };
    // Each case must make the service end only this connection. The service must still answer a
    // fresh conversation afterwards.
    const Case cases[] = {
        {"zero length", le32(0), false},
        {"length over 16 MiB", le32((16u << 20) + 1), false},
        {"truncated frame", le32(100) + "abc", true},
        {"unknown frame type", frame("\x63"), false},
        {"wrong magic", hello(0x12345678), false},
        {"wrong version", hello(0x45444456, 9), false},
        {"name with a zero byte", hello(0x45444456, 1, std::string("T\0x", 3)), false},
        {"name longer than the frame", frame(std::string("\x01VDDE\x01\x00\x03\xff", 9)), false},
        {"transaction before the greeting", xactFrame(XTYP_REQUEST, "x"), false},
        {"unknown transaction type", hello() + xactFrame(0x1234, "x"), false},
        {"bytes after the fields", hello() + xactFrame(XTYP_REQUEST, "x", std::string("\x00zz", 3)), false},
        {"data length past the end", hello() + xactFrame(XTYP_POKE, "x", std::string("\x01\xff\xff\x00\x00", 5)),
         false},
        {"an answer sent to a server", hello() + frame(std::string("\x05", 1) + le32(1) + '\x01' + le32(0)), false},
        {"random bytes", noise, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        // Non-blocking, so the recv inside pumpUntil returns at once and the layer keeps being
        // pumped in this same process.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        if (c.closeFirst) {
            close(fd);
            fd = -1;
            // For the truncated frame we close ourselves; a few pumps let the service see the end
            // before the next connect.
            for (int i = 0; i < 5; ++i) DdePump(10);
        } else {
            // The service ends the connection: whatever else it sends, the
            // stream ends.
            bool ended = pumpUntil(
                [&] {
                    char buf[256];
                    ssize_t n = recv(fd, buf, sizeof buf, 0);
                    // EAGAIN means the stream is still open. End of stream or any other error
                    // counts as ended; replies read before that are discarded.
                    return n == 0 || (n < 0 && errno != EAGAIN);
                },
                3000);
            EXPECT_TRUE(ended);
            close(fd);
        }
        // The service still serves.
        HCONV h = connect("FUZZ", "T");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(xact(h, XTYP_REQUEST, "alive"), "echo:alive");
        DdeDisconnect(h);
    }
    DdeFreeStringHandle(g_inst, svc);
}

TEST_F(DdeIpc, PeerOfAnotherUserIsRefused) {
    // Only root can take another user's credentials for the peer.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ svc = DdeCreateStringHandleA(g_inst, "FUZZ", CP_WINANSI);
    DdeNameService(g_inst, svc, nullptr, DNS_REGISTER);
    std::string sockPath;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) sockPath = e.path();
    std::string greeting = hello();

    pid_t pid = fork();
    if (pid == 0) {
        // Another user for the peer credentials, while file access stays
        // root's so that the socket can be reached at all.
        if (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0) _exit(20);
        setfsuid(0);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(21);
        send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        char buf[64];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // End of stream or an error means the connection was dropped without any answer, reported
        // as exit 0; any bytes received give 1.
        _exit(n == 0 || n < 0 ? 0 : 1);  // 0: closed without an answer
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    // waitpid with WNOHANG inside pumpUntil lets this process serve the connection while it waits
    // for the child.
    ASSERT_TRUE(pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(sawEvent("CONFIRM T FUZZ"));
    DdeFreeStringHandle(g_inst, svc);
}

// ---- partners that keep to the wire format but not to good manners -------

// A partner that speaks the wire format itself, in this process, while our
// own layer serves: reading pumps the layer.
class RawPeer {
public:
    // rawConnect returns a negative value on failure, checked through ok(). Non-blocking mode lets
    // send and next pump our own layer while they wait.
    explicit RawPeer(const std::string& sock) : m_fd(ddeflood::rawConnect(sock)) {
        if (m_fd >= 0) fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawPeer() {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The service lives in this same process and reads only while it is pumped. A full socket
    // buffer (EAGAIN) therefore pumps it for 5 ms rather than waiting, or the send could never
    // finish. Any other error, or a zero-byte send, returns false.
    bool send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n > 0) off += static_cast<size_t>(n);
            else if (n < 0 && errno == EAGAIN) DdePump(5);
            else return false;
        }
        return true;
    }
    // The next frame's payload; false when the service ended the stream
    // (closed() tells) or nothing came within timeoutMs.
    bool next(std::string& payload, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Frames are a 4-byte little-endian length and that many payload bytes. Bytes past one
            // frame stay in m_buf for the next call.
            if (m_buf.size() >= 4) {
                uint32_t len = static_cast<uint8_t>(m_buf[0]) | (static_cast<uint8_t>(m_buf[1]) << 8) |
                               (static_cast<uint8_t>(m_buf[2]) << 16) |
                               (static_cast<uint32_t>(static_cast<uint8_t>(m_buf[3])) << 24);
                // Comparing the remainder with len avoids adding to a length read from the wire.
                if (m_buf.size() - 4 >= len) {
                    payload = m_buf.substr(4, len);
                    m_buf.erase(0, 4 + len);
                    return true;
                }
            }
            char buf[65536];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                m_buf.append(buf, static_cast<size_t>(n));
                continue;
            }
            // End of stream, or an error other than EAGAIN, marks the peer closed. A frame still
            // incomplete in m_buf is then lost.
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                m_closed = true;
                return false;
            }
            // The deadline is checked only when nothing was read, so a stream that keeps
            // delivering bytes runs past it.
            if (std::chrono::steady_clock::now() > end) return false;
            DdePump(5);
        }
    }
    bool closed() const { return m_closed; }

private:
    int m_fd;
    std::string m_buf;
    bool m_closed = false;
};

// An answer to a transaction as it comes off the wire.
struct Reply {
    uint32_t xid = 0;
    // -1 until a reply is parsed.
    int flag = -1;  // 1 acknowledged, 0 not processed, 2 busy
    // Filled only for registered formats, i.e. numbers from 0xC000 up.
    std::string fmtName;
    bool hasData = false;
    std::string data;
};

// Layout, little-endian: type 5, a 32-bit transaction id, a flag byte, a 16-bit field that is
// skipped, a 16-bit format, a length-prefixed name for formats from 0xC000 up, a byte that is 1
// when data follows, then a 32-bit length and the data. It needs at least 10 bytes, and false also
// covers trailing bytes.
bool ParseReply(const std::string& p, Reply& r) {
    size_t pos = 0;
    // Each read is checked against the bytes still left before it is made, so a short or lying
    // payload fails instead of reading past its end.
    auto need = [&](size_t n) { return p.size() - pos >= n; };
    auto u8 = [&] { return static_cast<uint8_t>(p[pos++]); };
    // lo is read in its own statement, which fixes that the low byte comes off the wire first.
    auto u16 = [&] { uint16_t lo = u8(); return static_cast<uint16_t>(lo | (u8() << 8)); };
    auto u32 = [&] { uint32_t lo = u16(); return lo | (static_cast<uint32_t>(u16()) << 16); };
    if (!need(1 + 4 + 1 + 2 + 2) || u8() != 5) return false;
    r.xid = u32();
    r.flag = u8();
    u16();
    uint16_t fmt = u16();
    if (fmt >= 0xC000) {
        if (!need(1)) return false;
        size_t k = u8();
        if (!need(k)) return false;
        r.fmtName = p.substr(pos, k);
        pos += k;
    }
    if (!need(1)) return false;
    r.hasData = u8() == 1;
    if (r.hasData) {
        if (!need(4)) return false;
        size_t k = u32();
        if (!need(k)) return false;
        r.data = p.substr(pos, k);
        pos += k;
    }
    return pos == p.size();
}

class DdePartners : public DdeIpc {
protected:
    // Our instance serving "FUZZ"; the path of its socket.
    std::string serve() {
        // Registers FUZZ. The fixture's socket directory then holds exactly this instance's
        // socket, which the loop returns.
        EXPECT_EQ(DdeInitializeA(&g_inst, callback, 0, 0), static_cast<UINT>(DMLERR_NO_ERROR));
        HSZ svc = DdeCreateStringHandleA(g_inst, "FUZZ", CP_WINANSI);
        DdeNameService(g_inst, svc, nullptr, DNS_REGISTER);
        DdeFreeStringHandle(g_inst, svc);
        std::string path;
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) path = e.path();
        return path;
    }
    // A partner that has greeted and been answered.
    std::unique_ptr<RawPeer> greeted(const std::string& sock) {
        auto peer = std::make_unique<RawPeer>(sock);
        std::string ack;
        // The first two bytes of the answer to the greeting are checked: 2 then 1. The ok() test
        // comes first, so a failed connect sends nothing.
        EXPECT_TRUE(peer->ok() && peer->send(ddeflood::helloFrame("FUZZ", "T")) && peer->next(ack));
        EXPECT_TRUE(!ack.empty() && ack[0] == 2 && ack[1] == 1) << "acknowledged";
        return peer;
    }
    static std::string request(uint32_t xid, const std::string& item, const std::string& fmtName = "") {
        // An empty fmtName asks in CF_TEXT; otherwise the number 0xC000 goes with the name, and
        // the service resolves the name.
        return ddeflood::xactFrame(xid, XTYP_REQUEST, fmtName.empty() ? CF_TEXT : 0xC000, fmtName, item);
    }
};

// Format names come in with transactions. A name is registered only from a
// frame that passed every check, and one conversation registers 32 at most;
// past that (or with the table full) a transaction in a new format is
// answered as not processed and the conversation goes on.
TEST_F(DdePartners, FormatNamesArriveOnlyWithGoodFramesAndWithinBounds) {
    std::string sock = serve();
    // Formats get consecutive numbers, so registering "probe after" one higher than "probe before"
    // shows that nothing was registered in between.
    UINT before = RegisterClipboardFormatA("probe before");
    {
        auto peer = greeted(sock);
        // Bytes after the fields: the frame is refused, and its name with it.
        std::string bad = ddeflood::xactPayload(1, XTYP_REQUEST, 0xC000, "refused name", "fmtname") + "zz";
        ASSERT_TRUE(peer->send(ddeflood::frame(bad)));
        std::string payload;
        EXPECT_FALSE(peer->next(payload));
        EXPECT_TRUE(peer->closed());
    }
    EXPECT_EQ(RegisterClipboardFormatA("probe after"), before + 1) << "no name registered in between";

    auto peer = greeted(sock);
    // Forty new names on one conversation: the first 32 are registered and answered with their
    // name plus the terminator; numbers 33 to 40 get flag 0 and no data.
    for (uint32_t i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        std::string name = "new format " + std::to_string(i);
        ASSERT_TRUE(peer->send(request(i, "fmtname", name)));
        std::string payload;
        Reply r;
        ASSERT_TRUE(peer->next(payload));
        ASSERT_TRUE(ParseReply(payload, r));
        EXPECT_EQ(r.xid, i);
        if (i <= 32) {
            EXPECT_EQ(r.flag, 1);
            EXPECT_EQ(r.fmtName, name);
            EXPECT_EQ(r.data, name + std::string(1, '\0'));
        } else {
            EXPECT_EQ(r.flag, 0);
            EXPECT_FALSE(r.hasData);
        }
    }
    // Known formats, and the conversation itself, still work.
    for (const std::string& name : {std::string("new format 1"), std::string()}) {
        std::string payload;
        Reply r;
        ASSERT_TRUE(peer->send(request(50, name.empty() ? "ping" : "fmtname", name)));
        ASSERT_TRUE(peer->next(payload) && ParseReply(payload, r));
        EXPECT_EQ(r.flag, 1);
    }

    // With the table full (in a process of its own, so the table here stays
    // as it is), a new format is not processed and nothing else changes.
    pid_t pid = fork();
    // The parent blocks in waitpid without pumping. The frames are therefore read and answered by
    // the child's forked copy of the layer, pumped inside peer->next, against the child's table,
    // which it fills until a registration returns 0.
    if (pid == 0) {
        int n = 0;
        while (RegisterClipboardFormatA(("filler " + std::to_string(n)).c_str()) != 0) ++n;
        std::string payload;
        Reply r;
        bool ok = n > 0 && peer->send(request(60, "fmtname", "one more")) && peer->next(payload) &&
                  ParseReply(payload, r) && r.flag == 0 && peer->send(request(61, "ping")) && peer->next(payload) &&
                  ParseReply(payload, r) && r.flag == 1 && r.data == std::string("pong", 5);
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A partner that asks and does not read holds up nobody: its answers wait
// for it, our own transactions are answered meanwhile, and when it reads at
// last it gets every answer, whole and in order.
TEST_F(DdePartners, SlowReaderGetsEveryAnswerLaterAndHoldsUpNobody) {
    std::string sock = serve();
    // Each answer is 1 MiB plus the terminator, so 20 of them pile up to about 20 MiB, below the
    // 64 MiB at which a partner loses its conversation.
    g_values["big"] = std::string(1u << 20, 'x');
    auto slow = greeted(sock);
    const uint32_t kRequests = 20;
    std::string burst;
    for (uint32_t i = 1; i <= kRequests; ++i) burst += request(i, "big");
    // All 20 requests go out in one send, and the peer reads nothing until the loop below.
    ASSERT_TRUE(slow->send(burst));

    HCONV h = connect("FUZZ", "T");
    ASSERT_NE(h, nullptr);
    // Each of our own requests must be answered within a second while the slow partner's answers
    // wait.
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(xact(h, XTYP_REQUEST, "meanwhile"), "echo:meanwhile");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    DdeDisconnect(h);

    for (uint32_t i = 1; i <= kRequests; ++i) {
        SCOPED_TRACE(i);
        std::string payload;
        Reply r;
        ASSERT_TRUE(slow->next(payload));
        ASSERT_TRUE(ParseReply(payload, r));
        EXPECT_EQ(r.xid, i);
        EXPECT_EQ(r.flag, 1);
        // Answers come back whole and in order of transaction id.
        EXPECT_EQ(r.data, g_values["big"] + std::string(1, '\0'));
    }
}

// A partner may send its first transactions in the same write as its
// greeting: they are held to the bounds of a greeted conversation, not to
// the greeting's own (1 KiB), and answered after the greeting is.
TEST_F(DdePartners, TransactionsSentWithTheGreetingAreAnswered) {
    std::string sock = serve();
    // 900 bytes fit within the greeting's 1 KiB, 1100 do not, and 1 MiB is far past it. All three
    // must be accepted when the greeting comes first in the same write.
    for (size_t size : {900u, 1100u, 1u << 20}) {
        SCOPED_TRACE(size);
        RawPeer peer(sock);
        ASSERT_TRUE(peer.ok());
        std::string value(size, 'v');
        // The empty format name makes the poke CF_TEXT. The stored text is read back by the
        // request below and returned with a terminator.
        std::string poke = ddeflood::xactFrame(1, XTYP_POKE, CF_TEXT, "", "kept", &value);
        ASSERT_GE(poke.size(), size);
        ASSERT_TRUE(peer.send(ddeflood::helloFrame("FUZZ", "T") + poke + request(2, "kept")));
        std::string payload;
        ASSERT_TRUE(peer.next(payload)) << "the greeting is answered";
        EXPECT_TRUE(payload.size() > 1 && payload[0] == 2 && payload[1] == 1) << "acknowledged";
        Reply r;
        ASSERT_TRUE(peer.next(payload) && ParseReply(payload, r)) << "the poke is answered";
        EXPECT_EQ(r.xid, 1u);
        EXPECT_EQ(r.flag, 1);
        ASSERT_TRUE(peer.next(payload) && ParseReply(payload, r)) << "the request is answered";
        EXPECT_EQ(r.xid, 2u);
        EXPECT_EQ(r.data, value + std::string(1, '\0'));
    }
    // A frame before any greeting is still held to the greeting's bound.
    RawPeer early(sock);
    // 1100 bytes exceed the 1 KiB allowed before a greeting, so the service must drop the
    // connection without an answer.
    std::string value(1100, 'v');
    ASSERT_TRUE(early.send(ddeflood::xactFrame(1, XTYP_POKE, CF_TEXT, "", "kept", &value)));
    std::string payload;
    EXPECT_FALSE(early.next(payload));
    EXPECT_TRUE(early.closed());
}

// A partner that lets 64 MiB of answers pile up unread loses its
// conversation; a conversation beside it goes on.
TEST_F(DdePartners, PartnerPastTheBoundLosesItsConversation) {
    std::string sock = serve();
    // 80 requests of 1 MiB each, about 80 MiB, exceed the 64 MiB bound.
    g_values["big"] = std::string(1u << 20, 'x');
    auto hog = greeted(sock);
    auto modest = greeted(sock);
    std::string burst;
    for (uint32_t i = 1; i <= 80; ++i) burst += request(i, "big");
    // The service may close the connection part way through the burst, which makes the send fail;
    // its result is ignored.
    hog->send(burst);  // may fail part way: the service ends the conversation
    // About a second of pumping lets the service build answers until the hog passes the bound.
    for (int i = 0; i < 100; ++i) DdePump(10);
    uint32_t answered = 0;
    std::string payload;
    while (hog->next(payload, 2000)) ++answered;
    EXPECT_TRUE(hog->closed());
    EXPECT_LT(answered, 80u);
    Reply r;
    ASSERT_TRUE(modest->send(request(1, "ping")));
    ASSERT_TRUE(modest->next(payload) && ParseReply(payload, r));
    EXPECT_EQ(r.data, std::string("pong", 5));
}

// A connection must greet within 2 seconds, and a frame once begun must be
// complete within 5; otherwise the service ends it, also when nothing else
// happens: the layer's timer reaches an outside loop that only watches the
// descriptors it was given.
TEST_F(DdePartners, LateGreetingsAndUnfinishedFramesEndTheirConnection) {
    ddeflood::OutsideLoop loop;
    // Attached before serve, so the instance's descriptor goes to this loop and only the loop
    // drives the layer.
    loop.attach();
    std::string sock = serve();
    struct Case {
        const char* name;
        std::string bytes;
        double minSeconds, maxSeconds;
    };
    std::string hello = ddeflood::helloFrame("FUZZ", "T");
    // Windows are the 2-second greeting limit and the 5-second frame limit, with slack for timer
    // and poll granularity. The third case greets fully, then sends only part of a request frame.
    const Case cases[] = {
        {"says nothing", "", 1.8, 3.5},
        {"greeting begun", hello.substr(0, 10), 1.8, 3.5},
        {"frame begun after the greeting", hello + request(1, "ping").substr(0, 12), 4.8, 7.0},
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::make_unique<RawPeer>(sock));
        ASSERT_TRUE(peers.back()->ok());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(peers.back()->send(c.bytes));
        }
    }
    std::vector<double> endedAt(peers.size(), -1);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Runs until every peer has ended or 8 seconds pass. A peer never ended keeps -1 and fails its
    // EXPECT_GE.
    while (elapsed() < 8 && std::count(endedAt.begin(), endedAt.end(), -1) > 0) {
        std::vector<pollfd> open;
        for (size_t i = 0; i < peers.size(); ++i)
            if (endedAt[i] < 0) open.push_back({peers[i]->fd(), POLLIN, 0});
        // Each round gives the loop up to 100 ms and the descriptors of the peers still open.
        loop.runOnce(100, &open);
        for (size_t i = 0; i < peers.size(); ++i) {
            char buf[4096];
            ssize_t n;
            // Drains without blocking, including the answer to the third case's greeting. A recv
            // of 0 is the end of the stream and stamps the time.
            while ((n = recv(peers[i]->fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0) {
            }
            if (endedAt[i] < 0 && n == 0) endedAt[i] = elapsed();
        }
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_GE(endedAt[i], cases[i].minSeconds);
        EXPECT_LE(endedAt[i], cases[i].maxSeconds);
    }
    DdeUninitialize(g_inst);
    g_inst = 0;
    DdeDetachLoop();
}

// One partner process holds 16 connections at most. A connection that has
// not said anything gives its place to a new one; when all of them have
// greeted, the new one is refused at once. Another process still gets in.
TEST_F(DdePartners, OnePartnerCannotTakeEveryConnection) {
    std::string sock = serve();
    std::vector<std::unique_ptr<RawPeer>> mine;
    for (int i = 0; i < 16; ++i) mine.push_back(std::make_unique<RawPeer>(sock));
    // About 100 ms of pumping lets the service accept all 16 connections before the 17th arrives.
    for (int i = 0; i < 20; ++i) DdePump(5);
    // A 17th that greets takes the place of one that said nothing.
    auto more = greeted(sock);
    int ended = 0;
    for (auto& p : mine) {
        std::string payload;
        // 10 ms is enough here, since a dropped connection already reads as end of stream.
        if (!p->next(payload, 10) && p->closed()) ++ended;
    }
    // The one that greets takes a silent one's place, so exactly one of the 16 is ended.
    EXPECT_EQ(ended, 1);

    // All sixteen greeted: the next is refused without an answer.
    mine.clear();
    for (int i = 0; i < 15; ++i) mine.push_back(greeted(sock));
    RawPeer refused(sock);
    ASSERT_TRUE(refused.ok());
    refused.send(ddeflood::helloFrame("FUZZ", "T"));
    std::string payload;
    EXPECT_FALSE(refused.next(payload));
    EXPECT_TRUE(refused.closed());

    // Another process is let in.
    pid_t pid = fork();
    // A separate process with the same user is not counted against this process's 16.
    if (pid == 0) {
        int fd = ddeflood::rawConnect(sock);
        char ack[64];
        // The acknowledgement is read right after the 4-byte length, so ack[4] and ack[5] are its
        // first two payload bytes. A recv of more than 5 bytes is required so both were received.
        bool ok = fd >= 0 && ddeflood::sendAll(fd, ddeflood::helloFrame("FUZZ", "T")) &&
                  recv(fd, ack, sizeof ack, 0) > 5 && ack[4] == 2 && ack[5] == 1;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    // The parent pumps while waiting, since the child's greeting is served only by this process's
    // layer.
    ASSERT_TRUE(pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
