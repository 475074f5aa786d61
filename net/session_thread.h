// The session thread: the one thread beside the program's. It runs in passes until the stop
// request is set or its connection to the host closes: it sends the add-player requests of new
// local players, reads every packet waiting on its connection, and on the host accepts client
// connections and reads them; then it delivers text messages to local inboxes, relays messages
// and answers requests (host only) and files the host's answers for the program's thread. On its
// way out it closes every socket of the session, gives one socket-layer reference back and resets
// the session, clearing the running flag last.
#pragma once

#include <atomic>
#include <cstdint>

struct NetSession;

constexpr int SESSION_CLIENT_MAX = 128;

// The routine to start, detached, with the NetSession as its argument, after the caller has set
// the running flag and cleared the stop request. Returns 0.
int session_thread_main(void* session);

// How long a packet whose first bytes have come may take to arrive whole before its connection
// counts as broken, in ms. A setting so that tests need not wait the full default.
extern std::atomic<int32_t> session_packet_wait_ms;
