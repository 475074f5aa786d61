// Language arrays beside std::vector: bounds-checked element access, appends, and the string
// range sort beside std::sort. Prints the ratio of each pair after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/language_array.h"
#include "runtime/string_sort.h"

namespace {

constexpr int32_t kElements = 1 << 16;
constexpr int32_t kSortCount = 1000000;

void BM_ArrayAccess(benchmark::State& state) {
    RtArray a{};
    array_dim_int(&a, kElements);
    for (auto _ : state) {
        for (int32_t i = 0; i < kElements; ++i) *array_element_int(&a, i) += i;
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += *array_element_int(&a, i);
        benchmark::DoNotOptimize(sum);
    }
    array_release_int(&a);
}
BENCHMARK(BM_ArrayAccess);

void BM_VectorAccess(benchmark::State& state) {
    std::vector<int32_t> v(kElements);
    for (auto _ : state) {
        for (int32_t i = 0; i < kElements; ++i) v[i] += i;
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorAccess);

void BM_VectorAccessAt(benchmark::State& state) {
    std::vector<int32_t> v(kElements);
    for (auto _ : state) {
        for (int32_t i = 0; i < kElements; ++i) v.at(i) += i;
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += v.at(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorAccessAt);

void BM_ArrayAppendRecord(benchmark::State& state) {
    RisingBlock block{};
    for (auto _ : state) {
        RtArray a{};
        for (int32_t i = 0; i < kElements; ++i) {
            block.x = i;
            array_push_rising_block(&a, block);
        }
        benchmark::DoNotOptimize(a.data);
        array_release_rising_block(&a);
    }
}
BENCHMARK(BM_ArrayAppendRecord);

void BM_VectorAppendRecord(benchmark::State& state) {
    RisingBlock block{};
    for (auto _ : state) {
        std::vector<RisingBlock> v;
        for (int32_t i = 0; i < kElements; ++i) {
            block.x = i;
            v.push_back(block);
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorAppendRecord);

void BM_ArrayAppendString(benchmark::State& state) {
    const RtString value("appended text");
    for (auto _ : state) {
        RtArray a{};
        for (int32_t i = 0; i < kElements; ++i) array_push_string(&a, value);
        benchmark::DoNotOptimize(a.data);
        array_release_string(&a);
    }
}
BENCHMARK(BM_ArrayAppendString);

void BM_VectorAppendString(benchmark::State& state) {
    const std::string value("appended text");
    for (auto _ : state) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < kElements; ++i) v.push_back(value);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorAppendString);

std::vector<std::string> number_texts() {
    std::mt19937 random(20240601);
    std::vector<std::string> texts(kSortCount);
    for (std::string& t : texts) t = std::to_string(random() % 100000000u);
    return texts;
}

void BM_StringRangeSort(benchmark::State& state) {
    const std::vector<std::string> source = number_texts();
    RtArray a{};
    for (auto _ : state) {
        state.PauseTiming();
        array_dim_string(&a, kSortCount);
        for (int32_t i = 0; i < kSortCount; ++i) {
            string_assign_text(array_element_string(&a, i), source[i].c_str());
        }
        state.ResumeTiming();
        string_range_sort(array_element_string(&a, 0), array_element_string(&a, -1), nullptr);
    }
    array_release_string(&a);
}
BENCHMARK(BM_StringRangeSort)->Unit(benchmark::kMillisecond);

void BM_StdSortStrings(benchmark::State& state) {
    const std::vector<std::string> source = number_texts();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), [](const std::string& x, const std::string& y) {
            return strcmp(x.c_str(), y.c_str()) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdSortStrings)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the time of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                               benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        const char* pairs[][2] = {
            {"BM_ArrayAccess", "BM_VectorAccess"},
            {"BM_ArrayAccess", "BM_VectorAccessAt"},
            {"BM_ArrayAppendRecord", "BM_VectorAppendRecord"},
            {"BM_ArrayAppendString", "BM_VectorAppendString"},
            {"BM_StringRangeSort", "BM_StdSortStrings"},
        };
        printf("\nratio (language array time / std time):\n");
        for (const auto& p : pairs) {
            auto a = times_.find(p[0]);
            auto b = times_.find(p[1]);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            printf("  %-22s / %-22s %6.2f\n", p[0], p[1], a->second / b->second);
        }
    }

private:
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
