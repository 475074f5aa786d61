// Off-screen targets: the framebuffer-object entry points and the target records' teardown.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// 1 when glGenFramebuffersEXT was found.
extern int32_t framebuffer_objects_usable;

// Loads the eleven EXT framebuffer-object entry points, logging each missing one.
void screen_target_load_fbo_functions();
// Drawing goes to the window again.
void screen_target_end(OpenGLVeviveve* renderer);
// Frees the target's framebuffer and depth buffer (GL only while the context is current) and
// empties the record.
void screen_target_delete(OpenGLVeviveve* renderer, ScreenTarget* target);
