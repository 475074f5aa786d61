// Saves whose flush or close fails, for every writer that replaces a file: each must keep the old
// file byte for byte, leave nothing beside it, and report the failure where it reports at all;
// the same save with nothing failing must then go through.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/failing_file_calls.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

struct SaveCase {
    std::string file;       // the name saved over
    std::string old_bytes;  // what it holds before
    std::string new_bytes;  // what a save that goes through leaves in it
    // Whatever the save needs first (a load, a change), done while nothing fails; may be empty.
    std::function<void(const std::string& path)> prepare;
    // The step that writes the file: the result it gives the program, or nothing for a writer
    // that gives none.
    std::function<std::optional<bool>(const std::string& path)> save;
};

// Runs in the current folder, in a folder "faults" of its own, removed afterwards.
inline void expect_failed_saves_keep_the_old_file(const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    for (const SaveCase& c : cases) {
        for (FileCall call : {FileCall::fsync, FileCall::close}) {
            SCOPED_TRACE(c.file + " with a failing " + file_call_name(call));
            fs::create_directory("faults");
            const std::string path = "faults/" + c.file;
            ScratchFolder::write(path, c.old_bytes);
            if (c.prepare) c.prepare(path);
            std::optional<bool> told;
            {
                FailingFileCalls fault(call);
                told = c.save(path);
                EXPECT_GE(fault.failures(), 1);
            }
            if (told) {
                EXPECT_FALSE(*told);
            }
            EXPECT_EQ(ScratchFolder::read(path), c.old_bytes);
            EXPECT_EQ(ScratchFolder::listing_of("faults"), c.file + "|");

            if (c.prepare) c.prepare(path);
            told = c.save(path);
            if (told) {
                EXPECT_TRUE(*told);
            }
            EXPECT_EQ(ScratchFolder::read(path), c.new_bytes);
            EXPECT_EQ(ScratchFolder::listing_of("faults"), c.file + "|");
            std::error_code ignored;
            fs::remove_all("faults", ignored);
        }
    }
}

}  // namespace qx_test
