// The comparison matrix: texts against texts in every pairing, and texts against each number
// kind on either side, NaN and zero bytes included.
#include "runtime/string_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Marks a comparison with NaN. It must differ from -1, 0 and 1, which are real orders.
constexpr int kUnordered = 2;

// Expected results of ==, !=, <, <=, >, >= for a left-against-right order
// (-1, 0, 1 or kUnordered).
void expect_relations(const int32_t got[6], int order, const std::string& what) {
    // An unordered pair satisfies != alone. The tests for == and > need no extra guard, since 2
    // equals neither 0 nor 1, but the other three would misread 2 as a large positive order
    // without it.
    bool ordered = order != kUnordered;
    const int32_t want[6] = {order == 0, order != 0, ordered && order < 0,
                             ordered && order <= 0, order == 1, ordered && order >= 0};
    const char* names[6] = {"==", "!=", "<", "<=", ">", ">="};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << what << " " << names[i];
}

// Lists five functions with != last. Equality is left out because the pairings with a string have
// differently named functions for it, so the caller fills that slot by hand.
#define TEXT_OPS(L, R)                                                                      \
    {                                                                                       \
        compare_less_##L##_##R, compare_less_equal_##L##_##R, compare_greater_##L##_##R,    \
            compare_greater_equal_##L##_##R, compare_not_equal_##L##_##R                    \
    }

TEST(StringCompare, TextsCompareByByteOrderInEveryPairing) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The order is by byte, not by value: "10" comes before "9" because '1' is below '9'. Bytes
    // count as unsigned, which puts 0xe9 after 'z'.
    const Case cases[] = {
        {"10", "9", -1}, {"Z", "a", -1}, {"\xe9", "z", 1}, {"", "a", -1},
        {"abc", "abc", 0}, {"ab", "abc", -1}, {"b", "abc", 1}, {"", "", 0},
    };
    using SS = int32_t (*)(const RtString&, const RtString&);
    using ST = int32_t (*)(const RtString&, const char*);
    using TS = int32_t (*)(const char*, const RtString&);
    using TT = int32_t (*)(const char*, const char*);
    const SS ss[5] = TEXT_OPS(string, string);
    const ST st[5] = TEXT_OPS(string, text);
    const TS ts[5] = TEXT_OPS(text, string);
    const TT tt[5] = TEXT_OPS(text, text);
    for (const Case& c : cases) {
        RtString a(c.a), b(c.b);
        std::string what = std::string("'") + c.a + "' vs '" + c.b + "'";
        // First index the pairing (string-string, string-text, text-string, text-text), second the
        // relation in the order expect_relations wants.
        int32_t got[4][6];
        got[0][0] = string_equals(a, b);
        got[1][0] = string_equals_text(a, c.b);
        got[2][0] = text_equals_string(c.a, b);
        got[3][0] = compare_equal_text_text(c.a, c.b);
        for (int i = 0; i < 5; ++i) {
            // TEXT_OPS has no == and keeps != at the end, so entries 0 to 3 go to slots 2 to 5 and
            // entry 4 goes to slot 1.
            int slot = i < 4 ? i + 2 : 1;  // <, <=, >, >= then !=
            got[0][slot] = ss[i](a, b);
            got[1][slot] = st[i](a, c.b);
            got[2][slot] = ts[i](c.a, b);
            got[3][slot] = tt[i](c.a, c.b);
        }
        for (int p = 0; p < 4; ++p) {
            expect_relations(got[p], c.order, what + " pairing " + std::to_string(p));
        }
    }
}

TEST(StringCompare, EqualityWithAStringUsesTheStoredLength) {
    RtString with_nul("ab");
    string_append_char(&with_nul, 0);  // stored length 3, text "ab"
    // Lengths 3 and 2 differ, so the strings are unequal although both texts read "ab". The order
    // functions stop at the zero byte and find no difference.
    EXPECT_EQ(string_equals_text(with_nul, "ab"), false);
    EXPECT_EQ(text_equals_string("ab", with_nul), 0);
    EXPECT_EQ(string_equals(with_nul, RtString("ab")), false);
    // The text comparisons see equal texts: != is 0 as well.
    EXPECT_EQ(compare_not_equal_string_text(with_nul, "ab"), 0);
    EXPECT_EQ(compare_not_equal_text_string("ab", with_nul), 0);
    EXPECT_EQ(compare_less_string_string(with_nul, RtString("ab")), 0);

    // Two ways to reach an empty value, by default construction and by truncating a filled string.
    // Both must equal each other and the empty text.
    RtString shared;
    RtString owned("xyz");
    string_truncate(&owned, 0);
    EXPECT_TRUE(string_equals_text(shared, ""));
    EXPECT_TRUE(string_equals_text(owned, ""));
    EXPECT_EQ(text_equals_string("", owned), 1);
    EXPECT_TRUE(string_equals(shared, owned));
}

