/*
 * Exercises the environment calls, the stored command line and application name, and the console's
 * line reader and writers. The environment and the two stored texts belong to the whole process,
 * so the tests save the variables they touch and leave the texts empty. Console input comes from a
 * temporary file, and output is captured and compared.
 */
#include "system/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process_test_support.h"
#include "system/console_io.h"

namespace {

using process_test::SavedEnvironment;

// env_put turns the name string itself into "NAME=value", so a second put needs a fresh name
// string; reusing the first would pass "QX_F_PATHX=abc" as the name.
TEST(Environment, PutChangesTheNameStringAndSetsTheVariable) {
    SavedEnvironment saved({"QX_F_PATHX"});
    RtString name("QX_F_PATHX");
    env_put(&name, RtString("abc"));
    EXPECT_STREQ(name.text, "QX_F_PATHX=abc");
    EXPECT_STREQ(env_get(RtString("QX_F_PATHX")).text, "abc");

    // A value holding '=' stays whole; only the first '=' ends the name.
    RtString again("QX_F_PATHX");
    env_put(&again, RtString("a=b c"));
    EXPECT_STREQ(env_get(RtString("QX_F_PATHX")).text, "a=b c");
}

TEST(Environment, UnsetAndEmptiedVariablesReadEmpty) {
    SavedEnvironment saved({"QX_F_UNSET", "QX_F_EMPTIED"});
    platform_env_unset("QX_F_UNSET");
    RtString value = env_get(RtString("QX_F_UNSET"));
    EXPECT_EQ(value.length, 0);

    RtString name("QX_F_EMPTIED");
    env_put(&name, RtString("x"));
    RtString cleared("QX_F_EMPTIED");
    // Putting an empty value removes the variable altogether, which is why the platform returns
    // null and not "".
    env_put(&cleared, RtString(""));
    EXPECT_STREQ(cleared.text, "QX_F_EMPTIED=");
    EXPECT_EQ(platform_env_get("QX_F_EMPTIED"), nullptr);
}

TEST(Environment, EmptyNameListsEveryEntryWithLineFeeds) {
    SavedEnvironment saved({"QX_F_LIST_A", "QX_F_LIST_B"});
    // Both names are removed first so that the puts add them anew, one behind the other; a
    // variable that already existed could keep its old place in the list.
    platform_env_unset("QX_F_LIST_A");
    platform_env_unset("QX_F_LIST_B");
    RtString a("QX_F_LIST_A");
    env_put(&a, RtString("1"));
    RtString b("QX_F_LIST_B");
    env_put(&b, RtString("2"));

    std::string all = env_get(RtString("")).text;
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), '\n');
    EXPECT_NE(all.find("QX_F_LIST_A=1\nQX_F_LIST_B=2\n"), std::string::npos);
    size_t lines = 0;
    for (char c : all) lines += c == '\n';
    EXPECT_EQ(lines, platform_env_entries().size());
}

TEST(CommandLine, SetReplacesTheTextAndReadsGiveCopies) {
    command_line_set("\"/opt/game dir/gridmaven\" -w 640");
    EXPECT_STREQ(command_line_instance().text, "\"/opt/game dir/gridmaven\" -w 640");
    RtString copy = command_line();
    EXPECT_STREQ(copy.text, "\"/opt/game dir/gridmaven\" -w 640");
    // Different buffers show that a caller may change its copy without touching the stored text.
    EXPECT_NE(copy.text, command_line_instance().text);
    command_line_set("");
    EXPECT_EQ(command_line().length, 0);
}

TEST(CommandLine, ApplicationNameIsOneSharedString) {
    string_assign_text(&app_name(), "Gridmaven");
    EXPECT_STREQ(app_name().text, "Gridmaven");
    EXPECT_EQ(&app_name(), &app_name());
    // The string outlives this test, so it is emptied for the ones that follow.
    string_assign_text(&app_name(), "");
}

// One read returns at most 4094 characters. The marks sit on both sides of that border: 'y' at
// index 4093 ends the first part, and 'z' at 4094 starts the remaining 906. A last line without a
// line feed is still returned, and the end of input reads as an empty string.
TEST(Console, ReadLineDropsTheLineFeedAndSplitsLongLines) {
    std::FILE* input = std::tmpfile();
    ASSERT_NE(input, nullptr);
    std::string long_line(5000, 'x');
    long_line[4093] = 'y';
    long_line[4094] = 'z';
    std::string content = "0123456789\n" + long_line + "\nlast";
    std::fwrite(content.data(), 1, content.size(), input);
    std::rewind(input);

    EXPECT_STREQ(console_read_line_from(input).text, "0123456789");
    RtString first_part = console_read_line_from(input);
    EXPECT_EQ(first_part.length, 4094);
    EXPECT_EQ(first_part.text[4093], 'y');
    RtString rest = console_read_line_from(input);
    EXPECT_EQ(rest.length, 5000 - 4094);
    EXPECT_EQ(rest.text[0], 'z');
    EXPECT_STREQ(console_read_line_from(input).text, "last");
    EXPECT_EQ(console_read_line_from(input).length, 0);
    std::fclose(input);
}

TEST(Console, WritesGoOutUnchangedAndReportTheFlush) {
    testing::internal::CaptureStdout();
    // The percent sign shows that the text is not used as a format, where "% d" would be a
    // conversion.
    int out = console_write_stdout(RtString("100% done\n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% done\n");
    EXPECT_EQ(out, 0);

    testing::internal::CaptureStderr();
    int err = console_write_stderr(RtString("bounds: [3]\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [3]\n");
    EXPECT_EQ(err, 0);
}

}  // namespace
