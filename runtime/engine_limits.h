// Every budget the engine puts on outside input, in one place, counted in the unit that
// costs: bytes, pixels, texels, vertices, blocks. None of them is a time.
#pragma once

#include <cstdint>

// ---- strings and arrays ----

// ---- files, INI store and archive ----

// ---- images and textures ----

// ---- models and model sets ----

// ---- network ----

