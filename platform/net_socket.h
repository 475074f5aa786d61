// Stream and datagram sockets over POSIX, with errors reported in the engine's socket numbering
// (10035 would block, 10036 in progress, as the socket layer above expects).
#pragma once

#include <cstdint>

using PlatformSocket = int64_t;
constexpr PlatformSocket PLATFORM_SOCKET_NONE = -1;

// Sends count bytes once (no retry); address and port (network byte order) make it a datagram
// send-to, port 0 and address 0 a stream send. Bytes sent, or -1 with the error kept.
int64_t platform_socket_send(PlatformSocket socket, const void* bytes, int64_t count,
                             uint32_t address, uint16_t port, bool datagram);

// Linger off, both directions shut down, then closed. 0 on success, -1 on failure.
int platform_socket_close(PlatformSocket socket);

// The error of the last socket call on this thread, in the engine's numbering (0 = none).
int platform_socket_last_error();
