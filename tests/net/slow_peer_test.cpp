// Peers that do not play along, over real sockets on 127.0.0.1: one that stops reading while
// broadcasts keep coming, one that reads slower than the others send, ones that stop inside a
// packet. The host keeps answering everybody else; a slow reader gets every message in order
// while the senders wait for it, and a peer past the host's limits is given up as a departed
// player, having received an unbroken start of what was sent to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/session_thread.h"
#include "net/socket_layer.h"
#include "tests/net/session_raw_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using net_test::wait_until;

int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SlowPeers : public net_test::SocketLayerTest {
protected:
    int references() const override { return 64; }
    void SetUp() override {
        SocketLayerTest::SetUp();
        host = session_create();
        port = net_test::host_on_free_port(host);
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        stop_flood();
        join_senders();
        session_destroy(host);
        for (int slot : raws) socket_close(slot);
        session_packet_wait_ms = 5000;
        session_queue_full_ms = 5000;
        SocketLayerTest::TearDown();
    }

    int raw(const std::string& name, uint16_t* id) {
        int slot = net_test::join_raw(port, name, id);
        raws.push_back(slot);
        return slot;
    }

    // A newcomer registers: its id must come within 100 ms.
    void expect_prompt_registration(const char* name) {
        auto start = Clock::now();
        uint16_t id = 0;
        raw(name, &id);
        EXPECT_NE(id, 0) << name;
        EXPECT_LT(ms_since(start), 100) << name;
    }

    // Closing the session ends its thread within a second.
    void expect_prompt_close() {
        auto start = Clock::now();
        session_close(host);
        EXPECT_LT(ms_since(start), 1000);
        EXPECT_EQ(session_is_running(host), 0);
    }

    // A player that sends broadcasts of 1000 bytes as fast as the host takes them, on its own
    // thread, until stopped or its connection fails (bounded: at most 200,000 packets or 15 s;
    // the system may buffer tens of megabytes for a peer that does not read).
    void start_flood() {
        uint16_t id = 0;
        int slot = raw("flood", &id);
        ASSERT_NE(id, 0);
        std::string packet = net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, id,
                                              std::string(1000, 'f'));
        flooding = true;
        flooder = std::thread([this, slot, packet] {
            auto end = Clock::now() + std::chrono::seconds(15);
            for (int i = 0; i < 200000 && flooding && Clock::now() < end; ++i) {
                if (!net_test::send_all(slot, packet)) break;
                ++flood_sent;
            }
        });
    }
    void stop_flood() {
        flooding = false;
        if (flooder.joinable()) flooder.join();
    }

    // True once some slot's queue holds nearly the whole limit: a peer has stopped taking bytes.
    static bool some_queue_full() {
        for (int slot = 0; slot < SOCKET_SLOT_COUNT; ++slot) {
            if (socket_queued(slot) > SESSION_QUEUE_LIMIT - PACKET_SIZE_MAX) return true;
        }
        return false;
    }

    // Senders on threads of their own, each sending numbered broadcasts of 1000 bytes as fast
    // as the host takes them, until stopped; each counts as done once its own queue is empty
    // after that. They read and throw away what reaches them until joined, so that none of them
    // is a slow reader. sent[i] counts the messages of sender i.
    void start_senders(int count) {
        sent = std::vector<std::atomic<int>>(size_t(count));
        draining = true;
        for (int i = 0; i < count; ++i) {
            uint16_t id = 0;
            int slot = raw("sender" + std::to_string(i), &id);
            ASSERT_NE(id, 0);
            senders.emplace_back([this, i, slot, id] {
                std::atomic<int>& n = sent[size_t(i)];
                auto end = Clock::now() + std::chrono::seconds(20);
                char sink[16384];
                bool done = false;
                while (Clock::now() < end && (!done || draining)) {
                    bool stop = !flooding;
                    if (!stop && socket_queued(slot) < 65536) {
                        std::string text = std::to_string(id) + ":" + std::to_string(n.load());
                        text.resize(1000, '.');
                        std::string bytes =
                            net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, id, text);
                        socket_send_queued(slot, bytes.data(), int32_t(bytes.size()), 1 << 30);
                        ++n;
                    }
                    int left = socket_flush(slot);
                    if (left < 0) break;
                    if (stop && left == 0 && !done) {
                        done = true;
                        ++senders_done;
                    }
                    while (socket_receive(slot, sink, sizeof sink, 0) > 0) {
                    }
                    if (left > 0 || stop) {
                        SocketWait w{slot, 1, uint8_t(left > 0 ? 1 : 0), 0, 0};
                        socket_wait(&w, 1, 1);
                    }
                }
            });
        }
        flooding = true;
    }
    void join_senders() {
        flooding = false;
        draining = false;
        for (std::thread& t : senders) t.join();
        senders.clear();
    }
    int sent_total() const {
        int total = 0;
        for (const std::atomic<int>& n : sent) total += n.load();
        return total;
    }

    // Reads a raw player's numbered messages in blocks of at most 32 KB, pausing pause_ms after
    // each, until done() holds or the peer closes or limit_ms pass. Per sender, every message
    // must come once and in order.
    struct Received {
        std::map<int, int> next;  // sender id to the number expected next
        int count = 0;
        int out_of_turn = 0;
        bool closed = false;
    };
    template <typename Done>
    static Received read_numbered(int slot, int pause_ms, Done done, int limit_ms = 20000) {
        Received r;
        PacketReader* reader = new PacketReader;
        packet_reader_reset(reader);
        Packet packet;
        auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done(r) && Clock::now() < end) {
            PacketStep step = packet_reader_next(reader, &packet);
            if (step == PacketStep::Packet) {
                int sender = -1, number = -1;
                sscanf(reinterpret_cast<char*>(packet.payload), "%d:%d", &sender, &number);
                if (sender != packet.header.source || number != r.next[sender]) ++r.out_of_turn;
                r.next[sender] = number + 1;
                ++r.count;
                continue;
            }
            int room = 0;
            uint8_t* where = packet_reader_room(reader, &room);
            int got = socket_receive(slot, where, room < 32768 ? room : 32768, 0);
            if (got == 0) {
                r.closed = true;
                break;
            }
            if (got > 0) packet_reader_filled(reader, got, 0);
            if (got < 0 || pause_ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(got < 0 ? 1 : pause_ms));
            }
        }
        delete reader;
        return r;
    }

    NetSession* host = nullptr;
    uint16_t port = 0;
    std::vector<std::thread> senders;
    std::vector<std::atomic<int>> sent;
    std::atomic<int> senders_done{0};
    std::atomic<bool> draining{false};
    std::vector<int> raws;
    std::atomic<bool> flooding{false};
    std::atomic<int> flood_sent{0};
    std::thread flooder;
};

}  // namespace

