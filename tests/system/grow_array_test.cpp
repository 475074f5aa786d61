#include "system/grow_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <type_traits>
#include <vector>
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
    ASSERT_TRUE(grow_array_set_count(&a, a.capacity));
    for (int i = 0; i < a.capacity; ++i) EXPECT_EQ(a.data[i].text, string_empty_buffer);
    a.count = 0;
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
            ASSERT_TRUE(grow_array_set_count(&a, a.capacity));
            if (a.count > 0) a.data[a.count - 1] = uint8_t(n);
            const uint8_t kept = a.count > 0 ? a.data[a.count - 1] : 0;
            expected = rule_capacity(expected, step, 512, n);
            ASSERT_TRUE(grow_array_reserve(&a, n));
            ASSERT_EQ(a.capacity, expected) << "step " << step << " reserve " << n;
            if (a.count > 0) {
                ASSERT_EQ(a.data[a.count - 1], kept);
            }
            // The whole capacity is usable storage once the count reaches it.
            ASSERT_TRUE(grow_array_set_count(&a, a.capacity));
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

namespace {

// The growth rule as written plainly: storage for exactly the capacity, every element built, all
// of them copied into a fresh block on each growth. The array, with its size-class blocks and
// moves in place of copies, must give the same capacities, counts and elements.
template <typename T>
struct WholeCapacityArray {
    std::vector<T> storage;
    int32_t count = 0, capacity = 0, step, minimum;
    WholeCapacityArray(int32_t step_, int32_t minimum_) : step(step_), minimum(minimum_) {}

    void reserve(int32_t n) {
        if (n < capacity) return;
        capacity = rule_capacity(capacity, step, minimum, n);
        std::vector<T> fresh(static_cast<size_t>(capacity));
        for (int32_t i = 0; i < count; ++i) fresh[i] = storage[i];
        storage.swap(fresh);
    }
    void append(const T& value) {
        if (count >= capacity) reserve(count + 1);
        storage[count++] = value;
    }
    void clear(bool free_storage) {
        if (free_storage) {
            storage.clear();
            capacity = 0;
        }
        count = 0;
    }
};

std::string text_of(const RtString& s) { return s.text; }
std::string text_of(int v) { return std::to_string(v); }
RtString value_for(uint32_t r, RtString*) { return RtString(("s" + std::to_string(r)).c_str()); }
int value_for(uint32_t r, int*) { return int(r); }

// Runs one long sequence of reserves, appends, clears, count changes, writes and copies on both
// arrays and compares what an owner can see after each operation. Raising the count over
// elements that were never written is compared for owning kinds only: plain elements past the
// count are not defined after growth.
template <typename T>
void compare_with_whole_capacity(int32_t step, int32_t minimum, uint32_t seed) {
    GrowArray<T> lazy(step, minimum);
    WholeCapacityArray<T> whole(step, minimum);
    std::mt19937 random(seed);
    const bool owning = !std::is_trivially_copyable<T>::value;
    for (int op = 0; op < 3000; ++op) {
        const uint32_t r = random();
        switch (r % 16) {
            case 0: {
                int32_t n = int32_t(random() % 3000);
                ASSERT_TRUE(grow_array_reserve(&lazy, n));
                whole.reserve(n);
                break;
            }
            case 1:
                grow_array_clear(&lazy, r % 32 == 1);
                whole.clear(r % 32 == 1);
                break;
            case 2: {
                int32_t n = whole.capacity ? int32_t(random() % uint32_t(whole.capacity + 1)) : 0;
                if (!owning && n > whole.count) n = whole.count;
                ASSERT_TRUE(grow_array_set_count(&lazy, n));
                whole.count = n;
                break;
            }
            case 3:
                if (whole.count > 0) {
                    int32_t i = int32_t(random() % uint32_t(whole.count));
                    T v = value_for(random(), static_cast<T*>(nullptr));
                    lazy.data[i] = v;
                    whole.storage[i] = v;
                }
                break;
            case 4: {
                GrowArray<T> copy(lazy);
                // A copy is grown from the defaults to the source's capacity.
                WholeCapacityArray<T> whole_copy(128, 512);
                whole_copy.reserve(whole.capacity);
                for (int32_t i = 0; i < whole.count; ++i) whole_copy.storage[i] = whole.storage[i];
                whole_copy.count = whole.count;
                whole_copy.step = whole.step;
                whole_copy.minimum = whole.minimum;
                lazy = std::move(copy);
                whole = std::move(whole_copy);
                break;
            }
            default: {
                T v = value_for(r, static_cast<T*>(nullptr));
                ASSERT_TRUE(grow_array_append(&lazy, v));
                whole.append(v);
            }
        }
        ASSERT_EQ(lazy.capacity, whole.capacity) << "op " << op << " kind " << r % 16;
        ASSERT_EQ(lazy.count, whole.count) << "op " << op;
        ASSERT_EQ(lazy.step, whole.step);
        ASSERT_EQ(lazy.minimum, whole.minimum);
        if (lazy.capacity > 0) {
            // The whole capacity is storage: the sanitizer build reports a read past it.
            const T last = lazy.data[lazy.capacity - 1];
            (void)last;
        }
        for (int32_t i = 0; i < whole.count; ++i) {
            ASSERT_EQ(text_of(lazy.data[i]), text_of(whole.storage[i])) << "op " << op << " at " << i;
        }
    }
}

}  // namespace

