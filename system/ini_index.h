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
#include "runtime/process_secret.h"

// The hash of name (up to its NUL) as folded by ascii_lower, keyed by secret.
uint64_t ini_name_hash(const char* name, uint64_t secret);

// Positions count from 0 in list order. The list's names are read through name_at(position),
// which gives the NUL-terminated name of an entry the index holds; no name is kept here.
//
// Each name's positions form a treap (a search tree by position, each node above its children
// by a priority), whose root is kept beside the name: finding the first position, and the
// changes that take one position out or put one in, cost the tree's depth. A node's priority is
// a hash of its position keyed by the secret, so the depth is that of a tree of random
// priorities, O(log n) expected, whatever names a file repeats and wherever it puts them:
// nothing a file chooses tells it which positions rank high. A name held once is a tree of one
// node. The table of names is probed linearly, at most half full, by the keyed hash of the
// name: O(1) expected steps per search.
class IniNameIndex {
public:
    IniNameIndex() : secret_(process_secret()) {}

    // The position of the first entry whose name equals name once folded, or -1.
    template <typename NameAt>
    int32_t find(const char* name, const NameAt& name_at) const {
        if (slots_.empty()) return -1;
        const int32_t root = slots_[slot_of(name, hash_of(name), name_at)].root;
        return root < 0 ? -1 : lowest(root);
    }

    // The entries held.
    int32_t count() const { return int32_t(nodes_.size()); }

    // The slot where the search for name starts in the table as laid out now (0 while there is
    // none): what a file would need to know to crowd the table.
    size_t home(const char* name) const { return size_t(hash_of(name)) & mask_; }

    // Room for n entries, so that a list indexed whole is laid out once. False without memory:
    // the index is then empty.
    bool reserve(int32_t n) {
        size_t size = 8;
        while (size < 2 * size_t(n)) size *= 2;
        try {
            nodes_.reserve(size_t(n));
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
            nodes_.push_back(Node{-1, -1});
            if ((used_ + 1) * 2 > slots_.size()) lay_out(slots_.empty() ? 8 : slots_.size() * 2);
        } catch (const std::bad_alloc&) {
            clear();
            return false;
        }
        const char* name = name_at(position);
        const uint32_t hash = hash_of(name);
        Slot& slot = slots_[slot_of(name, hash, name_at)];
        if (slot.root < 0) {
            slot = Slot{hash, position};
            ++used_;
        } else {
            insert(&slot.root, position);
        }
        return true;
    }

    // Before the list removes the entry at position, the first of its name, and moves its last
    // entry into the place: the index does the same, in the depth of the two names' trees.
    template <typename NameAt>
    void remove_moving_last(int32_t position, const NameAt& name_at) {
        const int32_t last = count() - 1;
        QX_ASSERT(position >= 0 && position <= last);
        const char* name = name_at(position);
        const size_t gone = slot_of(name, hash_of(name), name_at);
        Slot& slot = slots_[gone];
        QX_ASSERT(slot.root >= 0 && lowest(slot.root) == position);
        erase(&slot.root, position);
        if (slot.root < 0) erase_slot(gone);
        if (position != last) move_last_to(position, name_at);
        nodes_.pop_back();
    }

    void clear() {
        slots_.clear();
        nodes_.clear();
        used_ = 0;
        mask_ = 0;
    }

private:
    struct Slot {
        uint32_t hash;  // the low bits of the name's hash, which also give its home
        int32_t root;   // the tree of the name's positions; -1: the slot is empty
    };

    struct Node {
        int32_t below;  // the subtree of lower positions
        int32_t above;  // the subtree of higher positions
    };

    uint32_t hash_of(const char* name) const { return uint32_t(ini_name_hash(name, secret_)); }

    // A position's rank in its tree: a keyed mix, so that a file cannot choose which rank high.
    uint32_t priority(int32_t position) const {
        uint64_t x = (uint64_t(uint32_t(position)) ^ secret_) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 32;
        x *= 0xD6E8FEB86659FD93ull;
        return uint32_t(x >> 32);
    }

