// The process-wide random generator: 32-bit ISAAC with a single-word seeding procedure.
#pragma once

#include <cstdint>

struct IsaacState {
    uint32_t results[256];  // output of the last round
    uint32_t memory[256];   // internal state
    uint32_t a, b, c;       // accumulators; c counts the rounds
};

// Zero until the first seeding; engine start-up seeds it with the engine time.
extern IsaacState isaac_state;

void isaac_seed(uint32_t seed);
// Runs one whole round and returns its first result word.
uint32_t isaac_generate();

void random_seed(int32_t seed);
// 0..n inclusive; 0 without advancing the generator when n <= 0.
int32_t random_int(int32_t n);
