/*
 * Asks the system information service for its keys and checks the text that comes back, then
 * checks the rules beneath those answers directly, on plain values. Most key questions go through
 * ask(), which hands system_info_query a key of its own and copies the answer out. Tests on the
 * fixture share the process environment and the error log, both pointed at a scratch folder before
 * the test body runs. The service has to see each change of the environment at the next question,
 * since several tests change a variable and ask again.
 */
#include "system/system_info.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/gl_context.h"
#include "platform/machine_info.h"
#include "platform/window.h"
#include "process_test_support.h"
#include "system/error_log.h"
#include "tests/support/display.h"

namespace {

using process_test::read_file;
using process_test::SavedEnvironment;
using process_test::ScratchFolder;
using process_test::write_file;

// Letters of the other case fail, so this pins the case of an identifier as well as its digits.
// Empty text fails too, or a missing answer would pass.
bool all_hex(const std::string& text, bool upper) {
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
        if (!digit && !letter) return false;
    }
    return !text.empty();
}

// A '9' in the pattern stands for any digit and every other character for itself, so "9999-99-99"
// takes "2015-03-03". The cast is needed because isdigit is undefined for a negative char.
bool matches_pattern(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                              : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// The query upper-cases the key it is given, so each call makes a fresh one. The answer is copied
// into a std::string before the returned temporary goes away.
std::string ask(const char* key) {
    RtString k(key);
    return system_info_query(&k).text;
}

// The log and every folder key point into a scratch folder of their own.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override { platform_env_set("TMPDIR", folder.path().c_str()); }
    std::string log() { return read_file(error_log_path()); }

    ScratchFolder folder;
    // Built before SetUp runs, so it sees TMPDIR before the fixture changes it. The list covers
    // the variables that the fixture's tests set or unset; a test that changes another should add
    // it here.
    SavedEnvironment saved{{"TMPDIR", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME",
                            "HOME", "LC_ALL", "LC_MESSAGES", "LANG"}};
};

TEST_F(SystemInfoTest, KeyIsUpperCasedInTheCallersString) {
    RtString key("time");
    std::string answer = system_info_query(&key).text;
    EXPECT_STREQ(key.text, "TIME");
    EXPECT_TRUE(matches_pattern(answer, "9999-99-99 99:99:99")) << answer;
    EXPECT_TRUE(matches_pattern(ask("utcTime"), "9999-99-99 99:99:99"));
}

// Keys are matched whole, without trimming: "DEVICE " and " ID" are unknown although "DEVICE" and
// "ID" are not. "GLEXT" without its colon is no entry point question either.
TEST_F(SystemInfoTest, FixedAnswersAndUnknownKeys) {
    EXPECT_EQ(ask(""), "WIN32");
    EXPECT_EQ(ask("device"), "DESKTOP");
    EXPECT_EQ(ask("VERSION"), "000.001");
    for (const char* key : {"GLEXT", "DEVICE ", "IDS", "whatever", " ID"}) {
        EXPECT_EQ(ask(key), "NO_DATA") << key;
    }
}

TEST_F(SystemInfoTest, BuildIdentity) {
    std::string stamp = ask("compiled");
    EXPECT_EQ(stamp, build_compile_stamp().text);
    // Fatal, because the lines below index the stamp and cut it at 6. The 14 characters of the
    // pattern after those 6 make up the 20: "Mar  3 2015-09:05:00" would pass.
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(stamp[0])));
    EXPECT_TRUE(matches_pattern(stamp.substr(6), " 9999-99:99:99")) << stamp;
    std::string host = ask("HostId");
    EXPECT_EQ(host.size(), 8u);
    EXPECT_TRUE(all_hex(host, false)) << host;
}

