// Windows, classes and the message queue over SDL2. Every public call names a window by its SDL
// id and looks it up again, so nothing here outlives a destroyed window.
#include "platform/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/display_mode.h"
#include "platform/event_watch.h"
#include "platform/gl_context.h"

namespace {

// Keeps a table of windows keyed by SDL window id and turns SDL events into messages in one queue.
// Video is started on first need and tried once; its success or failure is remembered. pump_events
// takes SDL's events, the translate functions queue messages, a peek hands them out and a dispatch
// runs the window's procedure, while a sent message goes straight to the procedure. A procedure
// may destroy its own window, so code that goes on after calling one looks the window up again.
// The push functions feed made-up events into SDL's queue, where they take the same path as real
// ones.
struct WindowClass {
    std::string name;
    WindowProc proc;
};

struct WindowEntry {
    std::string class_name;
    WindowProc proc;
    // Stored without WS_VISIBLE. platform_window_get_style adds that bit from SDL's own state, so
    // showing and hiding need not touch this field.
    uint32_t style;
    uint32_t ex_style;
    // The format the window was made with; a request for 0 has been replaced by a chosen format
    // before it gets here.
    int pixel_format;
    // Changed after SDL has accepted the switch, so a failed switch leaves the old value. The
    // display mode functions use it to find the windows they must update.
    bool fullscreen;
    // Hidden by the program while it held the focus: the focus loss that the hiding brings is
    // no deactivation (a program that hides its window goes on running).
    bool focus_lost_by_hiding = false;
};

std::vector<WindowClass> window_classes;
std::map<WindowHandle, WindowEntry> window_table;
std::deque<PlatformMessage> message_queue;
bool video_started = false;
// Makes later calls fail at once, without another attempt or a second message on standard error.
bool video_failed = false;
std::string last_error_text;

// Drivers of a real display, in SDL's order of preference. SDL would fall back to its
// off-screen driver, on which a program without a display starts and runs where nobody sees
// it; that driver and the dummy one serve only when SDL_VIDEODRIVER names them (as tests may).
const char* const kDisplayDrivers[] = {"x11", "wayland"};

// SDL takes a driver's name without regard to case.
bool driver_built_in(const char* name) {
    // SDL can list its drivers before video is started, which lets the start-up code ask here
    // first.
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (ascii_equal_nocase(SDL_GetVideoDriver(i), name)) return true;
    }
    return false;
}

// "x11, wayland, ...": what a user may name in SDL_VIDEODRIVER, in SDL's order.
std::string built_in_drivers() {
    std::string names;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        names += std::string(names.empty() ? "" : ", ") + SDL_GetVideoDriver(i);
    }
    return names;
}

// Wayland without a runtime folder or a named display has nothing to connect to, and its
// library would say so on standard error.
bool driver_worth_trying(const char* name) {
    if (std::strcmp(name, "wayland") != 0) return true;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and one of the two with a value is enough.
    return (runtime && *runtime) || (display && *display);
}

// False with the reason in last_error_text and what the user may do about it in advice.
bool start_video_driver(std::string* advice) {
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named && *named) {
        // SDL reads the variable itself, so no hint is set on this path and no other driver is
        // tried.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        // Who named a driver is shown the ones there are to name.
        const std::string drivers = built_in_drivers();
        if (driver_built_in(named)) {
            last_error_text = std::string("video driver ") + named + ": " + SDL_GetError();
            *advice = "Run it on a desktop, under xvfb-run, or name another video driver in "
                      "SDL_VIDEODRIVER; the ones built in are " + drivers;
        } else {
            last_error_text = std::string("video driver ") + named + " is not available";
            *advice = "The ones built in are " + drivers;
        }
        return false;
    }
    *advice = "Run it on a desktop, under xvfb-run, or name a video driver in SDL_VIDEODRIVER";
    std::string reasons;
    for (const char* driver : kDisplayDrivers) {
        std::string why = "not built in";
        if (driver_built_in(driver) && !driver_worth_trying(driver)) why = "no display named";
        if (driver_built_in(driver) && driver_worth_trying(driver)) {
            // The hint limits this attempt to one driver. It is reset afterwards so that the
            // choice does not carry over to the next attempt, and SDL's error is copied into why
            // before another SDL call can replace it.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            why = started ? "" : SDL_GetError();
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (started) return true;
        }
        // With neither driver usable the text may become "x11: not built in; wayland: no display
        // named", which then goes in brackets after "no display".
        reasons += std::string(reasons.empty() ? "" : "; ") + driver + ": " + why;
    }
    last_error_text = "no display (" + reasons + ")";
    return false;
}

