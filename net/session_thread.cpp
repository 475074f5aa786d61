// The session thread's passes: requests out, packets in, delivery, relaying and answers on the
// host, filing of the host's answers, and the close on its way out.
#include "net/session_thread.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "net/packet_reader.h"
#include "net/session.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "runtime/byte_order.h"
#include "system/threads.h"

std::atomic<int32_t> session_packet_wait_ms{5000};
std::atomic<int32_t> session_queue_full_ms{5000};

namespace {

constexpr int IDLE_WAIT_MS = 10;

enum class ReadResult {
    Packet,   // a whole packet is in the buffer
    Nothing,  // no whole packet was waiting (the bytes of one under way are kept)
    Closed,   // the peer closed or reset, or the stream broke inside a packet
    Error,    // another receive error before any byte of a packet
    Skipped,  // a packet longer than the format allows was read and dropped
};

}  // namespace

// One connection of the thread: its slot and the packets it has sent that are not yet handled,
// whether its own packets wait for room elsewhere, and whether others wait for room in its queue.
struct SessionPeer {
    int slot;
    PacketReader reader;
    bool held;        // its next packet waits for room at a receiver; nothing more is read from it
    bool full;        // senders are held back for its queue, since full_since
    uint32_t full_since;
    int32_t drained;  // bytes the system took from its queue since full_since
    bool registered;  // a player was registered on it, or it is the host's connection to itself
    uint32_t opened;  // tick at which it was accepted
    // What a client entry is sent in this pass, handed over at its end in one piece, and the
    // bytes the socket layer still held for it then. Sends on the connection to the host, which
    // the program's thread shares, go to the socket layer at once.
    std::unique_ptr<uint8_t[]> out;
    size_t out_size;
    size_t out_capacity;
    int32_t queued;
};

struct SessionThread {
    NetSession* s;
    SessionPeer host;  // the connection to the host
    SessionPeer* clients[SESSION_CLIENT_MAX];  // entries 0 to client_count - 1, each its own
    int client_count;
    SessionPeer* by_slot[SOCKET_SLOT_COUNT];  // the peer on each slot, or null
    NetAddress own_end;  // the connection to the host as a host's accepted end sees its peer
    Packet packet;
    bool activity;
};

