// The ring deque: end operations, positional insert and erase across the wrap, refusals, and a
// long random run against std::deque.
#include "pathfind/fixed_deque.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// Reads through logical positions, 0 being the front, so the result is the same wherever the live
// range sits in the ring. An empty deque gives an empty vector.
std::vector<int> contents(FixedDeque<int>& d) {
    std::vector<int> out;
    for (uint32_t i = 0; i < fixed_deque_size(d); ++i) out.push_back(fixed_deque_at(d, i));
    return out;
}

// A deque of capacity n whose live range wraps: front at n - 1 after one push_front, then the
// rest pushed at the back.
void fill_wrapped(FixedDeque<int>* d, const std::vector<int>& values) {
    // values must hold at least one element and fit the capacity. A failing ASSERT leaves this
    // helper but not the calling test, which is why tests that depend on the layout assert d.front
    // again.
    ASSERT_EQ(fixed_deque_push_front(d, values[0]), 1);
    // Element 0 is already in place, so the loop starts at 1. With capacity 6 and {1, 2, 3}, the 1
    // lies in slot 5, the 2 in slot 0 and the 3 in slot 1.
    for (size_t k = 1; k < values.size(); ++k) ASSERT_EQ(fixed_deque_push_back(d, values[k]), 1);
}

TEST(FixedDeque, CapacityZeroRefusesEverything) {
    FixedDeque<int> d(0);
    EXPECT_EQ(d.storage, nullptr);
    EXPECT_EQ(d.scratch, nullptr);
    EXPECT_TRUE(fixed_deque_empty(d));
    EXPECT_EQ(fixed_deque_size(d), 0u);
    // With no buffers there is no slot to write or read, so both kinds of operation must refuse
    // with 0 before touching storage.
    EXPECT_EQ(fixed_deque_push_back(&d, 1), 0);
    EXPECT_EQ(fixed_deque_push_front(&d, 1), 0);
    EXPECT_EQ(fixed_deque_insert(&d, 0, 1), 0);
    EXPECT_EQ(fixed_deque_pop_back(&d), 0);
    EXPECT_EQ(fixed_deque_pop_front(&d), 0);
    EXPECT_EQ(fixed_deque_erase(&d, 0), 0);
    EXPECT_TRUE(fixed_deque_empty(d));
}

TEST(FixedDeque, FullDequeHasFrontEqualBackAndRefusesPushes) {
    FixedDeque<int> d(4);
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(fixed_deque_push_back(&d, v), 1);
    // back counts 1, 2, 3 and then wraps to 0, where front still is. A new deque has the same two
    // indexes, so the empty flag alone tells full from empty.
    EXPECT_EQ(d.front, 0u);
    EXPECT_EQ(d.back, 0u);
    EXPECT_EQ(d.empty, 0);
    EXPECT_EQ(fixed_deque_size(d), 4u);
    EXPECT_EQ(fixed_deque_push_back(&d, 5), 0);
    EXPECT_EQ(fixed_deque_push_front(&d, 5), 0);
    // Position 2 is valid here; the refusal comes from the lack of room.
    EXPECT_EQ(fixed_deque_insert(&d, 2, 5), 0);
    EXPECT_EQ(contents(d), (std::vector<int>{1, 2, 3, 4}));
    // back names the slot after the last element, so with back at 0 the read must step round to
    // slot 3.
    EXPECT_EQ(fixed_deque_back(d), 4);
}

TEST(FixedDeque, PushFrontOnNewDequeUsesLastSlot) {
    FixedDeque<int> d(6);
    ASSERT_EQ(fixed_deque_push_front(&d, 42), 1);
    // front steps back from 0 modulo 6, which lands on 5, while back stays at 0.
    EXPECT_EQ(d.front, 5u);
    EXPECT_EQ(d.storage[5], 42);
    EXPECT_EQ(fixed_deque_at(d, 0), 42);
    EXPECT_EQ(fixed_deque_back(d), 42);
    EXPECT_EQ(fixed_deque_size(d), 1u);
}

TEST(FixedDeque, PopsEmptyTheDequeFromEitherEnd) {
    FixedDeque<int> d(3);
    // Three values in capacity 3 make the deque both full and wrapped, so the first pop starts
    // from front equal to back.
    fill_wrapped(&d, {1, 2, 3});
    EXPECT_EQ(fixed_deque_pop_front(&d), 1);
    EXPECT_EQ(contents(d), (std::vector<int>{2, 3}));
    EXPECT_EQ(fixed_deque_pop_back(&d), 1);
    EXPECT_EQ(contents(d), (std::vector<int>{2}));
    EXPECT_EQ(fixed_deque_pop_back(&d), 1);
    EXPECT_TRUE(fixed_deque_empty(d));
    EXPECT_EQ(fixed_deque_pop_back(&d), 0);
    EXPECT_EQ(fixed_deque_pop_front(&d), 0);
}

