// Hosting, joining, player registration and the session queries on the program's thread.
#include "net/session_host.h"

#include <cstring>

#include "globals/engine_globals.h"
#include "net/session.h"
#include "net/session_thread.h"
#include "net/socket_layer.h"
#include "runtime/byte_order.h"
#include "system/threads.h"

std::atomic<int32_t> session_poll_limit{250};

namespace {

uint16_t session_port(int32_t port) {
    return port < 1 ? uint16_t(SESSION_DEFAULT_PORT) : uint16_t(port);
}

// Closes whatever ran, drops every record and takes the new session's socket-layer reference.
bool prepare_session(NetSession* s) {
    session_close(s);
    mutex_lock(&s->mutex);
    player_list_clear(&s->local_players);
    player_list_clear(&s->remote_players);
    departed_list_clear(&s->departed);
    s->listen_slot = -1;
    s->connection_slot = -1;
    s->next_player_id = PLAYER_ID_FIRST;
    s->query_player_id = 0;
    mutex_unlock(&s->mutex);
    return net_acquire() != 0;
}

// Starts the session thread over the connection in place. When the thread cannot be had, the
// running flag is taken back at once, so that the close that follows does not wait for it.
bool start_thread(NetSession* s, uint8_t is_host) {
    mutex_lock(&s->mutex);
    s->is_host = is_host;
    s->thread_running = 1;
    s->stop_request = 0;
    mutex_unlock(&s->mutex);
    if (thread_create(session_thread_main, s, 0) == 0) return true;
    mutex_lock(&s->mutex);
    s->thread_running = 0;
    s->stop_request = 1;
    mutex_unlock(&s->mutex);
    session_close(s);
    return false;
}

// The first reply the session thread files, within the poll limit.
bool take_reply(NetSession* s, Packet* out) {
    int32_t limit = session_poll_limit.load();
    for (int32_t poll = 0; poll < limit; ++poll) {
        mutex_lock(&s->mutex);
        PacketNode* node = s->replies.first;
        if (node) {
            *out = node->packet;
            packet_list_remove(&s->replies, node);
        }
        mutex_unlock(&s->mutex);
        if (node) return true;
        thread_sleep(SESSION_POLL_MS);
    }
    return false;
}

// This program's hidden query player, registered on first use; 0 when the host gave no id.
uint16_t own_query_player(NetSession* s) {
    mutex_lock(&s->mutex);
    uint16_t id = s->query_player_id;
    mutex_unlock(&s->mutex);
    if (id != 0) return id;
    id = uint16_t(session_add_local_player(s, nullptr));
    mutex_lock(&s->mutex);
    s->query_player_id = id;
    mutex_unlock(&s->mutex);
    return id;
}

// Empties the reply list and sends a request from the query player; false without a query
// player. The send's own result does not matter: no answer means no answer.
bool send_query(NetSession* s, uint8_t type, const uint16_t* argument) {
    uint16_t query_id = own_query_player(s);
    if (query_id == 0) return false;
    mutex_lock(&s->mutex);
    packet_list_clear(&s->replies);
    int slot = s->connection_slot;
    mutex_unlock(&s->mutex);
    Packet request = packet_make(type, PLAYER_ID_HOST, query_id);
    if (argument) {
        request.header.length = 2;
        store_le16(request.payload, *argument);
        request.payload[2] = 0;
    }
    session_send_packet(slot, request);
    return true;
}

// The connection to a host. The session thread hands it each pass's bytes in one send already:
// holding small packets back until the host acknowledges the last ones only delays them (by
// the host's delayed acknowledgement when it has nothing to send back).
int open_connection(const NetAddress& address) {
    int connection = socket_tcp_connect(&address, SESSION_CONNECT_TIMEOUT_MS);
    if (connection != -1) socket_set_no_delay(connection);
    return connection;
}

}  // namespace

