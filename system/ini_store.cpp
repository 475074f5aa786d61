// INI store: parsing, lookup, changes and the write-back.
#include "system/ini_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "runtime/engine_limits.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/file_save.h"
#include "system/ini_index.h"
#include "system/memory_file_name.h"

// A section of more pairs than this has an index of its own; a walk of fewer is as quick, and
// stores of many one-pair sections stay small.
constexpr int32_t kWalkedPairs = 8;

struct IniLookup {
    IniNameIndex sections;
    // Per section, in the sections' order: the index of its pairs, or null where they are walked.
    std::vector<std::unique_ptr<IniNameIndex>> pairs;
};

IniStore::~IniStore() { delete lookup; }

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_space(const char* p) {
    while (is_space(*p)) ++p;
    return p;
}

RtString text_range(const char* begin, const char* end) {
    RtString s;
    const uint32_t n = static_cast<uint32_t>(end - begin);
    if (n == 0) return s;
    char* buffer = string_get_buffer(&s, n);
    std::memcpy(buffer, begin, n);
    buffer[n] = 0;
    s.length = static_cast<int32_t>(n);
    return s;
}

struct SectionNames {
    const GrowArray<IniSection>* list;
    const char* operator()(int32_t i) const { return list->data[i].name.text; }
};

struct PairKeys {
    const GrowArray<IniPair>* list;
    const char* operator()(int32_t i) const { return list->data[i].key.text; }
};

// The first place of name in the list, found by a walk: for a store whose lookup could not be
// had, and for the pairs of small sections.
template <typename NameAt>
int32_t walk_for(int32_t count, const char* name, const NameAt& name_at) {
    for (int32_t i = 0; i < count; ++i) {
        if (ascii_equal_nocase(name_at(i), name)) return i;
    }
    return -1;
}

int32_t find_section(const IniStore* store, const char* name) {
    const SectionNames names{&store->sections};
    if (!store->lookup) return walk_for(store->sections.count, name, names);
    return store->lookup->sections.find(name, names);
}

IniNameIndex* pair_index(const IniStore* store, int32_t s) {
    return store->lookup ? store->lookup->pairs[size_t(s)].get() : nullptr;
}

int32_t find_pair(const IniStore* store, int32_t s, const char* key) {
    const IniSection& section = store->sections.data[s];
    const PairKeys keys{&section.pairs};
    const IniNameIndex* index = pair_index(store, s);
    return index ? index->find(key, keys) : walk_for(section.pairs.count, key, keys);
}

void lookup_drop(IniStore* store) {
    delete store->lookup;
    store->lookup = nullptr;
}

// Gives section s an index of its pairs when it has more than kWalkedPairs, else none. False
// without memory.
bool index_pairs(IniLookup* lookup, int32_t s, const IniSection& section) {
    std::unique_ptr<IniNameIndex>& index = lookup->pairs[size_t(s)];
    index.reset();
    if (section.pairs.count <= kWalkedPairs) return true;
    index.reset(new (std::nothrow) IniNameIndex);
    if (!index || !index->reserve(section.pairs.count)) return false;
    for (int32_t k = 0; k < section.pairs.count; ++k) {
        if (!index->append(PairKeys{&section.pairs})) return false;
    }
    return true;
}

