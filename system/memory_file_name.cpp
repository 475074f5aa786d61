// Memory blocks behind "mem://" names. Only published blocks open: a name is never trusted as an
// address on its own.
#include "system/memory_file_name.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kPublishedMax = 64;
MemoryBlock* published_blocks[kPublishedMax];  // trivially destructible: valid during exit

// Reads blanks then hexadecimal digits as strtol in base 16 would; false when there is no digit
// or the number does not fit 64 bits.
bool read_hex(const char** p, uint64_t* value) {
    const char* s = *p;
    while (*s == ' ' || (*s >= 9 && *s <= 13)) ++s;
    uint64_t v = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        int d;
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
        else break;
        // A bit set in the top four would be lost by the next shift: sixteen f digits pass, a
        // seventeenth digit fails, and leading zeros may run to any length.
        if (v >> 60) return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    *p = s;
    *value = v;
    return digits > 0;
}

}  // namespace

MemoryBlock* memory_block_create(int64_t size) {
    if (size < 0) return nullptr;
    // The extra byte makes a size of 0 a real allocation and leaves a zero after the last byte.
    uint8_t* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (!data) return nullptr;
    MemoryBlock* block = memory_block_adopt(data, size);
    // A failed adoption does not free the buffer, so it still belongs to this function.
    if (!block) std::free(data);
    return block;
}

MemoryBlock* memory_block_adopt(uint8_t* data, int64_t size) {
    if (!data || size < 0) return nullptr;
    MemoryBlock* block = new (std::nothrow) MemoryBlock{data, size, 1, false};
    return block;
}

void memory_block_retain(MemoryBlock* block) {
    if (block) ++block->references;
}

void memory_block_release(MemoryBlock* block) {
    if (!block) return;
    if (--block->references > 0) return;
    memory_block_withdraw(block);
    std::free(block->data);
    delete block;
}

bool memory_block_publish(MemoryBlock* block) {
    if (!block) return false;
    if (block->published) return true;
    for (MemoryBlock*& slot : published_blocks) {
        if (slot) continue;
        slot = block;
        block->published = true;
        return true;
    }
    return false;
}

void memory_block_withdraw(MemoryBlock* block) {
    if (!block || !block->published) return;
    for (MemoryBlock*& slot : published_blocks)
        if (slot == block) slot = nullptr;
    block->published = false;
}

bool memory_file_name_is(const char* name) { return name && std::strncmp(name, "mem://", 6) == 0; }

bool memory_file_name_make(const MemoryBlock* block, char* out, size_t out_size) {
    if (!block || out_size == 0) return false;
    uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block->data));
    // A size of 255 is written as six blanks and "ff"; read_hex skips those blanks on the way
    // back.
    int n = std::snprintf(out, out_size, "mem://%8" PRIx64 ".%8" PRIx64,
                          static_cast<uint64_t>(block->size), address);
    if (n < 0 || static_cast<size_t>(n) >= out_size) {
        out[0] = 0;
        return false;
    }
    return true;
}

MemoryBlock* memory_file_name_find(const char* name) {
    if (!memory_file_name_is(name)) return nullptr;
    const char* p = name + 6;
    uint64_t size = 0, address = 0;
    if (!read_hex(&p, &size) || *p != '.') return nullptr;
    ++p;
    if (!read_hex(&p, &address) || *p != 0) return nullptr;
    // The match is returned without a new reference; a caller that keeps it must retain it.
    for (MemoryBlock* block : published_blocks) {
        if (block && static_cast<uint64_t>(block->size) == size &&
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block->data)) == address)
            return block;
    }
    return nullptr;
}