int32_t session_host(NetSession* s, int32_t port) {
    if (!s || !prepare_session(s)) return 0;
    uint16_t p = session_port(port);
    int listen = socket_tcp_listen(p);
    mutex_lock(&s->mutex);
    s->listen_slot = listen;
    mutex_unlock(&s->mutex);
    if (listen == -1) return 0;
    NetAddress self = resolve_host("", p);
    int connection = open_connection(self);
    mutex_lock(&s->mutex);
    s->connection_slot = connection;
    mutex_unlock(&s->mutex);
    if (connection == -1) return 0;
    return start_thread(s, 1) ? 1 : 0;
}

int32_t session_host(int32_t port) { return session_host(session_instance, port); }

int32_t session_join(NetSession* s, const RtString& host, int32_t port) {
    if (!s || !prepare_session(s)) return 0;
    NetAddress address = resolve_host(host.text, session_port(port));
    if (address.address == 0 && address.port == 0) return 0;
    int connection = open_connection(address);
    mutex_lock(&s->mutex);
    s->connection_slot = connection;
    mutex_unlock(&s->mutex);
    if (connection == -1) return 0;
    if (!start_thread(s, 0)) return 0;
    Packet answer;
    if (send_query(s, PACKET_SESSION_CHECK, nullptr) && take_reply(s, &answer)) return 1;
    session_close(s);
    return 0;
}

int32_t session_join(const RtString& host, int32_t port) {
    return session_join(session_instance, host, port);
}

int32_t session_add_local_player(NetSession* s, const char* name) {
    if (!s) return 0;
    PlayerRecord* record = new PlayerRecord{};
    record->socket_slot = -1;
    record->id = PLAYER_ID_NEW;
    record->reserved = 0;
    if (name) {
        size_t length = strnlen(name, PLAYER_NAME_SIZE - 1);
        memcpy(record->name, name, length);
        record->name[length] = 0;
        record->hidden = 0;
    } else {
        strcpy(record->name, "query");
        record->hidden = 1;
    }
    mutex_lock(&s->mutex);
    record->id = PLAYER_ID_PENDING;
    player_list_append(&s->local_players, record);
    mutex_unlock(&s->mutex);

    // Only this thread removes local records, so the record stays valid while it is polled.
    int32_t limit = session_poll_limit.load();
    for (int32_t poll = 1;; ++poll) {
        mutex_lock(&s->mutex);
        uint16_t status = record->id;
        bool running = s->thread_running != 0;
        mutex_unlock(&s->mutex);
        if (status >= 1 && status <= PLAYER_ID_MAX) return status;
        thread_sleep(SESSION_POLL_MS);
        if (poll >= limit || !running) break;
    }
    mutex_lock(&s->mutex);
    player_list_remove(&s->local_players, record);
    mutex_unlock(&s->mutex);
    return 0;
}

int32_t session_create_player(const RtString& name) {
    return session_add_local_player(session_instance, name.text);
}

int32_t session_player_count(NetSession* s) {
    if (!s || !session_is_running(s)) return 0;
    Packet answer;
    if (!send_query(s, PACKET_PLAYER_COUNT, nullptr) || !take_reply(s, &answer)) return 0;
    return packet_payload_u16(answer);
}

int32_t session_player_count() { return session_player_count(session_instance); }

int32_t session_player_id_at(NetSession* s, uint16_t index) {
    if (!s) return 0;
    Packet answer;
    if (!send_query(s, PACKET_PLAYER_ID_AT, &index) || !take_reply(s, &answer)) return 0;
    return packet_payload_u16(answer);
}

int32_t session_player_id_at(uint16_t index) {
    return session_player_id_at(session_instance, index);
}

RtString session_player_name(NetSession* s, uint16_t id) {
    Packet answer;
    if (!s || !send_query(s, PACKET_PLAYER_NAME, &id) || !take_reply(s, &answer)) {
        return RtString("NO_DATA");
    }
    int length = answer.header.length <= PACKET_PAYLOAD_MAX ? answer.header.length : 0;
    answer.payload[length] = 0;
    return RtString(reinterpret_cast<const char*>(answer.payload));
}

RtString session_player_name(uint16_t id) { return session_player_name(session_instance, id); }