// Gives the desktop its own mode back when the program exits while a window is full-screen. Exit
// handlers registered after a static object was built run before it is destroyed, so window_table
// can still be read here.
void restore_display_at_exit() {
    if (video_started) platform_window_leave_all_fullscreen();
}

// Asks the table before SDL, so an SDL window that was not made here is refused. A non-null result
// also proves that the entry exists, which is why callers then use entry_of without a null check.
SDL_Window* sdl_window(WindowHandle window) {
    if (window == 0 || window_table.find(window) == window_table.end()) return nullptr;
    return SDL_GetWindowFromID(window);
}

// The pointer stays good while other windows come and go, since a map does not move its entries,
// but it dies with its own window. Ask again after running a window procedure.
WindowEntry* entry_of(WindowHandle window) {
    auto it = window_table.find(window);
    return it == window_table.end() ? nullptr : &it->second;
}

// Names are compared with regard to case. The pointer leads into a vector that may move when
// another class is registered, so platform_window_create copies the procedure out before running
// it.
const WindowClass* class_of(const char* name) {
    if (!name) return nullptr;
    for (const WindowClass& c : window_classes) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Virtual keys and the SDL key codes they stand for; the first pair of a key wins when
// mapping back.
struct KeyPair {
    uint32_t vk;
    SDL_Keycode sym;
};

// The order matters for keys that occur twice: both Enter keys give VK_RETURN, but VK_RETURN maps
// back to SDLK_RETURN because that pair comes first.
const KeyPair special_keys[] = {
    {VK_BACK, SDLK_BACKSPACE}, {VK_TAB, SDLK_TAB}, {VK_RETURN, SDLK_RETURN},
    {VK_RETURN, SDLK_KP_ENTER}, {VK_SHIFT, SDLK_LSHIFT}, {VK_SHIFT, SDLK_RSHIFT},
    {VK_CONTROL, SDLK_LCTRL}, {VK_CONTROL, SDLK_RCTRL}, {VK_MENU, SDLK_LALT},
    {VK_MENU, SDLK_RALT}, {VK_PAUSE, SDLK_PAUSE}, {VK_CAPITAL, SDLK_CAPSLOCK},
    {VK_ESCAPE, SDLK_ESCAPE}, {VK_SPACE, SDLK_SPACE}, {VK_PRIOR, SDLK_PAGEUP},
    {VK_NEXT, SDLK_PAGEDOWN}, {VK_END, SDLK_END}, {VK_HOME, SDLK_HOME}, {VK_LEFT, SDLK_LEFT},
    {VK_UP, SDLK_UP}, {VK_RIGHT, SDLK_RIGHT}, {VK_DOWN, SDLK_DOWN}, {VK_INSERT, SDLK_INSERT},
    {VK_DELETE, SDLK_DELETE}, {0x60, SDLK_KP_0}, {0x61, SDLK_KP_1}, {0x62, SDLK_KP_2},
    {0x63, SDLK_KP_3}, {0x64, SDLK_KP_4}, {0x65, SDLK_KP_5}, {0x66, SDLK_KP_6},
    {0x67, SDLK_KP_7}, {0x68, SDLK_KP_8}, {0x69, SDLK_KP_9}, {0x6A, SDLK_KP_MULTIPLY},
    {0x6B, SDLK_KP_PLUS}, {0x6D, SDLK_KP_MINUS}, {0x6E, SDLK_KP_PERIOD},
    {0x6F, SDLK_KP_DIVIDE}, {0xBA, SDLK_SEMICOLON}, {0xBB, SDLK_EQUALS}, {0xBC, SDLK_COMMA},
    {0xBD, SDLK_MINUS}, {0xBE, SDLK_PERIOD}, {0xBF, SDLK_SLASH}, {0xC0, SDLK_BACKQUOTE},
    {0xDB, SDLK_LEFTBRACKET}, {0xDC, SDLK_BACKSLASH}, {0xDD, SDLK_RIGHTBRACKET},
    {0xDE, SDLK_QUOTE},
};

// Letters become their upper-case codes: SDLK_c, which is 99, gives 67, the code of 'C'. A result
// of 0 means the key has no virtual key here, and translate_key_event then drops the event.
uint32_t virtual_key_of(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return uint32_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return uint32_t('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + uint32_t(sym - SDLK_F1);
    for (const KeyPair& k : special_keys) {
        if (k.sym == sym) return k.vk;
    }
    return 0;
}

// Letters are accepted in upper case alone, because the lower-case codes overlap other keys: 0x61
// is 'a' in ASCII but keypad 1 in special_keys. The last function key taken is VK_F1 + 11, which
// is F12.
SDL_Keycode sdl_key_of(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return SDL_Keycode(SDLK_a + int(vk - 'A'));
    if (vk >= '0' && vk <= '9') return SDL_Keycode(SDLK_0 + int(vk - '0'));
    if (vk >= VK_F1 && vk < VK_F1 + 12) return SDL_Keycode(SDLK_F1 + int(vk - VK_F1));
    for (const KeyPair& k : special_keys) {
        if (k.vk == vk) return k.sym;
    }
    return SDLK_UNKNOWN;
}

// A queue nobody empties (thread messages are only taken by an unfiltered peek) stops
// growing at this size, as the window system's own queues do.
constexpr size_t MESSAGE_QUEUE_LIMIT = 10000;

// When the queue is full the new message is refused and the older ones stay. The event translators
// ignore the result, while platform_window_post_message passes it on to its caller.
bool queue_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message_queue.size() >= MESSAGE_QUEUE_LIMIT) return false;
    message_queue.push_back(PlatformMessage{window, message, wparam, lparam});
    return true;
}

