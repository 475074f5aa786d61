// The socket and address commands: conversions to and from the program's values over real
// sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "net/socket_commands.h"
#include "net/socket_layer.h"
#include "tests/net/net_test_support.h"

using net_test::wait_until;

namespace {

// Runs the socket commands the way a program would and checks the plain integers and strings they
// hand back. The fixture drops every held reference and takes one, so a test begins with a count
// of 1, which the last two tests rely on. Sockets start non-blocking, so accepts and receives are
// polled through wait_until.
class SocketCommands : public ::testing::Test {
protected:
    void SetUp() override {
        net_test::release_all();
        ASSERT_EQ(cmd_net_startup(), 1);
    }
    void TearDown() override { net_test::release_all(); }
};

}  // namespace

TEST_F(SocketCommands, TcpTextRoundTrip) {
    uint16_t port = 0;
    int listening = net_test::listen_ephemeral(&port);
    ASSERT_GE(listening, 0);
    int32_t peer = 1234;
    EXPECT_EQ(cmd_tcp_accept(listening, &peer), -1);  // nothing pending: peer untouched
    EXPECT_EQ(peer, 1234);

    int client = cmd_tcp_connect(RtString("127.0.0.1"), port, net_test::kConnectMs);
    ASSERT_GE(client, 0);
    int server = -1;
    // The lambda stores the slot as it polls, because an accept that succeeds uses up the pending
    // connection and cannot be repeated.
    ASSERT_TRUE(wait_until([&] { return (server = cmd_tcp_accept(listening, &peer)) >= 0; }));
    EXPECT_EQ(peer, 0x7F000001);
    EXPECT_EQ(cmd_socket_peer_ip(client), 0x7F000001);
    EXPECT_EQ(cmd_socket_peer_port(client), port);

    RtString got;
    // -2 means open with nothing to read, while 0 means the peer closed, so the waits below test
    // for != -2 and not for a positive count.
    EXPECT_EQ(cmd_socket_receive_text(server, &got, 64), -2);
    EXPECT_STREQ(got.text, "");
    EXPECT_EQ(cmd_socket_send_text(client, RtString("")), 0);
    EXPECT_EQ(cmd_socket_send_text(client, RtString("hello world")), 11);
    int n = -2;
    ASSERT_TRUE(wait_until([&] { return (n = cmd_socket_receive_text(server, &got, 5)) != -2; }));
    EXPECT_EQ(n, 5);  // at most size bytes per receive
    EXPECT_STREQ(got.text, "hello");
    EXPECT_EQ(cmd_socket_receive_text(server, &got, 64), 6);
    EXPECT_STREQ(got.text, " world");

    // NUL bytes stay in the string as they came.
    ASSERT_EQ(socket_send(client, "a\0b", 3, nullptr), 3);
    ASSERT_TRUE(wait_until([&] { return (n = cmd_socket_receive_text(server, &got, 64)) != -2; }));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got.length, 3);
    // Compared by length, since a C string comparison would stop at the NUL after "a".
    EXPECT_EQ(std::string(got.text, 3), std::string("a\0b", 3));

    EXPECT_EQ(cmd_socket_set_blocking(server, 7), 0);
    EXPECT_EQ(cmd_socket_set_blocking(server, 0), 0);
    EXPECT_EQ(cmd_socket_close(client), 1);
    EXPECT_EQ(cmd_socket_close(client), 0);
    ASSERT_TRUE(wait_until([&] { return (n = cmd_socket_receive_text(server, &got, 64)) != -2; }));
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(got.text, "");
    EXPECT_EQ(cmd_socket_peer_ip(client), 0);  // a free slot
    EXPECT_EQ(cmd_socket_peer_port(client), 0);
}

TEST_F(SocketCommands, UdpTextWithHostOrderAddresses) {
    int a = cmd_udp_open(0);
    int b = cmd_udp_open(0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(cmd_socket_send_text(a, RtString("x")), -1);  // UDP needs a destination
    EXPECT_EQ(cmd_udp_send_text(a, RtString("x"), 0, 0), -1);
    // The send succeeds with no listener on port 9, and the local port it gives a is where b aims
    // next.
    ASSERT_EQ(cmd_udp_send_text(a, RtString("probe"), 0x7F000001, 9), 5);  // binds a
    uint16_t a_port = socket_local_port(a);
    // Only the low 16 bits of the port count: 50000 + 0x10000 is 115536, which is cut back to
    // 50000, so the datagram still reaches a.
    ASSERT_EQ(cmd_udp_send_text(b, RtString("ping"), 0x7F000001, a_port + 0x10000), 4);
    RtString got;
    int n = -2;
    ASSERT_TRUE(wait_until([&] { return (n = cmd_socket_receive_text(a, &got, 64)) != -2; }));
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(got.text, "ping");
    // On a UDP slot the peer is the sender of the latest datagram, so read it before the next
    // receive, which clears it.
    EXPECT_EQ(cmd_socket_peer_ip(a), 0x7F000001);
    EXPECT_EQ(cmd_socket_peer_port(a), socket_local_port(b));
    EXPECT_EQ(cmd_socket_receive_text(a, &got, 64), -2);
    EXPECT_EQ(cmd_socket_peer_ip(a), 0);  // nothing received: no sender
}

TEST_F(SocketCommands, AddressesAndNames) {
    EXPECT_EQ(cmd_resolve_ip(RtString("localhost")), 0x7F000001);
    EXPECT_EQ(cmd_resolve_ip(RtString("192.168.0.200")), int32_t(0xC0A800C8u));
    EXPECT_EQ(cmd_resolve_ip(RtString("no-such-host.invalid")), -1);
    // This address is 0xFFFFFFFF, the same int32_t as the failure result -1, so the two cannot be
    // told apart.
    EXPECT_EQ(cmd_resolve_ip(RtString("255.255.255.255")), -1);
    EXPECT_STREQ(cmd_ip_to_text(0x7F000001).text, "127.0.0.1");
    EXPECT_STREQ(cmd_ip_to_text(cmd_resolve_ip(RtString("10.20.30.40"))).text, "10.20.30.40");
    EXPECT_STREQ(cmd_ip_to_text(-1).text, "255.255.255.255");

    socket_set_error_code(0);
    EXPECT_EQ(cmd_tcp_connect(RtString("no-such-host.invalid"), 80, 100), -1);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_HOST_NOT_FOUND);  // never tried to connect
    // rfind from position 0 is a prefix test; the wording after the number is left unchecked.
    EXPECT_EQ(std::string(cmd_socket_error_text().text).rfind("11001 ", 0), 0u);

    std::string own = cmd_own_address_text().text;
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.back(), '|');
    // With a single address there is no '|', find gives npos and substr keeps the whole text.
    std::string first = own.substr(0, own.find('|'));
    EXPECT_EQ(cmd_ip_to_text(cmd_resolve_ip(RtString(first.c_str()))).text, first);
    EXPECT_EQ(socket_layer_references(), 1);  // its own reference was given back
}

TEST_F(SocketCommands, ReleaseCountsDownAndCloses) {
    int udp = cmd_udp_open(0);
    ASSERT_GE(udp, 0);
    // Startup answers 1 for success even on the second reference, whereas release answers with the
    // references left: 1, then 0.
    EXPECT_EQ(cmd_net_startup(), 1);
    EXPECT_EQ(cmd_net_release(), 1);
    EXPECT_EQ(cmd_net_release(), 0);
    EXPECT_EQ(cmd_socket_close(udp), 0);  // closed with the last reference
    EXPECT_EQ(cmd_tcp_listen(0), -1);     // and the layer is down
}