namespace {

// Lock helpers: the thread takes and releases the session mutex around every shared access.
void lock(NetSession* s) { mutex_lock(&s->mutex); }
void unlock(NetSession* s) { mutex_unlock(&s->mutex); }

bool stop_requested(NetSession* s) {
    lock(s);
    bool stop = s->stop_request != 0;
    unlock(s);
    return stop;
}

void peer_reset(SessionPeer* p, int slot) {
    p->slot = slot;
    packet_reader_reset(&p->reader);
    p->held = false;
    p->full = false;
    p->full_since = 0;
    p->drained = 0;
    p->registered = false;
    p->opened = platform_clock_tick_ms();
    p->out.reset();
    p->out_size = 0;
    p->out_capacity = 0;
    p->queued = 0;
}

void peer_map(SessionThread* t, int slot, SessionPeer* p) {
    if (slot >= 0 && slot < SOCKET_SLOT_COUNT) t->by_slot[slot] = p;
}

SessionPeer* peer_on_slot(SessionThread* t, int slot) {
    return slot >= 0 && slot < SOCKET_SLOT_COUNT ? t->by_slot[slot] : nullptr;
}

// A packet whose rest does not come within the packet wait of its first byte, or an error in the
// middle, leaves the stream out of step: that counts as closed.
ReadResult receive_failed(SessionPeer* p, int got, uint32_t now) {
    if (got == 0) return ReadResult::Closed;
    bool unfinished = packet_reader_unfinished(&p->reader);
    if (got == -2) {
        if (unfinished && now - p->reader.started > uint32_t(session_packet_wait_ms.load())) {
            return ReadResult::Closed;
        }
        return ReadResult::Nothing;
    }
    return unfinished ? ReadResult::Closed : ReadResult::Error;
}

// One receive into the peer's reader: Packet when bytes came (whole packets or not).
ReadResult peer_receive(SessionPeer* p) {
    int room = 0;
    uint8_t* where = packet_reader_room(&p->reader, &room);
    int got = socket_receive(p->slot, where, room, 0);
    uint32_t now = platform_clock_tick_ms();
    if (got <= 0) return receive_failed(p, got, now);
    packet_reader_filled(&p->reader, got, now);
    return ReadResult::Packet;
}

// The next whole packet of a peer, from the bytes it holds or, when they do not make one, from
// what is waiting on its socket.
ReadResult peer_read(SessionPeer* p, Packet* out) {
    for (;;) {
        PacketStep step = packet_reader_next(&p->reader, out);
        if (step == PacketStep::Packet) return ReadResult::Packet;
        if (step == PacketStep::Skipped) return ReadResult::Skipped;
        ReadResult r = peer_receive(p);
        if (r != ReadResult::Packet) return r;
    }
}

// Whether the slot's queue can take more now. When it cannot, its peer counts as full: senders
// wait for it, and a peer that stays full without taking bytes is given up (flush_peers).
bool has_room(SessionThread* t, int slot) {
    if (slot == -1) return true;
    SessionPeer* peer = peer_on_slot(t, slot);
    int64_t queued = peer && peer != &t->host ? int64_t(peer->queued) + int64_t(peer->out_size)
                                              : socket_queued(slot);
    if (queued < SESSION_QUEUE_LIMIT) return true;
    if (peer && !peer->full) {
        peer->full = true;
        peer->full_since = platform_clock_tick_ms();
        peer->drained = 0;
    }
    return false;
}

// Room for n more bytes at the end of a client entry's block for the pass; where they go.
uint8_t* out_room(SessionPeer* p, size_t n) {
    if (p->out_size + n > p->out_capacity) {
        size_t capacity = std::max(p->out_capacity * 2, p->out_size + n + 65536);
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
        std::copy_n(p->out.get(), p->out_size, bigger.get());
        p->out = std::move(bigger);
        p->out_capacity = capacity;
    }
    uint8_t* at = p->out.get() + p->out_size;
    p->out_size += n;
    return at;
}

// A packet in wire form, built once for any number of receivers, each copy given its own
// destination at this place of the header.
constexpr int HEADER_DESTINATION_AT = 3;

struct WirePacket {
    uint8_t bytes[PACKET_SIZE_MAX];
    int32_t size;
};

// std::copy_n becomes the library's memmove; a memcpy of a bounded length is expanded inline into
// a string move that is several times slower for the short payloads most packets carry.
WirePacket wire_packet(const Packet& packet) {
    WirePacket w;
    int length = packet.header.length <= PACKET_PAYLOAD_MAX ? packet.header.length : 0;
    PacketHeader header = packet.header;
    header.length = uint16_t(length);
    packet_header_write(header, w.bytes);
    std::copy_n(packet.payload, length, w.bytes + PACKET_HEADER_SIZE);
    w.size = PACKET_HEADER_SIZE + length;
    return w;
}

// Queues a packet, with the given destination, for a slot whose receiver was found to have room
// (so nothing is refused); never waits, so the mutex may be held. A client entry's packets are
// copied straight into its block for the pass, which goes out at the end of the pass.
void queue_wire(SessionThread* t, int slot, const WirePacket& w, uint16_t destination) {
    if (slot == -1) return;
    SessionPeer* peer = peer_on_slot(t, slot);
    if (peer && peer != &t->host) {
        uint8_t* at = out_room(peer, size_t(w.size));
        std::copy_n(w.bytes, w.size, at);
        store_le16(at + HEADER_DESTINATION_AT, destination);
        return;
    }
    uint8_t bytes[PACKET_SIZE_MAX];
    std::copy_n(w.bytes, w.size, bytes);
    store_le16(bytes + HEADER_DESTINATION_AT, destination);
    socket_send_queued(slot, bytes, w.size, INT32_MAX);
}

void queue_packet(SessionThread* t, int slot, const Packet& packet) {
    queue_wire(t, slot, wire_packet(packet), packet.header.destination);
}

PlayerRecord* remote_with_id(NetSession* s, uint16_t id) {
    for (PlayerRecord* p = s->remote_players.first; p; p = p->next) {
        if (p->id == id) return p;
    }
    return nullptr;
}

PlayerRecord* local_with_id(NetSession* s, uint16_t id) {
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id == id) return p;
    }
    return nullptr;
}

