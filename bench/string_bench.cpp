// The string value against std::string: one-byte appends (1,000,000 onto an empty value),
// concatenation (string + number + string, string + string, text + number + text), the six
// relations of two strings on words of three shapes, and the time ratio of each pair
// (RtString / std::string) printed after the runs.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/pair_ratio.h"
#include "runtime/string_compare.h"
#include "runtime/string_concat.h"
#include "runtime/string_value.h"

namespace {

constexpr int kAppends = 1000000;

void BM_AppendChar_RtString(benchmark::State& state) {
    for (auto _ : state) {
        RtString s;
        for (int i = 0; i < kAppends; ++i) string_append_char(&s, 'x');
        benchmark::DoNotOptimize(s.text);
    }
}
BENCHMARK(BM_AppendChar_RtString)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_AppendChar_StdString(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kAppends; ++i) s.push_back('x');
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_AppendChar_StdString)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Concat_RtString(benchmark::State& state) {
    RtString name("player_name_");
    RtString tail(" has joined the session");
    int32_t n = 0;
    for (auto _ : state) {
        RtString a = concat_string_int(name, n++);
        RtString b = concat_string_string(a, tail);
        benchmark::DoNotOptimize(b.text);
    }
}
BENCHMARK(BM_Concat_RtString)->Repetitions(5);

void BM_Concat_StdString(benchmark::State& state) {
    std::string name("player_name_");
    std::string tail(" has joined the session");
    int32_t n = 0;
    for (auto _ : state) {
        std::string a = name + std::to_string(n++);
        std::string b = a + tail;
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_Concat_StdString)->Repetitions(5);

void BM_ConcatStrings_RtString(benchmark::State& state) {
    RtString name("player_name_17");
    RtString tail(" has joined the session");
    for (auto _ : state) {
        RtString joined = concat_string_string(name, tail);
        benchmark::DoNotOptimize(joined.text);
    }
}
BENCHMARK(BM_ConcatStrings_RtString)->Repetitions(5);

void BM_ConcatStrings_StdString(benchmark::State& state) {
    std::string name("player_name_17");
    std::string tail(" has joined the session");
    for (auto _ : state) {
        std::string joined = name + tail;
        benchmark::DoNotOptimize(joined.data());
    }
}
BENCHMARK(BM_ConcatStrings_StdString)->Repetitions(5);

// "score: " + n + " points": the language builds the left join, then joins the text to it.
void BM_ConcatTextNumber_RtString(benchmark::State& state) {
    int32_t n = 1000;
    for (auto _ : state) {
        RtString joined = concat_string_text(concat_text_int("score: ", n++), " points");
        benchmark::DoNotOptimize(joined.text);
    }
}
BENCHMARK(BM_ConcatTextNumber_RtString)->Repetitions(5);

void BM_ConcatTextNumber_StdString(benchmark::State& state) {
    int32_t n = 1000;
    for (auto _ : state) {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n++);
        std::string joined = std::string("score: ") + std::string(digits, end.ptr) + " points";
        benchmark::DoNotOptimize(joined.data());
    }
}
BENCHMARK(BM_ConcatTextNumber_StdString)->Repetitions(5);

// Compared words of three shapes, 64 of each: names and keys of 2 to 14 bytes, most starting with
// one of three prefixes; paths of 22 and 23 bytes sharing their first 21; lines of 90 bytes
// sharing their first 82. Each step compares a word with the next one and with an equal copy of
// itself.
struct WordShape {
    const char* name;
    std::vector<std::string> words;
};

std::vector<WordShape> compare_shapes() {
    std::vector<WordShape> shapes = {{"names", {}}, {"paths", {}}, {"lines", {}}};
    std::mt19937 random(45);
    const char* const starts[] = {"", "tile_", "key_", "snd_"};
    for (int i = 0; i < 64; ++i) {
        std::string name = starts[random() % 4];
        for (int n = 2 + int(random() % 8); n > 0; --n) name += char('a' + random() % 26);
        shapes[0].words.push_back(name);
        shapes[1].words.push_back("media/photos/picture_" + std::to_string(i * 37 % 64));
        shapes[2].words.push_back(
            "saved game: the autumn forest at dusk, with the old mill by the river, solved in " +
            std::to_string(100 + i * 37 % 64) + " moves");
    }
    return shapes;
}