// A string of exactly these bytes (zero bytes included) in a block of its capacity's size
// class, its bytes and its zero filling most of it, so that the sanitizer build sees a read past
// the value.
RtString tight_string(const std::string& bytes) {
    RtString s;
    // One byte more than the value, for the terminator that strcmp relies on later. The length is
    // set separately below.
    char* out = string_allocate(&s, uint32_t(bytes.size() + 1));
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    s.length = int32_t(bytes.size());
    return s;
}

// Each relation of string against string beside the plain rules: equality by stored length and
// memcmp, the other five by the sign of strcmp of the texts. Names the relations that differ.
std::string string_relations_differing(const std::string& x, const std::string& y) {
    const RtString a = tight_string(x);
    const RtString b = tight_string(y);
    const int order = std::strcmp(a.text, b.text);
    // The two references can disagree. For "ab\0" against "ab" strcmp gives 0 while the sizes are
    // 3 and 2, so the != operator must give 1 and compare_not_equal_string_string must give 0.
    const bool equal = x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
    const struct {
        const char* name;
        int32_t got;
        bool want;
    } relations[] = {
        {"string_equals", string_equals(a, b), equal},
        {"==", a == b, equal},
        {"!=", a != b, !equal},
        {"not_equal", compare_not_equal_string_string(a, b), order != 0},
        {"less", compare_less_string_string(a, b), order < 0},
        {"<", a < b, order < 0},
        {"less_equal", compare_less_equal_string_string(a, b), order <= 0},
        {"greater", compare_greater_string_string(a, b), order > 0},
        {"greater_equal", compare_greater_equal_string_string(a, b), order >= 0},
    };
    std::string differing;
    for (const auto& r : relations) {
        // Results must be exactly 1 or 0; another non-zero value for true counts as a difference.
        if (r.got != (r.want ? 1 : 0)) differing += std::string(" ") + r.name;
    }
    return differing;
}

std::string shown(const std::string& bytes) {
    std::string text = "\"";
    // Unsigned, so that a byte such as 0xe9 prints as \xe9 and is not sign-extended to eight
    // digits, which would not fit the buffer.
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        text += hex;
    }
    return text + "\"";
}

// A macro rather than a function, so that a failure reports the line of the calling test. The
// operands are evaluated again when the check fails, so they must have no side effects.
#define EXPECT_STRING_RELATIONS(x, y) \
    EXPECT_EQ(string_relations_differing(x, y), "") << shown(x) << " vs " << shown(y)

