// Path search on a 512 x 512 grid with random walls, long barriers and random costs: the
// path_find command whole (grid load, search, path copy) at two weights, the grid load alone,
// and the planner's search alone with the command's closed table (8 bits) beside a larger one.
// Prints the time per search after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "pathfind/path_commands.h"
#include "pathfind/planner.h"

namespace {

constexpr int32_t kSize = 512;

// Walls on a fifth of the cells, costs 1 to 9 elsewhere, and every 64th row and column a
// barrier with a few gaps, so the search must find its way around.
struct BenchGrid {
    RtArray costs{};
    BenchGrid() {
        std::mt19937 rng(2024);
        array_dim_float(&costs, kSize, kSize);
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                double c = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 9;
                if ((x % 64 == 32 || y % 64 == 32) && rng() % 16 != 0) c = 0.0;
                *array_element_float(&costs, x, y) = c;
            }
        }
        *array_element_float(&costs, 0, 0) = 1.0;
        *array_element_float(&costs, kSize - 1, kSize - 1) = 1.0;
    }
    ~BenchGrid() { array_release_float(&costs); }
};

BenchGrid& bench_grid() {
    static BenchGrid grid;
    return grid;
}

void BM_PathFindCommand(benchmark::State& state) {
    const double weight = static_cast<double>(state.range(0)) / 100.0;
    RtArray path{};
    int32_t n = 0;
    for (auto _ : state) {
        n = path_find(&bench_grid().costs, &path, weight, 0, 0, kSize - 1, kSize - 1);
        benchmark::DoNotOptimize(n);
    }
    if (n == 0) state.SkipWithError("no path on the benchmark grid");
    state.counters["path_cells"] = n;
    array_release_int(&path);
}
BENCHMARK(BM_PathFindCommand)->ArgName("weight%")->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

PlanRequest bench_request(int32_t hash_bits) {
    PlanRequest request{};
    request.goal_x = kSize - 1;
    request.goal_y = kSize - 1;
    request.diagonal_cost = 1;
    request.hash_bits = hash_bits;
    request.weight = 0.5f;
    request.width = kSize;
    request.height = kSize;
    request.costs = static_cast<const double*>(bench_grid().costs.data);
    return request;
}

// The grid load alone: cost conversion, node pool, open list and closed table.
void BM_PlannerLoad(benchmark::State& state) {
    const PlanRequest request = bench_request(8);
    AStarPlanner planner;
    for (auto _ : state) benchmark::DoNotOptimize(planner_load_grid(&planner, request));
}
BENCHMARK(BM_PlannerLoad)->Unit(benchmark::kMillisecond);

// Start, search and clear on a loaded planner.
void BM_PlannerSearch(benchmark::State& state) {
    const PlanRequest request = bench_request(static_cast<int32_t>(state.range(0)));
    AStarPlanner planner;
    if (!planner_load_grid(&planner, request)) {
        state.SkipWithError("grid refused");
        return;
    }
    int32_t expanded = 0;
    for (auto _ : state) {
        planner.start();
        planner.search();
        expanded = planner_closed_size(planner);
        benchmark::DoNotOptimize(planner.result);
        planner.clear();
    }
    state.counters["expanded"] = expanded;
}
BENCHMARK(BM_PlannerSearch)->ArgName("hash_bits")->Arg(8)->Arg(18)->Unit(benchmark::kMillisecond);

class PerSearchReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime() /
                                               benchmark::GetTimeUnitMultiplier(run.time_unit) *
                                               1e3;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_times() const {
        printf("\ntime per search on %d x %d (ms):\n", kSize, kSize);
        for (const auto& [name, ms] : times_) printf("  %-36s %10.3f\n", name.c_str(), ms);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerSearchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_times();
    benchmark::Shutdown();
    return 0;
}
