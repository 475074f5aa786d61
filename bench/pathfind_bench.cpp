// Path search on 512 x 512 grids. On one with a quarter of the cells walls and costs 1 to 9:
// path_find_real_path whole (grid load, search, path copy) against a plain binary-heap A* of
// our own over the same grid at weights 0, 0.5 and 1, the two timed in turn in one benchmark,
// with their ratio and whether the path costs agree printed after the runs (each repetition of
// --benchmark_repetitions=N and their median), and the ratio of the two run apart; the first
// call of each in a process of its own against the other's; beside them the planner's search
// alone and with a fresh planner per search. On one with long barriers:
// the path_find command, the grid load alone, and the planner's search alone with the old
// fixed closed table of 8 bits beside the grid-sized one of 18.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "pathfind/path_commands.h"
#include "pathfind/planner.h"
#include "platform/process.h"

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

// A quarter of the cells walls, costs 1 to 9 elsewhere; start and goal in opposite corners.
struct QuarterWallGrid {
    RtArray costs{};
    QuarterWallGrid() {
        std::mt19937 rng(512);
        array_dim_float(&costs, kSize, kSize);
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                *array_element_float(&costs, x, y) = rng() % 4 == 0 ? 0.0 : 1.0 + rng() % 9;
            }
        }
        *array_element_float(&costs, 0, 0) = 1.0;
        *array_element_float(&costs, kSize - 1, kSize - 1) = 1.0;
    }
    ~QuarterWallGrid() { array_release_float(&costs); }
};

QuarterWallGrid& quarter_grid() {
    static QuarterWallGrid grid;
    return grid;
}

// The peer: textbook A* with a std::priority_queue, stale entries skipped when popped, over
// costs scaled into 1 .. 2 as the planner scales them, with float g and the key
// g + w * (h - g), ties going to the earlier entry.
struct HeapSearch {
    double cost = -1.0;         // g at the goal, -1 without a path
    int32_t cells = 0;          // on the path, start and goal included
    std::vector<float> scaled;  // the scaled costs, -1 for a wall
};

HeapSearch heap_astar(const RtArray& costs, float weight, int32_t sx, int32_t sy, int32_t gx,
                      int32_t gy) {
    const int32_t w = costs.d0, h = costs.d1, n = w * h;
    const double* c = static_cast<const double*>(costs.data);
    HeapSearch out;
    out.scaled.resize(n);
    float top = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float v = std::isfinite(c[i]) ? static_cast<float>(c[i]) : 0.0f;
        out.scaled[i] = v > 0.0f ? v : -1.0f;
        if (v > top) top = v;
    }
    for (float& v : out.scaled) {
        if (v > 0.0f) v = static_cast<float>(static_cast<double>(v) / top + 1.0);
    }

    struct Entry {
        float f;
        uint32_t seq;
        float g;
        int32_t cell;
        bool operator>(const Entry& o) const { return f > o.f || (f == o.f && seq > o.seq); }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    std::vector<float> g(n, std::numeric_limits<float>::infinity());
    std::vector<int32_t> parent(n, -1);
    const int32_t start = sx + w * sy, goal = gx + w * gy;
    uint32_t seq = 0;
    g[start] = 0.0f;
    open.push({0.0f, seq++, 0.0f, start});
    while (!open.empty()) {
        const Entry e = open.top();
        open.pop();
        if (e.g != g[e.cell]) continue;
        if (e.cell == goal) break;
        const int32_t x = e.cell % w, y = e.cell / w;
        const int32_t dx[4] = {0, 1, -1, 0}, dy[4] = {-1, 0, 0, 1};
        for (int k = 0; k < 4; ++k) {
            const int32_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            const int32_t m = nx + w * ny;
            if (out.scaled[m] < 0.0f) continue;
            const float ng = static_cast<float>(static_cast<double>(e.g) + out.scaled[m]);
            if (!(ng < g[m])) continue;
            g[m] = ng;
            parent[m] = e.cell;
            const double hd = std::abs(gx - nx) + std::abs(gy - ny);
            open.push({static_cast<float>(ng + weight * (hd - ng)), seq++, ng, m});
        }
    }
    if (parent[goal] < 0) return out;
    out.cost = g[goal];
    for (int32_t at = goal; at >= 0; at = parent[at]) ++out.cells;
    return out;
}

