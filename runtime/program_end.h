// The one way out of the process. The engine registers its shutdown here; the runtime's fatal
// paths and every end request come through program_end.
#pragma once

using ShutdownStep = void (*)();

// Adds a step that program_end runs once, in registration order, before the process exits.
void program_end_register(ShutdownStep step);

// Runs the registered steps once, prints "exit" and leaves the process with status 0 (or 1 after
// program_end_set_failure). Returns to the caller only when an end is already under way.
void program_end();

// True once program_end has been entered: the only time a fatal path returns to its caller.
bool program_end_under_way();

// Marks the coming end as a failure (a fatal runtime error or a failed start-up): exit status 1.
void program_end_set_failure();
