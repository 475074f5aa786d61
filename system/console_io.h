// The standard streams as the language sees them, and a terminal for debugging.
#pragma once

#include <cstdio>

#include "runtime/string_value.h"

// Write the text unchanged (up to its first NUL) and flush; the result is the flush's (0 = ok).
int console_write_stdout(const RtString& text);
int console_write_stderr(const RtString& text);

// One line of standard input of at most 4094 bytes, without its line feed; the rest of a longer
// line comes with the next call. Empty at the end of input or on a read error.
RtString console_read_line();
RtString console_read_line_from(std::FILE* stream);

// Gives the process a console: standard input and output are attached to the controlling
// terminal when there is one. Standard error is left alone.
void console_open();
