// The one network session object: its packet header, player and packet records, and the start-up
// and shutdown that engine start-up and engine shutdown run.
#pragma once

#include <cstdint>

struct RtMutex;

// Seven bytes on the wire, little-endian, in this order.
struct PacketHeader {
    uint8_t type;
    uint16_t length;       // payload bytes
    uint16_t destination;  // 0 host, 0xFFFF every player
    uint16_t source;
};

constexpr int PACKET_HEADER_SIZE = 7;
constexpr int PACKET_PAYLOAD_MAX = 1024;
constexpr uint8_t PACKET_REMOVE_PLAYER = 4;

// Player id states before the host has assigned an id.
constexpr uint16_t PLAYER_ID_NEW = 0xFF00;
constexpr uint16_t PLAYER_ID_PENDING = 0xFFFE;
constexpr uint16_t PLAYER_ID_SENT = 0xFFFC;
constexpr uint16_t PLAYER_ID_MAX = 0xFEFF;

struct PacketNode {
    PacketNode* prev;
    PacketNode* next;
    uint8_t packet[PACKET_HEADER_SIZE + PACKET_PAYLOAD_MAX];  // header, payload, NUL
};

struct PacketList {
    PacketNode* first;
    PacketNode* last;
    int count;
};

struct PlayerRecord {
    PlayerRecord* prev;
    PlayerRecord* next;
    int socket_slot;
    uint16_t id;  // or one of the PLAYER_ID_ states
    uint8_t hidden;
    uint8_t reserved;
    char name[128];
    PacketList inbox;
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
    uint16_t next_player_id;
    uint16_t query_player_id;
    int listen_slot;
    int connection_slot;
    PlayerList local_players;
    PlayerList remote_players;
    uint8_t is_host;
    uint8_t stop_request;
    uint8_t thread_running;
    uint8_t joining_allowed;
    RtMutex* mutex;
    PacketList received;
    PacketList replies;
    DepartedList departed;
};

// The one session lives in the engine global session_instance (frame/globals/engine_globals.h).

// Writes the header's seven bytes, little-endian.
void packet_header_write(const PacketHeader& header, uint8_t out[PACKET_HEADER_SIZE]);

// Builds the idle session (no sockets, no thread, empty lists, its mutex) in session_instance.
void session_init();

// Stops the session thread (waiting for it in 50 ms steps), closes both slots, resets the session
// to idle and drops one socket-layer reference. Returns net_release's result.
int session_close();

// Sends a remove-player packet for each of the own players that has an id, closes the session,
// drops one more reference, destroys the mutex and frees every list and the object.
void session_shutdown();
