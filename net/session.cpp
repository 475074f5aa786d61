// The session object's life, the wire format of its packets, its lists and the commands that send,
// read and remove on the program's thread.
#include "net/session.h"

#include <cstring>
#include <new>

#include "globals/engine_globals.h"
#include "net/socket_layer.h"
#include "runtime/byte_order.h"
#include "system/threads.h"

// Holds a session's state and the calls that work on it. The send commands copy the connection
// slot under the mutex and send after releasing it, while the read commands take entries already
// queued in an inbox or the departed list. session_close waits for the session thread to clear its
// running flag and then resets the object; session_destroy goes through it before freeing the
// lists and the mutex. Three templates do the linking, unlinking and freeing for the list types.
int32_t last_message_sender = 0;

namespace {

constexpr int CLOSE_POLL_MS = 50;

template <typename List, typename Node>
void list_link(List* list, Node* node) {
    node->prev = list->last;
    node->next = nullptr;
    if (list->last) {
        list->last->next = node;
    } else {
        list->first = node;
    }
    list->last = node;
    ++list->count;
}

// A missing neighbour means the node is at that end, so the list's own first or last is moved
// instead. The node must be in this very list, because the ends and the count are changed without
// a check.
template <typename List, typename Node>
void list_unlink(List* list, Node* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        list->first = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        list->last = node->prev;
    }
    node->prev = nullptr;
    node->next = nullptr;
    --list->count;
}

// Frees the nodes but nothing they own. Player records own an inbox, so their lists are cleared
// through player_list_clear instead.
template <typename List>
void list_free_all(List* list) {
    auto* node = list->first;
    while (node) {
        // Read before the delete, as the node's memory is gone afterwards.
        auto* next = node->next;
        delete node;
        node = next;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
}

uint8_t read_flag(NetSession* s, const uint8_t NetSession::*flag) {
    mutex_lock(&s->mutex);
    uint8_t value = s->*flag;
    mutex_unlock(&s->mutex);
    return value;
}

}  // namespace

// Wire format.

void packet_header_write(const PacketHeader& header, uint8_t out[PACKET_HEADER_SIZE]) {
    // A 5-byte text from player 101 to every player starts with the bytes 03 05 00 FF FF 65 00.
    out[0] = header.type;
    store_le16(out + 1, header.length);
    store_le16(out + 3, header.destination);
    store_le16(out + 5, header.source);
}

PacketHeader packet_header_read(const uint8_t bytes[PACKET_HEADER_SIZE]) {
    PacketHeader header;
    header.type = bytes[0];
    header.length = load_le16(bytes + 1);
    header.destination = load_le16(bytes + 3);
    header.source = load_le16(bytes + 5);
    return header;
}

// Only the first payload byte is set; the rest is indeterminate until the caller fills it and sets
// the length to match.
Packet packet_make(uint8_t type, uint16_t destination, uint16_t source) {
    Packet packet;
    packet.header = PacketHeader{type, 0, destination, source};
    packet.payload[0] = 0;
    return packet;
}

uint16_t packet_payload_u16(const Packet& packet) {
    if (packet.header.length < 2) return 0;
    return load_le16(packet.payload);
}

int session_send_packet(int slot, const Packet& packet) {
    int length = packet.header.length;
    // Checked before the copy, since the stack buffer has room for one packet of the largest size
    // and no more.
    if (length > PACKET_PAYLOAD_MAX) return 0;
    uint8_t bytes[PACKET_SIZE_MAX];
    packet_header_write(packet.header, bytes);
    memcpy(bytes + PACKET_HEADER_SIZE, packet.payload, size_t(length));
    return socket_send(slot, bytes, PACKET_HEADER_SIZE + length, nullptr) > 0 ? 1 : 0;
}

// Lists.

PacketNode* packet_list_append(PacketList* list, const Packet& packet) {
    PacketNode* node = new PacketNode;
    node->packet.header = packet.header;
    // A length beyond the limit stores no payload, yet the stored header keeps that length, so a
    // reader of the node has to check it again.
    int length = packet.header.length <= PACKET_PAYLOAD_MAX ? packet.header.length : 0;
    memcpy(node->packet.payload, packet.payload, size_t(length));
    // The payload array is one byte longer than the limit, so even a full 1024-byte payload gets
    // its NUL here.
    memset(node->packet.payload + length, 0, sizeof node->packet.payload - size_t(length));
    list_link(list, node);
    return node;
}

void packet_list_remove(PacketList* list, PacketNode* node) {
    list_unlink(list, node);
    delete node;
}

