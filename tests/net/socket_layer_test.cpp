// The socket layer over real sockets on 127.0.0.1: references and clean-up, TCP and UDP round
// trips, the receive modes, refusals, the full table, name resolution and error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_layer.h"
#include "tests/net/net_test_support.h"
#include "tests/support/system_calls.h"

using net_test::SocketLayerTest;

TEST(SocketLayerReferences, CountedAndTheLastCloseEverySlot) {
    net_test::release_all();
    EXPECT_EQ(net_release(), SOCKET_ERROR_NOT_STARTED);  // nothing held: clean-up refuses
    EXPECT_EQ(socket_layer_references(), 0);
    EXPECT_EQ(socket_tcp_listen(0), -1);  // no reference: the platform refuses
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_NOT_STARTED);

    ASSERT_EQ(net_acquire(), 1);
    ASSERT_EQ(net_acquire(), 1);
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    ASSERT_GE(listening, 0);
    int udp = socket_udp_open(0);
    ASSERT_GE(udp, 0);
    EXPECT_EQ(net_release(), 1);  // one left: nothing closes
    EXPECT_NE(socket_local_port(listening), 0);  // still open
    EXPECT_EQ(net_release(), 0);  // the last: every slot closed, the platform cleaned up
    EXPECT_EQ(socket_layer_references(), 0);
    EXPECT_EQ(socket_close(listening), -1);
    EXPECT_EQ(socket_close(udp), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_NOT_SOCKET);
}

TEST_F(SocketLayerTest, TcpRoundTripBothWays) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    ASSERT_GE(listening, 0);
    ASSERT_NE(port, 0);
    EXPECT_EQ(socket_peer_address(listening).port, 0);  // the bound address: port 0 as asked

    NetAddress target = net_test::loopback(port);
    int client = socket_tcp_connect(&target, net_test::kConnectMs);
    ASSERT_GE(client, 0);
    NetAddress peer{0, 0};
    int server = -1;
    ASSERT_TRUE(net_test::wait_until([&] {
        return (server = socket_tcp_accept(listening, &peer)) >= 0;
    }));
    EXPECT_EQ(address_to_host_order(&peer.address), 0x7F000001u);
    EXPECT_EQ(socket_peer_address(server).address, peer.address);
    EXPECT_EQ(socket_peer_address(client).address, target.address);
    NetAddress client_peer = socket_peer_address(client);
    EXPECT_EQ(port_to_host_order(&client_peer), port);

    char buffer[64];
    EXPECT_EQ(socket_receive(server, buffer, sizeof buffer, 0), -2);  // nothing yet
    EXPECT_EQ(socket_send(client, "hello", 5, nullptr), 5);
    EXPECT_EQ(net_test::receive_exactly(server, 5), "hello");
    EXPECT_TRUE(net_test::send_all(server, std::string("a\0b", 3)));
    EXPECT_EQ(net_test::receive_exactly(client, 3), std::string("a\0b", 3));
    EXPECT_EQ(socket_send(client, "x", 0, nullptr), 0);
    EXPECT_EQ(socket_send(client, "x", -4, nullptr), 0);

    EXPECT_EQ(socket_close(client), 0);
    int got = -2;
    ASSERT_TRUE(net_test::wait_until([&] {
        return (got = socket_receive(server, buffer, sizeof buffer, 0)) != -2;
    }));
    EXPECT_EQ(got, 0);  // closed (or reset): 0 either way
    EXPECT_EQ(socket_receive(client, buffer, sizeof buffer, 0), -1);  // freed slot
}

