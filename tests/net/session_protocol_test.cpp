// The session protocol over real TCP on 127.0.0.1: a host with its own players, a second session
// of this process joining it, raw peers speaking the seven-byte protocol on either side (well
// formed, spoofed, truncated and oversized packets), the remove packets of shutdown and the ends
// of a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "globals/engine_globals.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/session_thread.h"
#include "net/socket_layer.h"
#include "system/threads.h"
#include "tests/net/session_raw_peer.h"

namespace {

using net_test::wait_until;

struct RawPacket {
    uint8_t type = 0;
    uint16_t length = 0;
    uint16_t destination = 0;
    uint16_t source = 0;
    std::string payload;
};

std::string encode(uint8_t type, uint16_t destination, uint16_t source,
                   const std::string& payload = std::string(), int length = -1) {
    uint8_t header[PACKET_HEADER_SIZE];
    uint16_t n = uint16_t(length >= 0 ? length : int(payload.size()));
    packet_header_write(PacketHeader{type, n, destination, source}, header);
    return std::string(reinterpret_cast<char*>(header), PACKET_HEADER_SIZE) + payload;
}

std::string add_player_payload(const std::string& name, uint8_t hidden) {
    std::string payload(ADD_PLAYER_PAYLOAD_SIZE, '\0');
    payload[0] = payload[1] = payload[2] = payload[3] = char(0xFF);
    payload[4] = char(0xFE);
    payload[5] = char(0xFF);
    payload[6] = char(hidden);
    memcpy(&payload[8], name.data(), name.size() < 127 ? name.size() : 127);
    return payload;
}

std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// Reads one whole packet from a raw slot; false when none came in time or the peer closed.
bool read_raw(int slot, RawPacket* out, int limit_ms = net_test::kEventLimitMs) {
    std::string header = net_test::receive_exactly(slot, PACKET_HEADER_SIZE, limit_ms);
    if (header.size() < size_t(PACKET_HEADER_SIZE)) return false;
    PacketHeader h = packet_header_read(reinterpret_cast<const uint8_t*>(header.data()));
    out->type = h.type;
    out->length = h.length;
    out->destination = h.destination;
    out->source = h.source;
    out->payload = net_test::receive_exactly(slot, h.length, limit_ms);
    return out->payload.size() == h.length;
}

// True when the peer has closed the raw slot (within the event limit).
bool peer_closed(int slot) {
    char byte;
    return wait_until([&] { return socket_receive(slot, &byte, 1, 0) == 0; });
}

int inbox_count(NetSession* s, uint16_t id) {
    mutex_lock(&s->mutex);
    int count = 0;
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id == id) {
            count = p->inbox.count;
            break;
        }
    }
    mutex_unlock(&s->mutex);
    return count;
}

std::string wait_message(NetSession* s, uint16_t id) {
    std::string text;
    wait_until([&] {
        text = session_next_message(s, id).text;
        return !text.empty();
    });
    return text;
}

// Hosts s on a port the system just handed out; the port, or 0 when hosting failed.
uint16_t host_somewhere(NetSession* s) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint16_t port = 0;
        int probe = net_test::listen_ephemeral(&port);
        socket_close(probe);
        if (port != 0 && session_host(s, port) == 1) return port;
    }
    return 0;
}

