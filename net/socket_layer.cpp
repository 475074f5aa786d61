// The socket table, its reference-counted start-up and the socket operations on slots.
#include "net/socket_layer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

SocketSlot socket_table[SOCKET_SLOT_COUNT];

namespace {

// Guards taking and freeing slots, every read or write of a slot's fields and the count.
std::mutex socket_lock;
int socket_layer_refcount = 0;
std::atomic<int> socket_error_code{0};

constexpr int LISTEN_BACKLOG = 10;
constexpr size_t OWN_LIST_MAX = 2047;
constexpr size_t HOST_NAME_MAX_LENGTH = 127;
constexpr const char* LOCAL_HOST_NAME = "localhost";

thread_local char ip_text[16];
thread_local char own_list[OWN_LIST_MAX + 1];
thread_local char error_text[600];

void store_error() { socket_error_code.store(platform_socket_last_error()); }

void table_reset_locked() {
    for (SocketSlot& slot : socket_table) {
        slot.handle = PLATFORM_SOCKET_NONE;
        slot.address = NetAddress{0, 0};
        slot.datagram = 0;
    }
}

struct SocketTableInit {
    SocketTableInit() { table_reset_locked(); }
} socket_table_init;

bool is_zero(const NetAddress& a) { return a.address == 0 && a.port == 0; }

bool any_slot_free() {
    std::lock_guard<std::mutex> hold(socket_lock);
    for (const SocketSlot& slot : socket_table) {
        if (slot.handle == PLATFORM_SOCKET_NONE) return true;
    }
    return false;
}

// Puts an open socket into the first free slot; -1 (error 8) when every slot is in use.
int slot_take(PlatformSocket handle, const NetAddress& address, uint8_t datagram) {
    std::lock_guard<std::mutex> hold(socket_lock);
    for (int i = 0; i < SOCKET_SLOT_COUNT; ++i) {
        if (socket_table[i].handle != PLATFORM_SOCKET_NONE) continue;
        socket_table[i].handle = handle;
        socket_table[i].address = address;
        socket_table[i].datagram = datagram;
        return i;
    }
    socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
    return -1;
}

// A copy of an open slot; false (error 10038) for a number outside the table or a free slot.
bool slot_get(int slot, SocketSlot* out) {
    if (slot >= 0 && slot < SOCKET_SLOT_COUNT) {
        std::lock_guard<std::mutex> hold(socket_lock);
        *out = socket_table[slot];
        if (out->handle != PLATFORM_SOCKET_NONE) return true;
    }
    socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
    return false;
}

// Frees the slot and hands its socket back, so that no two closers ever get the same socket.
PlatformSocket slot_free(int slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return PLATFORM_SOCKET_NONE;
    std::lock_guard<std::mutex> hold(socket_lock);
    PlatformSocket handle = socket_table[slot].handle;
    socket_table[slot].handle = PLATFORM_SOCKET_NONE;
    return handle;
}

int close_handle(PlatformSocket handle) {
    int result = platform_socket_close(handle);
    store_error();
    return result;
}

// Closes a socket that never got a slot, keeping the error of the failure that led here.
void discard_handle(PlatformSocket handle) { platform_socket_close(handle); }

// Keeps the sender of a datagram in the slot, if the slot still holds the socket it came on.
void slot_set_sender(int slot, PlatformSocket handle, const NetAddress& sender) {
    std::lock_guard<std::mutex> hold(socket_lock);
    if (socket_table[slot].handle == handle) socket_table[slot].address = sender;
}

int receive_once(const SocketSlot& s, int slot, void* buffer, int32_t size, int* error) {
    NetAddress sender{0, 0};
    int64_t got = platform_socket_receive(s.handle, buffer, size, s.datagram != 0,
                                          &sender.address, &sender.port);
    *error = platform_socket_last_error();
    socket_error_code.store(*error);
    if (s.datagram) slot_set_sender(slot, s.handle, sender);
    return int(got);
}

}  // namespace

int net_acquire() {
    std::lock_guard<std::mutex> hold(socket_lock);
    if (socket_layer_refcount <= 0) {
        int error = platform_socket_startup();
        if (error != 0) {
            socket_error_code.store(error);
            return 0;
        }
        socket_layer_refcount = 0;
        table_reset_locked();
    }
    ++socket_layer_refcount;
    store_error();
    return 1;
}

int net_release() {
    std::lock_guard<std::mutex> hold(socket_lock);
    --socket_layer_refcount;
    if (socket_layer_refcount > 0) return socket_layer_refcount;
    for (SocketSlot& slot : socket_table) {
        if (slot.handle == PLATFORM_SOCKET_NONE) continue;
        PlatformSocket handle = slot.handle;
        slot.handle = PLATFORM_SOCKET_NONE;
        close_handle(handle);
    }
    socket_layer_refcount = 0;
    int error = platform_socket_cleanup();
    socket_error_code.store(error);
    return error;
}

int socket_layer_references() {
    std::lock_guard<std::mutex> hold(socket_lock);
    return socket_layer_refcount;
}

