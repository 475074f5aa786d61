// Peers that do not play along, over real sockets on 127.0.0.1: one that stops reading while
// broadcasts keep coming, one that never reads and keeps coming back, ones that stop inside a
// packet, one whose player left. Each receiver's backlog is its own: the host keeps everybody
// else served, and a receiver past its bound departs having received an unbroken start of what
// was sent to it. The bounds themselves are checked on the thread's packet handling with real
// connections whose far ends do not read. Nothing here reads the time: that the others are served
// shows in what they receive while a slow peer holds out, and only a fault waits to the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/session_backlog.h"
#include "net/session_thread.h"
#include "net/socket_layer.h"
#include "runtime/byte_order.h"
#include "system/threads.h"
#include "tests/net/session_raw_peer.h"
#include "tests/support/system_calls.h"

namespace {

using Clock = std::chrono::steady_clock;
using net_test::wait_until;

// The numbered messages' payload size, and how many of them fill half of the most a backlog may
// hold: well past what the system buffers for a connection.
constexpr size_t kMessageBytes = 1000;
constexpr int kHalfTheBound = int(SESSION_BACKLOG_MOST_BYTES / 2 / kMessageBytes);

// Receives in a row without a wait between that a test's own readers make at most here (a few
// packets read back to back), far below what a host turn that read on while bytes came would.
constexpr int64_t kFewReceives = 32;

// The text of message number of sender id, padded to size bytes.
std::string numbered(uint16_t id, int number, size_t size) {
    std::string text = std::to_string(id) + ":" + std::to_string(number);
    text.resize(size, '.');
    return text;
}

// What a reader of numbered messages got: per sender, every message must come once and in order.
struct Received {
    std::map<int, int> next;  // sender id to the number expected next
    int count = 0;
    int out_of_turn = 0;
    bool closed = false;

    void take(const Packet& packet) {
        int sender = -1, number = -1;
        sscanf(reinterpret_cast<const char*>(packet.payload), "%d:%d", &sender, &number);
        if (sender != packet.header.source || number != next[sender]) ++out_of_turn;
        next[sender] = number + 1;
        ++count;
    }
};

// Reads a raw player's numbered messages into r until done(r) holds, the peer closes or the
// event limit passes.
template <typename Done>
void read_numbered(int slot, Received* r, Done done) {
    PacketReader* reader = new PacketReader;
    packet_reader_reset(reader);
    Packet packet;
    // Takes the whole packets held, then receives once (at most most bytes): the count, 0 when
    // the peer closed, -2 when nothing was waiting.
    auto step = [&](int most) {
        while (packet_reader_next(reader, &packet) == PacketStep::Packet) r->take(packet);
        int room = 0;
        uint8_t* where = packet_reader_room(reader, &room);
        int got = socket_receive(slot, where, std::min(room, most), 0);
        if (got == 0) r->closed = true;
        if (got > 0) packet_reader_filled(reader, got, 0);
        if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return got;
    };
    auto end = Clock::now() + std::chrono::milliseconds(net_test::kEventLimitMs);
    while (!r->closed && !done(*r) && Clock::now() < end) step(32768);
    // A packet cut by the end of the reading would be lost to the next call: read it whole.
    end = Clock::now() + std::chrono::milliseconds(net_test::kEventLimitMs);
    while (!r->closed && packet_reader_unfinished(reader) && Clock::now() < end) {
        step(PACKET_SIZE_MAX);
    }
    while (packet_reader_next(reader, &packet) == PacketStep::Packet) r->take(packet);
    delete reader;
}

const auto never = [](const Received&) { return false; };

class SlowPeers : public net_test::SocketLayerTest {
protected:
    static constexpr int kBurst = 4;
    int references() const override { return 64; }
    void SetUp() override {
        SocketLayerTest::SetUp();
        host = session_create();
        port = net_test::host_on_free_port(host);
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        join_senders();
        session_destroy(host);
        for (int slot : raws) socket_close(slot);
        session_packet_wait_ms = 5000;
        session_backlog_age_ms = 10000;
        SocketLayerTest::TearDown();
    }

    int raw(const std::string& name, uint16_t* id) {
        int slot = net_test::join_raw(port, name, id);
        raws.push_back(slot);
        return slot;
    }

    // Whether the host answers a session check from player id on slot.
    static bool answers_check(int slot, uint16_t id) {
        if (!net_test::send_all(slot, net_test::encode(PACKET_SESSION_CHECK, PLAYER_ID_HOST, id))) {
            return false;
        }
        std::string header = net_test::receive_exactly(slot, PACKET_HEADER_SIZE);
        if (header.size() != size_t(PACKET_HEADER_SIZE)) return false;
        PacketHeader h = packet_header_read(reinterpret_cast<const uint8_t*>(header.data()));
        return h.type == PACKET_SESSION_CHECK && h.destination == id &&
               net_test::receive_exactly(slot, h.length).size() == h.length;
    }