// The window a quit request closes: the focused one, else the newest.
WindowHandle quit_target() {
    WindowHandle focused = platform_window_focused();
    if (focused) return focused;
    // The map is sorted by id and SDL hands out rising ids, so the last entry is the newest
    // window.
    return window_table.empty() ? 0 : window_table.rbegin()->first;
}

void translate_window_event(const SDL_WindowEvent& e) {
    WindowHandle w = e.windowID;
    WindowEntry* entry = entry_of(w);
    // Events may still arrive for a window that has been destroyed; they have nobody to go to.
    if (!entry) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // If the focus comes back before the expected loss was seen, the mark must go, or it
            // would swallow a later, real loss.
            entry->focus_lost_by_hiding = false;
            queue_message(w, WM_ACTIVATEAPP, 1, 0);
            queue_message(w, WM_ACTIVATE, WA_ACTIVE, 0);
            queue_message(w, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (entry->focus_lost_by_hiding) {
                // The mark covers one loss; the next one is reported as a deactivation again.
                entry->focus_lost_by_hiding = false;
                break;
            }
            queue_message(w, WM_ACTIVATE, WA_INACTIVE, 0);
            queue_message(w, WM_ACTIVATEAPP, 0, 0);
            queue_message(w, WM_KILLFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            queue_message(w, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The width goes in the low 16 bits and the height in the next 16: 800 by 600 gives
            // 600 * 65536 + 800 = 39322400.
            queue_message(w, WM_SIZE, SIZE_RESTORED,
                          intptr_t((uint32_t(e.data1) & 0xFFFF) | ((uint32_t(e.data2) & 0xFFFF) << 16)));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            queue_message(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            // Coordinates may be negative on a desktop with several screens. The mask keeps an x
            // of -5 as 0xFFFB, so that its sign bits do not overwrite y; a reader has to take each
            // half as a signed 16-bit number.
            queue_message(w, WM_MOVE, 0,
                          intptr_t((uint32_t(e.data1) & 0xFFFF) | ((uint32_t(e.data2) & 0xFFFF) << 16)));
            break;
        case SDL_WINDOWEVENT_SHOWN:
            queue_message(w, WM_SHOWWINDOW, 1, 0);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            queue_message(w, WM_SHOWWINDOW, 0, 0);
            break;
        default:
            break;
    }
}

void translate_key_event(const SDL_KeyboardEvent& e) {
    WindowHandle w = e.windowID;
    // A key event whose window is not in the table goes to the focused window, and is dropped when
    // there is none.
    if (!entry_of(w)) w = platform_window_focused();
    if (!w) return;
    uint32_t vk = virtual_key_of(e.keysym.sym);
    if (vk == 0) return;
    // When Alt itself is released the modifier state may no longer show it, so the key is checked
    // as well.
    bool alt = (e.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    bool system_key = alt || vk == VK_F1 + 9;  // F10 is a system key too
    // Repeat count 1, the key's scan code in bits 16..23, previous state and transition bits.
    uint32_t lparam = 1u | ((uint32_t(e.keysym.scancode) & 0xFF) << 16);
    if (alt) lparam |= 1u << 29;
    if (e.type == SDL_KEYDOWN) {
        if (e.repeat) lparam |= 1u << 30;
        queue_message(w, system_key ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, intptr_t(lparam));
    } else {
        // A release reports the key as down before and going up now. Enter has scan code 40, so
        // without Alt its press gives 0x00280001, a repeated press 0x40280001 and its release
        // 0xC0280001.
        lparam |= (1u << 30) | (1u << 31);
        queue_message(w, system_key ? WM_SYSKEYUP : WM_KEYUP, vk, intptr_t(lparam));
    }
}

// Characters below 256 become one WM_CHAR each; others have no byte in the engine's text.
void translate_text_event(const SDL_TextInputEvent& e) {
    WindowHandle w = e.windowID;
    if (!entry_of(w)) w = platform_window_focused();
    if (!w) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
    while (*p) {
        uint32_t cp;
        int extra;
        // The first byte tells how many continuation bytes follow and holds the top bits of the
        // character. For the bytes C3 A9, cp starts as 3 with one byte to come, and (3 << 6) |
        // 0x29 makes 233, which is sent as one WM_CHAR.
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The closing zero fails this test too, so a sequence cut short does not read past the
            // end of the text. The byte that failed is not skipped; the outer loop looks at it as
            // a new first byte.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // The test for 0 drops a zero that was encoded in two bytes, which would otherwise reach
        // the program as a character.
        if (ok && cp > 0 && cp < 256) queue_message(w, WM_CHAR, cp, 1);
    }
}

void translate_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: {
            // A quit request becomes a WM_CLOSE, so the window's procedure decides what happens.
            // With no window open it is dropped.
            WindowHandle w = quit_target();
            if (w) queue_message(w, WM_CLOSE, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT:
            translate_window_event(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translate_key_event(e.key);
            break;
        case SDL_TEXTINPUT:
            translate_text_event(e.text);
            break;
        default:
            break;
    }
}

// Takes every pending window-system event: window, keyboard, text and quit events become
// messages; the rest (mouse, joystick, audio) is dropped here, so the queue never fills up.
// Services that read those do it through state queries or event watches, which see each event
// as it arrives. While the event watch is held, the events of its one take are used.
void pump_events() {
    if (!video_started) return;
    // SDL_PeepEvents with these arguments reads what is already in SDL's queue and gathers nothing
    // new, so this call comes before the loop.
    platform_event_watch_take_events();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate_event(e);
}

// SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
// number on an error; the last two both count as failure.
bool push_event(SDL_Event* e) {
    if (!video_started) return false;
    return SDL_PushEvent(e) == 1;
}

}  // namespace

bool platform_video_init() {
    if (video_started) return true;
    if (video_failed) return false;
    // SDL would otherwise add a quit event when the last window is asked to close, and
    // translate_event would turn that into a second WM_CLOSE.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Keeps SDL from minimizing a full-screen window when it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    std::string advice;
    if (!start_video_driver(&advice)) {
        video_failed = true;
        std::fprintf(stderr, "Quarnix: cannot open a window: %s. %s.\n", last_error_text.c_str(),
                     advice.c_str());
        return false;
    }
    video_started = true;
    // The keyboard and the mouse see every event from the first one on.
    platform_event_watch_install();
    // Reached once per process, since a successful start returns early from then on; the handler
    // is therefore registered once.
    std::atexit(restore_display_at_exit);
    return true;
}

// Asking is not free of effects: the first call starts video, and prints the reason if that fails.
bool platform_video_available() {
    return platform_video_init();
}

// Points into last_error_text, so copy it before the next failure replaces the text. It is empty
// before the first failure, and a later success does not clear it.
const char* platform_last_error() {
    return last_error_text.c_str();
}

bool platform_window_register_class(const char* class_name, WindowProc proc) {
    // A name that is already registered is refused and keeps its first procedure.
    if (!class_name || !*class_name || !proc || class_of(class_name)) return false;
    window_classes.push_back(WindowClass{class_name, proc});
    return true;
}

bool platform_window_class_registered(const char* class_name) {
    return class_of(class_name) != nullptr;
}

WindowHandle platform_window_create(const char* class_name, const char* title, uint32_t style,
                                    int x, int y, int width, int height, int pixel_format) {
    const WindowClass* cls = class_of(class_name);
    // The class is checked first, so an unknown name fails without starting video.
    if (!cls || !platform_video_init()) return 0;
    if (pixel_format == 0) pixel_format = platform_gl_choose_pixel_format(PixelFormatRequest());
    // SDL takes the OpenGL attributes over when it creates a window, so the format has to be
    // settled before SDL_CreateWindow.
    if (!platform_gl_prepare_window_format(pixel_format)) return 0;
    // The window starts hidden, so WM_CREATE is handled before anything can be seen; WS_VISIBLE is
    // honoured afterwards.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* w = SDL_CreateWindow(title ? title : "", x, y, width > 0 ? width : 1,
                                     height > 0 ? height : 1, flags);
    if (!w) {
        last_error_text = SDL_GetError();
        return 0;
    }
    WindowHandle id = SDL_GetWindowID(w);
    // The entry must be in the table before WM_CREATE is sent, or the procedure could not use the
    // handle it is given.
    window_table[id] = WindowEntry{cls->name, cls->proc, style & ~WS_VISIBLE, 0, pixel_format,
                                   false};
    WindowProc proc = cls->proc;
    proc(id, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE) platform_window_show(id, SW_SHOW);
    // The procedure may have destroyed the window during WM_CREATE or while it was being shown;
    // the caller then gets 0 instead of a dead handle. The value returned for WM_CREATE itself is
    // not looked at.
    return platform_window_exists(id) ? id : 0;
}

bool platform_window_destroy(WindowHandle window) {
    WindowEntry* entry = entry_of(window);
    if (!entry) return false;
    WindowProc proc = entry->proc;
    // Sent while the window still exists, so the procedure can still ask for its title, size or
    // native window.
    proc(window, WM_DESTROY, 0, 0);
    entry = entry_of(window);  // the procedure may have destroyed it already
    if (!entry) return true;
    SDL_Window* w = SDL_GetWindowFromID(window);
    if (w) {
        if (entry->fullscreen) SDL_SetWindowFullscreen(w, 0);
        // The GL context must let go of the window before the window is destroyed.
        if (SDL_GL_GetCurrentWindow() == w) platform_gl_make_current(0, nullptr);
        SDL_DestroyWindow(w);
    }
    window_table.erase(window);
    // Messages still waiting for this window go with it, so a later peek cannot return a dead
    // handle. Thread messages, which have window 0, stay; a posted WM_QUIT is one of them.
    for (auto it = message_queue.begin(); it != message_queue.end();) {
        if (it->window == window) {
            it = message_queue.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool platform_window_exists(WindowHandle window) {
    return sdl_window(window) != nullptr;
}

int platform_window_count() {
    return int(window_table.size());
}

// Handles come in rising order of id, at most max of them. With a null out it just counts, but
// still stops at max; platform_window_count gives the full number.
int platform_window_list(WindowHandle* out, int max) {
    int n = 0;
    for (const auto& kv : window_table) {
        if (n >= max) break;
        if (out) out[n] = kv.first;
        ++n;
    }
    return n;
}

int platform_window_pixel_format(WindowHandle window) {
    WindowEntry* entry = entry_of(window);
    return entry ? entry->pixel_format : 0;
}

// The SDL_Window stays owned here and is valid until platform_window_destroy.
void* platform_window_native(WindowHandle window) {
    return sdl_window(window);
}

bool platform_window_set_title(WindowHandle window, const char* title) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    SDL_SetWindowTitle(w, title ? title : "");
    return true;
}

int platform_window_get_title(WindowHandle window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Set before the lookup, so an unknown window leaves an empty string and not old contents.
    buffer[0] = 0;
    SDL_Window* w = sdl_window(window);
    if (!w) return 0;
    const char* title = SDL_GetWindowTitle(w);
    size_t n = std::strlen(title);
    // One byte is kept for the closing zero: a size of 4 turns "Window" into "Win" and returns 3.
    if (n > size_t(size - 1)) n = size_t(size - 1);
    std::memcpy(buffer, title, n);
    buffer[n] = 0;
    return int(n);
}

// The result tells whether the window was visible before, not whether the call worked; an unknown
// window also gives false.
bool platform_window_show(WindowHandle window, int show_command) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    bool was_visible = (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
    if (show_command == SW_HIDE) {
        // The window system reports the focus loss later, in order with the other events.
        if (was_visible && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS)) {
            // Set just for a visible window that has the focus. For another one no focus loss
            // would follow, and the mark would wait and swallow a later, real one. SDL's flags are
            // read before the hiding, which changes them.
            entry_of(window)->focus_lost_by_hiding = true;
        }
        SDL_HideWindow(w);
    } else {
        SDL_ShowWindow(w);
        // These two commands also bring a minimized or maximized window back to its normal size.
        if (show_command == SW_RESTORE || show_command == SW_SHOWNORMAL) SDL_RestoreWindow(w);
    }
    return was_visible;
}

bool platform_window_is_visible(WindowHandle window) {
    SDL_Window* w = sdl_window(window);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
}

// The caption bit switches the border and WS_VISIBLE shows the window; leaving WS_VISIBLE out does
// not hide it. The other bits are stored for platform_window_get_style and have no effect on the
// SDL window.
bool platform_window_set_style(WindowHandle window, uint32_t style) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    WindowEntry* entry = entry_of(window);
    entry->style = style & ~WS_VISIBLE;
    SDL_SetWindowBordered(w, (style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    if (style & WS_VISIBLE) SDL_ShowWindow(w);
    return true;
}

uint32_t platform_window_get_style(WindowHandle window) {
    WindowEntry* entry = entry_of(window);
    if (!entry) return 0;
    return entry->style | (platform_window_is_visible(window) ? WS_VISIBLE : 0);
}

bool platform_window_set_ex_style(WindowHandle window, uint32_t ex_style) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    entry_of(window)->ex_style = ex_style;
    // The topmost bit is the one passed on to SDL; the rest is stored and handed back.
    SDL_SetWindowAlwaysOnTop(w, (ex_style & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    return true;
}

uint32_t platform_window_get_ex_style(WindowHandle window) {
    WindowEntry* entry = entry_of(window);
    return entry ? entry->ex_style : 0;
}

bool platform_window_set_pos(WindowHandle window, int insert_after, int x, int y, int width,
                             int height, uint32_t flags) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    WindowEntry* entry = entry_of(window);
    // Other values of insert_after leave the stacking as it is. The bit in ex_style is kept in
    // step, so platform_window_get_ex_style reports the change.
    if (insert_after == HWND_TOPMOST) {
        entry->ex_style |= WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(w, SDL_TRUE);
    } else if (insert_after == HWND_NOTOPMOST) {
        entry->ex_style &= ~WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
    }
    // A width or height of 0 or less leaves the size alone, while a negative position is valid and
    // is passed on.
    if (!(flags & SWP_NOSIZE) && width > 0 && height > 0) SDL_SetWindowSize(w, width, height);
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w, x, y);
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(w);
    return true;
}

// Right and bottom lie just past the window: position 100, 50 and size 640 by 480 give 100, 50,
// 740, 530. SDL measures the client area, so title bar and border are not counted.
bool platform_window_get_rect(WindowHandle window, PlatformRect* rect) {
    SDL_Window* w = sdl_window(window);
    if (!w || !rect) return false;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    *rect = PlatformRect{x, y, x + width, y + height};
    return true;
}

bool platform_window_get_client_size(WindowHandle window, int* width, int* height) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    if (width) *width = cw;
    if (height) *height = ch;
    return true;
}

bool platform_window_raise(WindowHandle window) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    SDL_RaiseWindow(w);
    return true;
}

WindowHandle platform_window_focused() {
    if (!video_started) return 0;
    SDL_Window* w = SDL_GetKeyboardFocus();
    if (!w) return 0;
    WindowHandle id = SDL_GetWindowID(w);
    // The focus may be on an SDL window that is not in the table, which counts as no focus here.
    return entry_of(id) ? id : 0;
}

bool platform_window_set_fullscreen(WindowHandle window, bool fullscreen) {
    SDL_Window* w = sdl_window(window);
    if (!w) return false;
    WindowEntry* entry = entry_of(window);
    if (fullscreen) {
        DisplayMode want;
        // Without a requested mode the desktop's own size is used.
        if (!platform_display_current_request(&want)) platform_display_desktop_mode(&want);
        SDL_DisplayMode mode;
        // A pixel format and refresh rate of 0 leave both to SDL.
        SDL_zero(mode);
        mode.w = want.width;
        mode.h = want.height;
        SDL_DisplayMode closest;
        // SDL returns null when no mode is large enough; the window then keeps the display mode it
        // had, and the switch is still tried.
        if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &mode, &closest)) {
            SDL_SetWindowDisplayMode(w, &closest);
        }
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) {
            last_error_text = SDL_GetError();
            return false;
        }
    } else if (SDL_SetWindowFullscreen(w, 0) != 0) {
        last_error_text = SDL_GetError();
        return false;
    }
    entry->fullscreen = fullscreen;
    return true;
}

