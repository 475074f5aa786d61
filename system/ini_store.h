// INI files held in memory: sections in file order, each with its key/value pairs in file order.
// The language has one global store (open, get, set; written back when changed); model-set
// loaders keep stores of their own. Files are found through the media finder, so a store may
// come from the packed archive; such a store is never written back.
//
// File format: "[name]" section lines, "key=value" lines, ';' comment lines. Written back with
// CR LF line ends, no blank lines, no comments, no blanks around '='.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/string_value.h"
#include "system/grow_array.h"

struct IniPair {
    RtString key;
    RtString value;
};

struct IniSection {
    RtString name;
    GrowArray<IniPair> pairs;
};

template <>
struct Relocatable<IniPair> : std::true_type {};
template <>
struct Relocatable<IniSection> : std::true_type {};

struct IniLookup;

struct IniStore {
    GrowArray<IniSection> sections;
    RtString name;      // the resolved name of the last load; empty when the store has no file
    uint8_t dirty = 0;  // changed since loaded
    // Pairs or sections of the file were lost for want of memory (in the load or a change): the
    // store is kept and read as it is, but never written back over its file.
    uint8_t cut_short = 0;
    // The load found a file it could not read (held by a writer, closed to this user, behind a
    // name the system would not resolve), or a read failed part way (a damaged disk, a network
    // file system that dropped): the store never replaces what it did not read.
    uint8_t unread = 0;
    // Finds sections and pairs by name for the lookups, made by the load and kept by changes;
    // null where memory ran out, and the lookups then walk the lists.
    IniLookup* lookup = nullptr;

    IniStore() = default;
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;
};

// Global store (the language's INI commands).

// Writes the current store back when it is dirty (a store cut short is not written, with a line
// in the error log), then loads name; an empty name empties it.
void ini_open(const RtString& name);

// The value of key in the first section named section (both without regard to case), or a copy
// of default_value.
RtString ini_get(const RtString& section, const RtString& key, const RtString& default_value);

// Sets a value; an empty value deletes the pair, an empty key the whole (first) section.
void ini_set(const RtString& section, const RtString& key, const RtString& value);

// The global store, made on first use and written back and freed at process exit.
IniStore* ini_store_instance();

// Writes the global store back when it is dirty, then frees its name and sections.
void ini_write_back();

// Any store.

// Replaces the store's contents with the parsed file (resolved through the media finder; a name
// that is not found is kept unchanged, so a later write-back creates it). Lines that do not fit
// the format are skipped; a missing or unreadable file leaves the store empty, and a read that
// fails part way leaves what came before it (unread is set either way).
void ini_load(IniStore* store, const RtString& name);

RtString ini_store_get(const IniStore* store, const RtString& section, const RtString& key,
                       const RtString& default_value);

// The file text that a write-back of the store produces.
std::string ini_store_text(const IniStore* store);

// Growth and clearing of pair lists.
bool ini_pairs_reserve(GrowArray<IniPair>* pairs, int32_t n);
void ini_pairs_clear(GrowArray<IniPair>* pairs, bool free_storage);