// A host written by hand: accepts one connection, assigns ids from 200, answers session checks,
// and keeps every packet it received. The script may add packets to send after each assignment.
class FakeHost {
public:
    FakeHost() {
        listening_ = net_test::listen_ephemeral(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeHost() {
        stop_ = true;
        thread_.join();
        if (connection_ >= 0) socket_close(connection_);
        socket_close(listening_);
    }
    uint16_t port() const { return port_; }
    std::vector<RawPacket> received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    // Bytes sent before each id assignment (garbage to get through first), and whether the
    // assignment follows them.
    void script_assignment(const std::string& prefix, bool then_assign) {
        std::lock_guard<std::mutex> hold(lock_);
        prefix_ = prefix;
        assign_ = then_assign;
    }
    void answer_checks(bool on) { answer_checks_ = on; }
    bool closed() const { return closed_; }

private:
    void run() {
        while (!stop_ && connection_ < 0) {
            connection_ = socket_tcp_accept(listening_, nullptr);
            if (connection_ < 0) thread_sleep(1);
        }
        uint16_t next_id = 200;
        while (!stop_) {
            if (socket_readable(connection_) != 1) {
                thread_sleep(1);
                continue;
            }
            RawPacket p;
            if (!read_raw(connection_, &p)) {
                closed_ = true;
                break;
            }
            std::string prefix;
            bool assign = true;
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_.push_back(p);
                prefix = prefix_;
                assign = assign_;
            }
            if (p.type == PACKET_ADD_PLAYER) {
                if (!prefix.empty()) net_test::send_all(connection_, prefix);
                if (assign) net_test::send_all(connection_, encode(PACKET_PLAYER_ID, next_id++, 0));
            } else if (p.type == PACKET_SESSION_CHECK && answer_checks_) {
                net_test::send_all(connection_, encode(PACKET_SESSION_CHECK, p.source, 0, u16(1)));
            }
        }
    }

    int listening_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> answer_checks_{true};
    std::mutex lock_;
    std::string prefix_;
    bool assign_ = true;
    std::vector<RawPacket> received_;
};

class SessionProtocol : public net_test::SocketLayerTest {
protected:
    // Each hosting or joining gives back more references than it takes; plenty keep the layer
    // (and the test's own raw sockets) up until the end.
    int references() const override { return 64; }
    void SetUp() override {
        SocketLayerTest::SetUp();
        host = session_create();
    }
    void TearDown() override {
        if (joiner) session_destroy(joiner);
        session_destroy(host);
        session_packet_wait_ms = 5000;
        SocketLayerTest::TearDown();
    }
    // Hosts with the local player alice (101) and connects a raw client to it; the raw slot, -1
    // when any of it failed.
    int host_alice_and_connect_raw() {
        uint16_t port = host_somewhere(host);
        if (port == 0 || session_add_local_player(host, "alice") != 101) return -1;
        NetAddress target = net_test::loopback(port);
        return socket_tcp_connect(&target, net_test::kConnectMs);
    }
    NetSession* host = nullptr;
    NetSession* joiner = nullptr;
    net_test::PollsToTheEventLimit polls;
};

}  // namespace

TEST_F(SessionProtocol, HostRegistersAnswersAndRelaysItsOwnPlayers) {
    ASSERT_NE(host_somewhere(host), 0);
    EXPECT_EQ(session_is_running(host), 1);
    EXPECT_EQ(session_add_local_player(host, "alice"), 101);
    EXPECT_EQ(session_add_local_player(host, "bob"), 102);

    EXPECT_EQ(session_player_count(host), 2);  // the query player (103) is hidden
    EXPECT_EQ(host->query_player_id, 103);
    EXPECT_EQ(session_player_id_at(host, 0), 101);
    EXPECT_EQ(session_player_id_at(host, 1), 102);
    EXPECT_EQ(session_player_id_at(host, 5), 0);
    EXPECT_STREQ(session_player_name(host, 101).text, "alice");
    EXPECT_STREQ(session_player_name(host, 4242).text, "NO_DATA");

    std::string long_name(200, 'n');
    int32_t named = session_add_local_player(host, long_name.c_str());
    EXPECT_EQ(named, 104);
    EXPECT_EQ(std::string(session_player_name(host, uint16_t(named)).text),
              long_name.substr(0, 127));

    // Directed, then to everybody: the sender gets no copy of its own broadcast.
    EXPECT_EQ(session_send_message(host, 101, 102, RtString("hi bob")), 1);
    EXPECT_EQ(wait_message(host, 102), "hi bob");
    EXPECT_EQ(session_last_sender(), 101);
    EXPECT_EQ(session_send_message(host, 101, 0, RtString("all")), 1);
    EXPECT_EQ(wait_message(host, 102), "all");
    EXPECT_EQ(wait_message(host, 104), "all");
    EXPECT_EQ(inbox_count(host, 101), 0);

    std::string full(PACKET_PAYLOAD_MAX, 'z');
    EXPECT_EQ(session_send_message(host, 102, 101, RtString(full.c_str())), 1);
    EXPECT_EQ(wait_message(host, 101), full);
    std::string too_long(PACKET_PAYLOAD_MAX + 1, 'z');
    EXPECT_EQ(session_send_message(host, 102, 101, RtString(too_long.c_str())), 0);

    // Removal: the host drops the record and notes the departure; the own record stays.
    EXPECT_EQ(session_remove_player(host, 102), 102);
    EXPECT_TRUE(wait_until([&] { return session_player_count(host) == 2; }));
    EXPECT_EQ(session_remove_player(host, 104), 104);
    EXPECT_TRUE(wait_until([&] { return session_player_count(host) == 1; }));
    EXPECT_EQ(host->local_players.count, 4);

    // After the close: records, ids and inboxes stay; departures are still handed out.
    EXPECT_EQ(session_send_message(host, 101, 101, RtString("late")), 1);
    EXPECT_TRUE(wait_until([&] { return inbox_count(host, 101) == 1; }));
    session_close(host);
    EXPECT_EQ(session_is_running(host), 0);
    EXPECT_EQ(host->listen_slot, -1);
    EXPECT_EQ(host->connection_slot, -1);
    EXPECT_EQ(host->next_player_id, 101);
    EXPECT_STREQ(session_next_message(host, 101).text, "late");
    EXPECT_EQ(session_next_departed(host), 104);
    EXPECT_EQ(session_next_departed(host), 102);
    EXPECT_EQ(session_next_departed(host), 0);
}

