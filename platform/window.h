// Top-level windows, window classes and the message queue of the main thread, over SDL2.
// Windows are named by their SDL window id and looked up at every use, so a handle of a
// destroyed window is simply "no window" and never a stale pointer.
#pragma once

#include <cstdint>

using WindowHandle = uint32_t;  // 0 = no window
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// Message numbers, as the engine's window procedure knows them.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE low word.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND codes (wparam & 0xFFF0).
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;

// WM_SIZE wparam.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// Virtual keys carried by WM_KEYDOWN / WM_KEYUP (letters and digits are their upper-case ASCII).
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_F1 = 0x70;  // VK_F1 + n - 1 for F1..F12
constexpr uint32_t VK_F4 = 0x73;

// Window styles (what this platform honours: caption = decorated, popup = undecorated).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

// platform_window_set_pos: z-order and flags.
constexpr int HWND_TOP = 0;
constexpr int HWND_TOPMOST = -1;
constexpr int HWND_NOTOPMOST = -2;
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;

// One queued message.
struct PlatformMessage {
    WindowHandle window;  // 0 for a thread message (WM_QUIT)
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

struct PlatformRect {
    int32_t left, top, right, bottom;
};

// Starts SDL's video layer once; false when no display can be opened (the reason is kept in
// platform_last_error()).
bool platform_video_init();
bool platform_video_available();
const char* platform_last_error();

// Window classes: a name and the procedure that gets every message of the class's windows.
// False when the name is empty, the procedure null or the class already exists.
bool platform_window_register_class(const char* class_name, WindowProc proc);
bool platform_window_class_registered(const char* class_name);

// Creates a hidden window with a client area of width x height at (x, y) for OpenGL drawing with
// the given pixel format (platform_gl_choose_pixel_format; 0 = the default format). The class
// procedure gets WM_CREATE before this returns. 0 when the class is unknown, there is no display
// or the window system refuses.
WindowHandle platform_window_create(const char* class_name, const char* title, uint32_t style,
                                    int x, int y, int width, int height, int pixel_format);
// Sends WM_DESTROY to the procedure, drops the window's queued messages and destroys it.
bool platform_window_destroy(WindowHandle window);
bool platform_window_exists(WindowHandle window);
int platform_window_count();
// Up to max of the existing windows, oldest first; returns how many were written.
int platform_window_list(WindowHandle* out, int max);
int platform_window_pixel_format(WindowHandle window);
// Native SDL_Window* for the GL context layer; null for no window.
void* platform_window_native(WindowHandle window);

bool platform_window_set_title(WindowHandle window, const char* title);
// Copies the title into buffer (always terminated); returns its length, 0 for no window.
int platform_window_get_title(WindowHandle window, char* buffer, int size);

// Returns whether the window was visible before. Hiding a window that holds the focus is not its
// deactivation: the focus loss the window system then reports reaches no window procedure.
bool platform_window_show(WindowHandle window, int show_command);
bool platform_window_is_visible(WindowHandle window);
bool platform_window_set_style(WindowHandle window, uint32_t style);
uint32_t platform_window_get_style(WindowHandle window);
bool platform_window_set_ex_style(WindowHandle window, uint32_t ex_style);
uint32_t platform_window_get_ex_style(WindowHandle window);
// Position and client size; insert_after is HWND_TOP, HWND_TOPMOST or HWND_NOTOPMOST.
bool platform_window_set_pos(WindowHandle window, int insert_after, int x, int y, int width,
                             int height, uint32_t flags);
// The window rectangle (decorations are the window manager's and not counted).
bool platform_window_get_rect(WindowHandle window, PlatformRect* rect);
bool platform_window_get_client_size(WindowHandle window, int* width, int* height);
// Raises the window and asks for the input focus.
bool platform_window_raise(WindowHandle window);
// The window holding the keyboard focus, 0 when none of ours does.
WindowHandle platform_window_focused();
// Exclusive fullscreen in the display mode that platform_display_change_mode selected (or the
// desktop's), or back to a normal window.
bool platform_window_set_fullscreen(WindowHandle window, bool fullscreen);
bool platform_window_is_fullscreen(WindowHandle window);
// Used by the display-mode service: re-applies the selected mode to fullscreen windows, or
// takes every fullscreen window back to a normal one.
void platform_window_apply_display_mode();
void platform_window_leave_all_fullscreen();

// The message queue. Pending window-system events are turned into messages first: focus
// gained / lost (WM_ACTIVATEAPP and WM_ACTIVATE), close requests and quit (WM_CLOSE), key
// presses (WM_KEYDOWN / WM_SYSKEYDOWN with Alt held, and the key-up twins), typed text (one
// WM_CHAR per character below 256) and size changes (WM_SIZE). Other events (mouse, joystick,
// audio) are dropped from SDL's queue so that it never fills up: their services read state
// queries or event watches, which see every event as it arrives.
// filter 0 takes any message, thread messages included; a window takes only that window's.
bool platform_window_peek_message(PlatformMessage* out, WindowHandle filter, bool remove);
// Queues a message; window 0 makes a thread message. False for a window that does not exist
// or a full queue (10000 messages).
bool platform_window_post_message(WindowHandle window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam);
void platform_post_quit_message(int exit_code);
// Calls the window's procedure at once; 0 for no window.
intptr_t platform_window_send_message(WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam);
intptr_t platform_window_dispatch_message(const PlatformMessage& message);
// Key presses of Enter, Tab, Backspace and Escape post their character (13, 9, 8, 27) as
// WM_CHAR (WM_SYSCHAR for system keys); printable characters come as WM_CHAR by themselves.
bool platform_window_translate_message(const PlatformMessage& message);
// What a window procedure passes on: WM_CLOSE destroys the window, SC_CLOSE sends WM_CLOSE,
// WM_ERASEBKGND reports 1, everything else 0.
intptr_t platform_window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam);
// Drops every queued message (tests).
void platform_window_flush_messages();

// Synthetic window-system events for tests: they travel the same path as real ones.
bool platform_event_push_focus(WindowHandle window, bool gained);
bool platform_event_push_close(WindowHandle window);
bool platform_event_push_quit();
bool platform_event_push_key(WindowHandle window, uint32_t virtual_key, bool down, bool alt);
bool platform_event_push_text(WindowHandle window, const char* utf8);
bool platform_event_push_resize(WindowHandle window, int width, int height);
