// The input object's life: construction, opening the devices on the main window, the keyboard
// poll of every frame and shutdown.
#include "input_audio/input_system.h"

#include <cstdio>
#include <cstring>

#include "platform/input_devices.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "input_audio/input_mouse.h"
#include "system/error_log.h"

namespace {

// Carries the one input object from an empty state to open devices and back. input_construct must
// run first; input_init then opens the devices or, where they cannot be had, sets up the fallbacks
// and returns early. Between init and shutdown, input_poll_keyboard refreshes key_state, which is
// read through the scan_to_vk table. Controllers reach input_add_joystick through this adapter,
// gather in a temporary context and are copied into the object once the enumeration is over.
// input_shutdown gives the mouse back before it frees the records.
int visit_joystick(const PlatformJoystickInfo* info, void* context) {
    return input_add_joystick(info, static_cast<JoystickEnumContext*>(context));
}

// Scan codes and the virtual keys of a German layout, for testing keys without the keyboard
// device. Caps Lock reads as virtual key 0, which is never down.
struct KeyRange {
    // Entry i of vk belongs to scan code first_scan + i, and only the first count entries are
    // used. In the row starting at 16, entry 5 gives scan code 21 the virtual key 90 (Z).
    uint8_t first_scan;
    uint8_t count;
    uint8_t vk[10];
};

// The ranges do not overlap, so their order is free. Several scan codes may share a virtual key:
// 28 and 156 both give 13.
const KeyRange fixed_keys[] = {
    {0, 2, {13, 27}},
    {2, 9, {49, 50, 51, 52, 53, 54, 55, 56, 57}},
    {11, 5, {48, 219, 221, 8, 9}},
    {16, 10, {81, 87, 69, 82, 84, 90, 85, 73, 79, 80}},
    {26, 4, {186, 187, 13, 17}},
    {30, 9, {65, 83, 68, 70, 71, 72, 74, 75, 76}},
    {39, 5, {192, 222, 220, 16, 191}},
    {44, 10, {89, 88, 67, 86, 66, 78, 77, 188, 190, 189}},
    {54, 5, {16, 106, 18, 32, 0}},
    {59, 10, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121}},
    {69, 10, {144, 145, 103, 104, 105, 109, 100, 101, 102, 107}},
    {79, 5, {97, 98, 99, 96, 110}},
    {86, 3, {226, 122, 123}},
    {156, 2, {13, 17}},
    {181, 1, {111}},
    {184, 1, {18}},
    {199, 3, {36, 38, 33}},
    {203, 1, {37}},
    {205, 1, {39}},
    {207, 5, {35, 40, 34, 45, 46}},
    {219, 3, {91, 92, 93}},
};

}  // namespace

void input_construct(InputSystem* input) {
    grow_array_clear(&input->typed_chars, true);
    grow_array_clear(&input->mice, true);
    if (grow_array_reserve(&input->mice, 1)) {
        // Every reserved slot gets the start values although only one record counts, so no slot
        // within the capacity is left unset.
        for (int32_t i = 0; i < input->mice.capacity; ++i) input->mice.data[i] = {0, 0, 100, 100, 0};
        input->mice.count = 1;
    }
    input->current_mouse = 0;
    input->pointer_visible = 0;
    input->window = 0;
    input->joystick_count = 0;
    input->direct_input = 0;
    input->keyboard = 0;
    input->mouse = 0;
    input->mouse_level = MOUSE_LEVEL_SHARED;
    for (JoystickHandle& j : input->joysticks) j = 0;
    memset(input->joystick_names, 0, sizeof input->joystick_names);
    memset(input->key_state, 0, sizeof input->key_state);
}

