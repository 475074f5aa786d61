// The language's commands for raw TCP and UDP sockets, addresses and the socket layer's error:
// thin conversions between the program's values (strings, addresses and ports in host byte order,
// slot numbers) and the socket layer's forms. They keep no state and never touch the runtime's
// error word. A program takes a socket-layer reference with cmd_net_startup before using them.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

int32_t cmd_net_startup();  // 1 when the layer is up
int32_t cmd_net_release();  // references left, or the platform's error after clean-up

int32_t cmd_tcp_listen(int32_t port);
// host: name or dotted address, empty for this machine. Slot or -1 (also when it does not
// resolve).
int32_t cmd_tcp_connect(const RtString& host, int32_t port, int32_t timeout_ms);
// On success peer_ip receives the peer's address (host order); otherwise it is left alone.
int32_t cmd_tcp_accept(int32_t slot, int32_t* peer_ip);
int32_t cmd_udp_open(int32_t port);

// The string's bytes without a NUL: bytes sent, 0 for an empty string, -1 on failure (always on a
// UDP slot, which needs a destination).
int32_t cmd_socket_send_text(int32_t slot, const RtString& text);
// To an address and port in host order; -1 also for address 0 with port 0.
int32_t cmd_udp_send_text(int32_t slot, const RtString& text, int32_t address, int32_t port);
// One receive of up to size bytes into text (kept as they came, NULs included): the count; or
// text empty and 0 (closed or reset), -2 (nothing waiting) or -1 (error).
int32_t cmd_socket_receive_text(int32_t slot, RtString* text, int32_t size);

int32_t cmd_socket_close(int32_t slot);  // 1 when the close succeeded
int32_t cmd_socket_set_blocking(int32_t slot, int32_t flag);

int32_t cmd_socket_peer_ip(int32_t slot);    // host order; 0 for a free slot
int32_t cmd_socket_peer_port(int32_t slot);  // host order; 0 for a free slot

// The first address of a host in host order (first octet in the top byte); -1 when it does not
// resolve.
int32_t cmd_resolve_ip(const RtString& host);
RtString cmd_ip_to_text(int32_t address);
// This machine's addresses joined by "|"; empty when none could be had.
RtString cmd_own_address_text();
RtString cmd_socket_error_text();
