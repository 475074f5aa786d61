// The session thread's passes: requests out, packets in, delivery, relaying and answers on the
// host, filing of the host's answers, and the close on its way out.
#include "net/session_thread.h"

#include <cstring>

#include "net/session.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "system/threads.h"

std::atomic<int32_t> session_packet_wait_ms{5000};

namespace {

constexpr int IDLE_SLEEP_MS = 10;
constexpr int PAYLOAD_WAIT_SLEEP_MS = 1;

enum class ReadResult {
    Packet,   // a whole packet is in the buffer
    Nothing,  // no byte of a header was waiting
    Closed,   // the peer closed or reset, or the stream broke inside a packet
    Error,    // another receive error before any byte of a packet
    Skipped,  // a packet longer than the format allows was read and dropped
};

struct ThreadState {
    NetSession* s;
    int clients[SESSION_CLIENT_MAX];
    int client_count;
    Packet connection_packet;
    Packet client_packet;
    bool activity;
};

// Lock helpers: the thread takes and releases the session mutex around every shared access.
void lock(NetSession* s) { mutex_lock(&s->mutex); }
void unlock(NetSession* s) { mutex_unlock(&s->mutex); }

bool stop_requested(NetSession* s) {
    lock(s);
    bool stop = s->stop_request != 0;
    unlock(s);
    return stop;
}

// Reads exactly n bytes of a packet that has begun. The rest must come within the packet wait of
// its first byte; a peer that stops half-way, or an error in the middle, leaves the stream out of
// step, so the connection counts as closed.
ReadResult read_rest(NetSession* s, int slot, uint8_t* buffer, int n, uint32_t started) {
    int done = 0;
    while (done < n) {
        int got = socket_receive(slot, buffer + done, n - done, 0);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got != -2) return ReadResult::Closed;
        uint32_t waited = platform_clock_tick_ms() - started;
        if (waited > uint32_t(session_packet_wait_ms.load()) || stop_requested(s)) {
            return ReadResult::Closed;
        }
        thread_sleep(PAYLOAD_WAIT_SLEEP_MS);
    }
    return ReadResult::Packet;
}

// One whole packet from the slot into out, its payload followed by a NUL.
ReadResult read_packet(NetSession* s, int slot, Packet* out) {
    uint8_t header[PACKET_HEADER_SIZE];
    int got = socket_receive(slot, header, PACKET_HEADER_SIZE, 0);
    if (got == -2) return ReadResult::Nothing;
    if (got == 0) return ReadResult::Closed;
    if (got < 0) return ReadResult::Error;
    uint32_t started = platform_clock_tick_ms();
    if (got < PACKET_HEADER_SIZE) {
        ReadResult rest = read_rest(s, slot, header + got, PACKET_HEADER_SIZE - got, started);
        if (rest != ReadResult::Packet) return rest;
    }
    out->header = packet_header_read(header);
    int length = out->header.length;
    if (length > PACKET_PAYLOAD_MAX) {
        // Outside the format: read past it so that the next header is found where it begins.
        uint8_t scratch[PACKET_PAYLOAD_MAX];
        while (length > 0) {
            int part = length < PACKET_PAYLOAD_MAX ? length : PACKET_PAYLOAD_MAX;
            ReadResult rest = read_rest(s, slot, scratch, part, started);
            if (rest != ReadResult::Packet) return rest;
            length -= part;
        }
        return ReadResult::Skipped;
    }
    if (length > 0) {
        ReadResult rest = read_rest(s, slot, out->payload, length, started);
        if (rest != ReadResult::Packet) return rest;
    }
    out->payload[length] = 0;
    return ReadResult::Packet;
}

