// Where the tests work: a scratch folder is one entry of the temporary folder, removed whole,
// whatever the test's name holds; a test acting as another user has a folder that user reaches
// whatever the umask, and a child that cannot reach its folder fails the test with why, never
// with an answer of the code under test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

qx_test::ChildSetup as_other_user() {
    qx_test::ChildSetup setup;
    setup.uid = 7303;
    setup.gid = 7303;
    return setup;
}

// Parameterised, so that the test's name holds a '/'.
class ScratchFolders : public testing::TestWithParam<int> {};

TEST_P(ScratchFolders, AreOneEntryOfTheirTemporaryFolderRemovedWhole) {
    fs::path made, shared;
    {
        ScratchFolder folder;
        SharedScratchFolder other_users;
        made = folder.path();
        shared = other_users.path();
        EXPECT_EQ(made.parent_path(), fs::temp_directory_path());
        EXPECT_EQ(shared.parent_path().parent_path(), fs::path(P_tmpdir));
        // Searched by everyone, listed by no one else.
        EXPECT_EQ(fs::status(shared.parent_path()).permissions(), fs::perms(0711));
        EXPECT_EQ(fs::current_path(), shared);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared.parent_path())));
}

INSTANTIATE_TEST_SUITE_P(Named, ScratchFolders, testing::Values(0));

// Made under any umask, the shared folder has the mode asked for, and another user's child
// starts its work there and gives its step's answer.
TEST(SharedScratchFolder, AnotherUserReachesItWhateverTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to run";
    const mode_t before = ::umask(077);
    {
        SharedScratchFolder folder(0777);
        struct stat st;
        EXPECT_EQ(::stat(".", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u);
        EXPECT_EQ(qx_test::run_in_child(as_other_user(), [] {
                      ScratchFolder::write("made.txt", "x");
                      return ScratchFolder::read("made.txt") == "x";
                  }),
                  qx_test::ChildResult::yes);
        EXPECT_EQ(qx_test::run_in_child(as_other_user(), [] { return false; }),
                  qx_test::ChildResult::no);
    }
    ::umask(before);
}

// A current folder the child may not search, or may search but not reach from the root (a
// folder above it is closed): the test fails with that reason, whatever the step would answer.
TEST(SharedScratchFolder, AChildThatCannotReachItsFolderFailsTheTestWithWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to run";
    SharedScratchFolder folder;
    fs::create_directory("closed");
    fs::create_directory("closed/open");
    ASSERT_EQ(::chmod("closed", 0700), 0);
    ASSERT_EQ(::chmod("closed/open", 0755), 0);
    const struct {
        const char* folder;
        const char* reason;
    } rows[] = {{"closed", "cannot search its current folder"},
                {"closed/open", "cannot reach its current folder from the root"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        fs::current_path(folder.path() / row.folder);
        for (const bool answer : {true, false}) {
            qx_test::ChildResult result = qx_test::ChildResult::yes;
            EXPECT_NONFATAL_FAILURE(
                result = qx_test::run_in_child(as_other_user(), [answer] { return answer; }),
                row.reason);
            EXPECT_EQ(result, qx_test::ChildResult::not_set_up);
        }
        fs::current_path(folder.path());
    }
}

}  // namespace
