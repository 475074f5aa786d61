// The engine's one case fold: letters A to Z only, whatever the byte values around them.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, OnlyTheTwentySixLettersFold) {
    for (int b = 0; b < 256; ++b) {
        const bool upper = b >= 'A' && b <= 'Z';
        const bool lower = b >= 'a' && b <= 'z';
        const unsigned char u = static_cast<unsigned char>(b);
        const char c = static_cast<char>(b);
        EXPECT_EQ(ascii_lower(u), upper ? b + 32 : b) << b;
        EXPECT_EQ(ascii_lower(c), upper ? char(b + 32) : c) << b;
        EXPECT_EQ(ascii_upper(c), lower ? char(b - 32) : c) << b;
    }
}

TEST(AsciiCase, TextsCompareEqualOnlyWhenEqualOnceFolded) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"Media/Photo.JPG", "media/photo.jpg", true},
        {"[Section]", "[SECTION]", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"\xC4", "\xE4", false},  // bytes above 127 never fold
        {"@[", "`{", false},      // the neighbours of the letter ranges are not letters
        {"a_b", "A_B", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_equal_nocase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
