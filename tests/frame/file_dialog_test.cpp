// The file dialog: filter lists, the helpers' arguments, the neutral result when no helper can
// be shown (the path every unattended run takes), and whole dialogs through stand-in helper
// scripts that answer at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/file_dialog.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "system/error_log.h"
#include "tests/frame/frame_draw_fixture.h"
#include "tests/support/byte_strings.h"
#include "tests/support/environment.h"

namespace {

namespace fs = std::filesystem;

using qx_test::file_bytes;

// A stand-in helper: records its arguments one per line in args.txt, prints `answer` and exits
// with `status`.
fs::path write_helper(const fs::path& folder, const std::string& name, const std::string& answer,
                      int status) {
    // The answer sits inside single quotes and goes through printf '%s', so backslashes and line
    // feeds reach the dialog code unchanged; a single quote in the answer would break the script.
    // Each run overwrites args.txt, so it holds the last call only.
    const fs::path path = folder / name;
    std::ofstream out(path, std::ios::binary);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args.txt").string()
        << "'\n"
        << "printf '%s' '" << answer << "'\n"
        << "exit " << status << "\n";
    // Closing writes out the buffered script; without it the helper could be started while its
    // file is still empty or open for writing.
    out.close();
    // A file made by ofstream has no execute permission, and the helper is started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Gives each test its own scratch folder, with TMPDIR pointed at it and the error log deleted, so
// a log read afterwards was written by that test. The helper list is process-wide state: tests
// replace it through use(), and TearDown puts the default back.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchFolder>();
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(scratch_->path().c_str());
        error_log_delete();
    }
    void TearDown() override {
        // Null selects the default helpers again, which is not the same as an empty list, which
        // offers none.
        platform_file_dialog_set_programs(nullptr);
        // The TMPDIR guard was built from the scratch folder's path, so it goes first, in reverse
        // order of SetUp.
        tmpdir_.reset();
        scratch_.reset();
    }
    // Callers pass a braced list that is destroyed at the end of their statement, before dialog()
    // runs, so nothing may depend on this vector after the call.
    void use(const std::vector<FileDialogProgram>& programs) {
        platform_file_dialog_set_programs(&programs);
    }
    // The script writes "$@", so the program name is absent. An argument containing a line feed,
    // such as kdialog's joined filters, would come back as several entries.
    std::vector<std::string> recorded_arguments() {
        std::vector<std::string> lines;
        std::istringstream in(file_bytes(scratch_->path() / "args.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Nonzero `open` asks for the Open dialog, 0 for Save As. The result is built from its length,
    // so a stray zero byte inside it would fail a comparison instead of hiding the rest.
    static std::string dialog(int32_t open, const char* filter) {
        RtString r = file_dialog(open, RtString(filter));
        return std::string(r.text, size_t(r.length));
    }

    std::unique_ptr<ScratchFolder> scratch_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

}  // namespace

TEST(FileDialogFilters, PairsEndAtTheFirstEmptyPartAndLoneDescriptionsAreDropped) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // In "Images|*.png|All" the last description has no pattern and is dropped. In "A||B|*.b" the
    // empty pattern after A ends the list, so the complete pair B is never reached.
    const Case cases[] = {
        {"Images|*.png;*.jpg|All|*.*", {{"Images", "*.png;*.jpg"}, {"All", "*.*"}}},
        {"Images|*.png|", {{"Images", "*.png"}}},
        {"Images|*.png|All", {{"Images", "*.png"}}},
        {"A||B|*.b", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const FileDialogFilter& f : file_dialog_filters(RtString(c.text))) {
            got.emplace_back(f.description, f.patterns);
        }
        EXPECT_EQ(got, c.pairs) << c.text;
    }
    // Only the first 1022 bytes count: a pattern running past them is cut there.
    const std::string long_text = "D|" + std::string(1100, 'p');
    const std::vector<FileDialogFilter> cut = file_dialog_filters(RtString(long_text.c_str()));
    ASSERT_EQ(cut.size(), 1u);
    // The 2 is the length of "D|": of the 1102 bytes given, 1022 count, which leaves 1020 of the
    // 1100 pattern bytes.
    EXPECT_EQ(cut[0].patterns.size(), size_t(FILE_DIALOG_FILTER_MAX - 2));
}

// Descriptions are converted from single-byte text to UTF-8 (e9 becomes c3 a9), and the semicolons
// between patterns become spaces. The folder's spaces and semicolon must stay inside one element,
// since each element is one argument of the helper.
TEST(FileDialogArguments, EachHelperGetsItsOwnFormAndEveryArgumentStaysWhole) {
    const std::vector<FileDialogFilter> filters = {{"Bilder \xe9", "*.png;*.jpg"}, {"All", "*.*"}};
    const std::string folder = "/home/a b/; rm -rf x/";
    EXPECT_EQ(platform_file_dialog_arguments({FILE_DIALOG_ZENITY, "zenity"}, true, filters, folder),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Open",
                                        "--filename=/home/a b/; rm -rf x/",
                                        "--file-filter=Bilder \xc3\xa9 | *.png *.jpg",
                                        "--file-filter=All | *.*"}));
    // Without filters no filter argument is added, and a folder lacking its final slash gets one,
    // so that zenity takes it as a folder and not as a file name.
    EXPECT_EQ(platform_file_dialog_arguments({FILE_DIALOG_ZENITY, "zenity"}, false, {}, "/tmp"),
              (std::vector<std::string>{"zenity", "--file-selection", "--save",
                                        "--title=Save As", "--filename=/tmp/"}));
    // kdialog wants the patterns before the description, and all filters in one argument separated
    // by line feeds, where zenity gets one argument per filter.
    EXPECT_EQ(platform_file_dialog_arguments({FILE_DIALOG_KDIALOG, "kdialog"}, false, filters, "/w/"),
              (std::vector<std::string>{"kdialog", "--title", "Save As", "--getsavefilename",
                                        "/w/", "*.png *.jpg|Bilder \xc3\xa9\n*.*|All"}));
}

