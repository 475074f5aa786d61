// Key state kept from the window system's key events, so keys that travel the event queue (real
// or synthetic) are seen the same way; by scan code for the engine's keyboard device and by
// virtual key for the asynchronous key test.
#include "platform/keyboard.h"

#include <SDL.h>

#include <cstring>

#include "platform/event_watch.h"

namespace {

// Indexed by scan code, 0x80 while held and 0 otherwise; this is the form platform_keyboard_state
// copies out.
uint8_t key_state[256];
// Indexed by virtual key, 1 while held. Keys that share a virtual key share one entry, which
// key_event keeps consistent.
uint8_t vk_down[256];
uint8_t vk_pressed[256];  // went down since the key's last asynchronous query

struct KeyPair {
    SDL_Keycode sym;
    uint8_t vk;
};

// Layout key codes and the virtual keys they stand for; letters, digits and function keys are
// ranges (see virtual_key_of). The Latin-1 letters are those of the German layout, whose
// virtual keys the engine's fixed key table expects.
const KeyPair key_pairs[] = {
    {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17}, {SDLK_LALT, 18},
    {SDLK_RALT, 18}, {SDLK_MODE, 18}, {SDLK_PAUSE, 19}, {SDLK_CAPSLOCK, 20}, {SDLK_ESCAPE, 27},
    {SDLK_SPACE, 32}, {SDLK_PAGEUP, 33}, {SDLK_PAGEDOWN, 34}, {SDLK_END, 35}, {SDLK_HOME, 36},
    {SDLK_LEFT, 37}, {SDLK_UP, 38}, {SDLK_RIGHT, 39}, {SDLK_DOWN, 40}, {SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, 45}, {SDLK_DELETE, 46}, {SDLK_LGUI, 91}, {SDLK_RGUI, 92},
    {SDLK_APPLICATION, 93}, {SDLK_KP_0, 96}, {SDLK_KP_1, 97}, {SDLK_KP_2, 98},
    {SDLK_KP_3, 99}, {SDLK_KP_4, 100}, {SDLK_KP_5, 101}, {SDLK_KP_6, 102}, {SDLK_KP_7, 103},
    {SDLK_KP_8, 104}, {SDLK_KP_9, 105}, {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110}, {SDLK_KP_DIVIDE, 111},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},
    // US punctuation
    {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187}, {SDLK_COMMA, 188}, {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190}, {SDLK_SLASH, 191}, {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222}, {SDLK_LESS, 226},
    // German keys
    {0xFC, 186}, {SDLK_PLUS, 187}, {SDLK_HASH, 191}, {0xF6, 192}, {0xDF, 219}, {SDLK_CARET, 220},
    {0xB4, 221}, {0xE4, 222},
};

// Letters and digits map to their upper-case ASCII codes and F1 to F12 to 112..123. F13 to F24
// need a range of their own because SDL's key codes do not run on from F12. What is left goes
// through the table; 0 means no virtual key.
uint8_t virtual_key_of(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return uint8_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return uint8_t('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return uint8_t(112 + (sym - SDLK_F1));
    if (sym >= SDLK_F13 && sym <= SDLK_F24) return uint8_t(124 + (sym - SDLK_F13));
    for (const KeyPair& k : key_pairs) {
        if (k.sym == sym) return k.vk;
    }
    return 0;
}

// Feeds one key event into both views. The scan-code state is updated first because the shared-key
// test below reads it.
void key_event(const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    uint8_t code = platform_scan_code_of(e.keysym.scancode);
    if (code) key_state[code] = down ? 0x80 : 0;
    uint8_t vk = virtual_key_of(e.keysym.sym);
    if (vk == 0) return;
    // Keys that share a virtual key (both Shift keys, both Enter keys) release it only when the
    // last of them goes up: the scan-code state tells which are still held.
    if (!down) {
        // Each row is a virtual key and the two scan codes that produce it. With both Shift keys
        // held, releasing the left clears scan code 42, but 54 is still set, so virtual key 16
        // stays down until the right one goes up too.
        static const uint8_t pairs[][3] = {
            {16, 42, 54}, {17, 29, 157}, {18, 56, 184}, {13, 28, 156}};
        for (const auto& p : pairs) {
            if (p[0] == vk && (key_state[p[1]] || key_state[p[2]])) return;
        }
    }
    // Only a change from up to down counts as a press, so the auto-repeat of a held key does not
    // mark it again.
    if (down && !vk_down[vk]) vk_pressed[vk] = 1;
    vk_down[vk] = down ? 1 : 0;
}


// Scan code to SDL scancode, the inverse of platform_scan_code_of.
int sdl_scancode_of(uint8_t code) {
    // Built on first use; codes that no SDL key maps to stay 0, which platform_keyboard_translate
    // takes as "no key".
    static int table[256];
    static bool built = false;
    if (!built) {
        // Runs downwards so that the lowest SDL scancode wins where two share a code: NONUSHASH
        // and BACKSLASH both give 43, and BACKSLASH, written last, is kept.
        for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc) {
            uint8_t c = platform_scan_code_of(sc);
            if (c) table[c] = sc;
        }
        built = true;
    }
    return table[code];
}

