// The string value against std::string: one-byte appends (1,000,000 onto an empty value),
// concatenation (string + number + string, string + string, text + number + text), comparison
// (equality and order together, and each alone), and the time ratio of each pair
// (RtString / std::string) printed after the runs.
#include <benchmark/benchmark.h>

#include <charconv>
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

std::vector<std::string> compare_words() {
    std::vector<std::string> words;
    for (int i = 0; i < 64; ++i) {
        words.push_back("media/photos/picture_" + std::to_string(i * 37 % 64));
    }
    return words;
}

void BM_Compare_RtString(benchmark::State& state) {
    std::vector<RtString> words;
    for (const std::string& w : compare_words()) words.emplace_back(w.c_str());
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        const RtString& a = words[i & 63];
        const RtString& b = words[(i + 1) & 63];
        hits += compare_less_string_string(a, b) + (string_equals(a, b) ? 1 : 0);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Compare_RtString)->Repetitions(5);

void BM_Compare_StdString(benchmark::State& state) {
    std::vector<std::string> words = compare_words();
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        const std::string& a = words[i & 63];
        const std::string& b = words[(i + 1) & 63];
        hits += (a < b ? 1 : 0) + (a == b ? 1 : 0);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Compare_StdString)->Repetitions(5);

void BM_Equal_RtString(benchmark::State& state) {
    std::vector<RtString> words;
    for (const std::string& w : compare_words()) words.emplace_back(w.c_str());
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        hits += string_equals(words[i & 63], words[(i + 1) & 63]) ? 1 : 0;
        hits += string_equals(words[i & 63], words[i & 63]) ? 1 : 0;
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Equal_RtString)->Repetitions(5);

void BM_Equal_StdString(benchmark::State& state) {
    std::vector<std::string> words = compare_words();
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        hits += words[i & 63] == words[(i + 1) & 63] ? 1 : 0;
        hits += words[i & 63] == words[i & 63] ? 1 : 0;
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Equal_StdString)->Repetitions(5);

void BM_Order_RtString(benchmark::State& state) {
    std::vector<RtString> words;
    for (const std::string& w : compare_words()) words.emplace_back(w.c_str());
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        hits += compare_less_string_string(words[i & 63], words[(i + 1) & 63]);
        hits += compare_greater_equal_string_string(words[(i + 7) & 63], words[i & 63]);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Order_RtString)->Repetitions(5);

void BM_Order_StdString(benchmark::State& state) {
    std::vector<std::string> words = compare_words();
    size_t i = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        hits += words[i & 63] < words[(i + 1) & 63] ? 1 : 0;
        hits += words[(i + 7) & 63] >= words[i & 63] ? 1 : 0;
        ++i;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Order_StdString)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return run_pair_benchmarks(argc, argv,
                               {{"BM_AppendChar_RtString", "BM_AppendChar_StdString"},
                                {"BM_Concat_RtString", "BM_Concat_StdString"},
                                {"BM_ConcatStrings_RtString", "BM_ConcatStrings_StdString"},
                                {"BM_ConcatTextNumber_RtString", "BM_ConcatTextNumber_StdString"},
                                {"BM_Compare_RtString", "BM_Compare_StdString"},
                                {"BM_Equal_RtString", "BM_Equal_StdString"},
                                {"BM_Order_RtString", "BM_Order_StdString"}});
}
