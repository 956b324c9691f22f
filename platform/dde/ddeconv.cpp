// Instances, conversations and transactions over Unix-domain sockets.
//
// Every instance listens on its own socket "i-<pid>-<instance>" in the per-user
// directory. A connect goes to each instance socket in turn, as a broadcast
// would, until one accepts; the accepted socket then carries that one
// conversation. Both ends run the same frame reader; frames are
//   u32 payload length (little-endian, 1 .. 16 MiB), then the payload:
//   u8 frame type, then the fields of that type (see encodeFrame).
// A frame that breaks any rule ends its conversation; nothing a peer sends can
// end the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "dde/ddeint.h"

namespace ddeint {

namespace {

constexpr uint32_t kMagic = 0x45444456;  // "VDDE"
constexpr uint16_t kVersion = 1;
constexpr int kHandshakeMs = 5000;
constexpr int kWriteMs = 5000;
constexpr size_t kMaxQueuedBytes = 64u << 20;
constexpr size_t kMaxFrameData = kMaxFrame - 1024;  // room for a frame's other fields

enum FrameType : uint8_t {
    FR_HELLO = 1,    // client -> server: open a conversation
    FR_ACK = 2,      // server -> client: the answer to FR_HELLO
    FR_NOTIFY = 3,   // a service was registered or unregistered
    FR_XACT = 4,     // client -> server: a transaction
    FR_REPLY = 5,    // server -> client: the answer to FR_XACT
    FR_ADVDATA = 6,  // server -> client: advise data
    FR_BYE = 7,      // either end: the conversation ends
};

struct Frame {
    uint8_t type = 0;
    uint8_t flag = 0;
    uint16_t xtyp = 0;
    uint16_t status = 0;
    uint32_t xid = 0;
    uint32_t pid = 0;
    uint32_t inst = 0;
    UINT fmt = 0;
    std::string s1, s2, s3;
    bool hasData = false;
    std::vector<BYTE> data;
};

// ---- encoding --------------------------------------------------------------

struct Writer {
    std::string b;
    bool ok = true;
    void u8(uint8_t v) { b.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void str(const std::string& s) {
        if (s.size() > kMaxName) ok = false;
        u8(static_cast<uint8_t>(s.size()));
        b += s.substr(0, kMaxName);
    }
    void fmt(UINT f) {
        if (f > 0xFFFF) ok = false;
        u16(static_cast<uint16_t>(f));
        if (f >= 0xC000) {
            std::string name;
            if (!formatName(f, name)) ok = false;
            str(name);
        }
    }
    void data(bool has, const std::vector<BYTE>& d) {
        u8(has ? 1 : 0);
        if (has) {
            u32(static_cast<uint32_t>(d.size()));
            b.append(reinterpret_cast<const char*>(d.data()), d.size());
        }
    }
};

struct Reader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t k) {
        if (!ok || n - pos < k) ok = false;
        return ok;
    }
    uint8_t u8() { return need(1) ? p[pos++] : 0; }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    std::string str() {
        size_t k = u8();
        if (!need(k)) return {};
        std::string s(reinterpret_cast<const char*>(p + pos), k);
        pos += k;
        if (s.find('\0') != std::string::npos) ok = false;
        return s;
    }
    UINT fmt() {
        UINT f = u16();
        if (ok && f >= 0xC000) {
            std::string name = str();
            if (name.empty()) ok = false;
            if (!ok) return 0;
            f = RegisterClipboardFormatA(name.c_str());
            if (!f) ok = false;
        }
        return f;
    }
    void data(bool& has, std::vector<BYTE>& d) {
        uint8_t h = u8();
        if (h > 1) ok = false;
        has = h == 1;
        if (!has || !ok) return;
        uint32_t k = u32();
        if (!need(k)) return;
        d.assign(p + pos, p + pos + k);
        pos += k;
    }
    bool end() const { return ok && pos == n; }
};

bool validClientXtyp(uint16_t t) {
    switch (t & ~(XTYPF_NODATA | XTYPF_ACKREQ)) {
    case XTYP_ADVSTART:
        return true;
    default:
        break;
    }
    return t == XTYP_REQUEST || t == XTYP_ADVSTOP || t == XTYP_EXECUTE || t == XTYP_POKE;
}

bool encodeFrame(const Frame& f, std::string& out) {
    Writer w;
    w.u32(0);  // length, filled in below
    w.u8(f.type);
    switch (f.type) {
    case FR_HELLO:
        w.u32(kMagic);
        w.u16(kVersion);
        w.u8(f.flag);
        w.str(f.s1);
        w.str(f.s2);
        w.u32(f.pid);
        w.u32(f.inst);
        break;
    case FR_ACK:
        w.u8(f.flag);
        w.str(f.s1);
        w.str(f.s2);
        w.str(f.s3);
        w.u32(f.pid);
        w.u32(f.inst);
        break;
    case FR_NOTIFY:
        w.u8(f.flag);
        w.str(f.s1);
        w.str(f.s3);
        break;
    case FR_XACT:
        w.u32(f.xid);
        w.u16(f.xtyp);
        w.fmt(f.fmt);
        w.str(f.s1);
        w.data(f.hasData, f.data);
        break;
    case FR_REPLY:
        w.u32(f.xid);
        w.u8(f.flag);
        w.u16(f.status);
        w.fmt(f.fmt);
        w.data(f.hasData, f.data);
        break;
    case FR_ADVDATA:
        w.fmt(f.fmt);
        w.str(f.s1);
        w.data(f.hasData, f.data);
        break;
    case FR_BYE:
        break;
    default:
        return false;
    }
    size_t len = w.b.size() - 4;
    if (!w.ok || len > kMaxFrame) return false;
    for (int i = 0; i < 4; ++i) w.b[i] = static_cast<char>((len >> (8 * i)) & 0xFF);
    out = std::move(w.b);
    return true;
}

bool decodeFrame(const uint8_t* p, size_t n, Frame& f) {
    Reader r{p, n};
    f.type = r.u8();
    switch (f.type) {
    case FR_HELLO:
        if (r.u32() != kMagic) return false;
        if (r.u16() != kVersion) return false;
        f.flag = r.u8();
        if (f.flag & ~3) return false;
        f.s1 = r.str();
        f.s2 = r.str();
        f.pid = r.u32();
        f.inst = r.u32();
        break;
    case FR_ACK:
        f.flag = r.u8();
        if (f.flag > 1) return false;
        f.s1 = r.str();
        f.s2 = r.str();
        f.s3 = r.str();
        f.pid = r.u32();
        f.inst = r.u32();
        if (f.flag && (f.s1.empty() || f.s2.empty())) return false;
        break;
    case FR_NOTIFY:
        f.flag = r.u8();
        if (f.flag != 1 && f.flag != 2) return false;
        f.s1 = r.str();
        f.s3 = r.str();
        if (f.s1.empty()) return false;
        break;
    case FR_XACT:
        f.xid = r.u32();
        f.xtyp = r.u16();
        if (f.xid == 0 || !validClientXtyp(f.xtyp)) return false;
        f.fmt = r.fmt();
        f.s1 = r.str();
        r.data(f.hasData, f.data);
        if ((f.xtyp != XTYP_EXECUTE && f.s1.empty()) ||
            ((f.xtyp == XTYP_EXECUTE || f.xtyp == XTYP_POKE) != f.hasData))
            return false;
        break;
    case FR_REPLY:
        f.xid = r.u32();
        f.flag = r.u8();
        if (f.flag > 2) return false;
        f.status = r.u16();
        f.fmt = r.fmt();
        r.data(f.hasData, f.data);
        break;
    case FR_ADVDATA:
        f.fmt = r.fmt();
        f.s1 = r.str();
        r.data(f.hasData, f.data);
        if (f.s1.empty()) return false;
        break;
    case FR_BYE:
        break;
    default:
        return false;
    }
    return r.end();
}

// ---- state -----------------------------------------------------------------

struct Link {
    std::string item;
    UINT fmt;
    UINT flags;
};

enum ConvState { CS_HANDSHAKE, CS_CONNECTING, CS_ESTABLISHED, CS_DEAD };

struct Conv {
    uintptr_t h = 0;
    DWORD inst = 0;
    int fd = -1;
    bool client = false;
    ConvState state = CS_HANDSHAKE;
    std::string service, topic, partnerService;
    uint32_t partnerPid = 0, partnerInst = 0;
    HSZ hszSvc = nullptr, hszTopic = nullptr, hszSvcPartner = nullptr;
    std::string inbuf;
    std::deque<Frame> queue;
    size_t queuedBytes = 0;
    bool busy = false;
    bool eof = false;  // the peer has closed; the queue is handled, then the conversation ends
    uint32_t nextXid = 1;
    uint32_t waitXid = 0;
    bool haveReply = false;
    Frame reply;
    std::vector<Link> links;
    // The transaction in progress, for DdeQueryConvInfo.
    HSZ curItem = nullptr;
    UINT curFmt = 0, curType = 0;

