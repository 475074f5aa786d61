// The process's resident memory and its peak since the last reset, read from /proc, so that a
// benchmark can give the peak one call reached.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Resident memory now ("VmRSS:") or its peak since the last reset ("VmHWM:"), in bytes.
inline int64_t status_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n) * 1024;
    }
    return 0;
}

// Starts a new peak at the present resident size.
inline void peak_reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