// Every remote player matching, in list order, noted as departed on the host. Under the mutex.
template <typename Match>
void remove_remote_players(NetSession* s, Match match) {
    PlayerRecord* p = s->remote_players.first;
    while (p) {
        PlayerRecord* next = p->next;
        if (match(p)) {
            if (s->is_host) departed_list_append(&s->departed, p->id);
            player_list_remove(&s->remote_players, p);
        }
        p = next;
    }
}

// Step: the add-player requests of records still pending. The record is marked sent before the
// mutex is let go, so that a registration that gives up meanwhile frees nothing still in use.
// While the connection's queue has no room the records stay pending for a later pass.
void send_add_player_requests(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    for (;;) {
        PlayerRecord* p = s->local_players.first;
        while (p && p->id != PLAYER_ID_PENDING) p = p->next;
        if (!p || !has_room(t, t->host.slot)) break;
        t->activity = true;
        Packet& packet = t->packet;
        packet.header = PacketHeader{PACKET_ADD_PLAYER, ADD_PLAYER_PAYLOAD_SIZE, PLAYER_ID_HOST, 0};
        uint8_t* out = packet.payload;
        uint32_t slot = uint32_t(p->socket_slot);
        store_le32(out, slot);
        store_le16(out + 4, p->id);
        out[6] = p->hidden;
        out[7] = p->reserved;
        memset(out + 8, 0, PLAYER_NAME_SIZE);
        size_t name_length = strnlen(p->name, PLAYER_NAME_SIZE - 1);
        memcpy(out + 8, p->name, name_length);
        out[ADD_PLAYER_PAYLOAD_SIZE] = 0;
        p->id = PLAYER_ID_SENT;
        queue_packet(t, t->host.slot, packet);
    }
    unlock(s);
}

// Step: every packet waiting on the connection to the host. False when that connection closed.
bool read_connection(SessionThread* t) {
    NetSession* s = t->s;
    for (;;) {
        ReadResult r = peer_read(&t->host, &t->packet);
        if (r == ReadResult::Nothing || r == ReadResult::Error) return true;
        if (r == ReadResult::Closed) return false;
        t->activity = true;
        if (r == ReadResult::Skipped) continue;
        lock(s);
        packet_list_append(&s->received, t->packet);
        unlock(s);
    }
}

// A client connection closed or is given up: its players leave, its slot closes and the last
// entry moves into its place.
void drop_client(SessionThread* t, int index) {
    NetSession* s = t->s;
    int slot = t->clients[index]->slot;
    int last = t->client_count - 1;
    lock(s);
    remove_remote_players(s, [slot](const PlayerRecord* p) { return p->socket_slot == slot; });
    unlock(s);
    socket_close(slot);
    peer_map(t, slot, nullptr);
    delete t->clients[index];
    t->clients[index] = t->clients[last];
    t->clients[last] = nullptr;
    --t->client_count;
    t->activity = true;
}

int add_client(SessionThread* t, int slot) {
    if (t->client_count >= SESSION_CLIENT_MAX) return -1;
    SessionPeer* peer = new SessionPeer;
    peer_reset(peer, slot);
    peer_map(t, slot, peer);
    t->clients[t->client_count] = peer;
    return t->client_count++;
}

// Step: text messages for this program's players go into their inboxes. Under the mutex.
void deliver_messages(NetSession* s) {
    PacketNode* node = s->received.first;
    while (node) {
        PacketNode* next = node->next;
        const PacketHeader& h = node->packet.header;
        bool delivered = false;
        if (h.type == PACKET_TEXT) {
            for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
                if (p->id != h.destination) continue;
                packet_list_append(&p->inbox, node->packet);
                if (h.destination != PLAYER_ID_EVERY) {
                    delivered = true;
                    break;
                }
            }
        }
        if (delivered) packet_list_remove(&s->received, node);
        node = next;
    }
}

