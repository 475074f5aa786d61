// Session backlogs: chains of blocks that grow and shrink without moving what they hold, their
// bounds in bytes and in age, and the room they share.
#include "net/session_backlog.h"

#include <algorithm>
#include <new>

#include "net/session.h"
#include "net/socket_layer.h"
#include "runtime/byte_order.h"
#include "runtime/engine_assert.h"

std::atomic<int32_t> session_backlog_age_ms{10000};

namespace {

// A chain of blocks never moves what it holds: a backlog of megabytes copied into a bigger one
// held the host's pass up for tens of milliseconds, leaving every other reader silent.
constexpr size_t BACKLOG_BLOCK = 64 * 1024;
static_assert(size_t(PACKET_SIZE_MAX) < BACKLOG_BLOCK &&
                  SESSION_BACKLOG_BYTES <= SESSION_BACKLOG_MOST_BYTES &&
                  SESSION_BACKLOG_MOST_BYTES <= SESSION_BACKLOG_SHARED_BYTES,
              "a packet spans at most two blocks; a backlog's own room comes before the shared");

}  // namespace

struct BacklogBlock {
    BacklogBlock* next;
    uint8_t bytes[BACKLOG_BLOCK];
};

namespace {

uint32_t mark_step() {
    int32_t step = session_backlog_age_ms.load() / BACKLOG_MARK_STEPS;
    return uint32_t(step > 0 ? step : 1);
}

// The part of a backlog of size bytes that lies past its own bound.
size_t borrowing(const Backlog* b, size_t size) {
    return !b->unbounded && size > size_t(SESSION_BACKLOG_BYTES)
               ? size - size_t(SESSION_BACKLOG_BYTES)
               : 0;
}

// A backlog's size changes to size, its share of the room all have changing with it.
void resize(BacklogRoom* room, Backlog* b, size_t size) {
    room->borrowed = room->borrowed - borrowing(b, b->size) + borrowing(b, size);
    b->size = size;
}

// A receiver that cannot be served any more: what it still had waiting is dropped with it, so it
// has had an unbroken start of its packets, and nothing more is queued for it.
void abandon(BacklogRoom* room, Backlog* b) {
    resize(room, b, 0);
    b->gone = true;
    while (b->first) {
        BacklogBlock* next = b->first->next;
        delete b->first;
        b->first = next;
    }
    b->last = nullptr;
    b->head = b->tail = 0;
    b->mark_count = 0;
}

// Chains blocks on after the last until the backlog has room for n more bytes; false when a block
// cannot be had (the receiver is gone then, with an unbroken start of its packets).
bool make_room(BacklogRoom* room, Backlog* b, size_t n) {
    QX_ASSERT(!b->last || !b->last->next);
    size_t free = b->last ? BACKLOG_BLOCK - b->tail : 0;
    for (BacklogBlock* end = b->last; free < n; free += BACKLOG_BLOCK) {
        BacklogBlock* block = new (std::nothrow) BacklogBlock;
        if (!block) {
            abandon(room, b);
            return false;
        }
        block->next = nullptr;
        if (end) {
            end->next = block;
        } else {
            b->first = b->last = block;
            b->head = b->tail = 0;
        }
        end = block;
    }
    return true;
}

// Of the backlogs that take from the shared room, the one whose oldest waiting byte was queued
// when the host had relayed the least: the one that has lagged the longest.
Backlog* longest_lagging(BacklogRoom* room) {
    Backlog* oldest = nullptr;
    for (int i = 0; i < room->count; ++i) {
        Backlog* q = room->members[i];
        if (q->gone || borrowing(q, q->size) == 0 || q->mark_count == 0) continue;
        if (!oldest || q->marks[q->mark_first].clock < oldest->marks[oldest->mark_first].clock) {
            oldest = q;
        }
    }
    return oldest;
}

// Room for n more bytes; false when the receiver is gone or goes now. Within its own bound a
// backlog always has room; past it, up to SESSION_BACKLOG_MOST_BYTES, it takes from the room all
// share. When that is full, whoever has lagged the longest goes to make room, so that receivers
// behind for long never cost one that a busy moment has put a little behind.
bool reserve(BacklogRoom* room, Backlog* b, size_t n) {
    if (b->gone) return false;
    auto fits = [&] {
        size_t more = borrowing(b, b->size + n) - borrowing(b, b->size);
        return b->unbounded || (b->size + n <= size_t(SESSION_BACKLOG_MOST_BYTES) &&
                                room->borrowed + more <= size_t(SESSION_BACKLOG_SHARED_BYTES));
    };
    if (!fits()) {
        // Before anyone goes, the system takes what it can now.
        backlog_push(room, b);
        if (b->gone) return false;
        if (b->size + n > size_t(SESSION_BACKLOG_MOST_BYTES)) {
            abandon(room, b);
            return false;
        }
        while (!fits()) {
            Backlog* oldest = longest_lagging(room);
            QX_ASSERT(oldest != nullptr);  // what is borrowed, someone has borrowed
            if (!oldest || oldest == b) {
                abandon(room, b);
                return false;
            }
            abandon(room, oldest);
        }
    }
    return make_room(room, b, n);
}

// Copies n bytes to the end of a backlog that has room for them, on through the blocks chained
// after the last as each fills.
void append(Backlog* b, const uint8_t* bytes, size_t n) {
    for (size_t done = 0; done < n;) {
        if (b->tail == BACKLOG_BLOCK) {
            QX_ASSERT(b->last->next != nullptr);
            b->last = b->last->next;
            b->tail = 0;
        }
        size_t step = std::min(n - done, BACKLOG_BLOCK - b->tail);
        std::copy_n(bytes + done, step, b->last->bytes + b->tail);
        b->tail += step;
        done += step;
    }
}

// n bytes have been appended at now: they count, and the stretch they belong to is noted.
void appended(BacklogRoom* room, Backlog* b, size_t n, uint32_t now) {
    resize(room, b, b->size + n);
    b->queued_total += n;
    if (!b->unbounded) room->relayed += n;
    if (b->mark_count > 0) {
        BacklogMark& last = b->marks[(b->mark_first + b->mark_count - 1) % BACKLOG_MARKS];
        if (now - last.tick < mark_step() || b->mark_count == BACKLOG_MARKS) {
            last.end = b->queued_total;
            return;
        }
    }
    b->marks[(b->mark_first + b->mark_count) % BACKLOG_MARKS] =
        BacklogMark{b->queued_total, room->relayed, now};
    ++b->mark_count;
}

}  // namespace