// Gathered sends keep their pieces' bytes in order after what was queued before them, and when
// the system's room runs out they report the count it took from the front.
TEST_F(SocketLayerTest, GatheredSendsKeepTheirOrderAndReportWhatWasTaken) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    NetAddress target = net_test::loopback(port);
    int client = socket_tcp_connect(&target, net_test::kConnectMs);
    ASSERT_GE(client, 0);
    int server = net_test::accept_one(listening);
    ASSERT_GE(server, 0);

    EXPECT_EQ(socket_send_queued(client, "queued-", 7, 1 << 20), 7);
    const std::string one = "first", two(70000, 'b'), three = "third";
    SocketBytes pieces[] = {{one.data(), int32_t(one.size())},
                            {"", 0},
                            {two.data(), int32_t(two.size())},
                            {three.data(), int32_t(three.size())}};
    std::string all = "queued-" + one + two + three;
    EXPECT_EQ(socket_send_some_gathered(client, pieces, 4), int(all.size()) - 7);
    EXPECT_TRUE(net_test::receive_exactly(server, int(all.size())) == all);

    // The far end stops reading: pieces numbered byte by byte go until the system is full.
    std::string sent;
    std::vector<std::string> blocks(3);
    int taken = 0;
    for (int round = 0; round < 10000; ++round) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i].resize(40000);
            for (size_t k = 0; k < blocks[i].size(); ++k) {
                blocks[i][k] = char('a' + (sent.size() + i * 40000 + k) % 23);
            }
        }
        SocketBytes more[] = {{blocks[0].data(), 40000}, {blocks[1].data(), 40000},
                              {blocks[2].data(), 40000}};
        taken = socket_send_some_gathered(client, more, 3);
        ASSERT_GE(taken, 0);
        sent += (blocks[0] + blocks[1] + blocks[2]).substr(0, size_t(taken));
        if (taken < 120000) break;
    }
    EXPECT_LT(taken, 120000);
    EXPECT_TRUE(net_test::receive_exactly(server, int(sent.size())) == sent);
    EXPECT_EQ(socket_send_some_gathered(-1, pieces, 1), -1);
    socket_close(client);
    socket_close(server);
    socket_close(listening);
}

TEST_F(SocketLayerTest, FillModeWaitsForTheRestOnceBytesHaveCome) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    NetAddress target = net_test::loopback(port);
    int client = socket_tcp_connect(&target, net_test::kConnectMs);
    int server = net_test::accept_one(listening);
    ASSERT_GE(server, 0);

    char buffer[16] = {};
    EXPECT_EQ(socket_receive(server, buffer, 10, 1), -2);  // nothing has come: no waiting
    EXPECT_EQ(socket_receive(server, buffer, 0, 1), 0);
    EXPECT_EQ(socket_receive(server, buffer, -3, 1), -3);

    ASSERT_TRUE(net_test::send_all(client, "0123"));
    ASSERT_TRUE(net_test::wait_until([&] { return socket_readable(server) == 1; }));
    // The rest goes once the receive below waits in the system for it (nothing else here
    // waits so), so that only the wait can make the block whole.
    const int64_t polls_before = system_calls_made().polls;
    std::thread rest([&] {
        net_test::wait_until([&] { return system_calls_made().polls > polls_before; });
        net_test::send_all(client, "456789");
    });
    EXPECT_EQ(socket_receive(server, buffer, 10, 1), 10);
    rest.join();
    EXPECT_EQ(std::string(buffer, 10), "0123456789");

    // Part of a block, then the close: what came is dropped and the result is 0.
    ASSERT_TRUE(net_test::send_all(client, "ab"));
    ASSERT_TRUE(net_test::wait_until([&] { return socket_readable(server) == 1; }));
    socket_close(client);
    EXPECT_EQ(socket_receive(server, buffer, 10, 1), 0);
}