TEST_F(SessionProtocol, SecondSessionJoinsTalksAndLeaves) {
    uint16_t port = host_somewhere(host);
    ASSERT_NE(port, 0);
    uint16_t alice = uint16_t(session_add_local_player(host, "alice"));
    ASSERT_EQ(alice, 101);

    joiner = session_create();
    ASSERT_EQ(session_join(joiner, RtString("127.0.0.1"), port), 1);
    EXPECT_EQ(joiner->query_player_id, 102);
    uint16_t carol = uint16_t(session_add_local_player(joiner, "carol"));
    EXPECT_EQ(carol, 103);
    EXPECT_EQ(session_player_count(joiner), 2);
    EXPECT_EQ(session_player_id_at(joiner, 1), carol);
    EXPECT_STREQ(session_player_name(joiner, alice).text, "alice");

    EXPECT_EQ(session_send_message(joiner, carol, alice, RtString("hello host")), 1);
    EXPECT_EQ(wait_message(host, alice), "hello host");
    EXPECT_EQ(session_last_sender(), carol);
    EXPECT_EQ(session_send_message(host, alice, 0, RtString("to all")), 1);
    EXPECT_EQ(wait_message(joiner, carol), "to all");
    EXPECT_EQ(session_last_sender(), alice);

    // A joined program keeps no departures.
    EXPECT_EQ(session_next_departed(joiner), 0);

    // The joiner leaves: its named and its query player go, one visible player fewer.
    session_close(joiner);
    EXPECT_EQ(session_is_running(joiner), 0);
    EXPECT_TRUE(wait_until([&] { return session_player_count(host) == 1; }));
    int32_t first = session_next_departed(host);
    int32_t second = session_next_departed(host);
    EXPECT_EQ(first + second, 102 + 103);
    EXPECT_EQ(session_next_departed(host), 0);
}

TEST_F(SessionProtocol, JoinedSessionEndsWhenTheHostGoes) {
    uint16_t port = host_somewhere(host);
    ASSERT_NE(port, 0);
    joiner = session_create();
    ASSERT_EQ(session_join(joiner, RtString("localhost"), port), 1);
    session_close(host);
    EXPECT_TRUE(wait_until([&] { return session_is_running(joiner) == 0; }));
    EXPECT_EQ(joiner->connection_slot, -1);
    EXPECT_EQ(joiner->query_player_id, 0);
}

