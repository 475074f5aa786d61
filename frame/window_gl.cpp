// The renderer's window and GL context: creation with its log lines, the extension entry
// points and the software-driver warning.
#include "frame/window_gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "frame/window_modes.h"
#include "frame/window_proc.h"
#include "gfx2d/gfx2d.h"
#include "platform/display_mode.h"
#include "platform/file_io.h"
#include "platform/gl_context.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "system/error_log.h"
#include "system/timer.h"

// Builds the renderer's window with a current GL context and readies both for drawing.
// renderer_create_window drives the work: it registers the window class, picks a pixel format,
// opens the window and binds the context, and on a multisample request may do the window and
// context over with a better format. The driver check, the first swap and the loading of entry
// points follow, since they need the final context. The flags and the cached driver name last for
// the process, across window re-creations.
int32_t window_class_registered = 0;
// Set when a software driver is first found, so later windows skip the check and the message box.
int32_t software_driver_warned = 0;

// Used only when opengldriver.txt opens but gives no text. The hex escape ends at the 't' after
// it, which is no hex digit.
const char* const software_driver_default_message =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE "
    "unterst\xFCtzt!";

namespace {

constexpr const char* WINDOW_CLASS_NAME = "Quarnix";
constexpr const char* WINDOW_TITLE = "Quarnix";

// The name is read from GL once and then kept, even if a later window gets another context.
bool gl_renderer_name_read = false;
std::string gl_renderer_name;

// Pads the name to 35 columns so the results line up; a longer name is not cut to that width. The
// line carries no newline of its own.
void log_failed_entry(const char* name) {
    char line[160];
    std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
    error_log_append(line);
}

// The format must hold exactly one int conversion, as only one value is passed.
void log_format(const char* format, int32_t value) {
    char line[96];
    std::snprintf(line, sizeof line, format, int(value));
    error_log_append(line);
}

// The condition decides for the whole group: if it is not found in the extension list, none of the
// names is tried and their slots stay empty.
struct EntryGroup {
    const char* condition;     // a substring of the extension list
    const char* const* names;  // in loading order, null-terminated
};

const char* const swap_control_names[] = {"wglSwapIntervalEXT", nullptr};
const char* const multitexture_names[] = {
    "glActiveTextureARB", "glMultiTexCoord2fARB", "glClientActiveTextureARB",
    "glGenBuffersARB",    "glBindBufferARB",      "glBufferDataARB",
    "glDeleteBuffersARB", "glMapBufferARB",       "glUnmapBufferARB",
    "glGetBufferParameterivARB", nullptr};
const char* const shader_names[] = {
    "glCreateProgramObjectARB", "glDeleteObjectARB",        "glCreateShaderObjectARB",
    "glShaderSourceARB",        "glCompileShaderARB",       "glGetObjectParameterivARB",
    "glAttachObjectARB",        "glGetInfoLogARB",          "glLinkProgramARB",
    "glUseProgramObjectARB",    "glGetUniformLocationARB",  "glUniform1fARB",
    "glUniform1iARB",           "glGetAttribLocationARB",   "glVertexAttrib1fARB",
    nullptr};

const EntryGroup entry_groups[] = {
    {"WGL_EXT_swap_control", swap_control_names},
    {"GL_ARB_multitexture", multitexture_names},
    {"GL_ARB_fragment_program", shader_names},
};

// The attribute search of a multisample format, the entry point already loaded.
int32_t search_multisample_format(int32_t samples) {
    // Asks for one format and halves the sample count after each miss: a request for 8 tries 8, 4,
    // 2 and 1, a request for 6 tries 6, 3 and 1. After the last miss the result is 0, meaning no
    // such format.
    for (;;) {
        const int attributes[] = {
            WGL_DRAW_TO_WINDOW_ARB, 1,
            WGL_SUPPORT_OPENGL_ARB, 1,
            WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
            WGL_COLOR_BITS_ARB, 24,
            WGL_ALPHA_BITS_ARB, 8,
            WGL_DEPTH_BITS_ARB, 24,
            WGL_STENCIL_BITS_ARB, 8,
            WGL_DOUBLE_BUFFER_ARB, 1,
            WGL_SAMPLE_BUFFERS_ARB, 1,
            WGL_SAMPLES_ARB, samples,
            0, 0,
        };
        const float float_attributes[] = {0.0f, 0.0f};
        int format = 0;
        uint32_t count = 0;
        int ok = wgl_entry.wglChoosePixelFormatARB(attributes, float_attributes, 1, &format,
                                                   &count);
        if (ok && count > 0) return format;
        if (samples / 2 == 0) return 0;
        samples >>= 1;
    }
}

// Creates the context when the renderer has none and makes it current on its window; when
// that fails, one new context is tried. False when no context could be made current.
bool make_context_current(OpenGLVeviveve* renderer) {
    // A context kept from an earlier window is tried on the new one first. If it cannot be bound
    // it is deleted, and the replacement's handle stays in the renderer even when binding that
    // fails too.
    if (!renderer->gl_context) renderer->gl_context = platform_gl_create_context(renderer->window);
    if (platform_gl_make_current(renderer->window, renderer->gl_context)) return true;
    platform_gl_delete_context(renderer->gl_context);
    renderer->gl_context = platform_gl_create_context(renderer->window);
    return platform_gl_make_current(renderer->window, renderer->gl_context);
}

WindowHandle create_renderer_window(int32_t width, int32_t height, int32_t pixel_format) {
    return platform_window_create(WINDOW_CLASS_NAME, WINDOW_TITLE, WS_CAPTION, 0, 0, width, height,
                                  pixel_format);
}

void software_driver_check(int32_t pixel_format) {
    PixelFormatInfo info;
    if (software_driver_warned || !platform_gl_describe_pixel_format(pixel_format, &info)) return;
    if (!gl_renderer_name_read) {
        // Reading the name needs a current context, so this check must come after the context has
        // been bound.
        gl_renderer_name = platform_gl_renderer_string();
        gl_renderer_name_read = true;
    }
    // Either sign is enough: the format's generic flag or this exact driver name.
    bool generic = info.generic_format || gl_renderer_name == "Mesa Windows GDI Driver";
    if (!generic) return;
    error_log_append("*** OpenGL Software Emulation - update driver!\n");
    software_driver_warned = 1;
    // The file also acts as the switch for the message box: without it the warning goes to the log
    // alone.
    PlatformFile file = platform_file_open("opengldriver.txt", PLATFORM_OPEN_READ);
    if (file == PLATFORM_FILE_NONE) return;
    char text[2048];
    std::memset(text, 0, sizeof text);
    const int64_t n = platform_file_read(file, text, int64_t(sizeof text - 1));
    platform_file_close(file);
    // One byte was held back from the read for this terminator. A failed or empty read puts it at
    // index 0, which selects the default message.
    text[n > 0 ? size_t(n) : 0] = 0;
    platform_message_box(0, text[0] ? text : software_driver_default_message,
                         "No OpenGL Hardware Drivers", MB_ICONWARNING);
}

}  // namespace