TEST_F(FileDialogTest, WithoutAHelperTheResultIsNoFileAndOneLogLine) {
    use({});
    EXPECT_FALSE(platform_file_dialog_available());
    EXPECT_EQ(dialog(1, "All|*.*"), "NO_FILE");
    // The second call also checks that a repeated failure adds no second log line.
    EXPECT_EQ(dialog(0, ""), "NO_FILE");
    const std::string log = file_bytes(error_log_path());
    // Logged once per process (an earlier test of this process may have taken the line).
    EXPECT_TRUE(log.empty() || log == "file dialog: no dialog program available\n") << log;
}

TEST_F(FileDialogTest, DefaultHelpersAreNotOfferedWhileDialogsAreDisabled) {
    platform_message_box_enable_dialogs(false);
    platform_file_dialog_set_programs(nullptr);
    EXPECT_FALSE(platform_file_dialog_available());
    EXPECT_EQ(dialog(1, "All|*.*"), "NO_FILE");
}

TEST_F(FileDialogTest, ChosenPathComesBackWithSlashesAndTheFolderIsKept) {
    const fs::path helper = write_helper(scratch_->path(), "zenity", "C:\\Games\\level.dat\n", 0);
    // The first entry names a program that does not exist, so the dialog has to pass over it and
    // take the next one.
    use({{FILE_DIALOG_ZENITY, "/nonexistent/zenity"}, {FILE_DIALOG_ZENITY, helper.string()}});
    const std::string before = fs_current_folder_get();
    EXPECT_EQ(dialog(1, "Levels|*.dat|All|*.*"), "C:/Games/level.dat");
    EXPECT_EQ(fs_current_folder_get(), before);
    const std::vector<std::string> args = recorded_arguments();
    EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--title=Open",
                                              "--filename=" + before,
                                              "--file-filter=Levels | *.dat",
                                              "--file-filter=All | *.*"}));
}

TEST_F(FileDialogTest, CancelFailureAndEmptyAnswersGiveNoFile) {
    struct Case {
        const char* answer;
        int status;
    };
    // A nonzero status outweighs a printed path, as the first two cases show; with status 0, an
    // answer that is empty once its line feed is removed still counts as no file.
    for (const Case& c : {Case{"/tmp/x.dat\n", 1}, Case{"/tmp/x.dat\n", 255}, Case{"", 0},
                          Case{"\n", 0}}) {
        const fs::path helper = write_helper(scratch_->path(), "kdialog", c.answer, c.status);
        use({{FILE_DIALOG_KDIALOG, helper.string()}});
        EXPECT_EQ(dialog(0, "All|*.*"), "NO_FILE") << c.answer << " " << c.status;
    }
    // TearDown does not clear the runtime error, so a pending one is dropped here before the next
    // test.
    runtime_clear_error();
}

// The helper exits with 0 and prints a path of 1101 bytes, so only the length can cause the
// refusal. The path must be refused whole, because a shortened one would name a different file.
TEST_F(FileDialogTest, OverlongAnswerIsNoFile) {
    const fs::path helper =
        write_helper(scratch_->path(), "zenity", "/" + std::string(1100, 'a') + "\n", 0);
    use({{FILE_DIALOG_ZENITY, helper.string()}});
    EXPECT_EQ(dialog(1, ""), "NO_FILE");
}

// These tests need a real window from FrameDrawTest and so do without FileDialogTest's TearDown;
// each one must put the default helpers back itself.
class FileDialogWindowTest : public FrameDrawTest {};

TEST_F(FileDialogWindowTest, TheWindowComesBackWindowedAfterTheDialog) {
    const fs::path helper = write_helper(scratch_->path(), "zenity", "/data/picked.png\n", 0);
    const std::vector<FileDialogProgram> programs = {{FILE_DIALOG_ZENITY, helper.string()}};
    platform_file_dialog_set_programs(&programs);
    screen_fullscreen = 0;
    RtString chosen = file_dialog(0, RtString("PNG|*.png"));
    // Done before the checks, so the default list is back whatever they find.
    platform_file_dialog_set_programs(nullptr);
    EXPECT_STREQ(chosen.text, "/data/picked.png");
    EXPECT_TRUE(platform_window_is_visible(renderer_->window));
    EXPECT_EQ(renderer_->fullscreen, 0);
}

TEST_F(FileDialogWindowTest, WithoutAHelperTheWindowIsNotTouched) {
    const std::vector<FileDialogProgram> none;
    platform_file_dialog_set_programs(&none);
    // The window has to start hidden, or the last check could not tell an untouched window from
    // one the dialog had shown.
    ASSERT_FALSE(platform_window_is_visible(renderer_->window));
    RtString chosen = file_dialog(1, RtString("All|*.*"));
    platform_file_dialog_set_programs(nullptr);
    EXPECT_STREQ(chosen.text, "NO_FILE");
    EXPECT_FALSE(platform_window_is_visible(renderer_->window));
}