TEST_F(SessionProtocol, JoinFailsWhereNobodyHostsOrJoiningIsClosed) {
    uint16_t port = 0;
    int probe = net_test::listen_ephemeral(&port);
    socket_close(probe);
    joiner = session_create();
    EXPECT_EQ(session_join(joiner, RtString("127.0.0.1"), port), 0);
    EXPECT_EQ(session_is_running(joiner), 0);
    EXPECT_EQ(session_join(joiner, RtString("no-such-host.invalid"), port), 0);

    port = host_somewhere(host);
    ASSERT_NE(port, 0);
    session_allow_join(host, 0);
    session_poll_limit = 5;
    EXPECT_EQ(session_join(joiner, RtString("127.0.0.1"), port), 0);
    EXPECT_EQ(session_is_running(joiner), 0);
    EXPECT_EQ(joiner->local_players.count, 0);
    session_allow_join(host, 1);
    session_poll_limit = net_test::kPollsToTheEventLimit;
    EXPECT_EQ(session_join(joiner, RtString("127.0.0.1"), port), 1);
}

TEST_F(SessionProtocol, HostingAgainStartsAfreshAndAnEarlyCloseDoesNotHang) {
    ASSERT_NE(host_somewhere(host), 0);
    EXPECT_EQ(session_add_local_player(host, "alice"), 101);
    ASSERT_NE(host_somewhere(host), 0);
    EXPECT_EQ(host->local_players.count, 0);
    EXPECT_EQ(session_add_local_player(host, "again"), 101);
    // A stop that comes before the new thread has begun is not lost.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(host_somewhere(host), 0);
        session_close(host);
        EXPECT_EQ(session_is_running(host), 0);
    }
}

TEST_F(SessionProtocol, OwnReferenceGoesWithHostingAndClosing) {
    net_test::release_all();
    ASSERT_EQ(net_acquire(), 1);
    ASSERT_NE(host_somewhere(host), 0);
    session_close(host);
    EXPECT_EQ(socket_layer_references(), 0);
}

TEST_F(SessionProtocol, RawClientIsHeldToItsOwnPlayersAndTheFormat) {
    int raw = host_alice_and_connect_raw();
    ASSERT_GE(raw, 0);

    // Registration: the source on the wire is ignored, the id comes back as the destination.
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_ADD_PLAYER, 0, 0x7777,
                                               add_player_payload("raw", 0))));
    RawPacket p;
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_PLAYER_ID);
    EXPECT_EQ(p.destination, 102);
    EXPECT_EQ(p.source, 0);
    EXPECT_EQ(p.length, 0);

    // A message claiming to come from alice is dropped; the raw player's own gets through. Both
    // travel one connection, so the second arriving shows the first was seen and dropped.
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 101, "spoof")));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_REMOVE_PLAYER, 0, 101)));
    // Oversized: read past and dropped; the stream stays in step.
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 102, std::string(3000, 'g'))));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 102, "legit")));
    EXPECT_EQ(wait_message(host, 101), "legit");
    EXPECT_EQ(session_last_sender(), 102);
    EXPECT_STREQ(session_next_message(host, 101).text, "");
    EXPECT_EQ(session_player_count(host), 2);  // alice was not removed by the stranger

    // Malformed requests get no answer; the next good one does, so it is the next packet read.
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_ADD_PLAYER, 0, 0, "abcd")));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_PLAYER_ID_AT, 0, 102)));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_PLAYER_NAME, 0, 102, "x")));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_PLAYER_COUNT, 0, 102)));
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_PLAYER_COUNT);
    EXPECT_EQ(p.destination, 102);
    EXPECT_EQ(p.payload, u16(2));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_PLAYER_NAME, 0, 102, u16(101))));
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_PLAYER_NAME);
    EXPECT_EQ(p.payload, "alice");
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_SESSION_CHECK, 0, 102)));
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_SESSION_CHECK);
    EXPECT_EQ(p.payload, u16(1));

    // Closed for joining: a further add-player request gets no answer and no record.
    session_allow_join(host, 0);
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_ADD_PLAYER, 0, 0,
                                               add_player_payload("late", 0))));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_PLAYER_COUNT, 0, 102)));
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_PLAYER_COUNT);
    EXPECT_EQ(p.payload, u16(2));
    session_allow_join(host, 1);

    // Messages to everybody reach the raw player with its own id as the destination.
    EXPECT_EQ(session_send_message(host, 101, 0, RtString("hey")), 1);
    ASSERT_TRUE(read_raw(raw, &p));
    EXPECT_EQ(p.type, PACKET_TEXT);
    EXPECT_EQ(p.destination, 102);
    EXPECT_EQ(p.source, 101);
    EXPECT_EQ(p.payload, "hey");

    // A packet that stops half-way: the host gives the connection up and the player leaves.
    session_packet_wait_ms = 100;
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 102, "cut short").substr(0, 10)));
    EXPECT_TRUE(peer_closed(raw));
    EXPECT_TRUE(wait_until([&] { return session_player_count(host) == 1; }));
    EXPECT_EQ(session_next_departed(host), 102);
    EXPECT_STREQ(session_next_message(host, 101).text, "");
    socket_close(raw);
}

