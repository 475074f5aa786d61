// The socket table and the reference-counted socket layer: every TCP and UDP socket of the engine
// lives in one of 1024 numbered slots and is named by its number. Sockets are non-blocking from
// the moment they are opened. Failures never touch the runtime's error word: the layer keeps its
// own last error (socket_get_error_code), in the Windows Sockets numbering.
//
// Threads: the program's thread and the session thread share the table. Taking and freeing slots
// and the reference count are guarded by the layer's one lock, which is never held while sending,
// receiving or waiting; callers may hold the session mutex while they call in, never the reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/net_socket.h"

// An IPv4 address and port, both in network byte order. Address 0 with port 0 is no address.
struct NetAddress {
    uint32_t address;
    uint16_t port;
};

struct SocketSlot {
    PlatformSocket handle;  // PLATFORM_SOCKET_NONE = free
    NetAddress address;     // bound address, peer, or sender of the last datagram received
    uint8_t datagram;       // 1 for UDP
};

constexpr int SOCKET_SLOT_COUNT = 1024;
constexpr int SOCKET_ERROR_SLOTS_FULL = 8;
constexpr int SOCKET_CONNECT_TIMEOUT_MAX = 30000;

// Read without the lock only by tests that hold no other thread; slot operations go through the
// functions below.
extern SocketSlot socket_table[SOCKET_SLOT_COUNT];

// Layer start-up and release.

// Takes a reference; the first one starts the platform layer and clears the table. 1 when the
// layer is up, 0 when start-up failed.
int net_acquire();

// Drops one reference. While references remain, their count; at zero (also when none was held)
// every open slot is closed, the platform layer cleaned up, and its last error returned.
int net_release();

// References currently held.
int socket_layer_references();

// Opening. Each returns the slot number or -1 (every slot in use: error 8).

// A TCP socket listening on any local address and the port's low 16 bits (backlog 10).
int socket_tcp_listen(int32_t port);

// One pending connection of a listening slot, in a new slot. The peer goes through peer when it
// is given. -1 when none is pending, for a UDP slot (error 0) or on failure.
int socket_tcp_accept(int slot, NetAddress* peer);

// Connects to the target, waiting at most ms milliseconds (0 or less, or above 30000, is 30000).
// A time-out closes the slot again and leaves error 10036. -1 at once for the zero address.
int socket_tcp_connect(const NetAddress* target, int32_t ms);

// A UDP socket with broadcast allowed, bound to the port's low 16 bits unless they are 0.
int socket_udp_open(int32_t port);

// Use of a slot. A slot number outside 0..1023 or a free slot fails with error 10038.

// Frees the slot, then linger off, shutdown and close. The close's result (0 or -1).
int socket_close(int slot);

// The longest a send, or a fill receive that has begun, waits without a byte moving, in ms; it
// fails then with error 10060. A setting so that tests need not wait the full default (30 s).
extern std::atomic<int32_t> socket_wait_limit_ms;

// Sends all count bytes (to: the destination of a UDP slot, required; ignored for TCP). count, 0
// for a count of 0 or less, -1 on failure. When the system has no room it waits (without
// spinning) within the wait limit. The bytes of one call are never split by another sender's.
int socket_send(int slot, const void* bytes, int32_t count, const NetAddress* to);

// A TCP send that never waits: the bytes are queued on the slot and go out, in order, with
// socket_flush or the next socket_send (so that many small sends leave in few system calls).
// count when queued; 0 when they would make a queue that is not empty exceed limit bytes
// (nothing is queued then); -1 for a free slot.
int socket_send_queued(int slot, const void* bytes, int32_t count, int32_t limit);

// Moves queued bytes on without waiting: the bytes still queued, or -1 on failure.
int socket_flush(int slot);

