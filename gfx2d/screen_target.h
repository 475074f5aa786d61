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

// Operations on one target record; the renderer's context must be current.
// Saves the current framebuffer binding and binds the target's framebuffer: 1, or 0 when
// framebuffer objects are unusable or the target is bound already (logged).
int32_t screen_target_bind(ScreenTarget* target);
// Binds the saved framebuffer again: 1, or 0 when the target was not bound.
int32_t screen_target_unbind(ScreenTarget* target);
// Empties the target, then builds a framebuffer of width x height on texture as colour
// attachment 0, with a depth renderbuffer (32, 24 or 16 bits) when depth is set; an incomplete
// framebuffer with depth is retried once without. True with width and height set; false with
// the target empty (the sprite field is the caller's business).
bool screen_target_create_fbo(ScreenTarget* target, int32_t width, int32_t height,
                              uint32_t texture, bool depth);
// Frees the target's framebuffer and depth buffer (GL only while the context is current) and
// empties the record.
void screen_target_delete(OpenGLVeviveve* renderer, ScreenTarget* target);