TEST_F(SocketLayerTest, UdpRoundTripKeepsTheSender) {
    int a = socket_udp_open(0);
    int b = socket_udp_open(0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(socket_send(a, "x", 1, nullptr), -1);  // a datagram needs a destination
    NetAddress nowhere{0, 0};
    EXPECT_EQ(socket_send(a, "x", 1, &nowhere), -1);

    // Sending binds a to a port of the system's choosing; b then answers there.
    NetAddress discard = net_test::loopback(9);
    ASSERT_EQ(socket_send(a, "probe", 5, &discard), 5);
    uint16_t a_port = socket_local_port(a);
    ASSERT_NE(a_port, 0);
    NetAddress to_a = net_test::loopback(a_port);
    ASSERT_EQ(socket_send(b, "ping", 4, &to_a), 4);

    char buffer[32] = {};
    int got = -2;
    ASSERT_TRUE(net_test::wait_until([&] {
        return (got = socket_receive(a, buffer, sizeof buffer, 0)) != -2;
    }));
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    NetAddress sender = socket_peer_address(a);
    EXPECT_EQ(address_to_host_order(&sender.address), 0x7F000001u);
    EXPECT_EQ(port_to_host_order(&sender), socket_local_port(b));

    ASSERT_EQ(socket_send(a, "pong", 4, &sender), 4);
    got = -2;
    ASSERT_TRUE(net_test::wait_until([&] {
        return (got = socket_receive(b, buffer, sizeof buffer, 0)) != -2;
    }));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    // A receive that gets nothing forgets the last sender.
    EXPECT_EQ(socket_receive(a, buffer, sizeof buffer, 0), -2);
    EXPECT_EQ(socket_peer_address(a).address, 0u);
    EXPECT_EQ(socket_peer_address(a).port, 0);

    EXPECT_EQ(socket_tcp_accept(a, nullptr), -1);  // no accept on a datagram slot
    EXPECT_EQ(socket_get_error_code(), 0);
}

TEST_F(SocketLayerTest, RefusalsLeaveTheSlotFree) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    ASSERT_GE(listening, 0);
    // Nothing pending on a listening socket.
    NetAddress untouched{1, 2};
    EXPECT_EQ(socket_tcp_accept(listening, &untouched), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_EQ(untouched.address, 1u);

    // A second listener on the same port fails and takes no slot.
    EXPECT_EQ(socket_tcp_listen(port), -1);
    EXPECT_EQ(socket_get_error_code(), 10048);

    // A port nobody listens on refuses the connect at once; the slot is free again.
    socket_close(listening);
    NetAddress target = net_test::loopback(port);
    EXPECT_EQ(socket_tcp_connect(&target, net_test::kConnectMs), -1);
    EXPECT_EQ(socket_get_error_code(), 10061);
    NetAddress zero{0, 0};
    socket_set_error_code(77);
    EXPECT_EQ(socket_tcp_connect(&zero, net_test::kConnectMs), -1);
    EXPECT_EQ(socket_get_error_code(), 77);  // the zero address is refused before any call
    int next = socket_udp_open(0);
    EXPECT_EQ(next, listening);  // the lowest free number again

    // Numbers outside the table and free slots.
    char byte = 0;
    for (int slot : {-1, SOCKET_SLOT_COUNT, 5000}) {
        EXPECT_EQ(socket_send(slot, &byte, 1, nullptr), -1) << slot;
        EXPECT_EQ(socket_receive(slot, &byte, 1, 0), -1) << slot;
        EXPECT_EQ(socket_close(slot), -1) << slot;
        EXPECT_EQ(socket_readable(slot), -1) << slot;
        EXPECT_EQ(socket_set_blocking(slot, 1), SOCKET_ERROR_NOT_SOCKET) << slot;
        EXPECT_EQ(socket_peer_address(slot).address, 0u) << slot;
        EXPECT_EQ(socket_local_port(slot), 0) << slot;
    }
    EXPECT_EQ(socket_send(SOCKET_SLOT_COUNT - 1, &byte, 1, nullptr), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_NOT_SOCKET);
}

TEST_F(SocketLayerTest, BlockingModeSwitchesBothWays) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    NetAddress target = net_test::loopback(port);
    int client = socket_tcp_connect(&target, net_test::kConnectMs);
    int server = net_test::accept_one(listening);
    ASSERT_GE(server, 0);
    EXPECT_EQ(socket_set_blocking(server, 1), 0);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        net_test::send_all(client, "z");
    });
    char byte = 0;
    EXPECT_EQ(socket_receive(server, &byte, 1, 0), 1);  // waits for the byte
    later.join();
    EXPECT_EQ(byte, 'z');
    EXPECT_EQ(socket_set_blocking(server, 0), 0);
    EXPECT_EQ(socket_receive(server, &byte, 1, 0), -2);
    EXPECT_EQ(socket_readable(server), -2);
}