// A TCP send that never waits and queues nothing, of bytes in several pieces (at most
// SOCKET_GATHER_MAX) offered to the system together: queued bytes move on, then as many of the
// pieces' bytes, in order, as the system takes at once (none while queued ones remain). The
// count taken from their start, or -1 on failure (the stream is broken).
using SocketBytes = PlatformBytes;
constexpr int SOCKET_GATHER_MAX = PLATFORM_GATHER_MAX;
int socket_send_some_gathered(int slot, const SocketBytes* pieces, int count);

// Bytes queued on the slot and not yet taken by the system (0 for a free slot).
int socket_queued(int slot);

// Receives into buffer. fill 0: once, up to size bytes. fill 1: until size bytes have come (once
// the first bytes are in, it waits for the rest within the wait limit; after that -1 with error
// 10060). Bytes received; 0 the peer closed or reset; -2 nothing waiting; -1 another error (a
// datagram longer than size: error 10040). A UDP slot keeps the sender of each datagram.
int socket_receive(int slot, void* buffer, int32_t size, int32_t fill);

// Lets small sends of a TCP slot go out at once instead of waiting to be joined with later ones
// (for a sender that gathers its bytes itself). 0, or -1 on failure.
int socket_set_no_delay(int slot);

// Blocking (flag 1) or non-blocking (flag 0); returns the platform's last error.
int socket_set_blocking(int slot, int32_t flag);

// The address kept in the slot; the zero address for a free slot.
NetAddress socket_peer_address(int slot);

// 1 when data is waiting on the slot, -2 when nothing is, -1 on error.
int socket_readable(int slot);

// One slot of socket_wait: what to wait for and what came.
struct SocketWait {
    int slot;
    uint8_t read;   // wait for bytes, a close or an error
    uint8_t write;  // wait for room to send
    uint8_t readable;
    uint8_t writable;
};

// Waits up to ms until one of the slots is ready (free slots are left out): the number ready, 0
// when the time ran out, -1 on failure.
int socket_wait(SocketWait* waits, int count, int32_t ms);

// socket_wait for one slot to become readable: 1, 0 when the time ran out, -1 on failure.
int socket_wait_readable(int slot, int32_t ms);

// Bytes waiting on the slot (for UDP, the size of the next datagram), or -1.
int socket_pending(int slot);

// The local port the slot's socket is bound to, in host order (0 when unknown); lets a listener
// on port 0 tell which port the system chose.
uint16_t socket_local_port(int slot);

// The local address and port of the slot's socket, as NetAddress keeps them; the zero address
// when unknown. A connection of this machine to itself shows it as the peer of the other end.
NetAddress socket_local_address(int slot);

// Addresses.

// Between host and network byte order (each is its own inverse), whatever the host's order.
inline uint16_t net_order16(uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    uint16_t out;
    memcpy(&out, bytes, sizeof out);
    return out;
}
inline uint32_t net_order32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    uint32_t out;
    memcpy(&out, bytes, sizeof out);
    return out;
}

uint32_t address_to_host_order(const uint32_t* address);
uint16_t port_to_host_order(const NetAddress* address);

// The address b0 + b1*256 + b2*65536 + b3*16777216 (host order) with the port (host order), both
// turned to network order.
NetAddress net_address_from_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t port);

// "%d.%d.%d.%d" of an address in network order, most significant octet first. The text lives in
// a buffer of the calling thread, valid until its next call.
const char* ip_to_text(const uint32_t* address);

// This machine's addresses as dotted texts, each followed by separator, the loopback (when the
// host has it) last; at most 2047 characters. The count of addresses goes through count. Null
// when the host name or its addresses cannot be had. Buffer of the calling thread, as above.
const char* own_address_list(int32_t* count, const char* separator);

// The first address of a host name or dotted address with the port's low 16 bits; a null or
// empty name means this machine (its first address, the loopback only when it has no other).
// The zero address when the name does not resolve.
NetAddress resolve_host(const char* name, int32_t port);

// Errors.

// "%d %s" of the last error and the system's text for it; empty when the system has none.
// Buffer of the calling thread, as above.
const char* socket_error_text();

int socket_get_error_code();
void socket_set_error_code(int code);
