// The process-wide last-error word, its texts, and the debugger text channel ("TX" lines).
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct RuntimeErrorState {
    int32_t error_line;
    int32_t error_code;
    int32_t current_line;
    int32_t position_number;
};

extern RuntimeErrorState runtime_error_state;

enum RuntimeErrorCode : int32_t {
    ERR_SUCCESS = 0,
    ERR_NO_SUCH_FILE = 3,
    ERR_OUT_OF_MEMORY = 7,
    ERR_APPEND_DIMENSION = 8,
    ERR_OUT_OF_BOUNDS = 9,
    ERR_OUT_OF_DATA = 20,
    ERR_ASSERTION = 21,
};

int32_t runtime_set_error(int32_t code);
void runtime_clear_error();
RtString runtime_error_text();
void debug_print(const RtString& text);
void debug_print_text(const char* text);  // the same for a plain text
void runtime_assert(int32_t value);
void runtime_set_line(int32_t position, int32_t line);

// Records code and ends the program as a failure (exit status 1): the path of every
// condition that cannot continue.
void runtime_fatal(int32_t code);