bool is_query(uint8_t type) {
    return type == PACKET_PLAYER_COUNT || type == PACKET_PLAYER_ID_AT ||
           type == PACKET_PLAYER_NAME || type == PACKET_SESSION_CHECK;
}

// Whether a packet read on client entry index is taken at all: an add-player request always,
// anything else only from a player registered on that connection.
bool client_may_send(SessionThread* t, int index, const PacketHeader& h) {
    if (h.type == PACKET_ADD_PLAYER) return true;
    int slot = t->clients[index]->slot;
    for (const PlayerRecord* p = t->s->remote_players.first; p; p = p->next) {
        if (p->id == h.source && p->socket_slot == slot) return true;
    }
    return false;
}

// Whether every connection that a packet from client entry index goes out on can take it now.
// Under the mutex.
bool receivers_have_room(SessionThread* t, int index, const PacketHeader& h) {
    NetSession* s = t->s;
    if (h.type == PACKET_TEXT) {
        if (h.destination == PLAYER_ID_EVERY) {
            bool room = true;
            for (const PlayerRecord* p = s->remote_players.first; p; p = p->next) {
                if (p->hidden || p->id == h.source) continue;
                if (!has_room(t, p->socket_slot)) room = false;
            }
            return room;
        }
        if (local_with_id(s, h.destination)) return true;
        const PlayerRecord* p = remote_with_id(s, h.destination);
        return !p || has_room(t, p->socket_slot);
    }
    if (h.destination != PLAYER_ID_HOST) return true;
    if (h.type == PACKET_ADD_PLAYER) return has_room(t, t->clients[index]->slot);
    if (is_query(h.type)) {
        const PlayerRecord* p = remote_with_id(s, h.source);
        return !p || has_room(t, p->socket_slot);
    }
    return true;
}

void answer_add_player(SessionThread* t, int index, const Packet& request) {
    NetSession* s = t->s;
    if (!s->joining_allowed) return;
    if (request.header.length < ADD_PLAYER_PAYLOAD_SIZE) return;
    // Ids are never reused within a session; once they run out, no more players are taken.
    if (s->next_player_id < 1 || s->next_player_id > PLAYER_ID_MAX) return;
    PlayerRecord* p = new PlayerRecord{};
    p->socket_slot = t->clients[index]->slot;
    p->hidden = request.payload[6] != 0 ? 1 : 0;
    p->reserved = 0;
    size_t name_length = strnlen(reinterpret_cast<const char*>(request.payload + 8),
                                 PLAYER_NAME_SIZE - 1);
    memcpy(p->name, request.payload + 8, name_length);
    p->name[name_length] = 0;
    p->id = s->next_player_id++;
    p->prev = s->remote_players.last;
    p->next = nullptr;
    if (s->remote_players.last) {
        s->remote_players.last->next = p;
    } else {
        s->remote_players.first = p;
    }
    s->remote_players.last = p;
    ++s->remote_players.count;
    t->clients[index]->registered = true;
    queue_packet(t, p->socket_slot, packet_make(PACKET_PLAYER_ID, p->id, PLAYER_ID_HOST));
}

