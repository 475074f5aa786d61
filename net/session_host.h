// Hosting and joining a session, registering this program's players with the host and asking the
// host about the registered players. These run on the program's thread and meet the session
// thread only through the NetSession: they put a record or a request in place, then poll under
// the session mutex every 20 ms, at most 250 times, for the answer the thread files.
//
// As in net/session.h, each operation has a form on a given session and the command form on
// session_instance.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/string_value.h"

struct NetSession;

constexpr int32_t SESSION_POLL_MS = 20;
constexpr int32_t SESSION_CONNECT_TIMEOUT_MS = 5000;

// Polls before a registration, a session check or a query gives up (250, about 5 s). A setting
// so that tests of the time-outs need not wait that long.
extern std::atomic<int32_t> session_poll_limit;

// Closes any session, frees every player record, listens on the port (below 1: 27910; else its
// low 16 bits), connects to this machine and starts the session thread. 1 when hosting, else 0.
int32_t session_host(NetSession* s, int32_t port);
int32_t session_host(int32_t port);

// Closes any session, frees every player record, connects to the host (name or dotted address)
// and starts the session thread, then checks the session with the host. 1 when the host
// answered, else 0 (and the session is closed again).
int32_t session_join(NetSession* s, const RtString& host, int32_t port);
int32_t session_join(const RtString& host, int32_t port);

// Registers a player of this program: name (its first 127 characters), or null for the hidden
// query player "query". The id the host assigned (1 to 0xFEFF), or 0 when no id came.
int32_t session_add_local_player(NetSession* s, const char* name);
int32_t session_create_player(const RtString& name);

// Number of visible players, the id of the visible player at an index (0 = first), and a
// player's name: 0, 0 or "NO_DATA" when the host does not answer.
int32_t session_player_count(NetSession* s);
int32_t session_player_count();
int32_t session_player_id_at(NetSession* s, uint16_t index);
int32_t session_player_id_at(uint16_t index);
RtString session_player_name(NetSession* s, uint16_t id);
RtString session_player_name(uint16_t id);
