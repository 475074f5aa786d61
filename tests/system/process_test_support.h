// Scratch folders and environment save/restore for the process and system information tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/byte_strings.h"
#include "tests/support/environment.h"
#include "tests/support/event_wait.h"

namespace process_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        path_ = (std::filesystem::temp_directory_path() /
                 ("qx_f_" + std::to_string(random()))).string();
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using qx_test::SavedEnvironment;

inline std::string read_file(const std::string& path) { return qx_test::file_bytes(path); }

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Waits (up to the event limit) for a file that a program started without waiting writes; the
// marker is written to a side name and renamed, so an existing file is complete.
inline bool wait_for_file(const std::string& path) {
    return qx_test::wait_for([&] { return std::filesystem::exists(path); }, qx_test::kEventLimitMs,
                             10);
}

}  // namespace process_test
