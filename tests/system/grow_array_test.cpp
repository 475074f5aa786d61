#include "system/grow_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/string_value.h"
#include "tests/system/failing_realloc.h"

namespace {

std::string text_of(const RtString& s) { return s.text; }
std::string text_of(int v) { return std::to_string(v); }
RtString value_for(uint32_t r, RtString*) { return RtString(("s" + std::to_string(r)).c_str()); }
int value_for(uint32_t r, int*) { return int(r); }

}  // namespace

TEST(GrowArray, AListHoldsWhatItIsGivenAndGrowsGeometrically) {
    GrowArray<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    ASSERT_TRUE(grow_array_reserve(&a, 0));
    EXPECT_EQ(a.data, nullptr);  // an empty list holds nothing
    // A reserve gives what it asks for; one at or below the capacity changes nothing.
    struct Case {
        int64_t reserve;
        int32_t capacity;
    } const steps[] = {{3, 3}, {2, 3}, {3, 3}, {4, 4}, {1000, 1000}, {10, 1000}};
    for (const Case& c : steps) {
        ASSERT_TRUE(grow_array_reserve(&a, c.reserve));
        EXPECT_EQ(a.capacity, c.capacity) << c.reserve;
        EXPECT_EQ(a.count, 0);
    }
    // Appends one by one: a few elements hold a few, a long run never holds more than twice its
    // count and moves its storage only at each doubling.
    GrowArray<int> b;
    int growths = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t before = b.capacity;
        ASSERT_TRUE(grow_array_append(&b, i * 7));
        if (b.capacity != before) ++growths;
        ASSERT_LE(b.capacity, 2 * b.count) << i;
        if (i == 2) {
            EXPECT_EQ(b.capacity, 4);
        }
    }
    EXPECT_LE(growths, 18);
    for (int i = 0; i < b.count; ++i) ASSERT_EQ(b.data[i], i * 7) << i;
}

TEST(GrowArray, ClearKeepsOrFreesStorage) {
    GrowArray<int> a;
    for (int i = 0; i < 10; ++i) grow_array_append(&a, i);
    int* storage = a.data;
    const int32_t capacity = a.capacity;
    grow_array_clear(&a, false);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, capacity);
    grow_array_append(&a, 7);
    EXPECT_EQ(a.data, storage);  // no new allocation
    grow_array_clear(&a, true);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
}

TEST(GrowArray, AGrowthThatCannotBeHadEmptiesTheList) {
    GrowArray<int> a;
    for (int i = 0; i < 5; ++i) grow_array_append(&a, i);
    // A capacity beyond 32 bits can never be had, nor a block beyond what the allocator is ever
    // asked for.
    EXPECT_FALSE(grow_array_reserve(&a, int64_t(INT32_MAX) + 1));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
    struct Big {
        char bytes[1 << 20];
    };
    GrowArray<Big> big;
    EXPECT_FALSE(grow_array_reserve(&big, 1 << 21));
    EXPECT_EQ(big.capacity, 0);
    // The list is usable again afterwards.
    EXPECT_TRUE(grow_array_append(&a, 9));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.data[0], 9);
}

TEST(GrowArray, UnderAFailingAllocatorNothingBelowTheCapacityIsLost) {
    GrowArray<int> plain;
    GrowArray<RtString> owning;
    ASSERT_TRUE(grow_array_reserve(&plain, 300));
    ASSERT_TRUE(grow_array_reserve(&owning, 250));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(grow_array_append(&plain, i));
        ASSERT_TRUE(grow_array_append(&owning, RtString(std::to_string(i).c_str())));
    }
    {
        FailingRealloc failing;
        // Reserves up to the capacity and appends into it ask the allocator for nothing.
        EXPECT_TRUE(grow_array_reserve(&plain, 300));
        EXPECT_TRUE(grow_array_reserve(&owning, 150));
        while (plain.count < plain.capacity) ASSERT_TRUE(grow_array_append(&plain, plain.count));
        for (int i = 100; i < 200; ++i) {
            ASSERT_TRUE(grow_array_append(&owning, RtString(std::to_string(i).c_str())));
        }
        EXPECT_NE(grow_array_append_slot(&owning), nullptr);
        EXPECT_EQ(failing.refused(), 0);
        // Past the capacity the allocator is asked and fails: that list is emptied.
        GrowArray<int> full;
        EXPECT_FALSE(grow_array_append(&full, 1));
        EXPECT_EQ(failing.refused(), 1);
        EXPECT_EQ(full.capacity, 0);
        EXPECT_EQ(full.count, 0);
    }
    ASSERT_EQ(plain.count, 300);
    for (int i = 0; i < plain.count; ++i) ASSERT_EQ(plain.data[i], i);
    ASSERT_EQ(owning.count, 201);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(text_of(owning.data[i]), std::to_string(i));
    EXPECT_EQ(owning.data[200].length, 0);  // the slot handed out holds an empty value
    // The failed growth of a list that held elements frees them (LeakSanitizer checks).
    while (owning.count < owning.capacity) ASSERT_TRUE(grow_array_append(&owning, RtString("x")));
    {
        FailingRealloc failing;
        EXPECT_FALSE(grow_array_append(&owning, RtString("one more")));
    }
    EXPECT_EQ(owning.capacity, 0);
    EXPECT_TRUE(grow_array_append(&owning, RtString("again")));
    EXPECT_STREQ(owning.data[0].text, "again");
}

