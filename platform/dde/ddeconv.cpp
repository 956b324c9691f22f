// Instances, conversations and transactions over Unix-domain sockets.
//
// Every instance listens on its own socket "i-<pid>-<instance>" in a private
// directory of the user (see socketDirs). A connect goes to each instance
// socket in turn, as a broadcast would, until one accepts; the accepted
// socket then carries that one conversation. Both ends run the same frame
// reader; frames are
//   u32 payload length (little-endian, 1 .. 16 MiB), then the payload:
//   u8 frame type, then the fields of that type (see encodeFrame).
// A frame that breaks any rule ends its conversation; nothing a peer sends can
// end the program.
//
// Nothing a peer does may hold up the thread that serves everyone: frames go
// out through a queue per conversation that the socket drains as its reader
// takes them, and the service bounds what partners can take from it
// (connections, buffered bytes, time to greet and to finish a frame,
// format names), refusing or ending the conversation that passes a bound.
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "dde/ddeint.h"
#include "win32/privatefolder.h"

namespace ddeint {

namespace {

constexpr uint32_t kMagic = 0x45444456;  // "VDDE"
constexpr uint16_t kVersion = 1;
constexpr int kHandshakeMs = 5000;       // a connect waits this long for the partner's answer
constexpr size_t kMaxQueuedBytes = 64u << 20;
constexpr size_t kMaxFrameData = kMaxFrame - 1024;  // room for a frame's other fields

// Bounds of the service towards its partners.
constexpr size_t kMaxConnections = 64;         // open connections per instance
constexpr size_t kMaxConnectionsPerPeer = 16;  // of those, from one partner process
constexpr int64_t kGreetingMs = 2000;          // to say who is calling, after connecting
constexpr int64_t kFrameMs = 5000;             // to send the rest of a frame once begun
constexpr int64_t kSilentGraceMs = 250;        // a connection this old that has not greeted may make room
constexpr uint32_t kMaxGreetingFrame = 1024;   // greetings and notices are small
constexpr size_t kFreeBytesPerConv = 128u << 10;  // what each conversation buffers without counting
constexpr size_t kMaxBufferedBytes = 64u << 20;   // what all conversations buffer together beyond that
constexpr int kMaxNewFormatsPerConv = 32;      // format names one conversation may register
constexpr int kAcceptRounds = 256;             // connections taken per round
constexpr int kReadsPerRound = 4;              // reads of 64 KiB per conversation and round
constexpr int kFramesPerRound = 64;            // frames handled per round,
constexpr int64_t kRoundMs = 5;                // or as many as this time allows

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
    // A registered format travels by name. It is looked up (and registered
    // when new) only once the whole frame has passed its checks; a name this
    // process cannot take leaves fmt 0.
    std::string fmtName;
    std::string s1, s2, s3;
    bool hasData = false;
    std::vector<BYTE> data;

