// A raw peer of a hosted session for the network tests: a plain TCP slot speaking the seven-byte
// protocol, with the framing done by hand so that the tests see exactly what is on the wire.
#pragma once

#include <cstring>
#include <string>

#include "net/session.h"
#include "net/session_host.h"
#include "net/socket_layer.h"
#include "tests/net/net_test_support.h"

namespace net_test {

// Registrations and queries of a session poll for their answer (session_poll_limit): while an
// object of this lives, as long as any other wait of these tests.
constexpr int32_t kPollsToTheEventLimit = kEventLimitMs / SESSION_POLL_MS;
class PollsToTheEventLimit {
public:
    PollsToTheEventLimit() : before_(session_poll_limit.load()) {
        session_poll_limit = kPollsToTheEventLimit;
    }
    ~PollsToTheEventLimit() { session_poll_limit = before_; }
    PollsToTheEventLimit(const PollsToTheEventLimit&) = delete;
    PollsToTheEventLimit& operator=(const PollsToTheEventLimit&) = delete;

private:
    int32_t before_;
};

inline std::string encode(uint8_t type, uint16_t destination, uint16_t source,
                          const std::string& payload = std::string()) {
    uint8_t header[PACKET_HEADER_SIZE];
    packet_header_write(PacketHeader{type, uint16_t(payload.size()), destination, source}, header);
    return std::string(reinterpret_cast<char*>(header), PACKET_HEADER_SIZE) + payload;
}

inline std::string add_player_request(const std::string& name) {
    std::string payload(ADD_PLAYER_PAYLOAD_SIZE, '\0');
    payload[0] = payload[1] = payload[2] = payload[3] = char(0xFF);
    payload[4] = char(0xFE);
    payload[5] = char(0xFF);
    memcpy(&payload[8], name.data(), name.size() < 127 ? name.size() : 127);
    return encode(PACKET_ADD_PLAYER, 0, 0, payload);
}

// Hosts s on a port the system just handed out; the port, or 0 when hosting failed.
inline uint16_t host_on_free_port(NetSession* s) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint16_t port = 0;
        int probe = listen_ephemeral(&port);
        socket_close(probe);
        if (port != 0 && session_host(s, port) == 1) return port;
    }
    return 0;
}

// Connects to the host and registers a player; the slot, with the id through id (0 when no
// assignment came within limit_ms).
inline int join_raw(uint16_t port, const std::string& name, uint16_t* id,
                    int limit_ms = kEventLimitMs) {
    NetAddress target = loopback(port);
    int slot = socket_tcp_connect(&target, kConnectMs);
    *id = 0;
    if (slot < 0 || !send_all(slot, add_player_request(name))) return slot;
    std::string header = receive_exactly(slot, PACKET_HEADER_SIZE, limit_ms);
    if (header.size() == size_t(PACKET_HEADER_SIZE)) {
        PacketHeader h = packet_header_read(reinterpret_cast<const uint8_t*>(header.data()));
        if (h.type == PACKET_PLAYER_ID) *id = h.destination;
    }
    return slot;
}

}  // namespace net_test
