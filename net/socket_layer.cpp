// The socket table, its reference-counted start-up and the socket operations on slots.
#include "net/socket_layer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "runtime/engine_limits.h"

SocketSlot socket_table[SOCKET_SLOT_COUNT];
std::atomic<int32_t> socket_wait_limit_ms{30000};

namespace {

// Guards taking and freeing slots, every read or write of a slot's fields and the count.
std::mutex socket_lock;
int socket_layer_refcount = 0;
std::atomic<int> socket_error_code{0};

constexpr int LISTEN_BACKLOG = 10;
constexpr const char* LOCAL_HOST_NAME = "localhost";

thread_local char ip_text[16];
thread_local char own_list[OWN_LIST_MAX + 1];
thread_local char error_text[600];

void store_error() { socket_error_code.store(platform_socket_last_error()); }

// The outgoing side of a slot: bytes that were handed over but not yet taken by the system, in
// order, so that senders on two threads never interleave inside each other's bytes. Its lock is
// taken inside the table's lock (never the other way round) and held only for sends that do not
// wait. generation changes whenever the slot is freed, so a waiting sender notices a close even
// when the slot has been taken again meanwhile.
struct SendStream {
    std::mutex lock;
    PlatformSocket handle = PLATFORM_SOCKET_NONE;
    uint32_t generation = 0;
    std::vector<uint8_t> bytes;  // queued bytes from head on
    size_t head = 0;
    uint64_t handed = 0;  // bytes ever handed over since the slot was taken
    uint64_t sent = 0;    // of those, bytes the system has taken
};

SendStream send_streams[SOCKET_SLOT_COUNT];

size_t stream_queued(const SendStream& st) { return st.bytes.size() - st.head; }

void stream_attach(int slot, PlatformSocket handle) {
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    st.handle = handle;
    st.bytes.clear();
    st.head = 0;
    st.handed = st.sent = 0;
}

void stream_detach(int slot) {
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    st.handle = PLATFORM_SOCKET_NONE;
    ++st.generation;
    std::vector<uint8_t>().swap(st.bytes);
    st.head = 0;
}

// Sends what the system takes of the pieces' bytes, in order, without waiting; the pieces are
// moved past what it took. 0 when it took what it could, -1 on an error other than would-block
// (the queue is dropped then: the stream is broken). Under st.lock.
int stream_push_pieces(SendStream& st, PlatformBytes* pieces, int count, size_t* taken) {
    *taken = 0;
    int first = 0;
    for (;;) {
        while (first < count && pieces[first].count <= 0) ++first;
        if (first == count) break;
        int64_t n = platform_socket_send_gather(st.handle, pieces + first, count - first);
        int error = platform_socket_last_error();
        socket_error_code.store(error);
        if (n <= 0) {
            if (n < 0 && error != SOCKET_ERROR_WOULD_BLOCK) return -1;
            break;
        }
        *taken += size_t(n);
        st.sent += uint64_t(n);
        for (; n > 0; ++first) {
            int64_t step = std::min(n, pieces[first].count);
            pieces[first].bytes = static_cast<const uint8_t*>(pieces[first].bytes) + step;
            pieces[first].count -= step;
            n -= step;
            if (pieces[first].count > 0) break;
        }
    }
    return 0;
}

int stream_push_out(SendStream& st, const uint8_t* bytes, size_t count, size_t* taken) {
    PlatformBytes one{bytes, int64_t(count)};
    return stream_push_pieces(st, &one, 1, taken);
}

// The queue's bytes out, as far as the system takes them. Under st.lock.
int stream_flush_locked(SendStream& st) {
    if (stream_queued(st) == 0) return 0;
    size_t taken = 0;
    int result = stream_push_out(st, st.bytes.data() + st.head, stream_queued(st), &taken);
    st.head += taken;
    if (result < 0 || st.head == st.bytes.size()) {
        st.bytes.clear();
        st.head = 0;
    } else if (st.head > 65536 && st.head * 2 > st.bytes.size()) {
        st.bytes.erase(st.bytes.begin(), st.bytes.begin() + std::ptrdiff_t(st.head));
        st.head = 0;
    }
    return result;
}

// Hands bytes over: straight to the system when nothing is queued before them, the rest queued.
// -1 on a send error. Under st.lock.
int stream_hand_over(SendStream& st, const uint8_t* bytes, size_t count) {
    if (stream_flush_locked(st) < 0) return -1;
    size_t taken = 0;
    if (stream_queued(st) == 0 && stream_push_out(st, bytes, count, &taken) < 0) return -1;
    st.handed += count;
    st.bytes.insert(st.bytes.end(), bytes + taken, bytes + count);
    return 0;
}

uint32_t now_ms() { return platform_clock_tick_ms(); }

// Waits up to ms for one socket to become readable or writable: 1 ready, 0 not, -1 error.
int wait_handle(PlatformSocket handle, bool read, bool write, int32_t ms) {
    PlatformSocketWait w{handle, read, write, false, false};
    int ready = platform_socket_wait(&w, 1, ms);
    if (ready < 0) store_error();
    return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

// The time a wait that started at since may still take within the wait limit; 0 when used up.
int32_t wait_left(uint32_t since) {
    uint32_t limit = uint32_t(socket_wait_limit_ms.load());
    uint32_t spent = now_ms() - since;
    return spent >= limit ? 0 : int32_t(limit - spent);
}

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

// A new socket while a slot is free for it; PLATFORM_SOCKET_NONE, the error stored, otherwise.
PlatformSocket socket_open_for_slot(bool datagram) {
    if (!any_slot_free()) {
        socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
        return PLATFORM_SOCKET_NONE;
    }
    PlatformSocket handle = platform_socket_open(datagram);
    store_error();
    return handle;
}

// Puts an open socket into the first free slot; -1 (error 8) when every slot is in use.
int slot_take(PlatformSocket handle, const NetAddress& address, uint8_t datagram) {
    std::lock_guard<std::mutex> hold(socket_lock);
    for (int i = 0; i < SOCKET_SLOT_COUNT; ++i) {
        if (socket_table[i].handle != PLATFORM_SOCKET_NONE) continue;
        socket_table[i].handle = handle;
        socket_table[i].address = address;
        socket_table[i].datagram = datagram;
        stream_attach(i, handle);
        return i;
    }
    socket_error_code.store(SOCKET_ERROR_SLOTS_FULL);
    return -1;
}

// Closes a socket that never got a slot, keeping the error of the failure that led here.
void discard_handle(PlatformSocket handle) { platform_socket_close(handle); }

// Puts a new socket into a free slot, non-blocking from then on; -1 (error 8, the socket closed)
// when every slot is in use.
int slot_open(PlatformSocket handle, const NetAddress& address, uint8_t datagram) {
    int slot = slot_take(handle, address, datagram);
    if (slot < 0) {
        discard_handle(handle);
        return -1;
    }
    platform_socket_set_nonblocking(handle, true);
    store_error();
    return slot;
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
    if (handle != PLATFORM_SOCKET_NONE) stream_detach(slot);
    return handle;
}

int close_handle(PlatformSocket handle) {
    int result = platform_socket_close(handle);
    store_error();
    return result;
}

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
    for (int i = 0; i < SOCKET_SLOT_COUNT; ++i) {
        SocketSlot& slot = socket_table[i];
        if (slot.handle == PLATFORM_SOCKET_NONE) continue;
        PlatformSocket handle = slot.handle;
        slot.handle = PLATFORM_SOCKET_NONE;
        stream_detach(i);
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
    PlatformSocket handle = socket_open_for_slot(false);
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
    return slot_open(handle, bound, 0);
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
    int taken = slot_open(handle, from, listening.datagram);
    if (taken >= 0 && peer) *peer = from;
    return taken;
}

int socket_tcp_connect(const NetAddress* target, int32_t ms) {
    if (!target || is_zero(*target)) return -1;
    PlatformSocket handle = socket_open_for_slot(false);
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    int slot = slot_open(handle, *target, 0);
    if (slot < 0) return -1;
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
    PlatformSocket handle = socket_open_for_slot(true);
    if (handle == PLATFORM_SOCKET_NONE) return -1;
    NetAddress bound{0, net_order16(uint16_t(port))};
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
    return slot_open(handle, bound, 1);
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
    SendStream& st = send_streams[slot];
    std::unique_lock<std::mutex> hold(st.lock);
    if (st.handle != s.handle) {
        socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
        return -1;
    }
    uint32_t generation = st.generation;
    uint32_t since = now_ms();
    if (s.datagram) {
        // A datagram goes whole or not at all; when the system has no room, wait for it.
        for (;;) {
            int64_t sent = platform_socket_send(st.handle, p, count, to->address, to->port, true);
            int error = platform_socket_last_error();
            socket_error_code.store(error);
            if (sent >= 0) return count;
            if (error != SOCKET_ERROR_WOULD_BLOCK) return -1;
            PlatformSocket handle = st.handle;
            hold.unlock();
            int32_t left = wait_left(since);
            if (left == 0 || wait_handle(handle, false, true, left) < 0) {
                if (left == 0) socket_error_code.store(SOCKET_ERROR_TIMED_OUT);
                return -1;
            }
            hold.lock();
            if (st.generation != generation) {
                socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
                return -1;
            }
        }
    }
    // A stream send is done when every byte up to the end of this call's bytes has gone out.
    if (stream_hand_over(st, p, size_t(count)) < 0) return -1;
    uint64_t end = st.handed;
    uint64_t sent_before = st.sent;
    while (st.sent < end) {
        PlatformSocket handle = st.handle;
        hold.unlock();
        int32_t left = wait_left(since);
        int ready = left > 0 ? wait_handle(handle, false, true, left) : 0;
        hold.lock();
        if (st.generation != generation) {
            socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
            return -1;
        }
        if (ready < 0) return -1;
        if (ready == 0 && left == 0) {
            // No progress within the limit. Bytes of this call that are still wholly queued at
            // the end are taken back; once the system has part of them, the rest must follow.
            if (st.handed == end && end - uint64_t(count) >= st.sent &&
                stream_queued(st) >= size_t(count)) {
                st.bytes.resize(st.bytes.size() - size_t(count));
                st.handed -= uint64_t(count);
            }
            socket_error_code.store(SOCKET_ERROR_TIMED_OUT);
            return -1;
        }
        if (stream_flush_locked(st) < 0) return -1;
        if (st.sent != sent_before) {
            sent_before = st.sent;
            since = now_ms();
        }
    }
    return count;
}

int socket_send_queued(int slot, const void* bytes, int32_t count, int32_t limit) {
    if (count <= 0) return 0;
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT || !bytes) {
        socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
        return -1;
    }
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    if (st.handle == PLATFORM_SOCKET_NONE) {
        socket_error_code.store(SOCKET_ERROR_NOT_SOCKET);
        return -1;
    }
    if (stream_queued(st) > 0 && stream_queued(st) + size_t(count) > size_t(limit)) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    st.bytes.insert(st.bytes.end(), p, p + count);
    st.handed += uint64_t(count);
    return count;
}

int socket_flush(int slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return -1;
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    if (st.handle == PLATFORM_SOCKET_NONE) return -1;
    if (stream_flush_locked(st) < 0) return -1;
    return int(stream_queued(st));
}

int socket_send_some_gathered(int slot, const SocketBytes* pieces, int count) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT || count < 0 || count > SOCKET_GATHER_MAX ||
        (count > 0 && !pieces)) {
        return -1;
    }
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    if (st.handle == PLATFORM_SOCKET_NONE) return -1;
    if (stream_flush_locked(st) < 0) return -1;
    if (stream_queued(st) > 0) return 0;
    PlatformBytes left[SOCKET_GATHER_MAX];
    std::copy_n(pieces, count, left);  // they move on as the system takes their bytes
    size_t taken = 0;
    if (stream_push_pieces(st, left, count, &taken) < 0) return -1;
    st.handed += taken;
    return int(taken);
}

