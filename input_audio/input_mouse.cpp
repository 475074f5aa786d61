// The mouse: device reads, the per-record movement and wheel counts, the pointer mode and the
// mouse commands with the screen orientation.
#include "input_audio/input_mouse.h"

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "platform/mouse.h"

namespace {

// Without the mouse device and with the pointer hidden, the pointer is put back here after
// every read, so that it never stops at a screen edge.
constexpr int POINTER_PARK_X = 200;
constexpr int POINTER_PARK_Y = 200;

void screen_to_client(WindowHandle window, int cx, int cy, int32_t* x, int32_t* y) {
    platform_mouse_screen_to_client(window, &cx, &cy);
    *x = cx;
    *y = cy;
}

void cursor_client(WindowHandle window, int32_t* x, int32_t* y) {
    int cx = 0, cy = 0;
    platform_mouse_cursor_screen(&cx, &cy);
    screen_to_client(window, cx, cy, x, y);
}

// Uses the same bits as the device path: 1 left, 2 right, 4 middle.
uint32_t async_button_flags() {
    uint32_t held = platform_mouse_async_buttons();
    uint32_t flags = 0;
    if (held & PLATFORM_MOUSE_LEFT) flags |= 1;
    if (held & PLATFORM_MOUSE_RIGHT) flags |= 2;
    if (held & PLATFORM_MOUSE_MIDDLE) flags |= 4;
    return flags;
}

// The mode comes from mouse_level, so a change of level must be stored before this is called.
bool acquire_mouse(InputSystem* input) {
    return platform_mouse_acquire(input->window, input->mouse_level == MOUSE_LEVEL_EXCLUSIVE);
}

// Both limits are inclusive, so x may equal the window's width. If the rectangle cannot be had,
// the position stays unclamped.
void clamp_to_window(WindowHandle window, int32_t* x, int32_t* y) {
    PlatformRect rect{};
    if (!platform_window_get_rect(window, &rect)) return;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    *x = *x < 0 ? 0 : (*x > w ? w : *x);
    *y = *y < 0 ? 0 : (*y > h ? h : *y);
}

// Keeps the low 16 bits, so a value beyond the range wraps instead of saturating: 40000 becomes
// -25536.
int16_t as_int16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

}  // namespace

// An index outside the list falls back to record 0; null means there is no record at all.
MouseRecord* input_current_mouse_record(InputSystem* input) {
    if (!input || input->mice.count <= 0 || !input->mice.data) return nullptr;
    int32_t i = input->current_mouse;
    if (i < 0 || i >= input->mice.count) i = 0;
    return &input->mice.data[i];
}

int32_t input_mouse_count() { return 1; }

void input_select_mouse(InputSystem* input, int32_t) {
    if (!input) return;
    input->current_mouse = 0;
    // A record is made only while the list is empty, so selecting again keeps the current position
    // and wheel count. If the reservation fails there is still no record, and reads report zeros.
    if (input->mice.count < 1 && grow_array_reserve(&input->mice, 1)) {
        input->mice.data[0] = {0, 0, 100, 100, 0};
        input->mice.count = 1;
    }
}

