// Feeds arbitrary bytes to the INI loader as an in-memory file, then looks values up and formats
// the store the way a write-back would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "system/ini_store.h"
#include "system/memory_file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBlock* block = memory_block_create(int64_t(size));
    if (!block) return 0;
    if (size > 0) std::memcpy(block->data, data, size);
    char name[64];
    if (memory_block_publish(block) && memory_file_name_make(block, name, sizeof name)) {
        IniStore store;
        ini_load(&store, name);
        for (int32_t i = 0; i < store.sections.count && i < 4; ++i) {
            const IniSection& section = store.sections.data[i];
            for (int32_t j = 0; j < section.pairs.count && j < 4; ++j) {
                RtString value = ini_store_get(&store, section.name, section.pairs.data[j].key, "");
                if (value.length > 1022) __builtin_trap();  // a value never outgrows its line
            }
        }
        const std::string text = ini_store_text(&store);
        (void)text;
    }
    memory_block_release(block);
    return 0;
}
