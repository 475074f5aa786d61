// Off-screen targets: loading the framebuffer-object entry points, the target records' binding,
// creation and teardown, and selecting and ending the target that drawing goes to.
#include "gfx2d/screen_target.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "gfx2d/background.h"
#include "gfx2d/primitives.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/sprite_blits.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_upload.h"
#include "gfx2d/viewport.h"
#include "platform/gl_entry_points.h"
#include "runtime/runtime_error.h"
#include "system/error_log.h"

// Redirects 2D drawing into a sprite's texture and back to the window. Creating a target gives a
// sprite a blank-sized texture and attaches it to a framebuffer object; selecting the target binds
// that object, and ending it restores the earlier binding. Where the object cannot be bound, the
// back buffer stands in: the window area is saved to a scratch sprite, drawn over, copied into the
// target's sprite and then put back. A record's saved_binding tells the two cases apart when the
// target ends. The entry points must be loaded first, because until then framebuffer objects count
// as unusable.
int32_t framebuffer_objects_usable = 0;
// The window's orientation while an emulated target is selected. One value is enough, because
// selecting a target first ends the current one.
int32_t screen_target_saved_orientation = 0;

namespace {

// Goes back to the framebuffer that was bound before, which need not be the window. Returns false
// when the target was not bound. It does not flush, so callers must have drawn the pending sprites
// into the target already.
bool target_unbind(ScreenTarget* target) {
    if (!framebuffer_objects_usable || target->saved_binding == -1 ||
        !gl_entry.glBindFramebufferEXT) {
        return false;
    }
    gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(target->saved_binding));
    target->saved_binding = -1;
    return true;
}

// Unbinds and frees the target's objects; the context is current.
void target_release(ScreenTarget* target) {
    // Unbinding comes first: deleting a bound framebuffer makes GL fall back to framebuffer 0
    // instead of the saved one.
    target_unbind(target);
    // The colour texture is not deleted here, since it belongs to the sprite.
    if (target->framebuffer && gl_entry.glDeleteFramebuffersEXT) {
        gl_entry.glDeleteFramebuffersEXT(1, &target->framebuffer);
        if (target->depth_buffer && gl_entry.glDeleteRenderbuffersEXT) {
            gl_entry.glDeleteRenderbuffersEXT(1, &target->depth_buffer);
        }
    }
    *target = ScreenTarget{0, 0, -1, 0, 0, -1};
}

// Drains GL's error flags; bounded, since a lost context may report an error forever.
void gl_errors_clear() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

int32_t screen_target_bind(ScreenTarget* target) {
    sprite_batch_flush();
    if (!framebuffer_objects_usable || !gl_entry.glBindFramebufferEXT) return 0;
    // A second bind would save the target's own framebuffer as the one to return to, and the real
    // one would be lost.
    if (target->saved_binding != -1) {
        error_log_append("Trying to rebind the same FBO again. Need to end first\n");
        return 0;
    }
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    // The saved name may well be 0, the window's framebuffer, which is why -1 marks an unbound
    // target.
    target->saved_binding = binding;
    gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target->framebuffer);
    return 1;
}

int32_t screen_target_unbind(ScreenTarget* target) {
    sprite_batch_flush();
    return target_unbind(target) ? 1 : 0;
}

