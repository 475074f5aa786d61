#include "runtime/inline_data.h"

#include <cstdlib>

#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"

DataBlock* data_current_block = nullptr;

namespace {

// The next item, or null after the fatal error (when the end was already under way).
const DataItem* next_item() {
    DataBlock* block = data_current_block;
    if (!block || !block->items || block->read_index < 0 || block->read_index >= block->count) {
        runtime_fatal(ERR_OUT_OF_DATA);
        return nullptr;
    }
    return &block->items[block->read_index++];
}

}  // namespace

DataBlock* data_restore(DataBlock* block) {
    if (block) block->read_index = 0;
    data_current_block = block;
    return block;
}

void data_read_int(int32_t* out) {
    const DataItem* item = next_item();
    if (!item) return;
    // atoi: leading blanks, one sign, decimal digits; values past the int range saturate
    // through strtol rather than overflow.
    if (item->text) {
        const long value = strtol(item->text, nullptr, 10);
        *out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN
                                                                 : static_cast<int32_t>(value);
    } else {
        *out = double_to_int32(item->value);
    }
}

void data_read_float(double* out) {
    const DataItem* item = next_item();
    if (!item) return;
    *out = item->text ? text_to_double(item->text) : item->value;
}

void data_read_string(RtString* out) {
    const DataItem* item = next_item();
    if (!item) return;
    if (item->text) {
        string_assign_text(out, item->text);
    } else {
        RtString number;
        string_from_double(&number, item->value);
        string_assign(out, number);
    }
}
