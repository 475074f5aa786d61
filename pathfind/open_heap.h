// The open list while a search runs: a binary min-heap of keys (f, then arrival number) over the
// open Nodes, beside a slot in each grid cell naming the cell's Node and whether it is open or
// closed, so that a cell's Node is found without scanning. A Node whose g improves enters again
// with a new key; its older entry stays behind and is skipped when popped, since its g is no
// longer the Node's. Popping the least key of the entries that are not stale gives the sorted list's order
// exactly: lowest f first, and among equal f the Node that arrived first.
#pragma once

#include <cstdint>
#include <cstring>

struct OpenEntry {
    uint64_t key;  // order bits of f in the high half, arrival number in the low half
    float g;       // the Node's g when the entry was made
    int32_t cell;  // x + width * y
};


class OpenHeap {
public:
    OpenHeap() = default;
    virtual ~OpenHeap();
    OpenHeap(const OpenHeap&) = delete;
    OpenHeap& operator=(const OpenHeap&) = delete;

    OpenEntry* entries = nullptr;  // storage entries, a heap over the first size
    uint32_t storage = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;  // open Nodes at most: the open list's capacity
    uint32_t open = 0;      // Nodes open now, one entry each that is not stale
    int32_t closed = 0;     // cells whose slot names a closed Node
    uint8_t in_use = 0;     // the slots of the reached cells may be set
    uint32_t arrivals = 0;  // arrival number of the next key
    // Per Node index of the search, in the pool's order: the Node's cell, and its parent's
    // index (-1 for none, kParentKept for a Node the search found in the open list and has not
    // changed). The search keeps its Nodes here; the pool's Nodes are written from them.
    int32_t* reached = nullptr;
    int32_t* parents = nullptr;
    int32_t reached_count = 0;
    uint32_t reached_storage = 0;
    // The last search for the path alone: its goal's cell (-1 without a path) and the cells on
    // the path, which the cells' slots keep until the next search or load.
    int32_t found = -1;
    int32_t found_length = 0;
    // Slots may be set in any cell: the search for the path alone does not note where.
    uint8_t cells_dirty = 0;
};

constexpr int32_t kParentKept = -2;

inline int32_t open_slot_open(int32_t node) { return node + 1; }
inline int32_t open_slot_closed(int32_t node) { return -1 - node; }
inline int32_t open_slot_node(int32_t slot) { return slot > 0 ? slot - 1 : -1 - slot; }

// Empties the heap and forgets its open, closed and reached Nodes; storage is kept.
void open_heap_empty(OpenHeap* heap);

// Empties the heap, restarts the arrival numbers and sets the capacity of its open Nodes.
void open_heap_reserve(OpenHeap* heap, uint32_t capacity);

// Grows the storage for n more entries, and with nodes for n more reached Nodes: true, or false
// when memory ran out (error 7).
bool open_heap_grow(OpenHeap* heap, uint32_t n, bool nodes);

// Makes room for at least n more entries, and with nodes for n more reached Nodes: true, or
// false when memory ran out (error 7).
inline bool open_heap_make_room(OpenHeap* heap, uint32_t n, bool nodes) {
    if (heap->storage - heap->size >= n &&
        (!nodes || heap->reached_storage - static_cast<uint32_t>(heap->reached_count) >= n)) {
        return true;
    }
    return open_heap_grow(heap, n, nodes);
}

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

// The caller has made room for the entry.
inline void open_heap_push(OpenHeap* heap, uint64_t key, float g, int32_t cell) {
    uint32_t pos = heap->size++;
    while (pos > 0) {
        const uint32_t parent = (pos - 1) / 2;
        if (heap->entries[parent].key < key) break;
        heap->entries[pos] = heap->entries[parent];
        pos = parent;
    }
    heap->entries[pos] = OpenEntry{key, g, cell};
}

// Removes and returns the least entry; the caller makes sure there is one. The hole at the top
// goes down to a leaf by the lesser child, one comparison a level, and the last entry rises
// into it from there: it seldom rises far, being one of the largest.
inline OpenEntry open_heap_pop(OpenHeap* heap) {
    OpenEntry* entries = heap->entries;
    const OpenEntry top = entries[0];
    const uint32_t size = --heap->size;
    if (size == 0) return top;
    const OpenEntry last = entries[size];
    uint32_t pos = 0;
    for (;;) {
        uint32_t child = 2 * pos + 1;
        if (child >= size) break;
        if (child + 1 < size && entries[child + 1].key < entries[child].key) ++child;
        entries[pos] = entries[child];
        pos = child;
    }
    while (pos > 0) {
        const uint32_t parent = (pos - 1) / 2;
        if (entries[parent].key < last.key) break;
        entries[pos] = entries[parent];
        pos = parent;
    }
    entries[pos] = last;
    return top;
}

// Empties the heap and returns how many entries it held; entries 0 .. that count - 1 are then
// sorted by key, largest first, which is the sorted list's order from its front.
uint32_t open_heap_drain_sorted(OpenHeap* heap);
