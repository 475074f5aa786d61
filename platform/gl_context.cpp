// Pixel formats, GL contexts, buffer swaps and the checked table of extension entry points,
// over SDL2 and Mesa. Mesa resolves any name, so an entry point counts only when its extension
// (or the core version for unsuffixed names) is offered by the current context.
#include "platform/gl_context.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gl_entry_points.h"

// Both tables start with every slot null. They are shared by the whole process, not kept per
// context, so a slot holds whatever the last load or clear left there.
GlEntryPoints gl_entry = {};
WglEntryPoints wgl_entry = {};

namespace {

// One format that was handed out. Its number is its index in pixel_formats plus one, which leaves
// 0 free to mean no format.
struct FormatRecord {
    PixelFormatRequest request;
    // Stays false until platform_gl_create_context has read the renderer name of a context of this
    // format.
    bool generic;  // a context of this format ran on a software rasteriser
    // The count the probe context reported, which may differ from request.samples; a format that
    // was not probed just repeats the request.
    int samples_obtained;
};

// Records are appended and never removed or reordered, as format numbers index into this list and
// must stay valid.
std::vector<FormatRecord> pixel_formats;
// Holds only contexts made by platform_gl_create_context. Handles are checked against it before
// use, so an unknown or already deleted one is turned away without being dereferenced.
std::map<void*, int> live_contexts;  // context -> pixel format

// Kept apart from the text because an empty override is a valid one: it offers no extensions at
// all, while no override means the driver's list.
bool override_set = false;
std::string override_text;
std::string extensions_cache;
std::string window_system_cache;
// The context the two cached strings were built for; it is compared by address only.
void* cache_context = nullptr;

// Compares every field, samples included, so equal requests share one format number and any
// difference makes a new one.
bool same_request(const PixelFormatRequest& a, const PixelFormatRequest& b) {
    return a.colour_bits == b.colour_bits && a.alpha_bits == b.alpha_bits &&
           a.depth_bits == b.depth_bits && a.stencil_bits == b.stencil_bits &&
           a.double_buffer == b.double_buffer && a.samples == b.samples;
}

// SDL keeps these attributes as global state that the next window or context creation reads, so
// each one is set on every call; otherwise a value from an earlier format would carry over.
void set_attributes(const PixelFormatRequest& r) {
    // Total colour bits become bits per channel: 32 and 24 give 8, 16 and 15 give 5, and anything
    // lower gives 4. platform_gl_describe_pixel_format uses the same steps, and the two must
    // agree.
    int channel = r.colour_bits >= 24 ? 8 : (r.colour_bits >= 15 ? 5 : 4);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r.double_buffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, r.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, r.samples > 0 ? r.samples : 0);
    // The compatibility profile keeps the fixed-function calls and the single GL_EXTENSIONS string
    // that refresh_caches reads.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    // New contexts share no textures, buffers or programs with the one that is current when they
    // are made.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

// Gives "" instead of null when no context is current or the query fails, so callers can parse or
// store the result directly.
const char* gl_text(GLenum which) {
    if (!SDL_GL_GetCurrentContext()) return "";
    const GLubyte* s = glGetString(which);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Major * 10 + minor of the current context; 11 while an override list is set.
int core_version() {
    if (override_set) return 11;
    const char* v = gl_text(GL_VERSION);
    int major = 0, minor = 0;
    // Reads just the leading numbers, so "4.6 (Compatibility Profile) Mesa" gives 46. Without a
    // context the text is empty, nothing parses, and 1.1 is assumed, which rules out every G_CORE
    // name in the table.
    if (std::sscanf(v, "%d.%d", &major, &minor) != 2) return 11;
    return major * 10 + minor;
}

bool swap_control_available() {
    if (!SDL_GL_GetCurrentContext()) return false;
    // Sets the interval to the value it already has: the pacing does not change, but the result
    // tells whether the driver accepts the call.
    return SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
}

// Rebuilds both strings when the current context is not the one they were built for. The
// window-system part comes first because it is also appended to the full list.
void refresh_caches() {
    void* ctx = SDL_GL_GetCurrentContext();
    // An empty cache forces a rebuild even for the same address; platform_gl_delete_context relies
    // on this when it clears the string.
    if (ctx == cache_context && !extensions_cache.empty()) return;
    cache_context = ctx;
    window_system_cache = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample";
    if (swap_control_available()) window_system_cache += " WGL_EXT_swap_control";
    extensions_cache = gl_text(GL_EXTENSIONS);
    // Puts a space between the driver's last name and the first window-system name unless the
    // driver's text already ends in one; joined together, neither would be found as a whole word.
    if (!extensions_cache.empty() && extensions_cache.back() != ' ') extensions_cache += ' ';
    extensions_cache += window_system_cache;
}

// The window-system entry points of this platform.
int wgl_swap_interval(int interval) {
    // SDL reports success as 0 while callers of this entry point expect 1, so the result is turned
    // round.
    return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0;
}

// The pointer refers to a string owned by this module, so its contents last only until the caches
// are rebuilt or the override is changed.
const char* wgl_get_extensions_string() {
    return platform_gl_window_system_extensions();
}

// Translates a zero-terminated list of name and value pairs into a PixelFormatRequest and returns
// at most one format. A result of 1 means the call worked, not that something matched; callers
// must look at count.
int wgl_choose_pixel_format(const int* int_attributes, const float* float_attributes,
                            uint32_t max_formats, int* formats, uint32_t* count) {
    (void)float_attributes;
    // Cleared before anything else so that each early or unmatched return reports no formats.
    if (count) *count = 0;
    // Attributes missing from the list keep the request's defaults: 24 colour, 24 depth and 8
    // stencil bits, double buffered.
    PixelFormatRequest r;
    bool sample_buffers = false;
    int samples = 0;
    // A null list is read as an empty one. The step of 2 skips each value, so a value of 0 does
    // not end the list.
    for (const int* a = int_attributes; a && a[0] != 0; a += 2) {
        switch (a[0]) {
            case WGL_COLOR_BITS_ARB: r.colour_bits = a[1]; break;
            case WGL_ALPHA_BITS_ARB: r.alpha_bits = a[1]; break;
            case WGL_DEPTH_BITS_ARB: r.depth_bits = a[1]; break;
            case WGL_STENCIL_BITS_ARB: r.stencil_bits = a[1]; break;
            case WGL_DOUBLE_BUFFER_ARB: r.double_buffer = a[1] != 0; break;
            case WGL_SAMPLE_BUFFERS_ARB: sample_buffers = a[1] != 0; break;
            case WGL_SAMPLES_ARB: samples = a[1]; break;
            // Names that are not handled, such as WGL_ACCELERATION_ARB, are passed over and do not
            // narrow the choice.
            default: break;
        }
    }
    int format;
    // Decided after the loop, since the two multisample attributes may come in either order. A
    // sample count without sample buffers is ignored; buffers on with 4 samples asks for a
    // 4-sample format.
    if (sample_buffers) {
        if (samples <= 0) return 1;  // a sample buffer of no samples matches nothing
        r.samples = samples;
        format = platform_gl_find_multisample_format(r);
    } else {
        format = platform_gl_choose_pixel_format(r);
    }
    // With no room for a result, count stays 0 even though a format was found.
    if (format != 0 && max_formats > 0 && formats) {
        formats[0] = format;
        if (count) *count = 1;
    }
    return 1;
}

// What must be offered before a name counts as present; group_present maps each group to its
// extension, or to a version for G_CORE.
enum Group {
    G_MULTITEXTURE,
    G_VBO,
    G_SHADER_OBJECTS,
    G_VERTEX_SHADER,
    G_VERTEX_ATTRIB,
    G_FBO,
    G_WGL_SWAP,
    G_WGL_PIXEL_FORMAT,
    G_WGL_EXT_STRING,
    G_CORE,
};

// One row per known entry point. A name without a row is unknown to all the lookup functions,
// whatever the driver offers.
struct EntryInfo {
    const char* name;
    Group group;
    // Written as in core_version, major times 10 plus minor, so 15 stands for 1.5.
    int core;     // for G_CORE: the version that has it
    void* slot;   // address of the table slot, null for names only checked
    // When set, resolve returns this address and does not ask SDL for the name.
    void* own;    // this platform's implementation (window-system names)
};

// The field name doubles as the GL name, so a row cannot point at the slot of another function.
#define GL_SLOT(group, name) {#name, group, 0, reinterpret_cast<void*>(&gl_entry.name), nullptr}
// Core names have no slot: they can be checked and resolved, but loading one stores nothing.
#define CORE(name, version) {#name, G_CORE, version, nullptr, nullptr}

const EntryInfo entry_table[] = {
    GL_SLOT(G_MULTITEXTURE, glActiveTextureARB),
    GL_SLOT(G_MULTITEXTURE, glMultiTexCoord2fARB),
    GL_SLOT(G_MULTITEXTURE, glClientActiveTextureARB),
    GL_SLOT(G_VBO, glGenBuffersARB),
    GL_SLOT(G_VBO, glBindBufferARB),
    GL_SLOT(G_VBO, glBufferDataARB),
    GL_SLOT(G_VBO, glDeleteBuffersARB),
    GL_SLOT(G_VBO, glMapBufferARB),
    GL_SLOT(G_VBO, glUnmapBufferARB),
    GL_SLOT(G_VBO, glGetBufferParameterivARB),
    GL_SLOT(G_SHADER_OBJECTS, glCreateProgramObjectARB),
    GL_SLOT(G_SHADER_OBJECTS, glDeleteObjectARB),
    GL_SLOT(G_SHADER_OBJECTS, glCreateShaderObjectARB),
    GL_SLOT(G_SHADER_OBJECTS, glShaderSourceARB),
    GL_SLOT(G_SHADER_OBJECTS, glCompileShaderARB),
    GL_SLOT(G_SHADER_OBJECTS, glGetObjectParameterivARB),
    GL_SLOT(G_SHADER_OBJECTS, glAttachObjectARB),
    GL_SLOT(G_SHADER_OBJECTS, glGetInfoLogARB),
    GL_SLOT(G_SHADER_OBJECTS, glLinkProgramARB),
    GL_SLOT(G_SHADER_OBJECTS, glUseProgramObjectARB),
    GL_SLOT(G_SHADER_OBJECTS, glGetUniformLocationARB),
    GL_SLOT(G_SHADER_OBJECTS, glUniform1fARB),
    GL_SLOT(G_SHADER_OBJECTS, glUniform1iARB),
    GL_SLOT(G_VERTEX_SHADER, glGetAttribLocationARB),
    GL_SLOT(G_VERTEX_ATTRIB, glVertexAttrib1fARB),
    GL_SLOT(G_FBO, glBindRenderbufferEXT),
    GL_SLOT(G_FBO, glDeleteRenderbuffersEXT),
    GL_SLOT(G_FBO, glGenRenderbuffersEXT),
    GL_SLOT(G_FBO, glRenderbufferStorageEXT),
    GL_SLOT(G_FBO, glBindFramebufferEXT),
    GL_SLOT(G_FBO, glDeleteFramebuffersEXT),
    GL_SLOT(G_FBO, glGenFramebuffersEXT),
    GL_SLOT(G_FBO, glCheckFramebufferStatusEXT),
    GL_SLOT(G_FBO, glFramebufferTexture2DEXT),
    GL_SLOT(G_FBO, glFramebufferRenderbufferEXT),
    GL_SLOT(G_FBO, glGetFramebufferAttachmentParameterivEXT),
    {"wglSwapIntervalEXT", G_WGL_SWAP, 0, reinterpret_cast<void*>(&wgl_entry.wglSwapIntervalEXT),
     reinterpret_cast<void*>(&wgl_swap_interval)},
    {"wglChoosePixelFormatARB", G_WGL_PIXEL_FORMAT, 0,
     reinterpret_cast<void*>(&wgl_entry.wglChoosePixelFormatARB),
     reinterpret_cast<void*>(&wgl_choose_pixel_format)},
    {"wglGetExtensionsStringARB", G_WGL_EXT_STRING, 0,
     reinterpret_cast<void*>(&wgl_entry.wglGetExtensionsStringARB),
     reinterpret_cast<void*>(&wgl_get_extensions_string)},
    CORE(glDrawRangeElements, 12), CORE(glTexImage3D, 12), CORE(glTexSubImage3D, 12),
    CORE(glActiveTexture, 13), CORE(glClientActiveTexture, 13), CORE(glMultiTexCoord2f, 13),
    CORE(glCompressedTexImage2D, 13), CORE(glBlendFuncSeparate, 14), CORE(glWindowPos2i, 14),
    CORE(glGenBuffers, 15), CORE(glBindBuffer, 15), CORE(glBufferData, 15),
    CORE(glBufferSubData, 15), CORE(glDeleteBuffers, 15), CORE(glMapBuffer, 15),
    CORE(glUnmapBuffer, 15), CORE(glGetBufferParameteriv, 15), CORE(glCreateProgram, 20),
    CORE(glDeleteProgram, 20), CORE(glCreateShader, 20), CORE(glDeleteShader, 20),
    CORE(glShaderSource, 20), CORE(glCompileShader, 20), CORE(glGetShaderiv, 20),
    CORE(glGetProgramiv, 20), CORE(glAttachShader, 20), CORE(glGetShaderInfoLog, 20),
    CORE(glGetProgramInfoLog, 20), CORE(glLinkProgram, 20), CORE(glUseProgram, 20),
    CORE(glGetUniformLocation, 20), CORE(glUniform1f, 20), CORE(glUniform1i, 20),
    CORE(glGetAttribLocation, 20), CORE(glVertexAttrib1f, 20), CORE(glGenFramebuffers, 30),
    CORE(glBindFramebuffer, 30), CORE(glDeleteFramebuffers, 30),
    CORE(glCheckFramebufferStatus, 30), CORE(glFramebufferTexture2D, 30),
    CORE(glGenRenderbuffers, 30), CORE(glBindRenderbuffer, 30), CORE(glDeleteRenderbuffers, 30),
    CORE(glRenderbufferStorage, 30), CORE(glFramebufferRenderbuffer, 30),
    CORE(glGenerateMipmap, 30),
};

#undef GL_SLOT
#undef CORE

// Compares the exact, case-sensitive name with each row in turn; null is allowed and finds
// nothing.
const EntryInfo* find_entry(const char* name) {
    if (!name) return nullptr;
    for (const EntryInfo& e : entry_table) {
        if (std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

bool group_present(const EntryInfo& e) {
    // This list already reflects an override and is null without a current context, so both cases
    // are settled before the groups are looked at.
    const char* list = platform_gl_extensions();
    if (!list) return false;
    auto has = [list](const char* name) { return platform_gl_extension_listed(list, name); };
    switch (e.group) {
        case G_MULTITEXTURE: return has("GL_ARB_multitexture");
        case G_VBO: return has("GL_ARB_vertex_buffer_object");
        case G_SHADER_OBJECTS: return has("GL_ARB_shader_objects");
        case G_VERTEX_SHADER: return has("GL_ARB_vertex_shader");
        case G_VERTEX_ATTRIB:
            // Either extension defines the vertex attribute calls, so one of them is enough.
            return has("GL_ARB_vertex_shader") || has("GL_ARB_vertex_program");
        case G_FBO: return has("GL_EXT_framebuffer_object");
        case G_WGL_SWAP: return has("WGL_EXT_swap_control");
        case G_WGL_PIXEL_FORMAT: return has("WGL_ARB_pixel_format");
        case G_WGL_EXT_STRING: return has("WGL_ARB_extensions_string");
        // While an override is set the version counts as 11, below every version in the table, so
        // all core names are then absent.
        case G_CORE: return core_version() >= e.core;
    }
    return false;
}

void* resolve(const EntryInfo& e) {
    if (e.own) return e.own;
    return SDL_GL_GetProcAddress(e.name);
}

void store_slot(const EntryInfo& e, void* address) {
    // The slots have function pointer types of their own, so the address is copied as bytes rather
    // than written through a pointer of the wrong type.
    if (e.slot) std::memcpy(e.slot, &address, sizeof(void*));
}

}  // namespace

// Only records the request; no window or context is made to test it. The same request gets the
// same number again, so repeated calls do not grow the list.
int platform_gl_choose_pixel_format(const PixelFormatRequest& request) {
    if (request.colour_bits <= 0 || request.colour_bits > 32 || request.depth_bits < 0 ||
        request.stencil_bits < 0 || request.alpha_bits < 0 || request.samples < 0) {
        return 0;
    }
    for (size_t i = 0; i < pixel_formats.size(); ++i) {
        if (same_request(pixel_formats[i].request, request)) return int(i + 1);
    }
    pixel_formats.push_back(FormatRecord{request, false, request.samples});
    return int(pixel_formats.size());
}

// Loads SDL's global attributes from the stored request, so it must run directly before the window
// or context creation that is to use them.
bool platform_gl_prepare_window_format(int format) {
    if (format <= 0 || size_t(format) > pixel_formats.size()) return false;
    set_attributes(pixel_formats[size_t(format - 1)].request);
    return true;
}

bool platform_gl_describe_pixel_format(int format, PixelFormatInfo* info) {
    if (format <= 0 || size_t(format) > pixel_formats.size()) return false;
    // A null info turns the call into a plain test of whether the number is valid.
    if (!info) return true;
    const FormatRecord& f = pixel_formats[size_t(format - 1)];
    int channel = f.request.colour_bits >= 24 ? 8 : (f.request.colour_bits >= 15 ? 5 : 4);
    // Reports what the channels add up to, not the number asked for: a request for 32 or 24 bits
    // gives 24, and one for 16 gives 15.
    info->colour_bits = channel * 3;
    info->red_bits = info->green_bits = info->blue_bits = channel;
    info->alpha_bits = f.request.alpha_bits;
    info->depth_bits = f.request.depth_bits;
    info->stencil_bits = f.request.stencil_bits;
    info->samples = f.samples_obtained;
    info->double_buffer = f.request.double_buffer;
    info->generic_format = f.generic;
    return true;
}

int platform_gl_find_multisample_format(const PixelFormatRequest& request) {
    if (request.samples <= 0 || !platform_video_init()) return 0;
    // A request that is already recorded is answered here, without making another probe window.
    for (size_t i = 0; i < pixel_formats.size(); ++i) {
        if (same_request(pixel_formats[i].request, request)) return int(i + 1);
    }
    // Creating the probe's context makes it current, so the caller's window and context are noted
    // first and put back at the end, whether or not the probe worked.
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    set_attributes(request);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    int format = 0;
    if (probe) {
        SDL_GLContext ctx = SDL_GL_CreateContext(probe);
        if (ctx) {
            int buffers = 0, samples = 0;
            // These read back what the context really got. The format is recorded only when both
            // are above zero, with the obtained count kept beside the request.
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
            if (buffers > 0 && samples > 0) {
                pixel_formats.push_back(FormatRecord{request, false, samples});
                format = int(pixel_formats.size());
            }
            // The probe context is released before it is deleted, and its window goes last because
            // the context was made on it.
            SDL_GL_MakeCurrent(probe, nullptr);
            SDL_GL_DeleteContext(ctx);
        }
        SDL_DestroyWindow(probe);
    }
    SDL_GL_MakeCurrent(previous_window, previous_context);
    return format;
}

// The context is made from the format stored for the window, registered in live_contexts, and used
// once to read the renderer name before the caller's context is restored.
GlContextHandle platform_gl_create_context(WindowHandle window) {
    SDL_Window* w = static_cast<SDL_Window*>(platform_window_native(window));
    if (!w) return nullptr;
    int format = platform_window_pixel_format(window);
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    // Other calls may have changed SDL's attributes since the window was made, so they are set
    // again from its format; this also rejects an invalid number before it is used as an index
    // below.
    if (!platform_gl_prepare_window_format(format)) return nullptr;
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) return nullptr;
    live_contexts[ctx] = format;
    // The format now knows whether it runs on a software rasteriser.
    pixel_formats[size_t(format - 1)].generic =
        platform_gl_is_software_renderer(gl_text(GL_RENDERER));
    // SDL_GL_CreateContext left the new context current, which the renderer query above needed;
    // only now may the previous one come back.
    SDL_GL_MakeCurrent(previous_window, previous_context);
    return static_cast<GlContextHandle>(ctx);
}

bool platform_gl_make_current(WindowHandle window, GlContextHandle context) {
    if (!context) {
        // Releasing when nothing is current counts as success.
        if (!SDL_GL_GetCurrentContext()) return true;
        return SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) == 0;
    }
    // Contexts that were deleted or made elsewhere are refused before SDL sees the pointer.
    if (live_contexts.find(context) == live_contexts.end()) return false;
    SDL_Window* w = static_cast<SDL_Window*>(platform_window_native(window));
    if (!w) return false;
    return SDL_GL_MakeCurrent(w, static_cast<SDL_GLContext>(context)) == 0;
}

// Null, unknown and already deleted handles are not in the map, so the call does nothing for them.
void platform_gl_delete_context(GlContextHandle context) {
    auto it = live_contexts.find(context);
    if (it == live_contexts.end()) return;
    if (SDL_GL_GetCurrentContext() == static_cast<SDL_GLContext>(context)) {
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    }
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    live_contexts.erase(it);
    // A later context may be given the same address; without this the old context's extension list
    // would be taken for its own.
    if (cache_context == context) {
        cache_context = nullptr;
        extensions_cache.clear();
    }
}

GlContextHandle platform_gl_current_context() {
    if (live_contexts.empty()) return nullptr;
    void* ctx = SDL_GL_GetCurrentContext();
    // A context made outside this module, the multisample probe included, is reported as none.
    return live_contexts.count(ctx) ? static_cast<GlContextHandle>(ctx) : nullptr;
}

WindowHandle platform_gl_current_window() {
    if (!platform_gl_current_context()) return 0;
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    return w ? SDL_GetWindowID(w) : 0;
}

int platform_gl_context_count() {
    return int(live_contexts.size());
}

bool platform_gl_swap_buffers(WindowHandle window) {
    SDL_Window* w = static_cast<SDL_Window*>(platform_window_native(window));
    // Swaps only while one of this module's contexts is current; true means the swap was issued,
    // as SDL_GL_SwapWindow returns no result.
    if (!w || !platform_gl_current_context()) return false;
    SDL_GL_SwapWindow(w);
    return true;
}

const char* platform_gl_renderer_string() {
    return platform_gl_current_context() ? gl_text(GL_RENDERER) : "";
}

bool platform_gl_is_software_renderer(const char* renderer_name) {
    if (!renderer_name) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        // Matches the start of the string only, because Mesa adds details after the name, as in
        // "llvmpipe (LLVM ...)".
        if (std::strncmp(renderer_name, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

bool platform_gl_extension_listed(const char* list, const char* name) {
    if (!list || !name || !*name) return false;
    const size_t n = std::strlen(name);
    // A hit inside a longer name does not end the search. Looking for "GL_EXT_texture" in
    // "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by '3' and is rejected, and the
    // second one matches.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == 0;
        if (starts && ends) return true;
    }
    return false;
}

bool platform_gl_has_extension(const char* name) {
    return platform_gl_extension_listed(platform_gl_extensions(), name);
}

// The context check comes before the override, so even an overridden list is null without a
// current context. The pointer belongs to this module and may go stale after a context change or a
// new override.
const char* platform_gl_extensions() {
    if (!platform_gl_current_context()) return nullptr;
    if (override_set) return override_text.c_str();
    refresh_caches();
    return extensions_cache.c_str();
}

const char* platform_gl_window_system_extensions() {
    if (!platform_gl_current_context()) return nullptr;
    // An override replaces this list too, with the same full text that platform_gl_extensions
    // returns.
    if (override_set) return override_text.c_str();
    refresh_caches();
    return window_system_cache.c_str();
}

// The text is copied, so the caller's string need not outlive the call. Slots that are already
// loaded keep their addresses until they are loaded again or cleared.
void platform_gl_set_extension_override(const char* extensions) {
    override_set = extensions != nullptr;
    override_text = extensions ? extensions : "";
}


bool platform_gl_has_entry_point(const char* name) {
    const EntryInfo* e = find_entry(name);
    if (!e || !platform_gl_current_context()) return false;
    // The group is tested first because a resolved address alone proves nothing about support.
    return group_present(*e) && resolve(*e) != nullptr;
}

bool platform_gl_load_entry_point(const char* name) {
    const EntryInfo* e = find_entry(name);
    if (!e) return false;
    void* address = platform_gl_has_entry_point(name) ? resolve(*e) : nullptr;
    // Stored even when null, so an address from an earlier load does not survive once the entry
    // point is no longer present.
    store_slot(*e, address);
    return address != nullptr;
}

void** platform_gl_entry_point_slot(const char* name) {
    const EntryInfo* e = find_entry(name);
    // Also null for the core names, which are known but have no slot.
    return e ? static_cast<void**>(e->slot) : nullptr;
}

void platform_gl_clear_entry_points() {
    for (const EntryInfo& e : entry_table) store_slot(e, nullptr);
}