// A shape's words as the strings of one side.
template <typename Str>
std::vector<Str> words_as(const std::vector<std::string>& plain) {
    std::vector<Str> words;
    for (const std::string& w : plain) words.emplace_back(w.c_str());
    return words;
}

// One relation over a shape's words, with the strings of one side (RtString or std::string);
// a template argument, so that the relation is compiled into the loop as a program's is.
template <typename Str, int32_t (*relation)(const Str&, const Str&)>
void run_relation(benchmark::State& state, const std::vector<std::string>& plain) {
    const std::vector<Str> words = words_as<Str>(plain);
    const std::vector<Str> twins = words_as<Str>(plain);
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        const size_t k = i & 63;
        hits += relation(words[k], words[(k + 1) & 63]) + relation(words[k], twins[k]);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}

// The six relations of two strings: ours as the language's operators, the peer's as
// std::string's.
int32_t ours_equal(const RtString& a, const RtString& b) { return string_equals(a, b); }
#define STRING_BENCH_OURS(word, op, unused)                         \
    int32_t ours_##word(const RtString& a, const RtString& b) {     \
        return compare_##word##_string_string(a, b);                \
    }
QX_COMPARE_ORDER_RELATIONS(STRING_BENCH_OURS, 0)
#define STRING_BENCH_PEER(word, op, unused) \
    int32_t peer_##word(const std::string& a, const std::string& b) { return a op b ? 1 : 0; }
QX_COMPARE_RELATIONS(STRING_BENCH_PEER, 0)

// The benchmark names of a relation's two sides, for "less_equal" BM_LessEqual_RtString and
// BM_LessEqual_StdString.
std::pair<std::string, std::string> relation_pair(const char* word) {
    std::string title = "BM_";
    for (const char* c = word; *c; ++c) {
        if (*c != '_') title += c == word || c[-1] == '_' ? char(*c - 'a' + 'A') : *c;
    }
    return {title + "_RtString", title + "_StdString"};
}

// The relation's two sides on one shape, as <pair name>/<shape>. False when they answer
// differently on a pair they compare: then they would not be doing the same work.
template <int32_t (*ours)(const RtString&, const RtString&),
          int32_t (*peer)(const std::string&, const std::string&)>
bool add_relation(const char* word, const WordShape& shape) {
    const std::vector<RtString> words = words_as<RtString>(shape.words);
    const std::vector<RtString> twins = words_as<RtString>(shape.words);
    for (size_t k = 0; k < 64; ++k) {
        const size_t next = (k + 1) & 63;
        if (ours(words[k], words[next]) != peer(shape.words[k], shape.words[next]) ||
            ours(words[k], twins[k]) != peer(shape.words[k], shape.words[k])) {
            return false;
        }
    }
    const std::pair<std::string, std::string> names = relation_pair(word);
    const std::string ours_name = names.first + "/" + shape.name;
    const std::string peer_name = names.second + "/" + shape.name;
    benchmark::RegisterBenchmark(ours_name.c_str(), [&shape](benchmark::State& state) {
        run_relation<RtString, ours>(state, shape.words);
    })->Repetitions(5);
    benchmark::RegisterBenchmark(peer_name.c_str(), [&shape](benchmark::State& state) {
        run_relation<std::string, peer>(state, shape.words);
    })->Repetitions(5);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"BM_AppendChar_RtString", "BM_AppendChar_StdString"},
        {"BM_Concat_RtString", "BM_Concat_StdString"},
        {"BM_ConcatStrings_RtString", "BM_ConcatStrings_StdString"},
        {"BM_ConcatTextNumber_RtString", "BM_ConcatTextNumber_StdString"}};
    static const std::vector<WordShape> shapes = compare_shapes();
#define STRING_BENCH_ADD(word, op, unused)                                                  \
    for (const WordShape& shape : shapes) {                                                 \
        if (!add_relation<ours_##word, peer_##word>(#word, shape)) {                        \
            std::fprintf(stderr, "%s on %s: the two sides answer differently\n", #word,     \
                         shape.name);                                                       \
            return 1;                                                                       \
        }                                                                                   \
    }                                                                                       \
    pairs.push_back(relation_pair(#word));
    QX_COMPARE_RELATIONS(STRING_BENCH_ADD, 0)
    return run_pair_benchmarks(argc, argv, pairs);
}
