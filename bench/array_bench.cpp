// Language arrays beside std::vector: bounds-checked element access with one and two indices,
// appends (records at 65,536 and 1,000,000, 1,000,000 short strings onto a string array), and the
// string range sort beside std::sort of std::string and of the language's strings. Prints the
// ratio of each pair after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/pair_ratio.h"
#include "runtime/language_array.h"
#include "runtime/string_sort.h"

namespace {

// 65,536 elements, the same number as the 256 x 256 arrays, so the one-index and two-index
// benchmarks touch equally many elements in an iteration.
constexpr int32_t kElements = 1 << 16;
constexpr int32_t kSide = 1 << 8;  // two-index arrays are kSide x kSide = kElements
constexpr int32_t kSortCount = 1000000;
constexpr int32_t kStringPushes = 1000000;
constexpr int32_t kRecordPushes = 1000000;

void BM_ArrayAccess(benchmark::State& state) {
    RtArray a{};
    array_dim_int(&a, kElements);
    for (auto _ : state) {
        // The element is looked up afresh by index on each access, so the bounds check is paid
        // 65,536 times here and as often again in the summing loop.
        for (int32_t i = 0; i < kElements; ++i) *array_element_int(&a, i) += i;
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += *array_element_int(&a, i);
        benchmark::DoNotOptimize(sum);
    }
    array_release_int(&a);
}
BENCHMARK(BM_ArrayAccess)->Repetitions(10);

// Plain indexing checks nothing, so this is the cost of the walk alone; BM_VectorAccessAt is the
// peer that does check.
void BM_VectorAccess(benchmark::State& state) {
    std::vector<int32_t> v(kElements);
    for (auto _ : state) {
        for (int32_t i = 0; i < kElements; ++i) v[i] += i;
        // The sum needs 64 bits: the first pass over the zeroed vector already gives 65536 * 65535
        // / 2 = 2,147,450,880, and the second pass doubles it.
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorAccess)->Repetitions(10);

void BM_VectorAccessAt(benchmark::State& state) {
    std::vector<int32_t> v(kElements);
    for (auto _ : state) {
        // at() compares the index with the size and throws when it is out of range, so this loop
        // carries a check on every access, as the array does.
        for (int32_t i = 0; i < kElements; ++i) v.at(i) += i;
        int64_t sum = 0;
        for (int32_t i = 0; i < kElements; ++i) sum += v.at(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorAccessAt)->Repetitions(10);

// a(i, j) over a square array against the same walk of a vector with at(i + j * width), the
// width a run-time value as the array's sizes are.
void BM_ArrayAccess2(benchmark::State& state) {
    RtArray a{};
    array_dim_int(&a, kSide, kSide);
    for (auto _ : state) {
        for (int32_t j = 0; j < kSide; ++j) {
            // The first index runs in the inner loop, matching the order in which
            // BM_VectorAccessAt2 walks its vector.
            for (int32_t i = 0; i < kSide; ++i) *array_element_int(&a, i, j) += i;
        }
        int64_t sum = 0;
        for (int32_t j = 0; j < kSide; ++j) {
            for (int32_t i = 0; i < kSide; ++i) sum += *array_element_int(&a, i, j);
        }
        benchmark::DoNotOptimize(sum);
    }
    array_release_int(&a);
}
BENCHMARK(BM_ArrayAccess2)->Repetitions(10);

void BM_VectorAccessAt2(benchmark::State& state) {
    size_t width = kSide;
    // Hides the value from the compiler, which could otherwise turn the multiplication by a known
    // 256 into a shift and make the vector look cheaper.
    benchmark::DoNotOptimize(width);
    std::vector<int32_t> v(width * kSide);
    for (auto _ : state) {
        for (int32_t j = 0; j < kSide; ++j) {
            // Element (3, 2) is at 3 + 2 * 256 = 515, so the inner loop steps through neighbouring
            // elements.
            for (int32_t i = 0; i < kSide; ++i) v.at(size_t(i) + size_t(j) * width) += i;
        }
        int64_t sum = 0;
        for (int32_t j = 0; j < kSide; ++j) {
            for (int32_t i = 0; i < kSide; ++i) sum += v.at(size_t(i) + size_t(j) * width);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorAccessAt2)->Repetitions(10);

void BM_ArrayAppendRecord(benchmark::State& state) {
    RisingBlock block{};
    const int32_t pushes = int32_t(state.range(0));
    for (auto _ : state) {
        // The array starts empty in each iteration, so all the growth on the way to the full count
        // is timed, and so is the release at the end.
        RtArray a{};
        for (int32_t i = 0; i < pushes; ++i) {
            block.x = i;
            array_push_rising_block(&a, block);
        }
        // Makes the storage count as used before it is released, so the appends cannot be dropped
        // as dead work.
        benchmark::DoNotOptimize(a.data);
        array_release_rising_block(&a);
    }
}
// The smaller count shows appending to a modest array, the larger one how the cost holds up as the
// storage grows.
BENCHMARK(BM_ArrayAppendRecord)->Arg(kElements)->Arg(kRecordPushes)->Repetitions(5);

void BM_VectorAppendRecord(benchmark::State& state) {
    RisingBlock block{};
    const int32_t pushes = int32_t(state.range(0));
    for (auto _ : state) {
        // Nothing is reserved, so the vector also has to grow from empty, and its destruction
        // falls inside the timed iteration like the array's release.
        std::vector<RisingBlock> v;
        for (int32_t i = 0; i < pushes; ++i) {
            block.x = i;
            v.push_back(block);
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorAppendRecord)->Arg(kElements)->Arg(kRecordPushes)->Repetitions(5);

void BM_ArrayAppendString(benchmark::State& state) {
    const RtString value("appended text");
    for (auto _ : state) {
        RtArray a{};
        // Every append passes the same string, so the time goes into storing one million elements
        // and not into making the text.
        for (int32_t i = 0; i < kStringPushes; ++i) array_push_string(&a, value);
        benchmark::DoNotOptimize(a.data);
        array_release_string(&a);
    }
}
BENCHMARK(BM_ArrayAppendString)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_VectorAppendString(benchmark::State& state) {
    // At 13 characters the text fits the inline buffer of the common std::string implementations,
    // so copies there need no heap block of their own.
    const std::string value("appended text");
    for (auto _ : state) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < kStringPushes; ++i) v.push_back(value);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorAppendString)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The fixed seed gives all the sorts the same million texts in the same order. They are decimal
// numbers of 1 to 8 digits that will be ordered as text, so "10" comes before "9"; equal texts can
// occur.
std::vector<std::string> number_texts() {
    std::mt19937 random(20240601);
    std::vector<std::string> texts(kSortCount);
    for (std::string& t : texts) t = std::to_string(random() % 100000000u);
    return texts;
}

// A string array of the texts, dimensioned and filled afresh before each timed sort.
template <typename Sort>
void sort_string_array(benchmark::State& state, Sort sort) {
    const std::vector<std::string> source = number_texts();
    RtArray a{};
    for (auto _ : state) {
        // The sort works in place, so each iteration needs unsorted input again; the refill is
        // kept off the clock.
        state.PauseTiming();
        array_dim_string(&a, kSortCount);
        for (int32_t i = 0; i < kSortCount; ++i) {
            string_assign_text(array_element_string(&a, i), source[size_t(i)].c_str());
        }
        state.ResumeTiming();
        // Both pointers are inclusive: index -1 yields the last element itself, not the place
        // after it.
        sort(array_element_string(&a, 0), array_element_string(&a, -1));
        benchmark::DoNotOptimize(a.data);
    }
    // Released once after the loop; between iterations the array is dimensioned again instead.
    array_release_string(&a);
}

void BM_StringRangeSort(benchmark::State& state) {
    sort_string_array(state, [](RtString* first, RtString* last) {
        string_range_sort(first, last, nullptr);
    });
}
// Ten sorts a repetition: two left the least time at the mercy of one disturbed sort.
BENCHMARK(BM_StringRangeSort)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

void BM_StdSortStrings(benchmark::State& state) {
    const std::vector<std::string> source = number_texts();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy for each sort, since sorting the source itself would hand later iterations
        // ordered input.
        std::vector<std::string> v = source;
        state.ResumeTiming();
        // Compares with strcmp, as the std::sort over the language's strings does, so those two
        // differ in their storage and not in the comparison.
        std::sort(v.begin(), v.end(), [](const std::string& x, const std::string& y) {
            return strcmp(x.c_str(), y.c_str()) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdSortStrings)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

// std::sort over the same kind of storage: the language's strings, their texts on the heap.
void BM_StdSortLanguageStrings(benchmark::State& state) {
    sort_string_array(state, [](RtString* first, RtString* last) {
        // std::sort wants an end one past the last element, while the helper passes the last
        // element itself, hence the + 1. For 1,000,000 strings last is first + 999,999.
        std::sort(first, last + 1, [](const RtString& x, const RtString& y) {
            return strcmp(x.text, y.text) < 0;
        });
    });
}
BENCHMARK(BM_StdSortLanguageStrings)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);

}  // namespace

// Each pair sets the language's version beside its peer. BM_ArrayAccess is listed against both the
// unchecked and the checked vector, and BM_StringRangeSort against both kinds of string. The names
// are plain text and have to follow any renaming of the functions.
int main(int argc, char** argv) {
    return run_pair_benchmarks(argc, argv,
                               {{"BM_ArrayAccess", "BM_VectorAccess"},
                                {"BM_ArrayAccess", "BM_VectorAccessAt"},
                                {"BM_ArrayAccess2", "BM_VectorAccessAt2"},
                                {"BM_ArrayAppendRecord", "BM_VectorAppendRecord"},
                                {"BM_ArrayAppendString", "BM_VectorAppendString"},
                                {"BM_StringRangeSort", "BM_StdSortStrings"},
                                {"BM_StringRangeSort", "BM_StdSortLanguageStrings"}});
}
