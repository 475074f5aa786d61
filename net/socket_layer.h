// The socket table and the reference-counted socket layer: every socket of the engine lives in a
// numbered slot. Only what start-up and shutdown need is here so far: sending, closing and
// releasing the layer.
#pragma once

#include <cstdint>

#include "platform/net_socket.h"

// An IPv4 address and port, both in network byte order.
struct NetAddress {
    uint32_t address;
    uint16_t port;
};

struct SocketSlot {
    PlatformSocket handle;  // PLATFORM_SOCKET_NONE = free
    NetAddress address;
    uint8_t datagram;       // 1 for UDP
};

constexpr int SOCKET_SLOT_COUNT = 1024;

extern SocketSlot socket_table[SOCKET_SLOT_COUNT];
extern int socket_layer_refcount;
extern int socket_error_code;

// Takes a reference; the first one clears the table. 1 when the layer is up.
int net_acquire();

// Drops one reference. While references remain, their count; at zero (also when none was held)
// every open slot is closed and the last error is returned.
int net_release();

// Frees the slot, then linger off, shutdown and close. The close's result (0 or -1); -1 for a
// slot number outside the table or a free slot.
int socket_close(int slot);

// Sends all count bytes on the slot (UDP needs to, TCP ignores it). count, 0 for a count of 0 or
// less, -1 on failure (a slot outside the table or free included).
int socket_send(int slot, const void* bytes, int count, const NetAddress* to);
