// The search's open heap: key order against the floats' own, pops against a sorted model with
// re-keying, renumbering when arrival numbers run out, and the drain into sorted-list order.
#include "pathfind/open_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(OpenHeap, OrderBitsOrderAsTheFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {-inf, -1e30f, -2.5f, -1e-40f, -0.0f, 0.0f, 1e-40f, 1.0f,
                            1.0000001f, 3e38f, inf};
    for (const float a : values) {
        for (const float b : values) {
            EXPECT_EQ(open_heap_order_bits(a) < open_heap_order_bits(b), a < b) << a << " " << b;
            EXPECT_EQ(open_heap_order_bits(a) == open_heap_order_bits(b), a == b) << a << " " << b;
        }
    }
}

struct Heap {
    OpenHeap heap;
    explicit Heap(uint32_t capacity, int32_t cells) {
        EXPECT_EQ(open_heap_reserve(&heap, capacity, cells), 1);
    }
};

// Slots name each open cell's position; the model is (key, cell) sorted.
void expect_consistent(const OpenHeap& h, std::vector<std::pair<uint64_t, int32_t>> model) {
    ASSERT_EQ(h.size, model.size());
    for (uint32_t i = 0; i < h.size; ++i) {
        ASSERT_EQ(h.slots[h.entries[i].cell], static_cast<int32_t>(i));
        if (i > 0) {
            ASSERT_LT(h.entries[(i - 1) / 2].key, h.entries[i].key);
        }
    }
}

// Random pushes, pops and re-keys (as the search makes them: a cell's key changes to a new
// arrival): pops come in the order of a model sorted by (f, arrival).
TEST(OpenHeap, PopsInKeyOrderThroughPushesAndRekeys) {
    std::mt19937 rng(99);
    constexpr int32_t kCells = 200;
    Heap h(kCells, kCells);
    std::vector<std::pair<uint64_t, int32_t>> model;  // key, cell
    for (int step = 0; step < 5000; ++step) {
        const int op = static_cast<int>(rng() % 3);
        const int32_t cell = static_cast<int32_t>(rng() % kCells);
        const float f = static_cast<float>(rng() % 20);  // many ties
        const int32_t slot = h.heap.slots[cell];
        if (op == 0 && slot == kOpenSlotNone) {
            const uint64_t key = open_heap_arrival_key(&h.heap, f);
            open_heap_push(&h.heap, key, cell, cell);
            model.push_back({key, cell});
        } else if (op == 1 && slot >= 0) {
            const uint64_t key = open_heap_arrival_key(&h.heap, f);
            open_heap_rekey(&h.heap, static_cast<uint32_t>(slot), key);
            for (auto& m : model) {
                if (m.second == cell) m.first = key;
            }
        } else if (op == 2 && h.heap.size > 0) {
            std::sort(model.begin(), model.end());
            const OpenEntry top = open_heap_pop(&h.heap);
            EXPECT_EQ(top.key, model.front().first);
            EXPECT_EQ(top.cell, model.front().second);
            EXPECT_EQ(top.node, top.cell);
            h.heap.slots[top.cell] = kOpenSlotNone;
            model.erase(model.begin());
        }
        std::sort(model.begin(), model.end());
        expect_consistent(h.heap, model);
    }
}

TEST(OpenHeap, RenumberingWhenArrivalsRunOutKeepsTheOrder) {
    Heap h(8, 8);
    const float fs[] = {3.0f, 1.0f, 3.0f, 2.0f, 1.0f};
    h.heap.arrivals = UINT32_MAX - 3;
    for (int32_t i = 0; i < 5; ++i) {
        open_heap_push(&h.heap, open_heap_arrival_key(&h.heap, fs[i]), i, i);
    }
    EXPECT_LT(h.heap.arrivals, 10u);  // renumbered from 0 on the way
    // Equal f still leave in arrival order: 1 before 4, 0 before 2.
    const int32_t expected[] = {1, 4, 3, 0, 2};
    for (const int32_t cell : expected) EXPECT_EQ(open_heap_pop(&h.heap).cell, cell);
}

TEST(OpenHeap, DrainSortsLargestFirstAndEmpties) {
    Heap h(6, 6);
    const float fs[] = {2.0f, 5.0f, 2.0f, 0.0f, 5.0f, 1.0f};
    for (int32_t i = 0; i < 6; ++i) {
        open_heap_push(&h.heap, open_heap_arrival_key(&h.heap, fs[i]), i, i);
    }
    ASSERT_EQ(open_heap_drain_sorted(&h.heap), 6u);
    EXPECT_EQ(h.heap.size, 0u);
    // The sorted list's front: largest f first, and of equal f the later arrival first.
    const int32_t expected[] = {4, 1, 2, 0, 5, 3};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(h.heap.entries[i].cell, expected[i]);
}

TEST(OpenHeap, ReserveOfTheSameSizesKeepsStorageAndEmpties) {
    Heap h(4, 10);
    open_heap_push(&h.heap, open_heap_arrival_key(&h.heap, 1.0f), 7, 0);
    OpenEntry* entries = h.heap.entries;
    ASSERT_EQ(open_heap_reserve(&h.heap, 4, 10), 1);
    EXPECT_EQ(h.heap.entries, entries);
    EXPECT_EQ(h.heap.size, 0u);
    EXPECT_EQ(h.heap.arrivals, 0u);
    for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(h.heap.slots[c], kOpenSlotNone);
    ASSERT_EQ(open_heap_reserve(&h.heap, 5, 10), 1);
    EXPECT_EQ(h.heap.capacity, 5u);
}

}  // namespace