// Indexes the store's lists as they stand; without memory the lookups walk them.
void lookup_build(IniStore* store) {
    lookup_drop(store);
    store->lookup = new (std::nothrow) IniLookup;
    if (!store->lookup) return;
    const GrowArray<IniSection>& sections = store->sections;
    bool whole = store->lookup->sections.reserve(sections.count);
    try {
        store->lookup->pairs.resize(size_t(sections.count));
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    for (int32_t s = 0; whole && s < sections.count; ++s) {
        whole = store->lookup->sections.append(SectionNames{&sections}) &&
                index_pairs(store->lookup, s, sections.data[s]);
    }
    if (!whole) lookup_drop(store);
}

// The section just appended to the store, recorded in its lookup.
void lookup_append_section(IniStore* store) {
    IniLookup* lookup = store->lookup;
    if (!lookup) return;
    try {
        lookup->pairs.emplace_back();
    } catch (const std::bad_alloc&) {
        lookup_drop(store);
        return;
    }
    if (!lookup->sections.append(SectionNames{&store->sections})) lookup_drop(store);
}

// The pair just appended to section s, recorded in its lookup.
void lookup_append_pair(IniStore* store, int32_t s) {
    IniLookup* lookup = store->lookup;
    if (!lookup) return;
    const IniSection& section = store->sections.data[s];
    IniNameIndex* index = lookup->pairs[size_t(s)].get();
    const bool recorded = index ? index->append(PairKeys{&section.pairs})
                                : index_pairs(lookup, s, section);
    if (!recorded) lookup_drop(store);
}

void store_empty(IniStore* store) {
    grow_array_clear(&store->sections, true);
    lookup_build(store);
    string_assign_text(&store->name, "");
    store->dirty = 0;
    store->cut_short = 0;
    store->unread = 0;
}

struct IniParser {
    RtString section_name;
    GrowArray<IniPair> pending;
};

// Moves the pending pairs into a new section; a header followed by no pair adds nothing. The
// section takes the parser's name when the parser needs it no more (a header naming the next
// section follows, or the end).
void flush_pending(IniStore* store, IniParser* parser, bool name_done) {
    GrowArray<IniPair>& pending = parser->pending;
    if (pending.count == 0) return;
    IniSection section;
    if (name_done) {
        section.name = std::move(parser->section_name);
    } else {
        section.name = parser->section_name;
    }
    // The section holds just its pairs; the pending list keeps its storage for the next one.
    if (grow_array_reserve(&section.pairs, pending.count)) {
        for (int32_t i = 0; i < pending.count; ++i) {
            section.pairs.data[i] = std::move(pending.data[i]);
        }
        section.pairs.count = pending.count;
    } else {
        store->cut_short = 1;
    }
    IniSection* slot = grow_array_append_slot(&store->sections);
    if (slot) {
        *slot = std::move(section);
    } else {
        store->cut_short = 1;
    }
    ini_pairs_clear(&pending, false);
}

void parse_line(IniStore* store, IniParser* parser, const char* line) {
    const char* p = skip_space(line);
    if (*p == ';') return;
    if (*p == '[') {
        const char* begin = skip_space(p + 1);
        const char* end = begin;
        while (*end && !is_space(*end) && *end != '=') ++end;
        if (end > begin && end[-1] == ']') --end;
        // A header without a name keeps the name before it.
        flush_pending(store, parser, end > begin);
        if (end > begin) parser->section_name = text_range(begin, end);
        return;
    }
    const char* key_end = p;
    while (*key_end && !is_space(*key_end) && *key_end != '=') ++key_end;
    if (!*key_end) return;  // a key without '='
    const char* q = key_end;
    if (*q != '=') {
        q = skip_space(q);
        if (*q != '=') return;
    }
    const char* value = skip_space(q + 1);
    if (!*value) return;
    const char* value_end = value + std::strlen(value);
    while (value_end > value && static_cast<unsigned char>(value_end[-1]) < 32) --value_end;
    IniPair* pair = grow_array_append_slot(&parser->pending);
    if (!pair) {
        store->cut_short = 1;
        return;
    }
    pair->key = text_range(p, key_end);
    pair->value = text_range(value, value_end);
}

void append_text(std::string* out, const RtString& s) {
    out->append(s.text, static_cast<size_t>(s.length));
}

// Writes a dirty store over its file. A store from the archive is never written, nor one that
// lost part of the file for want of memory, and a failed write leaves the old file as it was (the
// changes are lost).
void store_write_back(const IniStore* store) {
    if (!store->dirty || store->name.length == 0 || store->unread) return;
    if (memory_file_name_is(store->name.text)) return;
    if (store->cut_short) {
        char line[1200];
        std::snprintf(line, sizeof line,
                      "INI %.1024s: not written back, part of it was lost for want of memory\n",
                      store->name.text);
        error_log_append(line);
        return;
    }
    char path[PLATFORM_PATH_MAX];
    // An existing file of another spelling of the name is the one to replace.
    if (!platform_path_resolve(store->name.text, path, sizeof path) && !path[0]) return;
    const std::string text = ini_store_text(store);
    file_save_bytes(path, text.data(), text.size());
}

IniStore* global_store = nullptr;

void write_back_at_exit() {
    ini_write_back();
    delete global_store;
    global_store = nullptr;
}

}  // namespace

bool ini_pairs_reserve(GrowArray<IniPair>* pairs, int32_t n) { return grow_array_reserve(pairs, n); }

void ini_pairs_clear(GrowArray<IniPair>* pairs, bool free_storage) {
    grow_array_clear(pairs, free_storage);
}