TEST(GrowArray, SizeClassBlocksChangeNothingAnOwnerSees) {
    const int32_t rules[][2] = {{128, 512}, {1, 1}, {16, 8}, {32, 32}, {64, 64}, {1000, 7}};
    uint32_t seed = 1;
    for (const auto& rule : rules) {
        compare_with_whole_capacity<int>(rule[0], rule[1], seed++);
        compare_with_whole_capacity<RtString>(rule[0], rule[1], seed++);
    }
}

TEST(GrowArray, TheOwnerPatternWritesAnywhereBelowTheCapacity) {
    // Write at count while count < capacity, else reserve count + 1: after a reserve of 1 the
    // whole 512 are storage (the sanitizer build reports any write outside it).
    GrowArray<int> plain;
    GrowArray<RtString> owning;
    ASSERT_TRUE(grow_array_reserve(&plain, 1));
    ASSERT_TRUE(grow_array_reserve(&owning, 1));
    for (int i = 0; i < 600; ++i) {
        if (plain.count >= plain.capacity) {
            ASSERT_TRUE(grow_array_reserve(&plain, plain.count + 1));
        }
        plain.data[plain.count++] = i;
        if (owning.count >= owning.capacity) {
            ASSERT_TRUE(grow_array_reserve(&owning, owning.count + 1));
        }
        EXPECT_EQ(owning.data[owning.count].length, 0);  // built empty
        owning.data[owning.count++] = RtString(std::to_string(i).c_str());
    }
    EXPECT_EQ(plain.capacity, 640);
    EXPECT_EQ(owning.capacity, 640);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(plain.data[i], i);
        ASSERT_EQ(text_of(owning.data[i]), std::to_string(i));
    }
}

TEST(GrowArray, BelowTheCapacityNothingIsAllocatedSoNothingCanFail) {
    GrowArray<int> plain;
    GrowArray<RtString> owning;
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(grow_array_append(&plain, i));
        ASSERT_TRUE(grow_array_append(&owning, RtString(std::to_string(i).c_str())));
    }
    grow_array_refuse_storage(true);
    EXPECT_TRUE(grow_array_reserve(&plain, 300));
    EXPECT_TRUE(grow_array_reserve(&owning, 511));
    EXPECT_TRUE(grow_array_append(&plain, 128));
    EXPECT_TRUE(grow_array_append(&owning, RtString("128")));
    EXPECT_NE(grow_array_append_slot(&plain), nullptr);
    EXPECT_EQ(plain.count, 130);
    EXPECT_EQ(owning.count, 129);
    // After a clear that keeps the storage, appends refill it.
    grow_array_clear(&owning, false);
    EXPECT_TRUE(grow_array_append(&owning, RtString("again")));
    // Growing needs storage: the list that cannot grow is emptied.
    GrowArray<int> full(1, 1);
    grow_array_refuse_storage(false);
    ASSERT_TRUE(grow_array_append(&full, 1));
    grow_array_refuse_storage(true);
    EXPECT_FALSE(grow_array_reserve(&full, full.capacity + 4));
    EXPECT_EQ(full.capacity, 0);
    grow_array_refuse_storage(false);
    EXPECT_EQ(plain.capacity, 512);
    for (int i = 0; i < 129; ++i) ASSERT_EQ(plain.data[i], i);
    EXPECT_STREQ(owning.data[0].text, "again");
    EXPECT_EQ(owning.capacity, 512);
}

TEST(GrowArray, LargePlainBlocksCostOnlyThePagesWritten) {
    // Step and minimum that make every block a large one, as an empty frame's vertex lists are.
    struct Vertex {
        float values[22];
    };
    std::vector<GrowArray<Vertex>> lists(2000);
    for (GrowArray<Vertex>& list : lists) {
        ASSERT_TRUE(grow_array_reserve(&list, 0));
        ASSERT_EQ(list.capacity, 512);
        EXPECT_EQ(list.data[511].values[21], 0.0f);  // zero, without a write
    }
    // Growth of a block of pages keeps what was written.
    GrowArray<Vertex>& grown = lists[0];
    grown.data[0].values[3] = 7.0f;
    grown.count = 1;
    ASSERT_TRUE(grow_array_reserve(&grown, 5000));
    EXPECT_EQ(grown.data[0].values[3], 7.0f);
    EXPECT_EQ(grown.data[4999].values[0], 0.0f);
}