// The two strings pair up by position, so they must stay the same length and order: '7' is at
// index 6 and gives '&'. Characters not listed come back unchanged.
char us_shifted(char c) {
    static const char plain[] = "1234567890-=[]\\;',./`";
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    const char* p = strchr(plain, c);
    return p ? shifted[p - plain] : c;
}

}  // namespace

void platform_keyboard_watch_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(event.key);
            break;
        case SDL_WINDOWEVENT:
            // Key releases may go to another window once the focus is gone, which would leave keys
            // stuck down. vk_pressed is kept, so a press made before the loss is still reported to
            // the next asynchronous query.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                memset(key_state, 0, sizeof key_state);
                memset(vk_down, 0, sizeof vk_down);
            }
            break;
        default:
            break;
    }
}

uint8_t platform_scan_code_of(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        // In SDL's order, A to Z, so the first entry, 30, is the code of A.
        static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        return letters[sc - SDL_SCANCODE_A];
    }
    // SDL orders the digits 1 to 9 and then 0, so 1 gives 2 and 0 gives 11.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(2 + (sc - SDL_SCANCODE_1));
    // F1 gives 59 and F10 gives 68; F11 and F12 do not continue the run and have cases below.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return uint8_t(59 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: return 28;
        case SDL_SCANCODE_LCTRL: return 29;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_LSHIFT: return 42;
        case SDL_SCANCODE_BACKSLASH: return 43;
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_RSHIFT: return 54;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_LALT: return 56;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_CAPSLOCK: return 58;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
        case SDL_SCANCODE_SCROLLLOCK: return 70;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        case SDL_SCANCODE_F13: return 0x64;
        case SDL_SCANCODE_F14: return 0x65;
        case SDL_SCANCODE_F15: return 0x66;
        // Twin keys differ from their partner by 0x80: Enter is 28 and keypad Enter 0x9C, which is
        // 156. The rows in key_event hold the same codes in decimal, so both places must change
        // together.
        case SDL_SCANCODE_KP_ENTER: return 0x9C;
        case SDL_SCANCODE_RCTRL: return 0x9D;
        case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
        case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
        case SDL_SCANCODE_RALT: return 0xB8;
        case SDL_SCANCODE_PAUSE: return 0xC5;
        case SDL_SCANCODE_HOME: return 0xC7;
        case SDL_SCANCODE_UP: return 0xC8;
        case SDL_SCANCODE_PAGEUP: return 0xC9;
        case SDL_SCANCODE_LEFT: return 0xCB;
        case SDL_SCANCODE_RIGHT: return 0xCD;
        case SDL_SCANCODE_END: return 0xCF;
        case SDL_SCANCODE_DOWN: return 0xD0;
        case SDL_SCANCODE_PAGEDOWN: return 0xD1;
        case SDL_SCANCODE_INSERT: return 0xD2;
        case SDL_SCANCODE_DELETE: return 0xD3;
        case SDL_SCANCODE_LGUI: return 0xDB;
        case SDL_SCANCODE_RGUI: return 0xDC;
        case SDL_SCANCODE_APPLICATION: return 0xDD;
        // Code 0 stands for "not mapped"; key_event then leaves key_state alone.
        default: return 0;
    }
}

void platform_keyboard_state(uint8_t state[256]) {
    // Comes before the copy, so that events it passes to platform_keyboard_watch_event show in
    // this snapshot.
    platform_event_watch_take_events();
    memcpy(state, key_state, sizeof key_state);
}

