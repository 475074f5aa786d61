// Storage, renumbering and draining of the search's open heap.
#include "pathfind/open_heap.h"

#include <algorithm>
#include <new>

#include "runtime/runtime_error.h"

namespace {

void heap_free(OpenHeap* heap) {
    delete[] heap->entries;
    delete[] heap->slots;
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
    OpenEntry* entries = new (std::nothrow) OpenEntry[capacity];
    int32_t* slots = new (std::nothrow) int32_t[cells > 0 ? cells : 0];
    if (!entries || !slots) {
        delete[] entries;
        delete[] slots;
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