void packet_list_clear(PacketList* list) { list_free_all(list); }

void player_list_append(PlayerList* list, PlayerRecord* record) { list_link(list, record); }

void player_list_remove(PlayerList* list, PlayerRecord* record) {
    list_unlink(list, record);
    // The inbox nodes are owned by the record and would be lost if the record were deleted first.
    list_free_all(&record->inbox);
    delete record;
}

void player_list_clear(PlayerList* list) {
    while (list->first) player_list_remove(list, list->first);
}

void departed_list_append(DepartedList* list, uint16_t id) {
    DepartedNode* node = new DepartedNode;
    node->id = id;
    list_link(list, node);
}

void departed_list_clear(DepartedList* list) { list_free_all(list); }

// Life of the session object.

NetSession* session_create() {
    // The empty braces zero every field, which leaves the lists empty. The slots need their own -1
    // below, because 0 does not mean none for them.
    NetSession* s = new NetSession{};
    s->stop_request = 1;
    s->thread_running = 0;
    s->joining_allowed = 1;
    s->is_host = 0;
    mutex_create(&s->mutex);
    s->listen_slot = -1;
    s->connection_slot = -1;
    s->next_player_id = PLAYER_ID_FIRST;
    s->query_player_id = 0;
    return s;
}

void session_init() { session_instance = session_create(); }

int session_close(NetSession* s) {
    if (!s) return net_release();
    if (read_flag(s, &NetSession::thread_running)) {
        mutex_lock(&s->mutex);
        s->stop_request = 1;
        // Released before the wait: the flag is read under this mutex and the thread's end needs
        // it too, so holding it here would keep the flag from ever clearing.
        mutex_unlock(&s->mutex);
        while (read_flag(s, &NetSession::thread_running)) thread_sleep(CLOSE_POLL_MS);
    }
    // No thread runs from here on; the mutex still orders these writes for the next one.
    mutex_lock(&s->mutex);
    int result = session_end_locked(s);
    mutex_unlock(&s->mutex);
    return result;
}

// Each slot is set to -1 once closed, so running this again on an idle session closes no socket
// twice. The lists are left alone, and messages already queued can still be read.
int session_end_locked(NetSession* s) {
    if (s->listen_slot != -1) {
        socket_close(s->listen_slot);
        s->listen_slot = -1;
    }
    if (s->connection_slot != -1) {
        socket_close(s->connection_slot);
        s->connection_slot = -1;
    }
    int result = net_release();
    s->stop_request = 1;
    s->joining_allowed = 1;
    s->next_player_id = PLAYER_ID_FIRST;
    s->query_player_id = 0;
    // session_close polls this flag, so clearing it is what lets a waiting close go on.
    s->thread_running = 0;
    return result;
}

int session_close() { return session_close(session_instance); }

void session_destroy(NetSession* s) {
    if (!s) return;
    // The ids are gathered under the mutex and sent without it.
    int slot = -1;
    int count = 0;
    uint16_t* ids = nullptr;
    mutex_lock(&s->mutex);
    slot = s->connection_slot;
    if (slot != -1 && s->local_players.count > 0) {
        // The count cannot change while the mutex is held, so the array has a place for every
        // local player, including those skipped below.
        ids = new uint16_t[size_t(s->local_players.count)];
        for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
            // Records still waiting for an id hold state values such as 0xFF00, above
            // PLAYER_ID_MAX, and the host has no such player to remove.
            if (p->id >= 1 && p->id <= PLAYER_ID_MAX) ids[count++] = p->id;
        }
    }
    mutex_unlock(&s->mutex);
    for (int i = 0; i < count; ++i) {
        session_send_packet(slot, packet_make(PACKET_REMOVE_PLAYER, PLAYER_ID_HOST, ids[i]));
    }
    delete[] ids;
    // Comes after the sends, which need the connection open, and before the frees, because the
    // session thread may use the mutex and the lists until it has stopped.
    session_close(s);
    net_release();
    mutex_destroy(&s->mutex);
    departed_list_clear(&s->departed);
    packet_list_clear(&s->replies);
    packet_list_clear(&s->received);
    player_list_clear(&s->remote_players);
    player_list_clear(&s->local_players);
    delete s;
}

void session_shutdown() {
    NetSession* s = session_instance;
    if (!s) return;
    session_destroy(s);
    session_instance = nullptr;
}

// Commands.

