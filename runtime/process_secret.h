// A secret of this process, drawn once: hashes of names and keys a file chose are keyed by it,
// so that a file, knowing the hash but not the secret, cannot crowd them.
#pragma once

#include <cstdint>

// This process's secret, drawn when first asked for; never 0.
uint64_t process_secret();
