// Unpacking a 16 MiB archive entry through the media finder (open, trailer, directory, read,
// unpack into a memory block) beside a bare lzo1x_decompress_safe of the same stream.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/archive_writer.h"
#include "system/pack_codec.h"

namespace {

constexpr size_t kEntrySize = size_t{16} << 20;

struct Fixture {
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;  // mode 1: length, then the LZO1X stream
    std::string archive_path;

    Fixture() {
        // Text-like content with some noise: compresses about as well as game data does.
        std::mt19937 rng(5);
        const char* words[] = {"sprite ", "tier ", "grid ", "0x8000ff ", "photograph ", "\r\n"};
        while (data.size() < kEntrySize) {
            if (rng() % 3 == 0) data.push_back(static_cast<uint8_t>(rng()));
            const char* w = words[rng() % 6];
            data.insert(data.end(), w, w + std::strlen(w));
        }
        data.resize(kEntrySize);
        PackCodec* codec = codec_create(1);
        codec_compress(codec, data.data(), static_cast<int32_t>(data.size()));
        packed.assign(codec->output, codec->output + codec->output_length);
        codec_destroy(codec);

        archive_path = platform_temp_folder() + "qx_archive_bench.bin";
        std::filesystem::remove(archive_path);
        std::string error;
        std::vector<ArchiveInput> entries = {{"big.bin", data}};
        if (!archive_append_to_file(archive_path.c_str(), entries, true, &error))
            std::fprintf(stderr, "archive_bench: %s\n", error.c_str());
        media_finder = archive_finder_create();
        playback_finder = archive_finder_create();
        archive_finder_set_archives(archive_path.c_str(), archive_path.c_str());
    }
    ~Fixture() {
        archive_finder_destroy(media_finder);
        archive_finder_destroy(playback_finder);
        media_finder = playback_finder = nullptr;
        std::filesystem::remove(archive_path);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_MediaFinderUnpack(benchmark::State& state) {
    Fixture& f = fixture();
    char out[ARCHIVE_NAME_MAX];
    for (auto _ : state) {
        if (!archive_finder_lookup(media_finder, "Media/BIG.BIN", out, true)) {
            state.SkipWithError("entry not found");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}

void BM_DirectLzoUnpack(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(f.data.size());
    for (auto _ : state) {
        lzo_uint n = out.size();
        if (lzo1x_decompress_safe(f.packed.data() + 4, f.packed.size() - 4, out.data(), &n, nullptr) != LZO_E_OK) {
            state.SkipWithError("stream rejected");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}

BENCHMARK(BM_MediaFinderUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLzoUnpack)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput so that the ratio can be printed after the table.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            double mb_per_s = static_cast<double>(kEntrySize) / seconds / 1e6;
            if (run.benchmark_name().find("MediaFinder") != std::string::npos) finder = mb_per_s;
            if (run.benchmark_name().find("DirectLzo") != std::string::npos) direct = mb_per_s;
        }
    }
    double finder = 0;
    double direct = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Fixture& f = fixture();
    std::printf("\nentry: %zu bytes unpacked, %zu packed (%.1f%%)\n", f.data.size(), f.packed.size(),
                100.0 * static_cast<double>(f.packed.size()) / static_cast<double>(f.data.size()));
    std::printf("media finder:        %8.1f MB/s\n", reporter.finder);
    std::printf("lzo1x_decompress_safe: %6.1f MB/s\n", reporter.direct);
    if (reporter.direct > 0) std::printf("ratio finder/direct: %8.3f\n", reporter.finder / reporter.direct);
    benchmark::Shutdown();
    return 0;
}
