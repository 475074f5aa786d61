// The HTTP/1.0 GET client and its two commands.
#include "net/http_get.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/socket_layer.h"
#include "platform/file_io.h"
#include "system/memory_file_name.h"
#include "system/threads.h"

namespace {

constexpr uint16_t HTTP_DEFAULT_PORT = 80;
constexpr size_t REQUEST_BUFFER_SIZE = 1024;
constexpr size_t REQUEST_FIXED_ROOM = 100;
constexpr int32_t RECEIVE_CHUNK = 1023;
constexpr int32_t RECEIVE_WAIT_MS = 5;

const char* const REQUEST_FORMAT =
    "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Quarnix\r\n\r\n";

bool has_line_break(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// Where the body goes: an open file, a text buffer with its remaining room, or both.
struct BodySink {
    PlatformFile file;
    char* buffer;
    int32_t remaining;
    bool write_failed;
};

// Stores body bytes. True when the buffer is full and the transfer may stop.
bool sink_body(BodySink* sink, const uint8_t* bytes, int32_t count, bool may_stop) {
    if (count <= 0) return false;
    if (sink->file != PLATFORM_FILE_NONE && !sink->write_failed &&
        platform_file_write(sink->file, bytes, count) != count) {
        sink->write_failed = true;
    }
    if (!sink->buffer) return false;
    if (sink->remaining > 1) {
        // Copied like strncpy: a NUL in the data ends the text, the rest of the places are NUL.
        int32_t places = count < sink->remaining - 1 ? count : sink->remaining - 1;
        const void* nul = memchr(bytes, 0, size_t(places));
        int32_t copied = nul ? int32_t(static_cast<const uint8_t*>(nul) - bytes) : places;
        memcpy(sink->buffer, bytes, size_t(copied));
        memset(sink->buffer + copied, 0, size_t(places - copied) + 1);
        sink->buffer += places;
        sink->remaining -= places;
    }
    return may_stop && sink->remaining <= 1;
}

}  // namespace

int32_t http_get(const char* host, const char* path, int32_t port, const char* file_name,
                 char* buffer, int32_t buffer_size, int32_t timeout_ms) {
    if (!host) host = "";
    if (!path) path = "";
    if (has_line_break(host) || has_line_break(path)) return 0;
    uint16_t p = uint16_t(port);
    if (p == 0) p = HTTP_DEFAULT_PORT;

    BodySink sink{PLATFORM_FILE_NONE, buffer, buffer ? buffer_size : 0, false};
    if (file_name) {
        if (memory_file_name_is(file_name)) return 0;
        platform_path_remove(file_name);
        sink.file = platform_file_open(file_name, PLATFORM_OPEN_WRITE);
        if (sink.file == PLATFORM_FILE_NONE) return 0;
    }
    int slot = -1;
    // Every failure from here on keeps the error of the call that failed.
    auto fail = [&]() {
        int error = socket_get_error_code();
        if (slot != -1) socket_close(slot);
        net_release();
        socket_set_error_code(error);
        if (sink.file != PLATFORM_FILE_NONE) platform_file_close(sink.file);
        return 0;
    };
    if (!net_acquire()) {
        if (sink.file != PLATFORM_FILE_NONE) platform_file_close(sink.file);
        return 0;
    }
    NetAddress address = resolve_host(host, p);
    if (address.address == 0 && address.port == 0) return fail();
    slot = socket_tcp_connect(&address, timeout_ms);
    if (slot == -1) return fail();
    socket_set_blocking(slot, 0);

    size_t needed = strlen(host) + strlen(path) + REQUEST_FIXED_ROOM;
    std::vector<char> request(needed > REQUEST_BUFFER_SIZE - 1 ? needed : REQUEST_BUFFER_SIZE);
    int length = snprintf(request.data(), request.size(), REQUEST_FORMAT, path, host);
    if (length < 0 || size_t(length) >= request.size()) return fail();
    if (socket_send(slot, request.data(), length, nullptr) <= 0) return fail();

    // Header state: line feeds in a row, carriage returns not counting; 2 ends the header.
    int header_state = 0;
    uint8_t chunk[RECEIVE_CHUNK + 1];
    for (;;) {
        int got = socket_receive(slot, chunk, RECEIVE_CHUNK, 0);
        if (got == -2) {
            thread_sleep(RECEIVE_WAIT_MS);
            continue;
        }
        if (got == 0) break;
        if (got < 0) return fail();
        int start = 0;
        bool first_body = false;
        if (header_state < 2) {
            while (start < got && header_state < 2) {
                uint8_t c = chunk[start++];
                if (c == '\n') {
                    ++header_state;
                } else if (c != '\r') {
                    header_state = 0;
                }
            }
            if (header_state < 2) continue;
            first_body = true;
        }
        if (sink_body(&sink, chunk + start, got - start, !first_body)) break;
        if (sink.write_failed) return fail();
    }
    if (sink.write_failed) return fail();
    if (sink.file != PLATFORM_FILE_NONE) platform_file_close(sink.file);
    socket_close(slot);
    net_release();
    return 1;
}

int32_t cmd_http_get_file(const RtString& host, const RtString& path, int32_t port,
                          const RtString& file_name, int32_t timeout_ms) {
    return http_get(host.text, path.text, port, file_name.text, nullptr, 0, timeout_ms);
}

RtString cmd_http_get_text(const RtString& host, const RtString& path, int32_t port, int32_t n,
                           int32_t timeout_ms) {
    if (n < 0) n = 0;
    if (n > INT32_MAX - 2) n = INT32_MAX - 2;
    RtString text;
    char* buffer = string_get_buffer(&text, uint32_t(n) + 1);
    buffer[0] = 0;
    http_get(host.text, path.text, port, nullptr, buffer, n + 1, timeout_ms);
    string_sync_length(&text);
    return text;
}
