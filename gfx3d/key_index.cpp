// The per-process secret of the key index's hash.
#include "gfx3d/key_index.h"

#include "runtime/process_secret.h"

uint64_t key_index_secret() { return process_secret(); }