// A failed keyboard or mouse acquire is logged and the rest of the setup still runs; only missing
// devices end it early. The two error results therefore never compete.
int32_t input_init(InputSystem* input, WindowHandle window, void*, uint8_t direct_mouse) {
    int32_t result = 1;
    input->current_mouse = 0;
    input->direct_input = platform_input_devices_open() ? 1 : 0;
    if (!input->direct_input) {
        error_log_append("No DX_Input\n");
        result = INPUT_NO_DEVICES;
    }

    input->window = window;
    // Position and reference start equal, so the pointer's place at start does not count as
    // movement in the first read.
    if (MouseRecord* r = input_current_mouse_record(input)) {
        int x = 0, y = 0;
        platform_mouse_cursor_screen(&x, &y);
        platform_mouse_screen_to_client(window, &x, &y);
        r->x = r->prev_x = x;
        r->y = r->prev_y = y;
    }
    memset(input->key_state, 0, sizeof input->key_state);

    if (!input->direct_input) {
        int32_t count = platform_joystick_plain_count();
        // The name table has JOYSTICK_MAX rows, so a service reporting 12 controllers is cut to 10
        // before the names are written.
        input->joystick_count = count > JOYSTICK_MAX ? JOYSTICK_MAX : count;
        input->joysticks[0] = input->joysticks[1] = 0;
        for (int32_t j = 0; j < input->joystick_count; ++j) {
            platform_joystick_plain_name(j, input->joystick_names[j], JOYSTICK_NAME_SIZE);
        }
        input_build_key_table(input, 0);
        return result;
    }

    // The keyboard is shared with the rest of the desktop and read only while the window is in
    // front; it can always be opened where the devices exist.
    input->keyboard = 1;
    // A failure here is not final, because input_poll_keyboard acquires again before each read.
    if (window != 0 && !platform_keyboard_acquire(window)) {
        error_log_append("can't aquire keyboard - first try\n");
    }
    input_build_key_table(input, input->keyboard);

    // Both branches start from a hidden pointer. When input_apply_pointer shows it, the pointer
    // goes to the record's reference point, which was set above to where it already stood.
    input->pointer_visible = 0;
    if (direct_mouse) {
        // Set before the acquire and kept when that fails, so shutdown still releases the mouse.
        input->mouse = 1;
        input->mouse_level = MOUSE_LEVEL_EXCLUSIVE;
        if (window != 0 && !platform_mouse_acquire(window, true)) {
            error_log_append("can't aquire mouse - first try\n");
            error_log_append("No DX_Mouse\n");
            result = INPUT_MOUSE_NOT_ACQUIRED;
        }
    } else {
        input_apply_pointer(input, true);
    }

    JoystickEnumContext context;
    // The visitor appends at count, so it has to start at 0.
    memset(&context, 0, sizeof context);
    context.direct_input = input->direct_input;
    context.window = window;
    if (platform_joystick_enumerate(visit_joystick, &context)) {
        input->joystick_count = context.count;
        for (int32_t j = 0; j < context.count; ++j) {
            // The handles now belong to the object, and input_shutdown closes them.
            input->joysticks[j] = context.devices[j];
            memcpy(input->joystick_names[j], context.names[j], JOYSTICK_NAME_SIZE);
        }
    }
    return result;
}

// Appends at index count and raises count last, so a controller that fails to open or lacks axes
// leaves no gap in the numbering. Such a controller returns 1 to let the others be tried.
int input_add_joystick(const PlatformJoystickInfo* info, JoystickEnumContext* context) {
    if (context->count > JOYSTICK_MAX - 1) return 0;
    int32_t n = context->count;
    JoystickHandle device = platform_joystick_open(info);
    if (!device) return 1;
    // The sticks need an X and a Y axis; a controller without them takes no number.
    if (platform_joystick_axis_count(device) < 2) {
        platform_joystick_close(device);
        return 1;
    }
    context->devices[n] = device;
    // Joined names longer than 521 characters are cut, and the terminator always fits.
    snprintf(context->names[n], JOYSTICK_NAME_SIZE, "%s, %s", info->instance_name,
             info->product_name);
    context->count = n + 1;
    return 1;
}

// With the device, key_state is indexed by scan code, so each code maps to itself. That includes
// 255, which then equals SCAN_NO_KEY.
void input_build_key_table(InputSystem* input, uint8_t keyboard_present) {
    if (keyboard_present) {
        for (int i = 0; i < 256; ++i) input->scan_to_vk[i] = uint16_t(i);
        return;
    }
    input->keyboard = 0;
    // The ranges leave gaps, such as scan codes 84 and 85, which must not keep entries from an
    // earlier table.
    for (uint16_t& vk : input->scan_to_vk) vk = SCAN_NO_KEY;
    for (const KeyRange& range : fixed_keys) {
        for (int i = 0; i < range.count; ++i) input->scan_to_vk[range.first_scan + i] = range.vk[i];
    }
}

void input_poll_keyboard(InputSystem* input) {
    // A device bound to no window is never read: its state is whatever was put there.
    if (!input || input->window == 0 || platform_window_focused() != input->window) return;
    if (input->keyboard) {
        // Repeated before each read, since the attempt in input_init may have failed.
        platform_keyboard_acquire(input->window);
        platform_keyboard_state(input->key_state);
    } else {
        platform_keyboard_vk_state(input->key_state);
    }
}

// The order matters: the mouse returns to shared use before the pointer is moved and shown, and
// the records are freed last because the move reads one.
void input_shutdown(InputSystem* input) {
    if (!input) return;
    if (input->mouse) {
        platform_mouse_unacquire();
        input->mouse_level = MOUSE_LEVEL_SHARED;
        platform_mouse_acquire(input->window, false);
    }
    if (!input->pointer_visible) {
        if (MouseRecord* r = input_current_mouse_record(input)) {
            // Uses the last committed position, so movement read without commit is dropped.
            int x = r->prev_x, y = r->prev_y;
            platform_mouse_client_to_screen(input->window, &x, &y);
            platform_mouse_warp_screen(x, y);
        }
    }
    platform_mouse_show_pointer(true);
    input->pointer_visible = 1;

    // Undoes the shared acquire made at the top; input->mouse has to stay set until here.
    if (input->mouse) platform_mouse_unacquire();
    input->mouse = 0;
    input->keyboard = 0;
    for (JoystickHandle& j : input->joysticks) {
        platform_joystick_close(j);
        j = 0;
    }
    platform_joystick_plain_release();
    input->direct_input = 0;

    grow_array_clear(&input->mice, true);
    grow_array_clear(&input->typed_chars, true);
}