TEST(StringCompare, StringAgainstStringFollowsThePlainRules) {
    using namespace std::string_literals;
    // Zero bytes inside end the text for order but count for equality; bytes from 0x80 sort
    // above the rest; a prefix sorts first.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"", "a"},
        {"ab\0"s, "ab"},
        {"a\0x"s, "a\0y"s},
        {"\0"s, ""},
        {"\x80", "\x7f"},
        {"\xff", "\x01"},
        {"abcdefgh", "abcdefghi"},
        {"media/photos/picture_12", "media/photos/picture_9"},
        {std::string(40, 'x') + "\xe9", std::string(40, 'x') + "e"},
    };
    // Both directions are run, because a mistake in one of < and > may show up only when the
    // longer or larger value stands on the left.
    for (const auto& c : cases) {
        EXPECT_STRING_RELATIONS(c.first, c.second);
        EXPECT_STRING_RELATIONS(c.second, c.first);
    }

    // Every length up to past the inline comparisons' reach, with a difference at each byte: a
    // zero, a byte one higher, and the byte with its top bit flipped.
    for (size_t n = 0; n <= 40; ++n) {
        std::string base;
        // Each fifth byte is a high one, 0xc4 at index 4 for instance, and the others count up
        // from 'a'. No byte of the base is zero, so its text runs to its full length.
        for (size_t i = 0; i < n; ++i) base += char(i % 5 == 4 ? 0xc0 + i : 'a' + i);
        EXPECT_STRING_RELATIONS(base, base);
        if (n > 0) {
            // The base less its last byte is a proper prefix and has to sort first.
            EXPECT_STRING_RELATIONS(base, base.substr(0, n - 1));
        }
        for (size_t at = 0; at < n; ++at) {
            // Over all lengths there are 820 positions, and three changes in two directions make
            // 4920 comparisons. The zero ends the text early, and the flipped top bit catches
            // bytes compared as signed.
            for (const char changed : {char(0), char(base[at] + 1), char(base[at] ^ 0x80)}) {
                std::string other = base;
                other[at] = changed;
                EXPECT_STRING_RELATIONS(base, other);
                EXPECT_STRING_RELATIONS(other, base);
            }
        }
    }

    // Random pairs over a few bytes, zero and high ones among them, the second often sharing a
    // start with the first.
    std::mt19937 random(1111);
    // A braced list has no terminator added, so sizeof counts exactly the seven bytes. So small a
    // choice makes long common starts and equal values likely.
    const char alphabet[] = {0, 1, 'a', 'b', '\x7f', '\x80', '\xff'};
    const auto random_bytes = [&](size_t n) {
        std::string bytes;
        while (bytes.size() < n) bytes += alphabet[random() % sizeof alphabet];
        return bytes;
    };
    for (int k = 0; k < 4000; ++k) {
        const std::string x = random_bytes(random() % 41);
        // Keeps between none and all of x and adds up to three bytes, so y may be equal to x, a
        // prefix of it, an extension, or differ late.
        const std::string y = x.substr(0, random() % (x.size() + 1)) + random_bytes(random() % 4);
        EXPECT_STRING_RELATIONS(x, y);
    }
}

// Holds the functions of one number kind: the number on the left or right, against a string or a
// plain text, with six relations each.
template <typename N, typename Str, typename Txt>
struct NumberOps {
    int32_t (*num_string[6])(N, Str);
    int32_t (*num_text[6])(N, Txt);
    int32_t (*string_num[6])(Str, N);
    int32_t (*text_num[6])(Txt, N);
};

// The order matches expect_relations, so index i needs no remapping. All six functions of a row
// have the same type, so the compiler would not notice two of them swapped.
#define SIX(L, R)                                                                        \
    {                                                                                    \
        compare_equal_##L##_##R, compare_not_equal_##L##_##R, compare_less_##L##_##R,    \
            compare_less_equal_##L##_##R, compare_greater_##L##_##R,                     \
            compare_greater_equal_##L##_##R                                              \
    }
// K is pasted into the function names: NUMBER_OPS(int) starts with compare_equal_int_string. The
// four rows fill the members of NumberOps by position.
#define NUMBER_OPS(K) \
    { SIX(K, string), SIX(K, text), SIX(string, K), SIX(text, K) }

template <typename N>
struct NumberCase {
    const char* text;
    N number;
    int order;  // number against the text's value
};

// Runs each case through all 24 functions of a number kind, giving the same text once as a string
// and once as a plain pointer.
template <typename N>
void check_number_cases(const NumberOps<N, const RtString&, const char*>& ops,
                        const NumberCase<N>* cases, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const NumberCase<N>& c = cases[k];
        RtString s(c.text);
        // With the text on the left the order turns round: 9 against "10" is -1, "10" against 9 is
        // 1. kUnordered must stay as it is, since -2 would pass for "less".
        int reverse = c.order == kUnordered ? kUnordered : -c.order;
        int32_t got[4][6];
        for (int i = 0; i < 6; ++i) {
            got[0][i] = ops.num_string[i](c.number, s);
            got[1][i] = ops.num_text[i](c.number, c.text);
            got[2][i] = ops.string_num[i](s, c.number);
            got[3][i] = ops.text_num[i](c.text, c.number);
        }
        std::string what = std::string("'") + c.text + "' vs " + std::to_string(c.number);
        expect_relations(got[0], c.order, what + " number-string");
        expect_relations(got[1], c.order, what + " number-text");
        expect_relations(got[2], reverse, what + " string-number");
        expect_relations(got[3], reverse, what + " text-number");
    }
}

