// Feeds arbitrary bytes to the session thread's packet handling on a host, as if they had come in
// on four client connections and on the connection to the host, in pieces of any size, with
// passes run in between: framing, registration, relaying, answers, filing and delivery to the
// program's own players. Sends go to slots that are not open, so nothing leaves the process; an
// entry whose send failed is dropped at the end of the pass and a new one takes its place.
//
// Input: a series of steps, each a control byte then (for the byte-carrying steps) a length byte
// and that many bytes. Control & 7: 0-3 bytes on client entry n, 4 bytes on the connection to
// the host, 5 a pass, 6 joining allowed switched, 7 a pending player registered locally.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/session.h"
#include "net/session_thread.h"
#include "system/threads.h"

namespace {

constexpr int kClients = 4;
constexpr int kFirstFakeSlot = 1000;  // never opened: every send to them fails harmlessly
constexpr int kFakeSlots = 20;

void add_local(NetSession* s, uint16_t status, uint8_t hidden) {
    PlayerRecord* p = new PlayerRecord{};
    p->socket_slot = -1;
    p->id = status;
    p->hidden = hidden;
    strcpy(p->name, hidden ? "query" : "own");
    player_list_append(&s->local_players, p);
}

// Entries whose sends failed are dropped at the end of a pass, as broken connections are; new
// ones on the free fake slots keep four in the table.
void fill_clients(SessionThread* t, int* next_slot) {
    while (session_thread_client_count(t) < kClients) {
        session_thread_add_client(t, kFirstFakeSlot + (*next_slot)++ % kFakeSlots);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetSession* s = session_create();
    s->is_host = 1;
    s->listen_slot = kFirstFakeSlot + kFakeSlots;
    add_local(s, PLAYER_ID_SENT, 1);
    add_local(s, PLAYER_ID_SENT, 0);
    SessionThread* t = session_thread_create(s);
    int next_slot = 0;
    fill_clients(t, &next_slot);

    size_t at = 0;
    while (at < size) {
        uint8_t control = data[at++];
        int step = control & 7;
        if (step <= 4) {
            if (at >= size) break;
            size_t length = data[at++];
            if (length > size - at) length = size - at;
            session_thread_take_bytes(t, step == 4 ? -1 : step, data + at, length);
            at += length;
        } else if (step == 5) {
            session_thread_finish_pass(t);
            fill_clients(t, &next_slot);
        } else if (step == 6) {
            mutex_lock(&s->mutex);
            s->joining_allowed = s->joining_allowed ? 0 : 1;
            mutex_unlock(&s->mutex);
        } else if (s->local_players.count < 16) {
            add_local(s, PLAYER_ID_SENT, control >> 7);
        }
    }
    session_thread_finish_pass(t);

    // What the program's thread would read afterwards.
    for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
        if (p->id < 1 || p->id > PLAYER_ID_MAX) continue;
        for (int n = 0; n < 4; ++n) {
            RtString text = session_next_message(s, p->id);
            if (text.length > PACKET_PAYLOAD_MAX) __builtin_trap();
            if (text.length == 0) break;
        }
    }
    while (session_next_departed(s) != 0) {
    }
    for (PlayerRecord* p = s->remote_players.first; p; p = p->next) {
        if (strnlen(p->name, PLAYER_NAME_SIZE) >= size_t(PLAYER_NAME_SIZE)) __builtin_trap();
    }
    session_thread_destroy(t);
    s->listen_slot = -1;
    session_destroy(s);
    return 0;
}
