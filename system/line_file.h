// A small text file treated as 256 numbered lines: read or write line n of a named file without
// opening or closing anything. One buffer holds one file; naming another file writes the changed
// buffer back and loads the new one, and the buffer is written back at process exit. Files are
// found through the media finder; one that came from the packed archive is never written back.
//
// "NO_FILE" answers a file that cannot be loaded, "NO_DATA" an empty line or a bad line number.
#pragma once

#include <cstdint>

#include "runtime/engine_limits.h"
#include "runtime/string_value.h"

// Line n (0..255) of the named file, trailing control characters removed: "NO_DATA" (error 7)
// for a bad n, "NO_FILE" (error 3) when the file cannot be loaded, "NO_DATA" for an empty line.
void line_file_read(const RtString& name, int32_t n, RtString* out);

// Sets line n of the named file (cut to 1023 bytes). Error 7 for a bad n; a file that cannot be
// loaded starts empty (error 3 recorded) and is created by the next write-back.
void line_file_write(const RtString& name, int32_t n, const RtString& text);

// Makes name the buffer's file: 0 when it is there, 3 (error 3) when it cannot be opened. A read
// that fails part way keeps the lines before it, and the file is then never written back. With a
// null name only writes the buffer back and empties it.
int32_t line_file_load(const char* name);

// Writes the buffer back and empties it; runs at process exit.
void line_file_flush();

// The language's typed commands; the line number is truncated toward zero.
void line_file_read_string(const RtString& name, double n, RtString* out);
void line_file_read_int(const RtString& name, double n, int32_t* out);
void line_file_read_float(const RtString& name, double n, double* out);
void line_file_write_string(const RtString& name, double n, const RtString& text);
void line_file_write_number(const RtString& name, double n, double value);