TEST(FixedDeque, InsertAtEndsAndMiddleAcrossTheWrap) {
    struct Case {
        uint32_t position;
        int value;
        std::vector<int> expected;
    };
    // The values lie in slots 5, 0 and 1. Position 1 maps to (5 + 1) % 6 = 0, and position 2 to
    // slot 1 with slots 5 and 0 before it. Positions 0 and 3 are the two ends, and position 3, the
    // size, is still a valid insert.
    const Case cases[] = {
        {0, 9, {9, 1, 2, 3}},  // push_front from front 5 of a wrapped range
        {3, 9, {1, 2, 3, 9}},  // push_back
        {1, 9, {1, 9, 2, 3}},  // pos at physical 0, right after the wrap
        {2, 9, {1, 2, 9, 3}},  // the run before pos wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FixedDeque<int> d(6);
        fill_wrapped(&d, {1, 2, 3});
        // The physical slots the cases are built on hold only if the range starts at 5.
        ASSERT_EQ(d.front, 5u);
        EXPECT_EQ(fixed_deque_insert(&d, c.position, c.value), 1);
        EXPECT_EQ(contents(d), c.expected);
        EXPECT_EQ(fixed_deque_back(d), c.expected.back());
    }
}

TEST(FixedDeque, MiddleInsertThatFillsLeavesFrontAndBackZero) {
    FixedDeque<int> d(5);
    fill_wrapped(&d, {1, 2, 3, 4});
    // Before this call the values lie in slots 4, 0, 1 and 2, with one slot free. The insert that
    // takes it leaves the elements laid out from slot 0, so front moves from 4 to 0.
    EXPECT_EQ(fixed_deque_insert(&d, 2, 9), 1);
    EXPECT_EQ(d.front, 0u);
    EXPECT_EQ(d.back, 0u);
    EXPECT_EQ(d.empty, 0);
    EXPECT_EQ(fixed_deque_size(d), 5u);
    EXPECT_EQ(contents(d), (std::vector<int>{1, 2, 9, 3, 4}));
    EXPECT_EQ(fixed_deque_back(d), 4);
}

