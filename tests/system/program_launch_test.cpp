/*
 * Splits command lines into arguments, starts real programs from them with and without waiting,
 * hands documents to a desktop opener and ends the process after a shutdown step. Results come
 * back through the exit code or through files that the started programs write into a scratch
 * folder. A program nobody waits for writes under a temporary name and renames it, so the polling
 * tests never read half a file. Code that ends the process runs inside death tests, where marker
 * files carry the evidence back to the parent. Settings that outlive a test, such as PATH and the
 * window steps, are put back afterwards.
 */
#include "system/program_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "process_test_support.h"
#include "runtime/program_end.h"

namespace {

using process_test::read_file;
using process_test::SavedEnvironment;
using process_test::ScratchFolder;
using process_test::wait_for_file;
using process_test::write_file;

// Inside quotes a doubled quote stands for one: in the "say" case the first quote opens, each pair
// around hi yields a quote, and the last one closes. Quotes in the middle of a word do not split
// it, and an empty pair still counts as an argument, while blanks alone give none.
TEST(CommandLineSplit, FollowsTheWindowsRunTimeRules) {
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a   b  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},            // backslashes not before a quote stay
        {"p a\\\"b", {"p", "a\"b"}},              // \" is a quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},     // \\" is a backslash and the closing quote
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},        // \\\" is a backslash and a quote
        {"p \"\" x", {"p", "", "x"}},
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_split(c.command), c.arguments) << c.command;
    }
}

TEST(ProgramRun, WaitingReportsTheExitCode) {
    struct Case {
        const char* command;
        double code;
    } cases[] = {{"true", 0.0}, {"false", 1.0}, {"sh -c \"exit 7\"", 7.0}};
    for (const Case& c : cases) {
        RtString command(c.command);
        // Starting from -1, a code that was never written cannot pass for a real exit status.
        double code = -1.0;
        EXPECT_EQ(program_run(&command, 1.0, 1.0, &code), 1.0) << c.command;
        EXPECT_EQ(code, c.code) << c.command;
        EXPECT_STREQ(command.text, c.command);
        EXPECT_GE(command.capacity, 1025u);
    }
}

TEST(ProgramRun, NotWaitingReturnsAtOnceWithExitCodeZero) {
    // This program exits with 1, so a code of 0 shows that its status is not reported without
    // waiting; the returned 1 means only that it started.
    RtString command("false");
    double code = -1.0;
    EXPECT_EQ(program_run(&command, 0.0, 0.0, &code), 1.0);
    EXPECT_EQ(code, 0.0);
}

TEST(ProgramRun, AProgramThatCannotStartGivesZero) {
    // A name not found on PATH, an empty command and a missing absolute path all fail alike. The
    // code is set to 0 here too, so only the return value tells a failed start from a successful
    // run.
    for (const char* text : {"qx_no_such_program_anywhere --flag", "", "/nonexistent/folder/x"}) {
        RtString command(text);
        double code = -1.0;
        EXPECT_EQ(program_run(&command, 1.0, 1.0, &code), 0.0) << text;
        EXPECT_EQ(code, 0.0);
    }
}

TEST(ProgramRun, OutputOfAProgramWithAndWithoutWaiting) {
    ScratchFolder folder;
    std::string waited = folder.file("waited.txt");
    // The double quotes keep the script together as one argument for the splitter; the single
    // quotes are left for sh, around the path.
    RtString command(("sh -c \"echo printed > '" + waited + "'\"").c_str());
    double code = -1.0;
    ASSERT_EQ(program_run(&command, 1.0, 1.0, &code), 1.0);
    EXPECT_EQ(read_file(waited), "printed\n");

    std::string later = folder.file("later.txt");
    RtString background(("sh -c \"echo later > '" + later + ".tmp' && mv '" + later + ".tmp' '" +
                         later + "'\"").c_str());
    ASSERT_EQ(program_run(&background, 0.0, 1.0, &code), 1.0);
    ASSERT_TRUE(wait_for_file(later));
    EXPECT_EQ(read_file(later), "later\n");
}