// Any earlier objects of the target are released first, so a failure leaves an empty record. Width
// and height are filled in only once GL reports the framebuffer complete. The sprite field is
// reset too, and the caller has to set it afterwards.
bool screen_target_create_fbo(ScreenTarget* target, int32_t width, int32_t height,
                              uint32_t texture, bool depth) {
    sprite_batch_flush();
    target_release(target);
    char line[128];
    if (width < 1 || height < 1) {
        std::snprintf(line, sizeof line, "can't create FBO for neg dims %dx%d\n", width, height);
        error_log_append(line);
        return false;
    }
    if (!gl_entry.glGenFramebuffersEXT || !gl_entry.glGenRenderbuffersEXT ||
        !gl_entry.glBindRenderbufferEXT || !gl_entry.glRenderbufferStorageEXT ||
        !gl_entry.glCheckFramebufferStatusEXT || !gl_entry.glBindFramebufferEXT ||
        !gl_entry.glFramebufferTexture2DEXT) {
        return false;
    }
    gl_entry.glGenFramebuffersEXT(1, &target->framebuffer);
    if (target->framebuffer == 0) {
        error_log_append("glGenFramebuffersExt failed\n");
        return false;
    }
    // Attaching and the completeness check act on the bound framebuffer, so the target is bound
    // for the whole setup.
    screen_target_bind(target);
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_entry.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                       GL_TEXTURE_2D, texture, 0);
    if (depth) {
        gl_entry.glGenRenderbuffersEXT(1, &target->depth_buffer);
        if (target->depth_buffer == 0) {
            error_log_append("glGenRenderbuffersExt failed\n");
            target_release(target);
            return false;
        }
        gl_entry.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, target->depth_buffer);
        // Old errors are drained so that an invalid enum read below can only come from the storage
        // call.
        gl_errors_clear();
        gl_entry.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, width,
                                          height);
        if (glGetError() == GL_INVALID_ENUM) {
            error_log_append("depth 32 failed, try 24\n");
            gl_entry.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width,
                                              height);
        }
        // Reading the error also clears it, so this check sees only the 24-bit attempt. If 32 bits
        // worked, it finds no error and the 16-bit call is skipped.
        if (glGetError() == GL_INVALID_ENUM) {
            gl_entry.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width,
                                              height);
        }
        if (gl_entry.glFramebufferRenderbufferEXT) {
            gl_entry.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                                  GL_RENDERBUFFER_EXT, target->depth_buffer);
        }
    }
    GLenum status = gl_entry.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == 0) {
        std::snprintf(line, sizeof line, "glCheckFramebufferStatusExt()=0: glError=%x\n",
                      unsigned(glGetError()));
        error_log_append(line);
    }
    // Unbound before the result is judged, so success and failure both leave the earlier
    // framebuffer in place.
    target_unbind(target);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
        target->width = width;
        target->height = height;
        return true;
    }
    std::snprintf(line, sizeof line, "glBindRenderbufferExt failed %x\n", unsigned(status));
    error_log_append(line);
    target_release(target);
    // The retry passes depth as false, so it can happen only once.
    if (depth) {
        error_log_append("Trying without a depth buffer as a fallback...\n");
        return screen_target_create_fbo(target, width, height, texture, false);
    }
    error_log_append("CAN'T CREATE FRAMEBUFFER (CREATESCREEN)\n");
    return false;
}

// A missing function is logged and loading goes on with the next.
void screen_target_load_fbo_functions() {
    static const char* const names[] = {
        "glBindRenderbufferEXT",       "glDeleteRenderbuffersEXT",
        "glGenRenderbuffersEXT",       "glRenderbufferStorageEXT",
        "glBindFramebufferEXT",        "glDeleteFramebuffersEXT",
        "glGenFramebuffersEXT",        "glCheckFramebufferStatusEXT",
        "glFramebufferTexture2DEXT",   "glFramebufferRenderbufferEXT",
        "glGetFramebufferAttachmentParameterivEXT",
    };
    for (const char* name : names) {
        if (!platform_gl_load_entry_point(name)) {
            char line[128];
            std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
            error_log_append(line);
        }
    }
    // Only the generator function decides the flag, so code that needs another entry point still
    // has to test that pointer itself.
    framebuffer_objects_usable = gl_entry.glGenFramebuffersEXT ? 1 : 0;
    if (!framebuffer_objects_usable) error_log_append("can't use framebuffer object\n");
}

