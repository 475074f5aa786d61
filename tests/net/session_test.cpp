// The session object's start-up state and its shutdown: remove packets only for players with an
// id, every list freed, the object gone.
#include <gtest/gtest.h>

#include "frame/globals/engine_globals.h"
#include "net/session.h"
#include "net/socket_layer.h"

namespace {

PlayerRecord* add_player(PlayerList* list, uint16_t id, int inbox_packets) {
    PlayerRecord* p = new PlayerRecord{};
    p->id = id;
    p->socket_slot = -1;
    for (int i = 0; i < inbox_packets; ++i) {
        PacketNode* node = new PacketNode{};
        node->prev = p->inbox.last;
        if (p->inbox.last) p->inbox.last->next = node; else p->inbox.first = node;
        p->inbox.last = node;
        ++p->inbox.count;
    }
    p->prev = list->last;
    if (list->last) list->last->next = p; else list->first = p;
    list->last = p;
    ++list->count;
    return p;
}

}  // namespace

TEST(Session, StartsIdleWithItsMutex) {
    session_init();
    NetSession* s = session_instance;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next_player_id, 101);
    EXPECT_EQ(s->query_player_id, 0);
    EXPECT_EQ(s->listen_slot, -1);
    EXPECT_EQ(s->connection_slot, -1);
    EXPECT_EQ(s->stop_request, 1);
    EXPECT_EQ(s->thread_running, 0);
    EXPECT_EQ(s->joining_allowed, 1);
    EXPECT_NE(s->mutex, nullptr);
    EXPECT_EQ(s->local_players.count, 0);
    session_shutdown();
    EXPECT_EQ(session_instance, nullptr);
    session_shutdown();  // nothing left: no effect
}

TEST(Session, ShutdownFreesEveryRecordAndItsInbox) {
    session_init();
    NetSession* s = session_instance;
    add_player(&s->local_players, 7, 2);
    add_player(&s->local_players, PLAYER_ID_PENDING, 1);
    add_player(&s->remote_players, 9, 3);
    s->received.first = s->received.last = new PacketNode{};
    s->received.count = 1;
    s->departed.first = s->departed.last = new DepartedNode{};
    s->departed.count = 1;
    session_shutdown();  // leaks show under the sanitizer build
    EXPECT_EQ(session_instance, nullptr);
}

TEST(PacketHeader, SevenBytesLittleEndian) {
    uint8_t bytes[PACKET_HEADER_SIZE];
    packet_header_write(PacketHeader{PACKET_REMOVE_PLAYER, 0x0102, 0, 0xFEFF}, bytes);
    const uint8_t expected[PACKET_HEADER_SIZE] = {4, 0x02, 0x01, 0, 0, 0xFF, 0xFE};
    for (int i = 0; i < PACKET_HEADER_SIZE; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(SocketLayer, FreeOrOutsideSlotsFailAndReleaseNeverGoesNegative) {
    uint8_t byte = 1;
    EXPECT_EQ(socket_send(-1, &byte, 1, nullptr), -1);
    EXPECT_EQ(socket_send(SOCKET_SLOT_COUNT, &byte, 1, nullptr), -1);
    EXPECT_EQ(socket_send(3, &byte, 1, nullptr), -1);
    EXPECT_EQ(socket_close(3), -1);
    EXPECT_EQ(net_acquire(), 1);
    EXPECT_EQ(net_acquire(), 1);
    EXPECT_EQ(net_release(), 1);
    net_release();
    net_release();
    EXPECT_EQ(socket_layer_refcount, 0);
}
