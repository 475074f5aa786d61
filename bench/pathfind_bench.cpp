// Path search on two 512 x 512 grids, one with long barriers and one with a quarter of the cells
// walls: path_find_real_path whole (grid load, search, path copy) against a plain binary-heap A*
// of the same neighbours, costs, heuristic and tie rule, at weights 0, 0.5 and 1. Both are timed
// in turn within each iteration and their paths compared cell by cell; then the first call of
// each in a process of its own, with and without transparent huge pages. Beside them the
// planner's grid load and search alone.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>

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
#include <tuple>
#include <vector>

#include "pathfind/path_commands.h"
#include "pathfind/planner.h"
#include "platform/process.h"

namespace {

constexpr int32_t kSize = 512;

// Walls on a fifth of the cells, costs 1 to 9 elsewhere, and every 64th row and column a
// barrier with a few gaps, so the search must find its way around.
RtArray barrier_costs() {
    std::mt19937 rng(2024);
    RtArray costs{};
    array_dim_float(&costs, kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            double c = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 9;
            if ((x % 64 == 32 || y % 64 == 32) && rng() % 16 != 0) c = 0.0;
            *array_element_float(&costs, x, y) = c;
        }
    }
    return costs;
}

// A quarter of the cells walls, costs 1 to 9 elsewhere.
RtArray quarter_wall_costs() {
    std::mt19937 rng(512);
    RtArray costs{};
    array_dim_float(&costs, kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            *array_element_float(&costs, x, y) = rng() % 4 == 0 ? 0.0 : 1.0 + rng() % 9;
        }
    }
    return costs;
}

const char* const kGridNames[2] = {"barriers", "quarter walls"};

// Grid 0 or 1, built on first use; start and goal in opposite corners, both open.
const RtArray& bench_costs(int grid) {
    static RtArray grids[2];
    RtArray& costs = grids[grid];
    if (!costs.data) {
        costs = grid == 0 ? barrier_costs() : quarter_wall_costs();
        *array_element_float(&costs, 0, 0) = 1.0;
        *array_element_float(&costs, kSize - 1, kSize - 1) = 1.0;
    }
    return costs;
}

// The peer: A* over a binary heap of (key, g, cell) entries, with flat g, parent and closed
// arrays, as the command defines the search. Costs are scaled into (1, 2] by the largest; g
// adds in double and rounds to float; the key is g + w * (h - g) with h the Manhattan distance;
// among equal keys the earlier entry goes first, and a cell whose g improves (closed or not)
// enters again with a new entry, leaving the old one to be skipped.
struct PeerPath {
    float cost = -1.0f;
    std::vector<int32_t> cells;  // x + width * y, goal first
};