// Takes no hold of the keyboard: the answer is just whether the window exists, and the key state
// is shared by all callers.
bool platform_keyboard_acquire(WindowHandle window) {
    return platform_window_exists(window);
}

// Bit 0x8000 means held now, bit 1 pressed since the last query of this key. A key tapped between
// two queries gives 1 and then 0; one that stays held gives 0x8001 and then 0x8000.
int32_t platform_keyboard_async_key(uint32_t virtual_key) {
    if (virtual_key == 0 || virtual_key > 255) return 0;
    platform_event_watch_take_events();
    int32_t result = vk_down[virtual_key] ? 0x8000 : 0;
    if (vk_pressed[virtual_key]) result |= 1;
    // The query uses up the press mark, so two callers asking about the same key take it from each
    // other.
    vk_pressed[virtual_key] = 0;
    return result;
}

void platform_keyboard_vk_state(uint8_t state[256]) {
    platform_event_watch_take_events();
    for (int i = 0; i < 256; ++i) state[i] = vk_down[i] ? 0x80 : 0;
    // The low bit of the two lock keys carries their toggle state, apart from 0x80 for held: Caps
    // Lock on and pressed reads 0x81. The toggles come from SDL because key events alone do not
    // tell the state at start.
    SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_CAPS) state[20] |= 1;
    if (mods & KMOD_NUM) state[144] |= 1;
}

// Turns a scan code into the character it types, or 0 for none. vk_state has the form
// platform_keyboard_vk_state fills: 0x80 for held, bit 0 for a lock that is on.
int32_t platform_keyboard_translate(uint8_t scan_code, const uint8_t vk_state[256]) {
    int sc = sdl_scancode_of(scan_code);
    if (sc == 0) return 0;
    bool shift = (vk_state[16] & 0x80) != 0;
    bool caps = (vk_state[20] & 1) != 0;
    bool control = (vk_state[17] & 0x80) != 0;
    bool num_lock = (vk_state[144] & 1) != 0;
    // These keypad keys type the same whatever Num Lock, Shift or Control say, so they are settled
    // before those are looked at.
    switch (sc) {
        case SDL_SCANCODE_KP_DIVIDE: return '/';
        case SDL_SCANCODE_KP_MULTIPLY: return '*';
        case SDL_SCANCODE_KP_MINUS: return '-';
        case SDL_SCANCODE_KP_PLUS: return '+';
        case SDL_SCANCODE_KP_ENTER: return 13;
        default: break;
    }
    // SDL numbers the keypad 1 to 9, 0, period without gaps, so the range covers them all; KP_5
    // gives '1' + 4, which is '5'.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
        if (!num_lock || shift) return 0;  // the keypad's cursor keys type nothing
        if (sc == SDL_SCANCODE_KP_PERIOD) return '.';
        if (sc == SDL_SCANCODE_KP_0) return '0';
        return '1' + (sc - SDL_SCANCODE_KP_1);
    }
    SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(sc));
    // SDL's codes for keys without a character, such as arrows and function keys, lie far above
    // 255 and are dropped here. Enter, Tab, Backspace and Escape pass with their control codes;
    // Delete (127) is excluded by name.
    if (key <= 0 || key > 255 || key == SDLK_DELETE) return 0;
    int32_t c = int32_t(key);
    // The second range is the Latin-1 lower-case letters, without the division sign at 0xF7. Sharp
    // s (0xDF) lies outside it, as it has no capital 0x20 below.
    bool letter = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    // Control with a letter gives its control code: 'c' is 0x63, and masking with 0x1F leaves 3.
    // Other keys type nothing with Control.
    if (control) return (c >= 'a' && c <= 'z') ? c & 0x1F : 0;
    if (letter) {
        // Shift and Caps Lock cancel each other out. Capitals lie 0x20 lower: 'a' 0x61 becomes
        // 0x41 and 0xE4 becomes 0xC4.
        if (shift != caps) c -= 0x20;
    } else if (shift && c < 128) {
        // Only Shift matters for other characters, Caps Lock does not. The pairs are those of the
        // US layout, and characters from 128 up stay as they are.
        c = uint8_t(us_shifted(char(c)));
    }
    return c;
}
