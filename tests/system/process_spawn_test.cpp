// The platform's one way of starting a child: its standard streams as asked, no other
// descriptor of ours, and its exit status back.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Runs a shell line with the given streams; what reached the pipe, or "(no pipe)".
std::string run(const std::string& line, bool quiet, bool piped, uint32_t* exit_code) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ProcessStreams streams;
    streams.quiet = quiet;
    if (piped) streams.output = ends[1];
    int64_t child = 0;
    const bool started = platform_process_spawn({"/bin/sh", "-c", line}, &child, streams);
    close(ends[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    close(ends[0]);
    EXPECT_TRUE(started);
    EXPECT_TRUE(started && platform_process_wait(child, exit_code));
    return piped ? got : "(no pipe)";
}

TEST(ProcessSpawn, StreamsDescriptorsAndExitStatus) {
    // A descriptor of ours without close-on-exec must still not reach the child.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    const std::string fd = std::to_string(stray);
    struct Case {
        std::string line;
        bool quiet;
        bool piped;
        std::string output;
        uint32_t exit_code;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", true, true, "out\n", 3},
        {"cat; echo end", true, true, "end\n", 0},  // standard input is empty
        {"[ -e /proc/self/fd/" + fd + " ] && echo leaked || echo closed", false, true,
         "closed\n", 0},
        {"exit 7", false, false, "(no pipe)", 7},
        {"kill -9 $$", false, false, "(no pipe)", 128 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        uint32_t exit_code = 999;
        EXPECT_EQ(run(c.line, c.quiet, c.piped, &exit_code), c.output);
        EXPECT_EQ(exit_code, c.exit_code);
    }
    close(stray);
    int64_t child = 0;
    EXPECT_FALSE(platform_process_spawn({"/no/such/program"}, &child));
    EXPECT_FALSE(platform_process_spawn({""}, &child));
}

}  // namespace
