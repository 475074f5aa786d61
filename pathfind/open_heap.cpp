// Storage, renumbering and draining of the search's open heap.
#include "pathfind/open_heap.h"

#include <algorithm>
#include "pathfind/planner_storage.h"
#include "runtime/runtime_error.h"

namespace {

// Storage blocks are never empty: a heap of no capacity or over no cells still holds one.
uint32_t block_count(int64_t n) { return n > 0 ? static_cast<uint32_t>(n) : 1; }

void heap_free(OpenHeap* heap) {
    planner_storage_give_array(heap->entries, block_count(heap->capacity));
    planner_storage_give_array(heap->slots, block_count(heap->cells));
    heap->entries = nullptr;
    heap->slots = nullptr;
    heap->capacity = 0;
    heap->size = 0;
    heap->cells = 0;
}

}  // namespace

OpenHeap::~OpenHeap() { heap_free(this); }

int32_t open_heap_reserve(OpenHeap* heap, uint32_t capacity, int32_t cells) {
    if (heap->entries && heap->slots && capacity == heap->capacity && cells == heap->cells) {
        open_heap_reset(heap);
        return 1;
    }
    heap_free(heap);
    OpenEntry* entries = planner_storage_take_array<OpenEntry>(block_count(capacity));
    int32_t* slots = planner_storage_take_array<int32_t>(block_count(cells));
    if (!entries || !slots) {
        planner_storage_give_array(entries, block_count(capacity));
        planner_storage_give_array(slots, block_count(cells));
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    heap->entries = entries;
    heap->slots = slots;
    heap->capacity = capacity;
    heap->cells = cells;
    open_heap_reset(heap);
    return 1;
}

void open_heap_reset(OpenHeap* heap) {
    heap->size = 0;
    heap->arrivals = 0;
    // kOpenSlotNone is all bits set.
    if (heap->slots) std::memset(heap->slots, 0xFF, sizeof(int32_t) * heap->cells);
}

void open_heap_renumber(OpenHeap* heap) {
    OpenEntry* begin = heap->entries;
    OpenEntry* end = begin + heap->size;
    std::sort(begin, end, [](const OpenEntry& a, const OpenEntry& b) { return a.key < b.key; });
    // Ascending keys already form a heap; only the positions and arrival numbers change.
    for (uint32_t i = 0; i < heap->size; ++i) {
        OpenEntry& e = heap->entries[i];
        e.key = (e.key & 0xFFFFFFFF00000000u) | i;
        heap->slots[e.cell] = static_cast<int32_t>(i);
    }
    heap->arrivals = heap->size;
}

uint32_t open_heap_drain_sorted(OpenHeap* heap) {
    const uint32_t n = heap->size;
    std::sort(heap->entries, heap->entries + n,
              [](const OpenEntry& a, const OpenEntry& b) { return a.key > b.key; });
    heap->size = 0;
    return n;
}
