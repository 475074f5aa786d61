// The ISAAC generator and its seeding, against sequences worked out independently.
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(RandomTest, KnownSequencesAfterSeeding) {
    struct Case { uint32_t seed; uint32_t words[3]; };
    // The last bits of the seed matter at both ends of the range: 0xffffffff and 0x80000000 are
    // the patterns of -1 and INT_MIN, which the signed entry point is checked against below.
    const Case cases[] = {
        {0, {0x52f1b2da, 0x2bdd209e, 0x688c57f1}},
        {12345, {0xc79536ee, 0xf1c4793d, 0xc0bcf2a7}},
        {1, {0x353a3f30, 0xba4d0e64, 0xe4414d4e}},
        {0xffffffffu, {0x4a33e33f, 0x04441d0d, 0x53d6ad9c}},
        {0x80000000u, {0xa4888252, 0xa462d2ee, 0x4d7ecc7d}},
        {987654321, {0x2cc6544b, 0x580e1df0, 0x39102676}},
    };
    for (const Case& c : cases) {
        // The generator is global, so each case also proves that seeding discards the state left
        // by the one before.
        isaac_seed(c.seed);
        for (uint32_t expected : c.words) EXPECT_EQ(isaac_generate(), expected) << c.seed;
    }
}

TEST(RandomTest, RandomSeedTakesTheIntAsUnsigned) {
    random_seed(-1);
    EXPECT_EQ(isaac_generate(), 0x4a33e33fu);
    random_seed(INT_MIN);
    EXPECT_EQ(isaac_generate(), 0xa4888252u);
}

TEST(RandomTest, RandomIntIsTheWordModuloNPlusOne) {
    isaac_seed(0);
    // With seed 0 the first word is 0x52f1b2da, or 1391571674, and modulo 100 that is 74. The next
    // two words end in 94 and 17 in the same way.
    EXPECT_EQ(random_int(99), 74);
    EXPECT_EQ(random_int(99), 94);
    EXPECT_EQ(random_int(99), 17);

    isaac_seed(7);
    EXPECT_EQ(random_int(1000), 785);
    EXPECT_EQ(random_int(1000), 379);
    EXPECT_EQ(random_int(1000), 736);
    EXPECT_EQ(random_int(1000), 11);

    // n + 1 = 2^31 as an unsigned divisor: no overflow, result within 0..INT_MAX.
    isaac_seed(7);
    EXPECT_EQ(random_int(INT_MAX), 1876697297);
    EXPECT_EQ(random_int(INT_MAX), 1175218423);
}

TEST(RandomTest, NonPositiveRangeGivesZeroWithoutAdvancing) {
    isaac_seed(0);
    EXPECT_EQ(random_int(0), 0);
    EXPECT_EQ(random_int(-5), 0);
    EXPECT_EQ(random_int(INT_MIN), 0);
    // This is the first result for seed 0, so the three calls above used up no word. A caller that
    // passes an empty range does not shift the sequence that follows.
    EXPECT_EQ(random_int(99), 74);
}

TEST(RandomTest, SameSeedSameSequence) {
    std::vector<int32_t> first, second;
    random_seed(424242);
    for (int i = 0; i < 50; ++i) first.push_back(random_int(6));
    random_seed(424242);
    for (int i = 0; i < 50; ++i) second.push_back(random_int(6));
    EXPECT_EQ(first, second);
    for (int32_t v : first) {
        EXPECT_GE(v, 0);
        // The upper bound is included: random_int(6) has seven possible results.
        EXPECT_LE(v, 6);
    }
}

}  // namespace