int session_connection_slot(NetSession* s) {
    mutex_lock(&s->mutex);
    int slot = s->connection_slot;
    mutex_unlock(&s->mutex);
    return slot;
}

void session_allow_join(NetSession* s, int32_t flag) {
    if (!s) return;
    mutex_lock(&s->mutex);
    s->joining_allowed = flag != 0 ? 1 : 0;
    mutex_unlock(&s->mutex);
}

void session_allow_join(int32_t flag) { session_allow_join(session_instance, flag); }

int32_t session_is_running(NetSession* s) {
    return s ? read_flag(s, &NetSession::thread_running) : 0;
}

int32_t session_is_running() { return session_is_running(session_instance); }

int32_t session_remove_player(NetSession* s, uint16_t id) {
    // Id 0 gives -1, but 0xFF00 gives 65279, so a positive result alone does not show that a
    // request was sent.
    if (id < 1 || id > PLAYER_ID_MAX) return int32_t(id) - 1;
    if (!s) return 0;
    int slot = session_connection_slot(s);
    if (slot == -1) return 0;
    uint8_t bytes[PACKET_HEADER_SIZE];
    packet_header_write(PacketHeader{PACKET_REMOVE_PLAYER, 0, PLAYER_ID_HOST, id}, bytes);
    int sent = socket_send(slot, bytes, PACKET_HEADER_SIZE, nullptr);
    return sent > 0 ? int32_t(id) : sent;
}

int32_t session_remove_player(uint16_t id) { return session_remove_player(session_instance, id); }

int32_t session_send_message(NetSession* s, uint16_t source, uint16_t destination,
                             const RtString& text) {
    // A text of exactly 1024 bytes still fits, as its NUL goes into the payload's extra byte.
    if (!s || text.length < 0 || text.length > PACKET_PAYLOAD_MAX) return 0;
    // On the wire 0 is the host, but for this command it means everyone, so a text cannot be
    // addressed to the host through it.
    if (destination == 0) destination = PLAYER_ID_EVERY;
    int slot = session_connection_slot(s);
    if (slot == -1) return 0;
    Packet packet = packet_make(PACKET_TEXT, destination, source);
    packet.header.length = uint16_t(text.length);
    memcpy(packet.payload, text.text, size_t(text.length));
    packet.payload[text.length] = 0;
    return session_send_packet(slot, packet);
}

int32_t session_send_message(uint16_t source, uint16_t destination, const RtString& text) {
    return session_send_message(session_instance, source, destination, text);
}

RtString session_next_message(NetSession* s, uint16_t id) {
    RtString text;
    if (!s) return text;
    bool taken = false;
    Packet packet;
    mutex_lock(&s->mutex);
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id != id) continue;
        if (p->inbox.first) {
            // Copied whole so that the node can be freed at once and the string built after the
            // mutex is released.
            packet = p->inbox.first->packet;
            packet_list_remove(&p->inbox, p->inbox.first);
            taken = true;
        }
        // The search ends at the first record with this id even when its inbox is empty; a later
        // record with the same id is not tried.
        break;
    }
    mutex_unlock(&s->mutex);
    if (!taken) return text;
    // Reached only when a message was taken, so an empty inbox leaves the previous sender in
    // place. A message with an empty text does update it, although the returned string looks the
    // same.
    last_message_sender = packet.header.source;
    int length = packet.header.length <= PACKET_PAYLOAD_MAX ? packet.header.length : 0;
    const void* nul = memchr(packet.payload, 0, size_t(length));
    // A 5-byte payload of a, b, NUL, c, d is cut to length 2, and the bytes after the NUL are
    // dropped.
    if (nul) length = int(static_cast<const uint8_t*>(nul) - packet.payload);
    packet.payload[length] = 0;
    string_assign_text(&text, reinterpret_cast<const char*>(packet.payload));
    return text;
}

RtString session_next_message(uint16_t id) { return session_next_message(session_instance, id); }

int32_t session_last_sender() { return last_message_sender; }

int32_t session_next_departed(NetSession* s) {
    if (!s) return 0;
    int32_t id = 0;
    mutex_lock(&s->mutex);
    if (s->is_host && s->departed.last) {
        // Taken from the end: if 101 left and then 105, the first call gives 105 and the next 101.
        // A result of 0 means that nothing was queued or that this program is not the host.
        DepartedNode* node = s->departed.last;
        id = node->id;
        list_unlink(&s->departed, node);
        delete node;
    }
    mutex_unlock(&s->mutex);
    return id;
}

int32_t session_next_departed() { return session_next_departed(session_instance); }