TEST(GrowArray, CopiesOfEmptyListsGetTheCopyRulesCapacity) {
    // The copy constructor, assignment and the copy rule agree: 512 up to 512, then the next
    // multiple of 128 above, from any step and minimum; the source's rule goes with it.
    struct Case {
        int32_t step, minimum, reserve, copied;
    } cases[] = {{128, 512, -1, 512}, {1, 1, 0, 512}, {16, 8, 9, 512}, {1, 1, 700, 768},
                 {128, 512, 640, 896}};
    for (const Case& c : cases) {
        GrowArray<int> source(c.step, c.minimum);
        if (c.reserve >= 0) {
            ASSERT_TRUE(grow_array_reserve(&source, c.reserve));
        }
        GrowArray<int> constructed(source);
        GrowArray<int> assigned;
        assigned = source;
        GrowArray<int> ruled(3, 3);
        ASSERT_TRUE(grow_array_copy_rule(&ruled, source));
        for (const GrowArray<int>* copy : {&constructed, &assigned, &ruled}) {
            EXPECT_EQ(copy->capacity, c.copied) << c.reserve;
            EXPECT_EQ(copy->step, c.step);
            EXPECT_EQ(copy->minimum, c.minimum);
        }
    }
}

TEST(GrowArray, KeptStringsTakeTheCapacityOfTheirCopyAtEveryGrowth) {
    // A reference that copies by assignment into fresh storage on every growth, beside the
    // array, over 2,000 pushes of strings some of which were changed in place.
    GrowArray<RtString> a;
    std::vector<RtString> reference;
    int32_t reference_capacity = 0;
    int growths = 0;
    for (int i = 0; i < 2000; ++i) {
        if (int32_t(reference.size()) >= reference_capacity) {
            reference_capacity =
                int32_t(grow_array_grown_capacity(128, 512, int32_t(reference.size()) + 1));
            std::vector<RtString> fresh(static_cast<size_t>(reference_capacity));
            for (size_t k = 0; k < reference.size(); ++k) fresh[k] = reference[k];
            fresh.resize(reference.size());
            reference.swap(fresh);
            ++growths;
        }
        RtString value(("the value that was pushed as number " + std::to_string(i)).c_str());
        ASSERT_TRUE(grow_array_append(&a, value));
        reference.push_back(value);
        if (i % 3 == 0) {
            // Shortened in place: the buffer stays until a copy.
            string_assign_text(&a.data[i], "abc");
            string_assign_text(&reference[size_t(i)], "abc");
        }
        if (i % 7 == 0) {
            string_assign_text(&a.data[i], "");
            string_assign_text(&reference[size_t(i)], "");
        }
        ASSERT_EQ(a.capacity, reference_capacity);
        for (size_t k = 0; k < reference.size(); ++k) {
            ASSERT_EQ(a.data[k].capacity, reference[k].capacity) << i << " at " << k;
            ASSERT_EQ(a.data[k].text == string_empty_buffer,
                      reference[k].text == string_empty_buffer);
        }
    }
    EXPECT_EQ(growths, 13);
}

TEST(GrowArray, AppendingAnElementOfTheArrayItselfSurvivesTheStorageMoving) {
    // By copy and by move, when the append grows the capacity and when it only takes more of
    // the capacity already granted; the sanitizer build reports any read of freed storage.
    for (bool by_move : {false, true}) {
        for (int32_t minimum : {1, 512}) {
            GrowArray<RtString> a(1, minimum);
            ASSERT_TRUE(grow_array_append(&a, RtString("first")));
            for (int i = 0; i < 12; ++i) {
                while (a.count < a.capacity) ASSERT_TRUE(grow_array_append(&a, RtString("x")));
                a.data[a.count - 1] = RtString(("w" + std::to_string(i)).c_str());
                // The next append grows, moving the storage or not.
                const std::string expected = a.data[a.count - 1].text;
                if (by_move) {
                    ASSERT_TRUE(grow_array_append(&a, std::move(a.data[a.count - 1])));
                } else {
                    ASSERT_TRUE(grow_array_append(&a, a.data[a.count - 1]));
                }
                EXPECT_STREQ(a.data[a.count - 1].text, expected.c_str());
                while (a.count < a.capacity) ASSERT_TRUE(grow_array_append(&a, RtString("x")));
                a.data[a.count - 1] = RtString(("v" + std::to_string(i)).c_str());
            }
        }
    }
    GrowArray<int64_t> plain(1, 1);
    ASSERT_TRUE(grow_array_append(&plain, int64_t(7)));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(grow_array_append(&plain, std::move(plain.data[0])));
    for (int i = 0; i < plain.count; ++i) EXPECT_EQ(plain.data[i], 7);
}
