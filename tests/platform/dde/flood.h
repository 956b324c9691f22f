// Misbehaving partners of one user against a DDE service, and a
// well-behaved client that times its answers while they run. Used by the
// flood test and by bench_dde_flood.
//
// The service runs in a child process of its own, serving topic "System"
// (item "Topics" answers "System", item "Big" answers 256 KiB) through an
// outside loop that watches the layer's descriptors the way the window
// layer's loop does. Each flood runs in child processes that speak the wire
// format directly, until they are stopped.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dde/ddeloop.h"
#include "dde/ddeml.h"

namespace ddeflood {

constexpr const char* kService = "FLOODED";
constexpr size_t kBigItem = 256u << 10;

// ---- frames as a partner writes them ---------------------------------------

inline std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
inline std::string str8(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }
inline std::string frame(const std::string& payload) {
    return le32(static_cast<uint32_t>(payload.size())) + payload;
}

inline std::string helloFrame(const std::string& service, const std::string& topic) {
    return frame(std::string("\x01", 1) + le32(0x45444456) + le16(1) + '\x03' + str8(service) + str8(topic) +
                 le32(static_cast<uint32_t>(getpid())) + le32(1));
}

// A transaction; a format of 0xC000 or more travels with its name.
inline std::string xactPayload(uint32_t xid, uint16_t xtyp, uint16_t fmt, const std::string& fmtName,
                               const std::string& item, const std::string* data = nullptr) {
    std::string p = std::string("\x04", 1) + le32(xid) + le16(xtyp) + le16(fmt);
    if (fmt >= 0xC000) p += str8(fmtName);
    p += str8(item);
    if (data) p += std::string("\x01", 1) + le32(static_cast<uint32_t>(data->size())) + *data;
    else p += std::string("\x00", 1);
    return p;
}
inline std::string xactFrame(uint32_t xid, uint16_t xtyp, uint16_t fmt, const std::string& fmtName,
                             const std::string& item, const std::string* data = nullptr) {
    return frame(xactPayload(xid, xtyp, fmt, fmtName, item, data));
}

// A connection to a socket path, blocking; -1 when refused.
inline int rawConnect(const std::string& path, bool nonBlocking = false) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Reads and drops what has arrived; false when the other end has closed.
inline bool drain(int fd) {
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// ---- the places and the loop ---------------------------------------------------

// A private socket directory for one run, in a scratch folder of its own
// that goes with it.
struct ScratchSocketDir {
    ScratchSocketDir() {
        char tmpl[] = "/tmp/vexo-dde-scratch-XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "";
        dir = root + "/sock";
        setenv("VEXO_DDE_DIR", dir.c_str(), 1);
    }
    ~ScratchSocketDir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root, dir;
};

// A loop outside the layer, as the window layer's are: it watches the
// descriptor the layer announces and runs the layer's handler when that is
// readable.
class OutsideLoop {
public:
    void attach() {
        DdeAttachLoop(
            [this](int fd, std::function<void()> fn) {
                m_watches[m_next] = {fd, std::move(fn)};
                return m_next++;
            },
            [this](uintptr_t id) { m_watches.erase(id); });
    }
    // Waits up to timeoutMs for the layer's descriptor and the extra ones
    // (whose revents it fills in), then runs the handlers that are due.
    void runOnce(int timeoutMs, std::vector<pollfd>* extra = nullptr) {
        std::vector<pollfd> fds;
        for (auto& [id, w] : m_watches) fds.push_back({w.first, POLLIN, 0});
        size_t own = fds.size();
        if (extra) fds.insert(fds.end(), extra->begin(), extra->end());
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
        if (extra)
            for (size_t i = 0; i < extra->size(); ++i) (*extra)[i].revents = fds[own + i].revents;
        std::vector<std::function<void()>> ready;
        for (size_t i = 0; i < own; ++i)
            if (fds[i].revents)
                for (auto& [id, w] : m_watches)
                    if (w.first == fds[i].fd) ready.push_back(w.second);
        for (auto& fn : ready) fn();
    }

private:
    std::map<uintptr_t, std::pair<int, std::function<void()>>> m_watches;
    uintptr_t m_next = 1;
};

// ---- the service --------------------------------------------------------------

inline DWORD& serverInst() {
    static DWORD inst = 0;
    return inst;
}

inline HDDEDATA serverCallback(UINT type, UINT fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    char a[256] = "", b[256] = "";
    DdeQueryStringA(serverInst(), hsz1, a, sizeof a, CP_WINANSI);
    DdeQueryStringA(serverInst(), hsz2, b, sizeof b, CP_WINANSI);
    if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(strcasecmp(a, "System") == 0 ? 1 : 0);
    if (type == XTYP_REQUEST) {
        std::string reply = strcasecmp(b, "Big") == 0 ? std::string(kBigItem, 'b') : std::string("System");
        return DdeCreateDataHandle(serverInst(), reinterpret_cast<LPBYTE>(reply.data()),
                                   static_cast<DWORD>(reply.size() + 1), 0, hsz2, fmt, 0);
    }
    return nullptr;
}

// The service's loop: waits on every descriptor the layer announced and runs
// the layer's handler for those that are readable.
// With fdsLeft > 0 the service may open only that many descriptors more.
[[noreturn]] inline void serveForever(int readyFd, rlim_t fdsLeft) {
    static OutsideLoop loop;
    loop.attach();
    if (DdeInitializeA(&serverInst(), serverCallback, 0, 0) != DMLERR_NO_ERROR) _exit(11);
    HSZ svc = DdeCreateStringHandleA(serverInst(), kService, CP_WINANSI);
    DdeNameService(serverInst(), svc, nullptr, DNS_REGISTER);
    if (fdsLeft > 0) {
        // New descriptors take the lowest free numbers: the limit goes where
        // exactly fdsLeft numbers below it are free.
        std::vector<bool> used(4096);
        if (DIR* d = opendir("/proc/self/fd")) {
            while (dirent* e = readdir(d)) {
                unsigned long fd = strtoul(e->d_name, nullptr, 10);
                if (e->d_name[0] != '.' && fd < used.size()) used[fd] = true;
            }
            closedir(d);
        }
        rlim_t limit = 0, free = 0;
        for (; limit < used.size() && free < fdsLeft; ++limit)
            if (!used[limit]) ++free;
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    if (write(readyFd, "r", 1) != 1) _exit(12);
    close(readyFd);
    for (;;) loop.runOnce(-1);
}

struct Server {
    pid_t pid = -1;
    std::string sockPath;
};

// Starts the service in a child process (optionally with few descriptors
// left); its socket is found in dir.
inline Server startServer(const std::string& dir, rlim_t fdsLeft = 0) {
    Server s;
    int ready[2];
    if (pipe(ready) != 0) return s;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        serveForever(ready[1], fdsLeft);
    }
    close(ready[1]);
    char c;
    pollfd p{ready[0], POLLIN, 0};
    bool ok = poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!ok) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return s;
    }
    s.pid = pid;
    std::string prefix = "i-" + std::to_string(pid) + "-";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) s.sockPath = dir + "/" + e->d_name;
        closedir(d);
    }
    return s;
}