    // A newcomer registers and gets its id.
    void expect_registration(const char* name) {
        uint16_t id = 0;
        raw(name, &id);
        EXPECT_NE(id, 0) << name;
    }

    // Senders on threads of their own, each sending numbered broadcasts of kMessageBytes, a few
    // every millisecond (several megabytes a second: the readers of a loaded test machine keep
    // up, a reader that stops does not for long), until stopped, and throwing away what reaches
    // them. sent[i] counts the messages of sender i.
    void start_senders(int count) {
        sent = std::vector<std::atomic<int>>(size_t(count));
        sending = true;
        for (int i = 0; i < count; ++i) {
            uint16_t id = 0;
            int slot = raw("sender" + std::to_string(i), &id);
            ASSERT_NE(id, 0);
            senders.emplace_back([this, i, slot, id] {
                std::atomic<int>& n = sent[size_t(i)];
                char sink[16384];
                while (sending) {
                    for (int burst = 0; burst < kBurst && socket_queued(slot) < 65536; ++burst) {
                        std::string bytes = net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, id,
                                                             numbered(id, n.load(), kMessageBytes));
                        socket_send_queued(slot, bytes.data(), int32_t(bytes.size()), 1 << 30);
                        ++n;
                    }
                    if (socket_flush(slot) < 0) break;
                    while (socket_receive(slot, sink, sizeof sink, 0) > 0) {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Whatever is still queued goes out before the count is read.
                const auto end = Clock::now() + std::chrono::milliseconds(net_test::kEventLimitMs);
                while (socket_flush(slot) > 0 && Clock::now() < end) {
                    SocketWait w{slot, 0, 1, 0, 0};
                    socket_wait(&w, 1, 10);
                }
            });
        }
    }
    void join_senders() {
        sending = false;
        for (std::thread& t : senders) t.join();
        senders.clear();
    }
    int sent_total() const {
        int total = 0;
        for (const std::atomic<int>& n : sent) total += n.load();
        return total;
    }

    // After the senders stopped: a reader still in the session reads on until it has every
    // message, each once and in order.
    void expect_everything(int slot, Received* r) {
        read_numbered(slot, r, [&](const Received& got) { return got.count >= sent_total(); });
        EXPECT_EQ(r->count, sent_total());
        EXPECT_EQ(r->out_of_turn, 0);
        EXPECT_FALSE(r->closed);
    }

    net_test::PollsToTheEventLimit polls;
    NetSession* host = nullptr;
    uint16_t port = 0;
    std::vector<std::thread> senders;
    std::vector<std::atomic<int>> sent;
    std::atomic<bool> sending{false};
    std::vector<int> raws;
};

}  // namespace

// The paused player reads nothing until it is given up; the fast one reads all the while. Only
// the bytes bound gives a reader up here, and to reach it the paused reader's backlog must take in
// the most a backlog may hold past what the system buffers for it: a host that held a sender back
// for it would never get there, and the fast reader would wait to the limit.
TEST_F(SlowPeers, APausedReaderIsGivenUpOnItsBoundWhileTheOthersKeepReceiving) {
    session_backlog_age_ms = 600000;
    uint16_t paused_id = 0, fast_id = 0;
    int paused = raw("paused", &paused_id);
    int fast = raw("fast", &fast_id);
    ASSERT_NE(paused_id, 0);
    ASSERT_NE(fast_id, 0);
    start_senders(2);
    Received fast_got;
    std::vector<int> departed;
    auto gone = [&](int id) {
        while (int next = session_next_departed(host)) departed.push_back(next);
        return std::find(departed.begin(), departed.end(), id) != departed.end();
    };
    // Half-way to the bound, a newcomer registers, and leaves again.
    bool newcomer_came = false;
    uint16_t newcomer = 0;
    read_numbered(fast, &fast_got, [&](const Received& got) {
        if (!newcomer_came && got.count >= kHalfTheBound) {
            newcomer_came = true;
            socket_close(net_test::join_raw(port, "newcomer", &newcomer));
        }
        return gone(paused_id);
    });
    ASSERT_TRUE(gone(paused_id));
    EXPECT_FALSE(fast_got.closed);
    EXPECT_EQ(fast_got.out_of_turn, 0);
    EXPECT_TRUE(newcomer != 0 && wait_until([&] { return gone(newcomer); }));

    // Given up, it had an unbroken start of what was sent to it, then the close.
    Received paused_got;
    read_numbered(paused, &paused_got, never);
    join_senders();
    EXPECT_TRUE(paused_got.closed);
    EXPECT_GT(paused_got.count, 0);
    EXPECT_LT(paused_got.count, sent_total());
    EXPECT_EQ(paused_got.out_of_turn, 0);
    EXPECT_EQ(departed.size(), 2u);  // nobody else
    EXPECT_EQ(session_next_departed(host), 0);
    expect_everything(fast, &fast_got);
}

// A peer that registers, never reads and comes back on a new connection, again and again: given
// up on its bound or leaving on its own with a backlog at the host, it holds nobody up.
TEST_F(SlowPeers, APeerThatRejoinsAndNeverReadsDoesNotStallTheOthers) {
    session_backlog_age_ms = 600000;
    uint16_t fast_id = 0;
    int fast = raw("fast", &fast_id);
    ASSERT_NE(fast_id, 0);
    start_senders(2);
    Received fast_got;
    for (const bool given_up : {false, true, false}) {
        SCOPED_TRACE(given_up ? "given up" : "leaves");
        uint16_t id = 0;
        int slot = net_test::join_raw(port, "never reads", &id);
        ASSERT_NE(id, 0);
        const int came_at = fast_got.count;
        int departed = 0;
        read_numbered(fast, &fast_got, [&](const Received& got) {
            if (!given_up) return got.count >= came_at + kHalfTheBound;
            departed = session_next_departed(host);
            return departed != 0;
        });
        socket_close(slot);
        if (!given_up) {
            EXPECT_TRUE(wait_until([&] { return (departed = session_next_departed(host)) != 0; }));
        }
        ASSERT_EQ(departed, id);
        EXPECT_FALSE(fast_got.closed);
    }
    join_senders();
    expect_everything(fast, &fast_got);
    EXPECT_EQ(session_next_departed(host), 0);
}

TEST_F(SlowPeers, PeersStoppingInsideAPacketHoldNobodyUp) {
    // Each new connection stops three bytes into a header, and is never given up for it here;
    // none of them delays the next.
    session_packet_wait_ms = 600000;
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        int slot = raw("cut" + std::to_string(i), &ids[i]);
        ASSERT_NE(ids[i], 0);
        std::string packet = net_test::encode(PACKET_TEXT, 0xFFFF, ids[i], "never whole");
        ASSERT_TRUE(net_test::send_all(slot, packet.substr(0, 3)));
        expect_registration(("after cut" + std::to_string(i)).c_str());
    }
    // The host's own players still talk through it.
    uint16_t alice = uint16_t(session_add_local_player(host, "alice"));
    ASSERT_NE(alice, 0);
    EXPECT_EQ(session_send_message(host, alice, alice, RtString("still here")), 1);
    std::string text;
    EXPECT_TRUE(wait_until([&] { return !(text = session_next_message(host, alice).text).empty(); }));
    EXPECT_EQ(text, "still here");
}