TEST(GrowArray, TheOwnerPatternAfterASmallReserveStaysInStorage) {
    // Write at count while count < capacity, else reserve count + 1; the sanitizer build reports
    // any write outside the storage.
    GrowArray<int> plain;
    GrowArray<RtString> owning;
    ASSERT_TRUE(grow_array_reserve(&plain, 1));
    ASSERT_TRUE(grow_array_reserve(&owning, 1));
    EXPECT_EQ(plain.capacity, 1);
    EXPECT_EQ(owning.capacity, 1);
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
        // Every element up to the capacity is storage.
        const int last = plain.data[plain.capacity - 1];
        (void)last;
        EXPECT_EQ(owning.data[owning.capacity - 1].text[0] == 0, owning.count < owning.capacity);
    }
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(plain.data[i], i);
        ASSERT_EQ(text_of(owning.data[i]), std::to_string(i));
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define QX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_TEST_ASAN 1
#endif
#endif

#if defined(QX_TEST_ASAN)
TEST(GrowArrayDeathTest, AWriteOnePastALargeListIsReported) {
    // Lists of any size live on the ordinary heap, where the sanitizer sees past their end.
    struct Record {
        float values[16];
    };
    EXPECT_DEATH(
        {
            GrowArray<Record> list;
            if (!grow_array_reserve(&list, 640)) std::abort();  // 40 KiB
            Record* volatile past = list.data + list.capacity;
            past->values[0] = 1.0f;
        },
        "heap-buffer-overflow");
}
#endif

TEST(GrowArray, OwningElementsAreEmptyKeptAndFreed) {
    GrowArray<RtString> a;
    ASSERT_TRUE(grow_array_reserve(&a, 2));
    ASSERT_TRUE(grow_array_set_count(&a, a.capacity));
    for (int i = 0; i < a.capacity; ++i) EXPECT_EQ(a.data[i].text, string_empty_buffer);
    a.count = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string s = "v" + std::to_string(i);
        ASSERT_TRUE(grow_array_append(&a, RtString(s.c_str())));
    }
    for (int i = 0; i < 3000; ++i) {
        std::string s = "v" + std::to_string(i);
        ASSERT_STREQ(a.data[i].text, s.c_str());
    }
    // The owner drops the tail without clearing it; a growth leaves every element past the
    // count empty, as new storage is.
    a.count = 10;
    ASSERT_TRUE(grow_array_reserve(&a, a.capacity + 1));
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(a.data[i].text, ("v" + std::to_string(i)).c_str());
    for (int i = 10; i < a.capacity; ++i) {
        ASSERT_EQ(a.data[i].text, string_empty_buffer) << i;
    }
    GrowArray<GrowArray<int>> outer;
    for (int i = 0; i < 5; ++i) grow_array_append(grow_array_append_slot(&outer), i);
    outer.count = 2;
    ASSERT_TRUE(grow_array_reserve(&outer, outer.capacity + 1));
    for (int i = 2; i < outer.capacity; ++i) EXPECT_EQ(outer.data[i].capacity, 0) << i;
    EXPECT_EQ(outer.data[1].data[0], 1);
    grow_array_clear(&a, false);
    EXPECT_STREQ(a.data[3].text, "v3");  // kept until freed: LeakSanitizer checks the rest
}