// x and y go in as well as out: a visible pointer replaces them with its window position, while a
// hidden one adds its movement to them. The caller must therefore set them first.
uint32_t input_read_mouse_device(InputSystem* input, int32_t* x, int32_t* y, int32_t* wheel) {
    uint32_t flags = 0;
    *wheel = 0;
    if (input->mouse) {
        PlatformMouseReading reading{};
        bool read = platform_mouse_device_read(&reading);
        if (!read) {
            // A failed read usually calls for acquiring the mouse again, followed by one more
            // read. If acquiring fails twice, or succeeds only the second time, this call reports
            // no buttons and leaves x and y alone.
            if (!acquire_mouse(input)) {
                acquire_mouse(input);
                return 0;
            }
            read = platform_mouse_device_read(&reading);
        }
        // The wheel counts as one step per read in its direction, however far the reading says it
        // turned.
        if (read) {
            *wheel = reading.wheel > 0 ? 1 : (reading.wheel < 0 ? -1 : 0);
            if (input->pointer_visible) {
                screen_to_client(input->window, reading.screen_x, reading.screen_y, x, y);
            } else {
                *x += reading.dx;
                *y += reading.dy;
            }
            if (reading.buttons & PLATFORM_MOUSE_LEFT) flags |= 1;
            if (reading.buttons & PLATFORM_MOUSE_RIGHT) flags |= 2;
            if (reading.buttons & PLATFORM_MOUSE_MIDDLE) flags |= 4;
        }
    } else if (input->pointer_visible) {
        cursor_client(input->window, x, y);
        flags = async_button_flags();
    } else {
        int px = 0, py = 0;
        // Movement is the distance from the parking point, so a pointer found at x 203 adds 3. It
        // is put back at once so that the next read starts from the same point.
        if (platform_mouse_cursor_screen(&px, &py)) {
            platform_mouse_warp_screen(POINTER_PARK_X, POINTER_PARK_Y);
            *x += px - POINTER_PARK_X;
            *y += py - POINTER_PARK_Y;
        }
        flags = async_button_flags();
    }
    clamp_to_window(input->window, x, y);
    return flags;
}

// Movement is measured from prev_x and prev_y, the position of the last committing read. With a
// hidden pointer, uncommitted movements of 3 and then 4 report dx 3 and then 7; a commit makes the
// next read start from there.
void input_read_mouse(InputSystem* input, MouseState* out, uint8_t commit) {
    MouseState state{};
    MouseRecord* r = input_current_mouse_record(input);
    if (r) {
        int32_t lx, ly, w = 0;
        uint32_t flags;
        if (input->pointer_visible) {
            lx = r->prev_x;
            ly = r->prev_y;
            flags = input_read_mouse_device(input, &lx, &ly, &w);
        } else {
            lx = r->x;
            ly = r->y;
            flags = input_read_mouse_device(input, &lx, &ly, &w);
            // Stored even without commit, because relative movement is handed over once and would
            // otherwise be lost.
            r->x = lx;
            r->y = ly;
        }
        // Adds this read's step to those kept since the last commit, so steps seen by uncommitted
        // reads still count.
        int32_t wheel = r->wheel + w;
        state.dx = as_int16(lx - r->prev_x);
        state.dy = as_int16(ly - r->prev_y);
        state.wheel = as_int16(wheel);
        state.left = (flags & 1) ? 1 : 0;
        state.right = (flags & 2) ? 1 : 0;
        state.middle = (flags & 4) ? 1 : 0;
        if (!commit) {
            r->wheel = wheel;
        } else {
            if (input->pointer_visible) {
                r->x = r->prev_x = lx;
                r->y = r->prev_y = ly;
            } else {
                r->prev_x = r->x;
                r->prev_y = r->y;
            }
            r->wheel = 0;
        }
    }
    if (out) *out = state;
}

uint8_t input_any_mouse_button(InputSystem* input) {
    if (!input) return 0;
    MouseState state{};
    // These reads commit, so a button test also restarts the movement measurement and clears the
    // wheel count. The answer comes from the last read alone.
    for (int32_t i = 0; i < input->mice.count; ++i) input_read_mouse(input, &state, 1);
    input_read_mouse(input, &state, 0);
    return (state.left || state.right || state.middle) ? 1 : 0;
}

void input_apply_pointer(InputSystem* input, bool show) {
    if (!input) return;
    if (input->mouse) {
        // The mouse is released first, then taken again under the new level, which acquire_mouse
        // reads from the input object.
        platform_mouse_unacquire();
        input->mouse_level = show ? MOUSE_LEVEL_SHARED : MOUSE_LEVEL_EXCLUSIVE;
        acquire_mouse(input);
    }
    if (show) {
        MouseRecord* r = input_current_mouse_record(input);
        // On the change from hidden to shown, the system pointer is moved to the recorded
        // position, so it appears where the program last knew it. This needs the old
        // pointer_visible, which is why the flag is updated last.
        if (!input->pointer_visible && r) {
            int x = r->prev_x, y = r->prev_y;
            platform_mouse_client_to_screen(input->window, &x, &y);
            platform_mouse_warp_screen(x, y);
        }
        platform_mouse_show_pointer(true);
    } else {
        platform_mouse_show_pointer(false);
    }
    input->pointer_visible = show ? 1 : 0;
}