TEST(ProgramRun, ArgumentsReachTheChildUnchangedAndNoShellSeesThem) {
    ScratchFolder folder;
    std::string script = folder.file("args.sh");
    std::string out = folder.file("args.txt");
    // The script takes its first argument as the output file and prints each of the others in
    // brackets on its own line, so that empty arguments and inner blanks stay visible.
    write_file(script, "out=$1; shift; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    std::string command_text = "sh \"" + script + "\" \"" + out + "\"" +
                               " \"a b\" \"say \\\"hi\\\"\" back\\slash \"\" \"tail\\\\\"" +
                               " \"x; touch pwned $(touch pwned2) | cat\"";
    RtString command(command_text.c_str());
    double code = -1.0;
    ASSERT_EQ(program_run(&command, 1.0, 1.0, &code), 1.0);
    EXPECT_EQ(code, 0.0);
    EXPECT_EQ(read_file(out),
              "[a b]\n[say \"hi\"]\n[back\\slash]\n[]\n[tail\\]\n"
              "[x; touch pwned $(touch pwned2) | cat]\n");
    // Had a shell read the last argument, touch would have created these files in the current
    // folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

int window_before_count = 0;
int window_after_count = 0;

TEST(ProgramRun, WindowStepsRunAroundEveryStart) {
    window_before_count = window_after_count = 0;
    program_launch_set_window_steps([] { ++window_before_count; }, [] { ++window_after_count; });
    RtString ok("true");
    RtString bad("qx_no_such_program_anywhere");
    double code = 0;
    program_run(&ok, 1.0, 1.0, &code);
    // A start that fails still runs both steps, which is why each counter reaches 2.
    program_run(&bad, 1.0, 1.0, &code);
    program_launch_set_window_steps(nullptr, nullptr);
    EXPECT_EQ(window_before_count, 2);
    EXPECT_EQ(window_after_count, 2);
}

// A stand-in for the desktop opener on PATH that records the name it was given.
class FakeOpener : public ::testing::Test {
protected:
    // Puts the script's folder at the front of PATH so that it is found before an installed
    // opener; the rest of PATH stays because the script itself needs mv.
    void SetUp() override {
        std::string opener = folder.file("xdg-open");
        write_file(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + folder.file("opened.tmp") +
                               "' && mv '" + folder.file("opened.tmp") + "' '" +
                               folder.file("opened") + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = platform_env_get("PATH");
        platform_env_set("PATH", (folder.path() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    }

    ScratchFolder folder;
    // Constructed before SetUp changes PATH, so it holds the original value. Declared after the
    // folder, it is destroyed first, and PATH no longer names the folder when that is removed.
    SavedEnvironment saved{{"PATH"}};
};

TEST_F(FakeOpener, DocumentOpenPassesTheNameAsOneArgument) {
    // With this flag set, document_open would end the test process, so it is cleared for the call
    // and then restored.
    int escape = escape_ends_program;
    escape_ends_program = 0;
    std::string name = "My Photos/$(touch pwned) \"x\"; y.png";
    document_open(name.c_str());
    escape_ends_program = escape;
    ASSERT_TRUE(wait_for_file(folder.file("opened")));
    EXPECT_EQ(read_file(folder.file("opened")), name);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// Kept at namespace scope because the registered shutdown function takes no arguments.
std::string shutdown_marker;

void mark_shutdown() { write_file(shutdown_marker, "down"); }

TEST_F(FakeOpener, DocumentOpenWhileEscapeEndsTheProgramShutsDownAndEnds) {
    // Set before the death test, so the child process that runs the statement writes its marker
    // where the parent looks for it.
    shutdown_marker = folder.file("shutdown");
    std::string document = folder.file("doc.txt");
    // Exit code 0 instead of 3 proves that document_open ended the process itself.
    EXPECT_EXIT(
        {
            escape_ends_program = 1;
            program_end_register(mark_shutdown);
            document_open(document.c_str());
            std::_Exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(shutdown_marker));
    ASSERT_TRUE(wait_for_file(folder.file("opened")));
    EXPECT_EQ(read_file(folder.file("opened")), document);
}

TEST(ProgramRunAndEnd, TheProgramStartsAfterShutdownAndTheProcessEnds) {
    ScratchFolder folder;
    shutdown_marker = folder.file("shutdown");
    std::string started = folder.file("started");
    // The started program checks that the engine was already down when it began.
    std::string command = "sh -c \"test -f '" + shutdown_marker + "' && echo after > '" +
                          started + ".tmp' && mv '" + started + ".tmp' '" + started + "'\"";
    EXPECT_EXIT(
        {
            program_end_register(mark_shutdown);
            program_run_and_end(RtString(command.c_str()));
            std::_Exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
    // If the marker had been missing when the program began, its test would have failed, nothing
    // would have been written and this wait would run out.
    ASSERT_TRUE(wait_for_file(started));
    EXPECT_EQ(read_file(started), "after\n");
}

}  // namespace