void answer_query(SessionThread* t, const Packet& request) {
    NetSession* s = t->s;
    const PacketHeader& h = request.header;
    const PlayerRecord* requester = remote_with_id(s, h.source);
    if (!requester) return;
    Packet answer = packet_make(h.type, h.source, PLAYER_ID_HOST);
    uint16_t value = 0;
    switch (h.type) {
        case PACKET_PLAYER_COUNT:
            for (const PlayerRecord* p = s->remote_players.first; p; p = p->next) {
                if (!p->hidden && p->id >= 1 && p->id <= PLAYER_ID_MAX) ++value;
            }
            break;
        case PACKET_PLAYER_ID_AT: {
            if (h.length < 2) return;
            int index = packet_payload_u16(request);
            for (const PlayerRecord* p = s->remote_players.first; p; p = p->next) {
                if (p->hidden) continue;
                if (index-- == 0) {
                    value = p->id;
                    break;
                }
            }
            break;
        }
        case PACKET_PLAYER_NAME: {
            if (h.length < 2) return;
            const PlayerRecord* named = remote_with_id(s, packet_payload_u16(request));
            const char* name = named && named->name[0] ? named->name : "NO_DATA";
            size_t length = strnlen(name, PLAYER_NAME_SIZE - 1);
            memcpy(answer.payload, name, length);
            answer.payload[length] = 0;
            answer.header.length = uint16_t(length);
            queue_packet(t, requester->socket_slot, answer);
            return;
        }
        default:  // session check
            value = 1;
            break;
    }
    answer.header.length = 2;
    store_le16(answer.payload, value);
    answer.payload[2] = 0;
    queue_packet(t, requester->socket_slot, answer);
}

// One packet from client entry index that may be sent on: a text message goes into the inbox of
// this program's first player with its id, else out to its receivers; a packet for the host is
// answered. Anything else has nobody to handle it. Under the mutex.
void handle_client_packet(SessionThread* t, int index, const Packet& packet) {
    NetSession* s = t->s;
    const PacketHeader& h = packet.header;
    if (h.type == PACKET_TEXT) {
        if (h.destination == PLAYER_ID_EVERY) {
            WirePacket w = wire_packet(packet);
            for (const PlayerRecord* p = s->remote_players.first; p; p = p->next) {
                if (p->hidden || p->id == h.source) continue;
                queue_wire(t, p->socket_slot, w, p->id);
            }
        } else if (PlayerRecord* local = local_with_id(s, h.destination)) {
            packet_list_append(&local->inbox, packet);
        } else if (const PlayerRecord* p = remote_with_id(s, h.destination)) {
            queue_packet(t, p->socket_slot, packet);
        }
        return;
    }
    if (h.destination != PLAYER_ID_HOST) return;
    if (h.type == PACKET_ADD_PLAYER) {
        answer_add_player(t, index, packet);
    } else if (h.type == PACKET_REMOVE_PLAYER) {
        uint16_t id = h.source;
        remove_remote_players(s, [id](const PlayerRecord* p) { return p->id == id; });
    } else if (is_query(h.type)) {
        answer_query(t, packet);
    }
}

// The whole packets client entry index holds, in order, each sent on, answered or dropped at
// once. The first whose receivers have no room holds the entry: it keeps its packets, and nothing
// more is read from it, until a later pass finds room. Under the mutex.
void handle_client_packets(SessionThread* t, int index) {
    SessionPeer* peer = t->clients[index];
    PacketHeader h;
    for (;;) {
        PacketStep step = packet_reader_peek(&peer->reader, &h);
        if (step == PacketStep::More) break;
        if (step == PacketStep::Skipped) {
            t->activity = true;
            continue;
        }
        bool taken = client_may_send(t, index, h);
        // A held entry counts as no activity, so that the pass may wait for room.
        if (taken && !receivers_have_room(t, index, h)) {
            peer->held = true;
            return;
        }
        t->activity = true;
        packet_reader_next(&peer->reader, &t->packet);
        if (taken) handle_client_packet(t, index, t->packet);
    }
    if (peer->held) {
        // The wait for the rest of a packet under way counts from now, not from while it was held.
        peer->reader.started = platform_clock_tick_ms();
        peer->held = false;
    }
}

bool is_own_connection(SessionThread* t, const NetAddress& peer) {
    return t->own_end.port != 0 && peer.address == t->own_end.address &&
           peer.port == t->own_end.port;
}

