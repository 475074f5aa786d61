// Byte builders for hand-made model files, memory-file names for them, and the error log's
// new lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "system/error_log.h"
#include "system/memory_file_name.h"

struct LeBytes {
    std::string bytes;
    LeBytes& u8(uint8_t v) {
        bytes += char(v);
        return *this;
    }
    LeBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
        return *this;
    }
    LeBytes& i32(int32_t v) { return u32(uint32_t(v)); }
    LeBytes& f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    LeBytes& f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u32(uint32_t(bits));
        return u32(uint32_t(bits >> 32));
    }
};

// The binary header: magic, version, frame, colour and texture-coordinate counts.
inline LeBytes vxk_header(double version, int32_t frames, int32_t colours, int32_t texcoords) {
    LeBytes b;
    b.i32(13021975).f64(version).i32(frames).i32(colours).i32(texcoords);
    return b;
}

// A published memory block holding bytes, with its "mem://" name; withdrawn and freed after.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) {
        block_ = memory_block_create(int64_t(bytes.size()));
        if (!bytes.empty()) std::memcpy(block_->data, bytes.data(), bytes.size());
        memory_block_publish(block_);
        memory_file_name_make(block_, name_, sizeof name_);
    }
    ~MemoryFile() {
        memory_block_withdraw(block_);
        memory_block_release(block_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* name() const { return name_; }

private:
    MemoryBlock* block_;
    char name_[64];
};

// What the error log gained since construction.
class ErrorLogTail {
public:
    ErrorLogTail() {
        std::ifstream in(error_log_path(), std::ios::binary | std::ios::ate);
        start_ = in ? std::streamoff(in.tellg()) : 0;
    }
    std::string text() const {
        std::ifstream in(error_log_path(), std::ios::binary);
        in.seekg(start_);
        std::ostringstream tail;
        tail << in.rdbuf();
        return tail.str();
    }

private:
    std::streamoff start_ = 0;
};
