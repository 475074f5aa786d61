// The last-error word and the "TX" debugger lines. Nothing here writes to the log or screen.
#include "runtime/runtime_error.h"

#include <cstdio>
#include <string>

#include "platform/debugger.h"
#include "runtime/engine_assert.h"
#include "runtime/program_end.h"

RuntimeErrorState runtime_error_state = {0, 0, 0, 0};

namespace {

const char* error_name(int32_t code) {
    switch (code) {
        case ERR_SUCCESS: return "success";
        case ERR_NO_SUCH_FILE: return "no such file";
        case ERR_OUT_OF_MEMORY: return "out of memory";
        case ERR_OUT_OF_BOUNDS: return "out of bounds";
        case ERR_OUT_OF_DATA: return "out of data";
        default: return "unknown error";
    }
}

void send_debugger_line(const char* message) {
    std::string line = "TX";
    line += message;
    debugger_output(line.c_str());
}

}  // namespace

int32_t runtime_set_error(int32_t code) {
    runtime_error_state.error_line = runtime_error_state.current_line;
    runtime_error_state.error_code = code;
    if (code != 0 && debugger_attached()) {
        char message[32];
        snprintf(message, sizeof(message), "error: %x\n", static_cast<uint32_t>(code));
        send_debugger_line(message);
    }
    return code;
}

void runtime_clear_error() { runtime_error_state.error_code = 0; }

RtString runtime_error_text() {
    char buffer[1024];
    const int32_t code = runtime_error_state.error_code;
    snprintf(buffer, sizeof(buffer), "%.4d %s", code, error_name(code));
    return RtString(buffer);
}

void debug_print(const RtString& text) { debug_print_text(text.text); }

void debug_print_text(const char* text) {
    if (!debugger_attached()) return;
    send_debugger_line(text ? text : "");
}

void runtime_assert(int32_t value) {
    if (value != 0) return;
    if (debugger_attached()) send_debugger_line("Assertion: Value = 0\n");
    runtime_fatal(ERR_ASSERTION);
}

void runtime_set_line(int32_t position, int32_t line) {
    runtime_error_state.position_number = position;
    runtime_error_state.current_line = line;
}

void runtime_fatal(int32_t code) {
    runtime_set_error(code);
    program_end_set_failure();
    program_end();
    // Every fatal path goes on after this call (handing back a neutral value) and relies on it
    // returning only while an end is already under way.
    QX_ASSERT(program_end_under_way());
}
