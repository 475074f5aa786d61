// Waits of the socket layer over real sockets on 127.0.0.1: a send to a peer that does not read
// and a fill receive whose rest does not come give up after the wait limit, the receive asleep
// in one wait of the system's; queued sends keep their order among plain ones; a datagram larger
// than the buffer is refused, not cut.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/socket_commands.h"
#include "net/socket_layer.h"
#include "tests/net/net_test_support.h"
#include "tests/support/system_calls.h"

namespace {

using net_test::wait_until;

struct Pair {
    int client = -1;
    int server = -1;
};

Pair connected_pair() {
    Pair p;
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    NetAddress target = net_test::loopback(port);
    p.client = socket_tcp_connect(&target, net_test::kConnectMs);
    p.server = net_test::accept_one(listening);
    socket_close(listening);
    return p;
}

class SocketWaits : public net_test::SocketLayerTest {
protected:
    void TearDown() override {
        socket_wait_limit_ms = 30000;
        SocketLayerTest::TearDown();
    }
};

}  // namespace

TEST_F(SocketWaits, DefaultLimitIsThirtySeconds) { EXPECT_EQ(socket_wait_limit_ms.load(), 30000); }

TEST_F(SocketWaits, SendToAPeerThatDoesNotReadGivesUpAfterTheLimit) {
    Pair p = connected_pair();
    ASSERT_GE(p.server, 0);
    socket_wait_limit_ms = 300;
    // More than the system buffers for a peer: the send stops moving and gives up. (How much
    // the system takes, and how slowly at the end, is its own affair; the processor time of the
    // wait is checked below where nothing moves at all.)
    std::vector<char> lots(size_t(128) << 20, 'x');
    EXPECT_EQ(socket_send(p.client, lots.data(), int32_t(lots.size()), nullptr), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_TIMED_OUT);
    // The rest of that call still goes before anything sent later: nothing else gets in between.
    EXPECT_GT(socket_queued(p.client), 0);
}

TEST_F(SocketWaits, FillReceiveWhoseRestNeverComesGivesUpAsleep) {
    Pair p = connected_pair();
    ASSERT_GE(p.server, 0);
    socket_wait_limit_ms = 300;
    ASSERT_TRUE(net_test::send_all(p.client, "abc"));
    ASSERT_TRUE(wait_until([&] { return socket_readable(p.server) == 1; }));
    char buffer[10];
    const SystemCalls before = system_calls_made();
    EXPECT_EQ(socket_receive(p.server, buffer, 10, 1), -1);
    const SystemCalls made = system_calls_since(before);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_TIMED_OUT);
    // The limit is slept through in one wait of the system's, between a receive that found
    // nothing and one that still finds nothing. A wait that spun, or slept in short steps, would
    // receive or wait once a round, hundreds of times within the limit. (A signal may end a wait
    // early: room for two.)
    EXPECT_GE(made.polls, 1);
    EXPECT_LE(made.polls, 3) << "the wait woke up before its limit";
    EXPECT_LE(made.receives, 5) << "the wait spun";
}

TEST_F(SocketWaits, QueuedSendsKeepTheirPlaceAmongPlainOnes) {
    Pair p = connected_pair();
    ASSERT_GE(p.server, 0);
    EXPECT_EQ(socket_send_queued(p.client, "one ", 4, 8), 4);
    EXPECT_EQ(socket_send_queued(p.client, "two ", 4, 8), 4);
    EXPECT_EQ(socket_send_queued(p.client, "x", 1, 8), 0);  // over the limit: refused whole
    EXPECT_EQ(socket_queued(p.client), 8);
    EXPECT_EQ(socket_send(p.client, "three", 5, nullptr), 5);  // after what was queued
    EXPECT_EQ(socket_queued(p.client), 0);
    EXPECT_EQ(socket_send_queued(p.client, " four", 5, 8), 5);
    EXPECT_EQ(socket_flush(p.client), 0);
    EXPECT_EQ(net_test::receive_exactly(p.server, 18), "one two three four");
    EXPECT_EQ(socket_send_queued(-1, "x", 1, 8), -1);
    EXPECT_EQ(socket_queued(-1), 0);

    // Two threads sending at once never split each other's bytes.
    std::string a(100000, 'a'), b(100000, 'b');
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) net_test::send_all(p.client, b);
    });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(socket_send_queued(p.client, a.data(), 100000, 1 << 30), 100000);
    std::string all;
    char buffer[65536];
    ASSERT_TRUE(wait_until([&] {
        socket_flush(p.client);
        int got = socket_receive(p.server, buffer, sizeof buffer, 0);
        if (got > 0) all.append(buffer, size_t(got));
        return all.size() >= 4000000;
    }, 10000));
    other.join();
    ASSERT_EQ(all.size(), 4000000u);
    for (size_t at = 0; at < all.size(); at += 100000) {
        EXPECT_EQ(all.substr(at, 100000), std::string(100000, all[at])) << at;
    }
}

