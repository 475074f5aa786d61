// The INI name index grown one entry at a time past many lay-outs, against a walk of its list,
// and the homes it gives names that a file crowded under keys other than its own.
#include "system/ini_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ascii_case.h"

namespace {

struct Names {
    const std::vector<std::string>* list;
    const char* operator()(int32_t i) const { return (*list)[size_t(i)].c_str(); }
};

std::string folded(std::string name) {
    for (char& c : name) c = char(ascii_lower(static_cast<unsigned char>(c)));
    return name;
}

// Every name of the list, and some it never held, found where a walk finds them first.
void expect_finds_of_a_walk(const IniNameIndex& index, const std::vector<std::string>& list) {
    std::unordered_map<std::string, int32_t> first;
    for (size_t i = list.size(); i-- > 0;) first[folded(list[i])] = int32_t(i);
    ASSERT_EQ(index.count(), int32_t(list.size()));
    for (const auto& name : first) {
        ASSERT_EQ(index.find(name.first.c_str(), Names{&list}), name.second) << name.first;
    }
    for (const char* missing : {"missing", "n", "N-", "n-9999999"}) {
        ASSERT_EQ(index.find(missing, Names{&list}), -1) << missing;
    }
}

// 12,000 appends of 4,000 names, three times each in alternate cases, so that the table grows
// from 8 slots to 8,192 by appends alone; then removals of the first of a name (the last entry
// moving into the place) mixed with appends, seven in eight removals until the list has been
// empty for a while, then one in four. Every append is followed by a search for a name never
// held, which a table that filled before it grew would never end.
TEST(IniNameIndex, GrowsByAppendsAndFindsWhatAWalkFinds) {
    std::vector<std::string> list;
    IniNameIndex index;
    auto append = [&](const std::string& name) {
        list.push_back(name);
        ASSERT_TRUE(index.append(Names{&list}));
        ASSERT_EQ(index.find("never held", Names{&list}), -1) << list.size();
    };
    for (int i = 0; i < 12000; ++i) {
        const int n = (i * 7) % 4000;
        append((i / 4000 % 2 ? "N-" : "n-") + std::to_string(n));
        // At every power of two, and at the end.
        if ((i & (i - 1)) == 0 || i == 11999) expect_finds_of_a_walk(index, list);
    }
    std::mt19937 random(12345);
    for (int step = 0; step < 36000; ++step) {
        if (list.empty() || random() % 8 < (step < 24000 ? 1u : 6u)) {
            append((random() % 2 ? "N-" : "n-") + std::to_string(random() % 6000));
            continue;
        }
        const std::string name = list[random() % list.size()];
        const int32_t position = index.find(name.c_str(), Names{&list});
        ASSERT_GE(position, 0) << name;
        index.remove_moving_last(position, Names{&list});
        list[size_t(position)] = list.back();
        list.pop_back();
        if (step % 2000 == 1999) expect_finds_of_a_walk(index, list);
    }
    expect_finds_of_a_walk(index, list);
}

// Names whose homes under a key other than the index's own fall in 16 slots of a table of
// 4,096 (the table 1,500 names take), as a file that guessed the key would choose them.
std::vector<std::string> names_in_16_homes(uint64_t guess) {
    std::vector<std::string> names;
    for (uint32_t i = 0; names.size() < 1500; ++i) {
        const std::string name = "crowd" + std::to_string(i);
        if ((ini_name_hash(name.c_str(), guess) & 4095) < 16) names.push_back(name);
    }
    return names;
}

// Only the index's own key decides where names fall: names crowded under a fixed key, or under
// another process's, take about as many homes in the index as names at random (1,270 of 4,096).
TEST(IniNameIndex, NamesCrowdedUnderAnotherKeySpreadInTheIndex) {
    for (const uint64_t guess : {uint64_t(0), uint64_t(1), uint64_t(0x9E3779B97F4A7C15)}) {
        const std::vector<std::string> list = names_in_16_homes(guess);
        IniNameIndex index;
        for (size_t i = 0; i < list.size(); ++i) ASSERT_TRUE(index.append(Names{&list}));
        std::set<size_t> homes;
        for (const std::string& name : list) homes.insert(index.home(name.c_str()));
        EXPECT_GT(homes.size(), 1000u) << guess;
        expect_finds_of_a_walk(index, list);
    }
}

}  // namespace
