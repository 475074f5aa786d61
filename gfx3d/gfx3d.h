// What the rest of the engine may call in the 3D engine: the engine object with its start-up,
// frame and shutdown steps, and the language's 3D commands. The other headers of this folder
// are its own.
#pragma once

#include "gfx3d/commands3d.h"
#include "gfx3d/commands3d_draw.h"
#include "gfx3d/engine3d.h"