// g of a path given as cells [n][2], added up step by step as a search adds it.
double path_cost(RtArray* path, const std::vector<float>& scaled) {
    float g = 0.0f;
    for (int32_t k = 1; k < path->d0; ++k) {
        const auto x = static_cast<int32_t>(*array_element_float(path, k, 0));
        const auto y = static_cast<int32_t>(*array_element_float(path, k, 1));
        g = static_cast<float>(static_cast<double>(g) + scaled[x + kSize * y]);
    }
    return g;
}

// One weight's figures: the command and the heap A* timed in turn within each iteration, so
// that both see the same machine load, and their path costs.
struct RatioRun {
    double command_ms, heap_ms, command_cost, heap_cost;
};

void BM_RealPathAgainstHeapAStar(benchmark::State& state) {
    const double weight = static_cast<double>(state.range(0)) / 100.0;
    using Clock = std::chrono::steady_clock;
    Clock::duration command{}, heap{};
    RtArray path{};
    HeapSearch peer;
    int64_t runs = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        path_find_real_path(&quarter_grid().costs, &path, weight, 0, 0, kSize - 1, kSize - 1);
        const Clock::time_point t1 = Clock::now();
        peer = heap_astar(quarter_grid().costs, static_cast<float>(weight), 0, 0, kSize - 1,
                          kSize - 1);
        const Clock::time_point t2 = Clock::now();
        command += t1 - t0;
        heap += t2 - t1;
        ++runs;
    }
    if (path.d0 == 0 || peer.cells == 0) {
        state.SkipWithError("no path on the benchmark grid");
    } else {
        const double ms = 1e3 / static_cast<double>(runs);
        state.counters["command_ms"] = std::chrono::duration<double>(command).count() * ms;
        state.counters["heap_ms"] = std::chrono::duration<double>(heap).count() * ms;
        state.counters["ratio"] = state.counters["command_ms"] / state.counters["heap_ms"];
        state.counters["cost"] = path_cost(&path, peer.scaled);
        state.counters["heap_cost"] = peer.cost;
    }
    array_release_float(&path);
}
BENCHMARK(BM_RealPathAgainstHeapAStar)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

// The two again, each in a benchmark of its own.
void BM_RealPathCommand(benchmark::State& state) {
    const double weight = static_cast<double>(state.range(0)) / 100.0;
    RtArray path{};
    for (auto _ : state) {
        path_find_real_path(&quarter_grid().costs, &path, weight, 0, 0, kSize - 1, kSize - 1);
    }
    array_release_float(&path);
}
BENCHMARK(BM_RealPathCommand)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

void BM_HeapAStar(benchmark::State& state) {
    const float weight = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            heap_astar(quarter_grid().costs, weight, 0, 0, kSize - 1, kSize - 1).cost);
    }
}
BENCHMARK(BM_HeapAStar)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

PlanRequest bench_request(const RtArray& costs, int32_t hash_bits, float weight) {
    PlanRequest request{};
    request.goal_x = kSize - 1;
    request.goal_y = kSize - 1;
    request.diagonal_cost = 1;
    request.hash_bits = hash_bits;
    request.weight = weight;
    request.width = kSize;
    request.height = kSize;
    request.costs = static_cast<const double*>(costs.data);
    return request;
}

// What the command costs without the planner it keeps between calls: a fresh planner per
// search, its memory allocated and faulted in each time (as for grids beyond the kept size).
void BM_QuarterFreshPlanner(benchmark::State& state) {
    const PlanRequest request =
        bench_request(quarter_grid().costs, 18, static_cast<float>(state.range(0)) / 100.0f);
    for (auto _ : state) {
        AStarPlanner planner;
        planner_load_grid(&planner, request);
        planner.start();
        planner.search();
        benchmark::DoNotOptimize(planner.result);
    }
}
BENCHMARK(BM_QuarterFreshPlanner)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

