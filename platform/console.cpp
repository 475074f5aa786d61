// Standard error writes for diagnostics that must reach the terminal even without a debugger.
#include "platform/console.h"

#include <cstdio>

int console_write_stderr_text(const char* text) {
    if (text) fputs(text, stderr);
    return fflush(stderr);
}
