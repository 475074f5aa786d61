// The socket table and its reference-counted start-up.
#include "net/socket_layer.h"

#include <cstdint>

namespace {

void socket_table_reset() {
    for (SocketSlot& slot : socket_table) {
        slot.handle = PLATFORM_SOCKET_NONE;
        slot.address = NetAddress{0, 0};
        slot.datagram = 0;
    }
}

bool slot_in_use(int slot) {
    return slot >= 0 && slot < SOCKET_SLOT_COUNT &&
           socket_table[slot].handle != PLATFORM_SOCKET_NONE;
}

// Frees the slot before the platform close, so that the number is never handed out twice.
int slot_close(int slot) {
    PlatformSocket handle = socket_table[slot].handle;
    socket_table[slot].handle = PLATFORM_SOCKET_NONE;
    int result = platform_socket_close(handle);
    socket_error_code = platform_socket_last_error();
    return result;
}

struct SocketTableInit {
    SocketTableInit() { socket_table_reset(); }
} socket_table_init;

}  // namespace

SocketSlot socket_table[SOCKET_SLOT_COUNT];
int socket_layer_refcount = 0;
int socket_error_code = 0;

int net_acquire() {
    // POSIX sockets need no start-up call; the first reference still starts from a clean table.
    if (socket_layer_refcount <= 0) {
        socket_layer_refcount = 0;
        socket_table_reset();
    }
    ++socket_layer_refcount;
    socket_error_code = 0;
    return 1;
}

int net_release() {
    --socket_layer_refcount;
    if (socket_layer_refcount > 0) return socket_layer_refcount;
    for (int i = 0; i < SOCKET_SLOT_COUNT; ++i) {
        if (socket_table[i].handle != PLATFORM_SOCKET_NONE) slot_close(i);
    }
    socket_layer_refcount = 0;
    return socket_error_code;
}

int socket_close(int slot) {
    if (!slot_in_use(slot)) {
        socket_error_code = 10038;
        return -1;
    }
    return slot_close(slot);
}

int socket_send(int slot, const void* bytes, int count, const NetAddress* to) {
    if (!slot_in_use(slot)) {
        socket_error_code = 10038;
        return -1;
    }
    const SocketSlot& s = socket_table[slot];
    if (s.datagram && (!to || (to->address == 0 && to->port == 0))) return -1;
    if (count <= 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int done = 0;
    while (done < count) {
        int64_t sent = platform_socket_send(s.handle, p + done, count - done,
                                            s.datagram ? to->address : 0,
                                            s.datagram ? to->port : 0, s.datagram != 0);
        socket_error_code = platform_socket_last_error();
        if (sent >= 0) {
            done += int(sent);
        } else if (socket_error_code != 10035) {
            return -1;
        }
    }
    return count;
}
