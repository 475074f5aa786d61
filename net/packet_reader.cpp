// Packet framing of a session connection.
#include "net/packet_reader.h"

#include <algorithm>
#include <cstring>

// Turns received bytes into packets inside one fixed buffer. The caller writes where
// packet_reader_room points, reports the count to packet_reader_filled, then calls
// packet_reader_next until it answers More. The bytes from begin up to end are held and not yet
// taken. While skip is above zero, held bytes are dropped instead of being read as a header.
void packet_reader_reset(PacketReader* r) {
    r->begin = r->end = 0;
    r->skip = 0;
    r->started = r->last_fill = 0;
}

uint8_t* packet_reader_room(PacketReader* r, int* room) {
    // Sliding the held bytes to the front gives back the space of taken packets. It also makes a
    // pointer got earlier from packet_reader_held stale.
    if (r->begin > 0) {
        memmove(r->bytes, r->bytes + r->begin, size_t(r->end - r->begin));
        r->end -= r->begin;
        r->begin = 0;
    }
    *room = PACKET_READER_BUFFER - r->end;
    return r->bytes + r->end;
}

void packet_reader_filled(PacketReader* r, int n, uint32_t now) {
    if (n <= 0) return;
    // Tested before end moves: afterwards the new bytes would themselves count as unfinished, and
    // started would not be set.
    if (!packet_reader_unfinished(r)) r->started = now;
    r->end += n;
    r->last_fill = now;
}

bool packet_reader_unfinished(const PacketReader* r) { return r->skip > 0 || r->end > r->begin; }

namespace {

// A packet has been taken: what is left came with the last bytes, so the next packet starts then.
PacketStep taken(PacketReader* r, PacketStep step) {
    r->started = r->last_fill;
    return step;
}

}  // namespace

PacketStep packet_reader_peek(PacketReader* r, PacketHeader* out) {
    for (;;) {
        int held = r->end - r->begin;
        if (r->skip > 0) {
            int pass = held < r->skip ? held : r->skip;
            r->begin += pass;
            r->skip -= pass;
            if (r->skip > 0) return PacketStep::More;
            return taken(r, PacketStep::Skipped);
        }
        if (held < PACKET_HEADER_SIZE) return PacketStep::More;
        PacketHeader header = packet_header_read(r->bytes + r->begin);
        // With 500 bytes held and a length of 2000, the 7 header bytes go, 493 more are dropped on
        // the next turn, and skip stays at 1507 for later fills.
        if (header.length > PACKET_PAYLOAD_MAX) {
            r->begin += PACKET_HEADER_SIZE;
            r->skip = header.length;
            continue;
        }
        if (held < PACKET_HEADER_SIZE + header.length) return PacketStep::More;
        *out = header;
        return PacketStep::Packet;
    }
}

PacketStep packet_reader_next(PacketReader* r, Packet* out) {
    PacketStep step = packet_reader_peek(r, &out->header);
    if (step != PacketStep::Packet) return step;
    int length = out->header.length;
    // As a library call (std::copy_n): the inline expansion of a bounded memcpy is slower for
    // the short payloads most packets carry.
    std::copy_n(r->bytes + r->begin + PACKET_HEADER_SIZE, length, out->payload);
    out->payload[length] = 0;
    r->begin += PACKET_HEADER_SIZE + length;
    return taken(r, PacketStep::Packet);
}

uint8_t* packet_reader_held(PacketReader* r, int* count) {
    *count = r->skip > 0 ? 0 : r->end - r->begin;
    return r->bytes + r->begin;
}

void packet_reader_take(PacketReader* r, int count) {
    if (count <= 0) return;
    r->begin += count;
    taken(r, PacketStep::Packet);
}
