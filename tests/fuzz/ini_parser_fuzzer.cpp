// Feeds arbitrary bytes to the INI loader as an in-memory file, then looks values up and formats
// the store the way a write-back would; then loads them into the global store and changes it as
// the bytes say, every lookup checked against a walk of the store's lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ascii_case.h"
#include "system/ini_store.h"
#include "system/memory_file_name.h"

namespace {

// The value of the first pair of key in the first section of that name, by a walk; null for none.
const char* walked_value(const IniStore& store, const char* section, const char* key) {
    for (int32_t s = 0; s < store.sections.count; ++s) {
        const IniSection& found = store.sections.data[s];
        if (!ascii_equal_nocase(found.name.text, section)) continue;
        for (int32_t k = 0; k < found.pairs.count; ++k) {
            const IniPair& pair = found.pairs.data[k];
            if (ascii_equal_nocase(pair.key.text, key)) return pair.value.text;
        }
        return nullptr;
    }
    return nullptr;
}

// Control bytes at a value's end are never kept, so "\x01" marks the default.
void check_lookup(const IniStore& store, const RtString& section, const RtString& key) {
    const RtString got = ini_store_get(&store, section, key, "\x01");
    const char* want = walked_value(store, section.text, key.text);
    if (std::strcmp(got.text, want ? want : "\x01") != 0) __builtin_trap();
}

// A name of the store's lists chosen by the byte, or one of the few names no list holds yet.
RtString section_by(const IniStore& store, uint8_t b) {
    const int32_t n = store.sections.count;
    if (b % 4 == 0 || n == 0) return RtString(b % 8 == 0 ? "FRESH" : "fresh");
    return store.sections.data[b % n].name;
}

RtString key_by(const IniStore& store, const RtString& section, uint8_t b) {
    for (int32_t s = 0; s < store.sections.count; ++s) {
        const IniSection& found = store.sections.data[s];
        if (!ascii_equal_nocase(found.name.text, section.text)) continue;
        if (b % 5 == 0 || found.pairs.count == 0) break;
        return found.pairs.data[b % found.pairs.count].key;
    }
    return RtString(b % 2 == 0 ? "NEW" : "new");
}

}  // namespace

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
                check_lookup(store, section.name, section.pairs.data[j].key);
            }
        }
        const std::string text = ini_store_text(&store);
        (void)text;

        // The same bytes in the global store (a memory file is never written back), changed by
        // the first of them: a section and key the store holds or a fresh one, a section
        // removed, a pair removed, or a value set.
        ini_open(name);
        const IniStore& global = *ini_store_instance();
        for (size_t i = 0; i < size && i < 64; ++i) {
            const RtString section = section_by(global, data[i]);
            const RtString key =
                data[i] % 16 == 1 ? RtString() : key_by(global, section, data[i] >> 3);
            ini_set(section, key, data[i] % 3 == 0 ? RtString() : RtString("v"));
            check_lookup(global, section, key_by(global, section, data[i] >> 2));
            check_lookup(global, section_by(global, data[i] >> 1), key);
        }
        ini_open(RtString());
    }
    memory_block_release(block);
    return 0;
}
