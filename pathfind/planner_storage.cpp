// Huge pages for large planner arrays, the heap for small ones.
#include "pathfind/planner_storage.h"

#include <cstdlib>

#include "platform/page_memory.h"

namespace {

constexpr size_t kHugeFrom = size_t{1} << 20;

}  // namespace

void* planner_storage_take(size_t bytes) {
    if (bytes >= kHugeFrom) return page_memory_take_huge(bytes);
    return std::calloc(1, bytes);
}

void planner_storage_give(void* block, size_t bytes) {
    if (bytes >= kHugeFrom) {
        page_memory_give_huge(block, bytes);
    } else {
        std::free(block);
    }
}
