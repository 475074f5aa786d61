// A host under load on 127.0.0.1: clients on threads of their own (sixteen, and half the table),
// each sending messages to everybody as fast as it can while reading what comes. Every message
// arrives exactly once and in order per sender, and every thread is done at the end (bounded in
// count and time).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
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

// Hands every whole packet waiting on a client's slot to take, then, once it has nothing more to
// send, waits a little for more to come.
template <typename Take>
void take_packets(int slot, PacketReader* reader, Packet* packet, bool done_sending, Take take) {
    for (;;) {
        PacketStep step = packet_reader_next(reader, packet);
        if (step == PacketStep::Packet) {
            take(*packet);
            continue;
        }
        if (step == PacketStep::Skipped) continue;
        int room = 0;
        uint8_t* where = packet_reader_room(reader, &room);
        int got = socket_receive(slot, where, room, 0);
        if (got <= 0) break;
        packet_reader_filled(reader, got, platform_clock_tick_ms());
    }
    SocketWait w{slot, 1, uint8_t(socket_queued(slot) > 0 ? 1 : 0), 0, 0};
    if (done_sending) socket_wait(&w, 1, 5);
}

class SessionLoad : public net_test::SocketLayerTest, public ::testing::WithParamInterface<Load> {
protected:
    int references() const override { return 64; }
};

class SessionTakes : public net_test::SocketLayerTest {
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
            take_packets(slots[me], reader, &packet, sent >= kMessages, [&](const Packet& p) {
                int from = sender_of[p.header.source];
                int sender = -1, seq = -1;
                if (sscanf(reinterpret_cast<const char*>(p.payload), "%d:%d", &sender, &seq) != 2 ||
                    from != sender || sender == me || p.header.destination != r.id) {
                    ++r.unknown;
                } else if (seq != next[sender]) {
                    ++r.duplicates_or_out_of_order;
                    next[sender] = seq + 1;
                } else {
                    ++next[sender];
                }
                ++r.received;
            });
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

    session_destroy(host);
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

// Clients send takes of broadcasts and direct texts of every size at once, in pieces, and read
// all the while: each receiver gets, of every sender, exactly that sender's packets for it, in
// order, each broadcast with the receiver's own id as its destination.
TEST_F(SessionTakes, EachReceiverGetsEverySendersPacketsForItInOrder) {
    constexpr int kClients = 6;
    NetSession* host = session_create();
    uint16_t port = net_test::host_on_free_port(host);
    ASSERT_NE(port, 0);
    std::vector<int> slots(kClients);
    std::vector<uint16_t> ids(kClients);
    for (int i = 0; i < kClients; ++i) {
        slots[i] = net_test::join_raw(port, "c" + std::to_string(i), &ids[i]);
        ASSERT_NE(ids[i], 0) << i;
    }
    // What each client sends, and what each must receive of each sender.
    std::mt19937 random(11);
    std::vector<std::string> takes(kClients);
    std::vector<std::vector<std::string>> expected(kClients, std::vector<std::string>(kClients));
    std::vector<size_t> expected_bytes(kClients, 0);
    for (int i = 0; i < kClients; ++i) {
        for (int n = 0; n < 700; ++n) {
            std::string text(random() % (PACKET_PAYLOAD_MAX + 1), char('a' + n % 26));
            if (!text.empty()) text[0] = char(n);
            if (random() % 8 == 0) {
                int to = int(random() % kClients);
                if (to == i) to = (to + 1) % kClients;
                std::string packet = net_test::encode(PACKET_TEXT, ids[to], ids[i], text);
                takes[i] += packet;
                expected[to][i] += packet;
                expected_bytes[to] += packet.size();
            } else {
                takes[i] += net_test::encode(PACKET_TEXT, PLAYER_ID_EVERY, ids[i], text);
                for (int k = 0; k < kClients; ++k) {
                    if (k == i) continue;
                    std::string copy = net_test::encode(PACKET_TEXT, ids[k], ids[i], text);
                    expected[k][i] += copy;
                    expected_bytes[k] += copy.size();
                }
            }
        }
    }
    std::vector<std::map<uint16_t, std::string>> got(kClients);  // per client, per sender id
    auto client = [&](int me) {
        PacketReader* reader = new PacketReader;
        packet_reader_reset(reader);
        Packet packet;
        size_t sent = 0, received = 0;
        std::mt19937 pieces{uint32_t(me)};
        uint32_t start = platform_clock_tick_ms();
        while ((sent < takes[me].size() || received < expected_bytes[me]) &&
               platform_clock_tick_ms() - start < uint32_t(kLimitMs)) {
            if (sent < takes[me].size()) {
                size_t piece = std::min(takes[me].size() - sent, size_t(1 + pieces() % 20000));
                socket_send_queued(slots[me], takes[me].data() + sent, int32_t(piece), 1 << 30);
                sent += piece;
            }
            socket_flush(slots[me]);
            take_packets(slots[me], reader, &packet, sent == takes[me].size(),
                         [&](const Packet& p) {
                             const PacketHeader& h = p.header;
                             got[me][h.source] += net_test::encode(
                                 h.type, h.destination, h.source,
                                 std::string(reinterpret_cast<const char*>(p.payload), h.length));
                             received += PACKET_HEADER_SIZE + h.length;
                         });
        }
        delete reader;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) threads.emplace_back(client, i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(session_next_departed(host), 0);
    session_destroy(host);
    for (int slot : slots) socket_close(slot);
    for (int i = 0; i < kClients; ++i) {
        for (int k = 0; k < kClients; ++k) {
            EXPECT_TRUE(got[i][ids[k]] == expected[i][k]) << "client " << i << " from " << k;
            EXPECT_EQ(got[i][ids[k]].empty(), i == k);
        }
    }
}
