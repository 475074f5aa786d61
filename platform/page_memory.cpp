// Page blocks from anonymous private mappings; huge-page ones with the kernel's advice.
#include "platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t whole_huge_pages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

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

void* page_memory_take_huge(size_t bytes) {
    const size_t size = whole_huge_pages(bytes);
    // One huge page more than the block, then the ends cut off to leave it aligned.
    const size_t spread = size + kHugePage;
    auto* raw = static_cast<char*>(page_memory_take(spread));
    if (!raw) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    char* block = raw + (((start + kHugePage - 1) & ~uintptr_t{kHugePage - 1}) - start);
    if (block > raw) page_memory_give(raw, size_t(block - raw));
    char* tail = block + size;
    if (tail < raw + spread) page_memory_give(tail, size_t(raw + spread - tail));
    // Advice only: where it is refused the block serves in small pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void page_memory_give_huge(void* block, size_t bytes) {
    page_memory_give(block, whole_huge_pages(bytes));
}