TEST(StringCompare, TextAgainstAnIntReadsItAsAnInt) {
    const NumberOps<int32_t, const RtString&, const char*> ops = NUMBER_OPS(int);
    // Reading stops at the first character that is not part of the number, so "2.5" is 2 and "abc"
    // is 0. 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and lie below 5, but it saturates
    // and lies above.
    const NumberCase<int32_t> cases[] = {
        {"10", 9, -1},          {" 42abc", 42, 0},  {"abc", 0, 0},
        {"2.5", 2, 0},          {"-7", -8, -1},     {"+3", 3, 0},
        {"99999999999", INT32_MAX, 0},  // out-of-range text saturates
        {"-99999999999", INT32_MIN, 0},
        {"4294967297", 5, -1},
    };
    check_number_cases(ops, cases, sizeof cases / sizeof cases[0]);
}

TEST(StringCompare, TextAgainstAnInt64ReadsItAsAnInt64) {
    const NumberOps<int64_t, const RtString&, const char*> ops = NUMBER_OPS(int64);
    // 4294967297 against 4294967296 differs by one beyond the 32-bit range, so a text read as an
    // int and saturated would come out smaller instead of larger.
    const NumberCase<int64_t> cases[] = {
        {"2.5", 2, 0},
        {"abc", 0, 0},
        {"9223372036854775807", INT64_MAX, 0},
        {"-9223372036854775808", INT64_MIN, 0},
        {"4294967297", 4294967296, -1},
        {"-1", 0, 1},
    };
    check_number_cases(ops, cases, sizeof cases / sizeof cases[0]);
}

TEST(StringCompare, TextAgainstADoubleReadsItAsADouble) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const NumberOps<double, const RtString&, const char*> ops = NUMBER_OPS(double);
    // "1e400" overflows to infinity and so lies above 1e308. The text "nan" reads as 0, so an
    // unordered result comes from the number operand, never from this text.
    const NumberCase<double> cases[] = {
        {"2.5", 2.0, -1}, {"0.1", 0.1, 0},      {"abc", 0.0, 0},        {"1e3", 999.5, -1},
        {"-0", 0.0, 0},   {"1e400", 1e308, -1}, {"nan", 0.0, 0},        {"0", nan, kUnordered},
        {"abc", nan, kUnordered},
    };
    check_number_cases(ops, cases, sizeof cases / sizeof cases[0]);
}

TEST(StringCompare, TextAgainstAFloatComparesAtTheFloatsOwnValue) {
    const NumberOps<float, const RtString&, const char*> ops = NUMBER_OPS(float);
    // The float is widened to double and the text is not narrowed: 0.1f becomes 0.10000000149...,
    // above the 0.1 read from the text. Narrowing the text instead would make the first case
    // equal.
    const NumberCase<float> cases[] = {
        {"0.1", 0.1f, 1},  // the float nearest 0.1 lies above 0.1
        {"0.5", 0.5f, 0},
        {"0.100000001490116119384765625", 0.1f, 0},
        {"1", std::numeric_limits<float>::quiet_NaN(), kUnordered},
    };
    check_number_cases(ops, cases, sizeof cases / sizeof cases[0]);
}

TEST(StringCompare, ThreeWayComparisonsAndReaders) {
    RtString one_and_half("1.5");
    // The result is the order of the text against the number. NaN gives 0, the same as equal,
    // unlike the relation functions, where NaN satisfies only !=.
    EXPECT_EQ(string_compare_double(one_and_half, 2.5), -1);
    EXPECT_EQ(string_compare_double(one_and_half, 1.5), 0);
    EXPECT_EQ(string_compare_double(one_and_half, 0.5), 1);
    EXPECT_EQ(string_compare_double(one_and_half, std::nan("")), 0);
    RtString minus_seven(" -7");
    EXPECT_EQ(string_compare_int(minus_seven, -8), 1);
    EXPECT_EQ(string_compare_int(minus_seven, -7), 0);
    EXPECT_EQ(string_compare_int(minus_seven, -6), -1);

    struct Case {
        const char* text;
        int32_t value;
    };
    // One sign is accepted, so "+-1" has no digits after it and reads as 0. Values past either end
    // of the int range stop at that end.
    const Case cases[] = {{"  12ab", 12}, {"-0", 0},      {"+-1", 0},          {"", 0},
                          {"x1", 0},      {"\t-42", -42}, {"2147483648", INT32_MAX},
                          {"-2147483648", INT32_MIN},     {"-2147483649", INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(string_to_int(c.text), c.value) << c.text;
        EXPECT_EQ(string_to_int(RtString(c.text)), c.value) << c.text;
    }
    // The cast selects the overload for plain text; a null pointer reads as 0.
    EXPECT_EQ(string_to_int(static_cast<const char*>(nullptr)), 0);
}

TEST(StringCompare, Operators) {
    RtString a("abc");
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != RtString("abd"));
    EXPECT_TRUE(a < RtString("abd"));
    EXPECT_FALSE(a != "abc");
}

}  // namespace

