// Message boxes over SDL2, recorded on standard error and the log sink whenever they cannot or
// must not be shown.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

bool dialogs_enabled = false;
MessageLogSink log_sink = nullptr;
int boxes_handled = 0;

// The engine's texts are one byte per character (Latin-1); the display wants UTF-8.
std::string to_utf8(const char* text) {
    std::string out;
    // A null text is treated as an empty one.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (*p < 0x80) {
            out += char(*p);
        } else {
            // Every Latin-1 character from 0x80 up fits in two UTF-8 bytes: 0xE9 becomes 0xC3
            // 0xA9.
            out += char(0xC0 | (*p >> 6));
            out += char(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

void record(const char* text, const char* caption) {
    // The bytes are passed on as given, without the UTF-8 conversion used for the display.
    std::string line = std::string("message box: ") + (caption ? caption : "") + ": " +
                       (text ? text : "") + "\n";
    std::fputs(line.c_str(), stderr);
    // The sink gets the complete line with its newline. The pointer is good only during the call,
    // since the string is local.
    if (log_sink) log_sink(line.c_str());
}

}  // namespace

int platform_message_box(WindowHandle owner, const char* text, const char* caption,
                         uint32_t flags) {
    ++boxes_handled;
    if (dialogs_enabled && platform_video_available()) {
        Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
        // The icon is a number in bits 4 to 7, not a set of flags: the warning value 0x30 contains
        // the error bit 0x10, so the whole field is compared.
        if ((flags & 0xF0) == MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
        if ((flags & 0xF0) == MB_ICONWARNING) kind = SDL_MESSAGEBOX_WARNING;
        SDL_Window* parent = static_cast<SDL_Window*>(platform_window_native(owner));
        // When SDL cannot show the box, control falls through to record so that the text is not
        // lost.
        if (SDL_ShowSimpleMessageBox(kind, to_utf8(caption).c_str(), to_utf8(text).c_str(),
                                     parent) == 0) {
            return IDOK;
        }
    }
    record(text, caption);
    return IDOK;
}

void platform_message_box_enable_dialogs(bool enabled) {
    dialogs_enabled = enabled;
}

bool platform_message_box_dialogs_enabled() {
    return dialogs_enabled;
}

void platform_message_box_set_log_sink(MessageLogSink sink) {
    log_sink = sink;
}

int platform_message_box_count() {
    return boxes_handled;
}

void platform_message_beep(uint32_t type) {
    std::fprintf(stderr, "beep %#x\n", unsigned(type));
}
