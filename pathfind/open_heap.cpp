// Storage, renumbering and draining of the search's open heap.
#include "pathfind/open_heap.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/runtime_error.h"

namespace {

// Grows the heap's arrays on demand, and reorders entries by a 64-bit key whose low half is an
// arrival number. Emptying or reserving only resets counters, so storage already obtained serves
// the next search. Both sorts work in place on the first size entries.
constexpr uint32_t kFirstEntries = 64;

// The storage to grow to, geometrically, for used + n elements; 0 beyond 32 bits.
uint64_t grown_storage(uint32_t storage, uint64_t used, uint32_t n) {
    uint64_t want = storage < kFirstEntries ? kFirstEntries : uint64_t{storage} * 2;
    // Doubling may fall short of a large request: storage 100 with 100 used and n = 300 gives 400,
    // not 200.
    if (want < used + n) want = used + n;
    if (want > UINT32_MAX) want = UINT32_MAX;
    return want >= used + n ? want : 0;
}

template <typename T>
bool grow(T** block, uint64_t elements) {
    // When realloc fails the old block stays valid and *block still points to it.
    void* grown = elements ? std::realloc(*block, sizeof(T) * elements) : nullptr;
    if (!grown) return false;
    *block = static_cast<T*>(grown);
    return true;
}

bool make_room(OpenHeap* heap, uint32_t n, bool nodes) {
    if (heap->storage - heap->size < n) {
        const uint64_t want = grown_storage(heap->storage, heap->size, n);
        if (!grow(&heap->entries, want)) return false;
        heap->storage = static_cast<uint32_t>(want);
    }
    const uint64_t used = static_cast<uint32_t>(heap->reached_count);
    if (nodes && heap->reached_storage - used < n) {
        const uint64_t want = grown_storage(heap->reached_storage, used, n);
        // Both arrays share reached_storage, which is raised only once both have grown.
        if (!grow(&heap->reached, want) || !grow(&heap->parents, want)) return false;
        heap->reached_storage = static_cast<uint32_t>(want);
    }
    return true;
}

}  // namespace

OpenHeap::~OpenHeap() {
    std::free(entries);
    std::free(reached);
    std::free(parents);
}

void open_heap_empty(OpenHeap* heap) {
    heap->size = 0;
    heap->open = 0;
    heap->closed = 0;
    heap->in_use = 0;
    heap->cells_dirty = 0;
    heap->reached_count = 0;
}

void open_heap_reserve(OpenHeap* heap, uint32_t capacity) {
    open_heap_empty(heap);
    heap->arrivals = 0;
    heap->capacity = capacity;
}

bool open_heap_grow(OpenHeap* heap, uint32_t n, bool nodes) {
    if (make_room(heap, n, nodes)) return true;
    runtime_set_error(ERR_OUT_OF_MEMORY);
    return false;
}

void open_heap_renumber(OpenHeap* heap) {
    OpenEntry* begin = heap->entries;
    OpenEntry* end = begin + heap->size;
    std::sort(begin, end, [](const OpenEntry& a, const OpenEntry& b) { return a.key < b.key; });
    // Ascending keys already form a heap; only the arrival numbers change.
    for (uint32_t i = 0; i < heap->size; ++i) {
        OpenEntry& e = heap->entries[i];
        // Keeps the high half and makes the rank the low half: (5, 9), (5, 40), (7, 3) become (5,
        // 0), (5, 1), (7, 2), so ties keep their order.
        e.key = (e.key & 0xFFFFFFFF00000000u) | i;
    }
    heap->arrivals = heap->size;
}

uint32_t open_heap_drain_sorted(OpenHeap* heap) {
    const uint32_t n = heap->size;
    std::sort(heap->entries, heap->entries + n,
              [](const OpenEntry& a, const OpenEntry& b) { return a.key > b.key; });
    // The entries stay in storage, smallest key last, for the caller to read using the returned
    // count.
    heap->size = 0;
    return n;
}