// Empty until the software driver check has read the name.
const char* gl_renderer_name_get() {
    return gl_renderer_name.c_str();
}

// Searches one list only: the WGL one when its entry point loads and returns a list, else the
// general GL one.
int32_t gl_has_extension(const char* name) {
    const char* list = nullptr;
    if (platform_gl_load_entry_point("wglGetExtensionsStringARB")) {
        list = wgl_entry.wglGetExtensionsStringARB();
        if (!list) list = platform_gl_extensions();
    } else {
        log_failed_entry("wglGetExtensionsStringARB");
        list = platform_gl_extensions();
    }
    return platform_gl_extension_listed(list, name) ? 1 : 0;
}

// Returns 0 when the extension or its entry point is absent, or when no sample count down to 1
// finds a format.
int32_t gl_choose_multisample_format(int32_t samples) {
    if (!gl_has_extension("WGL_ARB_multisample")) return 0;
    if (!platform_gl_load_entry_point("wglChoosePixelFormatARB")) {
        log_failed_entry("wglChoosePixelFormatARB");
        return 0;
    }
    return search_multisample_format(samples);
}

void gl_load_extension_entry_points() {
    // A re-creation starts from empty slots, so a name the new context lacks is never stale.
    platform_gl_clear_entry_points();
    const char* list = platform_gl_extensions();
    // Without a list every slot stays cleared, so callers must test a slot before calling through
    // it, as the swap interval calls here do.
    if (!list) return;
    std::string extensions = list;  // the loads below may refresh the platform's copy
    for (const EntryGroup& group : entry_groups) {
        if (!std::strstr(extensions.c_str(), group.condition)) continue;
        for (const char* const* name = group.names; *name; ++name) {
            // A missing name is logged and the rest of its group is still loaded, so a group can
            // end up partly filled.
            if (!platform_gl_load_entry_point(*name)) log_failed_entry(*name);
        }
    }
}