TEST_F(SessionProtocol, ClientsLeavingInAnyOrderKeepTheOthersRead) {
    uint16_t port = host_somewhere(host);
    ASSERT_NE(port, 0);
    ASSERT_EQ(session_add_local_player(host, "alice"), 101);
    NetAddress target = net_test::loopback(port);
    int raws[3];
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        raws[i] = socket_tcp_connect(&target, net_test::kConnectMs);
        ASSERT_GE(raws[i], 0);
        ASSERT_TRUE(net_test::send_all(raws[i], encode(PACKET_ADD_PLAYER, 0, 0,
                                                       add_player_payload("r", 0))));
        RawPacket p;
        ASSERT_TRUE(read_raw(raws[i], &p));
        ids[i] = p.destination;
    }
    socket_close(raws[0]);
    EXPECT_TRUE(wait_until([&] { return session_player_count(host) == 3; }));
    for (int i = 1; i < 3; ++i) {
        std::string text = "from " + std::to_string(i);
        ASSERT_TRUE(net_test::send_all(raws[i], encode(PACKET_TEXT, 101, ids[i], text)));
        EXPECT_EQ(wait_message(host, 101), text);
    }
    EXPECT_EQ(session_next_departed(host), ids[0]);
}

TEST_F(SessionProtocol, QueriesAndBroadcastsSeeTheVisiblePlayersInOrderAsTheyComeAndGo) {
    int raw = host_alice_and_connect_raw();
    ASSERT_GE(raw, 0);
    // Players 102 to 106 on one connection; 103 and 105 hidden.
    for (uint8_t hidden : {0, 1, 0, 1, 0}) {
        ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_ADD_PLAYER, 0, 0,
                                                   add_player_payload("p", hidden))));
        RawPacket p;
        ASSERT_TRUE(read_raw(raw, &p));
    }
    auto ask = [&](uint8_t type, const std::string& payload) {
        RawPacket p;
        EXPECT_TRUE(net_test::send_all(raw, encode(type, 0, 106, payload)));
        EXPECT_TRUE(read_raw(raw, &p));
        EXPECT_EQ(p.type, type);
        return p.payload;
    };
    struct Step {
        uint16_t leaving;  // 0: nobody
        std::vector<uint16_t> visible;
    };
    for (const Step& step : {Step{0, {101, 102, 104, 106}}, Step{102, {101, 104, 106}},
                             Step{103, {101, 104, 106}}, Step{104, {101, 106}}}) {
        SCOPED_TRACE(step.leaving);
        if (step.leaving) {
            ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_REMOVE_PLAYER, 0, step.leaving)));
        }
        EXPECT_EQ(ask(PACKET_PLAYER_COUNT, ""), u16(uint16_t(step.visible.size())));
        for (size_t i = 0; i <= step.visible.size(); ++i) {
            uint16_t id = i < step.visible.size() ? step.visible[i] : 0;
            EXPECT_EQ(ask(PACKET_PLAYER_ID_AT, u16(uint16_t(i))), u16(id)) << i;
        }
        // A message to everybody comes back once for each visible player of the connection
        // but its sender, in order.
        EXPECT_EQ(session_send_message(host, 101, 0, RtString("all")), 1);
        for (uint16_t id : step.visible) {
            if (id == 101) continue;
            RawPacket p;
            ASSERT_TRUE(read_raw(raw, &p));
            EXPECT_EQ(p.type, PACKET_TEXT);
            EXPECT_EQ(p.destination, id);
        }
    }
    // The player that left is no sender any more; the hidden one that stayed still is.
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 104, "gone")));
    ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_TEXT, 101, 105, "hidden")));
    EXPECT_EQ(wait_message(host, 101), "hidden");
    socket_close(raw);
}