    bool self() const { return partnerPid == static_cast<uint32_t>(getpid()) && partnerInst == inst; }
    HCONV handle() const { return reinterpret_cast<HCONV>(h); }
};

using ConvPtr = std::shared_ptr<Conv>;
using InstPtr = std::shared_ptr<Instance>;

std::map<DWORD, InstPtr>& instances() {
    static std::map<DWORD, InstPtr> m;
    return m;
}
std::map<uintptr_t, ConvPtr>& convs() {
    static std::map<uintptr_t, ConvPtr> m;
    return m;
}
DWORD g_nextInst = 1;
uintptr_t g_nextConv = 0x2000;

DDEFDPROC g_addFd = nullptr;
DDEFDPROC g_removeFd = nullptr;
void* g_hookCtx = nullptr;
// Readable while frames wait for dispatch that no socket will announce (they
// arrived during a synchronous call), so that an outside loop calls DdePump.
int g_wakeFd = -1;

void watchFd(int fd) {
    if (g_addFd && fd >= 0) g_addFd(fd, g_hookCtx);
}
void unwatchFd(int fd) {
    if (g_removeFd && fd >= 0) g_removeFd(fd, g_hookCtx);
}

InstPtr instPtr(DWORD id) {
    auto it = instances().find(id);
    if (it == instances().end() || !it->second->alive) return nullptr;
    return it->second;
}

ConvPtr convPtr(HCONV h) {
    auto it = convs().find(reinterpret_cast<uintptr_t>(h));
    return it == convs().end() ? nullptr : it->second;
}

void setError(DWORD inst, UINT err) {
    if (Instance* in = findInstance(inst)) in->lastError = err;
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Calls the instance's callback, keeping the instance alive for the call.
HDDEDATA callBack(DWORD inst, UINT type, UINT fmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                  ULONG_PTR d1, ULONG_PTR d2) {
    InstPtr in = instPtr(inst);
    if (!in || !in->callback) return nullptr;
    return in->callback(type, fmt, hConv, hsz1, hsz2, hData, d1, d2);
}

// ---- the socket directory --------------------------------------------------

bool socketDir(std::string& out) {
    std::string dir;
    const char* env = getenv("VEXO_DDE_DIR");
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (env && *env) dir = env;
    else if (xdg && *xdg) dir = std::string(xdg) + "/vexo-dde";
    else dir = "/tmp/vexo-dde-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Only a real directory of ours that nobody else can open will do: a
    // symlink, another owner or a looser mode could let another user listen
    // in place of our partners.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) return false;
    out = dir;
    return true;
}

bool makeAddr(const std::string& path, sockaddr_un& addr) {
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The instance sockets of the directory, in name order.
std::vector<std::string> instanceSockets(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strncmp(e->d_name, "i-", 2) == 0) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Connects to an instance socket; -1 when nobody of ours listens there. A
// socket left behind by a process that no longer exists is removed.
int connectTo(const std::string& dir, const std::string& name) {
    sockaddr_un addr;
    std::string path = dir + "/" + name;
    if (!makeAddr(path, addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            long pid = strtol(name.c_str() + 2, nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(path.c_str());
        }
        return -1;
    }
    if (!peerIsUs(fd)) {
        close(fd);
        return -1;
    }
    setNonBlocking(fd);
    return fd;
}

// Writes a whole frame, waiting at most kWriteMs for the peer to take it.
bool sendFrame(int fd, const Frame& f) {
    std::string bytes;
    if (fd < 0 || !encodeFrame(f, bytes)) return false;
    size_t off = 0;
    int64_t deadline = nowMs() + kWriteMs;
    while (off < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int64_t left = deadline - nowMs();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(left));
            continue;
        }
        return false;
    }
    return true;
}

// ---- conversations ---------------------------------------------------------

ConvPtr newConv(DWORD inst, int fd, bool client, ConvState state) {
    auto c = std::make_shared<Conv>();
    c->h = g_nextConv;
    g_nextConv += 8;
    c->inst = inst;
    c->fd = fd;
    c->client = client;
    c->state = state;
    convs()[c->h] = c;
    watchFd(fd);
    return c;
}

void releaseConvStrings(Conv& c) {
    for (HSZ* p : {&c.hszSvc, &c.hszTopic, &c.hszSvcPartner, &c.curItem}) {
        if (*p) strRelease(c.inst, *p);
        *p = nullptr;
    }
}

// Ends a conversation locally. With notify, the instance learns through
// XTYP_DISCONNECT that its partner has gone.
void closeConv(const ConvPtr& c, bool notify) {
    if (c->state == CS_DEAD) return;
    bool established = c->state == CS_ESTABLISHED;
    c->state = CS_DEAD;
    if (!c->eof) unwatchFd(c->fd);
    close(c->fd);
    c->fd = -1;
    c->queue.clear();
    c->queuedBytes = 0;
    c->inbuf.clear();
    if (notify && established) {
        InstPtr in = instPtr(c->inst);
        if (in && !(in->afCmd & CBF_SKIP_DISCONNECTS))
            callBack(c->inst, XTYP_DISCONNECT, 0, c->handle(), nullptr, nullptr, nullptr, 0, c->self() ? 1 : 0);
    }
    releaseConvStrings(*c);
    convs().erase(c->h);
}

void sendBye(const ConvPtr& c) {
    Frame f;
    f.type = FR_BYE;
    sendFrame(c->fd, f);
}

std::string instanceServiceName(const std::string& svc, DWORD inst) {
    return svc + "(" + std::to_string(getpid()) + "-" + std::to_string(inst) + ")";
}

const std::string* findService(const Instance& in, const std::string& svc) {
    for (const std::string& s : in.services)
        if (sameName(s, svc)) return &s;
    return nullptr;
}

void releaseTemp(DWORD inst, HSZ h) {
    if (h) strRelease(inst, h);
}

// The answer of a callback that returned a data handle: its bytes, and the
// handle freed unless the application keeps it.
bool takeData(HDDEDATA h, std::vector<BYTE>& bytes, UINT& fmt) {
    std::vector<BYTE>* p = nullptr;
    UINT f = 0;
    bool appOwned = false;
    if (!h || h == CBR_BLOCK || !dataGet(h, &p, &f, &appOwned)) return false;
    bytes = *p;
    if (f) fmt = f;
    if (!appOwned) dataFree(h);
    return true;
}

void handleHello(const ConvPtr& c, const Frame& f) {
    InstPtr in = instPtr(c->inst);
    if (!in) return closeConv(c, false);
    c->partnerPid = f.pid;
    c->partnerInst = f.inst;
    bool self = c->self();
    bool haveSvc = f.flag & 1, haveTopic = f.flag & 2;
    bool accept = false;
    std::string svc, topic;
    bool refused = (in->afCmd & APPCMD_CLIENTONLY) || (in->afCmd & CBF_FAIL_CONNECTIONS) ||
                   (self && (in->afCmd & CBF_FAIL_SELFCONNECTIONS)) || in->services.empty() ||
                   (haveSvc && (f.s1.empty() || f.s1.size() > kMaxName)) || (haveTopic && f.s2.empty());
    const std::string* reg = haveSvc ? findService(*in, f.s1) : nullptr;
    if (haveSvc && !reg && !in->filterOff) refused = true;
    CONVCONTEXT cc{};
    cc.cb = sizeof cc;
    cc.iCodePage = CP_WINANSI;
    if (!refused && haveSvc && haveTopic) {
        HSZ hT = strAdd(c->inst, f.s2), hS = strAdd(c->inst, f.s1);
        HDDEDATA r = callBack(c->inst, XTYP_CONNECT, 0, nullptr, hT, hS, nullptr, reinterpret_cast<ULONG_PTR>(&cc),
                              self ? 1 : 0);
        releaseTemp(c->inst, hT);
        releaseTemp(c->inst, hS);
        if (r) {
            accept = true;
            svc = reg ? *reg : f.s1;
            topic = f.s2;
        }
    } else if (!refused) {
        HSZ hT = haveTopic ? strAdd(c->inst, f.s2) : nullptr;
        HSZ hS = haveSvc ? strAdd(c->inst, f.s1) : nullptr;
        HDDEDATA r = callBack(c->inst, XTYP_WILDCONNECT, 0, nullptr, hT, hS, nullptr,
                              reinterpret_cast<ULONG_PTR>(&cc), self ? 1 : 0);
        std::vector<BYTE> pairs;
        UINT fmt = 0;
        if (takeData(r, pairs, fmt)) {
            // The first complete pair names the conversation.
            for (size_t off = 0; off + sizeof(HSZPAIR) <= pairs.size(); off += sizeof(HSZPAIR)) {
                HSZPAIR pr;
                memcpy(&pr, pairs.data() + off, sizeof pr);
                if (!pr.hszSvc || !pr.hszTopic) break;
                const std::string* s = strText(pr.hszSvc);
                const std::string* t = strText(pr.hszTopic);
                if (s && t) {
                    accept = true;
                    svc = *s;
                    topic = *t;
                    break;
                }
            }
        }
        releaseTemp(c->inst, hT);
        releaseTemp(c->inst, hS);
    }
    if (c->state == CS_DEAD) return;
    in = instPtr(c->inst);
    if (!in) return closeConv(c, false);
    Frame ack;
    ack.type = FR_ACK;
    ack.flag = accept ? 1 : 0;
    if (accept) {
        ack.s1 = svc;
        ack.s2 = topic;
        ack.s3 = instanceServiceName(svc, in->id);
    }
    ack.pid = static_cast<uint32_t>(getpid());
    ack.inst = in->id;
    if (!sendFrame(c->fd, ack) || !accept) return closeConv(c, false);
    c->state = CS_ESTABLISHED;
    c->service = svc;
    c->topic = topic;
    c->hszSvc = strAdd(c->inst, svc);
    c->hszTopic = strAdd(c->inst, topic);
    c->hszSvcPartner = strAdd(c->inst, svc);
    if (!(in->afCmd & CBF_SKIP_CONNECT_CONFIRMS))
        callBack(c->inst, XTYP_CONNECT_CONFIRM, 0, c->handle(), c->hszTopic, c->hszSvc, nullptr, 0, self ? 1 : 0);
}

void handleNotify(const ConvPtr& c, const Frame& f) {
    InstPtr in = instPtr(c->inst);
    closeConv(c, false);
    if (!in) return;
    bool reg = f.flag == 1;
    if (in->afCmd & (reg ? CBF_SKIP_REGISTRATIONS : CBF_SKIP_UNREGISTRATIONS)) return;
    HSZ h1 = strAdd(in->id, f.s1), h2 = strAdd(in->id, f.s3);
    callBack(in->id, reg ? XTYP_REGISTER : XTYP_UNREGISTER, 0, nullptr, h1, h2, nullptr, 0, 0);
    releaseTemp(in->id, h1);
    releaseTemp(in->id, h2);
}

void handleXact(const ConvPtr& c, const Frame& f) {
    InstPtr in = instPtr(c->inst);
    if (!in) return closeConv(c, false);
    HCONV h = c->handle();
    HSZ hItem = f.s1.empty() ? nullptr : strAdd(c->inst, f.s1);
    if (c->curItem) strRelease(c->inst, c->curItem);
    c->curItem = hItem ? strAdd(c->inst, f.s1) : nullptr;
    c->curFmt = f.fmt;
    c->curType = f.xtyp;
    Frame rep;
    rep.type = FR_REPLY;
    rep.xid = f.xid;
    rep.fmt = f.fmt;
    UINT base = f.xtyp;
    if ((base & ~(XTYPF_NODATA | XTYPF_ACKREQ)) == XTYP_ADVSTART) base = XTYP_ADVSTART;
    auto statusOf = [&](HDDEDATA r) {
        uintptr_t v = reinterpret_cast<uintptr_t>(r);
        rep.status = static_cast<uint16_t>(v & 0xFFFF);
        rep.flag = (v & DDE_FACK) ? 1 : ((v & DDE_FBUSY) ? 2 : 0);
    };
    switch (base) {
    case XTYP_REQUEST:
        if (!(in->afCmd & CBF_FAIL_REQUESTS)) {
            HDDEDATA r = callBack(c->inst, XTYP_REQUEST, f.fmt, h, c->hszTopic, hItem, nullptr, 0, 0);
            if (r == CBR_BLOCK) rep.flag = 2;
            else if (takeData(r, rep.data, rep.fmt)) {
                rep.flag = 1;
                rep.hasData = true;
                rep.status = DDE_FACK;
            }
        }
        break;
    case XTYP_ADVSTART:
        if (!(in->afCmd & CBF_FAIL_ADVISES) &&
            callBack(c->inst, XTYP_ADVSTART, f.fmt, h, c->hszTopic, hItem, nullptr, 0, 0)) {
            auto it = std::find_if(c->links.begin(), c->links.end(),
                                   [&](const Link& l) { return sameName(l.item, f.s1) && l.fmt == f.fmt; });
            UINT flags = f.xtyp & (XTYPF_NODATA | XTYPF_ACKREQ);
            if (it == c->links.end()) c->links.push_back({f.s1, f.fmt, flags});
            else it->flags = flags;
            rep.flag = 1;
            rep.status = DDE_FACK;
        }
        break;
    case XTYP_ADVSTOP: {
        auto it = std::find_if(c->links.begin(), c->links.end(),
                               [&](const Link& l) { return sameName(l.item, f.s1) && l.fmt == f.fmt; });
        if (it != c->links.end()) {
            c->links.erase(it);
            rep.flag = 1;
            rep.status = DDE_FACK;
            callBack(c->inst, XTYP_ADVSTOP, f.fmt, h, c->hszTopic, hItem, nullptr, 0, 0);
        }
        break;
    }
    case XTYP_EXECUTE:
    case XTYP_POKE:
        if (!(in->afCmd & (base == XTYP_EXECUTE ? CBF_FAIL_EXECUTES : CBF_FAIL_POKES))) {
            HDDEDATA hData = dataNew(c->inst, f.data.data(), f.data.size(), f.fmt, f.s1, false);
            HDDEDATA r = callBack(c->inst, base, f.fmt, h, c->hszTopic, base == XTYP_EXECUTE ? nullptr : hItem, hData,
                                  0, 0);
            dataFree(hData);
            statusOf(r);
        }
        break;
    default:
        break;
    }
    releaseTemp(c->inst, hItem);
    if (c->curItem) strRelease(c->inst, c->curItem);
    c->curItem = nullptr;
    c->curType = c->curFmt = 0;
    if (rep.hasData && rep.data.size() > kMaxFrameData) {
        // More than a frame carries: the request is answered as not processed.
        rep = Frame{};
        rep.type = FR_REPLY;
        rep.xid = f.xid;
        rep.fmt = f.fmt;
    }
    if (c->state == CS_ESTABLISHED && !sendFrame(c->fd, rep)) closeConv(c, true);
}

void handleAdvData(const ConvPtr& c, const Frame& f) {
    HSZ hItem = strAdd(c->inst, f.s1);
    HDDEDATA hData = f.hasData ? dataNew(c->inst, f.data.data(), f.data.size(), f.fmt, f.s1, false) : nullptr;
    callBack(c->inst, XTYP_ADVDATA, f.fmt, c->handle(), c->hszTopic, hItem, hData, 0, 0);
    if (hData) dataFree(hData);
    releaseTemp(c->inst, hItem);
}

void handleFrame(const ConvPtr& c, const Frame& f) {
    switch (c->state) {
    case CS_HANDSHAKE:
        if (f.type == FR_HELLO) return handleHello(c, f);
        if (f.type == FR_NOTIFY) return handleNotify(c, f);
        break;
    case CS_ESTABLISHED:
        if (f.type == FR_BYE) return closeConv(c, true);
        if (!c->client && f.type == FR_XACT) return handleXact(c, f);
        if (c->client && f.type == FR_ADVDATA) return handleAdvData(c, f);
        break;
    default:
        break;
    }
    closeConv(c, true);  // a frame that has no place here
}

// Handles the queued frames of a conversation, unless a frame of it is being
// handled further up the stack (that one goes on with the queue when done).
// A conversation still being opened keeps its frames until it stands.
void dispatch(const ConvPtr& c) {
    if (c->busy || c->state == CS_CONNECTING || c->state == CS_DEAD) return;
    c->busy = true;
    while (!c->queue.empty() && c->state != CS_DEAD) {
        Frame f = std::move(c->queue.front());
        c->queue.pop_front();
        c->queuedBytes -= std::min(c->queuedBytes, f.data.size() + 64);
        handleFrame(c, f);
    }
    c->busy = false;
    if (c->eof && c->state != CS_DEAD) closeConv(c, true);
}

bool needsDispatch(const Conv& c) {
    return (!c.queue.empty() || c.eof) && !c.busy && c.state != CS_CONNECTING && c.state != CS_DEAD;
}

// Takes one decoded frame off the wire: answers go to the waiting caller at
// once, everything else waits in the queue for dispatch.
bool route(const ConvPtr& c, Frame&& f) {
    if (f.type == FR_ACK) {
        if (!c->client || c->state != CS_CONNECTING || c->haveReply) return false;
        c->reply = std::move(f);
        c->haveReply = true;
        return true;
    }
    if (f.type == FR_REPLY) {
        if (!c->client || c->state != CS_ESTABLISHED) return false;
        if (c->waitXid != 0 && f.xid == c->waitXid && !c->haveReply) {
            c->reply = std::move(f);
            c->haveReply = true;
        }
        return true;  // a late answer to a transaction that timed out is dropped
    }
    c->queuedBytes += f.data.size() + 64;
    if (c->queuedBytes > kMaxQueuedBytes) return false;
    c->queue.push_back(std::move(f));
    return true;
}

void onReadable(const ConvPtr& c) {
    char buf[65536];
    for (int rounds = 0; rounds < 256 && c->state != CS_DEAD; ++rounds) {
        ssize_t n = recv(c->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) return closeConv(c, true);
        if (n == 0) {
            if (!c->inbuf.empty()) return closeConv(c, true);  // ended inside a frame
            c->eof = true;
            unwatchFd(c->fd);  // nothing more to read; the queue is kicked instead
            return;
        }
        c->inbuf.append(buf, static_cast<size_t>(n));
        size_t off = 0;
        while (c->inbuf.size() - off >= 4) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(c->inbuf.data() + off);
            uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            if (len == 0 || len > kMaxFrame) return closeConv(c, true);
            if (c->inbuf.size() - off - 4 < len) break;
            Frame f;
            if (!decodeFrame(p + 4, len, f) || !route(c, std::move(f))) return closeConv(c, true);
            off += 4 + len;
        }
        c->inbuf.erase(0, off);
    }
}

void onAccept(const InstPtr& in) {
    for (;;) {
        int fd = accept4(in->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Only processes of our own user may talk to us.
        if (!peerIsUs(fd)) {
            close(fd);
            continue;
        }
        newConv(in->id, fd, false, CS_HANDSHAKE);
    }
}

// One round: waits up to timeoutMs for activity, handles it. Returns the
// number of events handled.
int pumpOnce(int timeoutMs) {
    int events = 0;
    // Frames left queued by a nested round are handled first.
    std::vector<ConvPtr> ready;
    for (auto& [h, c] : convs())
        if (needsDispatch(*c)) ready.push_back(c);
    for (auto& c : ready) {
        dispatch(c);
        ++events;
    }
    if (events) timeoutMs = 0;

    std::vector<pollfd> fds;
    std::vector<InstPtr> insts;
    std::vector<ConvPtr> cs;
    for (auto& [id, in] : instances())
        if (in->alive && in->listenFd >= 0) {
            fds.push_back({in->listenFd, POLLIN, 0});
            insts.push_back(in);
        }
    for (auto& [h, c] : convs())
        if (c->fd >= 0 && !c->eof) {
            fds.push_back({c->fd, POLLIN, 0});
            cs.push_back(c);
        }
    if (fds.empty()) return events;
    if (g_wakeFd >= 0) {
        uint64_t v;
        if (read(g_wakeFd, &v, sizeof v) < 0) { /* nothing was signalled */ }
    }
    int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return events;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        ++events;
        if (i < insts.size()) {
            if (insts[i]->alive && insts[i]->listenFd == fds[i].fd) onAccept(insts[i]);
        } else {
            ConvPtr& c = cs[i - insts.size()];
            if (c->state != CS_DEAD && c->fd == fds[i].fd) onReadable(c);
        }
    }
    for (auto& c : cs)
        if (needsDispatch(*c)) dispatch(c);
    return events;
}

void kickIfPending() {
    if (g_wakeFd < 0) return;
    for (auto& [h, c] : convs())
        if (needsDispatch(*c)) {
            uint64_t one = 1;
            if (write(g_wakeFd, &one, sizeof one) < 0) { /* already signalled */ }
            return;
        }
}

// Leaves the wake descriptor set when a call ends with work still pending.
struct KickOnExit {
    ~KickOnExit() { kickIfPending(); }
};

enum WaitResult { WAIT_OK, WAIT_DEAD, WAIT_TIMEOUT };

WaitResult waitReply(const ConvPtr& c, int64_t timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        if (c->haveReply) return WAIT_OK;
        if (c->state == CS_DEAD || c->eof) return WAIT_DEAD;
        int64_t left = deadline - nowMs();
        if (left <= 0) return WAIT_TIMEOUT;
        pumpOnce(static_cast<int>(std::min<int64_t>(left, 1000)));
    }
}

