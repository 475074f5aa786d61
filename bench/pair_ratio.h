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
    // Each pair is (ours, peer), named by their benchmark names without arguments; benchmarks run
    // with arguments are paired argument by argument.
    explicit PairRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            const std::string base = name.substr(0, slash);
            const std::string args = slash == std::string::npos ? "" : arguments(name.substr(slash));
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& least = times_[base];
            auto found = least.find(args);
            if (found == least.end() || seconds < found->second) least[args] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per pair and per argument both benchmarks ran with.
    void print_ratios() const {
        std::printf("\nratio (least CPU time, ours / peer):\n");
        for (const auto& pair : pairs_) {
            auto ours = times_.find(pair.first);
            auto peer = times_.find(pair.second);
            if (ours == times_.end() || peer == times_.end()) continue;
            for (const auto& run : ours->second) {
                auto other = peer->second.find(run.first);
                if (other == peer->second.end() || other->second <= 0) continue;
                const std::string left = pair.first + run.first;
                const std::string right = pair.second + run.first;
                std::printf("  %-34s / %-34s %7.2f\n", left.c_str(), right.c_str(),
                            run.second / other->second);
            }
        }
    }

private:
    // The argument part of a name ("/65536"), without the repetition count.
    static std::string arguments(const std::string& rest) {
        std::string kept;
        size_t at = 0;
        while (at < rest.size()) {
            size_t next = rest.find('/', at + 1);
            if (next == std::string::npos) next = rest.size();
            const std::string part = rest.substr(at, next - at);
            if (part.rfind("/repeats:", 0) != 0) kept += part;
            at = next;
        }
        return kept;
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, std::map<std::string, double>> times_;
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
