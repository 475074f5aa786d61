// The session thread's pass: the add-player requests of new local players, one wait for the
// session's sockets to have something (or room to send), every packet waiting on the connection to
// the host, and on the host new connections and one turn for each client connection, relaying and
// answering at once; then delivery and filing of what came from the host, the pushes of the
// backlogs, and the close on the thread's way out.
#include "net/session_thread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_backlog.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "runtime/byte_order.h"
#include "runtime/engine_assert.h"
#include "system/threads.h"

std::atomic<int32_t> session_packet_wait_ms{5000};

namespace {

// The longest a pass that found nothing to do waits for a socket before the next pass.
constexpr int IDLE_WAIT_MS = 10;

enum class ReadResult {
    Packet,   // a whole packet is in the buffer
    Nothing,  // no whole packet was waiting (the bytes of one under way are kept)
    Closed,   // the peer closed or reset, or the stream broke inside a packet
    Error,    // another receive error before any byte of a packet
    Skipped,  // a packet longer than the format allows was read and dropped
};

}  // namespace

// One connection of the thread: its slot, the packets it has sent that are not yet handled, and
// (for a client entry) its backlog. Sends on the connection to the host, which the program's
// thread shares, go to the socket layer's queue instead.
struct SessionPeer {
    int slot;
    PacketReader reader;
    Backlog backlog;
    bool own;              // the host's connection to itself
    int players;           // remote players registered on it
    uint32_t alone_since;  // tick since which it has had no player
    uint64_t run_seen;     // the run of packets that last counted it among its receivers
    bool readable;         // the pass's wait found something on it (or could not tell)
    bool writable;         // the pass's wait found room to send on it (or did not ask)
};