bool platform_window_is_fullscreen(WindowHandle window) {
    WindowEntry* entry = entry_of(window);
    return entry && entry->fullscreen;
}

// Switches windows that are already full-screen once more, because platform_window_set_fullscreen
// reads the requested mode afresh on each call. The handles are collected first, so the loop that
// switches does not walk the table.
void platform_window_apply_display_mode() {
    std::vector<WindowHandle> ids;
    for (const auto& kv : window_table) {
        if (kv.second.fullscreen) ids.push_back(kv.first);
    }
    for (WindowHandle id : ids) platform_window_set_fullscreen(id, true);
}

void platform_window_leave_all_fullscreen() {
    std::vector<WindowHandle> ids;
    for (const auto& kv : window_table) {
        if (kv.second.fullscreen) ids.push_back(kv.first);
    }
    // A successful call clears the window's fullscreen mark, so a second run finds nothing left to
    // do for it.
    for (WindowHandle id : ids) platform_window_set_fullscreen(id, false);
}

// Looks for the oldest message that fits. Filter 0 takes messages of every window and of the
// thread; a window's handle passes over thread messages such as WM_QUIT. Without remove the
// message stays and the next peek finds it again.
bool platform_window_peek_message(PlatformMessage* out, WindowHandle filter, bool remove) {
    pump_events();
    for (auto it = message_queue.begin(); it != message_queue.end(); ++it) {
        if (filter != 0 && it->window != filter) continue;
        if (out) *out = *it;
        // Erasing invalidates the iterator, so the message is copied out before and the loop is
        // left right after.
        if (remove) message_queue.erase(it);
        return true;
    }
    return false;
}

