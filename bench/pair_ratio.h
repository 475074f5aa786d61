// Console output as usual, plus a ratio line for each pair of benchmarks after the runs. Each
// benchmark's figure is the least CPU time per iteration over its repetitions: the machine is
// shared, and the least time is the one other work disturbed least.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Console output as usual, keeping each benchmark's least CPU time per iteration in seconds,
// by its name without the repetition count.
class LeastTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = without_repeats(run.benchmark_name());
            auto found = times_.find(name);
            if (found == times_.end() || seconds < found->second) times_[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The least time of the benchmark of that name, or 0 when it has not run.
    double least(const std::string& name) const {
        auto found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }

protected:
    // "/repeats:N" taken out of a name.
    static std::string without_repeats(const std::string& name) {
        std::string kept;
        size_t at = 0;
        while (at < name.size()) {
            size_t next = name.find('/', at + 1);
            if (next == std::string::npos) next = name.size();
            const std::string part = name.substr(at, next - at);
            if (part.rfind("/repeats:", 0) != 0) kept += part;
            at = next;
        }
        return kept;
    }

    std::map<std::string, double> times_;
};

class PairRatioReporter : public LeastTimeReporter {
public:
    // Each pair is (ours, peer), named by their benchmark names without arguments; benchmarks run
    // with arguments are paired argument by argument.
    explicit PairRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    // One line per pair and per argument both benchmarks ran with.
    void print_ratios() const {
        std::printf("\nratio (least CPU time, ours / peer):\n");
        for (const auto& pair : pairs_) {
            for (const auto& run : times_) {
                const size_t slash = run.first.find('/');
                if (run.first.substr(0, slash) != pair.first) continue;
                const std::string args = slash == std::string::npos ? "" : run.first.substr(slash);
                const double peer = least(pair.second + args);
                if (peer <= 0) continue;
                const std::string left = pair.first + args;
                const std::string right = pair.second + args;
                std::printf("  %-34s / %-34s %7.2f\n", left.c_str(), right.c_str(),
                            run.second / peer);
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// Runs the benchmarks with the reporter and prints the ratios.
inline int run_pair_benchmarks(int argc, char** argv,
                               std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairRatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