// Sends with the mutex released, as every send of the thread does.
void send_unlocked(NetSession* s, int slot, const Packet& packet) {
    unlock(s);
    session_send_packet(slot, packet);
    lock(s);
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
void send_add_player_requests(ThreadState* t) {
    NetSession* s = t->s;
    lock(s);
    for (;;) {
        PlayerRecord* p = s->local_players.first;
        while (p && p->id != PLAYER_ID_PENDING) p = p->next;
        if (!p) break;
        t->activity = true;
        Packet& packet = t->connection_packet;
        packet.header = PacketHeader{PACKET_ADD_PLAYER, ADD_PLAYER_PAYLOAD_SIZE, PLAYER_ID_HOST, 0};
        uint8_t* out = packet.payload;
        uint32_t slot = uint32_t(p->socket_slot);
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(slot >> (8 * i));
        out[4] = uint8_t(p->id);
        out[5] = uint8_t(p->id >> 8);
        out[6] = p->hidden;
        out[7] = p->reserved;
        memset(out + 8, 0, PLAYER_NAME_SIZE);
        size_t name_length = strnlen(p->name, PLAYER_NAME_SIZE - 1);
        memcpy(out + 8, p->name, name_length);
        out[ADD_PLAYER_PAYLOAD_SIZE] = 0;
        p->id = PLAYER_ID_SENT;
        send_unlocked(s, s->connection_slot, packet);
    }
    unlock(s);
}

// Step: every packet waiting on the connection to the host. False when that connection closed.
bool read_connection(ThreadState* t) {
    NetSession* s = t->s;
    for (;;) {
        ReadResult r = read_packet(s, s->connection_slot, &t->connection_packet);
        if (r == ReadResult::Nothing || r == ReadResult::Error) return true;
        if (r == ReadResult::Closed) return false;
        t->activity = true;
        if (r == ReadResult::Skipped) continue;
        lock(s);
        packet_list_append(&s->received, t->connection_packet);
        unlock(s);
    }
}

// A client connection closed: its players leave, its slot closes and the last entry moves into
// its place. Add-player requests of this pass still carry entry indices, so they follow the move.
void drop_client(ThreadState* t, int index) {
    NetSession* s = t->s;
    int slot = t->clients[index];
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
    t->clients[index] = t->clients[last];
    t->clients[last] = -1;
    --t->client_count;
    t->activity = true;
}

// Step, host only: one new connection when joining is allowed, then one packet from each client.
void read_clients(ThreadState* t) {
    NetSession* s = t->s;
    lock(s);
    bool allowed = s->joining_allowed != 0;
    unlock(s);
    if (allowed) {
        int slot = socket_tcp_accept(s->listen_slot, nullptr);
        if (slot >= 0) {
            t->activity = true;
            if (t->client_count < SESSION_CLIENT_MAX) {
                t->clients[t->client_count++] = slot;
            } else {
                socket_close(slot);  // the table is full: the caller sees its connection close
            }
        }
    }
    for (int i = 0; i < t->client_count; ++i) {
        int slot = t->clients[i];
        ReadResult r = read_packet(s, slot, &t->client_packet);
        if (r == ReadResult::Closed) {
            drop_client(t, i);
            continue;
        }
        if (r == ReadResult::Skipped) t->activity = true;
        if (r != ReadResult::Packet) continue;
        Packet& packet = t->client_packet;
        if (packet.header.type == PACKET_ADD_PLAYER) {
            packet.header.source = uint16_t(i);
        } else {
            // Only a player registered on this very connection may speak.
            const PlayerRecord* sender = nullptr;
            for (const PlayerRecord* p = s->remote_players.first; p && !sender; p = p->next) {
                if (p->id == packet.header.source && p->socket_slot == slot) sender = p;
            }
            if (!sender) continue;
        }
        lock(s);
        packet_list_append(&s->received, packet)->from_client = 1;
        unlock(s);
        t->activity = true;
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

void answer_add_player(ThreadState* t, const Packet& request) {
    NetSession* s = t->s;
    if (!s->joining_allowed) return;
    int index = request.header.source;
    if (index >= t->client_count || t->clients[index] == -1) return;
    if (request.header.length < ADD_PLAYER_PAYLOAD_SIZE) return;
    // Ids are never reused within a session; once they run out, no more players are taken.
    if (s->next_player_id < 1 || s->next_player_id > PLAYER_ID_MAX) return;
    PlayerRecord* p = new PlayerRecord{};
    p->socket_slot = t->clients[index];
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
    send_unlocked(s, p->socket_slot, packet_make(PACKET_PLAYER_ID, p->id, PLAYER_ID_HOST));
}

void answer_query(NetSession* s, const Packet& request) {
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
            send_unlocked(s, requester->socket_slot, answer);
            return;
        }
        default:  // session check
            value = 1;
            break;
    }
    answer.header.length = 2;
    answer.payload[0] = uint8_t(value);
    answer.payload[1] = uint8_t(value >> 8);
    answer.payload[2] = 0;
    send_unlocked(s, requester->socket_slot, answer);
}

// Step, host only: relay what the clients sent and answer what was addressed to the host. Packets
// read on the host's own connection came from here already and are not handled again. Under the
// mutex, let go around each send.
void relay_and_answer(ThreadState* t) {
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
                    send_unlocked(s, p->socket_slot, copy);
                }
            } else if (const PlayerRecord* p = remote_with_id(s, h.destination)) {
                send_unlocked(s, p->socket_slot, packet);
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
                    answer_query(s, packet);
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

void thread_end(ThreadState* t) {
    NetSession* s = t->s;
    lock(s);
    for (int i = 0; i < SESSION_CLIENT_MAX; ++i) {
        if (t->clients[i] == -1) continue;
        socket_close(t->clients[i]);
        t->clients[i] = -1;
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

}  // namespace

int session_thread_main(void* session) {
    ThreadState* t = new ThreadState;
    t->s = static_cast<NetSession*>(session);
    NetSession* s = t->s;
    for (int& slot : t->clients) slot = -1;
    t->client_count = 0;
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
        lock(s);
        deliver_messages(s);
        if (s->listen_slot != -1) relay_and_answer(t);
        file_host_packets(s);
        packet_list_clear(&s->received);
        unlock(s);
        if (!t->activity) thread_sleep(IDLE_SLEEP_MS);
    }
    thread_end(t);
    delete t;
    return 0;
}
