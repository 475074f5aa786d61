// The writers of this library that replace a file whole, as save cases: a whole file, the INI
// store's and the line file's write-backs, the archive writer over a carrier and a file copy. What
// each tells the program of a failed save: fs_replace_file and the archive writer return false
// (the archive writer with "cannot write <path>" or "cannot open <path>"), the copy sets error 3;
// the INI store's and the line file's write-backs return nothing, and their change is lost.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "runtime/runtime_error.h"
#include "system/archive_writer.h"
#include "system/file_commands.h"
#include "system/ini_store.h"
#include "system/line_file.h"
#include "tests/support/failed_saves.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

inline std::vector<SaveCase> system_save_cases() {
    static const std::string carrier = "carrier program bytes";
    static const std::vector<ArchiveInput> entries = {{"entry.txt", {'e', 'n', 't', 'r', 'y'}}};
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE(archive_build(entries, int64_t(carrier.size()), true, &archive, &error)) << error;
    return {
        {"plain.dat", "old bytes", "new bytes", nullptr,
         [](const std::string& path) -> std::optional<bool> {
             return fs_replace_file(path.c_str(), "new bytes", 9);
         }},
        {"store.ini", "[s]\r\nk=old\r\nj=2\r\n", "[s]\r\nk=v\r\nj=2\r\n",
         [](const std::string& path) {
             ini_open(path.c_str());
             ini_set("s", "k", "v");
         },
         [](const std::string&) -> std::optional<bool> {
             ini_write_back();
             return std::nullopt;
         }},
        {"lines.txt", "old\r\nsecond\r\n", "new\r\nsecond\r\n",
         [](const std::string& path) { line_file_write(path.c_str(), 0, "new"); },
         [](const std::string&) -> std::optional<bool> {
             line_file_flush();
             return std::nullopt;
         }},
        {"carrier.bin", carrier, carrier + std::string(archive.begin(), archive.end()), nullptr,
         [](const std::string& path) -> std::optional<bool> {
             std::string told;
             const bool ok = archive_append_to_file(path.c_str(), entries, true, &told);
             if (!ok) {
                 EXPECT_TRUE(told == "cannot write " + path || told == "cannot open " + path)
                     << told;
             }
             return ok;
         }},
        {"copy.bin", "old copy", "copied bytes",
         [](const std::string&) {
             // Made anew by whoever saves: one left by another saver may be closed to this one.
             std::error_code ignored;
             std::filesystem::remove("copy-source.bin", ignored);
             ScratchFolder::write("copy-source.bin", "copied bytes");
         },
         [](const std::string& path) -> std::optional<bool> {
             file_copy("copy-source.bin", path.c_str());
             return runtime_error_state.error_code == 0;
         }},
    };
}

}  // namespace qx_test