int32_t cmd_mouse_count() { return 1; }

void cmd_mouse_select(int32_t n) {
    input_select_mouse(engine_input, n < input_mouse_count() ? n : 0);
}

int32_t cmd_mouse_value(int32_t which) {
    if (which < 0 || which > 5) return 0;
    MouseState state{};
    // The read does not commit, so a program can ask for several values in turn without using up
    // the movement or wheel steps.
    input_read_mouse(engine_input, &state, 0);
    switch (which) {
        case 0:
        case 1: {
            // A movement turns as the difference of two turned points, without their offsets.
            int32_t dx = state.dx, dy = state.dy;
            if (engine_renderer) {
                int32_t ox, oy;
                // If a turn maps x to 800 - x, a movement of 5 goes from 800 to 795 and gives -5.
                renderer_orient_point(engine_renderer, 0, 0, &ox, &oy);
                renderer_orient_point(engine_renderer, state.dx, state.dy, &dx, &dy);
                dx -= ox;
                dy -= oy;
            }
            return which == 0 ? dx : dy;
        }
        case 2: return state.wheel;
        case 3: return state.left;
        case 4: return state.right;
        default: return state.middle;
    }
}

void cmd_mouse_state(int32_t* x, int32_t* y, int32_t* left, int32_t* right) {
    MouseState state{};
    // Committing first brings prev_x and prev_y up to date; they are the position reported below.
    input_read_mouse(engine_input, &state, 1);
    int32_t px = 0, py = 0;
    MouseRecord* r = input_current_mouse_record(engine_input);
    if (r && engine_renderer) {
        const OpenGLVeviveve* renderer = engine_renderer;
        renderer_orient_point(renderer, r->prev_x, r->prev_y, &px, &py);
        // Orientations 1 and 3 swap the sides, so the limits for x and y are swapped too.
        bool turned = renderer->orientation == 1 || renderer->orientation == 3;
        int32_t wb = turned ? renderer->height : renderer->width;
        int32_t hb = turned ? renderer->width : renderer->height;
        px = px < 0 ? 0 : (px > wb ? wb : px);
        py = py < 0 ? 0 : (py > hb ? hb : py);
        // The clamped position is turned back and stored, so later movement is measured from what
        // was reported.
        renderer_unorient_point(renderer, px, py, &r->prev_x, &r->prev_y);
    } else if (r) {
        px = r->prev_x;
        py = r->prev_y;
    }
    if (x) *x = px;
    if (y) *y = py;
    if (left) *left = state.left;
    if (right) *right = state.right;
}

void cmd_mouse_state_float(double* x, double* y, double* left, double* right) {
    int32_t ix, iy, il, ir;
    cmd_mouse_state(&ix, &iy, &il, &ir);
    if (x) *x = ix;
    if (y) *y = iy;
    if (left) *left = il;
    if (right) *right = ir;
}

void cmd_mouse_pointer_show(double show) {
    input_apply_pointer(engine_input, show != 0.0);
}

void cmd_mouse_position_set(int32_t x, int32_t y) {
    MouseRecord* r = input_current_mouse_record(engine_input);
    if (!r) return;
    // The program gives turned coordinates while the record holds unturned ones.
    int32_t ux = x, uy = y;
    if (engine_renderer) renderer_unorient_point(engine_renderer, x, y, &ux, &uy);
    // Setting both positions keeps the jump from being reported as movement while the pointer is
    // hidden. The system pointer itself is not moved here.
    r->x = r->prev_x = ux;
    r->y = r->prev_y = uy;
}