// Every stamped operator against a reference written from the rules: texts compare by the sign
// of strcmp, a text against a number is read as that number's kind (float as double), and the
// relation comes from the operator's word, not from the table that stamped it.
namespace stamped {

// One type serves texts and numbers. Just the field that fits the operand's kind counts; the other
// holds an empty text or 0.
struct Operand {
    const char* text;
    double number;
};
// The reference reads doubles with strtod, which turns "nan" into NaN where the runtime reads 0,
// so that text must stay out of this table. 1099511627776 is 2^40, which saturates as an int but
// is exact as an int64.
const char* const kTexts[] = {"",   "0",   "9",      "10",   " 42abc", "abc", "2.5", " -7",
                              "-8", "0.1", "1e3",    "Z",    "a",      "\xc8", "ab", "1099511627776"};
const double kNumbers[] = {-8, -7, 0, 2, 2.5, 9, 42, 0.1, 1000, 1099511627776.0,
                           std::numeric_limits<double>::quiet_NaN()};

template <typename T>
bool relation(const std::string& word, T a, T b) {
    if (word == "equal") return a == b;
    if (word == "not_equal") return a != b;
    if (word == "less") return a < b;
    if (word == "less_equal") return a <= b;
    if (word == "greater") return a > b;
    if (word == "greater_equal") return a >= b;
    // An unknown word fails the test, so a newly added relation cannot pass unchecked.
    ADD_FAILURE() << "no operator word " << word;
    return false;
}

// An operand of the kind, and the reference of a comparison between two operands.
template <typename T>
struct Kind;
// Specialised on the reference type, because that is the parameter type of the stamped functions.
// make returns the string by value, and the caller has to keep it alive during the comparison.
template <>
struct Kind<const RtString&> {
    static constexpr bool is_text = true;
    static RtString make(const char* text, double) { return RtString(text); }
};
template <>
struct Kind<const char*> {
    static constexpr bool is_text = true;
    static const char* make(const char* text, double) { return text; }
};
template <typename N>
struct NumberKind {
    static constexpr bool is_text = false;
    // The cast drops the fraction for the integer kinds, so 2.5 becomes 2. Converting NaN or a
    // value out of range would be undefined, which is why operands() filters the numbers first.
    static N make(const char*, double x) { return static_cast<N>(x); }
};
template <>
struct Kind<int32_t> : NumberKind<int32_t> {
    // Beyond the int range the reading saturates.
    static int32_t read(const char* t) {
        // Read at 64 bits and then clamped: "1099511627776" gives INT32_MAX. The template
        // arguments are spelled out because the limits and x have different types.
        const long long x = std::strtoll(t, nullptr, 10);
        return static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, x)));
    }
};
template <>
struct Kind<int64_t> : NumberKind<int64_t> {
    static int64_t read(const char* t) { return std::strtoll(t, nullptr, 10); }
};
template <>
struct Kind<float> : NumberKind<float> {
    // Returns double, not float, so that the text keeps its precision against the widened number.
    static double read(const char* t) { return std::strtod(t, nullptr); }
};
template <>
struct Kind<double> : NumberKind<double> {
    static double read(const char* t) { return std::strtod(t, nullptr); }
};

template <typename N>
auto widened(N x) {
    // Only float is widened. An int64 stays as it is, since a double cannot hold every integer
    // beyond 2^53.
    if constexpr (std::is_same_v<N, float>) {
        return static_cast<double>(x);
    } else {
        return x;
    }
}

