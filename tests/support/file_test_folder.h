// A fresh folder under the temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/temp_folder.h"

// Gives a test a folder of its own, named with a random number, and removes it with the object.
// Files are written and read by name within it, and operator/ gives the full path for code under
// test. The path is fixed once the constructor ends, and the destructor relies on it.
class FileTestFolder {
public:
    FileTestFolder() {
        std::random_device entropy;
        for (;;) {
            path_ = platform_temp_folder() + "qx_filetest_" + std::to_string(entropy()) + "/";
            std::error_code ec;
            // False for a folder that already exists, so a number already in use leads to another
            // draw, not a shared folder.
            if (std::filesystem::create_directory(path_, ec)) break;
        }
    }
    ~FileTestFolder() {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still used it.
    FileTestFolder(const FileTestFolder&) = delete;
    FileTestFolder& operator=(const FileTestFolder&) = delete;

    // The folder, ending in '/'.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    void write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream closes at the end of the statement, so the bytes can be read back on
        // return.
        std::ofstream(path_ + name, std::ios::binary) << bytes;
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream f(path_ + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file reads as an empty string, just as an empty one does.
    std::string read(const std::string& name) const {
        std::ifstream f(path_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};
