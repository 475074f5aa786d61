#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool all_zero(const void* block, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

TEST(PageMemory, BlocksAreZeroEveryTimeTheyAreHandedOut) {
    // Blocks of the sizes small lists take, written all over and given back in every order,
    // across many chunks' worth: whatever comes back is zero, however its pages were used before.
    const size_t sizes[] = {32 << 10, 45056, 100000, 1 << 20};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::pair<void*, size_t>> blocks;
        for (int i = 0; i < 240; ++i) {
            const size_t bytes = sizes[size_t(i) % 4];
            void* block = page_memory_take(bytes);
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(all_zero(block, bytes)) << round << " " << i;
            std::memset(block, 0x5a, bytes);
            blocks.push_back({block, bytes});
        }
        // Every other block first, the rest from the last: runs both apart and side by side.
        for (size_t i = 0; i < blocks.size(); i += 2)
            page_memory_give(blocks[i].first, blocks[i].second);
        for (size_t i = blocks.size() - 1; i < blocks.size(); i -= 2) {
            page_memory_give(blocks[i].first, blocks[i].second);
        }
    }
    page_memory_give(nullptr, 4096);
}

TEST(PageMemory, GrowthKeepsTheKeptBytesAndZeroesTheRest) {
    struct Case {
        size_t from, to, kept;
    } cases[] = {{32 << 10, 48 << 10, 1000},     // within the chunks
                 {48 << 10, 3 << 20, 48 << 10},  // out of them to a mapping of its own
                 {2 << 20, 5 << 20, 2 << 20}};   // one mapping to another
    for (const Case& c : cases) {
        unsigned char* block = static_cast<unsigned char*>(page_memory_take(c.from));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < c.kept; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
        unsigned char* grown =
            static_cast<unsigned char*>(page_memory_resize(block, c.from, c.to, c.kept));
        ASSERT_NE(grown, nullptr) << c.to;
        for (size_t i = 0; i < c.kept; ++i) {
            ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + 1)) << c.to << " at " << i;
        }
        EXPECT_TRUE(all_zero(grown + c.kept, c.to - c.kept)) << c.to;
        page_memory_give(grown, c.to);
    }
}

}  // namespace
