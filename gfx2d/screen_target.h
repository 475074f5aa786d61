// Off-screen targets: drawing into a sprite's texture through an EXT framebuffer object, with a
// back-buffer emulation for a target that cannot be bound; the entry points and the records.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// 1 when glGenFramebuffersEXT was found.
extern int32_t framebuffer_objects_usable;

// Loads the eleven EXT framebuffer-object entry points, logging each missing one.
void screen_target_load_fbo_functions();
// The renderer's orientation, kept while a target is emulated on the back buffer.
extern int32_t screen_target_saved_orientation;

// Makes target n (0..31) draw into sprite s of w x h pixels: the sprite gets a transparent
// texture of power-of-two size and a framebuffer with depth. Whatever n and s held before is
// replaced. 1 on success; 0 for a bad target number, a size of 0 or less or above the largest
// sprite side, a negative sprite (all logged failures of the framebuffer included), with the
// target left empty. A sprite outside the table is error 7.
int32_t screen_target_create(OpenGLVeviveve* renderer, int32_t n, int32_t s, int32_t w,
                             int32_t h);
// Ends any current target, then selects target n for drawing; a number outside 0..31 or a
// target without a sprite leaves drawing on the window.
void screen_target_use(OpenGLVeviveve* renderer, int32_t n);
// Drawing goes to the window again: a bound target is unbound, an emulated one is copied into
// its sprite and the window content under it put back.
void screen_target_end(OpenGLVeviveve* renderer);
// The highest target number without a target (width 0 or no sprite), or -1.
int32_t screen_target_free_slot(const OpenGLVeviveve* renderer);
// The current framebuffer binding; 0 without framebuffer objects.
int32_t screen_target_current_binding();
// The object attached as colour attachment 0 of the bound framebuffer; 0 without framebuffer
// objects or the query entry point.
int32_t screen_target_bound_texture();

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
