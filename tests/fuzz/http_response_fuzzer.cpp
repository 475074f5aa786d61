// Feeds arbitrary bytes to the HTTP GET client's response handling, in chunks of any size as a
// socket would hand them over, into a fixed text buffer, a growing text and a file: the header is
// skipped, the body stored, and no sink ever takes more than its room.
//
// Input: byte 0 the buffer size (0 = no buffer), byte 1 the chunk size (0 = 1023), byte 2 bit 0
// a file as well, bit 1 the growing text instead of the buffer; then the response.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/http_response.h"
#include "platform/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int32_t buffer_size = data[0];
    int32_t chunk = data[1] ? data[1] : 1023;
    bool with_file = data[2] & 1;
    bool growing = data[2] & 2;
    data += 3;
    size -= 3;

    PlatformFile file = PLATFORM_FILE_NONE;
    std::string path;
    if (with_file) {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder ? folder : "/tmp") + "/http_response_fuzzer.body";
        file = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    }
    // One guard byte past the room shows any write beyond it.
    std::vector<char> buffer(size_t(buffer_size) + 1, char(0x5A));
    std::string text;
    HttpResponseReader reader =
        http_response_reader(file, buffer_size && !growing ? buffer.data() : nullptr, buffer_size);
    if (growing) {
        reader.text = &text;
        reader.remaining = buffer_size + 1;
    }
    for (size_t at = 0; at < size;) {
        int32_t n = size - at < size_t(chunk) ? int32_t(size - at) : chunk;
        bool done = http_response_take(&reader, data + at, n);
        at += size_t(n);
        if (done) break;
    }
    if (buffer.back() != char(0x5A)) __builtin_trap();
    if (!growing && buffer_size > 0 && !memchr(buffer.data(), 0, size_t(buffer_size))) {
        // A buffer that took body bytes always ends its text with a NUL.
        if (reader.remaining < buffer_size) __builtin_trap();
    }
    if (text.size() > size_t(buffer_size) || memchr(text.data(), 0, text.size())) __builtin_trap();
    if (file != PLATFORM_FILE_NONE) platform_file_close(file);
    return 0;
}
