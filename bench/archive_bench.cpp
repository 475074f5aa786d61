// Unpacking a 16 MiB archive entry through the media finder (open, trailer, directory, read,
// unpack into a memory block) beside a bare lzo1x_decompress_safe of the same stream; and the
// lookups of a model set that names 256 models neither on disk nor in a 10,000-entry archive, each
// scanning the whole directory, beside a plain scan that reads the directory with one read and
// beside the same lookups against a directory of one entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include "bench/pair_ratio.h"
#include "platform/ascii_case.h"
#include "platform/temp_folder.h"
#include "runtime/byte_order.h"
#include "system/archive_finder.h"
#include "system/archive_writer.h"
#include "system/pack_codec.h"

namespace {

// This is both the size of the one entry and the figure ThroughputReporter divides by the time, so
// the speeds it prints hold only while each iteration unpacks exactly 16,777,216 bytes.
constexpr size_t kEntrySize = size_t{16} << 20;

// Owns the 16 MiB input, its packed form, the archive on disk and the two global finders that the
// lookup benchmark goes through. A single instance serves the whole process.
struct Fixture {
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;  // mode 1: length, then the LZO1X stream
    std::string archive_path;

    Fixture() {
        // Text-like content with some noise: compresses about as well as game data does.
        std::mt19937 rng(5);
        // Repeated words give the packer matches to find, and the fixed seed above makes every run
        // pack the same bytes.
        const char* words[] = {"sprite ", "tier ", "grid ", "0x8000ff ", "photograph ", "\r\n"};
        // About one round in three puts a random byte before the word, which breaks up the
        // repeats.
        while (data.size() < kEntrySize) {
            if (rng() % 3 == 0) data.push_back(static_cast<uint8_t>(rng()));
            const char* w = words[rng() % 6];
            data.insert(data.end(), w, w + std::strlen(w));
        }
        // The last word can run past the target, so the excess is cut and the size becomes exact.
        data.resize(kEntrySize);
        PackCodec* codec = codec_create(1);
        codec_compress(codec, data.data(), static_cast<int32_t>(data.size()));
        // The output belongs to the codec, so it is copied out before the codec is destroyed.
        packed.assign(codec->output, codec->output + codec->output_length);
        codec_destroy(codec);

        archive_path = platform_temp_folder() + "qx_archive_bench.bin";
        // The archive is written by an append call, so a file left by an interrupted run has to go
        // first.
        std::filesystem::remove(archive_path);
        std::string error;
        std::vector<ArchiveInput> entries = {{"big.bin", data}};
        if (!archive_append_to_file(archive_path.c_str(), entries, true, &error))
            std::fprintf(stderr, "archive_bench: %s\n", error.c_str());
        // Both finders are created before the archives are set, since that call takes only the two
        // paths and no finder. Both paths name the same file.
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

// The fixture is built on the first call and destroyed at program exit. Benchmarks call this
// before their timed loop, so the packing and the file writing stay out of the measurement.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_MediaFinderUnpack(benchmark::State& state) {
    Fixture& f = fixture();
    char out[ARCHIVE_NAME_MAX];
    for (auto _ : state) {
        // The entry is stored as "big.bin" but asked for with a folder and in capitals, so a hit
        // needs the folder dropped and the case folded.
        if (!archive_finder_lookup(media_finder, "Media/BIG.BIN", out, true)) {
            state.SkipWithError("entry not found");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    // Counts unpacked bytes, not packed ones, so the rate compares directly with
    // BM_DirectLzoUnpack.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}

void BM_DirectLzoUnpack(benchmark::State& state) {
    Fixture& f = fixture();
    // Allocated once outside the loop, which leaves the bare decompression as the only timed work.
    std::vector<uint8_t> out(f.data.size());
    for (auto _ : state) {
        // The length goes both ways: the call reads it as the room in the buffer and overwrites it
        // with the bytes produced, so it is set again for each iteration.
        lzo_uint n = out.size();
        // The first 4 bytes hold the unpacked length and are not part of the LZO stream.
        // Decompression needs no work memory, hence the null last argument.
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

constexpr int kDirectoryEntries = 10000;
constexpr int kMissingNames = 256;

// An archive of 10,000 small entries (names of 8 bytes: a 170 KB directory), one of a single
// entry, and 256 names in an empty folder, so that the disk test costs both sides one failed look.
struct DirectoryFixture {
    std::string folder;
    std::string archive_path;
    std::string short_path;
    std::vector<std::string> missing;

    DirectoryFixture() {
        folder = platform_temp_folder() + "qx_archive_bench_names";
        // Starting from an empty folder guarantees that none of the missing names exists on disk,
        // whatever an earlier run left there.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        archive_path = platform_temp_folder() + "qx_archive_bench_directory.bin";
        std::filesystem::remove(archive_path);
        std::vector<ArchiveInput> entries;
        char name[32];
        for (int k = 0; k < kDirectoryEntries; ++k) {
            std::snprintf(name, sizeof name, "m%05d.x", k);
            // The fill byte is the low byte of the index, so entry 300 holds sixteen bytes of 44.
            entries.push_back({name, std::vector<uint8_t>(16, uint8_t(k))});
        }
        short_path = platform_temp_folder() + "qx_archive_bench_short.bin";
        std::filesystem::remove(short_path);
        std::string error;
        // The second archive is written only if the first succeeded, so the error text belongs to
        // whichever write failed.
        if (!archive_append_to_file(archive_path.c_str(), entries, true, &error) ||
            !archive_append_to_file(short_path.c_str(), {entries[0]}, true, &error))
            std::fprintf(stderr, "archive_bench: %s\n", error.c_str());
        for (int k = 0; k < kMissingNames; ++k) {
            // These names have 8 bytes, as the stored ones do, so a length test rules out no entry
            // and the names have to be compared; they differ at the first letter, n against m.
            std::snprintf(name, sizeof name, "/n%05d.x", k);
            missing.push_back(folder + name);
        }
    }
    ~DirectoryFixture() {
        std::filesystem::remove(archive_path);
        std::filesystem::remove(short_path);
        std::filesystem::remove_all(folder);
    }
};

DirectoryFixture& directory_fixture() {
    static DirectoryFixture f;
    return f;
}

// Uses a finder of its own, pointed at the given archive through its name field, so the global
// finders are left alone. One iteration is 256 lookups, not one.
void finder_missing_names(benchmark::State& state, const std::string& archive) {
    DirectoryFixture& f = directory_fixture();
    ArchiveFinder* finder = archive_finder_create();
    std::snprintf(finder->archive_name, sizeof finder->archive_name, "%s", archive.c_str());
    char out[ARCHIVE_NAME_MAX];
    for (auto _ : state) {
        for (const std::string& name : f.missing) {
            if (archive_finder_lookup(finder, name.c_str(), out, true)) {
                state.SkipWithError("a missing name was found");
                break;
            }
        }
        benchmark::DoNotOptimize(out);
    }
    archive_finder_destroy(finder);
}

void BM_FinderMissingNames(benchmark::State& state) {
    // With 10,000 entries and 256 names, one iteration passes 2,560,000 directory records.
    finder_missing_names(state, directory_fixture().archive_path);
}

// What the same lookups cost the finder without the directory: the disk test, the open and the
// trailer.
void BM_FinderShortDirectory(benchmark::State& state) {
    finder_missing_names(state, directory_fixture().short_path);
}

// The same work as plainly as it goes: the disk test, then per name open the archive, read the
// trailer and the whole directory with one read each, and compare names folded to lower case.
bool plain_lookup(const char* path, const char* archive, std::vector<uint8_t>* directory) {
    struct stat st;
    // A regular file on disk settles the lookup before the archive is opened.
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return true;
    // Only the part after the last slash is compared, as entries are stored without a folder.
    const char* part = std::strrchr(path, '/');
    part = part ? part + 1 : path;
    const size_t part_length = std::strlen(part);
    const int fd = ::open(archive, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // From here on every outcome reaches the close below, which is why the scan leaves its loops
    // with break and not with return.
    bool found = false;
    uint8_t trailer[7];
    if (::fstat(fd, &st) == 0 && st.st_size >= 7 &&
        ::pread(fd, trailer, 7, st.st_size - 7) == 7 && std::memcmp(trailer, "vmQ", 3) == 0) {
        const int32_t offset = static_cast<int32_t>(load_le32(trailer + 3));
        // A negative offset counts back from the end of the file. With 1,000 bytes and an offset
        // of -100 the directory starts at 900 and is 1000 - 7 - 900 = 93 bytes long.
        const int64_t start = offset < 0 ? st.st_size + offset : offset;
        const int64_t length = st.st_size - 7 - start;
        directory->resize(static_cast<size_t>(length));
        if (start >= 0 && length >= 0 && ::pread(fd, directory->data(), size_t(length), start) == length) {
            const uint8_t* p = directory->data();
            const uint8_t* end = p + length;
            // A zero length byte ends the directory early; otherwise it ends where the trailer
            // begins.
            while (p < end && *p != 0) {
                const size_t n = *p++;
                // A record is a length byte, the name and 8 more bytes. This test comes before the
                // name is read, so a record cut short ends the scan instead of being read past the
                // buffer.
                if (size_t(end - p) < n + 8) break;
                if (n == part_length) {
                    size_t k = 0;
                    while (k < n && ascii_lower(char(p[k])) == ascii_lower(part[k])) ++k;
                    if (k == n) {
                        found = true;
                        break;
                    }
                }
                // The length byte is already behind, so an 8-byte name moves on by 16, making 17
                // bytes a record.
                p += n + 8;
            }
        }
    }
    ::close(fd);
    return found;
}

void BM_PlainMissingNames(benchmark::State& state) {
    DirectoryFixture& f = directory_fixture();
    // Shared by all lookups: it keeps its capacity, so reading the same directory again allocates
    // nothing.
    std::vector<uint8_t> directory;
    for (auto _ : state) {
        for (const std::string& name : f.missing) {
            if (plain_lookup(name.c_str(), f.archive_path.c_str(), &directory)) {
                state.SkipWithError("a missing name was found");
                break;
            }
        }
        benchmark::DoNotOptimize(directory.data());
    }
}

BENCHMARK(BM_FinderMissingNames)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainMissingNames)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FinderShortDirectory)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each benchmark's throughput so that the ratio can be printed after the table.
class ThroughputReporter : public PairRatioReporter {
public:
    // The pairs refer to benchmarks by their text names, so renaming a benchmark function means
    // changing it here too.
    ThroughputReporter()
        : PairRatioReporter({{"BM_MediaFinderUnpack", "BM_DirectLzoUnpack"},
                             {"BM_FinderMissingNames", "BM_PlainMissingNames"},
                             {"BM_FinderMissingNames", "BM_FinderShortDirectory"}}) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class must see the runs as well, since print_ratios draws on it for the pairs.
        PairRatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Leaves out the aggregate rows that repetitions add, failed runs, and runs without
            // iterations, which would divide by zero.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            // The accumulated time covers the whole run, so it is divided down to one iteration.
            // At 0.01 s an iteration the next line gives 16777216 / 0.01 / 1e6 = 1677.7 MB/s.
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            double mb_per_s = static_cast<double>(kEntrySize) / seconds / 1e6;
            if (run.benchmark_name().find("MediaFinder") != std::string::npos) finder = mb_per_s;
            if (run.benchmark_name().find("DirectLzo") != std::string::npos) direct = mb_per_s;
        }
    }
    // Both speeds stay 0 when a command-line filter leaves the benchmark out; main checks the
    // divisor before printing their ratio.
    double finder = 0;
    double direct = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistake and ends the
    // program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If a filter skipped both unpacking benchmarks, this call is what builds the fixture, just
    // for the sizes below.
    Fixture& f = fixture();
    std::printf("\nentry: %zu bytes unpacked, %zu packed (%.1f%%)\n", f.data.size(), f.packed.size(),
                100.0 * static_cast<double>(f.packed.size()) / static_cast<double>(f.data.size()));
    std::printf("media finder:        %8.1f MB/s\n", reporter.finder);
    std::printf("lzo1x_decompress_safe: %6.1f MB/s\n", reporter.direct);
    if (reporter.direct > 0) std::printf("ratio finder/direct: %8.3f\n", reporter.finder / reporter.direct);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
