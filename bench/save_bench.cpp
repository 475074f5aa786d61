// What a safe picture save costs: a 2048 x 2048 picture saved as a 12 MB BMP over an old one
// through image_write_file (written beside the old file, flushed to the device, renamed over it,
// the folder flushed), against a peer that writes the same bytes in place the unsafe way (delete,
// create, write, close, no flush). Rounds alternate ours and the peer; wall time, as a flush
// waits for the device rather than working.
//
//   bench_save_bench [rounds] [folder]     (10 rounds in the current folder by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx2d/gfx2d_images.h"
#include "platform/file_io.h"

namespace {

constexpr int32_t kSide = 2048;

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string read_all(const std::string& path) {
    std::string bytes;
    PlatformFile f = platform_file_open(path.c_str(), PLATFORM_OPEN_READ);
    if (f == PLATFORM_FILE_NONE) return bytes;
    bytes.resize(size_t(platform_file_size(f)));
    platform_file_read(f, &bytes[0], int64_t(bytes.size()));
    platform_file_close(f);
    return bytes;
}

bool write_in_place(const std::string& path, const std::string& bytes) {
    platform_path_remove(path.c_str());
    PlatformFile f = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    if (f == PLATFORM_FILE_NONE) return false;
    bool ok = platform_file_write(f, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    return platform_file_close(f) == 1 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::string folder = argc > 2 ? argv[2] : ".";
    if (folder.back() != '/') folder += '/';
    const std::string ours_path = folder + "save_bench_ours.bmp";
    const std::string peer_path = folder + "save_bench_peer.bmp";

    RgbaImage image;
    image_resize(&image, kSide, kSide);
    uint32_t seed = 1;
    for (int32_t i = 0; i < image.capacity; ++i) image.pixels[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int32_t i = 3; i < image.capacity; i += 4) image.pixels[i] = 255;
    if (!image_write_file(ours_path.c_str(), &image)) {
        std::fprintf(stderr, "cannot write %s\n", ours_path.c_str());
        return 1;
    }
    const std::string bytes = read_all(ours_path);
    if (!write_in_place(peer_path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", peer_path.c_str());
        return 1;
    }

    std::vector<double> ours, peer;
    for (int r = 0; r < rounds; ++r) {
        double t = now_ms();
        if (!image_write_file(ours_path.c_str(), &image)) return 1;
        ours.push_back(now_ms() - t);
        t = now_ms();
        if (!write_in_place(peer_path, bytes)) return 1;
        peer.push_back(now_ms() - t);
    }
    const bool same = read_all(ours_path) == read_all(peer_path);
    platform_path_remove(ours_path.c_str());
    platform_path_remove(peer_path.c_str());

    const double m_ours = median(ours), m_peer = median(peer);
    std::printf("picture: %d x %d, BMP of %zu bytes; %d rounds; files the same: %s\n", kSide, kSide,
                bytes.size(), rounds, same ? "yes" : "NO");
    std::printf("  safe save (image_write_file, beside + flush + rename)  median %8.1f ms  (least %.1f)\n",
                m_ours, *std::min_element(ours.begin(), ours.end()));
    std::printf("  peer: same bytes in place, no flush                    median %8.1f ms  (least %.1f)\n",
                m_peer, *std::min_element(peer.begin(), peer.end()));
    std::printf("ratio (median wall time, safe save / in-place write): %.2f\n", m_ours / m_peer);
    return same ? 0 : 1;
}