bool platform_window_post_message(WindowHandle window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam) {
    // Window 0 is allowed and makes a thread message; another handle has to be in the table.
    if (window != 0 && !entry_of(window)) return false;
    return queue_message(window, message, wparam, lparam);
}

void platform_post_quit_message(int exit_code) {
    // Widening through intptr_t keeps the sign, so an exit code of -1 reads as -1 again when
    // wparam is cast back to int.
    queue_message(0, WM_QUIT, uintptr_t(intptr_t(exit_code)), 0);
}

intptr_t platform_window_send_message(WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam) {
    WindowEntry* entry = entry_of(window);
    if (!entry) return 0;
    // The procedure is copied out because it may destroy its own window, and the entry with it,
    // while it runs.
    WindowProc proc = entry->proc;
    return proc(window, message, wparam, lparam);
}

intptr_t platform_window_dispatch_message(const PlatformMessage& message) {
    return platform_window_send_message(message.window, message.message, message.wparam,
                                        message.lparam);
}

// Makes characters for four keys that SDL does not report as text input. Letters and digits arrive
// through translate_text_event, so translating them here would double them. The character goes to
// the end of the queue, behind messages already waiting.
bool platform_window_translate_message(const PlatformMessage& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    uintptr_t c;
    switch (message.wparam) {
        case VK_RETURN: c = 13; break;
        case VK_TAB: c = 9; break;
        case VK_BACK: c = 8; break;
        case VK_ESCAPE: c = 27; break;
        default: return false;
    }
    uint32_t kind = message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    return platform_window_post_message(message.window, kind, c, message.lparam);
}

