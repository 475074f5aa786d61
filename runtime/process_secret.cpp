// The per-process secret of the engine's keyed hashes.
#include "runtime/process_secret.h"

#include <chrono>
#include <random>

namespace {

uint64_t draw_secret() {
    try {
        std::random_device device;
        return uint64_t(device()) << 32 ^ device();
    } catch (...) {
        // Without a source of randomness the clock still differs from run to run.
        return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

}  // namespace

uint64_t process_secret() {
    static const uint64_t secret = draw_secret() | 1;
    return secret;
}