// Peers whose bytes come one at a time, as fast as they can send them, keep the host's passes
// busy without ever filling a turn: the others' messages still go out, pass after pass. Every
// message the fast reader gets here is relayed while the tricklers go on; a pass held open for a
// trickler would hold them back.
TEST_F(SlowPeers, PeersTricklingBytesHoldNoPassOpen) {
    constexpr int kTricklers = 2;
    constexpr int kMessages = 4000;
    // However long a busy machine keeps a trickler inside a packet, it is not cut off.
    session_packet_wait_ms = 600000;
    uint16_t fast_id = 0;
    int fast = raw("fast", &fast_id);
    ASSERT_NE(fast_id, 0);
    std::atomic<bool> trickling{true};
    std::vector<std::atomic<int64_t>> trickled(kTricklers);
    std::vector<std::atomic<bool>> cut_off(kTricklers);
    std::vector<std::thread> tricklers;
    // Texts to a player nobody has, so that nothing of them is relayed.
    const std::string text(1000, 't');
    for (int i = 0; i < kTricklers; ++i) {
        uint16_t id = 0;
        int slot = raw("trickler" + std::to_string(i), &id);
        ASSERT_NE(id, 0);
        socket_set_no_delay(slot);
        tricklers.emplace_back([&, i, slot, id] {
            const std::string packet = net_test::encode(PACKET_TEXT, 0x7FFF, id, text);
            char sink[16384];
            for (size_t at = 0; trickling; at = (at + 1) % packet.size()) {
                if (socket_send(slot, &packet[at], 1, nullptr) != 1) {
                    cut_off[size_t(i)] = true;
                    break;
                }
                ++trickled[size_t(i)];
                if (at == 0) {
                    while (socket_receive(slot, sink, sizeof sink, 0) > 0) {
                    }
                }
            }
        });
    }
    // Every trickler is well under way before the messages begin.
    EXPECT_TRUE(wait_until([&] {
        for (const std::atomic<int64_t>& n : trickled) {
            if (n < int64_t(4 * text.size())) return false;
        }
        return true;
    }));
    start_senders(1);
    Received fast_got;
    read_numbered(fast, &fast_got, [&](const Received& got) { return got.count >= kMessages; });
    trickling = false;
    for (std::thread& t : tricklers) t.join();
    EXPECT_GE(fast_got.count, kMessages);
    for (int i = 0; i < kTricklers; ++i) EXPECT_FALSE(cut_off[size_t(i)]) << i;
    join_senders();
    expect_everything(fast, &fast_got);
}