    // A format named by the partner that this process cannot take on (read
    // once resolveFormat has looked the name up: until then fmt is 0).
    bool fmtUnknown() const { return !fmtName.empty() && fmt == 0; }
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
    // A format: its number, or for a registered one its name (the number
    // the partner knows it by means nothing here).
    UINT fmt(std::string& name) {
        UINT f = u16();
        name.clear();
        if (ok && f >= 0xC000) {
            name = str();
            if (name.empty()) ok = false;
            return 0;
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
        f.fmt = r.fmt(f.fmtName);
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
        f.fmt = r.fmt(f.fmtName);
        r.data(f.hasData, f.data);
        break;
    case FR_ADVDATA:
        f.fmt = r.fmt(f.fmtName);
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

// Frames waiting in one direction, kept as their bytes in blocks of up to
// 64 KiB, each frame whole inside one block (a larger frame is a block of
// its own). What the queue costs is then what it counts: its blocks, not an
// allocation and a queue slot for every small frame.
class FrameBytes {
public:
    size_t bytes() const { return m_bytes; }
    size_t cost() const { return m_cost; }
    bool empty() const { return m_bytes == 0; }

    void push(const char* p, size_t n) {
        std::string* back = room(n);
        if (!back) {
            std::string block;
            block.reserve(std::max(n, blockSize()));
            m_blocks.push_back(std::move(block));
            m_cost += m_blocks.back().capacity() + kBlockOverhead;
            back = &m_blocks.back();
        }
        back->append(p, n);  // within its capacity: earlier frames do not move
        m_bytes += n;
    }
    void push(std::string&& frame) {
        if (frame.size() >= kBlock && !room(frame.size())) {
            // Large: taken over as a block of its own, not copied.
            m_bytes += frame.size();
            m_blocks.push_back(std::move(frame));
            m_cost += m_blocks.back().capacity() + kBlockOverhead;
            return;
        }
        push(frame.data(), frame.size());
    }
    // The waiting bytes from the front, block by block, for a gathering
    // write: up to max pieces.
    int pieces(iovec* iov, int max) {
        int n = 0;
        size_t skip = m_head;
        for (auto it = m_blocks.begin(); it != m_blocks.end() && n < max; ++it, skip = 0) {
            if (it->size() == skip) continue;
            iov[n].iov_base = it->data() + skip;
            iov[n].iov_len = it->size() - skip;
            ++n;
        }
        return n;
    }
    // The frame at the front (its length word and payload), when there is
    // one; frames are pushed whole, so it lies in one block.
    bool front(const uint8_t*& payload, uint32_t& len) const {
        if (m_bytes < 4) return false;
        const std::string& b = m_blocks.front();
        const auto* p = reinterpret_cast<const uint8_t*>(b.data() + m_head);
        len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        payload = p + 4;
        return true;
    }
    // Drops k bytes from the front, and the blocks they empty.
    void consume(size_t k) {
        m_bytes -= k;
        while (k > 0 || (!m_blocks.empty() && m_blocks.front().size() == m_head)) {
            size_t left = m_blocks.front().size() - m_head;
            if (k < left) {
                m_head += k;
                return;
            }
            k -= left;
            m_cost -= m_blocks.front().capacity() + kBlockOverhead;
            m_blocks.pop_front();
            m_head = 0;
        }
    }
    void clear() {
        m_blocks.clear();
        m_head = m_bytes = m_cost = 0;
    }

private:
    static constexpr size_t kBlock = 64u << 10;
    static constexpr size_t kBlockOverhead = 64;  // the allocation's header and the block's slot

    // The last block when n more bytes fit in it without moving it.
    std::string* room(size_t n) {
        if (m_blocks.empty()) return nullptr;
        std::string& b = m_blocks.back();
        return b.capacity() - b.size() >= n ? &b : nullptr;
    }
    // New blocks grow with what waits: a conversation whose frames go at
    // once keeps a small one.
    size_t blockSize() const { return std::clamp<size_t>(m_bytes, 4096, kBlock); }

    std::deque<std::string> m_blocks;
    size_t m_head = 0;   // what of the first block has gone already
    size_t m_bytes = 0;  // bytes waiting
    size_t m_cost = 0;   // memory the blocks take
};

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
    std::vector<char> inbuf;   // bytes of frames not yet complete
    FrameBytes queue;          // complete frames waiting for dispatch (checked already)
    FrameBytes out;            // frames waiting for the partner to take them
    bool greeted = false;      // the greeting (or its answer) has come in
    uint32_t polled = 0;       // what the loop's set watches of fd
    size_t charged = 0;        // what it counts against the shared buffer budget
    size_t growing = 0;        // a larger inbuf about to be made
    int64_t acceptedAt = 0;    // a connection the service accepted: when
    pid_t peerPid = 0;         // and from which process
    int64_t frameStartedAt = 0;  // when the frame now in inbuf began (service side)
    int64_t deadline = 0;      // greeting or frame time-out; 0: none
    int formatsAdded = 0;      // format names this conversation registered
    uint64_t servedAt = 0;     // when a frame of it was last handled, in turns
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

// What an outside loop watches: one descriptor (an epoll set) that is
// readable whenever the loop must call DdePump. It holds
// - the listening socket of every instance;
// - every conversation socket, for reading until its partner has closed,
//   and for writing while bytes wait to go out;
// - the wake descriptor, set while frames wait for dispatch that no socket
//   will announce (they arrived during a synchronous call, or a round left
//   them for the next);
// - the timer, which fires at the earliest greeting or frame time-out.
// One descriptor, so that the loop calls DdePump once for all that is ready.
int g_loopFd = -1;
int g_wakeFd = -1;
int g_timerFd = -1;
int64_t g_timerAt = 0;
// Kept open so that a connection can still be taken and refused when the
// process has no descriptor left; otherwise the listening socket stays
// readable and the loop spins.
int g_reserveFd = -1;
size_t g_charged = 0;  // the shared buffer budget in use

// What a descriptor of the loop's set stands for, kept in its event data:
// the kind in the top bits, the instance ID or conversation handle below.
enum : uint64_t { kTagWake = 1ull << 60, kTagTimer = 2ull << 60, kTagListen = 3ull << 60, kTagConv = 4ull << 60 };
constexpr uint64_t kTagKind = 0xFull << 60;

// Brings what the loop's set watches of fd (EPOLLIN, EPOLLOUT, or nothing)
// from current to want; tag says what fd stands for.
void setPolled(int fd, uint64_t tag, uint32_t& current, uint32_t want) {
    if (g_loopFd < 0 || fd < 0 || current == want) return;
    epoll_event ev{};
    ev.events = want;
    ev.data.u64 = tag;
    int op = !current ? EPOLL_CTL_ADD : !want ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(g_loopFd, op, fd, &ev) == 0 || op == EPOLL_CTL_DEL) current = want;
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
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Calls the instance's callback, keeping the instance alive for the call.
HDDEDATA callBack(DWORD inst, UINT type, UINT fmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                  ULONG_PTR d1, ULONG_PTR d2) {
    InstPtr in = instPtr(inst);
    if (!in || !in->callback) return nullptr;
    return in->callback(type, fmt, hConv, hsz1, hsz2, hData, d1, d2);
}

// The descriptors every instance of the process shares, made with the first
// instance and closed with the last.
bool openShared() {
    if (g_loopFd >= 0) return true;
    g_loopFd = epoll_create1(EPOLL_CLOEXEC);
    g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    g_reserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event wake{}, timer{};
    wake.events = timer.events = EPOLLIN;
    wake.data.u64 = kTagWake;
    timer.data.u64 = kTagTimer;
    bool ok = g_loopFd >= 0 && g_wakeFd >= 0 && g_timerFd >= 0 &&
              epoll_ctl(g_loopFd, EPOLL_CTL_ADD, g_wakeFd, &wake) == 0 &&
              epoll_ctl(g_loopFd, EPOLL_CTL_ADD, g_timerFd, &timer) == 0;
    if (!ok) {
        for (int* fd : {&g_loopFd, &g_wakeFd, &g_timerFd, &g_reserveFd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        return false;
    }
    g_timerAt = 0;
    if (g_addFd) g_addFd(g_loopFd, g_hookCtx);
    return true;
}

void closeShared() {
    if (g_loopFd < 0) return;
    if (g_removeFd) g_removeFd(g_loopFd, g_hookCtx);
    for (int* fd : {&g_loopFd, &g_wakeFd, &g_timerFd, &g_reserveFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    g_timerAt = 0;
}

// ---- the socket directories ------------------------------------------------

// The directories that hold the instance sockets of our user, in the order
// they are searched, and (with listen) the one to listen in.
// - $VEXO_DDE_DIR when set, else $XDG_RUNTIME_DIR/vexo-dde: that one only,
//   and it must be private (a symlink, another owner or a looser mode could
//   let another user listen in place of our partners).
// - Otherwise the temporary folder ($TMPDIR, else /tmp), which every user
//   may write: "vexo-dde-<uid>" and the private folders of ours beside it
//   (privatefolder::Find), one made when an instance listens and there is
//   none.
bool socketDirs(std::vector<std::string>& search, std::string* listen) {
    search.clear();
    const char* env = getenv("VEXO_DDE_DIR");
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    std::string fixed;
    if (env && *env) fixed = env;
    else if (xdg && *xdg) fixed = std::string(xdg) + "/vexo-dde";
    if (!fixed.empty()) {
        if (!privatefolder::Make(fixed)) return false;
        search.push_back(fixed);
        if (listen) *listen = fixed;
        return true;
    }
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    if (!privatefolder::Find(base, "vexo-dde-" + std::to_string(geteuid()), listen != nullptr, search)) return false;
    if (listen) *listen = search.front();
    return true;
}

// The address of the socket at path, for bind and connect. An address holds
// a path of at most 107 bytes, and the folder of the sockets may be longer
// (a runtime or temporary folder of any legal length): a longer path is
// reached through a descriptor of its folder (/proc/self/fd/<n>/<name>),
// which the object keeps open while it lives.
class SocketAddress {
public:
    explicit SocketAddress(const std::string& path) {
        memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        if (path.size() < sizeof addr_.sun_path) {
            memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
            ok_ = true;
            return;
        }
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        dirFd_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ < 0) return;
        int n = snprintf(addr_.sun_path, sizeof addr_.sun_path, "/proc/self/fd/%d/%s", dirFd_,
                         path.c_str() + slash + 1);
        ok_ = n > 0 && static_cast<size_t>(n) < sizeof addr_.sun_path;
    }
    ~SocketAddress() {
        if (dirFd_ >= 0) close(dirFd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool ok() const { return ok_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

private:
    sockaddr_un addr_;
    int dirFd_ = -1;
    bool ok_ = false;
};

// True when the process at the other end runs as our user; its process id
// goes to pPid.
bool peerIsUs(int fd, pid_t* pPid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pPid) *pPid = cred.pid;
    return cred.uid == geteuid();
}

// The instance sockets of the directories, each directory's in name order.
std::vector<std::string> instanceSockets(const std::vector<std::string>& dirs) {
    std::vector<std::string> all;
    for (const std::string& dir : dirs) {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (strncmp(e->d_name, "i-", 2) == 0) names.emplace_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) all.push_back(dir + "/" + n);
    }
    return all;
}

constexpr int kBusy = -2;

// Connects to an instance socket without waiting; -1 when nobody of ours
// listens there, kBusy when its queue of connections is full. A socket left
// behind by a process that no longer exists is removed.
int connectTo(const std::string& path) {
    SocketAddress addr(path);
    if (!addr.ok()) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, addr.get(), addr.size()) != 0) {
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            const char* name = strrchr(path.c_str(), '/');
            long pid = strtol(name ? name + 3 : "", nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(path.c_str());
        }
        return err == EAGAIN ? kBusy : -1;
    }
    if (!peerIsUs(fd)) {
        close(fd);
        return -1;
    }
    return fd;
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
    setPolled(fd, kTagConv | c->h, c->polled, static_cast<uint32_t>(EPOLLIN));
    return c;
}

void releaseConvStrings(Conv& c) {
    for (HSZ* p : {&c.hszSvc, &c.hszTopic, &c.hszSvcPartner, &c.curItem}) {
        if (*p) strRelease(c.inst, *p);
        *p = nullptr;
    }
}

void closeConv(const ConvPtr& c, bool notify);

// What a conversation holds of the shared budget is brought up to date.
// False when it holds more than one conversation may (64 MiB). Past the
// budget of all conversations together, the one that holds most loses its
// conversation; false when that is this one.
bool account(Conv& c) {
    size_t held = c.inbuf.capacity() + c.growing + c.queue.cost() + c.out.cost();
    size_t charge = held > kFreeBytesPerConv ? held - kFreeBytesPerConv : 0;
    g_charged = g_charged - c.charged + charge;
    c.charged = charge;
    if (charge > kMaxQueuedBytes) return false;
    while (g_charged > kMaxBufferedBytes) {
        ConvPtr hog;
        for (auto& [h, other] : convs())
            if (other->state != CS_DEAD && (!hog || other->charged > hog->charged)) hog = other;
        if (!hog || hog.get() == &c || hog->charged <= c.charged) return false;
        closeConv(hog, true);
    }
    return true;
}

// The loop's set watches a conversation for reading until its partner has
// closed, and for writing while bytes wait to go out.
void updatePolled(Conv& c) {
    uint32_t want = c.eof ? 0u : static_cast<uint32_t>(EPOLLIN);
    if (!c.out.empty()) want |= static_cast<uint32_t>(EPOLLOUT);
    setPolled(c.fd, kTagConv | c.h, c.polled, want);
}

void dropBuffers(Conv& c) {
    std::vector<char>().swap(c.inbuf);
    c.out.clear();
    c.queue.clear();
    g_charged -= c.charged;
    c.charged = 0;
}

// Ends a conversation locally. With notify, the instance learns through
// XTYP_DISCONNECT that its partner has gone.
void closeConv(const ConvPtr& c, bool notify) {
    if (c->state == CS_DEAD) return;
    bool established = c->state == CS_ESTABLISHED;
    c->state = CS_DEAD;
    setPolled(c->fd, kTagConv | c->h, c->polled, 0);
    close(c->fd);
    c->fd = -1;
    c->deadline = 0;
    dropBuffers(*c);
    if (notify && established) {
        InstPtr in = instPtr(c->inst);
        if (in && !(in->afCmd & CBF_SKIP_DISCONNECTS))
            callBack(c->inst, XTYP_DISCONNECT, 0, c->handle(), nullptr, nullptr, nullptr, 0, c->self() ? 1 : 0);
    }
    releaseConvStrings(*c);
    convs().erase(c->h);
}

// Sends what the socket takes now; the rest waits until the partner reads.
// False when the partner has gone.
bool flushOut(Conv& c) {
    while (!c.out.empty()) {
        iovec iov[64];
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<size_t>(c.out.pieces(iov, 64));
        ssize_t sent = sendmsg(c.fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (sent <= 0) return false;
        c.out.consume(static_cast<size_t>(sent));
    }
    updatePolled(c);
    account(c);
    return true;
}

// Puts an encoded frame on a conversation's way out without waiting for the
// partner to read. False when the partner has gone or leaves more unread
// than a conversation may hold; the caller ends the conversation then.
bool queueBytes(const ConvPtr& c, std::string&& bytes) {
    if (c->fd < 0) return false;
    if (c->out.bytes() + bytes.size() > kMaxQueuedBytes) return false;
    c->out.push(std::move(bytes));
    if (!account(*c) || c->state == CS_DEAD) return false;
    return flushOut(*c);
}

// The same for a frame, also false when the frame cannot be made.
bool queueFrame(const ConvPtr& c, const Frame& f) {
    std::string bytes;
    if (c->fd < 0 || !encodeFrame(f, bytes)) return false;
    return queueBytes(c, std::move(bytes));
}

// Sends a frame, ending the conversation when that fails.
void sendOrEnd(const ConvPtr& c, const Frame& f) {
    if (c->state != CS_DEAD && !queueFrame(c, f)) closeConv(c, true);
}

// A frame on a socket of its own that nobody else writes to: sent at once
// if the socket takes it whole, else not at all.
void sendNow(int fd, const Frame& f) {
    std::string bytes;
    if (!encodeFrame(f, bytes)) return;
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)n;
}

void sendBye(const ConvPtr& c) {
    Frame f;
    f.type = FR_BYE;
    (void)queueFrame(c, f);  // the conversation ends whether the partner hears it or not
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
    if (f) fmt = f;
    if (appOwned) {
        bytes = *p;
    } else {
        bytes = std::move(*p);
        dataFree(h);
    }
    return true;
}

// The service's greeting or frame time-out of a connection it accepted.
void updateDeadline(Conv& c) {
    c.deadline = 0;
    if (c.client || c.state == CS_DEAD) return;
    if (c.state == CS_HANDSHAKE && !c.greeted) c.deadline = c.acceptedAt + kGreetingMs;
    else if (!c.inbuf.empty() && c.frameStartedAt) c.deadline = c.frameStartedAt + kFrameMs;
}

// The format of a frame that passed its checks: a registered one is looked
// up by name, and registered when new while the conversation may still add
// names.
void resolveFormat(Conv& c, Frame& f) {
    if (f.fmtName.empty()) return;
    f.fmt = formatFind(f.fmtName);
    if (!f.fmt && c.formatsAdded < kMaxNewFormatsPerConv) {
        f.fmt = formatAdd(f.fmtName, true);
        if (f.fmt) ++c.formatsAdded;
    }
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
    if (!queueFrame(c, ack) || !accept) return closeConv(c, false);
    c->state = CS_ESTABLISHED;
    updateDeadline(*c);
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
    Frame rep;
    rep.type = FR_REPLY;
    rep.xid = f.xid;
    rep.fmt = f.fmt;
    if (f.fmtUnknown()) {
        // A format this process cannot take on: the transaction is not
        // processed, the conversation goes on.
        return sendOrEnd(c, rep);
    }
    HCONV h = c->handle();
    HSZ hItem = f.s1.empty() ? nullptr : strAdd(c->inst, f.s1);
    if (c->curItem) strRelease(c->inst, c->curItem);
    c->curItem = hItem ? strAdd(c->inst, f.s1) : nullptr;
    c->curFmt = f.fmt;
    c->curType = f.xtyp;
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
    if (c->state == CS_ESTABLISHED) sendOrEnd(c, rep);
}

void handleAdvData(const ConvPtr& c, const Frame& f) {
    if (f.fmtUnknown()) return;  // no link can be in a format this process does not know
    HSZ hItem = strAdd(c->inst, f.s1);
    HDDEDATA hData = f.hasData ? dataNew(c->inst, f.data.data(), f.data.size(), f.fmt, f.s1, false) : nullptr;
    callBack(c->inst, XTYP_ADVDATA, f.fmt, c->handle(), c->hszTopic, hItem, hData, 0, 0);
    if (hData) dataFree(hData);
    releaseTemp(c->inst, hItem);
}

void handleFrame(const ConvPtr& c, Frame& f) {
    switch (c->state) {
    case CS_HANDSHAKE:
        if (f.type == FR_HELLO) return handleHello(c, f);
        if (f.type == FR_NOTIFY) return handleNotify(c, f);
        break;
    case CS_ESTABLISHED:
        if (f.type == FR_BYE) return closeConv(c, true);
        if (!c->client && f.type == FR_XACT) {
            resolveFormat(*c, f);
            return handleXact(c, f);
        }
        if (c->client && f.type == FR_ADVDATA) {
            resolveFormat(*c, f);
            return handleAdvData(c, f);
        }
        break;
    default:
        break;
    }
    closeConv(c, true);  // a frame that has no place here
}

bool needsDispatch(const Conv& c) {
    return (!c.queue.empty() || c.eof) && !c.busy && c.state != CS_CONNECTING && c.state != CS_DEAD;
}

// Handles the next queued frame of a conversation, unless a frame of it is
// being handled further up the stack (the rest waits until that one is
// done). A conversation still being opened keeps its frames until it
// stands; one whose partner has closed ends once its queue is empty.
// Returns whether it did anything.
bool dispatch(const ConvPtr& c) {
    if (!needsDispatch(*c)) return false;
    c->busy = true;
    const uint8_t* payload = nullptr;
    uint32_t len = 0;
    if (c->queue.front(payload, len)) {
        // The frame passed its checks when it came in.
        Frame f;
        bool ok = decodeFrame(payload, len, f);
        c->queue.consume(4 + static_cast<size_t>(len));
        account(*c);
        if (ok) handleFrame(c, f);
        else closeConv(c, true);
    }
    c->busy = false;
    if (c->eof && c->queue.empty() && c->state != CS_DEAD) closeConv(c, true);
    return true;
}

// Handles queued frames, the conversations taking turns one frame at a time
// so that a partner with much queued work holds up nobody else. One call
// handles kFramesPerRound frames at most, and takes kRoundMs at most (and
// one frame); what is left keeps the wake descriptor set, so the loop comes
// back for it after what else is waiting.
int dispatchReady() {
    static uint64_t turn = 0;
    std::vector<ConvPtr> ready;
    for (auto& [h, c] : convs())
        if (needsDispatch(*c)) ready.push_back(c);
    if (ready.empty()) return 0;
    // Who waited longest goes first; a new conversation has never waited.
    std::stable_sort(ready.begin(), ready.end(),
                     [](const ConvPtr& a, const ConvPtr& b) { return a->servedAt < b->servedAt; });
    const int64_t until = nowMs() + kRoundMs;
    int handled = 0;
    auto full = [&] { return handled >= kFramesPerRound || (handled > 0 && nowMs() >= until); };
    for (bool more = true; more && !full();) {
        more = false;
        for (auto& c : ready) {
            if (full()) break;
            if (dispatch(c)) {
                c->servedAt = ++turn;
                ++handled;
                more = true;
            }
        }
    }
    return handled;
}

// Takes one decoded frame off the wire (raw: its length word and payload):
// answers go to the waiting caller at once, everything else waits in the
// queue for dispatch, as the bytes it came in.
bool route(const ConvPtr& c, Frame&& f, const char* raw, size_t rawLen) {
    if (f.type == FR_ACK) {
        if (!c->client || c->state != CS_CONNECTING || c->haveReply) return false;
        c->reply = std::move(f);
        c->haveReply = true;
        c->greeted = true;
        return true;
    }
    if (f.type == FR_REPLY) {
        if (!c->client || c->state != CS_ESTABLISHED) return false;
        if (c->waitXid != 0 && f.xid == c->waitXid && !c->haveReply) {
            resolveFormat(*c, f);
            c->reply = std::move(f);
            c->haveReply = true;
        }
        return true;  // a late answer to a transaction that timed out is dropped
    }
    // What follows a greeting is held to the limits of a greeted
    // connection, also before the greeting has been answered.
    if (!c->client && c->state == CS_HANDSHAKE && (f.type == FR_HELLO || f.type == FR_NOTIFY)) c->greeted = true;
    c->queue.push(raw, rawLen);
    return account(*c);
}

uint32_t frameLength(const std::vector<char>& b, size_t off) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.data() + off);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads what the socket holds into the frame reader and takes the frames
// that are complete. Once a frame has begun it is read no further than its
// end, so the buffer holds at most one incomplete frame (or one read).
void onReadable(const ConvPtr& c) {
    char buf[65536];
    for (int rounds = 0; rounds < kReadsPerRound && c->state != CS_DEAD; ++rounds) {
        std::vector<char>& in = c->inbuf;
        size_t want = sizeof buf, frameEnd = 0;
        if (in.size() >= 4) {
            frameEnd = 4 + static_cast<size_t>(frameLength(in, 0));
            if (frameEnd > in.size()) want = std::min(want, frameEnd - in.size());
        }
        ssize_t n = recv(c->fd, buf, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) return closeConv(c, true);
        if (n == 0) {
            if (!in.empty()) return closeConv(c, true);  // ended inside a frame
            c->eof = true;
            updatePolled(*c);  // nothing more to read; the queue is kicked instead
            return;
        }
        if (in.empty() && !c->client) c->frameStartedAt = nowMs();
        size_t need = in.size() + static_cast<size_t>(n);
        if (need > in.capacity()) {
            // Grow by doubling, but never past the end of the frame.
            size_t target = need;
            if (frameEnd) target = std::max(need, std::min(2 * in.capacity(), frameEnd));
            // The new buffer is counted before it is made, together with the
            // old one, which stays while the bytes move over.
            c->growing = target;
            if (!account(*c)) return closeConv(c, true);
            c->growing = 0;
            in.reserve(target);
        }
        in.insert(in.end(), buf, buf + n);
        size_t off = 0;
        bool took = false;
        while (in.size() - off >= 4) {
            // A greeting (and its answer) is small; the frames after it, also
            // those that came in the same read, are held to the bound of a
            // greeted connection. No frame is empty.
            const uint32_t limit = c->state == CS_ESTABLISHED || c->greeted ? kMaxFrame : kMaxGreetingFrame;
            uint32_t len = frameLength(in, off);
            if (len == 0 || len > limit) return closeConv(c, true);
            if (in.size() - off - 4 < len) break;
            Frame f;
            if (!decodeFrame(reinterpret_cast<const uint8_t*>(in.data() + off + 4), len, f) ||
                !route(c, std::move(f), in.data() + off, 4 + static_cast<size_t>(len)))
                return closeConv(c, true);
            off += 4 + static_cast<size_t>(len);
            took = true;
        }
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(off));
        if (in.empty()) {
            if (in.capacity() > kFreeBytesPerConv) std::vector<char>().swap(in);
            c->frameStartedAt = 0;
        } else if (took && !c->client) {
            c->frameStartedAt = nowMs();
        }
        updateDeadline(*c);
        if (!account(*c)) return closeConv(c, true);
    }
}

// Makes room for a new connection to the instance (from peer, when given):
// a connection that has not greeted gives its place, first the oldest that
// has sent nothing at all, else the oldest that had time to greet. False
// when there is none.
bool evictSilent(DWORD inst, pid_t peer = 0) {
    int64_t now = nowMs();
    ConvPtr mute, slow;
    for (auto& [h, c] : convs()) {
        if (c->inst != inst || c->client || c->state != CS_HANDSHAKE || c->greeted || (peer && c->peerPid != peer))
            continue;
        int pending = 0;
        if (c->inbuf.empty() && ioctl(c->fd, FIONREAD, &pending) == 0 && pending == 0) {
            if (!mute || c->acceptedAt < mute->acceptedAt) mute = c;
        } else if (now - c->acceptedAt >= kSilentGraceMs && (!slow || c->acceptedAt < slow->acceptedAt)) {
            slow = c;
        }
    }
    ConvPtr victim = mute ? mute : slow;
    if (!victim) return false;
    closeConv(victim, false);
    return true;
}

// Open connections to the instance, and of those from peer.
void openConnections(DWORD inst, pid_t peer, size_t& all, size_t& fromPeer) {
    all = fromPeer = 0;
    for (auto& [h, c] : convs())
        if (c->inst == inst && !c->client && c->state != CS_DEAD) {
            ++all;
            if (c->peerPid == peer) ++fromPeer;
        }
}

// Takes the connections waiting on an instance's socket. Past the bounds on
// open connections (or out of descriptors) a connection that has not greeted
// makes room; when none can, the new one is refused at once, so that it is
// never left waiting.
void onAccept(const InstPtr& in) {
    for (int round = 0; round < kAcceptRounds && in->alive; ++round) {
        int fd = accept4(in->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EMFILE && errno != ENFILE) return;
            if (evictSilent(in->id)) continue;
            if (g_reserveFd < 0) return;
            close(g_reserveFd);
            g_reserveFd = -1;
            int refused = accept4(in->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (refused >= 0) close(refused);
            g_reserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (refused < 0) return;
            continue;
        }
        // Only processes of our own user may talk to us.
        pid_t peer = 0;
        if (!peerIsUs(fd, &peer)) {
            close(fd);
            continue;
        }
        size_t all = 0, fromPeer = 0;
        openConnections(in->id, peer, all, fromPeer);
        bool room = (fromPeer < kMaxConnectionsPerPeer || evictSilent(in->id, peer)) &&
                    (all < kMaxConnections || fromPeer >= kMaxConnectionsPerPeer || evictSilent(in->id));
        if (!room) {
            close(fd);
            continue;
        }
        ConvPtr c = newConv(in->id, fd, false, CS_HANDSHAKE);
        c->acceptedAt = nowMs();
        c->peerPid = peer;
        updateDeadline(*c);
    }
}

// Ends the connections whose greeting or frame did not come in time.
void sweepDeadlines() {
    int64_t now = nowMs();
    std::vector<ConvPtr> late;
    for (auto& [h, c] : convs())
        if (c->deadline && c->deadline <= now) late.push_back(c);
    for (auto& c : late) closeConv(c, c->state == CS_ESTABLISHED);
}

// Sets the timer to the earliest time-out, or stops it.
void armTimer() {
    if (g_timerFd < 0) return;
    int64_t at = 0;
    for (auto& [h, c] : convs())
        if (c->deadline && (!at || c->deadline < at)) at = c->deadline;
    if (at == g_timerAt) return;
    g_timerAt = at;
    itimerspec its{};
    if (at) {
        its.it_value.tv_sec = at / 1000;
        its.it_value.tv_nsec = (at % 1000) * 1000000;
    }
    timerfd_settime(g_timerFd, at ? TFD_TIMER_ABSTIME : 0, &its, nullptr);
}

// One round: waits up to timeoutMs for activity on the loop's set, handles
// it. Returns the number of events handled.
int pumpOnce(int timeoutMs) {
    int events = 0;
    sweepDeadlines();
    for (auto& [h, c] : convs())
        if (needsDispatch(*c)) timeoutMs = 0;  // frames wait: look at what else came, then take turns

    if (g_wakeFd >= 0) {
        uint64_t v;
        if (read(g_wakeFd, &v, sizeof v) < 0) { /* nothing was signalled */ }
    }
    if (g_loopFd >= 0) {
        armTimer();
        epoll_event ready[256];
        int n = epoll_wait(g_loopFd, ready, static_cast<int>(std::size(ready)), timeoutMs);
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = ready[i].data.u64;
            const uint32_t revents = ready[i].events;
            switch (tag & kTagKind) {
            case kTagListen: {
                ++events;
                InstPtr in = instPtr(static_cast<DWORD>(tag & ~kTagKind));
                if (in && in->listenFd >= 0) onAccept(in);
                break;
            }
            case kTagConv: {
                ++events;
                ConvPtr c = convPtr(reinterpret_cast<HCONV>(static_cast<uintptr_t>(tag & ~kTagKind)));
                if (!c || c->state == CS_DEAD || c->fd < 0) break;
                if ((revents & (EPOLLOUT | EPOLLERR | EPOLLHUP)) && !c->out.empty() && !flushOut(*c)) {
                    closeConv(c, true);
                    break;
                }
                if ((revents & (EPOLLIN | EPOLLERR | EPOLLHUP)) && !c->eof) onReadable(c);
                break;
            }
            case kTagTimer: {
                ++events;
                uint64_t expirations;
                if (read(g_timerFd, &expirations, sizeof expirations) < 0) { /* not due yet */ }
                g_timerAt = 0;  // fired: set again below
                sweepDeadlines();
                break;
            }
            default:  // the wake descriptor, drained above
                break;
            }
        }
    }
    events += dispatchReady();
    armTimer();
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
    std::vector<std::string> dirs;
    if (!socketDirs(dirs, nullptr)) return;
    Frame f;
    f.type = FR_NOTIFY;
    f.flag = kind;
    f.s1 = svc;
    f.s3 = instanceServiceName(svc, in.id);
    for (const std::string& path : instanceSockets(dirs)) {
        if (path == in.sockPath) continue;
        int fd = connectTo(path);
        if (fd < 0) continue;
        sendNow(fd, f);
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
    std::vector<std::string> dirs;
    std::string dir;
    if (!socketDirs(dirs, &dir)) return DMLERR_SYS_ERROR;
    auto in = std::make_shared<Instance>();
    in->id = g_nextInst++;
    in->callback = pfnCallback;
    in->afCmd = afCmd;
    in->sockPath = dir + "/i-" + std::to_string(getpid()) + "-" + std::to_string(in->id);
    SocketAddress addr(in->sockPath);
    if (!addr.ok()) return DMLERR_SYS_ERROR;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return DMLERR_SYS_ERROR;
    unlink(in->sockPath.c_str());  // left by an earlier process of our pid
    if (bind(fd, addr.get(), addr.size()) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return DMLERR_SYS_ERROR;
    }
    if (!openShared()) {
        close(fd);
        unlink(in->sockPath.c_str());
        return DMLERR_SYS_ERROR;
    }
    in->listenFd = fd;
    instances()[in->id] = in;
    setPolled(fd, kTagListen | in->id, in->listenPolled, static_cast<uint32_t>(EPOLLIN));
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
    setPolled(in->listenFd, kTagListen | in->id, in->listenPolled, 0);
    close(in->listenFd);
    in->listenFd = -1;
    unlink(in->sockPath.c_str());
    strReleaseInstance(idInst);
    dataReleaseInstance(idInst);
    instances().erase(idInst);
    if (instances().empty()) closeShared();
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
    std::vector<std::string> dirs;
    if (!socketDirs(dirs, nullptr)) {
        in->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    for (const std::string& path : instanceSockets(dirs)) {
        if (!findInstance(idInst)) return nullptr;
        int fd = connectTo(path);
        // An instance that has more connections waiting than it has taken
        // yet is asked again for a while; our own partners are served
        // meanwhile.
        for (int64_t until = nowMs() + kHandshakeMs; fd == kBusy && nowMs() < until;) {
            pumpOnce(10);
            if (!findInstance(idInst)) return nullptr;
            fd = connectTo(path);
        }
        if (fd < 0) continue;
        ConvPtr c = newConv(idInst, fd, true, CS_CONNECTING);
        if (!queueFrame(c, hello) || waitReply(c, kHandshakeMs) != WAIT_OK || !c->reply.flag ||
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
            // A handle the transaction frees gives up its bytes instead of
            // a copy of them.
            if (appOwned) {
                f.data = *bytes;
            } else {
                f.data = std::move(*bytes);
                dataFree(h);
            }
        } else if (pData && cbData) {
            f.data.assign(pData, pData + cbData);
        }
    }
    f.xid = c->nextXid++;
    if (c->nextXid == 0) c->nextXid = 1;
    // Encoded once: a frame that cannot be made is a wrong parameter, one
    // that can is what goes to the partner. The frame's copy of the data is
    // not needed while the answer is awaited.
    std::string encoded;
    if (!encodeFrame(f, encoded)) {
        setError(inst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    std::vector<BYTE>().swap(f.data);
    c->waitXid = f.xid;
    c->haveReply = false;
    c->curType = wType;
    c->curFmt = wFmt;
    if (c->curItem) strRelease(inst, c->curItem);
    c->curItem = needsItem ? strAdd(inst, *item) : nullptr;
    WaitResult w = WAIT_DEAD;
    if (queueBytes(c, std::move(encoded))) w = waitReply(c, dwTimeout);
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
    // Data in a format this process could not take on keeps the one asked for.
    if (base == XTYP_REQUEST)
        return dataNew(inst, r.data.data(), r.data.size(), r.fmtUnknown() ? wFmt : r.fmt, *item, false);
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
        if (r.c->state == CS_ESTABLISHED) sendOrEnd(r.c, f);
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
    if (g_addFd && g_loopFd >= 0) g_addFd(g_loopFd, g_hookCtx);
}

int DdePump(int timeoutMs) {
    KickOnExit kick;
    return pumpOnce(timeoutMs);
}
