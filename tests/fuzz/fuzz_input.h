// Shared pieces of the fuzz targets: the input as a published memory block ("mem://" name) or as
// a file in the fuzzers' own temporary folder, and a check that a result is all readable memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "system/memory_file_name.h"

// The input held in a published memory block for as long as the object lives.
class FuzzMemoryFile {
public:
    FuzzMemoryFile(const uint8_t* data, size_t size) {
        block_ = memory_block_create(int64_t(size));
        if (!block_) return;
        if (size) std::memcpy(block_->data, data, size);
        if (!memory_block_publish(block_) || !memory_file_name_make(block_, name_, sizeof name_)) {
            name_[0] = 0;
        }
    }
    ~FuzzMemoryFile() {
        if (!block_) return;
        memory_block_withdraw(block_);
        memory_block_release(block_);
    }
    FuzzMemoryFile(const FuzzMemoryFile&) = delete;
    FuzzMemoryFile& operator=(const FuzzMemoryFile&) = delete;
    const char* name() const { return name_; }

private:
    MemoryBlock* block_ = nullptr;
    char name_[64] = {};
};

// The temporary folder's path for a file name (the run sets TMPDIR to a folder of its own).
inline std::string fuzz_temp_path(const char* name) { return platform_temp_folder() + name; }

// Writes the input to path; false when the file cannot be written whole.
inline bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
    PlatformFile file = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    if (file == PLATFORM_FILE_NONE) return false;
    const bool ok = size == 0 || platform_file_write(file, data, int64_t(size)) == int64_t(size);
    platform_file_close(file);
    return ok;
}

// Folds every byte into a value the optimiser must keep, so that ASan sees each one read.
inline uint32_t fuzz_touch(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = sum * 31u + bytes[i];
    volatile uint32_t kept = sum;
    return kept;
}

// Stops the run with a crash the fuzzer records, naming the broken property.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                        \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)
