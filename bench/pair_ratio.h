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

class PairRatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair is (ours, peer), named by their benchmark names without arguments.
    explicit PairRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto found = times_.find(name);
            if (found == times_.end() || seconds < found->second) times_[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nratio (least CPU time, ours / peer):\n");
        for (const auto& pair : pairs_) {
            auto ours = times_.find(pair.first);
            auto peer = times_.find(pair.second);
            if (ours == times_.end() || peer == times_.end() || peer->second <= 0) continue;
            std::printf("  %-26s / %-26s %7.2f\n", pair.first.c_str(), pair.second.c_str(),
                        ours->second / peer->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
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
