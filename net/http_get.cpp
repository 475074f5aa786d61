// The HTTP/1.0 GET client and its two commands.
#include "net/http_get.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "net/http_response.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/file_replacement.h"
#include "runtime/engine_limits.h"
#include "system/memory_file_name.h"

std::atomic<int32_t> http_idle_timeout_ms{30000};

namespace {

constexpr uint16_t HTTP_DEFAULT_PORT = 80;
constexpr size_t REQUEST_BUFFER_SIZE = 1024;
constexpr size_t REQUEST_FIXED_ROOM = 100;
constexpr int32_t RECEIVE_CHUNK = 1023;

const char* const REQUEST_FORMAT =
    "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Quarnix\r\n\r\n";

bool has_line_break(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// The transfer into a reader set up by the caller; see http_get.
int32_t http_transfer(const char* host, const char* path, int32_t port, const char* file_name,
                      HttpResponseReader* reader, int32_t timeout_ms) {
    if (!host) host = "";
    if (!path) path = "";
    if (has_line_break(host) || has_line_break(path)) return 0;
    uint16_t p = uint16_t(port);
    if (p == 0) p = HTTP_DEFAULT_PORT;

    if (file_name && memory_file_name_is(file_name)) return 0;
    // Body bytes are taken in large blocks once the header has ended: what is stored is the same
    // whatever the blocks, except where a file and a buffer are filled together (the file gets the
    // whole block in which the buffer fills up), which keeps the small ones. The block is had
    // before connecting, and left as it comes: a fresh block's pages are found as the system
    // fills it, not all at once while the response waits.
    const bool both_sinks = file_name && (reader->buffer || reader->text);
    const int32_t block = both_sinks ? RECEIVE_CHUNK : HTTP_RECEIVE_BLOCK;
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[size_t(block)]);
    if (!chunk) return 0;
    if (file_name) {
        // A new file, never the one that had the name nor anything put there meanwhile: a device,
        // a FIFO or a socket of the name, or a file or link that cannot be removed, fails.
        reader->file = fs_file_remake(platform_path_normalised(file_name).c_str());
        if (reader->file == PLATFORM_FILE_NONE) return 0;
    }
    int slot = -1;
    // Every failure from here on keeps the error of the call that failed.
    auto fail = [&]() {
        int error = socket_get_error_code();
        if (slot != -1) socket_close(slot);
        net_release();
        socket_set_error_code(error);
        if (reader->file != PLATFORM_FILE_NONE) platform_file_close(reader->file);
        return 0;
    };
    if (!net_acquire()) {
        if (reader->file != PLATFORM_FILE_NONE) platform_file_close(reader->file);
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

    uint32_t last_byte = platform_clock_tick_ms();
    for (;;) {
        int32_t want = reader->header_state < 2 ? RECEIVE_CHUNK : block;
        int got = socket_receive(slot, chunk.get(), want, 0);
        if (got == -2) {
            // A server that sends nothing for the whole idle limit has failed the transfer.
            uint32_t limit = uint32_t(http_idle_timeout_ms.load());
            uint32_t spent = platform_clock_tick_ms() - last_byte;
            if (spent >= limit) {
                socket_set_error_code(SOCKET_ERROR_TIMED_OUT);
                return fail();
            }
            if (socket_wait_readable(slot, int32_t(limit - spent)) < 0) return fail();
            continue;
        }
        if (got == 0) break;
        if (got < 0) return fail();
        last_byte = platform_clock_tick_ms();
        if (http_response_take(reader, chunk.get(), got)) break;
        if (reader->write_failed) return fail();
    }
    if (reader->write_failed) return fail();
    // The close is the body's last write: a file system that finds itself full (a quota, a
    // network file system) may say so only there, and then the file is not whole.
    const bool stored = reader->file == PLATFORM_FILE_NONE || platform_file_close(reader->file);
    reader->file = PLATFORM_FILE_NONE;
    socket_close(slot);
    net_release();
    return stored ? 1 : 0;
}

}  // namespace

int32_t http_get(const char* host, const char* path, int32_t port, const char* file_name,
                 char* buffer, int32_t buffer_size, int32_t timeout_ms) {
    HttpResponseReader reader = http_response_reader(PLATFORM_FILE_NONE, buffer, buffer_size);
    return http_transfer(host, path, port, file_name, &reader, timeout_ms);
}

int32_t cmd_http_get_file(const RtString& host, const RtString& path, int32_t port,
                          const RtString& file_name, int32_t timeout_ms) {
    return http_get(host.text, path.text, port, file_name.text, nullptr, 0, timeout_ms);
}

RtString cmd_http_get_text(const RtString& host, const RtString& path, int32_t port, int32_t n,
                           int32_t timeout_ms) {
    // The text grows with what arrives, up to n and what a string can hold.
    if (n < 0) n = 0;
    if (n > HTTP_TEXT_MAX) n = HTTP_TEXT_MAX;
    std::string body;
    HttpResponseReader reader = http_response_reader(PLATFORM_FILE_NONE, nullptr, 0);
    reader.text = &body;
    reader.remaining = n + 1;
    http_transfer(host.text, path.text, port, nullptr, &reader, timeout_ms);
    RtString text;
    if (!body.empty()) {
        char* out = string_get_buffer(&text, uint32_t(body.size()) + 1);
        memcpy(out, body.data(), body.size());
        out[body.size()] = 0;
        text.length = int32_t(body.size());
    }
    return text;
}