    // The slot holding name, or the empty one where it would go. The table is never full, so
    // the search ends within its size.
    template <typename NameAt>
    size_t slot_of(const char* name, uint32_t hash, const NameAt& name_at) const {
        for (size_t i = size_t(hash) & mask_, steps = 0;; i = (i + 1) & mask_, ++steps) {
            QX_ASSERT(steps <= mask_);
            const Slot& s = slots_[i];
            if (s.root < 0 || (s.hash == hash && ascii_equal_nocase(name_at(s.root), name))) {
                return i;
            }
        }
    }

    // Puts position, a node of no tree, into the tree at *link: below the nodes that outrank
    // it on the way down, with the subtree it lands on split around it.
    void insert(int32_t* link, int32_t position) {
        const uint32_t rank = priority(position);
        while (*link >= 0 && priority(*link) > rank) {
            Node& n = nodes_[size_t(*link)];
            link = position < *link ? &n.below : &n.above;
        }
        int32_t rest = *link;
        int32_t* below = &nodes_[size_t(position)].below;
        int32_t* above = &nodes_[size_t(position)].above;
        while (rest >= 0) {
            Node& n = nodes_[size_t(rest)];
            if (rest < position) {
                *below = rest;
                below = &n.above;
                rest = n.above;
            } else {
                *above = rest;
                above = &n.below;
                rest = n.below;
            }
        }
        *below = *above = -1;
        *link = position;
    }

    // Takes position out of the tree at *link, its two subtrees merged in its place.
    void erase(int32_t* link, int32_t position) {
        while (*link != position) {
            QX_ASSERT(*link >= 0);
            Node& n = nodes_[size_t(*link)];
            link = position < *link ? &n.below : &n.above;
        }
        int32_t low = nodes_[size_t(position)].below;
        int32_t high = nodes_[size_t(position)].above;
        while (low >= 0 && high >= 0) {
            if (priority(low) > priority(high)) {
                *link = low;
                link = &nodes_[size_t(low)].above;
                low = *link;
            } else {
                *link = high;
                link = &nodes_[size_t(high)].below;
                high = *link;
            }
        }
        *link = low >= 0 ? low : high;
    }

    int32_t lowest(int32_t root) const {
        while (nodes_[size_t(root)].below >= 0) root = nodes_[size_t(root)].below;
        return root;
    }

    // The entry at the list's end takes position: it leaves its name's tree (where it is the
    // highest) and enters it again at position.
    template <typename NameAt>
    void move_last_to(int32_t position, const NameAt& name_at) {
        const int32_t last = count() - 1;
        const char* name = name_at(last);
        Slot& slot = slots_[slot_of(name, hash_of(name), name_at)];
        QX_ASSERT(slot.root >= 0);
        erase(&slot.root, last);
        insert(&slot.root, position);
    }

    // Empties slot i, moving back the slots after it that would no longer be found past it.
    void erase_slot(size_t i) {
        --used_;
        for (size_t j = (i + 1) & mask_; slots_[j].root >= 0; j = (j + 1) & mask_) {
            const size_t home = size_t(slots_[j].hash) & mask_;
            // Slot j may move to i when its home does not lie in (i, j] cyclically.
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].root = -1;
    }

    // The slots laid out anew in size slots by their kept hashes; may throw std::bad_alloc,
    // leaving the table as it was.
    void lay_out(size_t size) {
        std::vector<Slot> table(size, Slot{0, -1});
        const size_t mask = size - 1;
        for (const Slot& s : slots_) {
            if (s.root < 0) continue;
            size_t i = size_t(s.hash) & mask;
            while (table[i].root >= 0) i = (i + 1) & mask;
            table[i] = s;
        }
        slots_.swap(table);
        mask_ = mask;
    }

    std::vector<Slot> slots_;  // a power of two in size, at most half of them used
    std::vector<Node> nodes_;  // per position: its links in its name's tree
    size_t used_ = 0;
    size_t mask_ = 0;
    uint64_t secret_;
};
