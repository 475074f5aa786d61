// The socket and address commands over the socket layer.
#include "net/socket_commands.h"

#include <cstring>

#include "net/socket_layer.h"
#include "runtime/engine_limits.h"

namespace {

// Room a receive always gets: a whole datagram of any size fits, and bytes that arrive between
// looking and receiving are not cut short.
constexpr int32_t RECEIVE_ROOM_MIN = 65536;

uint32_t host_order(const NetAddress& a) { return address_to_host_order(&a.address); }

}  // namespace

int32_t cmd_net_startup() { return net_acquire(); }

int32_t cmd_net_release() { return net_release(); }

int32_t cmd_tcp_listen(int32_t port) { return socket_tcp_listen(port); }

int32_t cmd_tcp_connect(const RtString& host, int32_t port, int32_t timeout_ms) {
    NetAddress target = resolve_host(host.text, port);
    if (target.address == 0 && target.port == 0) return -1;
    return socket_tcp_connect(&target, timeout_ms);
}

int32_t cmd_tcp_accept(int32_t slot, int32_t* peer_ip) {
    NetAddress peer{0, 0};
    int taken = socket_tcp_accept(slot, &peer);
    if (taken >= 0 && peer_ip) *peer_ip = int32_t(host_order(peer));
    return taken;
}

int32_t cmd_udp_open(int32_t port) { return socket_udp_open(port); }

int32_t cmd_socket_send_text(int32_t slot, const RtString& text) {
    return socket_send(slot, text.text, text.length, nullptr);
}

int32_t cmd_udp_send_text(int32_t slot, const RtString& text, int32_t address, int32_t port) {
    NetAddress to{net_order32(uint32_t(address)), net_order16(uint16_t(port))};
    return socket_send(slot, text.text, text.length, &to);
}

int32_t cmd_socket_receive_text(int32_t slot, RtString* text, int32_t size) {
    if (!text) return -1;
    // Room for no more than a string can hold, nor (much) more than is waiting: a receive takes
    // at most what is there, and a datagram larger than the room is refused, not cut.
    if (size > RECEIVE_TEXT_MAX) size = RECEIVE_TEXT_MAX;
    if (size > RECEIVE_ROOM_MIN) {
        int waiting = socket_pending(slot);
        int32_t room = waiting > RECEIVE_ROOM_MIN ? waiting : RECEIVE_ROOM_MIN;
        if (size > room) size = room;
    }
    string_reserve(text, uint32_t(size > 0 ? size : 0) + 1, true);
    int got = socket_receive(slot, text->text, size, 0);
    if (got >= 1) {
        text->text[got] = 0;
        text->length = got;
        return got;
    }
    string_assign_text(text, "");
    return got;
}

int32_t cmd_socket_close(int32_t slot) { return socket_close(slot) == 0 ? 1 : 0; }

int32_t cmd_socket_set_blocking(int32_t slot, int32_t flag) {
    return socket_set_blocking(slot, flag != 0 ? 1 : 0);
}

int32_t cmd_socket_peer_ip(int32_t slot) { return int32_t(host_order(socket_peer_address(slot))); }

int32_t cmd_socket_peer_port(int32_t slot) {
    NetAddress a = socket_peer_address(slot);
    return port_to_host_order(&a);
}

int32_t cmd_resolve_ip(const RtString& host) {
    NetAddress a = resolve_host(host.text, 0);
    if (a.address == 0 && a.port == 0) return -1;
    return int32_t(host_order(a));
}

RtString cmd_ip_to_text(int32_t address) {
    uint32_t network = net_order32(uint32_t(address));
    return RtString(ip_to_text(&network));
}

RtString cmd_own_address_text() {
    net_acquire();
    int32_t count = 0;
    const char* list = own_address_list(&count, "|");
    RtString text;
    if (list) {
        string_assign_text(&text, list);
        const char* cut = strrchr(text.text, '|');
        if (cut) string_truncate(&text, int32_t(cut - text.text));
    }
    net_release();
    if (count < 1) string_assign_text(&text, "");
    return text;
}

RtString cmd_socket_error_text() { return RtString(socket_error_text()); }
