// Page blocks from anonymous private mappings. Blocks up to arena_most_bytes are carved from
// chunks of chunk_bytes, so that taking and giving back a block mostly costs no system call: a
// load of many small lists maps a chunk now and then instead of one mapping per list. Larger
// blocks are mappings of their own and grow by remapping their pages; huge-page ones are mappings
// of their own with the kernel's advice.
#include "platform/page_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

constexpr size_t page_bytes = 4096;
constexpr size_t huge_page_bytes = size_t{2} << 20;
constexpr size_t chunk_bytes = size_t(64) << 20;
constexpr size_t arena_most_bytes = size_t(1) << 20;
// Pages given back while other blocks of their chunk live are returned to the system in batches,
// once this many bytes or runs have gathered, so a chunk never holds much more than it hands out.
constexpr size_t freed_batch_bytes = chunk_bytes / 4;
constexpr size_t runs_most = 16;

struct Run {
    size_t offset;
    size_t bytes;
};

// A chunk's book, kept apart from its pages so that a chunk whose blocks are never written is
// never touched. Blocks are handed out from next on and not reused within the chunk; when its
// last block comes back the chunk is unmapped or, when blocks are being taken from it, emptied of
// its pages and handed out again from the start.
struct Chunk {
    char* base = nullptr;
    size_t next = 0;  // offset of the first byte never handed out
    size_t live = 0;  // blocks handed out and not yet given back
    size_t freed_bytes = 0;
    size_t runs = 0;
    Run freed[runs_most];  // given back, their pages perhaps still resident
};

std::mutex guard;
std::map<uintptr_t, Chunk>& chunks() {  // by base address
    static std::map<uintptr_t, Chunk>* all = new std::map<uintptr_t, Chunk>();
    return *all;
}
Chunk* current = nullptr;  // the chunk blocks are taken from

size_t whole_pages(size_t bytes) { return (bytes + page_bytes - 1) & ~(page_bytes - 1); }
size_t whole_huge_pages(size_t bytes) {
    return (bytes + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
}

void* map_pages(size_t bytes, int flags) {
    void* block =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

// Chunks are mostly address space that is never written, so they are not charged as memory
// up front.
Chunk* chunk_open() {
    char* base = static_cast<char*>(map_pages(chunk_bytes, MAP_NORESERVE));
    if (!base) return nullptr;
    try {
        Chunk* chunk = &chunks()[reinterpret_cast<uintptr_t>(base)];
        chunk->base = base;
        return chunk;
    } catch (const std::bad_alloc&) {
        munmap(base, chunk_bytes);
        return nullptr;
    }
}

void chunk_close(Chunk* chunk) {
    munmap(chunk->base, chunk_bytes);
    chunks().erase(reinterpret_cast<uintptr_t>(chunk->base));
}

// The chunk holding block, or null when it is no chunk's.
Chunk* chunk_of(void* block) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    auto found = chunks().upper_bound(at);
    if (found == chunks().begin()) return nullptr;
    --found;
    return at - found->first < chunk_bytes ? &found->second : nullptr;
}

// Sorts the gathered runs and joins neighbours, so that blocks given back in a row take one run.
void chunk_join_runs(Chunk* chunk) {
    std::sort(chunk->freed, chunk->freed + chunk->runs,
              [](const Run& a, const Run& b) { return a.offset < b.offset; });
    size_t joined = 0;
    for (size_t i = 0; i < chunk->runs; ++i) {
        if (joined > 0 && chunk->freed[joined - 1].offset + chunk->freed[joined - 1].bytes ==
                              chunk->freed[i].offset) {
            chunk->freed[joined - 1].bytes += chunk->freed[i].bytes;
        } else {
            chunk->freed[joined++] = chunk->freed[i];
        }
    }
    chunk->runs = joined;
}

// Returns the pages of the gathered runs to the system.
void chunk_release_runs(Chunk* chunk) {
    for (size_t i = 0; i < chunk->runs; ++i) {
        madvise(chunk->base + chunk->freed[i].offset, chunk->freed[i].bytes, MADV_DONTNEED);
    }
    chunk->runs = 0;
    chunk->freed_bytes = 0;
}

void* arena_take(size_t bytes) {
    std::lock_guard<std::mutex> lock(guard);
    if (!current || current->next + bytes > chunk_bytes) {
        Chunk* fresh = chunk_open();
        if (!fresh) return nullptr;
        if (current && current->live == 0) chunk_close(current);
        current = fresh;
    }
    void* block = current->base + current->next;
    current->next += bytes;
    ++current->live;
    return block;
}

void arena_give(Chunk* chunk, void* block, size_t bytes) {
    if (--chunk->live == 0) {
        if (chunk != current) {
            chunk_close(chunk);
            return;
        }
        // Every page handed out reads as zero again before it is handed out anew.
        madvise(chunk->base, chunk->next, MADV_DONTNEED);
        chunk->next = 0;
        chunk->runs = 0;
        chunk->freed_bytes = 0;
        return;
    }
    chunk->freed[chunk->runs++] = Run{size_t(static_cast<char*>(block) - chunk->base), bytes};
    chunk->freed_bytes += bytes;
    if (chunk->freed_bytes >= freed_batch_bytes) {
        chunk_join_runs(chunk);
        chunk_release_runs(chunk);
    } else if (chunk->runs == runs_most) {
        // Runs that stay apart after joining are released rather than kept past the book.
        chunk_join_runs(chunk);
        if (chunk->runs > runs_most / 2) chunk_release_runs(chunk);
    }
}

}  // namespace

void* page_memory_take(size_t bytes) {
    const size_t whole = whole_pages(bytes);
    return whole <= arena_most_bytes ? arena_take(whole) : map_pages(whole, 0);
}

void* page_memory_resize(void* block, size_t old_bytes, size_t new_bytes, size_t kept_bytes) {
    const size_t old_whole = whole_pages(old_bytes);
    const size_t new_whole = whole_pages(new_bytes);
    if (old_whole > arena_most_bytes && new_whole > arena_most_bytes) {
        void* moved = mremap(block, old_whole, new_whole, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    }
    void* fresh = page_memory_take(new_bytes);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, std::min(kept_bytes, std::min(old_bytes, new_bytes)));
    page_memory_give(block, old_bytes);
    return fresh;
}

void page_memory_give(void* block, size_t bytes) {
    if (!block) return;
    const size_t whole = whole_pages(bytes);
    if (whole > arena_most_bytes) {
        munmap(block, whole);
        return;
    }
    std::lock_guard<std::mutex> lock(guard);
    // Every block this small came from a chunk.
    if (Chunk* chunk = chunk_of(block)) arena_give(chunk, block, whole);
}

void* page_memory_take_huge(size_t bytes) {
    const size_t size = whole_huge_pages(bytes);
    // One huge page more than the block, then the ends cut off to leave it aligned.
    const size_t spread = size + huge_page_bytes;
    auto* raw = static_cast<char*>(map_pages(spread, 0));
    if (!raw) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    char* block =
        raw + (((start + huge_page_bytes - 1) & ~uintptr_t{huge_page_bytes - 1}) - start);
    if (block > raw) munmap(raw, size_t(block - raw));
    char* tail = block + size;
    if (tail < raw + spread) munmap(tail, size_t(raw + spread - tail));
    // Advice only: where it is refused the block serves in small pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void page_memory_give_huge(void* block, size_t bytes) {
    if (block) munmap(block, whole_huge_pages(bytes));
}