TEST(FixedDeque, EraseInAWrappedDequeKeepsOrder) {
    struct Case {
        uint32_t position;
        std::vector<int> expected;
    };
    // The values lie in slots 6, 0, 1, 2 and 3. Positions 0 and 4 are the ends; position 1 is slot
    // 0, just after the wrap, and position 3 is slot 2, where the run before it wraps.
    const Case cases[] = {
        {0, {2, 3, 4, 5}},
        {4, {1, 2, 3, 4}},
        {1, {1, 3, 4, 5}},
        {3, {1, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FixedDeque<int> d(7);
        fill_wrapped(&d, {1, 2, 3, 4, 5});
        ASSERT_EQ(d.front, 6u);
        EXPECT_EQ(fixed_deque_erase(&d, c.position), 1);
        EXPECT_EQ(contents(d), c.expected);
        EXPECT_EQ(fixed_deque_back(d), c.expected.back());
    }
}

TEST(FixedDeque, EraseOnlyElementSetsEmpty) {
    FixedDeque<int> d(4);
    fixed_deque_push_front(&d, 7);
    EXPECT_EQ(fixed_deque_erase(&d, 0), 1);
    EXPECT_TRUE(fixed_deque_empty(d));
    // After the erase front equals back again, so without the flag the deque would read as full.
    EXPECT_EQ(d.empty, 1);
    EXPECT_EQ(fixed_deque_size(d), 0u);
}

TEST(FixedDeque, OutOfRangePositionsChangeNothing) {
    FixedDeque<int> d(5);
    fill_wrapped(&d, {1, 2, 3});
    // Equal contents could hide a shifted range, so the raw indexes are compared as well.
    const uint32_t front = d.front, back = d.back;
    // With size 3, insert accepts 0 to 3 and erase 0 to 2, so 4 and 3 are the first positions
    // refused.
    EXPECT_EQ(fixed_deque_insert(&d, 4, 9), 0);
    // In 32 bits front 4 plus UINT32_MAX wraps to 3, a slot that exists, so the range check has to
    // come before any index arithmetic.
    EXPECT_EQ(fixed_deque_insert(&d, UINT32_MAX, 9), 0);
    EXPECT_EQ(fixed_deque_erase(&d, 3), 0);
    EXPECT_EQ(fixed_deque_erase(&d, UINT32_MAX), 0);
    EXPECT_EQ(d.front, front);
    EXPECT_EQ(d.back, back);
    EXPECT_EQ(contents(d), (std::vector<int>{1, 2, 3}));
    FixedDeque<int> e(3);
    EXPECT_EQ(fixed_deque_erase(&e, 0), 0);
}

TEST(FixedDeque, ResizeAndClearDropContents) {
    FixedDeque<int> d(3);
    fill_wrapped(&d, {1, 2, 3});
    fixed_deque_clear(&d);
    EXPECT_TRUE(fixed_deque_empty(d));
    EXPECT_EQ(d.capacity, 3u);
    EXPECT_EQ(fixed_deque_push_back(&d, 4), 1);
    // The deque holds the 4 at this point, and a resize drops it rather than carrying it over.
    EXPECT_EQ(fixed_deque_resize(&d, 8), 1);
    EXPECT_EQ(d.capacity, 8u);
    EXPECT_TRUE(fixed_deque_empty(d));
    // The same capacity again keeps the buffers but still drops the contents.
    fill_wrapped(&d, {5, 6, 7});
    int* storage = d.storage;
    EXPECT_EQ(fixed_deque_resize(&d, 8), 1);
    EXPECT_EQ(d.storage, storage);
    EXPECT_TRUE(fixed_deque_empty(d));
    // fill_wrapped left front at the far end of the ring, so the zeros show that the indexes were
    // reset too.
    EXPECT_EQ(d.front, 0u);
    EXPECT_EQ(d.back, 0u);
    // Zero is an accepted size: the call reports success, frees the buffers and leaves a deque
    // that refuses pushes.
    EXPECT_EQ(fixed_deque_resize(&d, 0), 1);
    EXPECT_EQ(d.storage, nullptr);
    EXPECT_EQ(fixed_deque_push_back(&d, 1), 0);
}

// The buffers hold what the deque holds: a deque that may hold a million and holds three has a
// small ring, and it grows geometrically as elements come, across the wrap, keeping their order.
TEST(FixedDeque, BuffersGrowWithWhatTheDequeHolds) {
    FixedDeque<int> d(1000000);
    // The capacity is a limit and not an allocation; storage stays null until the first element
    // comes.
    EXPECT_EQ(d.storage, nullptr);
    fill_wrapped(&d, {1, 2, 3});
    EXPECT_LE(d.ring, 16u);
    std::deque<int> model{1, 2, 3};
    for (int v = 4; v < 5000; ++v) {
        if (v % 3 == 0) {
            ASSERT_EQ(fixed_deque_push_front(&d, v), 1);
            model.push_front(v);
        } else {
            // Both sides take the middle from the size before the insert, rounded down, so they
            // pick the same position.
            ASSERT_EQ(fixed_deque_insert(&d, fixed_deque_size(d) / 2, v), 1);
            model.insert(model.begin() + model.size() / 2, v);
        }
    }
    // The loop ends with 4999 elements. A ring that doubles stays below twice that, far from the
    // limit of a million.
    EXPECT_LT(d.ring, 2 * 5000u);
    EXPECT_EQ(contents(d), std::vector<int>(model.begin(), model.end()));
}

// Every operation at random positions, checked against std::deque with the ring's invariants.
TEST(FixedDeque, RandomOperationsMatchStdDeque) {
    std::mt19937 rng(1234);
    for (uint32_t capacity : {1u, 2u, 5u, 8u, 40u, 100u}) {
        FixedDeque<int> d(capacity);
        std::deque<int> model;
        for (int step = 0; step < 4000; ++step) {
            const int op = static_cast<int>(rng() % 6);
            // Taken before the operation, because the model changes below and the expected result
            // depends on the state before it.
            const bool full = model.size() == capacity;
            // Step numbers do not repeat within a run, so an element that is lost, doubled or
            // misplaced shows in the contents.
            const int value = step;
            if (op == 0) {
                EXPECT_EQ(fixed_deque_push_back(&d, value), full ? 0 : 1);
                if (!full) model.push_back(value);
            } else if (op == 1) {
                EXPECT_EQ(fixed_deque_push_front(&d, value), full ? 0 : 1);
                if (!full) model.push_front(value);
            } else if (op == 2) {
                EXPECT_EQ(fixed_deque_pop_back(&d), model.empty() ? 0 : 1);
                if (!model.empty()) model.pop_back();
            } else if (op == 3) {
                EXPECT_EQ(fixed_deque_pop_front(&d), model.empty() ? 0 : 1);
                if (!model.empty()) model.pop_front();
            } else if (op == 4) {
                // For size 3 this gives 0 to 4: 3 appends and 4 must be refused.
                const uint32_t i = rng() % (model.size() + 2);
                const bool ok = i <= model.size() && !full;
                EXPECT_EQ(fixed_deque_insert(&d, i, value), ok ? 1 : 0);
                if (ok) model.insert(model.begin() + i, value);
            } else {
                // The modulus is at least 1, so an empty model is fine: it gives position 0, which
                // erase must refuse.
                const uint32_t i = rng() % (model.size() + 1);
                const bool ok = i < model.size();
                EXPECT_EQ(fixed_deque_erase(&d, i), ok ? 1 : 0);
                if (ok) model.erase(model.begin() + i);
            }
            ASSERT_EQ(fixed_deque_size(d), model.size());
            ASSERT_LE(d.ring, capacity);
            ASSERT_GE(d.ring, fixed_deque_size(d));
            // Before the first push the ring can be 0; the bound of 1 then forces the index to be
            // 0.
            ASSERT_LT(d.front, d.ring > 0 ? d.ring : 1);
            ASSERT_LT(d.back, d.ring > 0 ? d.ring : 1);
            ASSERT_EQ(d.empty != 0, model.empty());
            ASSERT_EQ(contents(d), std::vector<int>(model.begin(), model.end()));
            // std::deque::back has no defined result on an empty deque.
            if (!model.empty()) {
                ASSERT_EQ(fixed_deque_back(d), model.back());
            }
        }
    }
}

}  // namespace