PeerPath heap_astar(const RtArray& grid, float weight, int32_t sx, int32_t sy, int32_t gx,
                    int32_t gy) {
    const int32_t w = grid.d0, h = grid.d1;
    const size_t n = static_cast<size_t>(w) * h;
    const double* costs = static_cast<const double*>(grid.data);
    std::vector<float> step(n);
    float top = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float c = static_cast<float>(costs[i]);
        step[i] = c > 0.0f ? c : -1.0f;
        top = std::max(top, c);
    }
    for (float& c : step) {
        if (c > 0.0f) c = static_cast<float>(static_cast<double>(c) / top + 1.0);
    }

    struct Entry {
        uint64_t key;  // bits of f (never negative, so they order as it does), then arrival
        float g;
        int32_t cell;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.key > b.key; }
    };
    std::vector<Entry> storage;
    storage.reserve(1024);
    std::priority_queue<Entry, std::vector<Entry>, Later> open(Later{}, std::move(storage));
    std::vector<float> g(n, std::numeric_limits<float>::infinity());
    std::vector<int32_t> parent(n, -1);
    std::vector<uint8_t> closed(n, 0);
    const double wd = weight;
    uint32_t arrivals = 0;
    const int32_t start = sx + w * sy, goal = gx + w * gy;
    g[start] = 0.0f;
    open.push({arrivals++, 0.0f, start});
    bool found = false;
    while (!open.empty()) {
        const Entry e = open.top();
        open.pop();
        if (closed[e.cell] || e.g != g[e.cell]) continue;
        if (e.cell == goal) {
            found = true;
            break;
        }
        closed[e.cell] = 1;
        const int32_t x = e.cell % w, y = e.cell / w;
        const auto visit = [&](int32_t nx, int32_t ny, int32_t m) {
            if (step[m] < 0.0f) return;
            const float ng = static_cast<float>(static_cast<double>(e.g) + step[m]);
            if (!(ng < g[m])) return;
            g[m] = ng;
            parent[m] = e.cell;
            closed[m] = 0;
            const double hd = std::abs(gx - nx) + std::abs(gy - ny);
            const float f = static_cast<float>(ng + wd * (hd - ng));
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            open.push({(static_cast<uint64_t>(bits) << 32) | arrivals++, ng, m});
        };
        if (y > 0) visit(x, y - 1, e.cell - w);
        if (x + 1 < w) visit(x + 1, y, e.cell + 1);
        if (x > 0) visit(x - 1, y, e.cell - 1);
        if (y + 1 < h) visit(x, y + 1, e.cell + w);
    }
    PeerPath out;
    if (!found) return out;
    out.cost = g[goal];
    for (int32_t at = goal; at >= 0; at = parent[at]) out.cells.push_back(at);
    return out;
}

// Whether the command's path [n][2] is the peer's, cell for cell.
bool same_path(RtArray* path, const PeerPath& peer) {
    const auto n = static_cast<size_t>(path->d0);
    if (n != peer.cells.size()) return false;
    for (size_t k = 0; k < n; ++k) {
        const auto x = static_cast<int32_t>(*array_element_float(path, static_cast<int32_t>(k), 0));
        const auto y = static_cast<int32_t>(*array_element_float(path, static_cast<int32_t>(k), 1));
        if (x + kSize * y != peer.cells[n - 1 - k]) return false;
    }
    return true;
}

int32_t command(const RtArray& costs, RtArray* path, double weight) {
    return path_find_real_path(const_cast<RtArray*>(&costs), path, weight, 0, 0, kSize - 1,
                               kSize - 1);
}

// One repetition of the command against the peer on one grid and weight: both timed in turn
// within each iteration, so that both see the same machine load.
struct RatioRun {
    double command_ms, heap_ms;
    bool same;
    float cost;
};

void BM_CommandAgainstHeapAStar(benchmark::State& state) {
    const RtArray& costs = bench_costs(static_cast<int>(state.range(0)));
    const double weight = static_cast<double>(state.range(1)) / 100.0;
    using Clock = std::chrono::steady_clock;
    Clock::duration command_time{}, heap_time{};
    RtArray path{};
    PeerPath peer;
    int64_t runs = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        command(costs, &path, weight);
        const Clock::time_point t1 = Clock::now();
        peer = heap_astar(costs, static_cast<float>(weight), 0, 0, kSize - 1, kSize - 1);
        const Clock::time_point t2 = Clock::now();
        command_time += t1 - t0;
        heap_time += t2 - t1;
        ++runs;
    }
    if (path.d0 == 0 || peer.cells.empty()) {
        state.SkipWithError("no path on the benchmark grid");
    } else {
        const double ms = 1e3 / static_cast<double>(runs);
        state.counters["command_ms"] = std::chrono::duration<double>(command_time).count() * ms;
        state.counters["heap_ms"] = std::chrono::duration<double>(heap_time).count() * ms;
        state.counters["ratio"] = state.counters["command_ms"] / state.counters["heap_ms"];
        state.counters["same_path"] = same_path(&path, peer) ? 1 : 0;
        state.counters["cost"] = peer.cost;
    }
    array_release_float(&path);
}
BENCHMARK(BM_CommandAgainstHeapAStar)->ArgNames({"grid", "weight%"})
    ->ArgsProduct({{0, 1}, {0, 50, 100}})->Unit(benchmark::kMillisecond);