// The operands of a kind: every text of the table, or every number it can hold.
template <typename T>
std::vector<Operand> operands() {
    std::vector<Operand> all;
    if constexpr (Kind<T>::is_text) {
        for (const char* text : kTexts) all.push_back({text, 0});
    } else {
        for (double x : kNumbers) {
            // Floating kinds take all eleven numbers, NaN included. An int32 drops NaN and 2^40
            // and keeps nine; an int64 drops only NaN and keeps ten.
            const bool held = std::is_floating_point_v<T> ||
                              (!std::isnan(x) && x >= double(std::numeric_limits<T>::min()) &&
                               x <= double(std::numeric_limits<T>::max()));
            if (held) all.push_back({"", x});
        }
    }
    return all;
}

// Tries every left operand with every right one. The template arguments are given explicitly, so a
// function whose parameter types differ from them does not compile.
template <typename L, typename R>
void check_all(const std::string& name, const std::string& word, int32_t (*f)(L, R)) {
    for (const Operand& left : operands<L>()) {
        for (const Operand& right : operands<R>()) {
            // Named locals, so that a string operand outlives the call that takes it by reference.
            const auto a = Kind<L>::make(left.text, left.number);
            const auto b = Kind<R>::make(right.text, right.number);
            bool want;
            // Two texts are compared through the sign of strcmp against 0. Otherwise the text is
            // read by the kind of the number on the other side: "10" less than int 9 becomes 10 <
            // 9, so 0 is wanted.
            if constexpr (Kind<L>::is_text && Kind<R>::is_text) {
                want = relation(word, std::strcmp(left.text, right.text), 0);
            } else if constexpr (Kind<L>::is_text) {
                want = relation(word, Kind<R>::read(left.text), widened(b));
            } else {
                want = relation(word, widened(a), Kind<L>::read(right.text));
            }
            // The first mismatch ends this operator's check, which keeps the output short; the
            // remaining operators are still checked.
            ASSERT_EQ(f(a, b), want ? 1 : 0) << name << " ('" << left.text << "' " << left.number
                                             << ", '" << right.text << "' " << right.number << ")";
        }
    }
}

}  // namespace stamped

TEST(StringCompare, EveryStampedOperatorMatchesTheReference) {
    int operators = 0;
// Called once for each stamped operator. The word is used twice, pasted into the function name and
// passed as text to choose the reference relation; the op argument is not used here.
#define CHECK_STAMPED(word, op, left, Left, right, Right)                                     \
    stamped::check_all<Left, Right>("compare_" #word "_" #left "_" #right, #word,             \
                                    compare_##word##_##left##_##right);                       \
    ++operators;
// Puts a number kind on both sides of both text forms: four pairings of six relations make 24
// operators, and the four number kinds make 96.
#define CHECK_STAMPED_NUMBER(number, Number)                                                 \
    QX_COMPARE_RELATIONS(CHECK_STAMPED, number, Number, string, const RtString&)              \
    QX_COMPARE_RELATIONS(CHECK_STAMPED, string, const RtString&, number, Number)              \
    QX_COMPARE_RELATIONS(CHECK_STAMPED, number, Number, text, const char*)                    \
    QX_COMPARE_RELATIONS(CHECK_STAMPED, text, const char*, number, Number)
    // The three pairings with a string and no number have five relations each, as their equality
    // tests have names of their own. That gives 15, with 6 for text against text and 96 with
    // numbers, 117 in all.
    QX_COMPARE_ORDER_RELATIONS(CHECK_STAMPED, string, const RtString&, string, const RtString&)
    QX_COMPARE_ORDER_RELATIONS(CHECK_STAMPED, string, const RtString&, text, const char*)
    QX_COMPARE_ORDER_RELATIONS(CHECK_STAMPED, text, const char*, string, const RtString&)
    QX_COMPARE_RELATIONS(CHECK_STAMPED, text, const char*, text, const char*)
    QX_COMPARE_NUMBER_KINDS(CHECK_STAMPED_NUMBER)
#undef CHECK_STAMPED_NUMBER
#undef CHECK_STAMPED
    EXPECT_EQ(operators, 117);  // the 120 operators less the three equality tests of strings
}
