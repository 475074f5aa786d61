// Loading INI files of 20,000 and 320,000 pairs, in one section and in one-pair sections, and
// setting and getting every pair of the loaded file in turn: the time per pair should not grow
// with the size. The files are written to qx_ini_bench in the temporary folder, removed at the end.
// Then stores whose names repeat, loaded from memory and cut down by deletions, each against a
// twin of the same bytes whose names all differ: the repeats should cost about what the twin
// costs, at either size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/pair_ratio.h"
#include "bench/peak_memory.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/ini_store.h"
#include "system/memory_file_name.h"

namespace {

std::string bench_folder() { return platform_temp_folder() + "qx_ini_bench/"; }

// The file of `pairs` pairs, every one in a section of its own or all in one, made once.
std::string ini_file(int pairs, bool one_section) {
    const std::string folder = bench_folder();
    fs_make_folder(folder.c_str());
    const std::string name =
        folder + (one_section ? "one" : "many") + std::to_string(pairs) + ".ini";
    std::ofstream file(name, std::ios::binary);
    if (one_section) file << "[all]\r\n";
    for (int k = 0; k < pairs; ++k) {
        if (!one_section) file << "[s" << k << "]\r\n";
        file << "key" << k << "=value " << k << "\r\n";
    }
    return name;
}

void BM_IniLoad(benchmark::State& state) {
    const int pairs = int(state.range(0));
    const bool one_section = state.range(1) == 1;
    const std::string name = ini_file(pairs, one_section);
    if (!media_finder) media_finder = archive_finder_create();
    int64_t peak = 0;
    for (auto _ : state) {
        IniStore store;
        peak_reset();
        const int64_t before = status_bytes("VmRSS:");
        ini_load(&store, RtString(name.c_str()));
        peak = std::max(peak, status_bytes("VmHWM:") - before);
        if (store.sections.count != (one_section ? 1 : pairs)) state.SkipWithError("not loaded");
    }
    state.counters["peak_MiB"] = double(peak) / double(1 << 20);
}
BENCHMARK(BM_IniLoad)
    ->Args({20000, 1})->Args({320000, 1})->Args({20000, 0})->Args({320000, 0})
    ->Unit(benchmark::kMillisecond);

// Each pair of the global store set to a new value and got back, one after the other, as a
// program that keeps its state in the store does. The file written back with the new values
// (untimed) is what the next round loads.
void BM_IniSetsAndGets(benchmark::State& state) {
    const int pairs = int(state.range(0));
    const bool one_section = state.range(1) == 1;
    const std::string name = ini_file(pairs, one_section);
    if (!media_finder) media_finder = archive_finder_create();
    std::vector<std::string> sections, keys;
    for (int k = 0; k < pairs; ++k) {
        sections.push_back(one_section ? "ALL" : "S" + std::to_string(k));
        keys.push_back("KEY" + std::to_string(k));
    }
    for (auto _ : state) {
        state.PauseTiming();
        ini_open(RtString(name.c_str()));
        state.ResumeTiming();
        for (int k = 0; k < pairs; ++k) {
            const RtString section(sections[k].c_str()), key(keys[k].c_str());
            ini_set(section, key, RtString("new"));
            if (ini_get(section, key, RtString()).length != 3) state.SkipWithError("not set");
        }
        state.PauseTiming();
        ini_open(RtString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IniSetsAndGets)
    ->Args({20000, 1})->Args({320000, 1})->Args({20000, 0})->Args({320000, 0})
    ->Unit(benchmark::kMillisecond);

// The stores whose names repeat, and what is done to them: each kind is a file of n entries,
// its names either repeated ("k0000000") or, in the twin, all different ("k0000001", ...), of
// the same length, so that the twin's bytes differ only in digits.
enum RepeatKind {
    kKeyDeletedUntilGone,        // one section of n pairs of one key; the key deleted n times
    kPairsBeforeARun,            // 1,000 pairs, then n of one key; the 1,000 deleted
    kSectionsBeforeARun,         // 1,000 sections, then n of one name; the 1,000 deleted
    kSectionDeletedUntilGone,    // n sections of one name; the name deleted n times
    kLoadOfRuns,                 // n / 2 pairs of one key in one section, then n / 2 sections of
                                 // one name; the load alone
    kRepeatKinds
};

const char* const kRepeatKindNames[kRepeatKinds] = {
    "a key deleted until gone", "1,000 pairs deleted before a run of one key",
    "1,000 sections deleted before a run of one name", "a section deleted until gone",
    "load of runs of one key and one name"};

constexpr int kHeadDeletions = 1000;
constexpr int kRepeatRounds = 5;

// The name of entry i of a run: the same for every i where the names repeat.
std::string run_name(char letter, int i, bool repeated) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%07d", letter, repeated ? 0 : i + 1);
    return name;
}

std::string repeat_text(RepeatKind kind, int n, bool repeated) {
    std::string text;
    auto pair = [&text](const std::string& key) { text += key + "=v\r\n"; };
    auto section = [&text](const std::string& name) { text += "[" + name + "]\r\n"; };
    switch (kind) {
        case kKeyDeletedUntilGone:
            section("all");
            for (int i = 0; i < n; ++i) pair(run_name('k', i, repeated));
            break;
        case kPairsBeforeARun:
            section("all");
            for (int i = 0; i < kHeadDeletions; ++i) pair(run_name('d', i, false));
            for (int i = 0; i < n; ++i) pair(run_name('k', i, repeated));
            break;
        case kSectionsBeforeARun:
            for (int i = 0; i < kHeadDeletions; ++i) {
                section(run_name('d', i, false));
                pair("k");
            }
            for (int i = 0; i < n; ++i) {
                section(run_name('s', i, repeated));
                pair("k");
            }
            break;
        case kSectionDeletedUntilGone:
            for (int i = 0; i < n; ++i) {
                section(run_name('s', i, repeated));
                pair("k");
            }
            break;
        case kLoadOfRuns:
            section(run_name('s', 0, false));
            for (int i = 0; i < n / 2; ++i) pair(run_name('k', i, repeated));
            for (int i = 0; i < n / 2; ++i) {
                section(run_name('s', i + 1, repeated));
                pair("k");
            }
            break;
        case kRepeatKinds:
            break;
    }
    return text;
}

// The deletions of the kind, as ini_set calls: (section, key), the key empty for a section.
std::vector<std::pair<std::string, std::string>> repeat_deletions(RepeatKind kind, int n,
                                                                  bool repeated) {
    std::vector<std::pair<std::string, std::string>> sets;
    for (int i = 0; i < n; ++i) {
        if (kind == kKeyDeletedUntilGone) sets.push_back({"all", run_name('k', i, repeated)});
        if (kind == kSectionDeletedUntilGone) sets.push_back({run_name('s', i, repeated), ""});
    }
    for (int i = 0; i < kHeadDeletions; ++i) {
        if (kind == kPairsBeforeARun) sets.push_back({"all", run_name('d', i, false)});
        if (kind == kSectionsBeforeARun) sets.push_back({run_name('d', i, false), ""});
    }
    return sets;
}

// The sections and pairs the kind's store keeps after its deletions.
std::pair<int32_t, int64_t> repeat_left(RepeatKind kind, int n) {
    switch (kind) {
        case kKeyDeletedUntilGone: return {1, 0};
        case kPairsBeforeARun: return {1, n};
        case kSectionsBeforeARun: return {n, n};
        case kLoadOfRuns: return {n / 2 + 1, n};
        default: return {0, 0};
    }
}

// The kind's store loaded into the global store from memory (never written back), then its
// deletions; the load is timed only for the load kind. Arguments: n, kind, 1 for repeated
// names and 0 for the twin.
void BM_IniRepeats(benchmark::State& state) {
    const int n = int(state.range(0));
    const RepeatKind kind = RepeatKind(state.range(1));
    const bool repeated = state.range(2) == 1;
    const std::string text = repeat_text(kind, n, repeated);
    std::vector<std::pair<RtString, RtString>> deletions;
    for (const auto& set : repeat_deletions(kind, n, repeated)) {
        deletions.push_back({RtString(set.first.c_str()), RtString(set.second.c_str())});
    }
    MemoryBlock* block = memory_block_create(int64_t(text.size()));
    char name[64];
    if (!block || !memory_block_publish(block) ||
        !memory_file_name_make(block, name, sizeof name)) {
        state.SkipWithError("no memory file");
        if (block) memory_block_release(block);
        return;
    }
    std::copy(text.begin(), text.end(), block->data);
    if (!media_finder) media_finder = archive_finder_create();
    const RtString file(name), none;
    for (auto _ : state) {
        if (kind != kLoadOfRuns) state.PauseTiming();
        ini_open(file);
        if (kind != kLoadOfRuns) state.ResumeTiming();
        for (const auto& set : deletions) ini_set(set.first, set.second, none);
        state.PauseTiming();
        const IniStore* store = ini_store_instance();
        int64_t pairs = 0;
        for (int32_t s = 0; s < store->sections.count; ++s) {
            pairs += store->sections.data[s].pairs.count;
        }
        if (std::make_pair(store->sections.count, pairs) != repeat_left(kind, n)) {
            state.SkipWithError("not the store expected");
        }
        ini_open(none);
        state.ResumeTiming();
    }
    memory_block_release(block);
}
// A set number of rounds: the untimed load is much longer than the timed deletions, and a
// count the library chose by the timed part alone would load many times over.
BENCHMARK(BM_IniRepeats)
    ->ArgsProduct({{20000, 200000}, {0, 1, 2, 3, 4}, {1, 0}})
    ->Iterations(kRepeatRounds)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public LeastTimeReporter {
public:
    void print_ratios() const {
        for (const char* bench : {"BM_IniLoad", "BM_IniSetsAndGets"}) {
            std::vector<std::string> rows;
            for (const char* kind : {"1", "0"}) {
                const double large = least(std::string(bench) + "/320000/" + kind);
                const double small = least(std::string(bench) + "/20000/" + kind);
                if (large <= 0 || small <= 0) continue;
                char row[160];
                std::snprintf(row, sizeof row, "  %-18s %8.1f ms / %7.2f ms: per pair %5.2f\n",
                              kind[0] == '1' ? "one section" : "one-pair sections", large * 1e3,
                              small * 1e3, large / small / 16.0);
                rows.push_back(row);
            }
            print_table(std::string("\n") + bench +
                            ", time per pair, 320,000 / 20,000 pairs (1 = linear):\n",
                        rows);
        }
        std::vector<std::string> rows;
        for (int kind = 0; kind < kRepeatKinds; ++kind) {
            char row[256];
            int length = std::snprintf(row, sizeof row, "  %-48s", kRepeatKindNames[kind]);
            bool any = false;
            for (const char* n : {"20000", "200000"}) {
                const std::string name = std::string("BM_IniRepeats/") + n + "/" +
                                         std::to_string(kind);
                const std::string rounds = "/iterations:" + std::to_string(kRepeatRounds);
                const double ours = least(name + "/1" + rounds);
                const double twin = least(name + "/0" + rounds);
                if (ours <= 0 || twin <= 0) continue;
                length += std::snprintf(row + length, sizeof row - size_t(length),
                                        "  %6s: %7.2f ms / %7.2f ms = %5.2f", n, ours * 1e3,
                                        twin * 1e3, ours / twin);
                any = true;
            }
            if (any) rows.push_back(std::string(row) + "\n");
        }
        print_table("\nBM_IniRepeats, repeated names / distinct twin of the same bytes, at n:\n",
                    rows);
    }

private:
    // A heading and its rows, or nothing when there are none.
    static void print_table(const std::string& heading, const std::vector<std::string>& rows) {
        if (rows.empty()) return;
        std::fputs(heading.c_str(), stderr);
        for (const std::string& row : rows) std::fputs(row.c_str(), stderr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(bench_folder(), ignored);
    return 0;
}
