// A hash from 32-bit keys to the place of their record in a list that only grows and holds each
// key once (welded vertices, palette colours): finds what a search of the list would find, in
// constant time per lookup.
#pragma once

#include <cstdint>
#include <vector>

class KeyIndex {
public:
    // The place recorded for key, or -1.
    int32_t find(uint32_t key) const {
        if (slots_.empty()) return -1;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.place < 0) return -1;
            if (s.key == key) return s.place;
        }
    }

    // Records key at place; the key must not be recorded yet. False when memory runs out.
    bool add(uint32_t key, int32_t place) {
        if ((used_ + 1) * 2 > slots_.size() && !grow()) return false;
        insert(key, place);
        ++used_;
        return true;
    }

    void clear() {
        slots_.clear();
        used_ = 0;
        mask_ = 0;
    }

private:
    struct Slot {
        uint32_t key;
        int32_t place;  // -1: empty
    };

    size_t home(uint32_t key) const {
        // Fibonacci hashing spreads keys that differ only in their high bits (weld keys of y
        // and z steps) over the whole table.
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    void insert(uint32_t key, int32_t place) {
        size_t i = home(key);
        while (slots_[i].place >= 0) i = (i + 1) & mask_;
        slots_[i] = Slot{key, place};
    }

    bool grow() {
        size_t size = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old;
        old.swap(slots_);
        try {
            slots_.assign(size, Slot{0, -1});
        } catch (...) {
            slots_.swap(old);
            return false;
        }
        mask_ = size - 1;
        for (const Slot& s : old) {
            if (s.place >= 0) insert(s.key, s.place);
        }
        return true;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
    size_t mask_ = 0;
};
