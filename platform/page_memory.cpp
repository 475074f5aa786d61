// Page blocks from anonymous private mappings.
#include "platform/page_memory.h"

#include <sys/mman.h>

void* page_memory_take(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void* page_memory_resize(void* block, size_t old_bytes, size_t new_bytes) {
    void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}

void page_memory_give(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}