PlanRequest bench_request(const RtArray& costs, float weight) {
    PlanRequest request{};
    request.goal_x = kSize - 1;
    request.goal_y = kSize - 1;
    request.diagonal_cost = 1;
    request.hash_bits = 8;
    request.weight = weight;
    request.width = kSize;
    request.height = kSize;
    request.costs = static_cast<const double*>(costs.data);
    return request;
}

// The grid load alone: cost conversion and the search's storage.
void BM_PlannerLoad(benchmark::State& state) {
    const PlanRequest request = bench_request(bench_costs(static_cast<int>(state.range(0))), 0.5f);
    AStarPlanner planner;
    for (auto _ : state) benchmark::DoNotOptimize(planner_load_grid(&planner, request));
}
BENCHMARK(BM_PlannerLoad)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Start, search and clear on a loaded planner.
void BM_PlannerSearch(benchmark::State& state) {
    const PlanRequest request =
        bench_request(bench_costs(static_cast<int>(state.range(0))),
                      static_cast<float>(state.range(1)) / 100.0f);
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
BENCHMARK(BM_PlannerSearch)->ArgNames({"grid", "weight%"})
    ->ArgsProduct({{0, 1}, {0, 50, 100}})->Unit(benchmark::kMillisecond);

// The first call in a process: a child started for the purpose builds the grid, turns
// transparent huge pages off for itself when asked, then makes one call, of the command or of
// the heap A*, and prints the processor time it took (user and system, so the page faults of
// fresh memory count) and the page faults. Neither has memory to reuse.
constexpr const char* kFirstCallFlag = "--first-call";

int first_call_child(const char* who, int grid, int percent, bool huge_pages) {
    if (!huge_pages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) return 1;
    const double weight = percent / 100.0;
    const RtArray& costs = bench_costs(grid);
    RtArray path{};
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const std::clock_t t0 = std::clock();
    bool found = false;
    if (std::strcmp(who, "command") == 0) {
        found = command(costs, &path, weight) > 0;
    } else {
        found = !heap_astar(costs, static_cast<float>(weight), 0, 0, kSize - 1, kSize - 1)
                     .cells.empty();
    }
    const std::clock_t t1 = std::clock();
    getrusage(RUSAGE_SELF, &after);
    array_release_float(&path);
    if (!found) return 1;
    std::printf("%.6f %ld\n", 1e3 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC,
                after.ru_minflt - before.ru_minflt);
    return 0;
}

struct FirstCall {
    double ms = -1.0;  // negative when the child failed
    long faults = 0;
};

FirstCall first_call(const char* who, int grid, int percent, bool huge_pages) {
    FirstCall call;
    std::FILE* out = std::tmpfile();
    if (!out) return call;
    ProcessStreams streams;
    streams.output = fileno(out);
    int64_t child = 0;
    uint32_t status = 1;
    const std::vector<std::string> arguments = {"/proc/self/exe", kFirstCallFlag, who,
                                                std::to_string(grid), std::to_string(percent),
                                                huge_pages ? "huge" : "small"};
    if (platform_process_spawn(arguments, &child, streams) &&
        platform_process_wait(child, &status) && status == 0) {
        std::rewind(out);
        if (std::fscanf(out, "%lf %ld", &call.ms, &call.faults) != 2) call.ms = -1.0;
    }
    std::fclose(out);
    return call;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The command's first call against the heap A*'s, each in a fresh child, the two started in
// turn (which goes first alternates) so that both see the same load: the medians of each and
// of the pairs' ratios over the iterations.
void BM_FirstCallAgainstHeapAStar(benchmark::State& state) {
    const int grid = static_cast<int>(state.range(0));
    const int percent = static_cast<int>(state.range(1));
    const bool huge_pages = state.range(2) != 0;
    std::vector<double> command_ms, heap_ms, ratios;
    FirstCall command_call, heap_call;
    for (auto _ : state) {
        const bool command_first = command_ms.size() % 2 == 0;
        if (command_first) command_call = first_call("command", grid, percent, huge_pages);
        heap_call = first_call("heap", grid, percent, huge_pages);
        if (!command_first) command_call = first_call("command", grid, percent, huge_pages);
        if (command_call.ms < 0 || heap_call.ms < 0) {
            state.SkipWithError("a first-call child failed");
            return;
        }
        command_ms.push_back(command_call.ms);
        heap_ms.push_back(heap_call.ms);
        ratios.push_back(command_call.ms / heap_call.ms);
    }
    state.counters["first_ms"] = median(command_ms);
    state.counters["heap_first_ms"] = median(heap_ms);
    state.counters["first_ratio"] = median(ratios);
    state.counters["faults"] = static_cast<double>(command_call.faults);
    state.counters["heap_faults"] = static_cast<double>(heap_call.faults);
}
BENCHMARK(BM_FirstCallAgainstHeapAStar)->ArgNames({"grid", "weight%", "huge"})
    ->ArgsProduct({{0, 1}, {0, 50, 100}, {1, 0}})->Iterations(11)
    ->Unit(benchmark::kMillisecond);

// The run's arguments, from a name such as ".../grid:1/weight%:50/huge:0".
int argument(const std::string& name, const char* what) {
    const std::string key = std::string("/") + what + ":";
    const size_t at = name.find(key);
    return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + key.size());
}

class PathReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const auto at = std::make_tuple(argument(name, "grid"), argument(name, "weight%"),
                                            argument(name, "huge"));
            if (run.counters.count("ratio")) {
                repeated_[at].push_back({run.counters.at("command_ms"),
                                         run.counters.at("heap_ms"),
                                         run.counters.at("same_path") != 0,
                                         static_cast<float>(run.counters.at("cost"))});
            }
            if (run.counters.count("first_ratio")) first_[at].push_back(run.counters);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Per grid and weight, every repetition and the median ratio.
    void print() const {
        std::printf("\npath_find_real_path against the heap A* on %d x %d, repeated calls:\n",
                    kSize, kSize);
        for (const auto& [at, runs] : repeated_) {
            const auto& [grid, percent, huge] = at;
            std::vector<double> ratios;
            for (const RatioRun& r : runs) {
                ratios.push_back(r.command_ms / r.heap_ms);
                std::printf("  %-13s weight %.1f: ratio %.2f (%.3f ms / %.3f ms), cost %.4f,"
                            " paths %s\n",
                            kGridNames[grid], percent / 100.0, ratios.back(), r.command_ms,
                            r.heap_ms, static_cast<double>(r.cost),
                            r.same ? "the same" : "DIFFER");
            }
            std::printf("  %-13s weight %.1f: median ratio %.2f of %zu\n", kGridNames[grid],
                        percent / 100.0, median(ratios), ratios.size());
        }
        if (first_.empty()) return;
        std::printf("\nfirst call in a fresh process, command against the heap A* (median"
                    " processor time, median of the pairs' ratios, page faults):\n");
        for (const auto& [at, runs] : first_) {
            const auto& [grid, percent, huge] = at;
            for (const benchmark::UserCounters& c : runs) {
                std::printf("  %-13s weight %.1f, huge pages %-3s: first-call ratio %.2f"
                            " (%.3f ms / %.3f ms), faults %.0f / %.0f\n",
                            kGridNames[grid], percent / 100.0, huge ? "on" : "off",
                            c.at("first_ratio").value, c.at("first_ms").value,
                            c.at("heap_first_ms").value, c.at("faults").value,
                            c.at("heap_faults").value);
            }
        }
    }

private:
    using Key = std::tuple<int, int, int>;
    std::map<Key, std::vector<RatioRun>> repeated_;
    std::map<Key, std::vector<benchmark::UserCounters>> first_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], kFirstCallFlag) == 0) {
        return first_call_child(argv[2], std::atoi(argv[3]) != 0 ? 1 : 0, std::atoi(argv[4]),
                                std::strcmp(argv[5], "huge") == 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PathReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
