// Child processes and the process environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a child's standard streams go; by default they are this process's own.
struct ProcessStreams {
    int output = -1;     // a descriptor that becomes the child's standard output; -1 keeps ours
    bool quiet = false;  // standard input from, and standard error to, /dev/null
};

// Starts a program without a shell: arguments[0] names it (looked up on PATH when it holds no
// '/'), the rest are passed unchanged. The child gets this process's environment and current
// folder, the standard streams streams names, default signal handling with nothing blocked, and
// none of its other descriptors. False when it cannot be started.
bool platform_process_spawn(const std::vector<std::string>& arguments, int64_t* process,
                            const ProcessStreams& streams = ProcessStreams());

// Waits until the child has ended and stores its exit status (128 + the signal number when a
// signal ended it). False when the child cannot be waited for.
bool platform_process_wait(int64_t process, uint32_t* exit_code);

// Gives up a child that nobody waits for; it is reaped once it has ended.
void platform_process_release(int64_t process);

// The value of a variable, or null when it is not set.
const char* platform_env_get(const char* name);

// Sets (copying both texts) or removes a variable; false for a name the system refuses.
bool platform_env_set(const char* name, const char* value);
bool platform_env_unset(const char* name);

// Every entry of the environment as "NAME=value", in the environment's order.
std::vector<std::string> platform_env_entries();
