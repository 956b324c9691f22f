// Small helpers the benchmarks share: elapsed seconds, the process's memory
// figures as the system reports them, and what an SQLite well database of
// a benchmark's own is made with.
#pragma once
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace benchutil {

// The SQLite ODBC driver the benchmarks open their own databases with.
constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

// Hands freed memory back to the system and restarts the peak resident
// figure ("VmHWM:") from the memory now in use, so that what is measured
// next cannot hide in memory freed before; returns that figure ("VmRSS:").
inline long ResetMemoryBaseline() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS:");
}

// The statements of an SQL schema file (such as db/schema/sqlite.sql): its
// text without comment lines, split at each ";", blank ones left out.
inline std::vector<std::string> SchemaStatements(const std::string& path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line))
        if (line.rfind("--", 0) != 0) text += line + "\n";
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
        std::string statement = text.substr(at, end - at);
        if (statement.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(statement);
    }
    return out;
}

}  // namespace benchutil
