// A small HTTP/1.0 client: one GET per call, the body (everything after the first empty line)
// stored in a file, a text buffer, or both. The status line and header fields are not read. A
// call blocks until the server closes the connection or the buffer is full; the time-out bounds
// the connect, and a server that sends nothing for the idle time-out fails the transfer.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/string_value.h"

// How long a transfer waits for the next byte before it fails (error 10060), in ms: 30 s. A
// setting so that tests need not wait that long.
extern std::atomic<int32_t> http_idle_timeout_ms;

// Fetches path from host on port (0 = 80). A host or path holding a carriage return or a line
// feed is refused, so that no argument can add lines to the request. file_name (null for none)
// is made anew as fs_file_remake makes it, a link of that name replaced and never followed, with
// no more access than the file it replaces ("mem://" names are refused);
// buffer (null for none) receives at most buffer_size - 1 body bytes and a NUL. 1 on success, 0
// on failure; the socket layer's error tells the cause of a socket failure.
int32_t http_get(const char* host, const char* path, int32_t port, const char* file_name,
                 char* buffer, int32_t buffer_size, int32_t timeout_ms);

// The body into a file: 1 or 0.
int32_t cmd_http_get_file(const RtString& host, const RtString& path, int32_t port,
                          const RtString& file_name, int32_t timeout_ms);

// At most n characters of the body, up to its first NUL; whatever came before a failure.
RtString cmd_http_get_text(const RtString& host, const RtString& path, int32_t port, int32_t n,
                           int32_t timeout_ms);
