// The string value against std::string: one-byte appends, concatenation and comparison, and
// the time ratio of each pair (RtString / std::string) printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
BENCHMARK(BM_AppendChar_RtString)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AppendChar_StdString(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kAppends; ++i) s.push_back('x');
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_AppendChar_StdString)->Unit(benchmark::kMillisecond)->Iterations(1);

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
BENCHMARK(BM_Concat_RtString);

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
BENCHMARK(BM_Concat_StdString);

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
BENCHMARK(BM_Compare_RtString);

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
BENCHMARK(BM_Compare_StdString);

// Keeps the time per iteration of every run so that main can print the pair ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        const char* pairs[] = {"AppendChar", "Concat", "Compare"};
        for (const char* pair : pairs) {
            std::string name(pair);
            auto rt = find("BM_" + name + "_RtString");
            auto std_time = find("BM_" + name + "_StdString");
            if (rt > 0 && std_time > 0) {
                std::printf("ratio %-10s RtString / std::string = %.2f\n", pair, rt / std_time);
            }
        }
    }

private:
    double find(const std::string& prefix) const {
        for (const auto& entry : times_) {
            if (entry.first.rfind(prefix, 0) == 0) return entry.second;
        }
        return 0.0;
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