inline void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when unknown.
inline long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// User and system time of a process, in clock ticks.
inline long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// ---- the floods ----------------------------------------------------------------

// Runs fn in a child process until it is stopped.
inline pid_t spawn(const std::function<void()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        for (;;) fn();
    }
    return pid;
}

// 200 connections, each sending 100 small requests that name a new
// registered format apiece; what comes back is read and dropped.
inline void floodFormats(const std::string& sock) {
    static unsigned round = 0;
    ++round;
    std::vector<int> fds;
    for (int c = 0; c < 200; ++c) {
        int fd = rawConnect(sock);
        if (fd < 0) continue;
        if (!sendAll(fd, helloFrame(kService, "System"))) {
            close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    for (int i = 0; i < 100; ++i) {
        for (size_t c = 0; c < fds.size(); ++c) {
            if (fds[c] < 0) continue;
            std::string name = "flood-" + std::to_string(getpid()) + "-" + std::to_string(round) + "-" +
                               std::to_string(c) + "-" + std::to_string(i);
            if (!sendAll(fds[c], xactFrame(static_cast<uint32_t>(i + 1), XTYP_REQUEST, 0xC000, name, "Topics")) ||
                !drain(fds[c])) {
                close(fds[c]);
                fds[c] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
}

// Eight connections that ask for the large item a hundred times and never
// read an answer; a connection that the service ends is opened again.
inline void floodNonReaders(const std::string& sock) {
    std::vector<int> fds;
    for (int c = 0; c < 8; ++c) {
        int fd = rawConnect(sock);
        if (fd < 0) continue;
        std::string burst = helloFrame(kService, "System");
        for (uint32_t i = 1; i <= 100; ++i) burst += xactFrame(i, XTYP_REQUEST, CF_TEXT, "", "Big");
        sendAll(fd, burst);
        fds.push_back(fd);
    }
    // Hold them until the service lets go.
    for (int t = 0; t < 50; ++t) {
        bool open = false;
        for (int fd : fds) {
            pollfd p{fd, 0, 0};
            poll(&p, 1, 0);
            if (!(p.revents & (POLLHUP | POLLERR))) open = true;
        }
        if (!open) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds) close(fd);
}

// One connection that asks for System|Topics without pause and never reads
// an answer, so that small answers pile up; when the service ends it, it is
// opened again.
inline void floodSlowReader(const std::string& sock) {
    int fd = rawConnect(sock);
    if (fd < 0) return;
    std::string batch;
    for (uint32_t i = 1; i <= 1000; ++i) batch += xactFrame(i, XTYP_REQUEST, CF_TEXT, "", "Topics");
    if (sendAll(fd, helloFrame(kService, "System")))
        while (sendAll(fd, batch)) {
        }
    close(fd);
}

// n connections that say nothing.
inline std::vector<int> silentConnections(const std::string& sock, int n) {
    std::vector<int> fds;
    for (int c = 0; c < n; ++c) {
        int fd = rawConnect(sock, true);
        if (fd >= 0) fds.push_back(fd);
    }
    return fds;
}

// Twelve connections that greet and then hold an unfinished frame of
// 16 MiB, and 200 that never greet; those the service ends are opened again.
inline void floodConnections(const std::string& sock) {
    std::string data(16u << 20, 'p');
    std::string payload = xactPayload(1, XTYP_POKE, CF_TEXT, "", "item", &data);
    payload.resize(16u << 20);
    std::string unfinished = le32(static_cast<uint32_t>(payload.size())) + payload;
    unfinished.pop_back();
    std::vector<int> partial;
    for (int c = 0; c < 12; ++c) {
        int fd = rawConnect(sock);
        if (fd < 0) continue;
        if (sendAll(fd, helloFrame(kService, "System")) && sendAll(fd, unfinished)) partial.push_back(fd);
        else close(fd);
    }
    std::vector<int> silent = silentConnections(sock, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (int fd : silent) close(fd);
    for (int fd : partial) close(fd);
}

// 200 connections that never greet, held for a second, then opened again.
inline void floodSilent(const std::string& sock) {
    std::vector<int> fds = silentConnections(sock, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (int fd : fds) close(fd);
}

// ---- the well-behaved client ------------------------------------------------------

inline HDDEDATA clientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// Connects to the service, asks for System|Topics and disconnects: the
// milliseconds that took, or -1 when it failed.
inline double probe(DWORD inst) {
    auto start = std::chrono::steady_clock::now();
    HSZ svc = DdeCreateStringHandleA(inst, kService, CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "System", CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(inst, "Topics", CP_WINANSI);
    HCONV h = DdeConnect(inst, svc, topic, nullptr);
    bool ok = false;
    if (h) {
        HDDEDATA r = DdeClientTransaction(nullptr, 0, h, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
        if (r) {
            DWORD n = 0;
            const char* p = reinterpret_cast<const char*>(DdeAccessData(r, &n));
            ok = p && std::string(p, strnlen(p, n)) == "System";
            DdeFreeDataHandle(r);
        }
        DdeDisconnect(h);
    }
    for (HSZ x : {svc, topic, item}) DdeFreeStringHandle(inst, x);
    if (!ok) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct FloodResult {
    double worstMs = 0;  // the slowest answer; -1 when a probe failed
    int probes = 0;
    long peakGrowthKb = 0;   // the service's peak resident memory, above what it was before
    double cpuShare = 0;     // the service's processor time over the probing, per wall time
};

// Runs one flood against a new service and probes it every 100 ms for
// probeMs once the flood has had time to build up. The calling process must
// have no DDE instance of its own: the service and the floods are forked
// from it.
inline FloodResult runFlood(const std::string& dir, void (*flood)(const std::string&), int probeMs = 2500,
                            rlim_t fdsLeft = 0) {
    FloodResult r;
    Server s = startServer(dir, fdsLeft);
    if (s.pid < 0 || s.sockPath.empty()) {
        stopProcess(s.pid);
        r.worstMs = -1;
        return r;
    }
    long baseKb = statusKb(s.pid, "VmHWM");
    std::string sock = s.sockPath;
    pid_t flooder = spawn([sock, flood] { flood(sock); });
    DWORD clientInst = 0;
    if (DdeInitializeA(&clientInst, clientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
        stopProcess(flooder);
        stopProcess(s.pid);
        r.worstMs = -1;
        return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long ticks0 = cpuTicks(s.pid);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(probeMs)) {
        double ms = probe(clientInst);
        ++r.probes;
        if (ms < 0) r.worstMs = -1;
        else if (r.worstMs >= 0 && ms > r.worstMs) r.worstMs = ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuShare = static_cast<double>(cpuTicks(s.pid) - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    r.peakGrowthKb = statusKb(s.pid, "VmHWM") - baseKb;
    DdeUninitialize(clientInst);
    stopProcess(flooder);
    stopProcess(s.pid);
    return r;
}

}  // namespace ddeflood
