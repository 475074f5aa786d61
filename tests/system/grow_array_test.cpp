#include "system/grow_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "runtime/string_value.h"

TEST(GrowArray, NewArrayDefaults) {
    GrowArray<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.step, 128);
    EXPECT_EQ(a.minimum, 512);
}

TEST(GrowArray, GrowthSteps) {
    struct Case {
        int32_t step, minimum, start, reserve, expected;
    };
    const Case cases[] = {
        {128, 512, 0, 1, 512},     {128, 512, 0, 513, 640}, {128, 512, 0, 640, 768},
        {128, 512, 512, 300, 512}, {128, 512, 512, 513, 640}, {16, 8, 0, 8, 8},
        {16, 8, 0, 9, 16},         {16, 8, 0, 16, 32},      {32, 32, 32, 33, 64},
    };
    for (const Case& c : cases) {
        GrowArray<int> a(c.step, c.minimum);
        if (c.start) {
            ASSERT_TRUE(grow_array_reserve(&a, c.start));
        }
        ASSERT_TRUE(grow_array_reserve(&a, c.reserve));
        EXPECT_EQ(a.capacity, c.expected) << "step " << c.step << " reserve " << c.reserve;
        EXPECT_EQ(a.count, 0);
    }
}

TEST(GrowArray, AppendPastCapacityKeepsOrder) {
    GrowArray<int> a;
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(grow_array_append(&a, i));
    EXPECT_EQ(a.capacity, 512);
    ASSERT_TRUE(grow_array_append(&a, 512));
    EXPECT_EQ(a.capacity, 640);
    EXPECT_EQ(a.count, 513);
    for (int i = 0; i < 513; ++i) ASSERT_EQ(a.data[i], i);
}

TEST(GrowArray, ClearKeepsOrFreesStorage) {
    GrowArray<int> a;
    for (int i = 0; i < 10; ++i) grow_array_append(&a, i);
    int* storage = a.data;
    grow_array_clear(&a, false);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 512);
    grow_array_append(&a, 7);
    EXPECT_EQ(a.data, storage);  // no new allocation
    grow_array_clear(&a, true);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
}

TEST(GrowArray, FailedGrowthEmptiesTheList) {
    GrowArray<int> a;
    for (int i = 0; i < 5; ++i) grow_array_append(&a, i);
    // A capacity beyond 32 bits can never be had.
    EXPECT_FALSE(grow_array_reserve(&a, INT32_MAX - 1));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
    // Nor can a block beyond what the allocator is ever asked for.
    struct Big {
        char bytes[1 << 20];
    };
    GrowArray<Big> big(1 << 20, 1);
    EXPECT_FALSE(grow_array_reserve(&big, 1 << 21));
    EXPECT_EQ(big.capacity, 0);
    // The list is usable again afterwards.
    EXPECT_TRUE(grow_array_append(&a, 9));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, 512);
}

TEST(GrowArray, OwningElementsAreEmptyCopiedAndFreed) {
    GrowArray<RtString> a(4, 2);
    ASSERT_TRUE(grow_array_reserve(&a, 1));
    ASSERT_EQ(a.capacity, 2);
    for (int i = 0; i < a.capacity; ++i) EXPECT_EQ(a.data[i].text, string_empty_buffer);
    for (int i = 0; i < 9; ++i) {
        std::string s = "name" + std::to_string(i);
        ASSERT_TRUE(grow_array_append(&a, RtString(s.c_str())));
    }
    // Appending an element of the array itself survives the growth that frees it.
    ASSERT_EQ(a.capacity, 12);
    for (int i = a.count; i < a.capacity; ++i) ASSERT_TRUE(grow_array_append(&a, a.data[0]));
    ASSERT_TRUE(grow_array_append(&a, a.data[1]));
    EXPECT_STREQ(a.data[12].text, "name1");
    for (int i = 0; i < 9; ++i) {
        std::string s = "name" + std::to_string(i);
        EXPECT_STREQ(a.data[i].text, s.c_str());
    }
    grow_array_clear(&a, false);
    EXPECT_STREQ(a.data[3].text, "name3");  // kept until freed: LeakSanitizer checks the rest
}

TEST(GrowArray, NestedCopyTakesSourceStepAndMinimum) {
    GrowArray<GrowArray<int>> outer(2, 1);
    GrowArray<int> inner(32, 32);
    for (int i = 0; i < 40; ++i) grow_array_append(&inner, i);
    ASSERT_EQ(inner.capacity, 64);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(grow_array_append(&outer, inner));
    const GrowArray<int>& copy = outer.data[2];
    EXPECT_EQ(copy.count, 40);
    EXPECT_EQ(copy.capacity, 512);  // grown from the defaults to hold the source's capacity
    EXPECT_EQ(copy.step, 32);
    EXPECT_EQ(copy.minimum, 32);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(copy.data[i], i);
    EXPECT_EQ(outer.data[1].data[39], 39);
}

