// The search's open heap: key order against the floats' own, pops against a sorted model,
// renumbering when arrival numbers run out, the drain into sorted-list order and the slots' names.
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
    explicit Heap(uint32_t capacity) { open_heap_reserve(&heap, capacity); }
    void push(float f, int32_t cell) {
        ASSERT_TRUE(open_heap_make_room(&heap, 1, false));
        open_heap_push(&heap, open_heap_arrival_key(&heap, f), f, cell);
    }
};

// Random pushes and pops, a Node entering again with a new key as the search makes it: pops
// come in the order of a model sorted by (f, arrival), and the heap property holds throughout.
TEST(OpenHeap, PopsInKeyOrderThroughPushes) {
    std::mt19937 rng(99);
    Heap h(0);
    std::vector<std::pair<uint64_t, int32_t>> model;  // key, cell
    for (int step = 0; step < 5000; ++step) {
        if (rng() % 3 != 0 || h.heap.size == 0) {
            const int32_t cell = static_cast<int32_t>(rng() % 200);
            const float f = static_cast<float>(rng() % 20);  // many ties
            h.push(f, cell);
            model.push_back({(static_cast<uint64_t>(open_heap_order_bits(f)) << 32) |
                                 (h.heap.arrivals - 1),
                             cell});
        } else {
            std::sort(model.begin(), model.end());
            const OpenEntry top = open_heap_pop(&h.heap);
            EXPECT_EQ(top.key, model.front().first);
            EXPECT_EQ(top.cell, model.front().second);
            model.erase(model.begin());
        }
        ASSERT_EQ(h.heap.size, model.size());
        for (uint32_t i = 1; i < h.heap.size; ++i) {
            ASSERT_LT(h.heap.entries[(i - 1) / 2].key, h.heap.entries[i].key);
        }
    }
    EXPECT_GE(h.heap.storage, h.heap.size);
}

TEST(OpenHeap, RenumberingWhenArrivalsRunOutKeepsTheOrder) {
    Heap h(8);
    const float fs[] = {3.0f, 1.0f, 3.0f, 2.0f, 1.0f};
    h.heap.arrivals = UINT32_MAX - 3;
    for (int32_t i = 0; i < 5; ++i) h.push(fs[i], i);
    EXPECT_LT(h.heap.arrivals, 10u);  // renumbered from 0 on the way
    // Equal f still leave in arrival order: 1 before 4, 0 before 2.
    const int32_t expected[] = {1, 4, 3, 0, 2};
    for (const int32_t cell : expected) EXPECT_EQ(open_heap_pop(&h.heap).cell, cell);
}

TEST(OpenHeap, DrainSortsLargestFirstAndEmpties) {
    Heap h(6);
    const float fs[] = {2.0f, 5.0f, 2.0f, 0.0f, 5.0f, 1.0f};
    for (int32_t i = 0; i < 6; ++i) h.push(fs[i], i);
    ASSERT_EQ(open_heap_drain_sorted(&h.heap), 6u);
    EXPECT_EQ(h.heap.size, 0u);
    // The sorted list's front: largest f first, and of equal f the later arrival first.
    const int32_t expected[] = {4, 1, 2, 0, 5, 3};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(h.heap.entries[i].cell, expected[i]);
}

TEST(OpenHeap, ReserveEmptiesAndKeepsStorage) {
    Heap h(4);
    h.push(1.0f, 0);
    OpenEntry* entries = h.heap.entries;
    open_heap_reserve(&h.heap, 5);
    EXPECT_EQ(h.heap.entries, entries);
    EXPECT_EQ(h.heap.size, 0u);
    EXPECT_EQ(h.heap.arrivals, 0u);
    EXPECT_EQ(h.heap.capacity, 5u);
}

TEST(OpenHeap, SlotsNameOpenAndClosedNodesApart) {
    for (const int32_t node : {0, 1, 7, 1000000}) {
        EXPECT_GT(open_slot_open(node), 0);
        EXPECT_LT(open_slot_closed(node), 0);
        EXPECT_EQ(open_slot_node(open_slot_open(node)), node);
        EXPECT_EQ(open_slot_node(open_slot_closed(node)), node);
    }
}

}  // namespace
