// Keys that crowd the key index's homes, made by its own rule as a file author would make them:
// for the tests and the model benchmark.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx3d/key_index.h"

// The first count keys below end whose homes under secret (0: the plain hash) lie in
// [first, first + width) of a table of size slots. The stretch keeps its place in every smaller
// table when it starts at 0 or ends at size.
inline std::vector<uint32_t> keys_in_one_stretch(uint64_t secret, size_t count, size_t first,
                                                 size_t width, size_t size, uint64_t end) {
    std::vector<uint32_t> keys;
    for (uint64_t k = 0; k < end && keys.size() < count; ++k) {
        if (key_index_home(uint32_t(k), secret, size - 1) - first < width) {
            keys.push_back(uint32_t(k));
        }
    }
    return keys;
}

// count keys below end in runs of KEY_INDEX_MOST_PROBES keys sharing a home under the plain
// hash, a run at the start of every other such stretch of the table that holds count + 1 keys
// (a palette's marker colour besides) at most half full, in the order that keeps the runs
// apart in every smaller table: the most walking the plain hash allows.
inline std::vector<uint32_t> keys_in_runs_under_the_bound(size_t count, uint64_t end) {
    size_t size = 64;
    while (size < 2 * (count + 1)) size *= 2;
    const size_t run = KEY_INDEX_MOST_PROBES;
    std::vector<std::vector<uint32_t>> runs((count + run - 1) / run);
    size_t found = 0;
    for (uint64_t k = 0; k < end && found < runs.size() * run; ++k) {
        const size_t home = key_index_home(uint32_t(k), 0, size - 1);
        const size_t r = home / (2 * run);
        if (home % (2 * run) == 0 && r < runs.size() && runs[r].size() < run) {
            runs[r].push_back(uint32_t(k));
            ++found;
        }
    }
    std::vector<uint32_t> keys;
    for (const std::vector<uint32_t>& r : runs) keys.insert(keys.end(), r.begin(), r.end());
    keys.resize(std::min(keys.size(), count));
    return keys;
}
