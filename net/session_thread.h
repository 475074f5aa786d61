// The session thread: the one thread beside the program's. It runs in passes until the stop
// request is set or its connection to the host closes: it sends the add-player requests of new
// local players, reads every packet waiting on its connection, and on the host accepts client
// connections and gives each one turn a pass, relaying and answering its packets at once; then it
// delivers text messages to local inboxes and files the host's answers for the program's thread.
// On its way out it closes every socket of the session, gives one socket-layer reference back and
// resets the session, clearing the running flag last.
//
// Each client connection of the host has its own backlog (net/session_backlog.h): a sender never
// waits for any receiver, and a receiver past its backlog's bounds is closed and its players
// depart, as when it closes, so that every receiver gets every packet for it in order or is gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct NetSession;

// The routine to start, detached, with the NetSession as its argument, after the caller has set
// the running flag and cleared the stop request. Returns 0.
int session_thread_main(void* session);

// How long a packet whose first bytes have come may take to arrive whole before its connection
// counts as broken, and how long a client connection may stay without a registered player (from
// its opening, or from when its last player left), in ms. A setting so that tests need not wait
// the full default.
extern std::atomic<int32_t> session_packet_wait_ms;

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
int session_thread_client_count(const SessionThread* t);
// Bytes waiting in client entry index's backlog; -1 once it is gone (it closes at the end of the
// pass).
int session_thread_backlog(const SessionThread* t, int index);
void session_thread_take_bytes(SessionThread* t, int index, const uint8_t* bytes, size_t count);
void session_thread_finish_pass(SessionThread* t);
