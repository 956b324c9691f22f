// Small helpers the benchmarks share: elapsed seconds, and the process's
// memory figures as the system reports them.
#pragma once
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace benchutil {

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

}  // namespace benchutil
