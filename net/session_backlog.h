// A session host's backlog for one client connection: the bytes for it that the system has not
// taken yet, kept in order in a chain of blocks with the age of what waits, and the room that all
// backlogs share past their own bound. A sender never waits for a receiver: a backlog past what
// it may hold, or whose oldest waiting byte is too old, is given up, and the connection closes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/engine_limits.h"

// The oldest a byte waiting in a client connection's backlog may be before the connection is given
// up, in ms: 10 s, in which a 1 Mbit/s link drains a whole backlog. The host's connection to
// itself has no bound: the session thread drains its other end every pass. A setting so that
// tests need not wait the full default.
extern std::atomic<int32_t> session_backlog_age_ms;

// Where a packet's destination lies in its header.
constexpr size_t PACKET_DESTINATION_AT = 3;

// The age of a backlog is kept as the tick at which each stretch of its bytes was queued; a new
// stretch begins at most every age limit / BACKLOG_MARK_STEPS, so a backlog spans few of them.
constexpr int BACKLOG_MARK_STEPS = 32;
constexpr int BACKLOG_MARKS = 2 * BACKLOG_MARK_STEPS;

// Bytes up to end (counted from the first byte ever queued) were queued at tick or later, when
// the host had queued clock bytes for all its receivers together.
struct BacklogMark {
    uint64_t end;
    uint64_t clock;
    uint32_t tick;
};

struct BacklogBlock;

struct Backlog {
    int slot;        // where its bytes go
    bool unbounded;  // the host's connection to itself: no bound and no age
    bool gone;       // given up: it takes nothing more, and its connection is to close
    BacklogBlock* first;  // the chain of blocks, none before the first byte
    BacklogBlock* last;
    size_t head;  // where the bytes begin in the first block
    size_t tail;  // where they end in the last
    size_t size;
    uint64_t queued_total;  // bytes ever put in
    uint64_t taken_total;   // of those, bytes the system has taken
    BacklogMark marks[BACKLOG_MARKS];  // ring: the stretches not yet wholly taken, oldest first
    int mark_first;
    int mark_count;
};

// The backlogs of one host, the bytes they hold past their own bound (taken from the room they
// share) and the bytes ever queued for all of them, by which their lag is counted.
struct BacklogRoom {
    Backlog* members[SESSION_CLIENT_MAX];
    int count;
    size_t borrowed;
    uint64_t relayed;
};

void backlog_room_init(BacklogRoom* room);

// An empty backlog for a slot joins the room; false when the room has no place for it.
bool backlog_open(BacklogRoom* room, Backlog* b, int slot, bool unbounded);
// Drops what it holds and leaves the room.
void backlog_close(BacklogRoom* room, Backlog* b);

// Puts one packet (n bytes, a whole header with it) at the end, with its destination set, at tick
// now; false when the backlog is gone, or goes now because the packet does not fit what it may
// hold (when the shared room is full, the one that has lagged the longest goes instead).
bool backlog_put(BacklogRoom* room, Backlog* b, const uint8_t* packet, size_t n,
                 uint16_t destination, uint32_t now);

// Whether n more bytes stay within the backlog's own bound, where nothing of the shared room
// changes.
bool backlog_fits_own(const Backlog* b, size_t n);

// Puts n bytes of whole packets at the end, at tick now; only where backlog_fits_own. False when
// the backlog is gone (no memory for it).
bool backlog_put_run(BacklogRoom* room, Backlog* b, const uint8_t* bytes, size_t n, uint32_t now);

// Hands the system as much as it takes now, without waiting; a broken stream gives the backlog up.
void backlog_push(BacklogRoom* room, Backlog* b);

// Whether the oldest byte waiting has waited past the limit.
bool backlog_too_old(const Backlog* b, uint32_t now);
