// Finding the first entry of a name, without regard to case, in a list that keeps its order (an
// INI store's sections, a section's pairs) in time that does not grow with the list. It follows
// the two changes the store makes: an entry appended, and the first entry of a name removed with
// the last entry taking its place. Names are hashed by a hash keyed with this process's secret,
// so that names a file chose cannot crowd it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/ascii_case.h"
#include "runtime/engine_assert.h"

// The hash of name (up to its NUL) as folded by ascii_lower, keyed by the process's secret.
uint64_t ini_name_hash(const char* name);

// Positions count from 0 in list order. The list's names are read through name_at(position),
// which gives the NUL-terminated name of an entry the index holds; no name is kept here.
class IniNameIndex {
public:
    // The position of the first entry whose name equals name once folded, or -1.
    template <typename NameAt>
    int32_t find(const char* name, const NameAt& name_at) const {
        if (slots_.empty()) return -1;
        return slots_[slot_of(name, uint32_t(ini_name_hash(name)), name_at)].first;
    }

    // The entries held.
    int32_t count() const { return int32_t(next_.size()); }

    // Room for n entries, so that a list indexed whole is laid out once. False without memory:
    // the index is then empty.
    bool reserve(int32_t n) {
        size_t size = 8;
        while (size < 2 * size_t(n)) size *= 2;
        try {
            next_.reserve(size_t(n));
            if (size > slots_.size()) lay_out(size);
        } catch (const std::bad_alloc&) {
            clear();
            return false;
        }
        return true;
    }

    // Records the entry just appended to the list, at position count(). False without memory:
    // the index is then empty.
    template <typename NameAt>
    bool append(const NameAt& name_at) {
        const int32_t position = count();
        try {
            next_.push_back(-1);
            if ((used_ + 1) * 2 > slots_.size()) lay_out(slots_.empty() ? 8 : slots_.size() * 2);
        } catch (const std::bad_alloc&) {
            clear();
            return false;
        }
        const char* name = name_at(position);
        const uint32_t hash = uint32_t(ini_name_hash(name));
        Slot& slot = slots_[slot_of(name, hash, name_at)];
        if (slot.first < 0) {
            slot = Slot{hash, position, position};
            ++used_;
        } else {
            next_[size_t(slot.last)] = position;
            slot.last = position;
        }
        return true;
    }

    // Before the list removes the entry at position, the first of its name, and moves its last
    // entry into the place: the index does the same. Costs the entries that share the moved
    // entry's name.
    template <typename NameAt>
    void remove_moving_last(int32_t position, const NameAt& name_at) {
        const int32_t last = count() - 1;
        QX_ASSERT(position >= 0 && position <= last);
        const char* name = name_at(position);
        const size_t gone = slot_of(name, uint32_t(ini_name_hash(name)), name_at);
        QX_ASSERT(slots_[gone].first == position);
        slots_[gone].first = next_[size_t(position)];
        if (slots_[gone].first < 0) erase_slot(gone);
        if (position != last) move_last_to(position, name_at);
        next_.pop_back();
    }

    void clear() {
        slots_.clear();
        next_.clear();
        used_ = 0;
        mask_ = 0;
    }

private:
    struct Slot {
        uint32_t hash;  // the low bits of the name's hash, which also give its home
        int32_t first;  // -1: empty
        int32_t last;
    };

    // The slot holding name, or the empty one where it would go; the table is never full.
    template <typename NameAt>
    size_t slot_of(const char* name, uint32_t hash, const NameAt& name_at) const {
        for (size_t i = size_t(hash) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.first < 0 || (s.hash == hash && ascii_equal_nocase(name_at(s.first), name))) {
                return i;
            }
        }
    }

    // The entry at the list's end takes position: it leaves the end of its name's chain (it is
    // the highest there) and enters the chain where position falls in order.
    template <typename NameAt>
    void move_last_to(int32_t position, const NameAt& name_at) {
        const int32_t last = count() - 1;
        const char* name = name_at(last);
        Slot& slot = slots_[slot_of(name, uint32_t(ini_name_hash(name)), name_at)];
        QX_ASSERT(slot.first >= 0 && slot.last == last);
        if (slot.first == last) {
            slot.first = slot.last = position;
            next_[size_t(position)] = -1;
            return;
        }
        int32_t before = -1;  // the chain's last entry ahead of position
        for (int32_t p = slot.first; p != last;) {
            const int32_t next = next_[size_t(p)];
            if (p < position) before = p;
            if (next == last) {
                next_[size_t(p)] = -1;
                slot.last = p;
            }
            p = next;
        }
        int32_t& link = before < 0 ? slot.first : next_[size_t(before)];
        next_[size_t(position)] = link;
        link = position;
        if (next_[size_t(position)] < 0) slot.last = position;
    }

    // Empties slot i, moving back the slots after it that would no longer be found past it.
    void erase_slot(size_t i) {
        --used_;
        for (size_t j = (i + 1) & mask_; slots_[j].first >= 0; j = (j + 1) & mask_) {
            const size_t home = size_t(slots_[j].hash) & mask_;
            // Slot j may move to i when its home does not lie in (i, j] cyclically.
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].first = -1;
    }

    // The slots laid out anew in size slots by their kept hashes; may throw std::bad_alloc,
    // leaving the table as it was.
    void lay_out(size_t size) {
        std::vector<Slot> table(size, Slot{0, -1, -1});
        const size_t mask = size - 1;
        for (const Slot& s : slots_) {
            if (s.first < 0) continue;
            size_t i = size_t(s.hash) & mask;
            while (table[i].first >= 0) i = (i + 1) & mask;
            table[i] = s;
        }
        slots_.swap(table);
        mask_ = mask;
    }

    std::vector<Slot> slots_;    // a power of two in size, at most half of them used
    std::vector<int32_t> next_;  // per position: the next position of the same name, or -1
    size_t used_ = 0;
    size_t mask_ = 0;
};
