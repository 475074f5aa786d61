// The session object's life: built idle at start-up, stopped and freed at shutdown.
#include "net/session.h"

#include <new>

#include "frame/globals/engine_globals.h"
#include "net/socket_layer.h"
#include "platform/threads.h"
#include "system/threads.h"

namespace {

template <typename List>
void list_clear_nodes(List* list) {
    auto* node = list->first;
    while (node) {
        auto* next = node->next;
        delete node;
        node = next;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
}

void player_list_clear(PlayerList* list) {
    PlayerRecord* player = list->first;
    while (player) {
        PlayerRecord* next = player->next;
        list_clear_nodes(&player->inbox);
        delete player;
        player = next;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
}

uint8_t read_thread_running(NetSession* s) {
    mutex_lock(&s->mutex);
    uint8_t running = s->thread_running;
    mutex_unlock(&s->mutex);
    return running;
}

}  // namespace

void packet_header_write(const PacketHeader& header, uint8_t out[PACKET_HEADER_SIZE]) {
    out[0] = header.type;
    out[1] = uint8_t(header.length);
    out[2] = uint8_t(header.length >> 8);
    out[3] = uint8_t(header.destination);
    out[4] = uint8_t(header.destination >> 8);
    out[5] = uint8_t(header.source);
    out[6] = uint8_t(header.source >> 8);
}

void session_init() {
    NetSession* s = new NetSession{};
    s->stop_request = 1;
    s->thread_running = 0;
    s->joining_allowed = 1;
    s->is_host = 0;
    mutex_create(&s->mutex);
    s->listen_slot = -1;
    s->connection_slot = -1;
    s->next_player_id = 101;
    s->query_player_id = 0;
    session_instance = s;
}

int session_close() {
    NetSession* s = session_instance;
    if (!s) return net_release();
    if (read_thread_running(s)) {
        mutex_lock(&s->mutex);
        s->stop_request = 1;
        mutex_unlock(&s->mutex);
        while (read_thread_running(s)) platform_sleep_ms(50);
    }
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
    s->thread_running = 0;
    s->joining_allowed = 1;
    s->next_player_id = 101;
    s->query_player_id = 0;
    return result;
}

void session_shutdown() {
    NetSession* s = session_instance;
    if (!s) return;
    if (s->connection_slot != -1) {
        for (PlayerRecord* p = s->local_players.first; p; p = p->next) {
            if (p->id < 1 || p->id > PLAYER_ID_MAX) continue;
            uint8_t bytes[PACKET_HEADER_SIZE];
            packet_header_write(PacketHeader{PACKET_REMOVE_PLAYER, 0, 0, p->id}, bytes);
            socket_send(s->connection_slot, bytes, PACKET_HEADER_SIZE, nullptr);
        }
    }
    session_close();
    net_release();
    mutex_destroy(&s->mutex);
    list_clear_nodes(&s->departed);
    list_clear_nodes(&s->replies);
    list_clear_nodes(&s->received);
    player_list_clear(&s->remote_players);
    player_list_clear(&s->local_players);
    delete s;
    session_instance = nullptr;
}
