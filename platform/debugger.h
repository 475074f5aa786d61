// Debugger detection and the debugger text channel. Linux has no debugger output call: a
// process is "attached" while a tracer is present, and attached output goes to standard error.
#pragma once

// True while a tracer (debugger) is attached to the process, or while forced on.
bool debugger_attached();

// Sends text to the debugger channel as it is (callers check debugger_attached first).
void debugger_output(const char* text);

// Overrides the detection: 1 forces attached, 0 forces detached, -1 restores the detection.
void debugger_force_attached(int mode);
