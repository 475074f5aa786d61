// The key index against a std::map on keys that crowd its homes, and its turn from the plain
// hash to the keyed one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx3d/key_index.h"
#include "platform/process.h"
#include "runtime/process_secret.h"
#include "tests/support/crowded_keys.h"

namespace {

constexpr uint64_t kAllKeys = uint64_t(1) << 32;

// a, then the keys of b not in a.
std::vector<uint32_t> joined(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    const std::set<uint32_t> in_a(a.begin(), a.end());
    for (uint32_t key : b) {
        if (!in_a.count(key)) a.push_back(key);
    }
    return a;
}

std::vector<uint32_t> spread_keys() {
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < 3000; ++k) keys.push_back(k * 7919u);
    return keys;
}

TEST(KeyIndex, FindsWhatAMapFindsWhereverTheHomesFall) {
    const uint64_t secret = process_secret();
    // Crowded under the plain hash at the end of the table, so that the run wraps; crowded
    // under the plain hash and then under the keyed one; runs as long as the plain hash keeps.
    const std::vector<std::vector<uint32_t>> sets = {
        spread_keys(),
        keys_in_one_stretch(0, 3000, 8192 - 16, 16, 8192, kAllKeys),
        joined(keys_in_one_stretch(0, 400, 0, 16, 8192, kAllKeys),
               keys_in_one_stretch(secret, 2600, 8192 - 16, 16, 8192, kAllKeys)),
        keys_in_runs_under_the_bound(3000, kAllKeys),
    };
    for (size_t s = 0; s < sets.size(); ++s) {
        // Every other key is recorded; the rest must not be found.
        KeyIndex index;
        std::map<uint32_t, int32_t> map;
        for (size_t i = 0; i < sets[s].size(); i += 2) {
            ASSERT_TRUE(index.add(sets[s][i], int32_t(i)));
            map[sets[s][i]] = int32_t(i);
            // Between two growths too, as the palette and the welding look keys up.
            EXPECT_EQ(index.find(sets[s][i / 4 * 2]), int32_t(i / 4 * 2)) << s << " " << i;
        }
        for (uint32_t key : sets[s]) {
            auto found = map.find(key);
            EXPECT_EQ(index.find(key), found == map.end() ? -1 : found->second) << s << " " << key;
        }
        index.clear();
        EXPECT_EQ(index.find(sets[s][0]), -1) << s;
    }
}

TEST(KeyIndex, TurnsToTheKeyedHashOnlyForKeysTheRunsOfThePlainOneCannotHold) {
    std::vector<uint32_t> run, grid;
    for (uint32_t k = 0; k < 3000; ++k) run.push_back(k);
    for (uint32_t y = 0; y < 50; ++y) {
        for (uint32_t x = 0; x < 60; ++x) grid.push_back(256 * x + 65536 * y);  // weld keys
    }
    const std::vector<uint32_t> crowded = keys_in_one_stretch(0, 3000, 0, 16, 8192, kAllKeys);
    // Keys of one home: the last of a run one longer than the bound lies one probe past it.
    const size_t bound = KEY_INDEX_MOST_PROBES;
    const std::vector<uint32_t> one_home = keys_in_one_stretch(0, bound + 2, 0, 1, 256, kAllKeys);
    const std::vector<uint32_t> at_the_bound(one_home.begin(), one_home.end() - 1);
    const struct {
        const char* what;
        std::vector<uint32_t> keys;
        bool keyed;
    } cases[] = {
        {"a run of keys", run, false},
        {"weld keys of a grid", grid, false},
        {"spread keys", spread_keys(), false},
        {"runs under the bound", keys_in_runs_under_the_bound(3000, kAllKeys), false},
        {"keys in 16 homes", crowded, true},
        {"keys of one home, the last at the bound", at_the_bound, false},
        {"keys of one home, the last one past the bound", one_home, true},
    };
    for (const auto& c : cases) {
        KeyIndex index;
        for (size_t i = 0; i < c.keys.size(); ++i) ASSERT_TRUE(index.add(c.keys[i], int32_t(i)));
        EXPECT_EQ(index.keyed(), c.keyed) << c.what;
    }
    // Keys crowded into 16 homes of an 8192-slot table by the plain hash, or by it and then by
    // a secret a file guessed, take about as many homes in the index (of 8192 slots once it
    // holds them) as keys at random (2,500): only the index's own secret decides where they fall.
    const std::vector<uint32_t> plain_crowd = keys_in_one_stretch(0, 400, 0, 16, 8192, kAllKeys);
    const std::vector<std::vector<uint32_t>> crowds = {
        keys_in_one_stretch(0, 3000, 0, 16, 8192, kAllKeys),
        joined(plain_crowd, keys_in_one_stretch(1, 2600, 0, 16, 8192, kAllKeys)),
        joined(plain_crowd, keys_in_one_stretch(0x9E3779B97F4A7C15, 2600, 0, 16, 8192, kAllKeys)),
    };
    for (size_t c = 0; c < crowds.size(); ++c) {
        KeyIndex index;
        for (size_t i = 0; i < crowds[c].size(); ++i) {
            ASSERT_TRUE(index.add(crowds[c][i], int32_t(i)));
        }
        ASSERT_TRUE(index.keyed()) << c;
        std::set<size_t> homes;
        for (uint32_t key : crowds[c]) homes.insert(index.home(key));
        EXPECT_GT(homes.size(), 2000u) << c;
    }
}

// A file author who knows the keyed hash must still guess the secret, so every run of the
// program draws its own: the test runs itself again, handing the new run this run's secret.
TEST(KeyIndex, EveryRunDrawsASecretOfItsOwn) {
    const char* const kOtherRun = "QX_TEST_KEY_INDEX_SECRET_OF_THE_FIRST_RUN";
    char mine[32];
    std::snprintf(mine, sizeof mine, "%016llx",
                  static_cast<unsigned long long>(process_secret()));
    if (const char* first = platform_env_get(kOtherRun)) {
        EXPECT_STRNE(mine, first);
        return;
    }
    ASSERT_TRUE(platform_env_set(kOtherRun, mine));
    int64_t child = 0;
    uint32_t status = 1;
    const bool ran =
        platform_process_spawn(
            {"/proc/self/exe", "--gtest_filter=KeyIndex.EveryRunDrawsASecretOfItsOwn"}, &child) &&
        platform_process_wait(child, &status);
    platform_env_unset(kOtherRun);
    ASSERT_TRUE(ran);
    EXPECT_EQ(status, 0u);
}

}  // namespace
