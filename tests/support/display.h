// Tests that need a display (or a facility of the X server). On a machine without one they are
// skipped; under CI=true a missing display ends the whole test program at once with one line
// saying why, so that CI can never pass having run nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window.h"

namespace qx_test {

inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

[[noreturn]] inline void end_for_ci(const std::string& missing) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "FAILED under CI=true: %s; this test program needs a display: run it under "
                 "xvfb-run, as ctest and tools/run_tests.sh do\n",
                 missing.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace qx_test

// Skips the test (outside CI) or ends the program (under CI) when condition is false; missing
// says what is missing.
#define QX_NEED(condition, missing)                                          \
    do {                                                                     \
        if (!(condition)) {                                                  \
            const std::string qx_missing_ = (missing);                       \
            if (::qx_test::running_in_ci()) ::qx_test::end_for_ci(qx_missing_); \
            GTEST_SKIP() << qx_missing_;                                     \
        }                                                                    \
    } while (0)

// The video subsystem on a real display.
#define QX_NEED_DISPLAY() \
    QX_NEED(platform_video_init(), *platform_last_error() ? platform_last_error() : "no display")