int socket_tcp_listen(int32_t port) {
    if (!any_slot_free()) {
        socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
        return -1;
    }
    PlatformSocket handle = platform_socket_open(false);
    store_error();
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    int32_t on = 1;
    platform_socket_set_option(handle, PLATFORM_SOCKET_REUSE_ADDRESS, &on, sizeof on);
    NetAddress bound{0, net_order16(uint16_t(port))};
    if (platform_socket_bind(handle, bound.address, bound.port) != 0 ||
        platform_socket_listen(handle, LISTEN_BACKLOG) != 0) {
        store_error();
        discard_handle(handle);
        return -1;
    }
    int slot = slot_take(handle, bound, 0);
    if (slot < 0) {
        discard_handle(handle);
        return -1;
    }
    platform_socket_set_nonblocking(handle, true);
    store_error();
    return slot;
}

int socket_tcp_accept(int slot, NetAddress* peer) {
    SocketSlot listening;
    if (!slot_get(slot, &listening)) return -1;
    if (listening.datagram) {
        socket_error_code.store(0);
        return -1;
    }
    NetAddress from{0, 0};
    PlatformSocket handle = platform_socket_accept(listening.handle, &from.address, &from.port);
    store_error();
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    int taken = slot_take(handle, from, listening.datagram);
    if (taken < 0) {
        discard_handle(handle);
        return -1;
    }
    if (peer) *peer = from;
    platform_socket_set_nonblocking(handle, true);
    store_error();
    return taken;
}

int socket_tcp_connect(const NetAddress* target, int32_t ms) {
    if (!target || is_zero(*target)) return -1;
    if (!any_slot_free()) {
        socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
        return -1;
    }
    PlatformSocket handle = platform_socket_open(false);
    store_error();
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    int slot = slot_take(handle, *target, 0);
    if (slot < 0) {
        discard_handle(handle);
        return -1;
    }
    platform_socket_set_nonblocking(handle, true);
    if (platform_socket_connect(handle, target->address, target->port) == 0) {
        store_error();
        return slot;
    }
    int error = platform_socket_last_error();
    if (error == SOCKET_ERROR_WOULD_BLOCK || error == SOCKET_ERROR_IN_PROGRESS) {
        if (ms <= 0 || ms > SOCKET_CONNECT_TIMEOUT_MAX) ms = SOCKET_CONNECT_TIMEOUT_MAX;
        int waited = platform_socket_wait_connected(handle, ms);
        if (waited == 0) {
            socket_close(slot);
            socket_error_code.store(SOCKET_ERROR_IN_PROGRESS);
            return -1;
        }
        if (waited > 0) {
            store_error();
            return slot;
        }
        error = platform_socket_last_error();
    }
    socket_error_code.store(error);
    if (slot_free(slot) != PLATFORM_SOCKET_NONE) discard_handle(handle);
    return -1;
}

int socket_udp_open(int32_t port) {
    if (!any_slot_free()) {
        socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
        return -1;
    }
    NetAddress bound{0, net_order16(uint16_t(port))};
    PlatformSocket handle = platform_socket_open(true);
    store_error();
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    int32_t on = 1;
    platform_socket_set_option(handle, PLATFORM_SOCKET_REUSE_ADDRESS, &on, sizeof on);
    if (bound.port != 0 && platform_socket_bind(handle, bound.address, bound.port) != 0) {
        store_error();
        discard_handle(handle);
        return -1;
    }
    if (platform_socket_set_option(handle, PLATFORM_SOCKET_BROADCAST, &on, sizeof on) != 0) {
        const char one = '1';
        platform_socket_set_option(handle, PLATFORM_SOCKET_BROADCAST, &one, 1);
    }
    int slot = slot_take(handle, bound, 1);
    if (slot < 0) {
        discard_handle(handle);
        return -1;
    }
    platform_socket_set_nonblocking(handle, true);
    store_error();
    return slot;
}

int socket_close(int slot) {
    PlatformSocket handle = slot_free(slot);
    if (handle == PLATFORM_SOCKET_NONE) {
        socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
        return -1;
    }
    return close_handle(handle);
}

int socket_send(int slot, const void* bytes, int32_t count, const NetAddress* to) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return -1;
    if (s.datagram && (!to || is_zero(*to))) return -1;
    if (count <= 0) return 0;
    if (!bytes) {
        socket_error_code.store(10014);
        return -1;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int32_t done = 0;
    while (done < count) {
        int64_t sent = platform_socket_send(s.handle, p + done, count - done,
                                            s.datagram ? to->address : 0,
                                            s.datagram ? to->port : 0, s.datagram != 0);
        int error = platform_socket_last_error();
        socket_error_code.store(error);
        if (sent >= 0) {
            done += int32_t(sent);
        } else if (error != SOCKET_ERROR_WOULD_BLOCK) {
            return -1;
        }
    }
    return count;
}

