// The program's inline data (DATA lines): constant lists read one item at a time (READ) from
// the current block, which RESTORE chooses.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct DataItem {
    double value;      // a number item's value
    const char* text;  // a text item's text; null for a number item
};

struct DataBlock {
    const DataItem* items;
    int32_t count;
    int32_t read_index;  // next item to read; 0 after restore
};

// The block that reads take items from; null until the first restore.
extern DataBlock* data_current_block;

// Makes block current and starts it again at its first item; returns block.
DataBlock* data_restore(DataBlock* block);

// Read the next item; reading with no current block or past its last item is fatal (error 20)
// and leaves out unwritten.
void data_read_int(int32_t* out);
void data_read_float(double* out);
void data_read_string(RtString* out);