namespace {

// The capacity the growth rule gives for a reserve of n, from the given capacity.
int32_t rule_capacity(int32_t capacity, int32_t step, int32_t minimum, int32_t n) {
    if (n < capacity) return capacity;
    if (n <= minimum) return minimum;
    return step * (n / step + 1);
}

}  // namespace

TEST(GrowArray, LongAppendRunsFollowTheRuleAndMoveRarely) {
    struct Case {
        int32_t step, minimum, appends;
    };
    const Case cases[] = {
        {1, 1, 100000}, {3, 1, 50000}, {16, 8, 50000}, {32, 32, 20000},
        {128, 512, 100000}, {1000, 7, 30000}, {1, 512, 5000},
    };
    for (const Case& c : cases) {
        GrowArray<int> a(c.step, c.minimum);
        int32_t expected = 0;
        int moves = 0;
        const int* last = nullptr;
        for (int32_t i = 0; i < c.appends; ++i) {
            if (i >= expected) expected = rule_capacity(expected, c.step, c.minimum, i + 1);
            ASSERT_TRUE(grow_array_append(&a, i * 7));
            ASSERT_EQ(a.capacity, expected) << "step " << c.step << " append " << i;
            if (a.data != last) ++moves;
            last = a.data;
        }
        ASSERT_EQ(a.count, c.appends);
        for (int32_t i = 0; i < c.appends; ++i) ASSERT_EQ(a.data[i], i * 7) << i;
        // Storage moves when the capacity leaves its size class, not on every growth.
        EXPECT_LE(moves, 40) << "step " << c.step;
    }
}

TEST(GrowArray, ReservesAcrossSizeClassesKeepTheRule) {
    // Reserves of every size in turn, some below the capacity, some far beyond.
    const int32_t sizes[] = {1, 511, 512, 513, 700, 300, 767, 768, 1025, 1536, 1537,
                             4000, 4095, 4096, 10000, 9000, 65536, 100001};
    for (int32_t step : {1, 5, 64, 128, 1000}) {
        GrowArray<uint8_t> a(step, 512);
        int32_t expected = 0;
        for (int32_t n : sizes) {
            a.count = a.capacity;
            if (a.count > 0) a.data[a.count - 1] = uint8_t(n);
            const uint8_t kept = a.count > 0 ? a.data[a.count - 1] : 0;
            expected = rule_capacity(expected, step, 512, n);
            ASSERT_TRUE(grow_array_reserve(&a, n));
            ASSERT_EQ(a.capacity, expected) << "step " << step << " reserve " << n;
            if (a.count > 0) {
                ASSERT_EQ(a.data[a.count - 1], kept);
            }
            // The whole capacity is usable storage.
            std::memset(a.data, 0xA5, size_t(a.capacity));
        }
    }
}

TEST(GrowArray, OwningElementsPastTheCountAreEmptyAfterGrowth) {
    // Growth that stays in the block must leave the same empty slots fresh storage would.
    GrowArray<RtString> a(1, 1);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(grow_array_append(&a, RtString("old")));
    a.count = 10;  // the owner drops the tail without clearing it
    ASSERT_TRUE(grow_array_reserve(&a, a.capacity));
    EXPECT_EQ(a.capacity, 42);  // step 1: the smallest multiple above 41
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(a.data[i].text, "old");
    for (int i = 10; i < a.capacity; ++i) {
        EXPECT_EQ(a.data[i].text, string_empty_buffer) << i;
        EXPECT_EQ(a.data[i].capacity, 0u);
    }
    // Nested lists in the slots past the count are new ones again.
    GrowArray<GrowArray<int>> outer(1, 1);
    for (int i = 0; i < 5; ++i) grow_array_append_slot(&outer)->step = 3;
    outer.count = 2;
    ASSERT_TRUE(grow_array_reserve(&outer, outer.capacity));
    for (int i = 2; i < outer.capacity; ++i) {
        EXPECT_EQ(outer.data[i].step, 128);
        EXPECT_EQ(outer.data[i].minimum, 512);
    }
    EXPECT_EQ(outer.data[1].step, 3);
}

TEST(GrowArray, OwningElementsKeepTheirValuesAcrossManyMoves) {
    GrowArray<RtString> a(1, 1);
    for (int i = 0; i < 3000; ++i) {
        std::string s = "v" + std::to_string(i);
        ASSERT_TRUE(grow_array_append(&a, RtString(s.c_str())));
    }
    EXPECT_EQ(a.capacity, 3001);
    for (int i = 0; i < 3000; ++i) {
        std::string s = "v" + std::to_string(i);
        ASSERT_STREQ(a.data[i].text, s.c_str());
    }
}