TEST_F(SessionProtocol, ShutdownSendsRemovePacketsForTheOwnPlayers) {
    FakeHost fake;
    ASSERT_EQ(session_instance, nullptr);
    session_init();
    ASSERT_EQ(session_join(RtString("127.0.0.1"), fake.port()), 1);
    EXPECT_EQ(session_create_player(RtString("zed")), 201);
    session_shutdown();
    EXPECT_EQ(session_instance, nullptr);
    ASSERT_TRUE(wait_until([&] { return fake.closed(); }));

    std::vector<RawPacket> got = fake.received();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].type, PACKET_ADD_PLAYER);
    ASSERT_EQ(got[0].payload.size(), size_t(ADD_PLAYER_PAYLOAD_SIZE));
    EXPECT_EQ(got[0].payload.substr(0, 8), std::string("\xFF\xFF\xFF\xFF\xFE\xFF\x01\x00", 8));
    EXPECT_STREQ(got[0].payload.c_str() + 8, "query");
    EXPECT_EQ(got[1].type, PACKET_SESSION_CHECK);
    EXPECT_EQ(got[1].source, 200);
    EXPECT_EQ(got[2].type, PACKET_ADD_PLAYER);
    EXPECT_EQ(uint8_t(got[2].payload[6]), 0);
    EXPECT_STREQ(got[2].payload.c_str() + 8, "zed");
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(got[i].type, PACKET_REMOVE_PLAYER) << i;
        EXPECT_EQ(got[i].length, 0) << i;
        EXPECT_EQ(got[i].destination, 0) << i;
    }
    EXPECT_EQ(got[3].source, 200);
    EXPECT_EQ(got[4].source, 201);
}

TEST_F(SessionProtocol, JoinerSurvivesAHostSpeakingGarbage) {
    FakeHost fake;
    // Before each assignment: an oversized packet and an assignment of a state, not an id.
    fake.script_assignment(encode(PACKET_TEXT, 5, 0, std::string(2000, 'x')) +
                               encode(PACKET_PLAYER_ID, PLAYER_ID_PENDING, 0),
                           true);
    joiner = session_create();
    ASSERT_EQ(session_join(joiner, RtString("127.0.0.1"), fake.port()), 1);
    EXPECT_EQ(joiner->query_player_id, 200);
    EXPECT_EQ(session_add_local_player(joiner, "x"), 201);
}

TEST_F(SessionProtocol, JoinGivesUpWhenTheHostDoesNotAnswerTheCheck) {
    FakeHost fake;
    fake.answer_checks(false);
    session_poll_limit = 5;
    joiner = session_create();
    EXPECT_EQ(session_join(joiner, RtString("127.0.0.1"), fake.port()), 0);
    EXPECT_EQ(session_is_running(joiner), 0);
}

TEST_F(SessionProtocol, JoinerDropsAHostThatStopsInsideAPacket) {
    FakeHost fake;
    joiner = session_create();
    ASSERT_EQ(session_join(joiner, RtString("127.0.0.1"), fake.port()), 1);
    session_packet_wait_ms = 100;
    fake.script_assignment(encode(PACKET_TEXT, 5, 0, "abc").substr(0, 4), false);
    EXPECT_EQ(session_add_local_player(joiner, "x"), 0);
    EXPECT_EQ(session_is_running(joiner), 0);
}

