// Console commands over the C streams.
#include "system/console_io.h"

#include <cstring>

#include "platform/console.h"
#include "runtime/engine_limits.h"

namespace {

int write_and_flush(std::FILE* stream, const RtString& text) {
    std::fputs(text.text, stream);
    // Flushing on every call puts the text out at once, even when the stream is a buffered pipe or
    // file.
    return std::fflush(stream);
}


}  // namespace

int console_write_stdout(const RtString& text) { return write_and_flush(stdout, text); }

int console_write_stderr(const RtString& text) { return write_and_flush(stderr, text); }

RtString console_read_line_from(std::FILE* stream) {
    char buffer[CONSOLE_LINE_MAX];
    RtString line;
    if (!std::fgets(buffer, CONSOLE_LINE_MAX, stream)) return line;
    size_t length = std::strlen(buffer);
    // "ab\n" has length 3, so buffer[2] becomes 0. A split long line or an unterminated last line
    // has no line feed and stays whole. The length test keeps the index from wrapping when the
    // data begins with a NUL.
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = 0;
    string_assign_text(&line, buffer);
    return line;
}

RtString console_read_line() { return console_read_line_from(stdin); }

void console_open() { console_attach_terminal(); }
