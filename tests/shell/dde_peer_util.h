// Helpers for DDE tests that talk to the stand-in partner program: a private
// socket directory per test, starting the peer, and pumping our own DDE layer
// while waiting for it.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dde/ddeml.h"

extern char** environ;

class DdePeerEnv {
public:
    DdePeerEnv() {
        char tmpl[] = "/tmp/vexo-dde-test-XXXXXX";
        m_dir = mkdtemp(tmpl);
        setenv("VEXO_DDE_DIR", (m_dir + "/sock").c_str(), 1);
    }
    ~DdePeerEnv() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Starts the peer with a record file of the given name; waits until it has
    // registered its service unless it only runs commands.
    pid_t start(const std::string& record, std::vector<std::string> args, bool waitReady = true) {
        std::vector<std::string> all = {VELTRANO_PEER, "--record", path(record)};
        if (waitReady) {
            all.push_back("--ready");
            all.push_back(path(record + ".ready"));
        }
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, VELTRANO_PEER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
        m_pids.push_back(pid);
        if (waitReady && !pumpUntil([&] { return std::filesystem::exists(path(record + ".ready")); }, 10000))
            return -1;
        return pid;
    }

    // Pumps our DDE layer until the peer has ended; its exit status, or -1.
    int waitExit(pid_t pid, int timeoutMs = 20000) {
        int status = -1;
        bool done = pumpUntil(
            [&] {
                int st;
                if (waitpid(pid, &st, WNOHANG) == pid) {
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                    return true;
                }
                return false;
            },
            timeoutMs);
        if (done) m_pids.erase(std::remove(m_pids.begin(), m_pids.end(), pid), m_pids.end());
        return done ? status : -1;
    }

    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            DdePump(20);
        }
        return true;
    }

    std::vector<std::string> lines(const std::string& record) const {
        std::vector<std::string> out;
        std::ifstream in(path(record));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    bool has(const std::string& record, const std::string& line) const {
        for (const std::string& l : lines(record))
            if (l == line) return true;
        return false;
    }

    bool waitLine(const std::string& record, const std::string& line, int timeoutMs = 10000) {
        return pumpUntil([&] { return has(record, line); }, timeoutMs);
    }

private:
    std::string m_dir;
    std::vector<pid_t> m_pids;
};
