// Peers that do not play along, over real sockets on 127.0.0.1: one that stops reading while
// broadcasts keep coming, ones that stop inside a packet. The host keeps answering everybody
// else, gives such peers up after its limits as departed players, and closes at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

    NetSession* host = nullptr;
    uint16_t port = 0;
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
