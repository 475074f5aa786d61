// The session object without a network: its start-up state and shutdown, the wire format, the
// commands while no session is open, and reading inboxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "globals/engine_globals.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/socket_layer.h"
#include "system/threads.h"
#include "tests/net/net_test_support.h"

namespace {

// The record comes from new and no test deletes it: the session's teardown frees it along with the
// list. The id is not checked for duplicates, which the inbox test relies on to get two records
// with id 7. Slot -1 means no connection, and the inbox is filled with header-only packets.
PlayerRecord* add_player(PlayerList* list, uint16_t id, int inbox_packets) {
    PlayerRecord* p = new PlayerRecord{};
    p->id = id;
    p->socket_slot = -1;
    for (int i = 0; i < inbox_packets; ++i) packet_list_append(&p->inbox, packet_make(3, id, 1));
    player_list_append(list, p);
    return p;
}

// The text must fit in PACKET_PAYLOAD_MAX, because memcpy copies its full size. The length comes
// from size() and not from a terminator, so text with a NUL inside goes in whole.
Packet text_packet(uint16_t source, const std::string& text) {
    Packet packet = packet_make(PACKET_TEXT, 7, source);
    packet.header.length = uint16_t(text.size());
    memcpy(packet.payload, text.data(), text.size());
    return packet;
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
    // Idle is the pair of a raised stop request and no running thread.
    EXPECT_EQ(s->stop_request, 1);
    EXPECT_EQ(s->thread_running, 0);
    EXPECT_EQ(s->joining_allowed, 1);
    EXPECT_EQ(s->is_host, 0);
    EXPECT_NE(s->mutex, nullptr);
    EXPECT_EQ(s->local_players.count, 0);
    session_shutdown();
    EXPECT_EQ(session_instance, nullptr);
    session_shutdown();  // nothing left: no effect
}

// Both player lists, both packet lists and the departed list get entries, with a pending
// registration among the players, so shutdown has something to release in each.
TEST(Session, ShutdownFreesEveryRecordAndItsInbox) {
    session_init();
    NetSession* s = session_instance;
    add_player(&s->local_players, 7, 2);
    add_player(&s->local_players, PLAYER_ID_PENDING, 1);
    add_player(&s->remote_players, 9, 3);
    packet_list_append(&s->received, packet_make(3, 0, 0));
    packet_list_append(&s->replies, packet_make(101, 0, 0));
    departed_list_append(&s->departed, 5);
    session_shutdown();  // leaks show under the sanitizer build
    EXPECT_EQ(session_instance, nullptr);
}

TEST(Session, CloseGivesOneReferenceBackWhetherOrNotASessionRuns) {
    // The counts below are absolute, so references held from earlier tests have to go first.
    net_test::release_all();
    net_acquire();
    net_acquire();
    net_acquire();
    NetSession* s = session_create();
    // Three references were taken and creating the session added none, so this close leaves 2. The
    // null close below still gives one back and leaves 1.
    EXPECT_EQ(session_close(s), 2);
    EXPECT_EQ(session_close(nullptr), 1);
    // Destroying gives back two where only one is left; the count must end at 0, not below.
    session_destroy(s);  // its close and one more: none left
    EXPECT_EQ(socket_layer_references(), 0);
}

TEST(PacketHeader, SevenBytesLittleEndianBothWays) {
    uint8_t bytes[PACKET_HEADER_SIZE];
    // The two bytes of each field differ, so a swapped order would show: length 0x0102 goes out as
    // 02 01.
    packet_header_write(PacketHeader{PACKET_REMOVE_PLAYER, 0x0102, 0xA0B0, 0xFEFF}, bytes);
    const uint8_t expected[PACKET_HEADER_SIZE] = {4, 0x02, 0x01, 0xB0, 0xA0, 0xFF, 0xFE};
    for (int i = 0; i < PACKET_HEADER_SIZE; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
    PacketHeader back = packet_header_read(bytes);
    EXPECT_EQ(back.type, PACKET_REMOVE_PLAYER);
    EXPECT_EQ(back.length, 0x0102);
    EXPECT_EQ(back.destination, 0xA0B0);
    EXPECT_EQ(back.source, 0xFEFF);

    Packet one = packet_make(102, 0, 5);
    EXPECT_EQ(packet_payload_u16(one), 0);  // no payload: 0, not whatever the bytes hold
    // The header's length decides whether the payload is read. With 2 bytes, 0x34 is the low one
    // and 0x12 the high one, giving 0x1234.
    one.header.length = 2;
    one.payload[0] = 0x34;
    one.payload[1] = 0x12;
    EXPECT_EQ(packet_payload_u16(one), 0x1234);
    one.header.length = 2000;
    EXPECT_EQ(session_send_packet(3, one), 0);  // outside the format: never sent
}

TEST(Session, CommandsWithoutAConnection) {
    NetSession* s = session_create();
    // Reserved ids answer with the id minus one in 32 bits, so 0 gives -1 and 0xFFFF gives 65534.
    // An ordinary id such as 101 gives 0.
    EXPECT_EQ(session_remove_player(s, 0), -1);
    EXPECT_EQ(session_remove_player(s, PLAYER_ID_NEW), int32_t(PLAYER_ID_NEW) - 1);
    EXPECT_EQ(session_remove_player(s, 0xFFFF), 0xFFFE);
    EXPECT_EQ(session_remove_player(s, 101), 0);
    EXPECT_EQ(session_send_message(s, 5, 0, RtString("x")), 0);
    EXPECT_EQ(session_is_running(s), 0);
    EXPECT_EQ(session_next_departed(s), 0);
    EXPECT_EQ(session_player_count(s), 0);  // no thread: at once
    // Asking for a name registers a temporary local record and polls for an id; with no connection
    // no answer comes, hence the fallback text.
    EXPECT_STREQ(session_player_name(s, 101).text, "NO_DATA");  // registration gives up
    EXPECT_EQ(s->local_players.count, 0);  // and takes its record back
    // The flag reads back as 1, not as the 5 passed in.
    session_allow_join(s, 5);
    EXPECT_EQ(s->joining_allowed, 1);
    session_allow_join(s, 0);
    EXPECT_EQ(s->joining_allowed, 0);
    session_destroy(s);

    // The command forms while there is no session object at all.
    ASSERT_EQ(session_instance, nullptr);
    EXPECT_EQ(session_remove_player(101), 0);
    EXPECT_EQ(session_send_message(101, 0, RtString("x")), 0);
    EXPECT_STREQ(session_next_message(101).text, "");
    EXPECT_EQ(session_player_count(), 0);
    EXPECT_EQ(session_player_id_at(0), 0);
    EXPECT_STREQ(session_player_name(101).text, "NO_DATA");
    EXPECT_EQ(session_create_player(RtString("x")), 0);
    net_test::release_all();
}

TEST(Session, NextMessageReadsTheFirstMatchingRecordOldestFirst) {
    NetSession* s = session_create();
    // Both records share id 7, so the order of appending decides which one is read.
    PlayerRecord* first = add_player(&s->local_players, 7, 0);
    PlayerRecord* second = add_player(&s->local_players, 7, 0);
    packet_list_append(&first->inbox, text_packet(101, "one"));
    // The explicit size of 10 keeps the NUL and the text after it; a plain literal would end at
    // "two".
    packet_list_append(&first->inbox, text_packet(102, std::string("two\0hidden", 10)));
    packet_list_append(&second->inbox, text_packet(103, "never"));

    // The last sender is a global that outlives a session, so it is cleared before the first read.
    last_message_sender = 0;
    EXPECT_STREQ(session_next_message(s, 7).text, "one");
    EXPECT_EQ(session_last_sender(), 101);
    RtString two = session_next_message(s, 7);
    EXPECT_STREQ(two.text, "two");  // up to the first NUL
    EXPECT_EQ(two.length, 3);
    EXPECT_EQ(session_last_sender(), 102);
    EXPECT_STREQ(session_next_message(s, 7).text, "");  // the first is empty: the second waits
    // A read that finds nothing leaves the last sender as it was.
    EXPECT_EQ(session_last_sender(), 102);
    EXPECT_STREQ(session_next_message(s, 8).text, "");
    EXPECT_EQ(second->inbox.count, 1);

    // A full payload comes back whole.
    std::string full(PACKET_PAYLOAD_MAX, 'q');
    packet_list_append(&second->inbox, text_packet(104, full));
    // With its id changed, the first record no longer matches and reads for 7 reach the second.
    first->id = 1;
    // Takes "never" out of the way, since it is older than the full packet.
    session_next_message(s, 7);
    EXPECT_EQ(std::string(session_next_message(s, 7).text), full);
    session_destroy(s);
    net_test::release_all();
}

TEST(Session, DepartedPlayersComeMostRecentFirstOnTheHostOnly) {
    NetSession* s = session_create();
    departed_list_append(&s->departed, 101);
    departed_list_append(&s->departed, 102);
    // The refusal must not consume an entry: both ids still come out once the host flag is set.
    EXPECT_EQ(session_next_departed(s), 0);  // not a host
    s->is_host = 1;
    // Each call removes the id it returns, from the end of the list: 102, then 101, then 0 for
    // empty.
    EXPECT_EQ(session_next_departed(s), 102);
    EXPECT_EQ(session_next_departed(s), 101);
    EXPECT_EQ(session_next_departed(s), 0);
    session_destroy(s);
    net_test::release_all();
}
