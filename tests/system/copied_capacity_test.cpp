// Where growth moves values that the rules copy, the values end with the capacities of the copy:
// a wide text assigned into a live string and strings carried by an array resize.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/language_array.h"
#include "runtime/string_value.h"

namespace {

// A string array of three: "abc" held in an exact buffer of 4, an emptied string that owns its
// buffer, and "1.5" in the 80 bytes of a number's constructor.
void fill_odd_capacities(RtArray* a) {
    array_dim_string(a, 3);
    string_assign_text(array_element_string(a, 0), "abc");
    string_assign_text(array_element_string(a, 1), "owned");
    string_assign(array_element_string(a, 1), RtString());
    string_from_double(array_element_string(a, 2), 1.5);
}

struct Observed {
    uint32_t capacity;
    std::string text;
    bool shared_empty;
};

Observed observe(const RtString& s) {
    return {s.capacity, std::string(s.text, size_t(s.length)), s.text == string_empty_buffer};
}

Observed element(RtArray* a, int32_t i, int32_t j = 0) {
    return observe(*array_element_string(a, i, j));
}

TEST(CopiedCapacity, MovedValuesTakeTheCapacityOfTheirCopy) {
    struct Case {
        const char* name;
        std::function<Observed()> run;
        Observed expected;
    };
    const uint16_t ab[] = {'a', 'b', 0};
    std::vector<Case> cases = {
        {"wide text into a string of 80",
         [&] {
             RtString s;
             string_from_double(&s, 0.25);
             string_assign_wide(&s, ab);
             return observe(s);
         },
         {80, "ab", false}},
        {"wide text into an empty string",
         [&] {
             RtString s;
             string_assign_wide(&s, ab);
             return observe(s);
         },
         {16, "ab", false}},
    };
    // Every way a resize carries strings: in place, into a new block, into a second dimension,
    // and the growth of an append that moves the block.
    const std::vector<std::pair<const char*, std::function<void(RtArray*)>>> resizes = {
        {"resize 5", [](RtArray* a) { array_resize_string(a, 5); }},
        {"resize 300", [](RtArray* a) { array_resize_string(a, 300); }},
        {"resize 3 x 2", [](RtArray* a) { array_resize_string(a, 3, 2); }},
        {"append across a block",
         [](RtArray* a) {
             while (a->d0 < 64) array_push_string(a, RtString("x"));
         }},
    };
    const Observed carried[] = {{16, "abc", false}, {0, "", true}, {16, "1.5", false}};
    for (const auto& resize : resizes) {
        for (int32_t i = 0; i < 3; ++i) {
            cases.push_back({resize.first,
                             [&resize, i] {
                                 RtArray a{};
                                 fill_odd_capacities(&a);
                                 resize.second(&a);
                                 const Observed seen = element(&a, i);
                                 array_release_string(&a);
                                 return seen;
                             },
                             carried[i]});
        }
    }
    for (const Case& c : cases) {
        const Observed seen = c.run();
        EXPECT_EQ(seen.capacity, c.expected.capacity) << c.name;
        EXPECT_EQ(seen.text, c.expected.text) << c.name;
        EXPECT_EQ(seen.shared_empty, c.expected.shared_empty) << c.name;
    }
}

}  // namespace
