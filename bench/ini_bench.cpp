// Loading INI files of 20,000 and 320,000 pairs, in one section and in one-pair sections, and
// setting and getting every pair of the loaded file in turn: the time per pair should not grow
// with the size. The files are written to qx_ini_bench in the temporary folder, removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/pair_ratio.h"
#include "bench/peak_memory.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/ini_store.h"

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

class RatioReporter : public LeastTimeReporter {
public:
    void print_ratios() const {
        for (const char* bench : {"BM_IniLoad", "BM_IniSetsAndGets"}) {
            std::fprintf(stderr, "\n%s, time per pair, 320,000 / 20,000 pairs (1 = linear):\n",
                         bench);
            for (const char* kind : {"1", "0"}) {
                const double large = least(std::string(bench) + "/320000/" + kind);
                const double small = least(std::string(bench) + "/20000/" + kind);
                if (large <= 0 || small <= 0) continue;
                std::fprintf(stderr, "  %-18s %8.1f ms / %7.2f ms: per pair %5.2f\n",
                             kind[0] == '1' ? "one section" : "one-pair sections", large * 1e3,
                             small * 1e3, large / small / 16.0);
            }
        }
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