struct SessionThread {
    NetSession* s;
    SessionPeer host;  // the connection to the host
    SessionPeer* clients[SESSION_CLIENT_MAX];  // entries 0 to client_count - 1, each its own
    int client_count;
    SessionPeer* by_slot[SOCKET_SLOT_COUNT];  // the peer on each slot, or null
    NetAddress own_end;  // the connection to the host as a host's accepted end sees its peer
    Packet packet;
    uint32_t now;  // tick of the turn under way
    BacklogRoom room;  // the client entries' backlogs
    // The remote players by id, and the visible ones among them in list order, linked by id (0
    // ends), so that no packet costs a walk over players it does not concern: one connection
    // may hold every id there is.
    PlayerRecord* remote_by_id[PLAYER_ID_MAX + 1];
    uint16_t visible_next[PLAYER_ID_MAX + 1];
    uint16_t visible_prev[PLAYER_ID_MAX + 1];
    uint16_t visible_first;
    uint16_t visible_last;
    int visible_count;
    bool activity;
    bool listen_readable;  // the pass's wait found a newcomer waiting (or could not tell)
    // The run of broadcasts under way: where each packet begins among the held bytes, and the
    // receivers with their ids, each a client entry of its own.
    uint64_t run_number;
    int run_starts[PACKET_READER_BUFFER / PACKET_HEADER_SIZE];
    SessionPeer* run_peers[SESSION_CLIENT_MAX];
    uint16_t run_ids[SESSION_CLIENT_MAX];
    SocketWait waits[SESSION_CLIENT_MAX + 2];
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
    p->own = false;
    p->players = 0;
    p->alone_since = platform_clock_tick_ms();
    p->run_seen = 0;
    p->readable = true;
    p->writable = true;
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

// One receive of at most most bytes into the peer's reader: Packet when bytes came (whole
// packets or not). Where the pass's wait found nothing, nothing is received: that is judged as a
// receive that found nothing.
ReadResult peer_receive(SessionPeer* p, int most = PACKET_READER_BUFFER) {
    uint32_t now = platform_clock_tick_ms();
    if (!p->readable) return receive_failed(p, -2, now);
    int room = 0;
    uint8_t* where = packet_reader_room(&p->reader, &room);
    int got = socket_receive(p->slot, where, std::min(room, most), 0);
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

// A client entry that goes, with its backlog.
void peer_free(SessionThread* t, SessionPeer* p) {
    backlog_close(&t->room, &p->backlog);
    delete p;
}

// A packet in wire form, built once for any number of receivers, each copy given its own
// destination.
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

// Queues a packet, with the given destination, for a slot; never waits, so the mutex may be held.
// A client entry's copy goes into its backlog (nothing, once it is gone); on the connection to
// the host it joins the socket layer's queue.
void queue_wire(SessionThread* t, int slot, const WirePacket& w, uint16_t destination) {
    if (slot == -1) return;
    SessionPeer* peer = peer_on_slot(t, slot);
    if (peer && peer != &t->host) {
        backlog_put(&t->room, &peer->backlog, w.bytes, size_t(w.size), destination, t->now);
        return;
    }
    uint8_t bytes[PACKET_SIZE_MAX];
    std::copy_n(w.bytes, w.size, bytes);
    store_le16(bytes + PACKET_DESTINATION_AT, destination);
    socket_send_queued(slot, bytes, w.size, INT32_MAX);
}

void queue_packet(SessionThread* t, int slot, const Packet& packet) {
    queue_wire(t, slot, wire_packet(packet), packet.header.destination);
}

PlayerRecord* remote_with_id(SessionThread* t, uint16_t id) {
    return id <= PLAYER_ID_MAX ? t->remote_by_id[id] : nullptr;
}

// A remote player just given its id goes into the index, and at the end of the visible ones.
void remote_index_add(SessionThread* t, PlayerRecord* p) {
    QX_ASSERT(p->id >= 1 && p->id <= PLAYER_ID_MAX && !t->remote_by_id[p->id]);
    t->remote_by_id[p->id] = p;
    if (p->hidden) return;
    t->visible_next[p->id] = 0;
    t->visible_prev[p->id] = t->visible_last;
    if (t->visible_last) {
        t->visible_next[t->visible_last] = p->id;
    } else {
        t->visible_first = p->id;
    }
    t->visible_last = p->id;
    ++t->visible_count;
}

void remote_index_remove(SessionThread* t, const PlayerRecord* p) {
    t->remote_by_id[p->id] = nullptr;
    if (p->hidden) return;
    uint16_t prev = t->visible_prev[p->id], next = t->visible_next[p->id];
    if (prev) t->visible_next[prev] = next; else t->visible_first = next;
    if (next) t->visible_prev[next] = prev; else t->visible_last = prev;
    --t->visible_count;
}

PlayerRecord* local_with_id(NetSession* s, uint16_t id) {
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id == id) return p;
    }
    return nullptr;
}

// A remote player leaves, noted as departed on the host; a connection left without players
// starts its time without one. Under the mutex.
void remove_remote_player(SessionThread* t, PlayerRecord* p) {
    NetSession* s = t->s;
    if (s->is_host) departed_list_append(&s->departed, p->id);
    SessionPeer* peer = peer_on_slot(t, p->socket_slot);
    if (peer && --peer->players == 0) peer->alone_since = platform_clock_tick_ms();
    remote_index_remove(t, p);
    player_list_remove(&s->remote_players, p);
}

// Every remote player matching, in list order, leaves. Under the mutex.
template <typename Match>
void remove_remote_players(SessionThread* t, Match match) {
    PlayerRecord* p = t->s->remote_players.first;
    while (p) {
        PlayerRecord* next = p->next;
        if (match(p)) remove_remote_player(t, p);
        p = next;
    }
}

// Step: the add-player requests of records still pending. The record is marked sent before the
// mutex is let go, so that a registration that gives up meanwhile frees nothing still in use.
void send_add_player_requests(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id != PLAYER_ID_PENDING) continue;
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
    remove_remote_players(t, [slot](const PlayerRecord* p) { return p->socket_slot == slot; });
    unlock(s);
    socket_close(slot);
    peer_map(t, slot, nullptr);
    peer_free(t, t->clients[index]);
    t->clients[index] = t->clients[last];
    t->clients[last] = nullptr;
    --t->client_count;
    t->activity = true;
}