TEST_F(SlowPeers, HostKeepsServingWhileAPeerStopsReading) {
    uint16_t stalled_id = 0;
    raw("stalled", &stalled_id);  // registers, then never reads again
    ASSERT_NE(stalled_id, 0);
    start_flood();
    ASSERT_TRUE(wait_until(some_queue_full, 15000))
        << "the stalled peer's queue never filled; flood sent " << flood_sent.load()
        << ", error " << socket_get_error_code() << ", departed " << session_next_departed(host)
        << ", remote " << host->remote_players.count;

    expect_prompt_registration("newcomer");
    EXPECT_EQ(session_add_local_player(host, "own"), 104);
    EXPECT_EQ(session_next_departed(host), 0);  // within its limit the stalled peer stays
    expect_prompt_close();
}

TEST_F(SlowPeers, APeerWhoseQueueStaysFullDeparts) {
    session_queue_full_ms = 200;
    uint16_t stalled_id = 0;
    raw("stalled", &stalled_id);
    ASSERT_NE(stalled_id, 0);
    start_flood();
    ASSERT_TRUE(wait_until([&] { return session_next_departed(host) == stalled_id; }, 15000));
    stop_flood();
    // The others stay: the flooder and a newcomer are still served.
    expect_prompt_registration("newcomer");
    EXPECT_EQ(session_player_count(host), 2);
    expect_prompt_close();
}