// One connection floods the host with packets it drops, as fast as the host takes them, beside a
// player asking in rounds of three requests at once. Dropped bytes cost their sender its turn as
// relayed ones do, so every round is answered, in order, while the flood is still coming (it ends
// only after the last answer), and the host takes it a receive a pass.
TEST_F(SlowPeers, FloodsOfDroppedPacketsLeaveTheOthersAnsweredInOrder) {
    constexpr int64_t kUnderWay = int64_t(8) << 20;  // past what the system buffers
    constexpr int kRounds = 4;
    session_packet_wait_ms = 600000;  // a connection without a player is not closed meanwhile
    uint16_t asker_id = 0;
    int asker = raw("asker", &asker_id);
    ASSERT_NE(asker_id, 0);
    struct Case {
        const char* name;
        bool registered;  // the flooder has a player of its own (own id below)
        uint8_t type;
        uint16_t destination;
        int source;  // -1: the flooder's own player; -2: the asker
        int length;
    };
    const std::string too_long = "longer than the format allows";
    for (const Case& c : {Case{"from a connection without a player", false, PACKET_TEXT,
                               PLAYER_ID_EVERY, -2, 0},
                          Case{"source 0", true, PACKET_TEXT, PLAYER_ID_EVERY, 0, 0},
                          Case{"another player's id", true, PACKET_TEXT, PLAYER_ID_EVERY, -2, 0},
                          Case{"another player's id, full length", true, PACKET_TEXT,
                               PLAYER_ID_EVERY, -2, PACKET_PAYLOAD_MAX},
                          Case{"a kind the host ignores", true, 99, PLAYER_ID_HOST, -1, 0},
                          Case{too_long.c_str(), true, PACKET_TEXT, PLAYER_ID_EVERY, -1,
                               PACKET_PAYLOAD_MAX + 1}}) {
        SCOPED_TRACE(c.name);
        uint16_t own = 0;
        int flooder = -1;
        if (c.registered) {
            flooder = net_test::join_raw(port, "flooder", &own);
            ASSERT_NE(own, 0);
        } else {
            NetAddress target = net_test::loopback(port);
            flooder = socket_tcp_connect(&target, net_test::kConnectMs);
        }
        ASSERT_GE(flooder, 0);
        uint16_t source = c.source == -1 ? own : c.source == -2 ? asker_id : uint16_t(c.source);
        std::string packet = net_test::encode(c.type, c.destination, source,
                                              std::string(size_t(c.length), 'f'));
        std::string chunk;
        while (chunk.size() < 65536) chunk += packet;
        std::atomic<int64_t> through{0};
        std::atomic<bool> flooding{true};
        std::atomic<bool> flood_failed{false};
        std::thread flood([&] {
            while (flooding) {
                if (!net_test::send_all(flooder, chunk)) {
                    flood_failed = true;
                    break;
                }
                through += int64_t(chunk.size());
            }
        });
        EXPECT_TRUE(wait_until([&] { return through >= kUnderWay || flood_failed; }));
        system_calls_longest_receive_run();  // from here on
        const std::string round =
            net_test::encode(PACKET_SESSION_CHECK, PLAYER_ID_HOST, asker_id) +
            net_test::encode(PACKET_PLAYER_NAME, PLAYER_ID_HOST, asker_id,
                             std::string{char(asker_id & 0xFF), char(asker_id >> 8)}) +
            net_test::encode(PACKET_SESSION_CHECK, PLAYER_ID_HOST, asker_id);
        // The answers in the order asked.
        int answered = 0;
        for (int r = 0; r < kRounds && answered == 3 * r; ++r) {
            if (!net_test::send_all(asker, round)) break;
            for (uint8_t type : {PACKET_SESSION_CHECK, PACKET_PLAYER_NAME, PACKET_SESSION_CHECK}) {
                std::string header = net_test::receive_exactly(asker, PACKET_HEADER_SIZE);
                if (header.size() != size_t(PACKET_HEADER_SIZE)) break;
                PacketHeader h =
                    packet_header_read(reinterpret_cast<const uint8_t*>(header.data()));
                std::string payload = net_test::receive_exactly(asker, h.length);
                EXPECT_EQ(h.type, type);
                EXPECT_EQ(h.destination, asker_id);
                EXPECT_EQ(payload, type == PACKET_PLAYER_NAME ? std::string("asker")
                                                              : std::string("\x01\x00", 2));
                ++answered;
            }
        }
        const bool flooded_to_the_end = !flood_failed;
        const int64_t receives_in_a_row = system_calls_longest_receive_run();
        flooding = false;
        flood.join();
        EXPECT_EQ(answered, 3 * kRounds);
        EXPECT_TRUE(flooded_to_the_end);
        // Each pass gives the flooder one receive, as every connection: the longest run of
        // receives without a wait between is the asker's reading of a round's answers. A turn
        // that took in the flood for as long as it kept coming would make thousands.
        EXPECT_LE(receives_in_a_row, kFewReceives);
        socket_close(flooder);
        // The flooder's player, if any, departs with its connection; nobody else does.
        if (c.registered) {
            EXPECT_TRUE(wait_until([&] { return session_next_departed(host) == own; }));
        }
        EXPECT_EQ(session_next_departed(host), 0);
        if (HasFailure()) break;  // late answers would be taken for the next case's
    }
}

