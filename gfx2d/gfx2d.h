// What the rest of the engine may call in the 2D renderer: the renderer object with its sprite
// table and window, the render state and viewport, drawing, fonts, backgrounds, off-screen
// targets and the 2D command layer; for the 3D renderer, which draws into the same context, the
// GL state cache, texture upload and 2D material placed in a scene. Pictures as data are in
// gfx2d_images.h. The other headers of this folder are its own.
#pragma once

// The renderer object, its window and the state every draw relies on.
#include "gfx2d/gl_calls.h"
#include "gfx2d/gl_state_cache.h"
#include "gfx2d/render_state.h"
#include "gfx2d/renderer.h"
#include "gfx2d/renderer_window.h"
#include "gfx2d/viewport.h"

// Drawing and the renderer's slot tables.
#include "gfx2d/background.h"
#include "gfx2d/billboard.h"
#include "gfx2d/font.h"
#include "gfx2d/media_lookup.h"
#include "gfx2d/picture_save.h"
#include "gfx2d/primitives.h"
#include "gfx2d/screen_target.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/text_print.h"
#include "gfx2d/texture_swap_file.h"
#include "gfx2d/texture_upload.h"

// The language's 2D commands.
#include "gfx2d/commands_draw.h"
#include "gfx2d/commands_pixel_arrays.h"
#include "gfx2d/commands_screen.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/commands_text.h"
