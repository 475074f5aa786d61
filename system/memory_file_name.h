// Memory blocks that stand in for files, and the "mem://" names that point at them.
//
// A name has the form "mem://" + size + "." + address, both in lower-case hexadecimal padded with
// blanks to at least 8 characters, the whole 64-bit address kept. A name opens only while the
// block it names is published by its owner (an archive finder): any other "mem://" name is a file
// that does not exist. Readers that open a block take a reference, so the bytes stay valid for
// them after the owner has moved on.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlock {
    uint8_t* data;       // never null, even for an empty block
    int64_t size;
    int32_t references;  // the owner's and every open reader's
    bool published;      // its name currently opens it
};

// A new block of size bytes (zeroed), held by the caller; null when memory cannot be had.
MemoryBlock* memory_block_create(int64_t size);
// Takes over a malloc'd buffer of size bytes (at least one byte allocated) as a new block.
MemoryBlock* memory_block_adopt(uint8_t* data, int64_t size);
void memory_block_retain(MemoryBlock* block);
// Drops one reference; the last one frees the block (and withdraws its name).
void memory_block_release(MemoryBlock* block);

// Makes the block's name open it / stops that. Publishing fails only when the table is full.
bool memory_block_publish(MemoryBlock* block);
void memory_block_withdraw(MemoryBlock* block);

// True for any text that begins with "mem://" (what every writer refuses).
bool memory_file_name_is(const char* name);

// The name of a block into out; false when out is too small.
bool memory_file_name_make(const MemoryBlock* block, char* out, size_t out_size);

// The published block that name names exactly (size and address), or null.
MemoryBlock* memory_file_name_find(const char* name);
