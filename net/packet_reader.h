// Splits the byte stream of one session connection into packets, whatever pieces the bytes come
// in: a packet whose bytes have only partly come is kept until the rest is there, and a packet
// longer than the format allows is passed over so that the next one is found where it begins.
#pragma once

#include <cstdint>

#include "net/session.h"
#include "runtime/engine_limits.h"

static_assert(PACKET_READER_BUFFER % PACKET_SIZE_MAX == 0 && PACKET_READER_BUFFER >= PACKET_SIZE_MAX,
              "a reader holds whole packets");

struct PacketReader {
    uint8_t bytes[PACKET_READER_BUFFER];
    int begin;        // first byte not yet taken
    int end;          // one past the last byte held
    int32_t skip;     // bytes of an oversized packet still to pass over
    uint32_t started;  // tick at which the first byte of the packet under way came
    uint32_t last_fill;
};

enum class PacketStep {
    Packet,   // a whole packet was taken
    Skipped,  // an oversized packet was passed over whole
    More,     // more bytes are needed
};

void packet_reader_reset(PacketReader* r);

// Where the next bytes go and how many fit (at least one whole packet's worth).
uint8_t* packet_reader_room(PacketReader* r, int* room);

// n bytes were written at the room, at tick now.
void packet_reader_filled(PacketReader* r, int n, uint32_t now);

// The next packet, its payload followed by a NUL.
PacketStep packet_reader_next(PacketReader* r, Packet* out);

// As packet_reader_next, but a whole packet is only looked at: its header goes to out and the
// packet stays held, to be taken by the next packet_reader_next. Oversized ones are passed over.
PacketStep packet_reader_peek(PacketReader* r, PacketHeader* out);

// The bytes held from the next packet on (none while an oversized packet is being passed over),
// for looking at several whole packets at once; *count of them. They may be changed in place.
uint8_t* packet_reader_held(PacketReader* r, int* count);

// The first count held bytes, which are whole packets, are taken as packet_reader_next takes
// them one by one.
void packet_reader_take(PacketReader* r, int count);

// True while bytes of a packet that is not yet whole are held (or an oversized one is being
// passed over); started tells since when.
bool packet_reader_unfinished(const PacketReader* r);
