// Tracer detection reads TracerPid from /proc/self/status on every query, so a debugger that
// attaches later is seen at once.
#include "platform/debugger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Tells whether a tracer is attached, from the forced answer when forced_mode is 0 or 1 and from
// the kernel's status text when it is -1.
int forced_mode = -1;

bool tracer_present() {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    size_t used = 0;
    for (;;) {
        // A read may deliver less than asked, hence the loop; one byte stays free for the ending
        // zero.
        ssize_t got = read(fd, buffer + used, sizeof(buffer) - 1 - used);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        if (used >= sizeof(buffer) - 1) break;
    }
    close(fd);
    buffer[used] = 0;
    const char* field = strstr(buffer, "TracerPid:");
    if (!field) return false;
    // Skips the label's 10 characters; strtol passes over the blank after it, and a pid of 0 means
    // no tracer.
    return strtol(field + 10, nullptr, 10) != 0;
}

}  // namespace

bool debugger_attached() {
    if (forced_mode >= 0) return forced_mode != 0;
    return tracer_present();
}

void debugger_output(const char* text) {
    if (!text) return;
    fputs(text, stderr);
    fflush(stderr);
}

void debugger_force_attached(int mode) { forced_mode = mode < 0 ? -1 : (mode != 0 ? 1 : 0); }