// Step, host only: one new connection while joining is allowed and the table has room (while it
// is full, newcomers wait unanswered, as when joining is closed); then each client entry in
// order: the packets it holds, what is waiting on it, and the packets that made. A connection
// without a registered player is closed when it has had one for the packet wait.
void read_clients(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    unlock(s);
    if (allowed && t->client_count < SESSION_CLIENT_MAX) {
        NetAddress peer{0, 0};
        int slot = socket_tcp_accept(s->listen_slot, &peer);
        if (slot >= 0) {
            t->activity = true;
            // Each pass hands a client its bytes in one send already; waiting to join them with
            // the next pass's would only delay them.
            socket_set_no_delay(slot);
            int index = add_client(t, slot);
            t->clients[index]->registered = is_own_connection(t, peer);
        }
    }
    uint32_t wait = uint32_t(session_packet_wait_ms.load());
    for (int i = 0; i < t->client_count; ++i) {
        SessionPeer* peer = t->clients[i];
        // Whatever it sends, a connection that has registered no player within the wait goes.
        if (!peer->registered && platform_clock_tick_ms() - peer->opened > wait) {
            drop_client(t, i);
            continue;  // the entry moved here is read in the next pass
        }
        if (peer->held) {
            lock(s);
            handle_client_packets(t, i);
            unlock(s);
            if (peer->held) continue;
        }
        ReadResult r = peer_receive(peer);
        if (r == ReadResult::Closed) {
            drop_client(t, i);
            continue;  // the entry moved here is read in the next pass
        }
        if (r != ReadResult::Packet) continue;
        lock(s);
        handle_client_packets(t, i);
        unlock(s);
    }
}

// Step: answers and id assignments from the host go to the program's thread. Under the mutex.
void file_host_packets(NetSession* s) {
    PacketNode* node = s->received.first;
    while (node) {
        PacketNode* next = node->next;
        const PacketHeader& h = node->packet.header;
        if (h.source == PLAYER_ID_HOST) {
            if (h.type > 99) {
                packet_list_append(&s->replies, node->packet);
                packet_list_remove(&s->received, node);
            } else if (h.type == PACKET_PLAYER_ID) {
                // Only a real id is taken; anything else would put the record back in a state.
                if (h.destination >= 1 && h.destination <= PLAYER_ID_MAX) {
                    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
                        if (p->id != PLAYER_ID_SENT) continue;
                        p->id = h.destination;
                        break;
                    }
                }
                packet_list_remove(&s->received, node);
            }
        }
        node = next;
    }
}

// Queued bytes move on. A peer that senders wait for is given up like one that closed when it
// has not taken half a queue's worth within the limit; a peer that keeps reading, however
// slowly, gets everything. False when that is the connection to the host.
bool flush_peers(SessionThread* t) {
    int32_t limit = session_queue_full_ms.load();
    uint32_t now = platform_clock_tick_ms();
    auto given_up = [&](SessionPeer* p) {
        int64_t before;
        int after;
        if (p == &t->host) {
            before = socket_queued(p->slot);
            after = before > 0 ? socket_flush(p->slot) : 0;
        } else {
            before = int64_t(p->queued) + int64_t(p->out_size);
            after = before > 0 ? socket_send_now(p->slot, p->out.get(), int32_t(p->out_size)) : 0;
            p->out_size = 0;
            p->queued = after > 0 ? after : 0;
        }
        if (!p->full) return false;
        if (after >= 0) p->drained += int32_t(before - after);
        if (after == 0 || p->drained >= SESSION_QUEUE_LIMIT / 2) {
            p->full = false;
            return false;
        }
        return int32_t(now - p->full_since) > limit;
    };
    for (int i = 0; i < t->client_count; ++i) {
        if (given_up(t->clients[i])) drop_client(t, i--);
    }
    return t->host.slot == -1 || !given_up(&t->host);
}

// Waits, without spinning, until a socket of the session has something or the idle time is up.
// Held entries are not watched for reading (their packets wait for room, which writing shows),
// nor is the listening socket while the table is full.
void idle_wait(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    unlock(s);
    SocketWait waits[SESSION_CLIENT_MAX + 2];
    int count = 0;
    auto watch = [&](int slot, bool read) {
        if (slot == -1) return;
        waits[count++] = SocketWait{slot, uint8_t(read ? 1 : 0),
                                    uint8_t(socket_queued(slot) > 0 ? 1 : 0), 0, 0};
    };
    watch(t->host.slot, true);
    if (s->listen_slot != -1) watch(s->listen_slot, allowed && t->client_count < SESSION_CLIENT_MAX);
    for (int i = 0; i < t->client_count; ++i) watch(t->clients[i]->slot, !t->clients[i]->held);
    socket_wait(waits, count, IDLE_WAIT_MS);
}