intptr_t platform_window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam) {
    (void)lparam;
    switch (message) {
        case WM_CLOSE:
            platform_window_destroy(window);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command are not part of its number: 0xF063 still matches
            // SC_CLOSE, which is 0xF060. WM_CLOSE is sent to the window's own procedure, so a
            // program that handles it keeps its say.
            if ((wparam & 0xFFF0) == SC_CLOSE) platform_window_send_message(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_ERASEBKGND:
            // Tells the caller that the background has been dealt with.
            return 1;
        default:
            return 0;
    }
}

// Pumps first, so that events still waiting in SDL are thrown away too and do not turn up at the
// next peek. Posted messages, WM_QUIT included, are lost as well.
void platform_window_flush_messages() {
    pump_events();
    message_queue.clear();
}

// Puts the event in SDL's queue; the messages appear at the next pump. The real keyboard focus
// does not move, so platform_window_focused keeps its answer.
bool platform_event_push_focus(WindowHandle window, bool gained) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return push_event(&e);
}

bool platform_event_push_close(WindowHandle window) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return push_event(&e);
}

// The window to close is chosen when the event is pumped, not here.
bool platform_event_push_quit() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    return push_event(&e);
}

bool platform_event_push_key(WindowHandle window, uint32_t virtual_key, bool down, bool alt) {
    SDL_Keycode sym = sdl_key_of(virtual_key);
    if (sym == SDLK_UNKNOWN) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    // The scan code follows the current keyboard layout and ends up in lparam when the event is
    // translated.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    // With alt set, translate_key_event makes a system key message of it.
    e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    return push_event(&e);
}

bool platform_event_push_text(WindowHandle window, const char* utf8) {
    if (!utf8) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    size_t n = std::strlen(utf8);
    // Text that does not fit the event together with its closing zero is refused, not cut.
    if (n >= sizeof(e.text.text)) return false;
    // The closing zero is copied too, since translate_text_event reads up to it.
    std::memcpy(e.text.text, utf8, n + 1);
    return push_event(&e);
}

// Reports a new size without changing the window: WM_SIZE carries these numbers, while
// platform_window_get_client_size still gives the real ones.
bool platform_event_push_resize(WindowHandle window, int width, int height) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = width;
    e.window.data2 = height;
    return push_event(&e);
}