int add_client(SessionThread* t, int slot, bool own) {
    if (t->client_count >= SESSION_CLIENT_MAX) return -1;
    SessionPeer* peer = new (std::nothrow) SessionPeer;
    if (!peer) return -1;
    peer_reset(peer, slot);
    peer->own = own;
    if (!backlog_open(&t->room, &peer->backlog, slot, own)) {
        delete peer;
        return -1;
    }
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
    const PlayerRecord* p = remote_with_id(t, h.source);
    return p && p->socket_slot == t->clients[index]->slot;
}

void answer_add_player(SessionThread* t, int index, const Packet& request) {
    NetSession* s = t->s;
    if (!s->joining_allowed) return;
    if (request.header.length < ADD_PLAYER_PAYLOAD_SIZE) return;
    // Ids are never reused within a session; once they run out, no more players are taken.
    if (s->next_player_id < 1 || s->next_player_id > PLAYER_ID_MAX) return;
    SessionPeer* peer = t->clients[index];
    if (peer->backlog.gone) return;
    PlayerRecord* p = new (std::nothrow) PlayerRecord{};
    if (!p) return;
    p->socket_slot = peer->slot;
    p->hidden = request.payload[6] != 0 ? 1 : 0;
    p->reserved = 0;
    size_t name_length = strnlen(reinterpret_cast<const char*>(request.payload + 8),
                                 PLAYER_NAME_SIZE - 1);
    memcpy(p->name, request.payload + 8, name_length);
    p->name[name_length] = 0;
    p->id = s->next_player_id++;
    player_list_append(&s->remote_players, p);
    remote_index_add(t, p);
    ++peer->players;
    queue_packet(t, p->socket_slot, packet_make(PACKET_PLAYER_ID, p->id, PLAYER_ID_HOST));
    // A newcomer's answer goes out now rather than at the end of the pass.
    backlog_push(&t->room, &peer->backlog);
}

void answer_query(SessionThread* t, const Packet& request) {
    const PacketHeader& h = request.header;
    const PlayerRecord* requester = remote_with_id(t, h.source);
    if (!requester) return;
    Packet answer = packet_make(h.type, h.source, PLAYER_ID_HOST);
    uint16_t value = 0;
    switch (h.type) {
        case PACKET_PLAYER_COUNT:
            value = uint16_t(t->visible_count);
            break;
        case PACKET_PLAYER_ID_AT: {
            if (h.length < 2) return;
            int index = packet_payload_u16(request);
            if (index >= t->visible_count) break;
            uint16_t id = t->visible_first;
            while (index-- > 0) id = t->visible_next[id];
            value = id;
            break;
        }
        case PACKET_PLAYER_NAME: {
            if (h.length < 2) return;
            const PlayerRecord* named = remote_with_id(t, packet_payload_u16(request));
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
            for (uint16_t id = t->visible_first; id != 0; id = t->visible_next[id]) {
                if (id == h.source) continue;
                queue_wire(t, t->remote_by_id[id]->socket_slot, w, id);
            }
        } else if (PlayerRecord* local = local_with_id(s, h.destination)) {
            packet_list_append(&local->inbox, packet);
        } else if (const PlayerRecord* p = remote_with_id(t, h.destination)) {
            queue_packet(t, p->socket_slot, packet);
        }
        return;
    }
    if (h.destination != PLAYER_ID_HOST) return;
    if (h.type == PACKET_ADD_PLAYER) {
        answer_add_player(t, index, packet);
    } else if (h.type == PACKET_REMOVE_PLAYER) {
        if (PlayerRecord* p = remote_with_id(t, h.source)) remove_remote_player(t, p);
    } else if (is_query(h.type)) {
        answer_query(t, packet);
    }
}

