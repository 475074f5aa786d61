// The planner's array storage: zeroed, writable end to end, large blocks on 2 MiB boundaries,
// and every block given back whole.
#include "pathfind/planner_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

size_t mapping_count() {
    std::ifstream maps("/proc/self/maps");
    size_t lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    return lines;
}

TEST(PlannerStorage, BlocksAreZeroWritableAndLargeOnesAligned) {
    const size_t sizes[] = {1, 4096, kMiB - 1, kMiB, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 3};
    for (const size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(planner_storage_take(bytes));
        ASSERT_NE(block, nullptr);
        if (bytes >= kMiB) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
        }
        for (size_t at = 0; at < bytes; at += 4096) {
            ASSERT_EQ(block[at], 0) << at;
        }
        EXPECT_EQ(block[bytes - 1], 0);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        planner_storage_give(block, bytes);
    }
    planner_storage_give(nullptr, 0);
    planner_storage_give(nullptr, 3 * kMiB);
}

TEST(PlannerStorage, GivingBackLeavesNoMappingBehind) {
    // One round first, so that whatever the heap maps for itself is there before counting.
    for (const size_t bytes : {kMiB, 3 * kMiB + 5}) {
        planner_storage_give(planner_storage_take(bytes), bytes);
    }
    const size_t before = mapping_count();
    for (int round = 0; round < 32; ++round) {
        void* a = planner_storage_take(kMiB);
        void* b = planner_storage_take(3 * kMiB + 5);
        void* c = planner_storage_take(8 * kMiB);
        ASSERT_TRUE(a && b && c);
        planner_storage_give(b, 3 * kMiB + 5);
        planner_storage_give(a, kMiB);
        planner_storage_give(c, 8 * kMiB);
    }
    EXPECT_EQ(mapping_count(), before);
}

}  // namespace