void backlog_room_init(BacklogRoom* room) {
    room->count = 0;
    room->borrowed = 0;
    room->relayed = 0;
}

bool backlog_open(BacklogRoom* room, Backlog* b, int slot, bool unbounded) {
    if (room->count == SESSION_CLIENT_MAX) return false;
    b->slot = slot;
    b->unbounded = unbounded;
    b->gone = false;
    b->first = b->last = nullptr;
    b->head = b->tail = b->size = 0;
    b->queued_total = b->taken_total = 0;
    b->mark_first = b->mark_count = 0;
    room->members[room->count++] = b;
    return true;
}

void backlog_close(BacklogRoom* room, Backlog* b) {
    abandon(room, b);
    for (int i = 0; i < room->count; ++i) {
        if (room->members[i] != b) continue;
        room->members[i] = room->members[--room->count];
        break;
    }
}

bool backlog_put(BacklogRoom* room, Backlog* b, const uint8_t* packet, size_t n,
                 uint16_t destination, uint32_t now) {
    QX_ASSERT(n >= size_t(PACKET_HEADER_SIZE) && n <= size_t(PACKET_SIZE_MAX));
    // Most copies fit the last block of a backlog within its own bound: one copy, its destination
    // written in place.
    if (!b->gone && b->last && BACKLOG_BLOCK - b->tail >= n && backlog_fits_own(b, n)) {
        uint8_t* at = b->last->bytes + b->tail;
        std::copy_n(packet, n, at);
        store_le16(at + PACKET_DESTINATION_AT, destination);
        b->tail += n;
        appended(room, b, n, now);
        return true;
    }
    if (!reserve(room, b, n)) return false;
    uint8_t header[PACKET_HEADER_SIZE];
    std::copy_n(packet, PACKET_HEADER_SIZE, header);
    store_le16(header + PACKET_DESTINATION_AT, destination);
    append(b, header, PACKET_HEADER_SIZE);
    append(b, packet + PACKET_HEADER_SIZE, n - PACKET_HEADER_SIZE);
    appended(room, b, n, now);
    return true;
}

bool backlog_fits_own(const Backlog* b, size_t n) {
    return b->unbounded || b->size + n <= size_t(SESSION_BACKLOG_BYTES);
}

bool backlog_put_run(BacklogRoom* room, Backlog* b, const uint8_t* bytes, size_t n, uint32_t now) {
    QX_ASSERT(!b->gone && backlog_fits_own(b, n));
    if (!make_room(room, b, n)) return false;
    append(b, bytes, n);
    appended(room, b, n, now);
    return true;
}

// A backlog spanning several blocks is offered in one gathered send, not one per block. Blocks
// wholly taken are freed, all but the last: an empty backlog keeps one, so that a receiver that
// keeps up needs no new block pass after pass.
void backlog_push(BacklogRoom* room, Backlog* b) {
    while (!b->gone && b->size > 0) {
        SocketBytes pieces[SOCKET_GATHER_MAX];
        int count = 0;
        size_t offered = 0;
        for (BacklogBlock* block = b->first; block && count < SOCKET_GATHER_MAX;
             block = block->next) {
            size_t from = block == b->first ? b->head : 0;
            size_t end = block == b->last ? b->tail : BACKLOG_BLOCK;
            pieces[count++] = SocketBytes{block->bytes + from, int64_t(end - from)};
            offered += end - from;
            if (block == b->last) break;
        }
        int taken = socket_send_some_gathered(b->slot, pieces, count);
        if (taken < 0) {
            abandon(room, b);  // the stream is broken: nothing more can reach the receiver
            return;
        }
        resize(room, b, b->size - size_t(taken));
        b->taken_total += uint64_t(taken);
        for (size_t left = size_t(taken); left > 0;) {
            size_t end = b->first == b->last ? b->tail : BACKLOG_BLOCK;
            size_t run = std::min(left, end - b->head);
            b->head += run;
            left -= run;
            if (b->head < end) break;
            if (b->first == b->last) {
                b->head = b->tail = 0;
            } else {
                BacklogBlock* next = b->first->next;
                delete b->first;
                b->first = next;
                b->head = 0;
            }
        }
        if (size_t(taken) < offered) break;
    }
    while (b->mark_count > 0 && b->marks[b->mark_first].end <= b->taken_total) {
        b->mark_first = (b->mark_first + 1) % BACKLOG_MARKS;
        --b->mark_count;
    }
    QX_ASSERT(b->gone || b->queued_total - b->taken_total == b->size);
}

// A stretch's tick may be up to one step older than its later bytes, so the step is allowed on
// top.
bool backlog_too_old(const Backlog* b, uint32_t now) {
    if (b->unbounded || b->mark_count == 0) return false;
    uint32_t age = now - b->marks[b->mark_first].tick;
    return age > uint32_t(session_backlog_age_ms.load()) + mark_step();
}