// Relays, when the next packets client entry index holds are two or more text messages for
// everyone from one of its players, all of them at once: each receiver's copies in one, each
// with its destination, instead of packet by packet. Every backlog ends as it would packet by
// packet, so this is done only when that is plain: each receiver a client entry of its own (two
// players on one connection take their copies in turn), and the copies within the receiver's
// own bound, where no one's backlog decides another's. The stretches then begin in receiver
// order, with the relay count of the run's end instead of each packet's, which orders them
// alike. 0 when a run was relayed; otherwise the number of packets looked at, which are then
// taken one by one before a run is looked for again, so that no byte is looked at twice: a
// connection holding many packets that cannot go as a run (its packets dropped, say) would
// otherwise have all it holds looked over again for each packet taken. Under the mutex.
int relay_run(SessionThread* t, int index) {
    SessionPeer* peer = t->clients[index];
    int held = 0;
    uint8_t* bytes = packet_reader_held(&peer->reader, &held);
    int count = 0, size = 0;
    uint16_t source = 0;
    while (held - size >= PACKET_HEADER_SIZE) {
        PacketHeader h = packet_header_read(bytes + size);
        if (h.type != PACKET_TEXT || h.destination != PLAYER_ID_EVERY ||
            h.length > PACKET_PAYLOAD_MAX || held - size < PACKET_HEADER_SIZE + h.length) {
            break;
        }
        if (count > 0 && h.source != source) break;
        source = h.source;
        t->run_starts[count++] = size;
        size += PACKET_HEADER_SIZE + h.length;
    }
    const int declined = std::max(count, 1);
    if (count < 2) return declined;
    if (!client_may_send(t, index, PacketHeader{PACKET_TEXT, 0, PLAYER_ID_EVERY, source})) {
        return declined;
    }
    int receivers = 0;
    const uint64_t run = ++t->run_number;
    for (uint16_t id = t->visible_first; id != 0; id = t->visible_next[id]) {
        if (id == source) continue;
        SessionPeer* q = peer_on_slot(t, t->remote_by_id[id]->socket_slot);
        if (q && q->backlog.gone) continue;  // takes nothing either way
        if (!q || q == &t->host || q->run_seen == run || receivers == SESSION_CLIENT_MAX ||
            !backlog_fits_own(&q->backlog, size_t(size))) {
            return declined;
        }
        q->run_seen = run;
        t->run_peers[receivers] = q;
        t->run_ids[receivers++] = id;
    }
    t->activity = true;
    for (int k = 0; k < receivers; ++k) {
        SessionPeer* q = t->run_peers[k];
        for (int i = 0; i < count; ++i) {
            store_le16(bytes + t->run_starts[i] + PACKET_DESTINATION_AT, t->run_ids[k]);
        }
        backlog_put_run(&t->room, &q->backlog, bytes, size_t(size), t->now);
    }
    packet_reader_take(&peer->reader, size);
    return 0;
}

// The whole packets client entry index holds, in order, each sent on, answered or dropped at
// once. Under the mutex.
void handle_client_packets(SessionThread* t, int index) {
    SessionPeer* peer = t->clients[index];
    for (;;) {
        int singly = relay_run(t, index);
        if (singly == 0) continue;
        for (; singly > 0; --singly) {
            PacketStep step = packet_reader_next(&peer->reader, &t->packet);
            if (step == PacketStep::More) return;
            t->activity = true;
            if (step == PacketStep::Packet && client_may_send(t, index, t->packet.header)) {
                handle_client_packet(t, index, t->packet);
            }
        }
    }
}

bool is_own_connection(SessionThread* t, const NetAddress& peer) {
    return t->own_end.port != 0 && peer.address == t->own_end.address &&
           peer.port == t->own_end.port;
}

bool read_client(SessionThread* t, int index, int most);

