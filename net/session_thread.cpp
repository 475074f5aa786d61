// The session thread's passes: requests out, packets in, delivery, relaying and answers on the
// host, filing of the host's answers, and the close on its way out.
#include "net/session_thread.h"

#include <cstring>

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

// One connection of the thread: its slot, the packet it is receiving, and whether (and since
// when) its outgoing queue has had no room.
struct SessionPeer {
    int slot;
    PacketReader reader;
    bool full;
    uint32_t full_since;
};

struct SessionThread {
    NetSession* s;
    SessionPeer host;  // the connection to the host
    SessionPeer* clients[SESSION_CLIENT_MAX];  // entries 0 to client_count - 1, each its own
    int client_count;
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
    p->full = false;
    p->full_since = 0;
}

// The next whole packet of a peer, from the bytes it holds or, when they do not make one, from
// what is waiting on its socket. A packet whose rest does not come within the packet wait of its
// first byte, or an error in the middle, leaves the stream out of step: that counts as closed.
ReadResult peer_read(SessionPeer* p, Packet* out) {
    for (;;) {
        PacketStep step = packet_reader_next(&p->reader, out);
        if (step == PacketStep::Packet) return ReadResult::Packet;
        if (step == PacketStep::Skipped) return ReadResult::Skipped;
        int room = 0;
        uint8_t* where = packet_reader_room(&p->reader, &room);
        int got = socket_receive(p->slot, where, room, 0);
        uint32_t now = platform_clock_tick_ms();
        if (got > 0) {
            packet_reader_filled(&p->reader, got, now);
            continue;
        }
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
}

SessionPeer* peer_on_slot(SessionThread* t, int slot) {
    if (slot == -1) return nullptr;
    if (t->host.slot == slot) return &t->host;
    for (int i = 0; i < t->client_count; ++i) {
        if (t->clients[i]->slot == slot) return t->clients[i];
    }
    return nullptr;
}

// Queues a packet for a slot without waiting (so the mutex may be held); a packet the slot's queue
// has no room for is lost, and the peer counts as full from then until its queue takes bytes.
void queue_packet(SessionThread* t, int slot, const Packet& packet) {
    int length = packet.header.length;
    if (length > PACKET_PAYLOAD_MAX || slot == -1) return;
    uint8_t bytes[PACKET_SIZE_MAX];
    packet_header_write(packet.header, bytes);
    memcpy(bytes + PACKET_HEADER_SIZE, packet.payload, size_t(length));
    int queued = socket_send_queued(slot, bytes, PACKET_HEADER_SIZE + length, SESSION_QUEUE_LIMIT);
    SessionPeer* peer = peer_on_slot(t, slot);
    if (!peer) return;
    if (queued > 0) {
        peer->full = false;
    } else if (queued == 0 && !peer->full) {
        peer->full = true;
        peer->full_since = platform_clock_tick_ms();
    }
}

PlayerRecord* remote_with_id(NetSession* s, uint16_t id) {
    for (PlayerRecord* p = s->remote_players.first; p; p = p->next) {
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
void send_add_player_requests(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    for (;;) {
        PlayerRecord* p = s->local_players.first;
        while (p && p->id != PLAYER_ID_PENDING) p = p->next;
        if (!p) break;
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

// A client connection closed: its players leave, its slot closes and the last entry moves into
// its place. Add-player requests of this pass still carry entry indices, so they follow the move.
void drop_client(SessionThread* t, int index) {
    NetSession* s = t->s;
    int slot = t->clients[index]->slot;
    int last = t->client_count - 1;
    lock(s);
    remove_remote_players(s, [slot](const PlayerRecord* p) { return p->socket_slot == slot; });
    PacketNode* node = s->received.first;
    while (node) {
        PacketNode* next = node->next;
        if (node->from_client && node->packet.header.type == PACKET_ADD_PLAYER) {
            if (node->packet.header.source == index) {
                packet_list_remove(&s->received, node);
            } else if (node->packet.header.source == last) {
                node->packet.header.source = uint16_t(index);
            }
        }
        node = next;
    }
    unlock(s);
    socket_close(slot);
    delete t->clients[index];
    t->clients[index] = t->clients[last];
    t->clients[last] = nullptr;
    --t->client_count;
    t->activity = true;
}

// A packet read on client entry index goes to the received list: an add-player request with the
// entry's index as its source, anything else only from a player registered on that connection.
void file_client_packet(SessionThread* t, int index, Packet& packet) {
    NetSession* s = t->s;
    int slot = t->clients[index]->slot;
    if (packet.header.type == PACKET_ADD_PLAYER) {
        packet.header.source = uint16_t(index);
    } else {
        const PlayerRecord* sender = nullptr;
        for (const PlayerRecord* p = s->remote_players.first; p && !sender; p = p->next) {
            if (p->id == packet.header.source && p->socket_slot == slot) sender = p;
        }
        if (!sender) return;
    }
    lock(s);
    packet_list_append(&s->received, packet)->from_client = 1;
    unlock(s);
    t->activity = true;
}

int add_client(SessionThread* t, int slot) {
    if (t->client_count >= SESSION_CLIENT_MAX) return -1;
    SessionPeer* peer = new SessionPeer;
    peer_reset(peer, slot);
    t->clients[t->client_count] = peer;
    return t->client_count++;
}

// Step, host only: one new connection when joining is allowed, then one packet from each client.
void read_clients(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    unlock(s);
    if (allowed) {
        int slot = socket_tcp_accept(s->listen_slot, nullptr);
        if (slot >= 0) {
            t->activity = true;
            // A full table: the caller sees its connection close.
            if (add_client(t, slot) < 0) socket_close(slot);
        }
    }
    for (int i = 0; i < t->client_count; ++i) {
        ReadResult r = peer_read(t->clients[i], &t->packet);
        if (r == ReadResult::Closed) {
            drop_client(t, i);
            continue;
        }
        if (r == ReadResult::Skipped) t->activity = true;
        if (r == ReadResult::Packet) file_client_packet(t, i, t->packet);
    }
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

void answer_add_player(SessionThread* t, const Packet& request) {
    NetSession* s = t->s;
    if (!s->joining_allowed) return;
    int index = request.header.source;
    if (index >= t->client_count) return;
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

// Step, host only: relay what the clients sent and answer what was addressed to the host. Packets
// read on the host's own connection came from here already and are not handled again. Under the
// mutex, let go around each send.
void relay_and_answer(SessionThread* t) {
    NetSession* s = t->s;
    if (s->received.first) t->activity = true;
    PacketNode* node = s->received.first;
    while (node) {
        PacketNode* next = node->next;
        if (!node->from_client) {
            node = next;
            continue;
        }
        const Packet& packet = node->packet;
        const PacketHeader& h = packet.header;
        bool handled = true;
        if (h.type == PACKET_TEXT) {
            if (h.destination == PLAYER_ID_EVERY) {
                Packet copy = packet;
                for (const PlayerRecord* p = s->remote_players.first; p; p = p->next) {
                    if (p->hidden || p->id == h.source) continue;
                    copy.header.destination = p->id;
                    queue_packet(t, p->socket_slot, copy);
                }
            } else if (const PlayerRecord* p = remote_with_id(s, h.destination)) {
                queue_packet(t, p->socket_slot, packet);
            }
        } else if (h.destination == PLAYER_ID_HOST) {
            switch (h.type) {
                case PACKET_ADD_PLAYER:
                    answer_add_player(t, packet);
                    break;
                case PACKET_REMOVE_PLAYER: {
                    uint16_t id = h.source;
                    remove_remote_players(s, [id](const PlayerRecord* p) { return p->id == id; });
                    break;
                }
                case PACKET_PLAYER_COUNT:
                case PACKET_PLAYER_ID_AT:
                case PACKET_PLAYER_NAME:
                case PACKET_SESSION_CHECK:
                    answer_query(t, packet);
                    break;
                default:
                    handled = false;
                    break;
            }
        } else {
            handled = false;
        }
        if (handled) packet_list_remove(&s->received, node);
        node = next;
    }
}

// Step: answers and id assignments from the host go to the program's thread. Under the mutex.
void file_host_packets(NetSession* s) {
    PacketNode* node = s->received.first;
    while (node) {
        PacketNode* next = node->next;
        const PacketHeader& h = node->packet.header;
        if (!node->from_client && h.source == PLAYER_ID_HOST) {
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

// Queued bytes move on; a peer whose queue has had no room for longer than the limit is given
// up like one that closed. False when that is the connection to the host.
bool flush_peers(SessionThread* t) {
    int32_t limit = session_queue_full_ms.load();
    auto stalled = [&](SessionPeer* p) {
        if (socket_queued(p->slot) > 0 && socket_flush(p->slot) == 0) p->full = false;
        return p->full && int32_t(platform_clock_tick_ms() - p->full_since) > limit;
    };
    for (int i = 0; i < t->client_count; ++i) {
        if (stalled(t->clients[i])) drop_client(t, i--);
    }
    return t->host.slot == -1 || !stalled(&t->host);
}

// Waits, without spinning, until a socket of the session has something or the idle time is up.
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
    if (s->listen_slot != -1) watch(s->listen_slot, allowed);
    for (int i = 0; i < t->client_count; ++i) watch(t->clients[i]->slot, true);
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

// Steps 5 to 9 of a pass: delivery, relaying and answers on the host, filing.
void finish_pass(SessionThread* t) {
    NetSession* s = t->s;
    lock(s);
    deliver_messages(s);
    if (s->listen_slot != -1) relay_and_answer(t);
    file_host_packets(s);
    packet_list_clear(&s->received);
    unlock(s);
}

}  // namespace

SessionThread* session_thread_create(NetSession* s) {
    SessionThread* t = new SessionThread;
    t->s = s;
    lock(s);
    peer_reset(&t->host, s->connection_slot);
    unlock(s);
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
        int n = count < size_t(room) ? int(count) : room;
        memcpy(where, bytes, size_t(n));
        packet_reader_filled(&peer->reader, n, platform_clock_tick_ms());
        bytes += n;
        count -= size_t(n);
        for (;;) {
            PacketStep step = packet_reader_next(&peer->reader, &t->packet);
            if (step == PacketStep::More) break;
            if (step != PacketStep::Packet) continue;
            if (index >= 0) {
                file_client_packet(t, index, t->packet);
            } else {
                lock(t->s);
                packet_list_append(&t->s->received, t->packet);
                unlock(t->s);
            }
        }
    }
}

void session_thread_finish_pass(SessionThread* t) { finish_pass(t); }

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
