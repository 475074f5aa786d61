// Search from both ends, the set searches, replace-all and splitting into a string array.
#include "runtime/string_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/language_array.h"
#include "tests/support/byte_strings.h"

namespace {

// The search takes explicit lengths, so neither side needs a terminator and zero bytes can match.
// An empty needle gives -1, unlike std::string::find, which would report position 0. In "aaaaab"
// the needle "aab" fails on its third byte at 0, 1 and 2 and matches at 3, so a failed partial
// match must not skip ahead too far.
TEST(StringSearchTest, BytesFind) {
    struct Case { std::string haystack, needle; int32_t expected; };
    const Case cases[] = {
        {"hello", "lo", 3}, {"hello", "hello", 0}, {"", "x", -1}, {"abc", "", -1},
        {"hello", "hellos", -1}, {"hello", "hellx", -1}, {"hello", "h", 0}, {"hello", "o", 4},
        {"abcabcabd", "abd", 6}, {"aaaaab", "aab", 3}, {"xyzxyz", "zx", 2},
        {"abc", "d", -1}, {"abababab", "bab", 1},
        {std::string("a\0b\0c", 5), std::string("\0c", 2), 3},  // zero bytes are ordinary
        {"\xff\x80\x7f", "\x80\x7f", 1},                          // compared unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_find(c.haystack.data(), uint32_t(c.haystack.size()), c.needle.data(),
                             uint32_t(c.needle.size())),
                  c.expected)
            << c.haystack << " / " << c.needle;
    }
    // A null pointer on either side means not found, even when the length given with it is not
    // zero.
    EXPECT_EQ(bytes_find(nullptr, 3, "a", 1), -1);
    EXPECT_EQ(bytes_find("abc", 3, nullptr, 1), -1);
}

TEST(StringSearchTest, BytesFindNeverReadsPastTheHaystack) {
    // A haystack in its own exact-size heap block: ASan catches a read beyond it.
    for (size_t length = 1; length <= 24; ++length) {
        // The vector has no terminator after its last byte, so a search that relies on finding one
        // would run out of the block.
        std::vector<char> hay(length, 'a');
        hay[length - 1] = 'b';
        // The only b is the last byte, so the match starts at length - 2 and ends flush with the
        // block. With length 1 the needle is longer than the haystack and the answer is -1.
        EXPECT_EQ(bytes_find(hay.data(), uint32_t(length), "ab", 2),
                  length >= 2 ? int32_t(length - 2) : -1);
        EXPECT_EQ(bytes_find(hay.data(), uint32_t(length), "zzz", 3), -1);
    }
}

// The start is the first index where a match may begin, and the result counts from the beginning
// of the whole text: "bc" from 2 in "abcabc" is 4, not 2. From 5 only one byte is left, so nothing
// fits. A start at or past the end gives -1.
TEST(StringSearchTest, FindFrom) {
    struct Case { const char* haystack; const char* needle; int32_t start, expected; };
    const Case cases[] = {
        {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 0, 1}, {"abcabc", "bc", 1, 1},
        {"abcabc", "bc", 5, -1}, {"abcabc", "bc", 6, -1}, {"abcabc", "bc", 100, -1},
        {"abcabc", "bc", -1, 1}, {"abcabc", "bc", -100, 1},  // negative start: from the start
        {"abcabc", "", 0, -1}, {"", "a", 0, -1}, {"abcabc", "c", 5, 5},
    };
    for (const Case& c : cases) {
        const RtString h(c.haystack), n(c.needle);
        // The four calls cover each mix of plain text and string operands, which must agree
        // whenever the text has no inner zero.
        EXPECT_EQ(string_find_from(c.haystack, c.needle, c.start), c.expected)
            << c.haystack << " " << c.needle << " " << c.start;
        EXPECT_EQ(string_find_from(c.haystack, n, c.start), c.expected);
        EXPECT_EQ(string_find_from(h, c.needle, c.start), c.expected);
        EXPECT_EQ(string_find_from(h, n, c.start), c.expected);
    }
}