TEST_F(SessionProtocol, FullClientTableLeavesNewcomersUnansweredUntilAPlaceFrees) {
    uint16_t port = host_somewhere(host);
    ASSERT_NE(port, 0);
    NetAddress target = net_test::loopback(port);
    // The host's own connection holds one entry; these take the rest, a few at a time so that
    // the listen backlog never overflows. The host answers each as its request comes, so which
    // of the first ids a connection is given depends on when its request arrived.
    std::vector<int> raws;
    std::vector<uint16_t> ids;  // in the order of raws
    for (int done = 0; done < SESSION_CLIENT_MAX - 1;) {
        std::vector<int> batch;
        for (; done < SESSION_CLIENT_MAX - 1 && batch.size() < 8; ++done) {
            int raw = socket_tcp_connect(&target, net_test::kConnectMs);
            ASSERT_GE(raw, 0);
            ASSERT_TRUE(net_test::send_all(raw, encode(PACKET_ADD_PLAYER, 0, 0,
                                                       add_player_payload("r", 0))));
            batch.push_back(raw);
        }
        for (int raw : batch) {
            RawPacket p;
            ASSERT_TRUE(read_raw(raw, &p));
            ASSERT_EQ(p.type, PACKET_PLAYER_ID);
            raws.push_back(raw);
            ids.push_back(p.destination);
        }
    }
    // Between them they hold the first ids, each once.
    std::vector<uint16_t> handed_out = ids;
    std::sort(handed_out.begin(), handed_out.end());
    std::vector<uint16_t> first_ids(size_t(SESSION_CLIENT_MAX - 1));
    std::iota(first_ids.begin(), first_ids.end(), PLAYER_ID_FIRST);
    EXPECT_EQ(handed_out, first_ids);
    // A registration while the table is full gets no answer, as when joining is closed, and its
    // connection stays open.
    int extra = socket_tcp_connect(&target, net_test::kConnectMs);
    ASSERT_GE(extra, 0);
    ASSERT_TRUE(net_test::send_all(extra, encode(PACKET_ADD_PLAYER, 0, 0,
                                                 add_player_payload("late", 0))));
    RawPacket p;
    EXPECT_FALSE(read_raw(extra, &p, 200));
    char byte;
    EXPECT_EQ(socket_receive(extra, &byte, 1, 0), -2);
    EXPECT_EQ(session_player_count(host), SESSION_CLIENT_MAX - 1);
    // Once a place frees, the waiting registration is answered.
    socket_close(raws[0]);
    ASSERT_TRUE(read_raw(extra, &p));
    EXPECT_EQ(p.type, PACKET_PLAYER_ID);
    // Ids so far: the raw players' and the host's query player's.
    EXPECT_EQ(p.destination, PLAYER_ID_FIRST + SESSION_CLIENT_MAX);
    EXPECT_EQ(session_player_count(host), SESSION_CLIENT_MAX - 1);
    EXPECT_EQ(session_next_departed(host), ids[0]);
}

TEST_F(SessionProtocol, SilentConnectionsCannotLockANewPlayerOut) {
    session_packet_wait_ms = 1000;
    uint16_t port = host_somewhere(host);
    ASSERT_NE(port, 0);
    NetAddress target = net_test::loopback(port);
    // Connections that never send a byte fill every entry but the host's own; a short pause
    // after each few lets the host take them before the listen backlog overflows.
    std::vector<int> silent;
    for (int i = 0; i < SESSION_CLIENT_MAX - 1; ++i) {
        int raw = socket_tcp_connect(&target, net_test::kConnectMs);
        ASSERT_GE(raw, 0);
        silent.push_back(raw);
        if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A second session joins and registers a player: it waits for a place, which the silent
    // connections give up when their time without a player runs out.
    joiner = session_create();
    ASSERT_EQ(session_join(joiner, RtString("127.0.0.1"), port), 1);
    EXPECT_NE(session_add_local_player(joiner, "newcomer"), 0);
    for (int raw : silent) EXPECT_TRUE(peer_closed(raw));
    // The host's own connection has no such limit: hosting goes on.
    EXPECT_EQ(session_is_running(host), 1);
    EXPECT_EQ(session_player_count(host), 1);
    EXPECT_EQ(session_next_departed(host), 0);
    for (int raw : silent) socket_close(raw);
}

TEST_F(SessionProtocol, IdsRunOutAtTheLastOne) {
    ASSERT_NE(host_somewhere(host), 0);
    mutex_lock(&host->mutex);
    host->next_player_id = PLAYER_ID_MAX;
    mutex_unlock(&host->mutex);
    EXPECT_EQ(session_add_local_player(host, "last"), PLAYER_ID_MAX);
    session_poll_limit = 5;
    EXPECT_EQ(session_add_local_player(host, "one too many"), 0);
    EXPECT_EQ(host->local_players.count, 1);
}