int32_t renderer_create_window(OpenGLVeviveve* renderer, void* instance, int32_t width,
                               int32_t height, int32_t colour_bits, int32_t frames_per_second,
                               int32_t multisample, int32_t fullscreen) {
    // Waiting sprites are drawn now, while the window and context they were queued for are still
    // in place.
    sprite_batch_flush();
    (void)fullscreen;  // the mode switch is a step of its own
    // The renderer's windows are closed by the closing step that goes windowed first.
    renderer->window_closer = renderer_close_window;
    platform_message_box_set_log_sink(error_log_append);
    // The slot is still empty on a first creation. On a later one this turns vertical sync off
    // until renderer_set_frame_rate sets it again.
    if (wgl_entry.wglSwapIntervalEXT) wgl_entry.wglSwapIntervalEXT(0);
    renderer->frame_period = frame_period_of_rate(frames_per_second);
    if (!window_class_registered) {
        // A class that is already registered counts as success. The flag is set only afterwards,
        // so a failed attempt is repeated at the next call.
        if (!platform_video_init() ||
            (!platform_window_register_class(WINDOW_CLASS_NAME, window_proc) &&
             !platform_window_class_registered(WINDOW_CLASS_NAME))) {
            return 0;
        }
        window_class_registered = 1;
    }
    renderer->instance = instance;
    renderer->multisample_request = multisample;
    error_log_append("WIN32 init video\n");
    DisplayMode desktop = {0, 0, 0, 0};
    platform_display_desktop_mode(&desktop);
    desktop_width = desktop.width;
    desktop_height = desktop.height;

    // A depth of 0 means the desktop's own, or 24 when that is unknown.
    if (colour_bits == 0) colour_bits = desktop.bits_per_pixel > 0 ? desktop.bits_per_pixel : 24;
    // The pixel format is part of the window here, so it is chosen first. A renderer that keeps
    // its context across windows keeps the format the context was made for.
    int32_t pixel_format = renderer->pixel_format;
    if (!renderer->gl_context || pixel_format == 0) {
        PixelFormatRequest request;
        request.colour_bits = colour_bits;
        request.alpha_bits = 0;
        request.depth_bits = 24;
        request.stencil_bits = 8;
        request.double_buffer = true;
        pixel_format = platform_gl_choose_pixel_format(request);
    }
    WindowHandle window = create_renderer_window(width, height, pixel_format);
    if (!window) return 0;
    renderer->window = window;
    PlatformRect rect = {0, 0, 0, 0};
    platform_window_get_rect(window, &rect);
    // A size of 0 is replaced by the created window's: edges at 0 and 640 give a width of 640.
    if (width == 0) width = std::abs(rect.right - rect.left);
    if (height == 0) height = std::abs(rect.bottom - rect.top);
    renderer->fullscreen = 0;
    renderer->height = height;
    renderer->width = width;
    renderer->colour_bits = colour_bits;
    renderer->pixel_format = pixel_format;

    if (!make_context_current(renderer)) {
        platform_window_destroy(window);
        // The zero handle keeps renderer_swap_buffers from swapping on a destroyed window.
        renderer->window = 0;
        return 0;
    }

    renderer->multisample_request = 0;
    int32_t checked_format = pixel_format;
    // WGL hands out the multisample format search only while a context is current, which is why an
    // ordinary window had to be opened first.
    if (multisample != 0) {
        checked_format = 0;
        int32_t ms_format = 0;
        if (gl_has_extension("WGL_ARB_multisample")) {
            if (platform_gl_load_entry_point("wglChoosePixelFormatARB")) {
                ms_format = search_multisample_format(multisample);
            } else {
                log_failed_entry("wglChoosePixelFormatARB");
            }
        }
        if (ms_format != 0) {
            // A window's pixel format cannot be changed once set, so the better format needs a new
            // window, and a new context made for it. If no format was found, the first window and
            // context simply stay.
            renderer_close_window(renderer);
            window = create_renderer_window(width, height, ms_format);
            if (!window) return 0;
            renderer->window = window;
            GlContextHandle first = renderer->gl_context;
            renderer->gl_context = platform_gl_create_context(window);
            platform_gl_delete_context(first);
            if (!platform_gl_make_current(window, renderer->gl_context)) {
                platform_window_destroy(window);
                renderer->window = 0;
                return 0;
            }
            renderer->pixel_format = ms_format;
            checked_format = ms_format;
        }
    }

    software_driver_check(checked_format);

    gl_clear_buffers(true, true);
    renderer->width = width;
    renderer->height = height;
    renderer->colour_bits = colour_bits;
    renderer->fullscreen = 0;

    error_log_append("get accurate timer - 1st call\n");
    // Starting at the present time lets the first swap pass the limiter without sleeping. At 50
    // frames per second the next frame time then moves on by 20 ms.
    renderer->next_frame_time = timer_ms();
    error_log_append("flip - 1st call\n");
    // With no hook, the message pump inside the swap gets no program routine to run while start-up
    // is unfinished.
    renderer_swap_buffers(renderer, nullptr);

    // Comes after the multisample step because WGL entry points belong to the context they were
    // loaded under.
    gl_load_extension_entry_points();

    const char* extensions = platform_gl_extensions();
    std::string list = extensions ? extensions : "";
    renderer->bgra_supported = (list.find("_texture_format_BGRA8888") != std::string::npos ||
                                list.find("GL_EXT_bgra") != std::string::npos)
                                   ? 1
                                   : 0;
    if (renderer->bgra_supported) {
        error_log_append("BGRA ext supported\n");
    } else {
        error_log_append("BGRA ext NOT supported\n");
        error_log_append(list.c_str());
        error_log_append("\n");
    }
    log_format("Texture size limit: %d\n", gl_max_texture_size());

    error_log_append("init fbo\n");
    screen_target_load_fbo_functions();

    // The window is hidden when this returns, so showing it is left to a later step.
    platform_window_show(window, SW_HIDE);
    error_log_append("2D VP\n");
    renderer_reset_2d_state(renderer);
    error_log_append("OGRB init [OK]\n");
    return 1;
}