void ini_load(IniStore* store, const RtString& name) {
    store_empty(store);
    char resolved[ARCHIVE_NAME_MAX];
    if (!archive_finder_lookup(media_finder, name.text, resolved, true)) {
        string_assign(&store->name, name);
    } else {
        string_assign_text(&store->name, resolved);
    }

    FileChannel channel;
    if (!file_channel_open(&channel, store->name.text)) {
        store->unread = !memory_file_name_is(store->name.text) &&
                        platform_path_may_hold_file(store->name.text);
        return;
    }
    IniParser parser;
    char line[INI_LINE_BUFFER];
    FileLineResult got;
    while ((got = file_channel_read_line_result(&channel, line, INI_LINE_BUFFER)) ==
           FileLineResult::line) {
        parse_line(store, &parser, line);
    }
    // What was read is used; the part a failed read hid must not be lost by a write-back.
    if (got == FileLineResult::failed) store->unread = 1;
    flush_pending(store, &parser, true);
    file_channel_close(&channel);
    lookup_build(store);
}

RtString ini_store_get(const IniStore* store, const RtString& section, const RtString& key,
                       const RtString& default_value) {
    int32_t s = find_section(store, section.text);
    if (s < 0) return default_value;
    int32_t k = find_pair(store, s, key.text);
    return k < 0 ? default_value : store->sections.data[s].pairs.data[k].value;
}

std::string ini_store_text(const IniStore* store) {
    std::string out;
    for (int32_t i = 0; i < store->sections.count; ++i) {
        const IniSection& section = store->sections.data[i];
        out += '[';
        append_text(&out, section.name);
        out += "]\r\n";
        for (int32_t j = 0; j < section.pairs.count; ++j) {
            append_text(&out, section.pairs.data[j].key);
            out += '=';
            append_text(&out, section.pairs.data[j].value);
            out += "\r\n";
        }
    }
    return out;
}

IniStore* ini_store_instance() {
    if (!global_store) {
        global_store = new IniStore;
        std::atexit(write_back_at_exit);
    }
    return global_store;
}

void ini_open(const RtString& name) {
    IniStore* store = ini_store_instance();
    store_write_back(store);
    if (name.length > 0) {
        ini_load(store, name);
    } else {
        store_empty(store);
    }
}

RtString ini_get(const RtString& section, const RtString& key, const RtString& default_value) {
    return ini_store_get(ini_store_instance(), section, key, default_value);
}

void ini_set(const RtString& section, const RtString& key, const RtString& value) {
    IniStore* store = ini_store_instance();
    GrowArray<IniSection>& sections = store->sections;
    int32_t s = find_section(store, section.text);
    if (key.length == 0) {
        if (s < 0) return;
        if (IniLookup* lookup = store->lookup) {
            lookup->sections.remove_moving_last(s, SectionNames{&sections});
            lookup->pairs[size_t(s)] = std::move(lookup->pairs.back());
            lookup->pairs.pop_back();
        }
        if (s != sections.count - 1) sections.data[s] = std::move(sections.data[sections.count - 1]);
        sections.data[sections.count - 1] = IniSection();
        --sections.count;
        store->dirty = 1;
        return;
    }
    if (s < 0) {
        IniSection* fresh = grow_array_append_slot(&sections);
        if (!fresh) {
            store->cut_short = 1;  // the list that could not grow is empty
            lookup_build(store);
            return;
        }
        *fresh = IniSection();
        fresh->name = section;
        s = sections.count - 1;
        lookup_append_section(store);
    }
    IniSection& target = sections.data[s];
    int32_t k = find_pair(store, s, key.text);
    if (k >= 0) {
        if (value.length > 0) {
            target.pairs.data[k].value = value;
        } else {
            if (IniNameIndex* index = pair_index(store, s)) {
                index->remove_moving_last(k, PairKeys{&target.pairs});
            }
            if (k != target.pairs.count - 1) {
                target.pairs.data[k] = std::move(target.pairs.data[target.pairs.count - 1]);
            }
            target.pairs.data[target.pairs.count - 1] = IniPair();
            --target.pairs.count;
        }
        store->dirty = 1;
        return;
    }
    if (value.length == 0) return;
    IniPair* pair = grow_array_append_slot(&target.pairs);
    if (!pair) {
        store->cut_short = 1;  // the list that could not grow is empty
        if (store->lookup && !index_pairs(store->lookup, s, target)) lookup_drop(store);
        return;
    }
    pair->key = key;
    pair->value = value;
    lookup_append_pair(store, s);
    store->dirty = 1;
}

void ini_write_back() {
    if (!global_store) return;
    store_write_back(global_store);
    store_empty(global_store);
}