TEST_F(SocketLayerTest, TheSlotAfterTheLastFailsWithEight) {
    std::vector<int> opened;
    int slot;
    while ((slot = socket_udp_open(0)) >= 0) opened.push_back(slot);
    if (socket_get_error_code() != SOCKET_ERROR_SLOTS_FULL) {
        GTEST_SKIP() << "the process may not open 1024 sockets: " << socket_error_text();
    }
    EXPECT_EQ(opened.size(), size_t(SOCKET_SLOT_COUNT));
    EXPECT_EQ(socket_tcp_listen(0), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_SLOTS_FULL);
    NetAddress target = net_test::loopback(9);
    EXPECT_EQ(socket_tcp_connect(&target, 100), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_SLOTS_FULL);
    EXPECT_EQ(socket_close(700), 0);
    EXPECT_EQ(socket_udp_open(0), 700);
}

TEST_F(SocketLayerTest, NamesResolve) {
    NetAddress local = resolve_host("localhost", 80);
    EXPECT_EQ(address_to_host_order(&local.address), 0x7F000001u);
    EXPECT_EQ(port_to_host_order(&local), 80);
    NetAddress dotted = resolve_host("10.1.2.3", 70000);
    EXPECT_EQ(address_to_host_order(&dotted.address), 0x0A010203u);
    EXPECT_EQ(port_to_host_order(&dotted), 70000 & 0xFFFF);

    NetAddress none = resolve_host("no-such-host.invalid", 80);
    EXPECT_EQ(none.address, 0u);
    EXPECT_EQ(none.port, 0);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_HOST_NOT_FOUND);

    // This machine: its first address, the loopback only when it has no other.
    int32_t count = -1;
    const char* list = own_address_list(&count, ",");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(count, 1);
    std::string text = list;
    EXPECT_EQ(text.back(), ',');
    size_t loop = text.find("127.0.0.1,");
    if (loop != std::string::npos) {
        EXPECT_EQ(loop + 10, text.size());  // the loopback comes last
    }
    NetAddress self = resolve_host("", 5);
    NetAddress self_null = resolve_host(nullptr, 5);
    std::string first = text.substr(0, text.find(','));
    EXPECT_EQ(ip_to_text(&self.address), first);
    EXPECT_EQ(self_null.address, self.address);
    EXPECT_EQ(port_to_host_order(&self), 5);
}

TEST(SocketAddresses, ByteOrderAndText) {
    NetAddress a = net_address_from_bytes(192, 168, 1, 20, 0x1234);
    EXPECT_EQ(address_to_host_order(&a.address), 0x1401A8C0u);
    EXPECT_EQ(port_to_host_order(&a), 0x1234);
    EXPECT_STREQ(ip_to_text(&a.address), "20.1.168.192");
    uint32_t loop = net_order32(0x7F000001u);
    EXPECT_STREQ(ip_to_text(&loop), "127.0.0.1");
    uint32_t all = 0xFFFFFFFFu;
    EXPECT_STREQ(ip_to_text(&all), "255.255.255.255");
    EXPECT_EQ(net_order16(net_order16(0xBEEF)), 0xBEEF);
}

TEST(SocketErrors, TextOfTheLastError) {
    socket_set_error_code(10061);
    EXPECT_EQ(std::string(socket_error_text()).rfind("10061 ", 0), 0u);
    EXPECT_GT(strlen(socket_error_text()), 6u);
    socket_set_error_code(SOCKET_ERROR_HOST_NOT_FOUND);
    EXPECT_EQ(std::string(socket_error_text()).rfind("11001 ", 0), 0u);
    socket_set_error_code(54321);  // no message: empty, not the number alone
    EXPECT_STREQ(socket_error_text(), "");
    socket_set_error_code(0);
}