// The start is the highest index where a match may begin, not where it must end: "bc" with start 3
// gives 1, with start 4 it gives 4. A start of -1 searches from the end, and one beyond the end is
// cut back. Matches may overlap, so "aa" in "aaaa" is found at 2. An empty needle gives -1 here
// too.
TEST(StringSearchTest, FindLast) {
    struct Case { const char* haystack; const char* needle; int32_t start, expected; };
    const Case cases[] = {
        {"abcabc", "bc", -1, 4}, {"abcabc", "bc", 3, 1}, {"abcabc", "bc", 4, 4},
        {"abcabc", "bc", 0, -1}, {"abcabc", "bc", 100, 4}, {"ab", "b", 100, 1},
        {"aaaa", "aa", -1, 2}, {"aaaa", "aa", 1, 1}, {"abcabc", "ab", 0, 0},
        {"ab", "abc", -1, -1}, {"", "a", -1, -1}, {"abc", "", -1, -1}, {"abc", "", 5, -1},
        {"abcabc", "x", -1, -1},
    };
    for (const Case& c : cases) {
        const RtString h(c.haystack), n(c.needle);
        EXPECT_EQ(string_find_last(c.haystack, c.needle, c.start), c.expected)
            << c.haystack << " " << c.needle << " " << c.start;
        EXPECT_EQ(string_find_last(c.haystack, n, c.start), c.expected);
        EXPECT_EQ(string_find_last(h, c.needle, c.start), c.expected);
        EXPECT_EQ(string_find_last(h, n, c.start), c.expected);
    }
}

TEST(StringSearchTest, StringOperandsUseTheirStoredLength) {
    // The five bytes are ab, 0, ab. Both searches must look past the zero, which works only if
    // they use the stored length.
    const RtString h = qx_test::string_of_bytes(std::string("ab\0ab", 5));
    EXPECT_EQ(string_find_from(h, "b", 2), 4);
    EXPECT_EQ(string_find_last(h, "a", -1), 3);
    // The same bytes as a plain text end at the zero.
    EXPECT_EQ(string_find_from(h.text, "b", 2), -1);
}

// The set is a group of single characters, not a sequence. The earliest position in the text wins,
// whatever the order in the set: "\\/" names the backslash first, yet the slash at 4 is returned,
// ahead of the backslash at 7. An empty set matches nothing.
TEST(StringSearchTest, SetSearches) {
    const char* text = "path/to\\file";
    EXPECT_EQ(text_find_first_in_set(text, "\\/"), text + 4);
    EXPECT_EQ(text_find_first_in_set(text, "\\"), text + 7);
    EXPECT_EQ(text_find_first_in_set(text, "xyz"), nullptr);
    EXPECT_EQ(text_find_first_in_set(text, ""), nullptr);
    EXPECT_EQ(text_find_first_in_set("", "a"), nullptr);

    const char* padded = "  \tword";
    EXPECT_EQ(text_find_first_not_in_set(padded, " \t"), padded + 3);
    EXPECT_EQ(text_find_first_not_in_set("aaa", "a"), nullptr);
    EXPECT_EQ(text_find_first_not_in_set("", "a"), nullptr);
    // With an empty set every character is outside it, so the first one is returned. An empty text
    // still gives null, as it has no character to point at.
    EXPECT_EQ(text_find_first_not_in_set(text, ""), text);

    char writable[] = "a=b";
    // A writable text gives back a writable pointer into the same buffer, so the caller can change
    // the found character in place.
    char* eq = text_find_first_in_set(writable, "=");
    ASSERT_NE(eq, nullptr);
    *eq = ':';
    EXPECT_STREQ(writable, "a:b");
}

// Replacement runs once from left to right over the source, and inserted text is not searched
// again: "abb" with ab to xa gives "xab", though the result contains a new ab. Matches do not
// overlap, so "aaa" with aa to b gives "ba". An empty search string leaves the source unchanged.
TEST(StringSearchTest, ReplaceAll) {
    struct Case { std::string source, old, replacement, expected; };
    const Case cases[] = {
        {"a.b.c", ".", "/", "a/b/c"}, {"abab", "ab", "xy", "xyxy"}, {"abb", "ab", "xa", "xab"},
        {"aaa", "a", "aa", "aaaaaa"}, {"abc", "", "x", "abc"}, {"abc", "b", "", "ac"},
        {"aaaa", "aa", "b", "bb"}, {"aaa", "aa", "b", "ba"}, {"abc", "abc", "", ""},
        {"abc", "abcd", "x", "abc"}, {"", "a", "b", ""}, {"xax", "a", "[long]", "x[long]x"},
        {"a/b\\c/d", "/", "\\", "a\\b\\c\\d"},
        {std::string("a\0a", 3), "a", "bb", std::string("bb\0bb", 5)},
    };
    for (const Case& c : cases) {
        const RtString source = qx_test::string_of_bytes(c.source);
        RtString got = string_replace_all(source, qx_test::string_of_bytes(c.old), qx_test::string_of_bytes(c.replacement));
        EXPECT_EQ(qx_test::bytes_of(got), c.expected) << c.source << " " << c.old << " " << c.replacement;
        // The terminator must follow the new length, whether the result grew, shrank or became
        // empty.
        EXPECT_EQ(got.text[got.length], '\0');
        EXPECT_EQ(qx_test::bytes_of(source), c.source);  // the operand is unchanged
        // The second entry point has to give the same bytes for each case.
        EXPECT_EQ(qx_test::bytes_of(replace_text(source, qx_test::string_of_bytes(c.old), qx_test::string_of_bytes(c.replacement))),
                  c.expected);
    }
}

