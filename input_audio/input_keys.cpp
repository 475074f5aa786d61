// Key tests by scan code and the scan code's character.
#include "input_audio/input_keys.h"

#include "globals/engine_globals.h"
#include "platform/keyboard.h"

// Answers key tests by scan code and translates scan codes to characters. Tests through
// cmd_key_state are counted here, so a loop that keeps asking still gets a fresh poll now and
// then.
int32_t key_query_count = 0;

namespace {

// The keyboard-state buffer the character translation reads.
uint8_t translation_state[256];

}  // namespace

int32_t input_key_down(const InputSystem* input, uint8_t code) {
    if (!input) return 0;
    if (input->keyboard) return (input->key_state[code] & 0x80) ? 1 : 0;
    return platform_keyboard_async_key(input->scan_to_vk[code]) != 0 ? 1 : 0;
}

int32_t cmd_key_state(uint32_t code) {
    // The count climbs to 128; the next call polls and starts again from 0.
    if (key_query_count + 1 > 128) {
        key_query_count = 0;
        input_poll_keyboard(engine_input);
    } else {
        ++key_query_count;
    }
    return input_key_down(engine_input, uint8_t(code & 255));
}

int32_t input_scan_code_to_char(uint32_t code) {
    switch (code) {
        case 14: return 8;
        case 28:
        case 156: return 10;
        case 29: case 42: case 54: case 56: case 58: case 69: case 221: return 0;
        default: break;
    }
    // A larger code would wrap in the cast below and name another key.
    if (code > 255) return 0;
    platform_keyboard_vk_state(translation_state);
    int32_t c = platform_keyboard_translate(uint8_t(code), translation_state);
    // Tab (9) and Escape (27), for example, become 0.
    if (c >= 1 && c <= 31 && c != 8 && c != 10) c = 0;
    return int32_t(int8_t(uint8_t(c)));
}