TEST_F(SlowPeers, PeersStoppingInsideAPacketHoldNobodyUp) {
    // Each new connection stops three bytes into a header; none of them delays the next.
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        int slot = raw("cut" + std::to_string(i), &ids[i]);
        ASSERT_NE(ids[i], 0);
        std::string packet = net_test::encode(PACKET_TEXT, 0xFFFF, ids[i], "never whole");
        ASSERT_TRUE(net_test::send_all(slot, packet.substr(0, 3)));
        expect_prompt_registration(("after cut" + std::to_string(i)).c_str());
    }
    // The host's own players still talk through it.
    uint16_t alice = uint16_t(session_add_local_player(host, "alice"));
    ASSERT_NE(alice, 0);
    EXPECT_EQ(session_send_message(host, alice, alice, RtString("still here")), 1);
    std::string text;
    EXPECT_TRUE(wait_until([&] { return !(text = session_next_message(host, alice).text).empty(); }));
    EXPECT_EQ(text, "still here");
    expect_prompt_close();
}

TEST_F(SlowPeers, APacketLeftUnfinishedPastTheWaitEndsItsConnection) {
    session_packet_wait_ms = 200;
    uint16_t id = 0;
    int slot = raw("cut", &id);
    ASSERT_NE(id, 0);
    // A header and half its payload, then the other half too late.
    std::string packet = net_test::encode(PACKET_TEXT, 0xFFFF, id, std::string(100, 'p'));
    ASSERT_TRUE(net_test::send_all(slot, packet.substr(0, 57)));
    ASSERT_TRUE(wait_until([&] { return session_next_departed(host) == id; }));
    char byte;
    EXPECT_TRUE(wait_until([&] { return socket_receive(slot, &byte, 1, 0) == 0; }));
    // A packet whose rest comes in time is taken whole.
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

TEST_F(SlowPeers, ASlowReaderAmongFastSendersGetsEveryMessageInOrder) {
    uint16_t slow_id = 0;
    int slow = raw("slow", &slow_id);
    ASSERT_NE(slow_id, 0);
    start_senders(4);
    // The slow player reads nothing until its queue at the host is full (the system's buffers
    // before it hold tens of megabytes): from then on the senders wait for it. Then it reads in
    // blocks with pauses, slower than they send, while they go on for a little longer.
    ASSERT_TRUE(wait_until(some_queue_full, 15000)) << "sent " << sent_total();
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        flooding = false;
    });
    Received r = read_numbered(slow, 1, [this](const Received& got) {
        return senders_done == int(senders.size()) && got.count == sent_total();
    });
    stopper.join();
    join_senders();
    EXPECT_EQ(r.count, sent_total());
    EXPECT_EQ(r.out_of_turn, 0);
    EXPECT_FALSE(r.closed);
    EXPECT_EQ(session_next_departed(host), 0);
}

TEST_F(SlowPeers, AReaderGivenUpHasReceivedAnUnbrokenStartOfEverySendersMessages) {
    session_queue_full_ms = 200;
    uint16_t stalled_id = 0;
    int stalled = raw("stalled", &stalled_id);
    ASSERT_NE(stalled_id, 0);
    start_senders(4);
    ASSERT_TRUE(wait_until([&] { return session_next_departed(host) == stalled_id; }, 15000));
    join_senders();
    Received r = read_numbered(stalled, 0, [](const Received&) { return false; });
    EXPECT_TRUE(r.closed);
    EXPECT_GT(r.count, 0);
    EXPECT_EQ(r.out_of_turn, 0);
    EXPECT_EQ(session_next_departed(host), 0);  // the senders stay
}