// Without the renderer's context current the GL names cannot be deleted, so the record is just
// emptied. The sprite that served as the target is kept either way.
void screen_target_delete(OpenGLVeviveve* renderer, ScreenTarget* target) {
    if (renderer_gl_ready(renderer)) {
        target_release(target);
        return;
    }
    *target = ScreenTarget{0, 0, -1, 0, 0, -1};
}

namespace {

// Scratch for the window content under an emulated target.
constexpr int32_t EMULATION_SCRATCH_SPRITE = SPRITE_LAST_PROGRAM;

// Leaves current_target and the viewport to screen_target_end. Does nothing when no target is
// selected or the context is not current.
void current_target_finish(OpenGLVeviveve* renderer) {
    const int32_t c = renderer->current_target;
    if (c < 0 || c >= SCREEN_TARGET_COUNT || !renderer_gl_ready(renderer)) return;
    ScreenTarget& target = renderer->targets[c];
    // Drawing went straight into the sprite's texture, so restoring the old binding is all that is
    // needed.
    if (framebuffer_objects_usable && target.saved_binding != -1) {
        target_unbind(&target);
        return;
    }
    // Emulated on the back buffer: the drawing becomes the sprite's picture and the window
    // content saved at selection goes back under it.
    const int32_t s = target.sprite;
    if (!sprite_number_valid(s)) return;
    const SpriteRecord& rec = renderer->sprites[s];
    const int32_t w = rec.image_width, h = rec.image_height;
    // The order matters: the drawing must be copied to the sprite before the area is cleared and
    // the saved window content drawn over it.
    sprite_from_screen_rect(renderer, s, 0, 0, w, h);
    // Only the target's own area was saved, so only that area is cleared and put back.
    renderer_fill_rect(renderer, 0, 0, w, h, 0);
    renderer_draw_sprite(renderer, EMULATION_SCRATCH_SPRITE, 0, 0);
    // Restored last, so the copy and the redraw still run under the orientation set when the
    // target was selected.
    renderer->orientation = screen_target_saved_orientation;
}

}  // namespace

// The finishing step reads current_target, so the index is cleared only afterwards. Calling this
// with no target selected just resets the viewport.
void screen_target_end(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    current_target_finish(renderer);
    renderer->current_target = -1;
    renderer_set_viewport(renderer, 0, 0, 0, 0);
}

