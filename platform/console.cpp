// Standard error writes for diagnostics that must reach the terminal even without a debugger.
#include "platform/console.h"

#include <cstdio>

int console_write_stderr_text(const char* text) {
    if (text) fputs(text, stderr);
    return fflush(stderr);
}

#include <fcntl.h>
#include <unistd.h>

bool console_attach_terminal() {
    int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0) return false;
    fflush(stdout);
    bool attached = dup2(terminal, 0) >= 0 && dup2(terminal, 1) >= 0;
    close(terminal);
    clearerr(stdin);
    return attached;
}