int socket_queued(int slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return 0;
    SendStream& st = send_streams[slot];
    std::lock_guard<std::mutex> hold(st.lock);
    return int(stream_queued(st));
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
    uint32_t since = now_ms();
    while (done < size) {
        int got = receive_once(s, slot, p + done, size - done, &error);
        if (got > 0) {
            done += got;
            since = now_ms();
        } else if (got == 0) {
            return 0;
        } else if (error == SOCKET_ERROR_WOULD_BLOCK) {
            if (done == 0) return -2;
            // The rest is on its way: wait for it, within the limit of a wait without a byte.
            int32_t left = wait_left(since);
            if (left == 0) {
                socket_error_code.store(SOCKET_ERROR_TIMED_OUT);
                return -1;
            }
            if (wait_handle(s.handle, true, false, left) < 0) return -1;
        } else {
            return error == SOCKET_ERROR_RESET ? 0 : -1;
        }
    }
    return size;
}

int socket_set_no_delay(int slot) {
    SocketSlot s;
    if (!slot_get(slot, &s) || s.datagram) return -1;
    int on = 1;
    return platform_socket_set_option(s.handle, PLATFORM_SOCKET_NO_DELAY, &on, sizeof on);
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

int socket_wait(SocketWait* waits, int count, int32_t ms) {
    // Kept for the thread's next wait, as the platform keeps its poll list: no heap per wait.
    thread_local std::vector<PlatformSocketWait> platform;
    platform.resize(size_t(count > 0 ? count : 0));
    {
        std::lock_guard<std::mutex> hold(socket_lock);
        for (int i = 0; i < count; ++i) {
            int slot = waits[i].slot;
            bool open = slot >= 0 && slot < SOCKET_SLOT_COUNT;
            platform[size_t(i)] = PlatformSocketWait{
                open ? socket_table[slot].handle : PLATFORM_SOCKET_NONE, waits[i].read != 0,
                waits[i].write != 0, false, false};
        }
    }
    int ready = platform_socket_wait(platform.data(), count, ms);
    if (ready < 0) store_error();
    for (int i = 0; i < count; ++i) {
        waits[i].readable = platform[size_t(i)].readable ? 1 : 0;
        waits[i].writable = platform[size_t(i)].writable ? 1 : 0;
    }
    return ready;
}

int socket_wait_readable(int slot, int32_t ms) {
    SocketWait w{slot, 1, 0, 0, 0};
    int ready = socket_wait(&w, 1, ms);
    return ready < 0 ? -1 : w.readable;
}

int socket_pending(int slot) {
    SocketSlot s;
    if (!slot_get(slot, &s)) return -1;
    int64_t waiting = platform_socket_pending(s.handle);
    store_error();
    if (waiting < 0) return -1;
    return waiting > INT32_MAX ? INT32_MAX : int(waiting);
}

NetAddress socket_local_address(int slot) {
    NetAddress local{0, 0};
    SocketSlot s;
    if (slot_get(slot, &s)) platform_socket_local_address(s.handle, &local.address, &local.port);
    return local;
}

uint16_t socket_local_port(int slot) { return net_order16(socket_local_address(slot).port); }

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
