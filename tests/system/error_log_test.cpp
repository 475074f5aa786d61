/*
 * Runs the error log's append, path and delete functions against real files. The fixture makes an
 * empty folder for each test and points TMPDIR at it, so the functions under test and log() arrive
 * at the same file by separate ways. Tests then put a link or a folder in the log's place, or
 * change TMPDIR themselves, and compare what is left on disk byte for byte.
 */
#include "system/error_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/temp_folder.h"
#include "tests/support/byte_strings.h"
#include "tests/support/environment.h"

namespace fs = std::filesystem;

namespace {

using qx_test::file_bytes;

// Points TMPDIR at a fresh folder for each test and restores it afterwards.
class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's, so tests of this fixture running at once in
        // separate processes do not clear each other's files.
        folder_ = fs::path(testing::TempDir()) /
                  ("qx_error_log_" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that stopped before TearDown leaves its folder behind; an old log in it would add
        // to the bytes compared here.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(folder_.c_str());
    }
    void TearDown() override {
        tmpdir_.reset();
        fs::remove_all(folder_);
    }
    fs::path log() const { return folder_ / "ErrorLog.txt"; }

    fs::path folder_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

TEST_F(ErrorLogTest, AppendsTextsUnchanged) {
    error_log_append("a\n");
    error_log_append("b\n");
    // A null text is logged as the four letters NULL, with no line feed of its own.
    error_log_append(nullptr);
    error_log_append("ext: GL_thing                              [FAILED]");
    EXPECT_EQ(file_bytes(log()), "a\nb\nNULL" "ext: GL_thing                              [FAILED]");
}

TEST_F(ErrorLogTest, EmptyTextCreatesTheFileAndChangesNothingElse) {
    error_log_append("");
    // Must stop the test on failure, since fs::file_size throws for a missing file.
    ASSERT_TRUE(fs::exists(log()));
    EXPECT_EQ(fs::file_size(log()), 0u);
    error_log_append("x\n");
    error_log_append("");
    EXPECT_EQ(file_bytes(log()), "x\n");
}

TEST_F(ErrorLogTest, PathHasExactlyOneSlashBeforeTheName) {
    EXPECT_EQ(error_log_path(), folder_.string() + "/ErrorLog.txt");
    setenv("TMPDIR", (folder_.string() + "/").c_str(), 1);
    EXPECT_EQ(error_log_path(), folder_.string() + "/ErrorLog.txt");
    error_log_append("slash\n");
    EXPECT_EQ(file_bytes(log()), "slash\n");

    // An empty value and one of 1100 characters both fall back to "/tmp/".
    for (const std::string& unusable : {std::string(), std::string(1100, 'x')}) {
        setenv("TMPDIR", unusable.c_str(), 1);
        EXPECT_EQ(platform_temp_folder(), "/tmp/");
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(error_log_path(), "/tmp/ErrorLog.txt");
}

TEST_F(ErrorLogTest, PlantedLinkIsNotFollowed) {
    const fs::path victim = folder_ / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    // An append that went through the link would leave "keepredirected?\n" in the victim.
    fs::create_symlink(victim, log());
    error_log_append("redirected?\n");
    EXPECT_EQ(file_bytes(victim), "keep");
}

TEST_F(ErrorLogTest, UnopenableLogIsSilent) {
    fs::create_directory(log());
    error_log_append("lost\n");  // returns after its attempts; nothing to check but survival
    EXPECT_TRUE(fs::is_directory(log()));
}

TEST_F(ErrorLogTest, DeleteRemovesTheFileOrAFolderOfThatName) {
    error_log_append("old\n");
    error_log_delete();
    EXPECT_FALSE(fs::exists(log()));
    error_log_delete();  // nothing there: no harm

    fs::create_directory(log());
    error_log_delete();
    EXPECT_FALSE(fs::exists(log()));

    const fs::path victim = folder_ / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    fs::create_symlink(victim, log());
    error_log_delete();  // removes the link, not its target
    // Looks at the link itself; fs::exists would follow it to the victim.
    EXPECT_FALSE(fs::is_symlink(log()));
    EXPECT_EQ(file_bytes(victim), "keep");
}

}  // namespace