// Returns 1 on success, otherwise 0. Once the numbers pass the checks, the old target n and sprite
// s are deleted even if the size is then refused, so a size of 0 works as a plain delete.
int32_t screen_target_create(OpenGLVeviveve* renderer, int32_t n, int32_t s, int32_t w,
                             int32_t h) {
    if (n < 0 || n >= SCREEN_TARGET_COUNT) return 0;
    if (s >= 0 && !sprite_number_valid(s)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    // Ended before anything is deleted, since the current target may be the one being replaced or
    // may draw into sprite s.
    screen_target_end(renderer);
    ScreenTarget* target = &renderer->targets[n];
    screen_target_delete(renderer, target);
    if (s >= 0) sprite_delete(renderer, s);
    if (w <= 0 || h <= 0 || s < 0) return 0;
    // Larger sides cannot be textures, nor fit the sprite record.
    const int32_t limit = sprite_max_side();
    if (w > limit || h > limit) return 0;
    const int32_t tw = int32_t(texture_side_for(w)), th = int32_t(texture_side_for(h));
    RgbaImage image;
    SpriteRecord& rec = renderer->sprites[s];
    // If this fails, the image width is still 0 from the delete, so the sprite number stays free.
    if (!image_resize(&image, tw, th) ||
        !image_upload_texture(&image, 0, 0, 0, 0, &rec.texture, nullptr, 0, 0)) {
        screen_target_delete(renderer, target);
        return 0;
    }
    rec.texture_width = int16_t(tw);
    rec.texture_height = int16_t(th);
    rec.image_width = int16_t(w);
    rec.image_height = int16_t(h);
    // The image may fill only part of its texture. For a 100 x 50 image in a 128 x 64 texture,
    // both extents are 0.78125.
    rec.u_extent = float(w) / float(tw);
    rec.v_extent = float(h) / float(th);
    // The framebuffer gets the texture's sides, not the image's, so the target's width and height
    // can exceed w and h.
    if (!screen_target_create_fbo(target, tw, th, rec.texture, true)) {
        screen_target_delete(renderer, target);
        return 0;
    }
    // Set only now because screen_target_create_fbo resets the whole record, sprite included.
    target->sprite = s;
    screen_target_end(renderer);
    return 1;
}

// Any number outside the table, such as -1, just returns drawing to the window.
void screen_target_use(OpenGLVeviveve* renderer, int32_t n) {
    sprite_batch_flush();
    if (renderer->current_target >= 0) screen_target_end(renderer);
    if (n < 0 || n >= SCREEN_TARGET_COUNT) return;
    ScreenTarget& target = renderer->targets[n];
    const int32_t s = target.sprite;
    // A target without a sprite has nothing to draw into: drawing stays on the window.
    if (!sprite_number_valid(s) || !renderer_gl_ready(renderer)) return;
    const int32_t w = renderer->sprites[s].image_width, h = renderer->sprites[s].image_height;
    if (framebuffer_objects_usable && target.saved_binding == -1) {
        screen_target_bind(&target);
        renderer->current_target = n;
        // The viewport spans the image's size, not the whole texture, which may be larger.
        renderer_set_viewport(renderer, 0, 0, w, h);
        glViewport(0, 0, w, h);
    } else {
        if (framebuffer_objects_usable) {
            error_log_append("Trying to rebind the same FBO again. Need to end first\n");
        }
        // Orientation 0 applies to the capture and to everything drawn while the target is
        // selected; current_target_finish puts the old one back.
        screen_target_saved_orientation = renderer->orientation;
        renderer->orientation = 0;
        renderer_set_viewport(renderer, 0, 0, w, h);
        const int32_t key = renderer->colour_key;
        // During the capture the key is -1, which no 0xBBGGRR colour can equal. The real key must
        // be back before the fill below, which uses it.
        renderer->colour_key = -1;
        sprite_from_screen_rect(renderer, EMULATION_SCRATCH_SPRITE, 0, 0, w, h);
        renderer->colour_key = key;
        renderer_fill_rect(renderer, 0, 0, w, h, renderer->colour_key);
        // The sprite's existing picture is drawn first, so new drawing adds to it, as it would
        // with a framebuffer object.
        renderer_draw_sprite(renderer, s, 0, 0);
        renderer->current_target = n;
    }
    // The sprite's pixels are about to change.
    delete[] renderer->alpha_masks[s];
    // Cleared so that a later sprite delete does not free the same block again.
    renderer->alpha_masks[s] = nullptr;
}

// Searches from the highest slot down and returns -1 when none is free. A slot missing either its
// size or its sprite counts as free.
int32_t screen_target_free_slot(const OpenGLVeviveve* renderer) {
    for (int32_t n = SCREEN_TARGET_COUNT - 1; n >= 0; --n) {
        if (renderer->targets[n].width == 0 || renderer->targets[n].sprite < 0) return n;
    }
    return -1;
}

// A result of 0 can mean either the window's framebuffer or that framebuffer objects are unusable.
int32_t screen_target_current_binding() {
    sprite_batch_flush();
    if (!framebuffer_objects_usable) return 0;
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    return binding;
}

// Asks about the framebuffer bound at the moment, whichever target that is. The name starts at 0
// and stays 0 if GL rejects the query, as it does when no framebuffer object is bound.
int32_t screen_target_bound_texture() {
    sprite_batch_flush();
    if (!framebuffer_objects_usable || !gl_entry.glGetFramebufferAttachmentParameterivEXT) {
        return 0;
    }
    GLint name = 0;
    gl_entry.glGetFramebufferAttachmentParameterivEXT(
        GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT,
        &name);
    return name;
}
