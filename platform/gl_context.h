// OpenGL pixel formats, contexts, buffer swaps and the engine's table of extension entry
// points, over SDL2 and Mesa. No GL header here: GL-typed entry points live in
// platform/gl_entry_points.h, which only the renderers include.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct PlatformGlContext;
using GlContextHandle = PlatformGlContext*;  // null = none

// A requested pixel format. Colour bits count red, green and blue only.
struct PixelFormatRequest {
    int32_t colour_bits = 24;
    int32_t alpha_bits = 0;
    int32_t depth_bits = 24;
    int32_t stencil_bits = 8;
    bool double_buffer = true;
    int32_t samples = 0;  // 0 = no multisampling
};

// What a chosen format gives; generic_format is set for the platform's software rasteriser
// (known only once a context of the format has been current, see platform_gl_describe).
struct PixelFormatInfo {
    int32_t colour_bits, red_bits, green_bits, blue_bits, alpha_bits;
    int32_t depth_bits, stencil_bits, samples;
    bool double_buffer;
    bool generic_format;
};

// A format number (1..) for the request; 0 for an impossible request. Windows are made with a
// format (platform_window_create); a context fits every window of its format.
int platform_gl_choose_pixel_format(const PixelFormatRequest& request);
// Sets the window system's attributes for the next window (platform_window_create calls it);
// false for an unknown format number.
bool platform_gl_prepare_window_format(int format);
// False for a format number that was never handed out.
bool platform_gl_describe_pixel_format(int format, PixelFormatInfo* info);
// Looks for a multisample format of `samples` samples by making a hidden probe window; 0 when
// the display has none. The current context stays current.
int platform_gl_find_multisample_format(const PixelFormatRequest& request);

// Makes a compatibility-profile context for the window's pixel format; null on failure. The
// calling thread's current context is left as it was.
GlContextHandle platform_gl_create_context(WindowHandle window);
// Makes context current on window; a null context releases the current one.
bool platform_gl_make_current(WindowHandle window, GlContextHandle context);
// Deletes a context; deleting the current one releases it first.
void platform_gl_delete_context(GlContextHandle context);
GlContextHandle platform_gl_current_context();
WindowHandle platform_gl_current_window();
int platform_gl_context_count();
bool platform_gl_swap_buffers(WindowHandle window);

// GL_RENDERER of the current context, "" when none.
const char* platform_gl_renderer_string();
// The renderer names of the platform's software rasterisers: "llvmpipe", "softpipe", "swrast".
bool platform_gl_is_software_renderer(const char* renderer_name);

// The extension list the engine reads: GL_EXTENSIONS of the current context followed by the
// window-system extensions this platform offers (WGL_ARB_extensions_string,
// WGL_ARB_pixel_format, WGL_ARB_multisample, WGL_EXT_swap_control); null without a current
// context. platform_gl_set_extension_override replaces the whole list (null restores the
// driver's); while an override is set the core version counts as 1.1, so every entry point
// needs its extension in the list.
const char* platform_gl_extensions();
const char* platform_gl_window_system_extensions();
void platform_gl_set_extension_override(const char* extensions);

// True when name stands in the space-separated list as a whole word, never as a prefix or a
// piece of a longer name; false for a null list or an empty name.
bool platform_gl_extension_listed(const char* list, const char* name);
// The same search in platform_gl_extensions().
bool platform_gl_has_extension(const char* name);

// Entry points by name. Each known name belongs to a group that an extension (or a core
// version, for the unsuffixed names) provides; a name counts as present only when a context
// is current, the name resolves and its group is present. Unknown names are never present.
bool platform_gl_has_entry_point(const char* name);
// Resolves a known entry point into its slot of the table (gl_entry / wgl_entry); false (slot
// null) when it is not present.
bool platform_gl_load_entry_point(const char* name);
// Address of the slot that holds the named entry point, null for an unknown name.
void** platform_gl_entry_point_slot(const char* name);
// Empties every slot of the table.
void platform_gl_clear_entry_points();

// Window-system entry points (this platform's own implementations, reached through the table
// like the GL ones). Return 1 for success as their Windows namesakes.
using WglSwapIntervalProc = int (*)(int interval);
using WglChoosePixelFormatProc = int (*)(const int* int_attributes, const float* float_attributes,
                                         uint32_t max_formats, int* formats, uint32_t* count);
using WglGetExtensionsStringProc = const char* (*)();

struct WglEntryPoints {
    WglSwapIntervalProc wglSwapIntervalEXT;
    WglChoosePixelFormatProc wglChoosePixelFormatARB;
    WglGetExtensionsStringProc wglGetExtensionsStringARB;
};
extern WglEntryPoints wgl_entry;

// Attribute names of wglChoosePixelFormatARB.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;