TEST_F(SocketWaits, DatagramLargerThanTheBufferIsRefused) {
    int a = socket_udp_open(0);
    int b = socket_udp_open(0);
    NetAddress discard = net_test::loopback(9);
    ASSERT_EQ(socket_send(a, "probe", 5, &discard), 5);
    NetAddress to_a = net_test::loopback(socket_local_port(a));
    std::string big(100, 'd');
    char buffer[128];
    ASSERT_EQ(socket_send(b, big.data(), 100, &to_a), 100);
    int got = -2;
    ASSERT_TRUE(wait_until([&] { return (got = socket_receive(a, buffer, 8, 0)) != -2; }));
    EXPECT_EQ(got, -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_MESSAGE_SIZE);
    EXPECT_EQ(std::string(buffer, 8), big.substr(0, 8));
    NetAddress sender = socket_peer_address(a);
    EXPECT_EQ(port_to_host_order(&sender), socket_local_port(b));
    EXPECT_EQ(socket_receive(a, buffer, 8, 0), -2);  // the datagram is gone

    // A buffer of the datagram's size takes it whole; the text command sizes its room by what
    // waits and refuses in the same way.
    ASSERT_EQ(socket_send(b, big.data(), 100, &to_a), 100);
    ASSERT_TRUE(wait_until([&] { return (got = socket_receive(a, buffer, 100, 0)) != -2; }));
    EXPECT_EQ(got, 100);
    RtString text("old");
    ASSERT_EQ(socket_send(b, big.data(), 100, &to_a), 100);
    ASSERT_TRUE(wait_until([&] { return (got = cmd_socket_receive_text(a, &text, 8)) != -2; }));
    EXPECT_EQ(got, -1);
    EXPECT_STREQ(text.text, "");
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_MESSAGE_SIZE);
}

TEST_F(SocketWaits, ReceiveTextOfAnySizeNeverEndsTheProgram) {
    Pair p = connected_pair();
    ASSERT_GE(p.server, 0);
    int udp = socket_udp_open(0);
    NetAddress discard = net_test::loopback(9);
    ASSERT_EQ(socket_send(udp, "probe", 5, &discard), 5);
    NetAddress to_udp = net_test::loopback(socket_local_port(udp));
    const int32_t sizes[] = {0x7FFFFFDF, 0x7FFFFFE0, 0x7FFFFFFF};
    for (int32_t size : sizes) {
        RtString text;
        EXPECT_EQ(cmd_socket_receive_text(p.server, &text, size), -2) << size;
        ASSERT_TRUE(net_test::send_all(p.client, "hello"));
        int got = -2;
        ASSERT_TRUE(wait_until([&] { return (got = cmd_socket_receive_text(p.server, &text, size)) != -2; }));
        EXPECT_EQ(got, 5) << size;
        EXPECT_STREQ(text.text, "hello");
        EXPECT_LT(text.capacity, 1u << 20) << "room beyond what was waiting";

        ASSERT_EQ(socket_send(p.client, "d", 1, nullptr), 1);
        ASSERT_EQ(socket_send(udp, "datagram", 8, &to_udp), 8);
        ASSERT_TRUE(wait_until([&] { return (got = cmd_socket_receive_text(udp, &text, size)) != -2; }));
        EXPECT_EQ(got, 8) << size;
        EXPECT_STREQ(text.text, "datagram");
        ASSERT_TRUE(wait_until([&] { return (got = cmd_socket_receive_text(p.server, &text, size)) != -2; }));
        EXPECT_EQ(got, 1);
    }
}
