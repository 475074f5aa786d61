// Helpers for tests that end the process: the child's standard output goes to a file that the
// parent reads once the child has exited.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline std::string end_capture_path(const char* name) {
    return testing::TempDir() + "qx_end_" + name + ".txt";
}

// In the child: from here on, standard output lands in path.
inline void end_capture_stdout(const std::string& path) {
    fflush(stdout);
    if (!freopen(path.c_str(), "w", stdout)) abort();
}

// Removed once read, so that what a child of a later run fails to write is never read from an
// earlier run's file.
inline std::string end_capture_read(const std::string& path) {
    std::stringstream content;
    {
        std::ifstream in(path, std::ios::binary);
        content << in.rdbuf();
    }
    std::remove(path.c_str());
    return content.str();
}
