// The network session: the packets of its protocol (a seven-byte little-endian header and up to
// 1024 payload bytes over TCP), the one session object with its player and packet lists, and the
// commands the program's thread uses to send, read and remove.
//
// Threads: the session thread (net/session_thread.h) and the program's thread share a NetSession
// under its one mutex: the flags, the local list with every record's status and inbox, and the
// received, reply and departed lists. The remote list belongs to the session thread while it runs.
// Nobody holds the mutex while receiving, sleeping or making a send that may wait (the thread's
// own sends only queue bytes, which never waits); the mutex may be held while the socket layer's
// locks are taken, never the other way round.
//
// Every operation comes in two forms: one on a given session (object first) and the command form
// on session_instance (globals/engine_globals.h), which does nothing useful while it is null.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct RtMutex;

constexpr int PACKET_HEADER_SIZE = 7;
constexpr int PACKET_PAYLOAD_MAX = 1024;
constexpr int PACKET_SIZE_MAX = PACKET_HEADER_SIZE + PACKET_PAYLOAD_MAX;

enum PacketType : uint8_t {
    PACKET_ADD_PLAYER = 1,
    PACKET_PLAYER_ID = 2,
    PACKET_TEXT = 3,
    PACKET_REMOVE_PLAYER = 4,
    PACKET_PLAYER_COUNT = 101,
    PACKET_PLAYER_ID_AT = 102,
    PACKET_PLAYER_NAME = 103,
    PACKET_SESSION_CHECK = 104,
};

constexpr uint16_t PLAYER_ID_HOST = 0;
constexpr uint16_t PLAYER_ID_EVERY = 0xFFFF;
// Record states before the host has assigned an id; assigned ids are 1 to PLAYER_ID_MAX.
constexpr uint16_t PLAYER_ID_NEW = 0xFF00;
constexpr uint16_t PLAYER_ID_PENDING = 0xFFFE;
constexpr uint16_t PLAYER_ID_SENT = 0xFFFC;
constexpr uint16_t PLAYER_ID_MAX = 0xFEFF;
constexpr uint16_t PLAYER_ID_FIRST = 101;

constexpr int PLAYER_NAME_SIZE = 128;  // NUL included
constexpr int ADD_PLAYER_PAYLOAD_SIZE = 8 + PLAYER_NAME_SIZE;
constexpr int32_t SESSION_DEFAULT_PORT = 27910;

// The header's fields, in wire order.
struct PacketHeader {
    uint8_t type;
    uint16_t length;       // payload bytes, 0 to 1024
    uint16_t destination;  // 0 host, 0xFFFF every player
    uint16_t source;       // 0 host
};

// One whole packet: the header and its payload, always followed by a NUL.
struct Packet {
    PacketHeader header;
    uint8_t payload[PACKET_PAYLOAD_MAX + 1];
};

struct PacketNode {
    PacketNode* prev;
    PacketNode* next;
    Packet packet;
};

struct PacketList {
    PacketNode* first;
    PacketNode* last;
    int count;
};

struct PlayerRecord {
    PlayerRecord* prev;
    PlayerRecord* next;
    int socket_slot;  // -1 for a local player; the connection of a remote player
    uint16_t id;      // assigned id, or one of the PLAYER_ID_ states
    uint8_t hidden;   // 1 for a query player, never counted or listed
    uint8_t reserved;
    char name[PLAYER_NAME_SIZE];
    PacketList inbox;  // text messages for this player
};

struct PlayerList {
    PlayerRecord* first;
    PlayerRecord* last;
    int count;
};

struct DepartedNode {
    DepartedNode* prev;
    DepartedNode* next;
    uint16_t id;
};

struct DepartedList {
    DepartedNode* first;
    DepartedNode* last;
    int count;
};

