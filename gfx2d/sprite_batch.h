// The sprite batch: consecutive blits that share the renderer, the texture, the filter and the
// draw form are gathered into one client-side vertex array and drawn with one call, instead of
// one bind and one small draw each. Runs of untextured fills and of plain textured polygons are
// gathered the same way.
//
// The blits set their texture state when a batch starts and draw nothing themselves, so every
// other piece of code that reads or changes GL state (or the window's picture) must call
// sprite_batch_flush first: the state changers of the 2D renderer, the screen reads, target
// switches, the frame end and the 3D commands do. A flush outside the context the batch was
// built in drops it instead of drawing it there.
#pragma once

#include <cstdint>

#include "gfx2d/render_state.h"
#include "gfx2d/renderer.h"

enum class SpriteBatchForm : uint8_t {
    quads,     // separate quads, texture wrapping left at repeat
    fans,      // four-corner fans, texture wrapping clamped to the edge
    fills,     // untextured four-corner fans, each in its own colour
    polygons,  // four-corner fans from the polygon buffer, texture wrapping left at repeat
};

// Queues one blit of `sprite` (a drawable table entry) with its four corners in drawing order.
// What is pending for another renderer, texture, filter or form is drawn first; a new batch
// binds the sprite's texture as the only texture and sets its filter from the renderer's
// smoothing flag and its wrapping from the form.
void sprite_batch_add(OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form,
                      const QuadVertex (&corners)[4]);

// Queues one untextured fan in colour (red, green, blue, alpha); what is pending for another
// renderer, form or global alpha is drawn first. A new batch turns texturing off, as the
// primitives do, and clamps the still bound texture's wrapping as the shared fan draw does; the
// flush leaves the current colour white at the global alpha of the batch.
void sprite_batch_add_fill(OpenGLVeviveve* renderer, const float (&colour)[4],
                           const QuadVertex (&corners)[4]);

// A polygon binds its sprite when it begins and is drawn when it ends; only the batch sees whether
// anything touched GL in between. polygon_begin marks the binding it has just made for `sprite`
// (the next flush clears the mark); the binding counts as kept while the mark stands or while the
// batch holds polygons of that sprite, so that a run of them can share one batch.
void sprite_batch_mark_polygon_binding(OpenGLVeviveve* renderer, int32_t sprite);
bool sprite_batch_polygon_binding_kept(const OpenGLVeviveve* renderer, int32_t sprite);

// The frame-start clear marks the picture it has just made (the next flush clears the mark, as
// every reader or changer of GL state flushes first); while the mark stands for the renderer and
// its context, clearing again would leave every pixel and every state as it is.
void sprite_batch_mark_frame_clear(const OpenGLVeviveve* renderer);
bool sprite_batch_frame_clear_kept(const OpenGLVeviveve* renderer);

// Draws what is pending, in the current GL state, and empties the batch.
void sprite_batch_flush();

// The number of blits waiting to be drawn.
int32_t sprite_batch_pending();
