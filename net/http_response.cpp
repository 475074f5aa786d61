// Header skipping and body storing of the HTTP GET client.
#include "net/http_response.h"

#include <cstring>

HttpResponseReader http_response_reader(PlatformFile file, char* buffer, int32_t buffer_size) {
    HttpResponseReader r{};
    r.header_state = 0;
    r.file = file;
    r.buffer = buffer;
    r.text = nullptr;
    r.text_ended = false;
    r.remaining = buffer ? buffer_size : 0;
    r.write_failed = false;
    return r;
}

namespace {

// Stores body bytes. True when the buffer is full and the transfer may stop.
bool take_body(HttpResponseReader* r, const uint8_t* bytes, int32_t count, bool may_stop) {
    if (count <= 0) return false;
    if (r->file != PLATFORM_FILE_NONE && !r->write_failed &&
        platform_file_write(r->file, bytes, count) != count) {
        r->write_failed = true;
    }
    if (!r->buffer && !r->text) return false;
    if (r->remaining > 1) {
        // Copied like strncpy: a NUL in the data ends the text, the rest of the places are NUL.
        int32_t places = count < r->remaining - 1 ? count : r->remaining - 1;
        const void* nul = memchr(bytes, 0, size_t(places));
        int32_t copied = nul ? int32_t(static_cast<const uint8_t*>(nul) - bytes) : places;
        if (r->buffer) {
            memcpy(r->buffer, bytes, size_t(copied));
            memset(r->buffer + copied, 0, size_t(places - copied) + 1);
            r->buffer += places;
        } else if (!r->text_ended) {
            r->text->append(reinterpret_cast<const char*>(bytes), size_t(copied));
            if (nul) r->text_ended = true;
        }
        r->remaining -= places;
    }
    return may_stop && r->remaining <= 1;
}

}  // namespace

bool http_response_take(HttpResponseReader* r, const uint8_t* bytes, int32_t count) {
    int32_t start = 0;
    bool first_body = false;
    if (r->header_state < 2) {
        while (start < count && r->header_state < 2) {
            uint8_t c = bytes[start++];
            if (c == '\n') {
                ++r->header_state;
            } else if (c != '\r') {
                r->header_state = 0;
            }
        }
        if (r->header_state < 2) return false;
        first_body = true;
    }
    return take_body(r, bytes + start, count - start, !first_body);
}