// The planner's search alone on the quarter-wall grid, loaded once.
void BM_QuarterPlannerSearch(benchmark::State& state) {
    const PlanRequest request =
        bench_request(quarter_grid().costs, 18, static_cast<float>(state.range(0)) / 100.0f);
    AStarPlanner planner;
    planner_load_grid(&planner, request);
    for (auto _ : state) {
        planner.start();
        planner.search();
        benchmark::DoNotOptimize(planner.result);
        planner.clear();
    }
}
BENCHMARK(BM_QuarterPlannerSearch)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond);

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

// The grid load alone: cost conversion, node pool, open list and closed table.
void BM_PlannerLoad(benchmark::State& state) {
    const PlanRequest request = bench_request(bench_grid().costs, 8, 0.5f);
    AStarPlanner planner;
    for (auto _ : state) benchmark::DoNotOptimize(planner_load_grid(&planner, request));
}
BENCHMARK(BM_PlannerLoad)->Unit(benchmark::kMillisecond);

// Start, search and clear on a loaded planner.
void BM_PlannerSearch(benchmark::State& state) {
    const PlanRequest request =
        bench_request(bench_grid().costs, static_cast<int32_t>(state.range(0)), 0.5f);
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

// The first call in a process: a child started for the purpose builds the quarter-wall grid,
// then makes one call, of the command or of the heap A*, and prints the processor time it took
// (user and system, so the page faults of fresh memory count). Nothing else has run in it:
// neither the planner nor the peer has memory to reuse.
constexpr const char* kFirstCallFlag = "--first-call";

int first_call_child(const char* who, const char* percent) {
    const double weight = std::atoi(percent) / 100.0;
    const RtArray& costs = quarter_grid().costs;
    RtArray path{};
    const std::clock_t t0 = std::clock();
    bool found = false;
    if (std::strcmp(who, "command") == 0) {
        found = path_find_real_path(const_cast<RtArray*>(&costs), &path, weight, 0, 0, kSize - 1,
                                    kSize - 1) > 0;
    } else {
        found = heap_astar(costs, static_cast<float>(weight), 0, 0, kSize - 1, kSize - 1).cells > 0;
    }
    const std::clock_t t1 = std::clock();
    array_release_float(&path);
    if (!found) return 1;
    std::printf("%.6f\n", 1e3 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC);
    return 0;
}

// Milliseconds one child reported for its first call, or a negative number when it failed.
double first_call_ms(const char* who, int percent) {
    std::FILE* out = std::tmpfile();
    if (!out) return -1.0;
    ProcessStreams streams;
    streams.output = fileno(out);
    int64_t child = 0;
    uint32_t status = 1;
    const std::vector<std::string> arguments = {"/proc/self/exe", kFirstCallFlag, who,
                                                std::to_string(percent)};
    double ms = -1.0;
    if (platform_process_spawn(arguments, &child, streams) &&
        platform_process_wait(child, &status) && status == 0) {
        std::rewind(out);
        if (std::fscanf(out, "%lf", &ms) != 1) ms = -1.0;
    }
    std::fclose(out);
    return ms;
}

// path_find_real_path's first call against the heap A*'s first call, each in a fresh child,
// the two started in turn (which goes first alternates) so that both see the same load. The
// figures are the least of each over the iterations.
void BM_FirstCallAgainstHeapAStar(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    double command = std::numeric_limits<double>::infinity();
    double heap = command;
    int64_t runs = 0;
    for (auto _ : state) {
        double ms[2];
        const bool command_first = runs % 2 == 0;
        ms[command_first ? 0 : 1] = first_call_ms("command", percent);
        ms[command_first ? 1 : 0] = first_call_ms("heap", percent);
        const double command_ms = command_first ? ms[0] : ms[1];
        const double heap_ms = command_first ? ms[1] : ms[0];
        if (command_ms < 0 || heap_ms < 0) {
            state.SkipWithError("a first-call child failed");
            return;
        }
        command = std::min(command, command_ms);
        heap = std::min(heap, heap_ms);
        ++runs;
    }
    state.counters["first_ms"] = command;
    state.counters["heap_first_ms"] = heap;
    state.counters["first_ratio"] = command / heap;
}
BENCHMARK(BM_FirstCallAgainstHeapAStar)->ArgName("weight%")->Arg(0)->Arg(50)->Arg(100)
    ->Iterations(15)->Unit(benchmark::kMillisecond);

// The weight in percent of a run named ".../weight%:50/...".
int weight_percent(const std::string& name) {
    const size_t at = name.find("weight%:");
    return at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 8);
}

class PerSearchReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime() /
                                           benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            const auto first = run.counters.find("first_ratio");
            if (first != run.counters.end()) {
                first_calls_[weight_percent(run.run_name.str())].push_back(
                    {run.counters.at("first_ms"), run.counters.at("heap_first_ms")});
            }
            const auto ratio = run.counters.find("ratio");
            if (ratio == run.counters.end()) continue;
            ratio_runs_[weight_percent(run.run_name.str())].push_back({run.counters.at("command_ms"),
                                            run.counters.at("heap_ms"), run.counters.at("cost"),
                                            run.counters.at("heap_cost")});
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_times() const {
        printf("\ntime per search on %d x %d (ms):\n", kSize, kSize);
        for (const auto& [name, ms] : times_) printf("  %-36s %10.3f\n", name.c_str(), ms);
    }
    // Every run of the command against the heap A*, and per weight the median ratio.
    void print_ratios() const {
        printf("\npath_find_real_path against the heap A* (quarter walls, %d x %d):\n", kSize,
               kSize);
        for (const auto& [percent, runs] : ratio_runs_) {
            std::vector<double> ratios;
            for (const RatioRun& r : runs) {
                ratios.push_back(r.command_ms / r.heap_ms);
                printf("  weight %.1f: ratio %.2f (%.3f ms / %.3f ms), path costs %.4f and %.4f"
                       " %s\n",
                       percent / 100.0, ratios.back(), r.command_ms, r.heap_ms, r.command_cost,
                       r.heap_cost, r.command_cost == r.heap_cost ? "agree" : "DIFFER");
            }
            std::sort(ratios.begin(), ratios.end());
            if (ratios.size() > 1) {
                printf("  weight %.1f: median ratio %.2f of %zu runs\n", percent / 100.0,
                       ratios[ratios.size() / 2], ratios.size());
            }
            const std::string arg = "/weight%:" + std::to_string(percent);
            const auto command = times_.find("BM_RealPathCommand" + arg);
            const auto heap = times_.find("BM_HeapAStar" + arg);
            if (command != times_.end() && heap != times_.end()) {
                printf("  weight %.1f: ratio %.2f run apart (%.3f ms / %.3f ms)\n",
                       percent / 100.0, command->second / heap->second, command->second,
                       heap->second);
            }
        }
    }

    // Per weight and repetition, the least first call of each in fresh processes.
    void print_first_calls() const {
        if (first_calls_.empty()) return;
        printf("\nfirst call in a process, path_find_real_path against the heap A* (least"
               " processor time):\n");
        for (const auto& [percent, runs] : first_calls_) {
            for (const auto& [command_ms, heap_ms] : runs) {
                printf("  weight %.1f: first-call ratio %.2f (%.3f ms / %.3f ms)\n",
                       percent / 100.0, command_ms / heap_ms, command_ms, heap_ms);
            }
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<int, std::vector<std::pair<double, double>>> first_calls_;  // by weight in percent
    std::map<int, std::vector<RatioRun>> ratio_runs_;  // by weight in percent
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kFirstCallFlag) == 0) {
        return first_call_child(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerSearchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_times();
    reporter.print_ratios();
    reporter.print_first_calls();
    benchmark::Shutdown();
    return 0;
}
