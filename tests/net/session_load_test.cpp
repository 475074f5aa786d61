// A host under load on 127.0.0.1: clients on threads of their own (sixteen, and half the table),
// each sending messages to everybody as fast as it can while reading what comes. Every message
// arrives exactly once and in order per sender, and every thread is done at the end (bounded in
// count and time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "tests/net/session_raw_peer.h"

namespace {

constexpr int kLimitMs = 60000;  // a hang fails instead of holding CI

struct ClientResult {
    uint16_t id = 0;
    int received = 0;
    int duplicates_or_out_of_order = 0;
    int unknown = 0;
    bool finished = false;
};

struct Load {
    int clients;
    int messages;
};

class SessionLoad : public net_test::SocketLayerTest, public ::testing::WithParamInterface<Load> {
protected:
    int references() const override { return 64; }
};

}  // namespace

TEST_P(SessionLoad, EveryClientGetsEveryMessageOnceAndInOrder) {
    const int kClients = GetParam().clients;
    const int kMessages = GetParam().messages;
    NetSession* host = session_create();
    uint16_t port = net_test::host_on_free_port(host);
    ASSERT_NE(port, 0);

    std::vector<int> slots(kClients);
    std::vector<ClientResult> results(kClients);
    for (int i = 0; i < kClients; ++i) {
        slots[i] = net_test::join_raw(port, "client" + std::to_string(i), &results[i].id);
        ASSERT_NE(results[i].id, 0) << i;
    }
    // Ids to sender numbers, for the checks.
    std::vector<int> sender_of(0x10000, -1);
    for (int i = 0; i < kClients; ++i) sender_of[results[i].id] = i;

    std::atomic<int> running{0};
    auto client = [&](int me) {
        ++running;
        ClientResult& r = results[me];
        std::vector<int> next(kClients, 0);
        PacketReader* reader = new PacketReader;
        packet_reader_reset(reader);
        Packet packet;
        int sent = 0;
        const int expected = (kClients - 1) * kMessages;
        uint32_t start = platform_clock_tick_ms();
        while ((sent < kMessages || r.received < expected) &&
               platform_clock_tick_ms() - start < uint32_t(kLimitMs)) {
            // A few messages at a time without waiting, so that reading never stops for long.
            for (int burst = 0; burst < 8 && sent < kMessages; ++burst, ++sent) {
                std::string text = std::to_string(me) + ":" + std::to_string(sent);
                std::string bytes = net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, r.id, text);
                socket_send_queued(slots[me], bytes.data(), int32_t(bytes.size()), 1 << 30);
            }
            socket_flush(slots[me]);
            for (;;) {
                PacketStep step = packet_reader_next(reader, &packet);
                if (step == PacketStep::Packet) {
                    int from = sender_of[packet.header.source];
                    int sender = -1, seq = -1;
                    if (sscanf(reinterpret_cast<char*>(packet.payload), "%d:%d", &sender, &seq) != 2 ||
                        from != sender || sender == me || packet.header.destination != r.id) {
                        ++r.unknown;
                    } else if (seq != next[sender]) {
                        ++r.duplicates_or_out_of_order;
                        next[sender] = seq + 1;
                    } else {
                        ++next[sender];
                    }
                    ++r.received;
                    continue;
                }
                if (step == PacketStep::Skipped) continue;
                int room = 0;
                uint8_t* where = packet_reader_room(reader, &room);
                int got = socket_receive(slots[me], where, room, 0);
                if (got <= 0) break;
                packet_reader_filled(reader, got, platform_clock_tick_ms());
            }
            SocketWait w{slots[me], 1, uint8_t(socket_queued(slots[me]) > 0 ? 1 : 0), 0, 0};
            if (sent >= kMessages) socket_wait(&w, 1, 5);
        }
        r.finished = sent == kMessages && r.received == expected;
        delete reader;
        --running;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) threads.emplace_back(client, i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(running.load(), 0);

    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(results[i].finished) << i << " received " << results[i].received;
        EXPECT_EQ(results[i].received, (kClients - 1) * kMessages) << i;
        EXPECT_EQ(results[i].duplicates_or_out_of_order, 0) << i;
        EXPECT_EQ(results[i].unknown, 0) << i;
    }
    EXPECT_EQ(session_next_departed(host), 0);  // nobody was given up

    auto closing = std::chrono::steady_clock::now();
    session_destroy(host);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1));
    for (int slot : slots) {
        char byte;
        EXPECT_TRUE(net_test::wait_until([&] { return socket_receive(slot, &byte, 1, 0) == 0; }));
        socket_close(slot);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, SessionLoad,
                         ::testing::Values(Load{16, 1000}, Load{64, 150}),
                         [](const ::testing::TestParamInfo<Load>& info) {
                             return std::to_string(info.param.clients) + "x" +
                                    std::to_string(info.param.messages);
                         });
