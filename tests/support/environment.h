// Environment variables a test changes for a while: saved on construction, put back (or removed
// again, when they were not set) on destruction, so no test leaks a setting into the next.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace qx_test {

class SavedEnvironment {
public:
    explicit SavedEnvironment(std::vector<std::string> names) {
        for (const std::string& name : names) {
            const char* value = platform_env_get(name.c_str());
            saved_.push_back({name, value != nullptr, value ? value : ""});
        }
    }
    ~SavedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.was_set) {
                platform_env_set(s.name.c_str(), s.value.c_str());
            } else {
                platform_env_unset(s.name.c_str());
            }
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    struct Saved {
        std::string name;
        bool was_set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// TMPDIR, and with it the error log and every temporary file, in folder for the object's life.
class TmpdirAt {
public:
    explicit TmpdirAt(const std::string& folder) : saved_({"TMPDIR"}) {
        platform_env_set("TMPDIR", folder.c_str());
    }

private:
    SavedEnvironment saved_;
};

}  // namespace qx_test
