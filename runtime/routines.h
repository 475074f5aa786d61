// Routines of the program called by name (main loop, end hook, activation hooks, message hook),
// the pause switch that raises the activation events, and the END statement.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

using ProgramRoutine = void (*)();

struct CallByNameEntry {
    ProgramRoutine routine;  // null ends the table
    const char* name;
};

// The compiled program's table, walked from the start; the first match wins. The game's table
// holds only the end entry. A null table counts as empty.
void routine_table_set(const CallByNameEntry* table);

// The loop's current and pending routine names; a non-empty current name means a loop runs.
extern RtString routine_loop_current;
extern RtString routine_loop_pending;

// Engine globals owned here because the pause switch sets them.
extern int32_t pause_on_deactivate;  // 1 at load: losing activation pauses the engine
extern int32_t engine_paused;        // nonzero while the window is inactive

// The routine registered under exactly that name (length and bytes, case-sensitive), or null.
ProgramRoutine routine_find(const RtString& name);

// How many routines of the program the engine has called by name or through the loop: code
// that may have drawn, through the commands or straight through a declared library.
uint64_t routine_calls_made();

// Calls the named routine; 1 when it was found, else 0 (with the "CALLBYNAME" debugger line,
// except for "QRX_ON_QUIT" and "QRX_WIN32_MSG").
int32_t routine_call_once(const RtString& name);

// Runs the named routine again and again; from inside a running loop it switches the loop to
// another routine (an empty name ends the loop after the current call).
void routine_loop(RtString name);

// The window's activation changed (1: lost, 0: regained).
void runtime_set_paused(int32_t flag);

// The program's pause switch; switching it off while paused resumes at once.
void runtime_set_pause_on_deactivate(int32_t flag);

// The END statement: stops the loop, clears the error word and ends the program.
void runtime_end_statement();