struct NetSession {
    uint16_t next_player_id;   // handed out by the host, from 101
    uint16_t query_player_id;  // this program's hidden query player; 0 = none yet
    int listen_slot;           // host only; -1 = none
    int connection_slot;       // to the host (the host's own connection to itself); -1 = none
    PlayerList local_players;
    PlayerList remote_players;  // the host's table of every registered player
    uint8_t is_host;
    uint8_t stop_request;
    uint8_t thread_running;
    uint8_t joining_allowed;
    RtMutex* mutex;
    PacketList received;  // the session thread's packets of the current pass
    PacketList replies;   // answers to this program's queries
    DepartedList departed;
};

// The source id of the last message that session_next_message handed out.
extern int32_t last_message_sender;

// Wire format.

void packet_header_write(const PacketHeader& header, uint8_t out[PACKET_HEADER_SIZE]);
PacketHeader packet_header_read(const uint8_t bytes[PACKET_HEADER_SIZE]);

// A packet with an empty payload (and its NUL).
Packet packet_make(uint8_t type, uint16_t destination, uint16_t source);
uint16_t packet_payload_u16(const Packet& packet);  // first two payload bytes; 0 when shorter

// Sends header and payload (length + 7 bytes) on the slot: 1 when the send reported more than 0
// bytes, else 0. A length above 1024 is refused (0).
int session_send_packet(int slot, const Packet& packet);

// Lists. Every list is appended at its end and taken from its start.

PacketNode* packet_list_append(PacketList* list, const Packet& packet);
void packet_list_remove(PacketList* list, PacketNode* node);  // unlinks and frees
void packet_list_clear(PacketList* list);
void player_list_append(PlayerList* list, PlayerRecord* record);  // links at the end
void player_list_remove(PlayerList* list, PlayerRecord* record);  // unlinks, frees with inbox
void player_list_clear(PlayerList* list);
void departed_list_append(DepartedList* list, uint16_t id);
void departed_list_clear(DepartedList* list);

// Life of the session object.

// An idle session: no sockets, no thread, empty lists, its mutex.
NetSession* session_create();

// Sends a remove-player packet for each own player with an id, closes the session, gives one more
// reference on the socket layer back, destroys the mutex and frees every list and the object.
void session_destroy(NetSession* s);

// session_create into session_instance, and session_destroy of it (nothing while it is null).
void session_init();
void session_shutdown();

// Stops the session thread (waiting for it in 50 ms steps), closes both slots, gives one
// reference on the socket layer back and resets the session to idle (the lists stay). Returns
// net_release's result. Without a session object only the reference is given back.
int session_close(NetSession* s);
int session_close();

// Commands.

void session_allow_join(NetSession* s, int32_t flag);
void session_allow_join(int32_t flag);

int32_t session_is_running(NetSession* s);
int32_t session_is_running();

// Asks the host to remove a player: ids outside 1..0xFEFF send nothing and give id - 1; else the
// id when the send succeeded, the send's result (0 or -1) when not, 0 without a connection.
int32_t session_remove_player(NetSession* s, uint16_t id);
int32_t session_remove_player(uint16_t id);

// A text message from source to destination (0 = every player): 1 when sent, else 0. A text
// longer than one packet's payload is not sent (0).
int32_t session_send_message(NetSession* s, uint16_t source, uint16_t destination,
                             const RtString& text);
int32_t session_send_message(uint16_t source, uint16_t destination, const RtString& text);

// The oldest message in the inbox of the first local player with that id (its text up to the
// first NUL), or an empty string; keeps the message's source in last_message_sender.
RtString session_next_message(NetSession* s, uint16_t id);
RtString session_next_message(uint16_t id);

int32_t session_last_sender();

// On the host: the most recently departed player's id, taken from the list; else 0.
int32_t session_next_departed(NetSession* s);
int32_t session_next_departed();

// Internal to the session's files: the send slot read under the mutex.
int session_connection_slot(NetSession* s);

// Internal to the session's files, under the mutex: the close that both a close and the session
// thread's end make. Closes both slots, gives one socket-layer reference back and resets the
// session to idle, clearing the running flag last; net_release's result.
int session_end_locked(NetSession* s);
