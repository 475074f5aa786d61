// Building 3D objects vertex by vertex and loading long fan models, each against a tenth of its
// size in the same run: the time per vertex should not grow with the size. The builder writes a
// line per vertex to standard output, so that goes to /dev/null and the report to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "gfx3d/gfx3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/object_build.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/memory_file_name.h"

namespace {

Veviveve3D* bench_engine() {
    static Veviveve3D* engine = engine3d_construct(::operator new(sizeof(Veviveve3D)), nullptr);
    return engine;
}

// A strip of n vertices along a wave, colours repeating every 16 vertices.
void BM_BuildObject(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Veviveve3D* engine = bench_engine();
    for (auto _ : state) {
        engine3d_begin_object(engine, 0, MESH_GROUP_STRIP);
        for (int32_t i = 0; i < n; ++i) {
            float x = float(i / 2), y = float(i % 2);
            engine3d_add_vertex(engine, x, y, float(i % 7) * 0.1f, x / 64.0f, y, 0x102030u * (i % 16));
        }
        engine3d_end_object(engine);
        benchmark::DoNotOptimize(engine3d_slot(engine, 0)->in_use);
    }
    state.counters["vertices"] = double(n);
    state.counters["per_vertex"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildObject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A text model of one fan of `corners` corners over three vertices (160 KB for 40,000).
std::string fan_text(int corners) {
    std::string text = "VXKA 1.0 0 1 255 0 0 " + std::to_string(corners);
    for (int k = 0; k < corners; ++k) text += " " + std::to_string(k % 3) + " 0";
    text += " 1 3 0 0 0 1 0 0 0 1 0";
    return text;
}

struct MemoryModel {
    MemoryBlock* block;
    char name[64];
    explicit MemoryModel(const std::string& bytes) {
        block = memory_block_create(int64_t(bytes.size()));
        std::memcpy(block->data, bytes.data(), bytes.size());
        memory_block_publish(block);
        memory_file_name_make(block, name, sizeof name);
    }
    ~MemoryModel() {
        memory_block_withdraw(block);
        memory_block_release(block);
    }
};

// Loading a slot from the fan model: reading, mesh_finish and the bounds.
void BM_LoadFanModel(benchmark::State& state) {
    const int corners = int(state.range(0));
    MemoryModel model(fan_text(corners));
    Veviveve3D* engine = bench_engine();
    for (auto _ : state) {
        if (engine3d_load_object(engine, model.name, 1) != 1) state.SkipWithError("not loaded");
    }
    state.counters["per_corner"] = benchmark::Counter(
        double(corners),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadFanModel)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// mesh_finish alone on the loaded fan.
void BM_FanMeshFinish(benchmark::State& state) {
    const int corners = int(state.range(0));
    MemoryModel model(fan_text(corners));
    Veviveve3D* engine = bench_engine();
    if (engine3d_load_object(engine, model.name, 2) != 1) {
        state.SkipWithError("not loaded");
        return;
    }
    MeshObjectX* mesh = &engine3d_slot(engine, 2)->meshes.data[0];
    for (auto _ : state) {
        mesh_finish(mesh);
        benchmark::DoNotOptimize(mesh->draw_buffer.count);
    }
    state.counters["per_corner"] = benchmark::Counter(
        double(corners),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FanMeshFinish)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The largest inputs the model allowances let through, each against a tenth of it: a text fan
// of 8,000 corners in 65 frames (2,079,675 of the 2,097,152 the allowance takes, 33 KB), 16,378
// frames without vertices (64 KB, read into a mesh as a set would keep it), and a set naming that
// file 64 times. peak_MiB: how far a load raised the peak resident memory, the most over the
// iterations (the first, before freed memory is reused, is the one that shows it).
std::string binary_empty_frames(int frames) {
    std::string b(24 + 4 * size_t(frames), '\0');
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    const double version = 2.0;
    uint64_t bits;
    std::memcpy(&bits, &version, 8);
    put(0, 13021975);
    put(4, uint32_t(bits));
    put(8, uint32_t(bits >> 32));
    put(12, uint32_t(frames));
    return b;
}

std::string fan_frames_text(int corners, int frames) {
    std::string text = "VXKA 1.0 0 1 255 0 0 " + std::to_string(corners);
    for (int k = 0; k < corners; ++k) text += " " + std::to_string(k % 3) + " 0";
    text += " " + std::to_string(frames);
    for (int f = 0; f < frames; ++f) text += " 3 0 0 0 1 0 0 0 1 0";
    return text;
}

void BM_LoadAtAllowance(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int tenth = state.range(1) == 10 ? 10 : 1;
    const std::string folder = platform_temp_folder() + "qx_model_bench/";
    fs_make_folder(folder.c_str());
    const std::string hollow = folder + "hollow" + std::to_string(tenth) + ".vxk";
    std::ofstream(hollow, std::ios::binary) << binary_empty_frames(16378 / tenth);
    const std::string set = folder + "set" + std::to_string(tenth);
    std::ofstream set_file(set);
    set_file << ";VXW\n[objects]\ncount=" << 64 / tenth << "\n";
    for (int k = 1; k <= 64 / tenth; ++k) set_file << k << "=hollow" << tenth << ".vxk\n";
    set_file.close();
    MemoryModel fan(fan_frames_text(8000, 65 / tenth));
    Veviveve3D* engine = bench_engine();
    if (!media_finder) media_finder = archive_finder_create();
    int64_t peak = 0;
    for (auto _ : state) {
        MeshObjectX mesh;
        peak_reset();
        const int64_t before = status_bytes("VmRSS:");
        bool ok = kind == 0   ? engine3d_load_object(engine, fan.name, 3) == 1
                  : kind == 1 ? vxk_read(&mesh, hollow.c_str())
                              : engine3d_load_object(engine, set.c_str(), 3) == 1;
        peak = std::max(peak, status_bytes("VmHWM:") - before);
        engine3d_load_object(engine, "", 3);
        if (!ok) state.SkipWithError("not loaded");
    }
    state.counters["peak_MiB"] = double(peak) / double(1 << 20);
}
BENCHMARK(BM_LoadAtAllowance)
    ->Args({0, 1})->Args({0, 10})->Args({1, 1})->Args({1, 10})->Args({2, 1})->Args({2, 10})
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            times_[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        struct Pair {
            const char *large, *small;
            double size_ratio;
            const char* what;
        } pairs[] = {
            {"BM_BuildObject/100000", "BM_BuildObject/10000", 10.0, "vertex"},
            {"BM_LoadFanModel/40000", "BM_LoadFanModel/4000", 10.0, "corner"},
            {"BM_FanMeshFinish/40000", "BM_FanMeshFinish/4000", 10.0, "corner"},
            {"BM_LoadAtAllowance/0/1", "BM_LoadAtAllowance/0/10", 65.0 / 6.0, "fan frame"},
            {"BM_LoadAtAllowance/1/1", "BM_LoadAtAllowance/1/10", 16378.0 / 1637.0, "frame"},
            {"BM_LoadAtAllowance/2/1", "BM_LoadAtAllowance/2/10", 64.0 * 16378 / (6.0 * 1637),
             "set frame"},
        };
        std::fprintf(stderr, "\ntime per %s, large / small (1 = linear):\n", "element");
        for (const Pair& p : pairs) {
            auto a = times_.find(p.large);
            auto b = times_.find(p.small);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::fprintf(stderr, "  %-24s %8.1f ms / %-22s %7.2f ms: per %s %5.2f\n", p.large,
                         a->second * 1e3, p.small, b->second * 1e3, p.what,
                         a->second / b->second / p.size_ratio);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
