// A hash from 32-bit keys to the place of their record in a list that only grows and holds each
// key once (welded vertices, palette colours): finds what a search of the list would find, in
// constant time per lookup. It starts with a plain hash, the fastest on honest keys, and turns to
// one keyed by a secret of this process once keys crowd it, as keys a file chose can: a file
// knows the plain hash, never the secret. Only where a record sits depends on the hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/engine_limits.h"
#include "runtime/process_secret.h"

// The slot of a table of mask + 1 slots (a power of two) where the search for key starts.
// Secret 0 is the plain hash: Fibonacci hashing, whose fixed stride through the table suits runs
// and grids of keys (weld keys of y and z steps too). Any other secret is mixed in before two
// rounds of multiplying and folding, which leave no pattern of the keys that a file could use.
inline size_t key_index_home(uint32_t key, uint64_t secret, size_t mask) {
    if (secret == 0) return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    uint64_t x = (uint64_t(key) ^ secret) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    return size_t(x >> 32) & mask;
}

class KeyIndex {
public:
    // The place recorded for key, or -1.
    int32_t find(uint32_t key) const {
        if (slots_.empty()) return -1;
        for (size_t i = key_index_home(key, secret_, mask_);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.place < 0) return -1;
            if (s.key == key) return s.place;
        }
    }

    // Records key at place; the key must not be recorded yet. False, with the index as it was,
    // when memory runs out.
    bool add(uint32_t key, int32_t place) {
        const Slot slot{key, place};
        const bool grow = (used_ + 1) * 2 > slots_.size();
        if ((grow || !put(&slots_, mask_, secret_, slot)) &&
            !lay_out(grow ? (slots_.empty() ? 64 : slots_.size() * 2) : slots_.size(), &slot)) {
            return false;
        }
        ++used_;
        return true;
    }

    void clear() {
        slots_.clear();
        used_ = 0;
        mask_ = 0;
        secret_ = 0;
    }

    // Whether the index has turned to the keyed hash.
    bool keyed() const { return secret_ != 0; }

    // The slot where the search for key starts in the table as laid out now (0 while there is
    // none): what a file would need to know to crowd the table.
    size_t home(uint32_t key) const { return key_index_home(key, secret_, mask_); }

private:
    struct Slot {
        uint32_t key;
        int32_t place;  // -1: empty
    };

    // Places slot in table unless the plain hash would put it farther from its home than
    // KEY_INDEX_MOST_PROBES; false then.
    static bool put(std::vector<Slot>* table, size_t mask, uint64_t secret, const Slot& slot) {
        size_t i = key_index_home(slot.key, secret, mask);
        size_t probes = 0;
        while ((*table)[i].place >= 0) {
            i = (i + 1) & mask;
            ++probes;
        }
        if (secret == 0 && probes > KEY_INDEX_MOST_PROBES) return false;
        (*table)[i] = slot;
        return true;
    }

    // Places the recorded keys and extra anew in size slots, by the hash in use unless it is
    // the plain one and crowds them: by the keyed hash then. False, with the table as it was,
    // without memory.
    bool lay_out(size_t size, const Slot* extra) {
        std::vector<Slot> fresh;
        uint64_t secret = secret_;
        for (;;) {
            try {
                fresh.assign(size, Slot{0, -1});
            } catch (...) {
                return false;
            }
            bool placed = true;
            for (size_t i = 0; placed && i < slots_.size(); ++i) {
                if (slots_[i].place >= 0) placed = put(&fresh, size - 1, secret, slots_[i]);
            }
            if (placed && put(&fresh, size - 1, secret, *extra)) break;
            secret = process_secret();
        }
        slots_.swap(fresh);
        mask_ = size - 1;
        secret_ = secret;
        return true;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
    size_t mask_ = 0;
    uint64_t secret_ = 0;  // 0: the plain hash
};
