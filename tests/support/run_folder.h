// The folder of one run of a program under test. Each run is a death test of the "threadsafe"
// style: the child is a fresh process (no GL driver threads inherited through a fork) that runs
// the test again up to its EXPECT_EXIT, so it finds the parent's folder in the environment
// variable instead of making one; only the parent (the owner) makes and removes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/process.h"

namespace qx_test {

class RunFolder {
public:
    // variable carries the folder to the child; the folder is named prefix + name + a number.
    RunFolder(const char* variable, const std::string& prefix, const char* name)
        : variable_(variable) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* inherited = platform_env_get(variable);
        if (inherited && *inherited) {
            path_ = inherited;
            return;
        }
        owner_ = true;
        std::random_device seed;
        path_ = testing::TempDir() + prefix + name + "_" + std::to_string(seed()) + "/";
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        platform_env_set(variable, path_.c_str());
    }
    ~RunFolder() {
        if (!owner_) return;
        platform_env_unset(variable_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool owner() const { return owner_; }
    const std::string& path() const { return path_; }

private:
    std::string variable_;
    std::string path_;
    bool owner_ = false;
};

// A line of the child's report. Its standard output goes to a file of the run folder; each line
// is flushed at once so that the report holds everything said before the process ends.
inline void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

}  // namespace qx_test