// Every pending connection while joining is allowed and the table has room (while it is full,
// newcomers wait unanswered, as when joining is closed). Each is read at once: a newcomer's
// request is usually there as soon as its connection is.
void accept_clients(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    unlock(s);
    while (allowed && t->client_count < SESSION_CLIENT_MAX) {
        NetAddress peer{0, 0};
        int slot = socket_tcp_accept(s->listen_slot, &peer);
        if (slot < 0) break;
        t->activity = true;
        // Each pass hands a client its bytes in one send already; waiting to join them with
        // the next pass's would only delay them.
        socket_set_no_delay(slot);
        int index = add_client(t, slot, is_own_connection(t, peer));
        if (index < 0) {
            socket_close(slot);
            break;
        }
        read_client(t, index, PACKET_READER_BUFFER);
    }
}

// The most bytes each client entry's turn may read in a pass: the pass's relay budget shared out
// over the entries and the copies each packet may make (one for each visible player), so that a
// pass stays short however much the clients send. Only this thread changes the players.
int turn_bytes(SessionThread* t) {
    int64_t receivers = std::max(1, t->visible_count);
    int64_t share = SESSION_PASS_RELAY_BYTES / (std::max(1, t->client_count) * receivers);
    return int(std::clamp<int64_t>(share, SESSION_TURN_MIN_BYTES, PACKET_READER_BUFFER));
}

// One turn of client entry index: one receive of what is waiting on it, at most most bytes, and
// the packets that made. A connection without a registered player is closed when it has been
// without one for the packet wait. False when the entry was dropped (the last one has moved into
// its place).
bool read_client(SessionThread* t, int index, int most) {
    SessionPeer* peer = t->clients[index];
    t->now = platform_clock_tick_ms();
    if (peer->backlog.gone) return true;
    // Whatever it sends, a connection without a player for the wait goes.
    if (!peer->own && peer->players == 0 &&
        t->now - peer->alone_since > uint32_t(session_packet_wait_ms.load())) {
        drop_client(t, index);
        return false;
    }
    ReadResult r = peer_receive(peer, most);
    if (r == ReadResult::Closed) {
        drop_client(t, index);
        return false;
    }
    if (r != ReadResult::Packet) return true;
    lock(t->s);
    handle_client_packets(t, index);
    unlock(t->s);
    return true;
}

// Step, host only: new connections, then one turn for each client entry in order, up to its share
// of the pass, whatever it sends: bytes the host drops cost a turn as much as bytes it relays, so
// no connection's input can hold a pass, and one with more waiting has its next turn in the next
// pass, which follows at once.
void read_clients(SessionThread* t) {
    if (t->listen_readable) accept_clients(t);
    const int most = turn_bytes(t);
    for (int i = 0; i < t->client_count; ++i) {
        // An entry that moves into a freed place is read in the next pass.
        read_client(t, i, most);
    }
}

