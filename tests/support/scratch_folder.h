// A fresh folder for one test, made the current folder while the test runs, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        static std::atomic<int> counter{0};
        previous_ = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string tag = info ? std::string(info->test_suite_name()) + "_" + info->name() : "t";
        path_ = fs::temp_directory_path() /
                ("qx_scratch_" + tag + "_" + std::to_string(counter++) + "_" +
                 std::to_string(std::random_device()()));
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::current_path(path_);
    }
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

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