TEST_F(SystemInfoTest, GlEntryPointWithoutContextIsMissingAndLogged) {
    RtString key("glext:wglSwapIntervalEXT");
    EXPECT_STREQ(system_info_query(&key).text, "0");
    EXPECT_STREQ(key.text, "GLEXT:WGLSWAPINTERVALEXT");
    // The name is padded to 35 columns, and 18 of them are taken here. The log keeps the caller's
    // spelling although the key itself comes back upper-cased.
    const std::string swap_line = "ext: wglSwapIntervalEXT" + std::string(35 - 18, ' ') + "   [FAILED]";
    EXPECT_EQ(log(), swap_line);

    EXPECT_EQ(ask("GLEXT:"), "0");  // the empty name
    EXPECT_EQ(log(), swap_line + "ext: " + std::string(35, ' ') + "   [FAILED]");
}

// The year is written as it is, so 999 stays three digits, while month to second get two. tm_mon
// counts from 0 and tm_year from 1900, hence 2 for "03".
TEST(SystemInfoRules, TimeTextPadsTheLastFiveNumbers) {
    std::tm t{};
    t.tm_year = 2015 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    EXPECT_STREQ(system_info_time_text(t).text, "2015-03-03 09:05:00");
    t = std::tm{};
    t.tm_year = 999 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 10;
    EXPECT_STREQ(system_info_time_text(t).text, "999-12-31 23:59:10");
}

// 255 is what machine_battery_percent returns when it finds no battery, and it reads as a full
// one. A DPI below 96 is raised to 96.
TEST(SystemInfoRules, BatteryAndDpiBounds) {
    EXPECT_STREQ(system_info_battery_text(255).text, "100");
    EXPECT_STREQ(system_info_battery_text(57).text, "57");
    EXPECT_STREQ(system_info_battery_text(100).text, "100");
    EXPECT_STREQ(system_info_dpi_text(72).text, "96");
    EXPECT_STREQ(system_info_dpi_text(120).text, "120");
}