int socket_receive(int slot, void* buffer, int32_t size, int32_t fill) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return -1;
    if (s.datagram) slot_set_sender(slot, s.handle, NetAddress{0, 0});
    if (fill && size <= 0) return size;
    if (size < 0 || (!buffer && size > 0)) {
        socket_error_code.store(size < 0 ? 10022 : 10014);
        return -1;
    }
    int error = 0;
    if (!fill) {
        int got = receive_once(s, slot, buffer, size, &error);
        if (got >= 0) return got;
        if (error == SOCKET_ERROR_RESET) return 0;
        return error == SOCKET_ERROR_WOULD_BLOCK ? -2 : -1;
    }
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < size) {
        int got = receive_once(s, slot, p + done, size - done, &error);
        if (got > 0) {
            done += got;
        } else if (got == 0) {
            return 0;
        } else if (error == SOCKET_ERROR_WOULD_BLOCK) {
            if (done == 0) return -2;
        } else {
            return error == SOCKET_ERROR_RESET ? 0 : -1;
        }
    }
    return size;
}

int socket_set_blocking(int slot, int32_t flag) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return socket_get_error_code();
    int error = platform_socket_set_nonblocking(s.handle, flag == 0);
    socket_error_code.store(error);
    return error;
}

NetAddress socket_peer_address(int slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return NetAddress{0, 0};
    std::lock_guard<std::mutex> hold(socket_lock);
    const SocketSlot& s = socket_table[slot];
    return s.handle == PLATFORM_SOCKET_NONE ? NetAddress{0, 0} : s.address;
}

int socket_readable(int slot) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return -1;
    int ready = platform_socket_readable(s.handle);
    if (ready < 0) {
        store_error();
        return -1;
    }
    return ready > 0 ? 1 : -2;
}

uint16_t socket_local_port(int slot) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return 0;
    return net_order16(platform_socket_local_port(s.handle));
}

uint32_t address_to_host_order(const uint32_t* address) {
    return address ? net_order32(*address) : 0;
}

uint16_t port_to_host_order(const NetAddress* address) {
    return address ? net_order16(address->port) : 0;
}

NetAddress net_address_from_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t port) {
    uint32_t host = uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
    return NetAddress{net_order32(host), net_order16(port)};
}

const char* ip_to_text(const uint32_t* address) {
    uint32_t host = address_to_host_order(address);
    snprintf(ip_text, sizeof ip_text, "%d.%d.%d.%d", int(host >> 24), int((host >> 16) & 255),
             int((host >> 8) & 255), int(host & 255));
    return ip_text;
}

const char* own_address_list(int32_t* count, const char* separator) {
    int32_t ignored = 0;
    if (!count) count = &ignored;
    if (!separator) separator = "";
    *count = 0;
    char host_name[HOST_NAME_MAX_LENGTH + 1];
    bool named = platform_host_name(host_name, sizeof host_name);
    store_error();
    if (!named) return nullptr;
    uint32_t addresses[64];
    int found = platform_resolve_ipv4(host_name, addresses, 64);
    store_error();
    if (found < 0) return nullptr;
    size_t separator_length = strlen(separator);
    size_t total = 0;
    size_t written = 0;
    bool loopback = false;
    own_list[0] = 0;
    for (int i = 0; i < found; ++i) {
        const char* text = ip_to_text(&addresses[i]);
        size_t length = strlen(text);
        if (length + separator_length + total > OWN_LIST_MAX) break;
        total += length + separator_length;
        if (strcmp(text, "127.0.0.1") == 0) {
            loopback = true;
            continue;
        }
        written += size_t(snprintf(own_list + written, sizeof own_list - written, "%s%s", text,
                                   separator));
        ++*count;
    }
    if (loopback) {
        snprintf(own_list + written, sizeof own_list - written, "127.0.0.1%s", separator);
        ++*count;
    }
    return own_list;
}

NetAddress resolve_host(const char* name, int32_t port) {
    uint16_t net_port = net_order16(uint16_t(port));
    uint32_t address = 0;
    if (!name || !*name) {
        int32_t count = 0;
        const char* list = own_address_list(&count, "\n");
        bool found = false;
        if (list && count > 0) {
            char first[1024];
            snprintf(first, sizeof first, "%s", list);
            char* end = strchr(first, '\n');
            if (end) *end = 0;
            found = platform_resolve_ipv4(first, &address, 1) > 0;
        }
        if (!found) found = platform_resolve_ipv4("127.0.0.1", &address, 1) > 0;
        if (!found) found = platform_resolve_ipv4(LOCAL_HOST_NAME, &address, 1) > 0;
        store_error();
        if (!found) return NetAddress{0, 0};
        return NetAddress{address, net_port};
    }
    if (platform_resolve_ipv4(name, &address, 1) <= 0) {
        store_error();
        if (socket_error_code.load() == 0) socket_error_code.store(SOCKET_ERROR_HOST_NOT_FOUND);
        return NetAddress{0, 0};
    }
    store_error();
    return NetAddress{address, net_port};
}

const char* socket_error_text() {
    int code = socket_error_code.load();
    char message[512];
    if (!platform_socket_error_message(code, message, sizeof message)) {
        error_text[0] = 0;
        return error_text;
    }
    snprintf(error_text, sizeof error_text, "%d %s", code, message);
    return error_text;
}

int socket_get_error_code() { return socket_error_code.load(); }

void socket_set_error_code(int code) { socket_error_code.store(code); }
