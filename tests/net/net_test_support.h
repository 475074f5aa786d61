// Helpers shared by the network tests: a socket-layer reference held for one test, and polling
// waits for an event, each giving up only at the event limit (a fault fails instead of hanging,
// and a busy machine never fails one).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "net/socket_layer.h"
#include "tests/support/event_wait.h"

namespace net_test {

using qx_test::kEventLimitMs;

// Polls cond every millisecond for at most limit_ms; true as soon as it holds.
template <typename Cond>
bool wait_until(Cond cond, int limit_ms = kEventLimitMs) {
    return qx_test::wait_for(cond, limit_ms);
}

// The connect limit of these tests: the most the socket layer waits.
constexpr int32_t kConnectMs = SOCKET_CONNECT_TIMEOUT_MAX;

// Gives every reference back, closing whatever a test left open.
inline void release_all() {
    while (socket_layer_references() > 0) net_release();
}

// Holds references on the socket layer for one test (more than one when sessions that give back
// two per close must not take the layer down under the test's own sockets).
class SocketLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        release_all();
        for (int i = 0; i < references(); ++i) ASSERT_EQ(net_acquire(), 1);
    }
    void TearDown() override { release_all(); }
    virtual int references() const { return 1; }
};

// A listening TCP slot on an ephemeral port of any address; the port in host order.
inline int listen_ephemeral(uint16_t* port) {
    int slot = socket_tcp_listen(0);
    *port = slot >= 0 ? socket_local_port(slot) : 0;
    return slot;
}

inline NetAddress loopback(uint16_t port) {
    return NetAddress{net_order32(0x7F000001u), net_order16(port)};
}

// Accepts one connection, waiting for it to come.
inline int accept_one(int listening) {
    int slot = -1;
    wait_until([&] { return (slot = socket_tcp_accept(listening, nullptr)) >= 0; });
    return slot;
}

// Receives exactly n bytes (waiting for them); the bytes, shorter when the peer closed.
inline std::string receive_exactly(int slot, int n, int limit_ms = kEventLimitMs) {
    std::string out;
    char buffer[2048];
    wait_until(
        [&] {
            int want = n - int(out.size());
            if (want > int(sizeof buffer)) want = int(sizeof buffer);
            int got = socket_receive(slot, buffer, want, 0);
            if (got > 0) out.append(buffer, size_t(got));
            return got == 0 || int(out.size()) >= n;
        },
        limit_ms);
    return out;
}

inline bool send_all(int slot, const std::string& bytes) {
    return socket_send(slot, bytes.data(), int32_t(bytes.size()), nullptr) ==
           int32_t(bytes.size());
}

}  // namespace net_test