void thread_end(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    for (int i = 0; i < t->client_count; ++i) {
        socket_close(t->clients[i]->slot);
        delete t->clients[i];
        t->clients[i] = nullptr;
    }
    t->client_count = 0;
    if (s->listen_slot != -1) {
        socket_close(s->listen_slot);
        s->listen_slot = -1;
    }
    if (s->connection_slot != -1) {
        socket_close(s->connection_slot);
        s->connection_slot = -1;
    }
    net_release();
    packet_list_clear(&s->received);
    s->stop_request = 1;
    s->joining_allowed = 1;
    s->next_player_id = PLAYER_ID_FIRST;
    s->query_player_id = 0;
    s->thread_running = 0;
    // Nothing of the session may be touched after this: a waiting close may free it at once.
    unlock(s);
}

// The rest of a pass: what came from the host goes to this program's inboxes and its thread.
void finish_pass(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    deliver_messages(s);
    file_host_packets(s);
    packet_list_clear(&s->received);
    unlock(s);
}

}  // namespace

SessionThread* session_thread_create(NetSession* s) {
    SessionThread* t = new SessionThread;
    t->s = s;
    for (SessionPeer*& p : t->by_slot) p = nullptr;
    lock(s);
    peer_reset(&t->host, s->connection_slot);
    unlock(s);
    peer_map(t, t->host.slot, &t->host);
    t->own_end = t->host.slot != -1 ? socket_local_address(t->host.slot) : NetAddress{0, 0};
    for (SessionPeer*& p : t->clients) p = nullptr;
    t->client_count = 0;
    t->activity = false;
    return t;
}

void session_thread_destroy(SessionThread* t) {
    for (int i = 0; i < t->client_count; ++i) delete t->clients[i];
    delete t;
}

int session_thread_add_client(SessionThread* t, int slot) { return add_client(t, slot); }

void session_thread_take_bytes(SessionThread* t, int index, const uint8_t* bytes, size_t count) {
    if (index >= t->client_count) return;
    SessionPeer* peer = index < 0 ? &t->host : t->clients[index];
    while (count > 0) {
        int room = 0;
        uint8_t* where = packet_reader_room(&peer->reader, &room);
        if (room == 0) return;  // a held entry takes no more, as its socket would not be read
        int n = count < size_t(room) ? int(count) : room;
        memcpy(where, bytes, size_t(n));
        packet_reader_filled(&peer->reader, n, platform_clock_tick_ms());
        bytes += n;
        count -= size_t(n);
        lock(t->s);
        if (index >= 0) {
            handle_client_packets(t, index);
        } else {
            PacketStep step;
            while ((step = packet_reader_next(&peer->reader, &t->packet)) != PacketStep::More) {
                if (step == PacketStep::Packet) packet_list_append(&t->s->received, t->packet);
            }
        }
        unlock(t->s);
    }
}

void session_thread_finish_pass(SessionThread* t) {
    finish_pass(t);
    flush_peers(t);
}

int session_thread_main(void* session) {
    NetSession* s = static_cast<NetSession*>(session);
    SessionThread* t = session_thread_create(s);
    // The starter has already set the running flag and cleared the stop request; clearing it
    // again here would lose a stop that came in before this thread got going.
    lock(s);
    s->thread_running = 1;
    unlock(s);
    for (;;) {
        t->activity = false;
        if (stop_requested(s)) break;
        send_add_player_requests(t);
        if (!read_connection(t)) break;
        if (s->listen_slot != -1) read_clients(t);
        finish_pass(t);
        if (!flush_peers(t)) break;
        if (!t->activity) idle_wait(t);
    }
    thread_end(t);
    session_thread_destroy(t);
    return 0;
}
