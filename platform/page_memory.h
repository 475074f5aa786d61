// Storage straight from the system in whole pages: zero until written and costing no memory
// until then, so a block reserved large but written little holds only the pages it wrote. Taking
// and giving back a block is cheap: most come from larger mappings, not a mapping each.
#pragma once

#include <cstddef>

// A zeroed block of at least bytes (bytes > 0); null when the system has none.
void* page_memory_take(size_t bytes);

// The block of old_bytes at block, grown to new_bytes: its first kept_bytes keep their values
// (large blocks keep all, the system moving their pages instead of copying them) and the new part
// is zero. Null (the block untouched) when it cannot be had.
void* page_memory_resize(void* block, size_t old_bytes, size_t new_bytes, size_t kept_bytes);

// Gives a block of bytes back; null does nothing.
void page_memory_give(void* block, size_t bytes);

// A zeroed block of at least bytes (bytes > 0) for data written densely: whole 2 MiB units on
// 2 MiB boundaries, offered to the system's huge pages, where one fault maps 2 MiB instead of a
// trap for every 4 KiB. Without huge pages it faults in small pages. Null when there is none.
void* page_memory_take_huge(size_t bytes);

// Gives back a block that page_memory_take_huge gave for the same bytes; null does nothing.
void page_memory_give_huge(void* block, size_t bytes);
