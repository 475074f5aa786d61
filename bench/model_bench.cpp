// Building 3D objects vertex by vertex and loading long fan models, each against a tenth of its
// size in the same run: the time per vertex should not grow with the size. Models crafted
// against the palette's and the welding's key index and the shadow adjacency, each against its
// honest twin: a crafted model should cost what an honest one does. The builder writes a line
// per vertex to standard output, so that goes to /dev/null and the report to standard error.
// The model set at every allowance uploads textures, so it needs a display:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a ./build/bench/bench_model_bench
// With --sets [ROUNDS], honest sets at each allowance are instead loaded ROUNDS times each (10
// when not given), and every load must load every entry the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_window.h"
#include "bench/pair_ratio.h"
#include "bench/peak_memory.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "gfx3d/corner_weld.h"
#include "gfx3d/gfx3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/model_set.h"
#include "gfx3d/object_build.h"
#include "gfx3d/shadow_volume.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/memory_file_name.h"
#include "tests/support/crowded_corners.h"
#include "tests/support/crowded_keys.h"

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

// The peer: the same strip built with std::vector and welded by position with
// std::unordered_map, doing the builder's work in the plainest way: the line per vertex, the
// palette, normals summed over welded positions, the triangle list, the draw buffer and the
// bounding sphere.
void BM_BuildObjectPeer(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    struct Sums {
        float normal[3];
    };
    for (auto _ : state) {
        std::vector<MeshVertex> stream;
        stream.push_back(mesh_marker_vertex(MESH_MARKER_STRIP));
        MeshVertex s{};
        s.normal[2] = 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            float x = float(i / 2), y = float(i % 2);
            s.pos[0] = x;
            s.pos[1] = y;
            s.pos[2] = float(i % 7) * 0.1f;
            s.tex_u = x / 64.0f;
            s.tex_v = -y;
            s.colour = 0x102030u * (i % 16);
            mesh_colour_to_rgba(s.colour, s.rgba);
            stream.push_back(s);
            std::printf("%d %d\n", 0, int(stream.size()));
        }
        std::unordered_map<uint32_t, int32_t> palette_index;
        std::vector<uint32_t> palette;
        for (MeshVertex& v : stream) {
            auto found = palette_index.emplace(v.colour, int32_t(palette.size()));
            if (found.second) palette.push_back(v.colour);
            v.palette_index = uint8_t(found.first->second);
        }
        std::unordered_map<uint32_t, int32_t> welded;
        std::vector<Sums> sums;
        std::vector<int32_t> record(stream.size(), 0);
        int32_t window[3] = {0, 0, 0};
        const float* at[3] = {nullptr, nullptr, nullptr};
        int32_t j = 0, p = 0;
        for (size_t k = 1; k < stream.size(); ++k) {
            auto found = welded.emplace(weld_key(stream[k].pos), int32_t(sums.size()));
            if (found.second) sums.push_back(Sums{{0, 0, 0}});
            record[k] = found.first->second;
            window[j] = record[k];
            at[j] = stream[k].pos;
            if (++j < 3) continue;
            p ^= 1;
            j = 2;
            float a[3], b[3], f[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = at[2][c] - at[0][c];
                b[c] = at[1][c] - at[0][c];
            }
            f[0] = a[1] * b[2] - a[2] * b[1];
            f[1] = a[2] * b[0] - a[0] * b[2];
            f[2] = a[0] * b[1] - a[1] * b[0];
            const float sign = p == 0 ? -1.0f : 1.0f;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) sums[size_t(window[r])].normal[c] += sign * f[c];
            }
            window[0] = window[1];
            window[1] = window[2];
            at[0] = at[1];
            at[1] = at[2];
        }
        for (size_t k = 1; k < stream.size(); ++k) {
            float* sum = sums[size_t(record[k])].normal;
            const float sq = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
            if (sq > 1e-7f) {
                const float len = std::sqrt(sq);
                for (int c = 0; c < 3; ++c) sum[c] /= len;
            }
            std::memcpy(stream[k].normal, sum, sizeof stream[k].normal);
        }
        std::vector<MeshVertex> triangles;
        const MeshVertex* w[3] = {nullptr, nullptr, nullptr};
        j = 0;
        p = 0;
        for (size_t k = 1; k < stream.size(); ++k) {
            w[j++] = &stream[k];
            if (j < 3) continue;
            for (int c = 0; c < 3; ++c) triangles.push_back(*w[c]);
            j = 2;
            if (p == 0) {
                w[0] = w[2];
            } else {
                w[1] = w[2];
            }
            p = 1 - p;
        }
        std::vector<MeshVertex> draw(triangles);
        double centre[3] = {0, 0, 0};
        for (const MeshVertex& v : triangles) {
            for (int c = 0; c < 3; ++c) centre[c] += v.pos[c];
        }
        float largest = 0.0f;
        for (const MeshVertex& v : triangles) {
            float sq = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float d = v.pos[c] - float(centre[c] / double(triangles.size()));
                sq += d * d;
            }
            largest = std::max(largest, sq);
        }
        benchmark::DoNotOptimize(largest);
        benchmark::DoNotOptimize(draw.data());
    }
}
BENCHMARK(BM_BuildObjectPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// Loading a slot from the fan model: reading, mesh_finish and the bounds. With a second
// argument of 0 the slot is emptied (untimed) before each load; with 1 each load goes into the
// slot the last one filled, as a program that loads a model again does.
void BM_LoadFanModel(benchmark::State& state) {
    const int corners = int(state.range(0));
    const bool used_slot = state.range(1) == 1;
    MemoryModel model(fan_text(corners));
    Veviveve3D* engine = bench_engine();
    engine3d_load_object(engine, model.name, 1);
    for (auto _ : state) {
        if (!used_slot) {
            state.PauseTiming();
            engine3d_load_object(engine, "", 1);
            state.ResumeTiming();
        }
        if (engine3d_load_object(engine, model.name, 1) != 1) state.SkipWithError("not loaded");
    }
    state.counters["per_corner"] = benchmark::Counter(
        double(corners),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadFanModel)
    ->Args({4000, 1})->Args({40000, 1})->Args({4000, 0})
    ->Unit(benchmark::kMillisecond);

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
// file 64 times. Only the load is timed. peak_MiB: how far a load raised the peak resident
// memory, the most over the iterations (the first, before freed memory is reused, is the one
// that shows it).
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

std::string own_folder();

void BM_LoadAtAllowance(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int tenth = state.range(1) == 10 ? 10 : 1;
    const std::string folder = own_folder();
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
    MeshObjectX mesh;
    for (auto _ : state) {
        state.PauseTiming();
        mesh_clear(&mesh, true);
        engine3d_load_object(engine, "", 3);
        peak_reset();
        const int64_t before = status_bytes("VmRSS:");
        state.ResumeTiming();
        bool ok = kind == 0   ? engine3d_load_object(engine, fan.name, 3) == 1
                  : kind == 1 ? vxk_read(&mesh, hollow.c_str())
                              : engine3d_load_object(engine, set.c_str(), 3) == 1;
        state.PauseTiming();
        peak = std::max(peak, status_bytes("VmHWM:") - before);
        if (!ok) state.SkipWithError("not loaded");
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = double(peak) / double(1 << 20);
}
BENCHMARK(BM_LoadAtAllowance)
    ->Args({0, 1})->Args({0, 10})->Args({1, 1})->Args({1, 10})->Args({2, 1})->Args({2, 10})
    ->Unit(benchmark::kMillisecond);

// ---- crafted models against their honest twins ----

// Keys crafted by the index's own rule (tests/support/crowded_keys.h), as a file author who
// knows it but not this process's secret would, against the plain hash the index starts with:
// all in the first 2048 slots of every table up to 2^20 slots (one long run, which turns the
// index to its keyed hash), or in the longest runs the plain hash keeps. Each crafted model has
// a twin of the same bytes and parse work whose keys are the first ones in order.
constexpr size_t kCraftedKeys = 20000;

enum KeyKind { HONEST_KEYS, ONE_RUN, RUNS_UNDER_THE_BOUND };

std::vector<uint32_t> model_keys(KeyKind kind, uint64_t end) {
    if (kind == ONE_RUN) return keys_in_one_stretch(0, kCraftedKeys, 0, 2048, size_t(1) << 20, end);
    if (kind == RUNS_UNDER_THE_BOUND) return keys_in_runs_under_the_bound(kCraftedKeys, end);
    std::vector<uint32_t> keys;
    for (size_t k = 0; k < kCraftedKeys; ++k) keys.push_back(uint32_t(k));
    return keys;
}

std::string fixed_width(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One triangle per key, coloured by the key's low 24 bits (a text model's colours).
std::string palette_text(const std::vector<uint32_t>& colours) {
    std::string text = "VXKA 1.0 0 " + std::to_string(colours.size());
    for (uint32_t c : colours) {
        text += fixed_width(" %03.0f", c & 255) + fixed_width(" %03.0f", (c >> 8) & 255) +
                fixed_width(" %03.0f", (c >> 16) & 255) + " 3 0 0 1 0 2 0";
    }
    return text + " 1 3 0 0 0 1 0 0 0 1 0";
}

// A fan over one vertex per position.
std::string fan_over(const std::vector<std::string>& positions) {
    std::string text = "VXKA 1.0 0 1 255 255 255 " + std::to_string(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) text += " " + std::to_string(k) + " 0";
    text += " 1 " + std::to_string(positions.size());
    for (const std::string& p : positions) text += p;
    return text;
}

// One vertex per key at the position whose weld key it is: x carries the low 16 bits in 256ths,
// y and z the next bytes.
std::string weld_text(const std::vector<uint32_t>& keys) {
    std::vector<std::string> positions;
    for (uint32_t k : keys) {
        positions.push_back(fixed_width(" %012.8f", double(k & 0xFFFF) / 256.0) +
                            fixed_width(" %03.0f", (k >> 16) & 255) +
                            fixed_width(" %03.0f", k >> 24));
    }
    return fan_over(positions);
}

// Corners past 2^35 in every coordinate, where a cell of the weld distance no longer tells
// positions apart, against corners along the x axis written with as many digits.
std::string corner_text(bool crafted) {
    std::vector<std::string> positions;
    const double far = 34359738368.0;  // 2^35: floats there lie 4096 apart
    for (size_t k = 0; k < kCraftedKeys; ++k) {
        const double x = crafted ? far + 4096.0 * double(k) : double(k);
        const double yz = crafted ? far : 1.0;
        positions.push_back(fixed_width(" %011.0f", x) + fixed_width(" %011.0f", yz) +
                            fixed_width(" %011.0f", yz));
    }
    return fan_over(positions);
}

// Loads the model into slot 6 and runs the pass a draw would run on it: 0 the palette (built by
// the load), 1 welding with tangents (smoothing mode 2 under effect 1), 2 the shadow adjacency.
// The second argument is the KeyKind; for the corners, 1 is the corners far out.
void BM_CraftedModel(benchmark::State& state) {
    const int pass = int(state.range(0));
    const KeyKind kind = KeyKind(state.range(1));
    std::string text;
    if (pass == 0) text = palette_text(model_keys(kind, uint64_t(1) << 24));
    if (pass == 1) text = weld_text(model_keys(kind, uint64_t(1) << 32));
    if (pass == 2) text = corner_text(kind != HONEST_KEYS);
    MemoryModel model(text);
    Veviveve3D* engine = bench_engine();
    int64_t done = 0;
    for (auto _ : state) {
        if (engine3d_load_object(engine, model.name, 6) != 1) {
            state.SkipWithError("not loaded");
            break;
        }
        MeshObjectX* mesh = &engine3d_slot(engine, 6)->meshes.data[0];
        if (pass == 1) mesh_smooth_normals(mesh, 1, 1, 1);
        if (pass == 2) mesh_build_adjacency(mesh);
        done = pass == 0 ? mesh->colour_palette.count : pass == 1 ? mesh->tangents_done
                                                                  : mesh->adjacency.count;
    }
    state.counters["bytes"] = double(text.size());
    state.counters["done"] = double(done);
}
BENCHMARK(BM_CraftedModel)
    ->Args({0, 1})->Args({0, 2})->Args({0, 0})->Args({1, 1})->Args({1, 2})->Args({1, 0})
    ->Args({2, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

// ---- shadow corners crowded, against honest twins of as many corners ----

// The corner layouts of tests/support/crowded_corners.h, by their CornerCrowd number.
const char* const kCornerCrowds[] = {
    "an honest grid", "honest separate triangles", "two positions", "two crowds",
    "far out, each apart", "a scrambled lattice", "a lattice in order",
    "a crowd then pairs along its weld box's edge", "pairs along a weld box's edge, then its crowd",
    "weld box surfaces", "crowds facing across a weld box's corner", "mixed magnitudes",
    "not finite", "crowds around zero"};
static_assert(sizeof kCornerCrowds / sizeof kCornerCrowds[0] == CORNER_CROWDS, "a name a layout");

// The adjacency of frame 0 built anew each iteration, of corners crowded as the second argument
// says (kCornerCrowds).
void BM_ShadowCorners(benchmark::State& state) {
    const int corners = int(state.range(0));
    MeshObjectX mesh;
    AnimFrame frame;
    grow_array_append(&mesh.frames, frame);
    for (const MeshVertex& c : crowded_corners(corners, CornerCrowd(state.range(1)))) {
        grow_array_append(&mesh.frames.data[0].triangles, c);
    }
    for (auto _ : state) {
        mesh.adjacency.count = 0;
        mesh_build_adjacency(&mesh);
    }
    int32_t paired = 0;
    for (int32_t e = 0; e < mesh.adjacency.count; ++e) {
        paired += mesh.adjacency.data[e].neighbour >= 0;
    }
    state.counters["paired"] = double(paired);
}
BENCHMARK(BM_ShadowCorners)
    ->ArgsProduct({{60000, 240000}, benchmark::CreateDenseRange(0, CORNER_CROWDS - 1, 1)})
    ->Unit(benchmark::kMillisecond);

// The plainest fast corner search: a hash map from cells of the weld distance's side to the
// corners in them, each corner comparing itself with the earlier corners of the 27 cells around
// its own. Only for coordinates whose cells fit in 64 bits.
void plain_corner_numbers(const std::vector<MeshVertex>& v, std::vector<int32_t>* corner) {
    struct CellHash {
        size_t operator()(const std::array<int64_t, 3>& k) const {
            return size_t(k[0] * 73856093) ^ size_t(k[1] * 19349663) ^ size_t(k[2] * 83492791);
        }
    };
    std::unordered_map<std::array<int64_t, 3>, std::vector<int32_t>, CellHash> cells;
    cells.reserve(v.size());
    for (int32_t i = 0; i < int32_t(v.size()); ++i) {
        const float* p = v[size_t(i)].pos;
        int32_t& mine = (*corner)[size_t(i)];
        mine = i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        std::array<int64_t, 3> key;
        for (int a = 0; a < 3; ++a) key[a] = int64_t(std::floor(double(p[a]) / ADJACENCY_WELD));
        for (int k = 0; k < 27; ++k) {
            const auto found =
                cells.find({key[0] + k % 3 - 1, key[1] + k / 3 % 3 - 1, key[2] + k / 9 - 1});
            if (found == cells.end()) continue;
            for (const int32_t j : found->second) {
                const float* q = v[size_t(j)].pos;
                bool near = j < mine;
                for (int a = 0; a < 3 && near; ++a) near = std::fabs(p[a] - q[a]) < ADJACENCY_WELD;
                if (near) mine = j;
            }
        }
        cells[key].push_back(i);
    }
}

// Corner numbers of an honest layout (second argument 0 or 1), by our search (third argument 0)
// or the plain one (1); the two must agree.
void BM_CornerNumbers(benchmark::State& state) {
    const int corners = int(state.range(0));
    const std::vector<MeshVertex> v = crowded_corners(corners, CornerCrowd(state.range(1)));
    std::vector<int32_t> corner(v.size()), plain(v.size());
    for (auto _ : state) {
        if (state.range(2) == 0) {
            corner_numbers(v.data(), corners, corner.data());
        } else {
            plain_corner_numbers(v, &corner);
        }
    }
    plain_corner_numbers(v, &plain);
    if (corner != plain) state.SkipWithError("the searches disagree");
}
BENCHMARK(BM_CornerNumbers)
    ->ArgsProduct({{60000, 240000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Each layout against honest separate triangles of as many corners, with the search's steps per
// corner; the honest layouts' corner numbers against the plain search's.
void print_shadow_corner_ratios(const LeastTimeReporter& reporter) {
    for (const char* corners : {"60000", "240000"}) {
        const std::string name = std::string("BM_ShadowCorners/") + corners + "/";
        const double soup = reporter.least(name + "1");
        if (soup <= 0) continue;
        for (int k = 0; k < CORNER_CROWDS; ++k) {
            const double crowd = reporter.least(name + std::to_string(k));
            if (crowd <= 0) continue;
            const int n = std::atoi(corners);
            const std::vector<MeshVertex> v = crowded_corners(n, CornerCrowd(k));
            std::vector<int32_t> corner(v.size());
            const uint64_t before = corner_search_steps();
            corner_numbers(v.data(), n, corner.data());
            std::fprintf(stderr,
                         "shadow adjacency of %s corners, %s / honest separate triangles: %.2f, "
                         "search steps per corner: %.1f\n",
                         corners, kCornerCrowds[k], crowd / soup,
                         double(corner_search_steps() - before) / n);
        }
        for (const char* crowd : {"0", "1"}) {
            const std::string base = std::string("BM_CornerNumbers/") + corners + "/" + crowd;
            const double ours = reporter.least(base + "/0");
            const double plain = reporter.least(base + "/1");
            if (ours <= 0 || plain <= 0) continue;
            std::fprintf(stderr, "corner numbers of %s corners, %s, ours / plain hash grid: %.2f\n",
                         corners, kCornerCrowds[std::atoi(crowd)], ours / plain);
        }
    }
}

// ---- sets at the allowances, with textures: these need a window ----

OpenGLVeviveve* bench_renderer() {
    static OpenGLVeviveve* renderer = bench_open_renderer("QxModelBench");
    return renderer;
}

// A folder of this process's own under the temporary folder (another run may share the machine).
std::string own_folder() {
    static const std::string folder = [] {
        static int here;
        char name[64];
        std::snprintf(name, sizeof name, "qx_model_bench_%llx/",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&here)));
        std::string path = platform_temp_folder() + name;
        fs_make_folder(path.c_str());
        return path;
    }();
    return folder;
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(own_folder() + name, std::ios::binary) << bytes;
}

// A flat w x h picture as a PNG, and a w x 1 one as a BMP.
void write_picture(const std::string& name, int w, int h) {
    RgbaImage image;
    image_resize(&image, w, h);
    for (int64_t i = 0; i < int64_t(w) * h * 4; ++i) image.pixels[i] = uint8_t(i % 4 == 3 ? 255 : 90);
    image_write_file((own_folder() + name).c_str(), &image);
}

const char* const kTriangle = "VXKA 1.0 0 1 255 255 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";

// The load size a model file takes of the vertex allowance.
int64_t load_size_of(const std::string& name) {
    MeshObjectX mesh;
    int64_t spent = 0;
    vxk_read_within(&mesh, (own_folder() + name).c_str(), MESH_MAX_LOADED_VERTICES, &spent);
    return spent;
}

struct SetPlan {
    std::vector<std::string> textures, meshes;
};

// Adds meshes of empty frames (two units each) and, for an odd rest, one triangle, so that the
// meshes' load sizes come to exactly `vertices` in `count` more meshes.
void pad_meshes(SetPlan* plan, int64_t vertices, int count, const std::string& tag) {
    if (vertices % 2 != 0) {
        write_file("tri.txt", kTriangle);
        vertices -= load_size_of("tri.txt");
        plan->meshes.push_back("tri.txt");
        --count;
    }
    const int64_t frames = vertices / 2;
    for (int k = 0; k < count; ++k) {
        const int64_t mine = frames / count + (k < frames % count ? 1 : 0);
        const std::string name = "hollow_" + tag + "_" + std::to_string(mine) + ".vxk";
        write_file(name, binary_empty_frames(int(mine)));
        plan->meshes.push_back(name);
    }
}

std::string set_text(const SetPlan& plan) {
    std::string text = ";VXW\n[textures]\ncount=" + std::to_string(plan.textures.size()) + "\n";
    for (size_t i = 0; i < plan.textures.size(); ++i) {
        text += std::to_string(i + 1) + "=" + plan.textures[i] + "\n";
    }
    text += "[objects]\ncount=" + std::to_string(plan.meshes.size()) + "\n";
    for (size_t k = 0; k < plan.meshes.size(); ++k) {
        text += std::to_string(k + 1) + "=" + plan.meshes[k] + "\n";
    }
    return text;
}

// The set at every allowance, or at an eighth of each: 2048 x 2048 pictures filling the texels,
// the fan in as many frames as fit beside 4096 (512) mesh entries, meshes of empty frames taking
// the rest of the vertex allowance exactly.
std::string write_allowance_set(int eighths) {
    const std::string tag = std::to_string(eighths);
    SetPlan plan;
    write_picture("square.png", 2048, 2048);
    for (int i = 0; i < eighths; ++i) plan.textures.push_back("square.png");
    const int frames = 65 * eighths / 8;
    write_file("fan_" + tag + ".txt", fan_frames_text(8000, frames));
    plan.meshes.push_back("fan_" + tag + ".txt");
    const int64_t vertices = MESH_MAX_LOADED_VERTICES * eighths / 8;
    pad_meshes(&plan, vertices - load_size_of("fan_" + tag + ".txt"),
               VXW_MAX_ENTRIES * eighths / 8 - 1, tag);
    write_file("all_" + tag + ".vxw", set_text(plan));
    return own_folder() + "all_" + tag + ".vxw";
}

// What a loaded slot holds: textures made, meshes with frames, their load size, texels.
struct SlotDigest {
    int textures = 0, texture_entries = 0, meshes = 0, mesh_entries = 0;
    int64_t load_size = 0, texels = 0;
    bool operator==(const SlotDigest& o) const {
        return textures == o.textures && texture_entries == o.texture_entries &&
               meshes == o.meshes && mesh_entries == o.mesh_entries &&
               load_size == o.load_size && texels == o.texels;
    }
};

SlotDigest digest(const ObjectSlot* slot) {
    SlotDigest d;
    d.texture_entries = slot->textures.count;
    d.mesh_entries = slot->meshes.count;
    for (int32_t i = 0; i < slot->textures.count; ++i) {
        if (slot->textures.data[i] == 0) continue;
        ++d.textures;
        RgbaImage level;
        if (texture_read_level(slot->textures.data[i], 0, &level)) {
            d.texels += int64_t(level.width) * level.height;
        }
    }
    for (int32_t k = 0; k < slot->meshes.count; ++k) {
        d.meshes += slot->meshes.data[k].frames.count > 0;
        d.load_size += mesh_load_size(&slot->meshes.data[k]);
    }
    return d;
}

Veviveve3D* gl_engine() {
    static Veviveve3D* engine =
        engine3d_construct(::operator new(sizeof(Veviveve3D)), bench_renderer());
    return engine;
}

// The set at every allowance against the one at an eighth of each: time per texel and vertex
// of allowance, and the peak resident memory the load reached.
void BM_LoadSetAtEveryAllowance(benchmark::State& state) {
    if (!bench_renderer()) {
        state.SkipWithError("no window (run under a display)");
        return;
    }
    const int eighths = int(state.range(0));
    const std::string set = write_allowance_set(eighths);
    if (!media_finder) media_finder = archive_finder_create();
    int64_t peak = 0;
    SlotDigest loaded;
    for (auto _ : state) {
        peak_reset();
        const int64_t before = status_bytes("VmRSS:");
        engine3d_load_object(gl_engine(), set.c_str(), 4);
        peak = std::max(peak, status_bytes("VmHWM:") - before);
        state.PauseTiming();
        loaded = digest(engine3d_slot(gl_engine(), 4));
        engine3d_load_object(gl_engine(), "", 4);
        state.ResumeTiming();
    }
    if (loaded.textures != eighths || loaded.meshes != VXW_MAX_ENTRIES * eighths / 8 ||
        loaded.load_size != MESH_MAX_LOADED_VERTICES * eighths / 8 ||
        loaded.texels != VXW_MAX_TEXTURE_TEXELS * eighths / 8) {
        state.SkipWithError("the set did not load whole");
    }
    state.counters["peak_MiB"] = double(peak) / double(1 << 20);
    state.counters["texels"] = double(loaded.texels);
    state.counters["vertices"] = double(loaded.load_size);
}
BENCHMARK(BM_LoadSetAtEveryAllowance)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- --sets ROUNDS: honest sets at each allowance, loaded ROUNDS times each ----

struct HonestSet {
    const char* what;
    std::string file;
    bool refused = false;  // every entry fails: not expected to load
};

// A version 2.0 model of one frame of `vertices` vertices whose last names a normal past the
// table: read to its end, then refused.
std::string refused_model(int vertices) {
    std::string b = binary_empty_frames(1);
    auto put = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
    };
    auto put_at = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b.resize(24);
    put_at(16, 1);
    put_at(20, uint32_t(vertices));
    put(0x00FF00);
    for (int i = 0; i < vertices; ++i) put(0), put(0);
    put(uint32_t(vertices));
    for (int i = 0; i < vertices; ++i) {
        put(0), put(0), put(0);
        b += char(i + 1 == vertices ? 200 : 5);
        b += char(0);
    }
    return b;
}

std::vector<HonestSet> write_honest_sets() {
    std::vector<HonestSet> sets;
    SetPlan vertices;  // 16 text fans of 32,768 corners: 16 x 131,069 of 2,097,152
    write_file("fan_32768.txt", fan_frames_text(32768, 1));
    for (int k = 0; k < 16; ++k) vertices.meshes.push_back("fan_32768.txt");
    write_file("h_vertices.vxw", set_text(vertices));
    sets.push_back({"vertices: 16 fans of 131,069", own_folder() + "h_vertices.vxw"});
    SetPlan frames;  // 64 models of 16,384 empty frames: 2,097,152 exactly
    write_file("frames_16384.vxk", binary_empty_frames(16384));
    for (int k = 0; k < 64; ++k) frames.meshes.push_back("frames_16384.vxk");
    write_file("h_frames.vxw", set_text(frames));
    sets.push_back({"frames: 64 x 16,384 empty", own_folder() + "h_frames.vxw"});
    SetPlan texels;  // 8 pictures of 2048 x 2048: 2^25 texels exactly
    write_picture("square.png", 2048, 2048);
    for (int i = 0; i < 8; ++i) texels.textures.push_back("square.png");
    write_file("h_texels.vxw", set_text(texels));
    sets.push_back({"texels: 8 PNG 2048 x 2048", own_folder() + "h_texels.vxw"});
    SetPlan big;  // 2 pictures of 4096 x 4096 and 8 small meshes
    write_picture("big.png", 4096, 4096);
    write_file("tri.txt", kTriangle);
    big.textures = {"big.png", "big.png"};
    for (int k = 0; k < 8; ++k) big.meshes.push_back("tri.txt");
    write_file("h_big.vxw", set_text(big));
    sets.push_back({"texels: 2 PNG 4096 x 4096 + 8 meshes", own_folder() + "h_big.vxw"});
    SetPlan entries;  // 4096 strips of 512 x 1 (2^25 texels), 4096 meshes at the vertex allowance
    write_picture("strip.bmp", 512, 1);
    for (int i = 0; i < VXW_MAX_ENTRIES; ++i) entries.textures.push_back("strip.bmp");
    pad_meshes(&entries, MESH_MAX_LOADED_VERTICES, VXW_MAX_ENTRIES, "entries");
    write_file("h_entries.vxw", set_text(entries));
    sets.push_back({"entries: 4096 + 4096 at texels, vertices", own_folder() + "h_entries.vxw"});
    sets.push_back({"all allowances at once", write_allowance_set(8)});
    // Not honest: one 22 MB model refused at its last vertex, named for every entry. Each
    // refusal costs the vertices it read, so the set stops at its vertex allowance.
    write_file("refused.vxk", refused_model(1000000));
    SetPlan refused;
    for (int k = 0; k < VXW_MAX_ENTRIES; ++k) refused.meshes.push_back("refused.vxk");
    write_file("h_refused.vxw", set_text(refused));
    sets.push_back({"refused: one 22 MB model 4096 times", own_folder() + "h_refused.vxw", true});
    return sets;
}

int run_honest_sets(int rounds) {
    if (!bench_renderer()) {
        std::fprintf(stderr, "no window: %s\n", platform_last_error());
        return 1;
    }
    if (!media_finder) media_finder = archive_finder_create();
    const std::vector<HonestSet> sets = write_honest_sets();
    std::fprintf(stderr, "%-42s %5s %11s %11s %10s %10s %7s %7s %9s\n", "set", "loads",
                 "textures", "meshes", "texels", "vertices", "same", "cpu s", "peak MiB");
    bool all_whole = true;
    for (const HonestSet& set : sets) {
        SlotDigest first;
        bool same = true;
        double most_cpu = 0;
        int64_t peak = 0;
        for (int round = 0; round < rounds; ++round) {
            peak_reset();
            const int64_t before = status_bytes("VmRSS:");
            const double cpu = bench_cpu_seconds();
            engine3d_load_object(gl_engine(), set.file.c_str(), 5);
            most_cpu = std::max(most_cpu, bench_cpu_seconds() - cpu);
            peak = std::max(peak, status_bytes("VmHWM:") - before);
            const SlotDigest d = digest(engine3d_slot(gl_engine(), 5));
            engine3d_load_object(gl_engine(), "", 5);
            if (round == 0) first = d;
            same = same && d == first;
        }
        const bool whole = set.refused || (first.textures == first.texture_entries &&
                                           first.meshes == first.mesh_entries);
        all_whole = all_whole && whole && same;
        std::fprintf(stderr, "%-42s %5d %5d/%-5d %5d/%-5d %10lld %10lld %7s %7.2f %9.0f\n",
                     set.what, rounds, first.textures, first.texture_entries, first.meshes,
                     first.mesh_entries, static_cast<long long>(first.texels),
                     static_cast<long long>(first.load_size), same ? "yes" : "NO", most_cpu,
                     double(peak) / double(1 << 20));
    }
    std::fprintf(stderr, "\n%s; cpu s: the most processor time one load took\n",
                 all_whole ? "every load loaded every entry, the same each time"
                           : "SOME LOADS LOST ENTRIES OR DIFFERED");
    return all_whole ? 0 : 1;
}

// ---- sets crafted against the set's lookups, against their twins ----

// A set of 4,096 meshes, each entry with its two texture numbers (three lookups an entry), and
// `unused` lines no lookup asks for: with kind 0 pairs of keys of their own, in [objects] ahead
// of its entries; with kind 1 one-pair sections, ahead of [objects]. Its twin holds the same
// lines after the entries, in a section that follows: the same bytes and parse work.
std::string lookup_crowded_set(int kind, int unused, bool crafted) {
    std::string lines;
    for (int k = 0; k < unused; ++k) {
        const std::string n = std::to_string(k);
        lines += kind == 0 ? "x" + n + "=0\n" : "[s" + n + "]\nz=0\n";
    }
    std::string entries = "count=" + std::to_string(VXW_MAX_ENTRIES) + "\n";
    for (int k = 1; k <= VXW_MAX_ENTRIES; ++k) {
        const std::string n = std::to_string(k);
        entries += n + "=tri.txt\n" + n + "ta=1\n" + n + "tb=1\n";
    }
    // The twin's section header after the entries stands in the crafted set as a comment.
    const std::string after = kind == 0 ? "[after]\n" : "";
    if (!crafted) return ";VXW\n[objects]\n" + entries + after + lines;
    const std::string ahead = kind == 0 ? ";after_\n[objects]\n" + lines : lines + "[objects]\n";
    return ";VXW\n" + ahead + entries;
}

void BM_LookupCrowdedSet(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int unused = int(state.range(1));
    const bool crafted = state.range(2) == 1;
    write_file("tri.txt", kTriangle);
    const std::string text = lookup_crowded_set(kind, unused, crafted);
    const std::string name = "crowded_" + std::to_string(kind) + "_" + std::to_string(unused) +
                             (crafted ? "_crafted.vxw" : "_twin.vxw");
    write_file(name, text);
    const std::string set = own_folder() + name;
    Veviveve3D* engine = bench_engine();
    if (!media_finder) media_finder = archive_finder_create();
    for (auto _ : state) {
        state.PauseTiming();
        engine3d_load_object(engine, "", 7);
        state.ResumeTiming();
        engine3d_load_object(engine, set.c_str(), 7);
    }
    const ObjectSlot* slot = engine3d_slot(engine, 7);
    if (slot->meshes.count != VXW_MAX_ENTRIES ||
        slot->meshes.data[VXW_MAX_ENTRIES - 1].frames.count != 1) {
        state.SkipWithError("the set did not load whole");
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_LookupCrowdedSet)
    ->Args({0, 65536, 1})->Args({0, 65536, 0})->Args({0, 262144, 1})->Args({0, 262144, 0})
    ->Args({1, 32768, 1})->Args({1, 32768, 0})->Args({1, 131072, 1})->Args({1, 131072, 0})
    ->Unit(benchmark::kMillisecond);

// Each crafted set against its twin, and the crafted sets' growth with their lines.
void print_lookup_crowded_ratios(const LeastTimeReporter& reporter) {
    const struct {
        const char* kind;
        const char* what;
        const char* small;
        const char* large;
    } kinds[] = {{"0", "pairs in [objects] ahead of its entries", "65536", "262144"},
                 {"1", "one-pair sections ahead of [objects]", "32768", "131072"}};
    for (const auto& k : kinds) {
        for (const char* lines : {k.small, k.large}) {
            const std::string base = std::string("BM_LookupCrowdedSet/") + k.kind + "/" + lines;
            const double crafted = reporter.least(base + "/1");
            const double twin = reporter.least(base + "/0");
            if (crafted <= 0 || twin <= 0) continue;
            std::fprintf(stderr, "set of %s %s, crafted / honest twin: %.2f\n", lines, k.what,
                         crafted / twin);
        }
        const std::string base = std::string("BM_LookupCrowdedSet/") + k.kind + "/";
        const double small = reporter.least(base + k.small + "/1");
        const double large = reporter.least(base + k.large + "/1");
        if (small <= 0 || large <= 0) continue;
        std::fprintf(stderr, "  crafted, %s / %s lines: per line %.2f (1 = linear)\n", k.large,
                     k.small, large / small / 4.0);
    }
}

// Ratios of least CPU times, the figure least disturbed by other work on the machine.
class RatioReporter : public LeastTimeReporter {
public:
    void print_ratios() const {
        struct Pair {
            const char *large, *small;
            double size_ratio;
            const char* what;
        } pairs[] = {
            {"BM_BuildObject/100000", "BM_BuildObject/10000", 10.0, "vertex"},
            {"BM_BuildObjectPeer/100000", "BM_BuildObjectPeer/10000", 10.0, "peer vertex"},
            {"BM_LoadFanModel/40000/1", "BM_LoadFanModel/4000/1", 10.0, "corner"},
            {"BM_FanMeshFinish/40000", "BM_FanMeshFinish/4000", 10.0, "corner"},
            {"BM_LoadAtAllowance/0/1", "BM_LoadAtAllowance/0/10", 65.0 / 6.0, "fan frame"},
            {"BM_LoadAtAllowance/1/1", "BM_LoadAtAllowance/1/10", 16378.0 / 1637.0, "frame"},
            {"BM_LoadAtAllowance/2/1", "BM_LoadAtAllowance/2/10", 64.0 * 16378 / (6.0 * 1637),
             "set frame"},
            {"BM_LoadSetAtEveryAllowance/8/iterations:3", "BM_LoadSetAtEveryAllowance/1/iterations:3",
             8.0, "allowance unit"},
        };
        for (const char* size : {"10000", "100000"}) {
            const double ours = least(std::string("BM_BuildObject/") + size);
            const double peer = least(std::string("BM_BuildObjectPeer/") + size);
            if (ours <= 0 || peer <= 0) continue;
            std::fprintf(stderr, "build of %s vertices, ours / std::vector and unordered_map: %.2f\n",
                         size, ours / peer);
        }
        const double used = least("BM_LoadFanModel/4000/1");
        const double empty = least("BM_LoadFanModel/4000/0");
        if (used > 0 && empty > 0) {
            std::fprintf(stderr, "load of a 4,000-corner fan, into its used slot / into an empty slot: %.2f\n",
                         used / empty);
        }
        const struct {
            const char* ours;
            const char* twin;
            const char* what;
        } crafted[] = {
            {"BM_CraftedModel/0/1", "BM_CraftedModel/0/0", "palette, one run"},
            {"BM_CraftedModel/0/2", "BM_CraftedModel/0/0", "palette, runs under the bound"},
            {"BM_CraftedModel/1/1", "BM_CraftedModel/1/0", "weld keys, one run"},
            {"BM_CraftedModel/1/2", "BM_CraftedModel/1/0", "weld keys, runs under the bound"},
            {"BM_CraftedModel/2/1", "BM_CraftedModel/2/0", "corners far out"},
        };
        for (const auto& c : crafted) {
            const double ours = least(c.ours);
            const double twin = least(c.twin);
            if (ours <= 0 || twin <= 0) continue;
            std::fprintf(stderr, "crafted %s, crafted / honest twin: %.2f\n", c.what, ours / twin);
        }
        std::fprintf(stderr, "\ntime per %s, large / small (1 = linear):\n", "element");
        for (const Pair& p : pairs) {
            const double a = least(p.large);
            const double b = least(p.small);
            if (a <= 0 || b <= 0) continue;
            std::fprintf(stderr, "  %-24s %8.1f ms / %-22s %7.2f ms: per %s %5.2f\n", p.large,
                         a * 1e3, p.small, b * 1e3, p.what, a / b / p.size_ratio);
        }
    }
};

// What the benchmarks wrote goes with the run.
void remove_own_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(own_folder(), ignored);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sets") == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) return 1;
        const int status = run_honest_sets(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
        remove_own_folder();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    print_shadow_corner_ratios(reporter);
    print_lookup_crowded_ratios(reporter);
    benchmark::Shutdown();
    remove_own_folder();
    return 0;
}
