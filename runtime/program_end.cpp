// The end of the process. Steps run in registration order, once; a second end request while
// they run (a fatal error inside a step) returns to its caller so that the first end finishes.
#include "runtime/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxSteps = 32;
ShutdownStep shutdown_steps[kMaxSteps];
int shutdown_step_count = 0;
bool program_end_entered = false;
bool program_end_failed = false;

}  // namespace

void program_end_register(ShutdownStep step) {
    if (!step) return;
    if (shutdown_step_count == kMaxSteps) {
        // A lost shutdown step would silently skip a release; this is a build error in disguise.
        fputs("program_end_register: too many shutdown steps\n", stderr);
        abort();
    }
    shutdown_steps[shutdown_step_count++] = step;
}

bool program_end_under_way() { return program_end_entered; }

void program_end_set_failure() { program_end_failed = true; }

void program_end() {
    if (program_end_entered) return;
    program_end_entered = true;
    for (int i = 0; i < shutdown_step_count; ++i) shutdown_steps[i]();
    fputs("exit\n", stdout);
    fflush(stdout);
    // exit, not _exit: the handlers registered at exit still run (INI write-back, DLL unload).
    exit(program_end_failed ? 1 : 0);
}