// The pass's one wait: until a socket of the session has something to read, a backlog has room to
// move on, or ms are up (0: only a look). The listening socket is asked only while newcomers can
// be taken. When the system cannot tell, every socket counts as ready.
void wait_ready(SessionThread* t, int32_t ms) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    int listen_slot = s->listen_slot;
    unlock(s);
    int count = 0;
    auto ask = [&](int slot, bool read, bool write) {
        t->waits[count++] = SocketWait{slot, uint8_t(read ? 1 : 0), uint8_t(write ? 1 : 0), 0, 0};
    };
    ask(t->host.slot, true, socket_queued(t->host.slot) > 0);
    ask(listen_slot, allowed && t->client_count < SESSION_CLIENT_MAX, false);
    for (int i = 0; i < t->client_count; ++i) {
        ask(t->clients[i]->slot, true, t->clients[i]->backlog.size > 0);
    }
    const bool told = socket_wait(t->waits, count, ms) >= 0;
    auto ready = [told](const SocketWait& w, bool write) {
        return !told || (write ? !w.write || w.writable : w.readable);
    };
    t->host.readable = ready(t->waits[0], false);
    t->listen_readable = listen_slot != -1 && ready(t->waits[1], false);
    for (int i = 0; i < t->client_count; ++i) {
        t->clients[i]->readable = ready(t->waits[i + 2], false);
        t->clients[i]->writable = ready(t->waits[i + 2], true);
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

// Every backlog the system has room for goes to it as far as it takes it, and what is queued on
// the connection to the host moves on. A receiver that is gone, or whose oldest waiting byte has
// waited past the limit, is closed and its players depart.
void flush_peers(SessionThread* t) {
    if (t->host.slot != -1 && socket_queued(t->host.slot) > 0) socket_flush(t->host.slot);
    uint32_t now = platform_clock_tick_ms();
    for (int i = 0; i < t->client_count; ++i) {
        SessionPeer* p = t->clients[i];
        if (p->writable) backlog_push(&t->room, &p->backlog);
        if (p->backlog.gone || backlog_too_old(&p->backlog, now)) drop_client(t, i--);
    }
}

void thread_end(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    for (int i = 0; i < t->client_count; ++i) {
        socket_close(t->clients[i]->slot);
        peer_free(t, t->clients[i]);
        t->clients[i] = nullptr;
    }
    t->client_count = 0;
    packet_list_clear(&s->received);
    session_end_locked(s);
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
    SessionThread* t = new (std::nothrow) SessionThread;
    if (!t) return nullptr;
    t->s = s;
    for (SessionPeer*& p : t->by_slot) p = nullptr;
    lock(s);
    peer_reset(&t->host, s->connection_slot);
    unlock(s);
    t->host.backlog = Backlog{};  // never used: sends to the host go to the socket layer's queue
    peer_map(t, t->host.slot, &t->host);
    t->own_end = t->host.slot != -1 ? socket_local_address(t->host.slot) : NetAddress{0, 0};
    for (SessionPeer*& p : t->clients) p = nullptr;
    t->client_count = 0;
    t->now = platform_clock_tick_ms();
    backlog_room_init(&t->room);
    for (PlayerRecord*& p : t->remote_by_id) p = nullptr;
    t->visible_first = t->visible_last = 0;
    t->visible_count = 0;
    t->activity = false;
    t->listen_readable = true;
    t->run_number = 0;
    return t;
}

void session_thread_destroy(SessionThread* t) {
    if (!t) return;
    for (int i = 0; i < t->client_count; ++i) peer_free(t, t->clients[i]);
    delete t;
}

int session_thread_add_client(SessionThread* t, int slot) { return add_client(t, slot, false); }

int session_thread_client_count(const SessionThread* t) { return t->client_count; }

int session_thread_backlog(const SessionThread* t, int index) {
    if (index < 0 || index >= t->client_count) return -1;
    const Backlog& b = t->clients[index]->backlog;
    return b.gone ? -1 : int(b.size);
}

void session_thread_take_bytes(SessionThread* t, int index, const uint8_t* bytes, size_t count) {
    if (index >= t->client_count) return;
    SessionPeer* peer = index < 0 ? &t->host : t->clients[index];
    t->now = platform_clock_tick_ms();
    while (count > 0) {
        int room = 0;
        uint8_t* where = packet_reader_room(&peer->reader, &room);
        QX_ASSERT(room > 0);  // every whole packet is taken as soon as it is there
        int n = count < size_t(room) ? int(count) : room;
        memcpy(where, bytes, size_t(n));
        packet_reader_filled(&peer->reader, n, t->now);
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
    // A pass after one that did something only looks; after one that did nothing it waits.
    bool busy = true;
    while (t) {
        t->activity = false;
        t->now = platform_clock_tick_ms();
        if (stop_requested(s)) break;
        send_add_player_requests(t);
        wait_ready(t, busy || t->activity ? 0 : IDLE_WAIT_MS);
        if (!read_connection(t)) break;
        if (s->listen_slot != -1) read_clients(t);
        finish_pass(t);
        flush_peers(t);
        busy = t->activity;
    }
    if (t) {
        thread_end(t);
    } else {
        lock(s);
        session_end_locked(s);
        unlock(s);
    }
    session_thread_destroy(t);
    return 0;
}