void broadcastNotify(Instance& in, uint8_t kind, const std::string& svc) {
    std::string dir;
    if (!socketDir(dir)) return;
    std::string own = in.sockPath.substr(in.sockPath.rfind('/') + 1);
    Frame f;
    f.type = FR_NOTIFY;
    f.flag = kind;
    f.s1 = svc;
    f.s3 = instanceServiceName(svc, in.id);
    for (const std::string& name : instanceSockets(dir)) {
        if (name == own) continue;
        int fd = connectTo(dir, name);
        if (fd < 0) continue;
        sendFrame(fd, f);
        close(fd);
    }
}

}  // namespace

Instance* findInstance(DWORD id) {
    InstPtr p = instPtr(id);
    return p.get();
}

}  // namespace ddeint

using namespace ddeint;

UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes) {
    if (!pidInst || !pfnCallback || ulRes != 0) return DMLERR_INVALIDPARAMETER;
    if (*pidInst != 0) {
        // A second call for a live instance changes its flags.
        Instance* in = findInstance(*pidInst);
        if (!in || in->callback != pfnCallback) return DMLERR_INVALIDPARAMETER;
        in->afCmd = afCmd;
        return DMLERR_NO_ERROR;
    }
    if ((afCmd & APPCLASS_MASK) != APPCLASS_STANDARD) return DMLERR_DLL_USAGE;
    std::string dir;
    if (!socketDir(dir)) return DMLERR_SYS_ERROR;
    auto in = std::make_shared<Instance>();
    in->id = g_nextInst++;
    in->callback = pfnCallback;
    in->afCmd = afCmd;
    in->sockPath = dir + "/i-" + std::to_string(getpid()) + "-" + std::to_string(in->id);
    sockaddr_un addr;
    if (!makeAddr(in->sockPath, addr)) return DMLERR_SYS_ERROR;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return DMLERR_SYS_ERROR;
    unlink(in->sockPath.c_str());  // left by an earlier process of our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return DMLERR_SYS_ERROR;
    }
    in->listenFd = fd;
    if (instances().empty() && g_wakeFd < 0) {
        g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        watchFd(g_wakeFd);
    }
    instances()[in->id] = in;
    watchFd(fd);
    *pidInst = in->id;
    return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD idInst) {
    InstPtr in = instPtr(idInst);
    if (!in) return FALSE;
    std::vector<ConvPtr> mine;
    for (auto& [h, c] : convs())
        if (c->inst == idInst) mine.push_back(c);
    for (auto& c : mine) {
        if (c->state == CS_ESTABLISHED) sendBye(c);
        closeConv(c, false);
    }
    for (const std::string& svc : std::vector<std::string>(in->services)) broadcastNotify(*in, 2, svc);
    in->services.clear();
    in->alive = false;
    unwatchFd(in->listenFd);
    close(in->listenFd);
    in->listenFd = -1;
    unlink(in->sockPath.c_str());
    strReleaseInstance(idInst);
    dataReleaseInstance(idInst);
    instances().erase(idInst);
    if (instances().empty() && g_wakeFd >= 0) {
        unwatchFd(g_wakeFd);
        close(g_wakeFd);
        g_wakeFd = -1;
    }
    return TRUE;
}

