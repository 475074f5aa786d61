// IPv4 stream and datagram sockets over POSIX, with errors reported in the engine's socket
// numbering (the Windows Sockets numbers: 10035 would block, 10036 in progress, 10054 reset, 11001
// host not found, 10093 layer not started). Addresses and ports are in network byte order.
#pragma once

#include <cstddef>
#include <cstdint>

using PlatformSocket = int64_t;
constexpr PlatformSocket PLATFORM_SOCKET_NONE = -1;

// Error numbers the layers above test for.
constexpr int SOCKET_ERROR_WOULD_BLOCK = 10035;
constexpr int SOCKET_ERROR_IN_PROGRESS = 10036;
constexpr int SOCKET_ERROR_NOT_SOCKET = 10038;
constexpr int SOCKET_ERROR_MESSAGE_SIZE = 10040;
constexpr int SOCKET_ERROR_RESET = 10054;
constexpr int SOCKET_ERROR_TIMED_OUT = 10060;
constexpr int SOCKET_ERROR_NOT_STARTED = 10093;
constexpr int SOCKET_ERROR_HOST_NOT_FOUND = 11001;

// Start-up and clean-up, counted like the platform service they stand in for: while no start-up
// is outstanding every call that makes a socket or looks a name up fails with 10093. Each returns
// the error number it leaves (0 on success; clean-up without a start-up gives 10093).
int platform_socket_startup();
int platform_socket_cleanup();

// A new IPv4 socket: UDP when datagram is set, else TCP. PLATFORM_SOCKET_NONE on failure.
PlatformSocket platform_socket_open(bool datagram);

enum PlatformSocketOption {
    PLATFORM_SOCKET_REUSE_ADDRESS,  // SO_REUSEADDR
    PLATFORM_SOCKET_BROADCAST,      // SO_BROADCAST
    PLATFORM_SOCKET_NO_DELAY,       // TCP_NODELAY: small sends go out at once
};

// Sets a socket-level option to the value bytes given (an int32 normally). 0 or -1.
int platform_socket_set_option(PlatformSocket socket, PlatformSocketOption option,
                               const void* value, int size);

// 0 or -1 each.
int platform_socket_bind(PlatformSocket socket, uint32_t address, uint16_t port);
int platform_socket_listen(PlatformSocket socket, int backlog);

// One pending connection; PLATFORM_SOCKET_NONE when none is waiting (10035) or on failure. The
// peer's address and port go through the pointers.
PlatformSocket platform_socket_accept(PlatformSocket socket, uint32_t* address, uint16_t* port);

// Starts a connect: 0 when it completed at once, -1 with the error kept (10035 or 10036 while a
// non-blocking connect is on its way).
int platform_socket_connect(PlatformSocket socket, uint32_t address, uint16_t port);

// Waits up to milliseconds for a connect on its way: 1 connected, 0 timed out, -1 the connect
// failed (the error is the connect's own, such as 10061 refused) or the wait failed.
int platform_socket_wait_connected(PlatformSocket socket, int milliseconds);

// Sends count bytes once (no retry): a send-to of the address and port when datagram is set, else
// a stream send. Bytes sent, or -1 with the error kept. Never raises a signal.
int64_t platform_socket_send(PlatformSocket socket, const void* bytes, int64_t count,
                             uint32_t address, uint16_t port, bool datagram);

// One piece of the bytes of a gathered send.
struct PlatformBytes {
    const void* bytes;
    int64_t count;
};

// Sends the pieces, in order, as one stream send of their bytes (no retry): bytes sent, or -1
// with the error kept. At most PLATFORM_GATHER_MAX pieces. Never raises a signal.
constexpr int PLATFORM_GATHER_MAX = 64;
int64_t platform_socket_send_gather(PlatformSocket socket, const PlatformBytes* pieces, int count);

// Receives up to size bytes once. For a datagram socket the sender goes through the pointers
// (both 0 when nothing arrived). Bytes received (0 = orderly close), or -1 with the error kept. A
// datagram longer than size fills the buffer, is gone afterwards and gives -1 with 10040.
int64_t platform_socket_receive(PlatformSocket socket, void* buffer, int64_t size, bool datagram,
                                uint32_t* from_address, uint16_t* from_port);

// Switches non-blocking mode; returns the error it leaves (0 on success).
int platform_socket_set_nonblocking(PlatformSocket socket, bool nonblocking);

// A wait of zero time: 1 when data (or a close) is waiting, 0 when nothing is, -1 on failure.
int platform_socket_readable(PlatformSocket socket);

// One socket of a wait: what to wait for, and what came (read also stands for a close or an
// error, write for room to send or an error).
struct PlatformSocketWait {
    PlatformSocket socket;
    bool read;
    bool write;
    bool readable;
    bool writable;
};

// Waits up to milliseconds (0 = just look) until one of the sockets is ready: the number ready,
// 0 when the time ran out, -1 on failure. Sockets of PLATFORM_SOCKET_NONE are left out.
int platform_socket_wait(PlatformSocketWait* waits, int count, int milliseconds);

// Bytes waiting to be received (for a datagram socket, the size of the next datagram), or -1.
int64_t platform_socket_pending(PlatformSocket socket);

// Linger off, both directions shut down, then closed. 0 on success, -1 on failure.
int platform_socket_close(PlatformSocket socket);

// The local address and port the socket is bound to (both in network byte order), 0 and 0 when
// it has none.
void platform_socket_local_address(PlatformSocket socket, uint32_t* address, uint16_t* port);

// This machine's host name into out (NUL-terminated, cut to out_size - 1). False on failure.
bool platform_host_name(char* out, size_t out_size);

// The IPv4 addresses of a host name or dotted address, in the order the resolver gives, without
// repeats, at most max of them: their count (0 or more), or -1 with the error kept (11001 and
// its neighbours for a name that does not resolve).
int platform_resolve_ipv4(const char* name, uint32_t* addresses, int max);

// The system's message for an error number of this numbering into out; false (out empty) when
// the number has none.
bool platform_socket_error_message(int code, char* out, size_t out_size);

// The error of the last socket call on this thread (0 = none).
int platform_socket_last_error();
