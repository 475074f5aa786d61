// Byte strings in tests: a language string holding exactly some bytes (zero bytes included), the
// bytes a string holds, and the whole of a file's bytes.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/string_value.h"

namespace qx_test {

inline RtString string_of_bytes(const std::string& bytes) {
    RtString s;
    char* out = string_get_buffer(&s, uint32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    s.length = int32_t(bytes.size());
    s.text[s.length] = 0;
    return s;
}

inline std::string bytes_of(const RtString& s) { return std::string(s.text, size_t(s.length)); }

// "" for a file that cannot be read.
inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace qx_test
