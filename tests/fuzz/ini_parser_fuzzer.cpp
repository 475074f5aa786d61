// Feeds arbitrary bytes to the INI loader as an in-memory file, then looks values up and formats
// the store the way a write-back would; then loads them into the global store and changes it as
// the bytes say. The loaded lists are copied into plain lists that follow each change the plain
// way, and every lookup and the store's text are checked against them, so that a change that
// reaches the wrong entry shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ascii_case.h"
#include "system/ini_store.h"
#include "system/memory_file_name.h"
#include "tests/support/ini_model.h"

namespace {

// Control bytes at a value's end are never kept, so "\x01" marks the default.
void check_lookup(const IniStore& store, const IniModel& model, const std::string& section,
                  const std::string& key) {
    const RtString got = ini_store_get(&store, section.c_str(), key.c_str(), "\x01");
    const std::string* want = model.find(section, key);
    if (std::strcmp(got.text, want ? want->c_str() : "\x01") != 0) __builtin_trap();
}

// A name of the lists chosen by the byte, or one of the few names no list holds yet.
std::string section_by(const IniModel& model, uint8_t b) {
    const size_t n = model.sections().size();
    if (b % 4 == 0 || n == 0) return b % 8 == 0 ? "FRESH" : "fresh";
    return model.sections()[b % n].first;
}

std::string key_by(const IniModel& model, const std::string& section, uint8_t b) {
    for (const IniModel::Section& found : model.sections()) {
        if (!ascii_equal_nocase(found.first.c_str(), section.c_str())) continue;
        if (b % 5 == 0 || found.second.empty()) break;
        return found.second[b % found.second.size()].first;
    }
    return b % 2 == 0 ? "NEW" : "new";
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
        const IniModel loaded = IniModel::copy_of(store);
        for (int32_t i = 0; i < store.sections.count && i < 4; ++i) {
            const IniSection& section = store.sections.data[i];
            for (int32_t j = 0; j < section.pairs.count && j < 4; ++j) {
                RtString value = ini_store_get(&store, section.name, section.pairs.data[j].key, "");
                if (value.length > 1022) __builtin_trap();  // a value never outgrows its line
                check_lookup(store, loaded, section.name.text, section.pairs.data[j].key.text);
            }
        }
        if (ini_store_text(&store) != loaded.text()) __builtin_trap();

        // The same bytes in the global store (a memory file is never written back), changed by
        // the first of them: a section and key the store holds or a fresh one, a section
        // removed, a pair removed, or a value set.
        ini_open(name);
        const IniStore& global = *ini_store_instance();
        IniModel model = IniModel::copy_of(global);
        for (size_t i = 0; i < size && i < 64; ++i) {
            const std::string section = section_by(model, data[i]);
            const std::string key = data[i] % 16 == 1 ? "" : key_by(model, section, data[i] >> 3);
            const std::string value = data[i] % 3 == 0 ? "" : "v" + std::to_string(i);
            ini_set(section.c_str(), key.c_str(), value.c_str());
            model.set(section, key, value);
            check_lookup(global, model, section, key_by(model, section, data[i] >> 2));
            check_lookup(global, model, section_by(model, data[i] >> 1), key);
        }
        if (ini_store_text(&global) != model.text()) __builtin_trap();
        ini_open(RtString());
    }
    memory_block_release(block);
    return 0;
}
