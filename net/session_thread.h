// The session thread: the one thread beside the program's. It runs in passes until the stop
// request is set or its connection to the host closes: it sends the add-player requests of new
// local players, reads every packet waiting on its connection, and on the host accepts client
// connections and handles every whole packet they have sent (relaying and answering at once,
// while the receivers' queues have room: otherwise that client waits); then it delivers text
// messages to local inboxes and files the host's answers for the program's thread. On its
// way out it closes every socket of the session, gives one socket-layer reference back and resets
// the session, clearing the running flag last.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct NetSession;

constexpr int SESSION_CLIENT_MAX = 128;

// Bytes that may wait in one connection's outgoing queue (about 250 whole packets). A packet for
// a connection whose queue is at this mark waits, with the sender's later packets, until there is
// room; nothing is dropped from a connection that stays open.
constexpr int32_t SESSION_QUEUE_LIMIT = 256 * 1024;

// The routine to start, detached, with the NetSession as its argument, after the caller has set
// the running flag and cleared the stop request. Returns 0.
int session_thread_main(void* session);

// How long a packet whose first bytes have come may take to arrive whole before its connection
// counts as broken, and how long a client connection may stay without a registered player, in
// ms. A setting so that tests need not wait the full default.
extern std::atomic<int32_t> session_packet_wait_ms;

// How long senders may wait for a connection whose queue has no room before its peer is given up
// (its players depart, as when it closes), in ms: 5 s. The wait starts again whenever the peer
// has taken half a queue's worth. A setting for the tests, as above.
extern std::atomic<int32_t> session_queue_full_ms;

// The thread's packet handling without its sockets, for checking it on bytes of one's own: a
// state as the thread starts it (the connection to the host is the session's connection slot),
// client-table entries on any slot numbers, bytes taken as if read on an entry (-1: on the
// connection to the host) and handled as the thread handles them, and the rest of a pass
// (delivery and filing of what came from the host, then the sends). Sends go to the slots as
// the thread's would.
struct SessionThread;
SessionThread* session_thread_create(NetSession* s);
void session_thread_destroy(SessionThread* t);
int session_thread_add_client(SessionThread* t, int slot);  // its index, -1 when full
void session_thread_take_bytes(SessionThread* t, int index, const uint8_t* bytes, size_t count);
void session_thread_finish_pass(SessionThread* t);