TEST(GrowArray, CopiesHoldTheCountedElements) {
    GrowArray<int> source;
    ASSERT_TRUE(grow_array_reserve(&source, 1000));
    for (int i = 0; i < 3; ++i) grow_array_append(&source, i + 1);
    GrowArray<int> constructed(source);
    EXPECT_EQ(constructed.capacity, 3);
    GrowArray<int> empty;
    GrowArray<int> of_empty(empty);
    EXPECT_EQ(of_empty.data, nullptr);
    // Assignment onto a longer list reuses its storage.
    GrowArray<int> assigned;
    for (int i = 0; i < 50; ++i) grow_array_append(&assigned, -i);
    int* storage = assigned.data;
    assigned = source;
    EXPECT_EQ(assigned.data, storage);
    for (const GrowArray<int>* copy : {&constructed, &assigned}) {
        ASSERT_EQ(copy->count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->data[i], i + 1);
    }
    GrowArray<GrowArray<int>> nested;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(grow_array_append(&nested, source));
    EXPECT_EQ(nested.data[2].count, 3);
    EXPECT_EQ(nested.data[2].data[2], 3);
}

TEST(GrowArray, AppendingAnElementOfTheArrayItselfSurvivesTheStorageMoving) {
    // By copy and by move, when the append grows the storage and when it fits; the sanitizer
    // build reports any read of freed storage.
    for (bool by_move : {false, true}) {
        GrowArray<RtString> a;
        ASSERT_TRUE(grow_array_append(&a, RtString("first")));
        for (int i = 0; i < 12; ++i) {
            while (a.count < a.capacity) ASSERT_TRUE(grow_array_append(&a, RtString("x")));
            a.data[a.count - 1] = RtString(("w" + std::to_string(i)).c_str());
            const std::string expected = a.data[a.count - 1].text;
            if (by_move) {
                ASSERT_TRUE(grow_array_append(&a, std::move(a.data[a.count - 1])));
            } else {
                ASSERT_TRUE(grow_array_append(&a, a.data[a.count - 1]));
            }
            EXPECT_STREQ(a.data[a.count - 1].text, expected.c_str());
        }
    }
    GrowArray<int64_t> plain;
    ASSERT_TRUE(grow_array_append(&plain, int64_t(7)));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(grow_array_append(&plain, std::move(plain.data[0])));
    for (int i = 0; i < plain.count; ++i) EXPECT_EQ(plain.data[i], 7);
}

namespace {

// One long run of reserves, appends, clears, count changes, writes and copies on a list and on
// std::vector beside it: the counts and elements an owner sees must agree after every step, and
// the whole capacity must be storage.
template <typename T>
void compare_with_vector(uint32_t seed) {
    GrowArray<T> list;
    std::vector<T> reference;
    std::mt19937 random(seed);
    const bool owning = !std::is_trivially_copyable<T>::value;
    for (int op = 0; op < 3000; ++op) {
        const uint32_t r = random();
        switch (r % 16) {
            case 0:
                ASSERT_TRUE(grow_array_reserve(&list, int32_t(random() % 3000)));
                break;
            case 1:
                grow_array_clear(&list, r % 32 == 1);
                reference.clear();
                break;
            case 2: {
                // Owning elements past the count are empty values; plain ones are not defined.
                int32_t n = int32_t(random() % uint32_t(list.capacity + 1));
                if (!owning && n > list.count) n = list.count;
                if (owning && n > list.count) {
                    for (int32_t i = list.count; i < n; ++i) list.data[i] = T();
                }
                ASSERT_TRUE(grow_array_set_count(&list, n));
                reference.resize(size_t(n));
                break;
            }
            case 3:
                if (list.count > 0) {
                    const int32_t i = int32_t(random() % uint32_t(list.count));
                    const T v = value_for(random(), static_cast<T*>(nullptr));
                    list.data[i] = v;
                    reference[size_t(i)] = v;
                }
                break;
            case 4: {
                GrowArray<T> copy(list);
                list = std::move(copy);
                break;
            }
            default: {
                const T v = value_for(r, static_cast<T*>(nullptr));
                ASSERT_TRUE(grow_array_append(&list, v));
                reference.push_back(v);
            }
        }
        ASSERT_EQ(list.count, int32_t(reference.size())) << "op " << op;
        ASSERT_GE(list.capacity, list.count);
        if (list.capacity > 0) {
            const T last = list.data[list.capacity - 1];
            (void)last;
        }
        for (int32_t i = 0; i < list.count; ++i) {
            ASSERT_EQ(text_of(list.data[i]), text_of(reference[size_t(i)])) << op << " at " << i;
        }
    }
}

}  // namespace

TEST(GrowArray, CountsAndElementsMatchAVectorOverLongRuns) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        compare_with_vector<int>(seed);
        compare_with_vector<RtString>(seed + 100);
    }
}