TEST_F(SlowPeers, APacketLeftUnfinishedPastTheWaitEndsItsConnection) {
    uint16_t id = 0;
    int slot = raw("cut", &id);
    ASSERT_NE(id, 0);
    // Short only once registered: a busy machine may hold a request back for longer.
    session_packet_wait_ms = 200;
    // A header and half its payload, and the other half never.
    std::string packet = net_test::encode(PACKET_TEXT, 0xFFFF, id, std::string(100, 'p'));
    ASSERT_TRUE(net_test::send_all(slot, packet.substr(0, 57)));
    ASSERT_TRUE(wait_until([&] { return session_next_departed(host) == id; }));
    char byte;
    EXPECT_TRUE(wait_until([&] { return socket_receive(slot, &byte, 1, 0) == 0; }));
    // A packet whose rest comes later, within the wait (however long a busy machine takes), is
    // taken whole.
    session_packet_wait_ms = 600000;
    uint16_t late = 0;
    int other = raw("slow but steady", &late);
    ASSERT_NE(late, 0);
    uint16_t alice = uint16_t(session_add_local_player(host, "alice"));
    packet = net_test::encode(PACKET_TEXT, alice, late, "in two goes");
    ASSERT_TRUE(net_test::send_all(other, packet.substr(0, 5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(net_test::send_all(other, packet.substr(5)));
    std::string text;
    EXPECT_TRUE(wait_until([&] { return !(text = session_next_message(host, alice).text).empty(); }));
    EXPECT_EQ(text, "in two goes");
    EXPECT_EQ(session_next_departed(host), 0);
}

// A connection keeps its entry while one of its players remains, and loses it once none does,
// after the wait for a connection without a player. One that keeps its entry is seen to by a
// connection that comes after its players left and never registers: when the host has closed
// that one, the wait has passed for the first too, and the host still answers it.
TEST_F(SlowPeers, AConnectionWhosePlayersLeftCountsAsHavingNone) {
    const int32_t registration_wait = session_packet_wait_ms.load();
    struct Case {
        int players;
        int removed;
        bool closes;
    };
    for (const Case& c : {Case{1, 1, true}, Case{2, 1, false}, Case{2, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.players) + " players, " + std::to_string(c.removed) +
                     " removed");
        session_packet_wait_ms = registration_wait;
        uint16_t id = 0;
        int slot = raw("leaving", &id);
        ASSERT_NE(id, 0);
        std::vector<uint16_t> ids{id};
        for (int i = 1; i < c.players; ++i) {
            ASSERT_TRUE(net_test::send_all(slot, net_test::add_player_request("another")));
            std::string answer = net_test::receive_exactly(slot, PACKET_HEADER_SIZE);
            ASSERT_EQ(answer.size(), size_t(PACKET_HEADER_SIZE));
            ids.push_back(packet_header_read(reinterpret_cast<const uint8_t*>(answer.data()))
                              .destination);
        }
        session_packet_wait_ms = 300;
        for (int i = 0; i < c.removed; ++i) {
            ASSERT_TRUE(net_test::send_all(
                slot, net_test::encode(PACKET_REMOVE_PLAYER, PLAYER_ID_HOST, ids[size_t(i)])));
        }
        char byte;
        if (c.closes) {
            EXPECT_TRUE(wait_until([&] { return socket_receive(slot, &byte, 1, 0) == 0; }));
        } else {
            // The answer to a check from the player left shows the removals were handled.
            const uint16_t stays = ids[size_t(c.removed)];
            EXPECT_TRUE(answers_check(slot, stays));
            NetAddress target = net_test::loopback(port);
            int unregistered = socket_tcp_connect(&target, net_test::kConnectMs);
            ASSERT_GE(unregistered, 0);
            raws.push_back(unregistered);
            EXPECT_TRUE(wait_until([&] { return socket_receive(unregistered, &byte, 1, 0) == 0; }));
            EXPECT_TRUE(answers_check(slot, stays));
        }
        while (session_next_departed(host) != 0) {
        }
    }
}

namespace {

// The thread's packet handling on a host with real client connections whose far ends read only
// when told: the bounds of a backlog, seen from inside.
class Backlogs : public net_test::SocketLayerTest {
protected:
    int references() const override { return 16; }
    void SetUp() override {
        SocketLayerTest::SetUp();
        listening = net_test::listen_ephemeral(&port);
        ASSERT_GE(listening, 0);
        start();
    }
    void TearDown() override {
        stop();
        session_backlog_age_ms = 10000;
        SocketLayerTest::TearDown();
    }
    void start() {
        s = session_create();
        s->is_host = 1;
        t = session_thread_create(s);
    }
    // Closes every entry's connection, as the thread's end does.
    void stop() {
        for (int i = 0; i < session_thread_client_count(t); ++i) socket_close(near[size_t(i)]);
        near.clear();
        session_thread_destroy(t);
        session_destroy(s);
    }
    // A registered client entry; its far end through far, its id through id.
    int client(int* far, uint16_t* id) {
        NetAddress target = net_test::loopback(port);
        *far = socket_tcp_connect(&target, net_test::kConnectMs);
        near.push_back(net_test::accept_one(listening));
        int index = session_thread_add_client(t, near.back());
        std::string request = net_test::add_player_request("p");
        session_thread_take_bytes(t, index, reinterpret_cast<const uint8_t*>(request.data()),
                                  request.size());
        session_thread_finish_pass(t);
        std::string answer = net_test::receive_exactly(*far, PACKET_HEADER_SIZE);
        *id = answer.size() == size_t(PACKET_HEADER_SIZE)
                  ? packet_header_read(reinterpret_cast<const uint8_t*>(answer.data())).destination
                  : 0;
        return index;
    }
    // Messages from the sender entry to destination (everybody unless told), numbered from
    // *next on, until the receiver entry's backlog holds at least bytes (or it is gone); false if
    // that never happened. A pass ends after every 64 of them, as the host's passes do, so that
    // the system's buffers fill first and what is left waiting is the backlog; once an entry is
    // gone, no more end, so that no entry moves.
    bool send_until_backlog(int sender, uint16_t sender_id, int receiver, int bytes, int* next,
                            uint16_t destination = PLAYER_ID_EVERY) {
        for (int i = 0; i < 200000; ++i) {
            int waiting = session_thread_backlog(t, receiver);
            if (waiting < 0 || waiting >= bytes) return true;
            std::string packet = net_test::encode(PACKET_TEXT, destination, sender_id,
                                                  numbered(sender_id, (*next)++, kMessageBytes));
            session_thread_take_bytes(t, sender, reinterpret_cast<const uint8_t*>(packet.data()),
                                      packet.size());
            bool none_gone = true;
            for (int k = 0; k < session_thread_client_count(t); ++k) {
                none_gone = none_gone && session_thread_backlog(t, k) >= 0;
            }
            if (i % 64 == 63 && none_gone) session_thread_finish_pass(t);
        }
        return false;
    }
    NetSession* s = nullptr;
    SessionThread* t = nullptr;
    std::vector<int> near;  // the entries' own ends, in the order they were added
    int listening = -1;
    uint16_t port = 0;
};

}  // namespace

TEST_F(Backlogs, AReceiverPastEitherBoundDepartsWithAnUnbrokenStart) {
    struct Case {
        const char* bound;
        int backlog;  // bytes to leave waiting
        int32_t age_ms;
    };
    // Alone in lagging, a receiver may take the most the shared room allows one. The age bound
    // is set only once the backlog is in place: a busy machine may take long to fill it.
    for (const Case& c : {Case{"bytes", SESSION_BACKLOG_MOST_BYTES + 1, 600000},
                          Case{"age", SESSION_BACKLOG_BYTES / 2, 1000}}) {
        SCOPED_TRACE(c.bound);
        session_backlog_age_ms = 600000;
        int sender_far = -1, receiver_far = -1;
        uint16_t sender_id = 0, receiver_id = 0;
        int sender = client(&sender_far, &sender_id);
        int receiver = client(&receiver_far, &receiver_id);
        ASSERT_NE(sender_id, 0);
        ASSERT_NE(receiver_id, 0);
        int next = 0;
        // The system's buffers fill first; what is left waiting is the backlog.
        ASSERT_TRUE(send_until_backlog(sender, sender_id, receiver, c.backlog, &next));
        session_thread_finish_pass(t);
        if (c.backlog <= SESSION_BACKLOG_MOST_BYTES) {
            // Within the age the receiver stays; past it, it goes.
            EXPECT_EQ(session_next_departed(s), 0);
            EXPECT_GT(session_thread_backlog(t, receiver), 0);
            session_backlog_age_ms = c.age_ms;
            thread_sleep(c.age_ms * 2);
            session_thread_finish_pass(t);
        }
        EXPECT_EQ(session_next_departed(s), receiver_id);
        EXPECT_EQ(session_thread_client_count(t), 1);  // the sender stays
        Received r;
        read_numbered(receiver_far, &r, never);
        EXPECT_TRUE(r.closed);
        EXPECT_GT(r.count, 0);
        EXPECT_LT(r.count, next);
        EXPECT_EQ(r.out_of_turn, 0);
        socket_close(sender_far);
        socket_close(receiver_far);
        stop();
        start();
    }
}

TEST_F(Backlogs, AReceiverThatCatchesUpWithinTheBoundsGetsEverything) {
    session_backlog_age_ms = 600000;
    int sender_far = -1, receiver_far = -1;
    uint16_t sender_id = 0, receiver_id = 0;
    int sender = client(&sender_far, &sender_id);
    client(&receiver_far, &receiver_id);
    ASSERT_NE(receiver_id, 0);
    int next = 0;
    // Half the bound waits at the host; then the receiver reads while passes hand it on.
    ASSERT_TRUE(send_until_backlog(sender, sender_id, 1, SESSION_BACKLOG_BYTES / 2, &next));
    std::atomic<bool> reading{true};
    std::thread passes([&] {
        while (reading) {
            session_thread_finish_pass(t);
            thread_sleep(1);
        }
    });
    Received r;
    read_numbered(receiver_far, &r, [&](const Received& got) { return got.count >= next; });
    reading = false;
    passes.join();
    EXPECT_EQ(r.count, next);
    EXPECT_EQ(r.out_of_turn, 0);
    EXPECT_EQ(session_next_departed(s), 0);
    socket_close(sender_far);
    socket_close(receiver_far);
}

TEST_F(Backlogs, WhenTheSharedRoomIsFullTheLongestLaggingReceiverMakesRoom) {
    session_backlog_age_ms = 600000;
    int far[5];
    uint16_t ids[5];
    int sender = client(&far[0], &ids[0]);
    // Three receivers that never read lag together, each well past its own bound...
    for (int i = 1; i <= 3; ++i) client(&far[i], &ids[i]);
    int next = 0;
    constexpr int kLagging = 9 << 20;
    ASSERT_TRUE(send_until_backlog(sender, ids[0], 3, kLagging, &next));
    for (int i = 1; i <= 3; ++i) ASSERT_GE(session_thread_backlog(t, i), kLagging - (1 << 20));
    // ...then one more begins to lag, on messages for it alone, until it nearly has the most one
    // may: the shared room fills on the way.
    int late = client(&far[4], &ids[4]);
    ASSERT_TRUE(send_until_backlog(sender, ids[0], late, SESSION_BACKLOG_MOST_BYTES - (1 << 20),
                                   &next, ids[4]));
    // One of those behind for long made room; the newest laggard stays.
    EXPECT_GT(session_thread_backlog(t, late), SESSION_BACKLOG_MOST_BYTES / 2);
    session_thread_finish_pass(t);
    int departed = session_next_departed(s);
    EXPECT_TRUE(departed == ids[1] || departed == ids[2] || departed == ids[3]) << departed;
    EXPECT_EQ(session_next_departed(s), 0);
    EXPECT_EQ(session_thread_client_count(t), 4);
    for (int slot : far) socket_close(slot);
}

// Broadcasts that come several at a time are relayed a run at once, where that is plain, else
// packet by packet; every connection must get the very bytes that relaying each packet in turn
// sends it, worked out here from what was sent. Takes of mixed packets, split anywhere, from
// connections holding one or two players (one hidden), while one receiver does not read until
// the end, so that its backlog passes its own bound and runs go one by one for a while.
TEST_F(Backlogs, EveryConnectionGetsWhatRelayingEachPacketInTurnSends) {
    session_backlog_age_ms = 600000;
    constexpr int kEntries = 5;
    constexpr int kLagging = 3;  // the entry whose far end reads only at the end
    std::vector<std::string> got(kEntries), expected(kEntries);
    int far[kEntries];
    std::vector<std::vector<uint16_t>> players(kEntries);
    std::vector<int> entry_of(0x10000, -1);
    std::vector<uint16_t> visible;  // in the order they registered
    for (int i = 0; i < kEntries; ++i) {
        uint16_t id = 0;
        ASSERT_EQ(client(&far[i], &id), i);
        ASSERT_NE(id, 0);
        players[size_t(i)].push_back(id);
        entry_of[id] = i;
        visible.push_back(id);
    }
    // A second player on entry 0, and a hidden one on entry 2.
    for (int entry : {0, 2}) {
        std::string request = net_test::add_player_request("q");
        request[PACKET_HEADER_SIZE + 6] = char(entry == 2 ? 1 : 0);
        session_thread_take_bytes(t, entry, reinterpret_cast<const uint8_t*>(request.data()),
                                  request.size());
        session_thread_finish_pass(t);
        std::string answer = net_test::receive_exactly(far[entry], PACKET_HEADER_SIZE);
        ASSERT_EQ(answer.size(), size_t(PACKET_HEADER_SIZE));
        uint16_t id =
            packet_header_read(reinterpret_cast<const uint8_t*>(answer.data())).destination;
        players[size_t(entry)].push_back(id);
        entry_of[id] = entry;
        if (entry != 2) visible.push_back(id);
    }
    const std::string count_answer =
        std::string{char(visible.size() & 0xFF), char(visible.size() >> 8)};
    auto read_far = [&](int i) {
        char buffer[65536];
        int n = 0, total = 0;
        while ((n = socket_receive(far[i], buffer, sizeof buffer, 0)) > 0) {
            got[size_t(i)].append(buffer, size_t(n));
            total += n;
        }
        return total;
    };
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    int number = 0, most_lagging = 0;
    for (int step = 0; step < 900; ++step) {
        int entry = pick(kEntries);
        const std::vector<uint16_t>& own = players[size_t(entry)];
        uint16_t source = own[size_t(pick(int(own.size())))];
        std::string take;
        for (int k = 1 + pick(40); k > 0; --k) {
            int kind = pick(100);
            if (kind < 8) source = own[size_t(pick(int(own.size())))];
            std::string text = numbered(source, number++, size_t(pick(PACKET_PAYLOAD_MAX + 1)));
            if (kind < 80) {
                take += net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, source, text);
                for (uint16_t id : visible) {
                    if (id == source) continue;
                    expected[size_t(entry_of[id])] +=
                        net_test::encode(PACKET_TEXT, id, source, text);
                }
            } else if (kind < 88) {
                const std::vector<uint16_t>& to = players[size_t(pick(kEntries))];
                uint16_t destination = to[size_t(pick(int(to.size())))];
                std::string packet = net_test::encode(PACKET_TEXT, destination, source, text);
                take += packet;
                expected[size_t(entry_of[destination])] += packet;
            } else if (kind < 93) {
                take += net_test::encode(PACKET_PLAYER_COUNT, PLAYER_ID_HOST, source);
                expected[size_t(entry)] +=
                    net_test::encode(PACKET_PLAYER_COUNT, source, PLAYER_ID_HOST, count_answer);
            } else if (kind < 98) {
                // From a player of another connection: dropped.
                uint16_t stranger = players[size_t((entry + 1) % kEntries)][0];
                take += net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, stranger, text);
            } else {
                // Longer than the format allows: passed over whole.
                std::string header = net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, source);
                store_le16(reinterpret_cast<uint8_t*>(&header[1]), PACKET_PAYLOAD_MAX + 9);
                take += header + std::string(PACKET_PAYLOAD_MAX + 9, 'x');
            }
        }
        for (size_t at = 0; at < take.size();) {
            size_t piece = std::min(take.size() - at, size_t(1 + pick(int(take.size()))));
            session_thread_take_bytes(t, entry, reinterpret_cast<const uint8_t*>(take.data() + at),
                                      piece);
            at += piece;
        }
        if (pick(4) == 0) session_thread_finish_pass(t);
        most_lagging = std::max(most_lagging, session_thread_backlog(t, kLagging));
        for (int i = 0; i < kEntries; ++i) {
            if (i != kLagging) read_far(i);
        }
    }
    // Everything still waiting is handed on and read: as much as was sent to each.
    EXPECT_TRUE(wait_until([&] {
        session_thread_finish_pass(t);
        bool all = true;
        for (int i = 0; i < kEntries; ++i) {
            read_far(i);
            all = all && got[size_t(i)].size() >= expected[size_t(i)].size();
        }
        return all;
    }));
    for (int i = 0; i < kEntries; ++i) EXPECT_EQ(session_thread_backlog(t, i), 0) << i;
    EXPECT_EQ(session_next_departed(s), 0);
    EXPECT_GT(most_lagging, SESSION_BACKLOG_BYTES);
    for (int i = 0; i < kEntries; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(expected[size_t(i)].size(), size_t(1) << 20);
        EXPECT_EQ(got[size_t(i)].size(), expected[size_t(i)].size());
        EXPECT_TRUE(got[size_t(i)] == expected[size_t(i)]);
    }
    for (int slot : far) socket_close(slot);
}