UINT DdeGetLastError(DWORD idInst) {
    Instance* in = findInstance(idInst);
    if (!in) return DMLERR_DLL_NOT_INITIALIZED;
    UINT e = in->lastError;
    in->lastError = DMLERR_NO_ERROR;
    return e;
}

HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ hsz2, UINT afCmd) {
    (void)hsz2;
    Instance* in = findInstance(idInst);
    if (!in) return nullptr;
    if (in->afCmd & APPCMD_CLIENTONLY) {
        in->lastError = DMLERR_DLL_USAGE;
        return nullptr;
    }
    if (afCmd & DNS_FILTERON) in->filterOff = false;
    if (afCmd & DNS_FILTEROFF) in->filterOff = true;
    const std::string* name = hsz1 ? strText(hsz1) : nullptr;
    if (hsz1 && !name) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (afCmd & DNS_REGISTER) {
        if (!name) {
            in->lastError = DMLERR_INVALIDPARAMETER;
            return nullptr;
        }
        if (!findService(*in, *name)) {
            in->services.push_back(*name);
            broadcastNotify(*in, 1, *name);
        }
    } else if (afCmd & DNS_UNREGISTER) {
        std::vector<std::string> gone;
        for (auto it = in->services.begin(); it != in->services.end();) {
            if (!name || sameName(*it, *name)) {
                gone.push_back(*it);
                it = in->services.erase(it);
            } else {
                ++it;
            }
        }
        for (const std::string& s : gone) broadcastNotify(*in, 2, s);
    }
    return reinterpret_cast<HDDEDATA>(1);
}

HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC) {
    (void)pCC;
    KickOnExit kick;
    Instance* in = findInstance(idInst);
    if (!in) return nullptr;
    const std::string* svc = hszService ? strText(hszService) : nullptr;
    const std::string* topic = hszTopic ? strText(hszTopic) : nullptr;
    if ((hszService && !svc) || (hszTopic && !topic)) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    Frame hello;
    hello.type = FR_HELLO;
    hello.flag = static_cast<uint8_t>((svc ? 1 : 0) | (topic ? 2 : 0));
    if (svc) hello.s1 = *svc;
    if (topic) hello.s2 = *topic;
    hello.pid = static_cast<uint32_t>(getpid());
    hello.inst = idInst;
    std::string dir;
    if (!socketDir(dir)) {
        in->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    for (const std::string& name : instanceSockets(dir)) {
        if (!findInstance(idInst)) return nullptr;
        int fd = connectTo(dir, name);
        if (fd < 0) continue;
        ConvPtr c = newConv(idInst, fd, true, CS_CONNECTING);
        if (!sendFrame(fd, hello) || waitReply(c, kHandshakeMs) != WAIT_OK || !c->reply.flag ||
            c->state == CS_DEAD) {
            closeConv(c, false);
            continue;
        }
        const Frame& a = c->reply;
        c->haveReply = false;
        c->state = CS_ESTABLISHED;
        c->service = a.s1;
        c->topic = a.s2;
        c->partnerService = a.s3;
        c->partnerPid = a.pid;
        c->partnerInst = a.inst;
        c->hszSvc = strAdd(idInst, a.s1);
        c->hszTopic = strAdd(idInst, a.s2);
        c->hszSvcPartner = strAdd(idInst, a.s3.empty() ? a.s1 : a.s3);
        return c->handle();
    }
    setError(idInst, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
}

BOOL DdeDisconnect(HCONV hConv) {
    ConvPtr c = convPtr(hConv);
    if (!c || c->state != CS_ESTABLISHED) {
        if (c) setError(c->inst, DMLERR_NO_CONV_ESTABLISHED);
        return FALSE;
    }
    sendBye(c);
    closeConv(c, false);
    return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt, UINT wType,
                              DWORD dwTimeout, LPDWORD pdwResult) {
    KickOnExit kick;
    if (pdwResult) *pdwResult = 0;
    ConvPtr c = convPtr(hConv);
    if (!c) return nullptr;
    DWORD inst = c->inst;
    if (c->state != CS_ESTABLISHED || !c->client) {
        setError(inst, c->state == CS_ESTABLISHED ? DMLERR_INVALIDPARAMETER : DMLERR_NO_CONV_ESTABLISHED);
        return nullptr;
    }
    UINT base = wType;
    if ((base & ~(XTYPF_NODATA | XTYPF_ACKREQ)) == XTYP_ADVSTART) base = XTYP_ADVSTART;
    const std::string* item = hszItem ? strText(hszItem) : nullptr;
    bool needsItem = base != XTYP_EXECUTE;
    bool hasData = base == XTYP_EXECUTE || base == XTYP_POKE;
    if (dwTimeout == TIMEOUT_ASYNC || !validClientXtyp(static_cast<uint16_t>(wType)) || wType > 0xFFFF ||
        (needsItem && !item) || (hszItem && !item) || (hasData && !pData && cbData && cbData != 0xFFFFFFFF) ||
        (hasData && cbData > kMaxFrameData && cbData != 0xFFFFFFFF)) {
        setError(inst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    if (c->waitXid != 0) {  // a transaction of this conversation is still waiting further up
        setError(inst, DMLERR_REENTRANCY);
        return nullptr;
    }
    Frame f;
    f.type = FR_XACT;
    f.xtyp = static_cast<uint16_t>(wType);
    f.fmt = wFmt;
    if (needsItem) f.s1 = *item;
    if (hasData) {
        f.hasData = true;
        if (cbData == 0xFFFFFFFF) {
            // pData is a data handle, which the transaction takes over.
            HDDEDATA h = reinterpret_cast<HDDEDATA>(pData);
            std::vector<BYTE>* bytes = nullptr;
            bool appOwned = false;
            if (!dataGet(h, &bytes, nullptr, &appOwned)) {
                setError(inst, DMLERR_INVALIDPARAMETER);
                return nullptr;
            }
            f.data = *bytes;
            if (!appOwned) dataFree(h);
        } else if (pData && cbData) {
            f.data.assign(pData, pData + cbData);
        }
    }
    f.xid = c->nextXid++;
    if (c->nextXid == 0) c->nextXid = 1;
    std::string probe;
    if (!encodeFrame(f, probe)) {
        setError(inst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    c->waitXid = f.xid;
    c->haveReply = false;
    c->curType = wType;
    c->curFmt = wFmt;
    if (c->curItem) strRelease(inst, c->curItem);
    c->curItem = needsItem ? strAdd(inst, *item) : nullptr;
    WaitResult w = WAIT_DEAD;
    if (sendFrame(c->fd, f)) w = waitReply(c, dwTimeout);
    else closeConv(c, true);
    c->waitXid = 0;
    if (c->curItem) strRelease(inst, c->curItem);
    c->curItem = nullptr;
    c->curType = c->curFmt = 0;
    if (w == WAIT_TIMEOUT) {
        UINT err = DMLERR_DATAACKTIMEOUT;
        switch (base) {
        case XTYP_ADVSTART: err = DMLERR_ADVACKTIMEOUT; break;
        case XTYP_ADVSTOP: err = DMLERR_UNADVACKTIMEOUT; break;
        case XTYP_EXECUTE: err = DMLERR_EXECACKTIMEOUT; break;
        case XTYP_POKE: err = DMLERR_POKEACKTIMEOUT; break;
        default: break;
        }
        setError(inst, err);
        return nullptr;
    }
    if (w == WAIT_DEAD) {
        setError(inst, DMLERR_SERVER_DIED);
        return nullptr;
    }
    Frame r = std::move(c->reply);
    c->haveReply = false;
    if (pdwResult) *pdwResult = r.status;
    if (r.flag != 1 || (base == XTYP_REQUEST && !r.hasData)) {
        setError(inst, r.flag == 2 ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
        return nullptr;
    }
    if (base == XTYP_ADVSTART) {
        auto it = std::find_if(c->links.begin(), c->links.end(),
                               [&](const Link& l) { return sameName(l.item, *item) && l.fmt == wFmt; });
        if (it == c->links.end()) c->links.push_back({*item, wFmt, wType & (XTYPF_NODATA | XTYPF_ACKREQ)});
    } else if (base == XTYP_ADVSTOP) {
        std::erase_if(c->links, [&](const Link& l) { return sameName(l.item, *item) && l.fmt == wFmt; });
    }
    if (base == XTYP_REQUEST) return dataNew(inst, r.data.data(), r.data.size(), r.fmt, *item, false);
    return reinterpret_cast<HDDEDATA>(1);
}

BOOL DdePostAdvise(DWORD idInst, HSZ hszTopic, HSZ hszItem) {
    Instance* in = findInstance(idInst);
    if (!in) return FALSE;
    const std::string* topic = hszTopic ? strText(hszTopic) : nullptr;
    const std::string* item = hszItem ? strText(hszItem) : nullptr;
    if ((hszTopic && !topic) || (hszItem && !item)) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return FALSE;
    }
    std::string topicText = topic ? *topic : std::string(), itemText = item ? *item : std::string();
    struct Round {
        ConvPtr c;
        Link link;
    };
    std::vector<Round> rounds;
    for (auto& [h, c] : convs()) {
        if (c->inst != idInst || c->client || c->state != CS_ESTABLISHED) continue;
        if (topic && !sameName(c->topic, topicText)) continue;
        for (const Link& l : c->links)
            if (!item || sameName(l.item, itemText)) rounds.push_back({c, l});
    }
    size_t left = rounds.size();
    for (Round& r : rounds) {
        --left;
        if (r.c->state != CS_ESTABLISHED) continue;
        Frame f;
        f.type = FR_ADVDATA;
        f.fmt = r.link.fmt;
        f.s1 = r.link.item;
        if (!(r.link.flags & XTYPF_NODATA)) {
            HSZ hItem = strAdd(idInst, r.link.item);
            HDDEDATA d = callBack(idInst, XTYP_ADVREQ, r.link.fmt, r.c->handle(), r.c->hszTopic, hItem, nullptr,
                                  static_cast<ULONG_PTR>(left & 0xFFFF), 0);
            releaseTemp(idInst, hItem);
            if (!takeData(d, f.data, f.fmt) || f.data.size() > kMaxFrameData) continue;
            f.hasData = true;
        }
        if (r.c->state == CS_ESTABLISHED && !sendFrame(r.c->fd, f)) closeConv(r.c, true);
    }
    return TRUE;
}

UINT DdeQueryConvInfo(HCONV hConv, DWORD idTransaction, PCONVINFO pConvInfo) {
    ConvPtr c = convPtr(hConv);
    if (!c || c->state != CS_ESTABLISHED) return 0;
    if (!pConvInfo || pConvInfo->cb < sizeof(DWORD) * 2) {
        setError(c->inst, DMLERR_INVALIDPARAMETER);
        return 0;
    }
    if (idTransaction != QID_SYNC) {
        setError(c->inst, DMLERR_UNFOUND_QUEUE_ID);
        return 0;
    }
    CONVINFO ci{};
    ci.cb = static_cast<DWORD>(std::min<size_t>(pConvInfo->cb, sizeof ci));
    ci.hszSvcPartner = c->hszSvcPartner;
    ci.hszServiceReq = c->hszSvc;
    ci.hszTopic = c->hszTopic;
    ci.hszItem = c->curItem;
    ci.wFmt = c->curFmt;
    ci.wType = c->curType;
    ci.wStatus = ST_CONNECTED | ST_ISLOCAL | (c->client ? ST_CLIENT : 0) | (c->links.empty() ? 0 : ST_ADVISE) |
                 (c->self() ? ST_ISSELF : 0);
    ci.wConvst = XST_CONNECTED;
    if (Instance* in = findInstance(c->inst)) ci.wLastError = in->lastError;
    ci.ConvCtxt.cb = sizeof(CONVCONTEXT);
    ci.ConvCtxt.iCodePage = CP_WINANSI;
    memcpy(pConvInfo, &ci, ci.cb);
    return ci.cb;
}

void DdeSetLoopHooks(DDEFDPROC addFd, DDEFDPROC removeFd, void* pContext) {
    g_addFd = addFd;
    g_removeFd = removeFd;
    g_hookCtx = pContext;
    for (auto& [id, in] : instances())
        if (in->alive) watchFd(in->listenFd);
    watchFd(g_wakeFd);
    for (auto& [h, c] : convs())
        if (!c->eof) watchFd(c->fd);
}

int DdePump(int timeoutMs) {
    KickOnExit kick;
    return pumpOnce(timeoutMs);
}