// The array starts zeroed and belongs to the fixture, so a test can split into it several times,
// and the destructor releases it even after a failed fatal assertion.
class SplitTest : public ::testing::Test {
protected:
    RtArray fields{};
    ~SplitTest() override { array_release_string(&fields); }

    // The elements are copied out, so the result stays valid when the array is split into again.
    // The count comes from the array's own dimension, which checks that it agrees with the number
    // split_text returned.
    std::vector<std::string> stored() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < array_dim_size(fields, 0); ++i) {
            out.push_back(qx_test::bytes_of(*array_element_string(&fields, i)));
        }
        return out;
    }
};

TEST_F(SplitTest, FieldsWithAndWithoutEmptyOnes) {
    using V = std::vector<std::string>;
    struct Case { std::string text, delimiters; bool skip; V expected; };
    // A delimiter closes the field before it, and text is needed after it to open another. So
    // "a,b," has two fields, "," has one empty field, and an empty text has none. Each character
    // of the delimiter string counts by itself: ",,a;;b,," gives two empties, a, an empty, b and
    // one more empty. Without delimiters the whole text is one field.
    const Case cases[] = {
        {"a,b,,c", ",", false, V{"a", "b", "", "c"}},
        {"a,b,,c", ",", true, V{"a", "b", "c"}},
        {"a,b,", ",", false, V{"a", "b"}},
        {",", ",", false, V{""}},
        {",", ",", true, V{}},
        {",a", ",", false, V{"", "a"}},
        {"", ",", false, V{}},
        {",,a;;b,,", ",;", true, V{"a", "b"}},
        {",,a;;b,,", ",;", false, V{"", "", "a", "", "b", ""}},
        {"a b", "", false, V{"a b"}},
        {"one", ",", true, V{"one"}},
        {std::string("a,b\0c,d", 7), ",", false, V{"a", "b"}},  // stops at a zero byte
    };
    for (const Case& c : cases) {
        // All cases share one array that is not cleared in between, so a short result must also
        // remove what a longer one left behind.
        int32_t n = split_text(qx_test::string_of_bytes(c.text), &fields, qx_test::string_of_bytes(c.delimiters), c.skip);
        EXPECT_EQ(n, int32_t(c.expected.size())) << c.text << " skip " << c.skip;
        EXPECT_EQ(stored(), c.expected) << c.text << " skip " << c.skip;
        EXPECT_EQ(fields.d1, 0);
    }
}

TEST_F(SplitTest, EmptiesTheArrayAndKeepsItsStorage) {
    // The array begins with two dimensions to show that a split resets its shape as well as its
    // contents.
    array_dim_string(&fields, 3, 2);
    EXPECT_EQ(split_text(RtString("x;y"), &fields, RtString(";"), false), 2);
    EXPECT_EQ(stored(), (std::vector<std::string>{"x", "y"}));
    void* storage = fields.data;
    // No fields come back, so both counts drop to 0, but the storage address stays the same and
    // the next split can use it again.
    EXPECT_EQ(split_text(RtString(""), &fields, RtString(";"), false), 0);
    EXPECT_EQ(fields.d0, 0);
    EXPECT_EQ(fields.count, 0);
    EXPECT_EQ(fields.data, storage);
}

TEST_F(SplitTest, SourceMayBeAnElementOfTheTarget) {
    split_text(RtString("p,q,r/s/t"), &fields, RtString(","), false);
    // The source is a reference to "r/s/t" inside the array being refilled. Its text has to be
    // secured before the array is emptied, or the split would read a string already cleared. The
    // reference should not be used as the old source after the call.
    const RtString& source = *array_element_string(&fields, 2);
    EXPECT_EQ(split_text(source, &fields, RtString("/"), false), 3);
    EXPECT_EQ(stored(), (std::vector<std::string>{"r", "s", "t"}));
}

TEST_F(SplitTest, ManyFieldsGrowTheArray) {
    std::string text;
    // The text ends with a comma, which must not add a 201st field.
    for (int i = 0; i < 200; ++i) text += std::to_string(i) + ",";
    EXPECT_EQ(split_text(qx_test::string_of_bytes(text), &fields, RtString(","), false), 200);
    EXPECT_EQ(qx_test::bytes_of(*array_element_string(&fields, 199)), "199");
}

}  // namespace
