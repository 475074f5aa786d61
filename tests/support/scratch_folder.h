// A fresh folder for one test, made the current folder while the test runs, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path()) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }

    // Names in the folder, sorted, to show that nothing stray (temporary files) is left behind.
    std::string listing() const { return listing_of(path_); }
    static std::string listing_of(const std::filesystem::path& folder) {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            all.push_back(e.path().filename().string());
        }
        std::sort(all.begin(), all.end());
        std::string names;
        for (const auto& n : all) names += n + "|";
        return names;
    }

protected:
    // The name is the test's, with what is not a letter or a digit (the '/' of a parameterised
    // test's name) as '_', so that the folder is one entry of base, removed whole.
    explicit ScratchFolder(const std::filesystem::path& base) {
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string tag = info ? std::string(info->test_suite_name()) + "_" + info->name() : "t";
        for (char& c : tag) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        path_ = fresh_folder(base, "qx_scratch_" + tag);
        std::filesystem::current_path(path_);
    }

    // Made afresh under base, never taken over: mkdtemp fails rather than use what another user
    // put at the name, and ends it in six random characters.
    static std::filesystem::path fresh_folder(const std::filesystem::path& base,
                                              const std::string& prefix) {
        std::string name = (base / (prefix + "_XXXXXX")).string();
        if (!::mkdtemp(name.data())) {
            const std::error_code error(errno, std::generic_category());
            throw std::filesystem::filesystem_error("cannot make a scratch folder", name, error);
        }
        return name;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The scratch folder of a test that acts as other users: under the system's temporary folder,
// which every user may search, so that they reach it whatever the folders above the build folder
// or the umask allow. Its mode is set as given, whatever the umask. Where the test lets others
// write in it, root makes, changes and gives away files there by name, so a user who planted a
// link at such a name would have root change what it leads to: the folder lies in one of its own
// that everyone may search but no one else may list, and no one learns its random name.
class SharedScratchFolder : public ScratchFolder {
public:
    explicit SharedScratchFolder(mode_t mode = 0755) : ScratchFolder(unlisted_parent()) {
        std::filesystem::permissions(path(), std::filesystem::perms(mode));
    }
    ~SharedScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path().parent_path(), ignored);
    }

private:
    static std::filesystem::path unlisted_parent() {
        const std::filesystem::path parent = fresh_folder(P_tmpdir, "qx_shared");
        std::filesystem::permissions(parent, std::filesystem::perms(0711));
        return parent;
    }
};