TEST(SystemInfoRules, LocaleCodesByLanguageIdentifier) {
    struct Case {
        uint16_t id;
        const char* code;
    } cases[] = {{0x0409, "uk"}, {0x0809, "us"}, {0x0408, "gr"}, {0x0411, "jp"}, {0x0404, "ch"},
                 {0x0C04, "zh"}, {0x0417, "us"}, {0x0407, "de"}, {0x0000, "us"}, {0x0422, "uk"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(system_info_locale_code(c.id).text, c.code) << std::hex << c.id;
    }
}

// The codeset is ignored, but "@latin" picks another identifier for Serbian. An unknown country
// falls back to the language's default (en_XX gives 0x0409), and an unknown language, "C", "POSIX"
// or an empty name gives 0.
TEST(MachineInfo, LocaleNamesMapToLanguageIdentifiers) {
    struct Case {
        const char* locale;
        uint16_t id;
    } cases[] = {{"de_AT.UTF-8", 0x0C07}, {"de_DE", 0x0407}, {"en_US.UTF-8", 0x0409},
                 {"en_GB.UTF-8", 0x0809}, {"en_XX", 0x0409},  {"sr_RS@latin", 0x081A},
                 {"sr_RS.UTF-8", 0x0C1A}, {"pt", 0x0816},     {"pt_BR.UTF-8", 0x0416},
                 {"el_GR.UTF-8", 0x0408}, {"C", 0},           {"C.UTF-8", 0},
                 {"POSIX", 0},            {"", 0},            {"xx_YY", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(machine_language_id_for_locale(c.locale), c.id) << c.locale;
    }
}

TEST_F(SystemInfoTest, LocaleFollowsTheEnvironment) {
    // Both outrank LANG, so a value left over from the caller's environment would hide the cases
    // below.
    platform_env_unset("LC_ALL");
    platform_env_unset("LC_MESSAGES");
    struct Case {
        const char* lang;
        const char* code;
    } cases[] = {{"el_GR.UTF-8", "gr"}, {"en_US.UTF-8", "uk"}, {"en_AU.UTF-8", "us"},
                 {"ja_JP.UTF-8", "jp"}, {"C", "us"}};
    for (const Case& c : cases) {
        platform_env_set("LANG", c.lang);
        EXPECT_EQ(ask("locale"), c.code) << c.lang;
    }
    // LANG still holds "C" from the last case, so "fr" shows that LC_ALL wins.
    platform_env_set("LC_ALL", "fr_CA.UTF-8");
    EXPECT_EQ(ask("LOCALE"), "fr");
}

TEST(MachineInfo, BatteryFromThePowerSupplyFolder) {
    ScratchFolder sys;
    auto supply = [&](const std::string& name, const char* type, const char* capacity) {
        std::filesystem::create_directories(sys.file(name));
        write_file(sys.file(name + "/type"), std::string(type) + "\n");
        if (capacity) write_file(sys.file(name + "/capacity"), std::string(capacity) + "\n");
    };
    EXPECT_EQ(machine_battery_percent(sys.path().c_str()), 255);
    supply("AC", "Mains", nullptr);
    EXPECT_EQ(machine_battery_percent(sys.path().c_str()), 255);
    supply("BAT0", "Battery", "57");
    EXPECT_EQ(machine_battery_percent(sys.path().c_str()), 57);
    supply("BAT1", "Battery", "77");
    // Batteries are averaged, (57 + 77) / 2 = 67, and the mains supply does not count.
    EXPECT_EQ(machine_battery_percent(sys.path().c_str()), 67);
    EXPECT_EQ(machine_battery_percent(sys.file("missing").c_str()), 255);

    // This asks the real machine. One without a battery still falls in the range, as 255 is turned
    // into 100.
    int real = std::stoi(ask("BATTERY"));
    EXPECT_GE(real, 0);
    EXPECT_LE(real, 100);
}

TEST_F(SystemInfoTest, DpiIsAtLeast96) { EXPECT_GE(std::stoi(ask("DPI")), 96); }

// The steps build on each other's environment, so their order matters. For documents,
// XDG_DOCUMENTS_DIR comes first, then user-dirs.dirs in the configuration folder, then Documents
// under HOME. The temporary folder is given with a closing slash, the documents folder without
// one.
TEST_F(SystemInfoTest, FolderKeysFollowTheXdgConventions) {
    EXPECT_EQ(ask("temp"), folder.path() + "/");

    platform_env_set("XDG_DOCUMENTS_DIR", "/data/My Documents/");
    EXPECT_EQ(ask("documents"), "/data/My Documents");
    platform_env_unset("XDG_DOCUMENTS_DIR");
    platform_env_set("HOME", "/home/tester");
    platform_env_set("XDG_CONFIG_HOME", folder.path().c_str());
    EXPECT_EQ(ask("DOCUMENTS"), "/home/tester/Documents");
    write_file(folder.file("user-dirs.dirs"),
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(ask("DOCUMENTS"), "/home/tester/Dokumente");

    // Neither "fresh" nor "share" exists yet, so asking has to make the whole path.
    std::string data = folder.file("fresh/share");
    platform_env_set("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(ask("appdata"), data + "/Quarnix");
    EXPECT_TRUE(std::filesystem::is_directory(data + "/Quarnix"));

    platform_env_unset("XDG_DATA_HOME");
    EXPECT_EQ(ask("APPDATA"), "/home/tester/.local/share/Quarnix");  // may not be creatable
    platform_env_unset("HOME");
    EXPECT_EQ(ask("APPDATA"), "NO_DATA");
    // user-dirs.dirs is still there, but its entry starts with $HOME and cannot be resolved
    // without it.
    EXPECT_EQ(ask("DOCUMENTS"), "NO_DATA");
}

// A serial other than 0 is enough by itself: the folder does not exist, and the identifier is
// still eight digits long.
TEST_F(SystemInfoTest, DeviceIdFromTheVolumeSerial) {
    RtString unused("/nonexistent");
    std::string a = system_info_device_id(0x12345678u, unused).text;
    std::string b = system_info_device_id(0x12345679u, unused).text;
    EXPECT_EQ(a.size(), 8u);
    EXPECT_TRUE(all_hex(a, true)) << a;
    EXPECT_NE(a, b);
    // Least significant byte first: the serials differ only in their lowest bit.
    EXPECT_EQ(a.substr(2), b.substr(2));
    EXPECT_EQ(a, std::string(system_info_device_id(0x12345678u, unused).text));
}

// Serial 0 sends the identifier to a file in the data folder. A stored text is trimmed and
// returned without a check of its length or digits, as "abc" shows; a blank one is replaced by a
// new identifier.
TEST_F(SystemInfoTest, DeviceIdFileIsMadeOnceAndReadAfterwards) {
    RtString data(folder.path().c_str());
    std::string path = folder.file("quarnix.deviceid");
    std::string made = system_info_device_id(0, data).text;
    EXPECT_EQ(made.size(), 32u);
    EXPECT_TRUE(all_hex(made, true)) << made;
    EXPECT_EQ(read_file(path), made);
    EXPECT_EQ(std::string(system_info_device_id(0, data).text), made);

    write_file(path, "  abc\r\n");
    EXPECT_STREQ(system_info_device_id(0, data).text, "abc");

    write_file(path, " \t \n ");
    std::string renewed = system_info_device_id(0, data).text;
    EXPECT_EQ(renewed.size(), 32u);
    EXPECT_EQ(read_file(path), renewed);

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // an empty folder of that name gives way
    std::string replaced = system_info_device_id(0, data).text;
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_EQ(read_file(path), replaced);
}

TEST_F(SystemInfoTest, DeviceIdThatCannotBeStoredIsFA17ED) {
    RtString missing(folder.file("not/there").c_str());
    EXPECT_STREQ(system_info_device_id(0, missing).text, "FA17ED");
}

TEST_F(SystemInfoTest, IdKeyIsStable) {
    platform_env_set("XDG_DATA_HOME", folder.path().c_str());
    std::string first = ask("id");
    // Eight digits come from a volume serial, 32 from the stored file, depending on the machine.
    // "FA17ED" has six and would fail, which is why the data folder is one that can be written.
    EXPECT_TRUE(first.size() == 8u || first.size() == 32u) << first;
    EXPECT_TRUE(all_hex(first, true)) << first;
    EXPECT_EQ(ask("ID"), first);
}

}  // namespace

namespace {

intptr_t plain_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return platform_window_default_proc(window, message, wparam, lparam);
}

TEST_F(SystemInfoTest, GlEntryPointsWithACurrentContext) {
    QX_NEED_DISPLAY();
    // The class may still be registered when the test is repeated within one process, so it is
    // registered only where missing.
    if (!platform_window_class_registered("qx_sysinfo_test")) {
        ASSERT_TRUE(platform_window_register_class("qx_sysinfo_test", plain_window_proc));
    }
    WindowHandle window = platform_window_create("qx_sysinfo_test", "gl", 0, 0, 0, 64, 64, 0);
    ASSERT_NE(window, 0u);
    GlContextHandle context = platform_gl_create_context(window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(platform_gl_make_current(window, context));

    EXPECT_EQ(ask("GLEXT:glActiveTextureARB"), "1");
    EXPECT_EQ(ask("glext:glActiveTexture"), "1");
    // Entry points that are found leave no line in the log; only failures are written.
    EXPECT_EQ(log(), "");
    EXPECT_EQ(ask("GLEXT:glNoSuchEntryPointQX"), "0");  // Mesa would resolve even this name
    EXPECT_EQ(log(), "ext: glNoSuchEntryPointQX" + std::string(35 - 20, ' ') + "   [FAILED]");
    EXPECT_EQ(ask("GLEXT:glactivetexturearb"), "0");  // the name keeps its own case

    // The context is released before it is deleted, and the window it was made for goes last.
    platform_gl_make_current(window, nullptr);
    platform_gl_delete_context(context);
    platform_window_destroy(window);
}

}  // namespace
