// The renderer window's message pump.
#include "input_audio/message_pump.h"

#include "input_audio/typed_chars.h"
#include "platform/window.h"

int32_t renderer_pump_messages(OpenGLVeviveve* renderer, ProgramRoutine hook) {
    // Only the renderer's own window is pumped, so thread messages (the quit message) stay
    // queued; without a window there is nothing to take.
    if (!renderer || renderer->window == 0) return 1;
    PlatformMessage message;
    for (;;) {
        if (hook) {
            if (!platform_window_peek_message(&message, renderer->window, false)) break;
            hook();
            // The hook may have ended the window or taken the message itself.
            if (!platform_window_peek_message(&message, renderer->window, true)) break;
        } else if (!platform_window_peek_message(&message, renderer->window, true)) {
            break;
        }
        if (message.message == WM_CHAR) char_queue_push(int32_t(int8_t(message.wparam & 0xFF)));
        if (message.message == WM_KEYDOWN) platform_window_translate_message(message);
        platform_window_dispatch_message(message);
    }
    return 1;
}
