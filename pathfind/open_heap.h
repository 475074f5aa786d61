// The open list while a search runs: a binary min-heap of keys (f, then arrival number) over the
// open Nodes, with every cell's place in the heap recorded, so that a cell's Node is found and
// re-keyed without scanning. Popping the least key gives the sorted list's order exactly: lowest
// f first, and among equal f the Node that arrived first. Nothing allocates after a reserve.
#pragma once

#include <cstdint>
#include <cstring>

struct OpenEntry {
    uint64_t key;  // order bits of f in the high half, arrival number in the low half
    int32_t cell;  // x + width * y
    int32_t node;  // index of the Node in the pool
};

class OpenHeap {
public:
    OpenHeap() = default;
    virtual ~OpenHeap();
    OpenHeap(const OpenHeap&) = delete;
    OpenHeap& operator=(const OpenHeap&) = delete;

    OpenEntry* entries = nullptr;  // capacity entries, a heap over the first size
    uint32_t capacity = 0;
    uint32_t size = 0;
    // One per cell: the heap position of its open Node, kOpenSlotNone, or a closed Node's index
    // as given by open_slot_closed.
    int32_t* slots = nullptr;
    int32_t cells = 0;
    uint32_t arrivals = 0;  // arrival number of the next key
};

constexpr int32_t kOpenSlotNone = -1;

inline int32_t open_slot_closed(int32_t node) { return -2 - node; }
inline int32_t open_slot_closed_node(int32_t slot) { return -2 - slot; }

// Replaces the heap by an empty one of the given capacity over cells cells (storage of those
// sizes is kept): 1, or 0 when memory ran out (error 7; the heap is then left without storage).
int32_t open_heap_reserve(OpenHeap* heap, uint32_t capacity, int32_t cells);

// Empties the heap, marks every cell as holding no Node and restarts the arrival numbers.
void open_heap_reset(OpenHeap* heap);

// Bits of f that order as unsigned numbers the way the floats order (not NaN); both zeros
// give the same bits, as they compare equal.
inline uint32_t open_heap_order_bits(float f) {
    f += 0.0f;  // -0 becomes +0
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Gives every entry a fresh arrival number in key order, from 0; the order stays as it was.
void open_heap_renumber(OpenHeap* heap);

// The key of a Node arriving now with key f: later arrivals of equal f sort after earlier ones.
inline uint64_t open_heap_arrival_key(OpenHeap* heap, float f) {
    if (heap->arrivals == UINT32_MAX) open_heap_renumber(heap);
    return (static_cast<uint64_t>(open_heap_order_bits(f)) << 32) | heap->arrivals++;
}

namespace open_heap_detail {

inline void place(OpenHeap* heap, uint32_t pos, const OpenEntry& e) {
    heap->entries[pos] = e;
    heap->slots[e.cell] = static_cast<int32_t>(pos);
}

inline void sift_up(OpenHeap* heap, uint32_t pos, const OpenEntry& e) {
    while (pos > 0) {
        const uint32_t parent = (pos - 1) / 2;
        if (heap->entries[parent].key < e.key) break;
        place(heap, pos, heap->entries[parent]);
        pos = parent;
    }
    place(heap, pos, e);
}

inline void sift_down(OpenHeap* heap, uint32_t pos, const OpenEntry& e) {
    const uint32_t size = heap->size;
    for (;;) {
        uint32_t child = 2 * pos + 1;
        if (child >= size) break;
        if (child + 1 < size && heap->entries[child + 1].key < heap->entries[child].key) ++child;
        if (e.key < heap->entries[child].key) break;
        place(heap, pos, heap->entries[child]);
        pos = child;
    }
    place(heap, pos, e);
}

}  // namespace open_heap_detail

// The caller keeps the size below the capacity.
inline void open_heap_push(OpenHeap* heap, uint64_t key, int32_t cell, int32_t node) {
    open_heap_detail::sift_up(heap, heap->size++, OpenEntry{key, cell, node});
}

// Removes and returns the least entry; the caller makes sure there is one. The cell's slot is
// left for the caller to set.
inline OpenEntry open_heap_pop(OpenHeap* heap) {
    const OpenEntry top = heap->entries[0];
    const uint32_t last = --heap->size;
    if (last > 0) open_heap_detail::sift_down(heap, 0, heap->entries[last]);
    return top;
}

// Gives the entry at pos a new key and moves it to its place.
inline void open_heap_rekey(OpenHeap* heap, uint32_t pos, uint64_t key) {
    OpenEntry e = heap->entries[pos];
    const bool up = key < e.key;
    e.key = key;
    if (up) {
        open_heap_detail::sift_up(heap, pos, e);
    } else {
        open_heap_detail::sift_down(heap, pos, e);
    }
}

// Empties the heap and returns how many entries it held; entries 0 .. that count - 1 are then
// sorted by key, largest first, which is the sorted list's order from its front.
uint32_t open_heap_drain_sorted(OpenHeap* heap);
