// Starting other programs, handing documents to the desktop, and sleeping.
#pragma once

#include <string>
#include <cstdint>
#include <vector>

#include "runtime/string_value.h"

// Escape ends the program in the frame end; while it is set, document_open ends the program
// too. 1 at load (an engine global).
extern int32_t escape_ends_program;

// The window steps around a program start, installed by the engine once it has a window:
// before switches a fullscreen display to windowed mode, after gives the main window the focus
// back. Either may be null.
void program_launch_set_window_steps(void (*before)(), void (*after)());

// Suspends the calling thread; negative times count as 0.
void sleep_ms(int32_t milliseconds);

// Splits a command line into arguments by the Windows run-time's rules: blanks and tabs
// separate arguments outside double quotes; 2n backslashes before a quote give n backslashes and
// the quote toggles quoting, 2n+1 give n and a literal quote; "" inside quotes is a literal
// quote; other backslashes are literal. The program name (first argument) ends at the first
// blank outside quotes and takes no backslash escapes.
std::vector<std::string> command_line_split(const char* command);

// Starts the program the command line names, without a shell. exit_code becomes 0.0; with wait
// nonzero the call blocks until the program has ended and stores its exit status. 1.0 when the
// program started, 0.0 when it cannot be started. The buffer grows to at least 1024 bytes.
double program_run(RtString* command, double wait, double show, double* exit_code);

// Shuts the engine down, starts the program (not waited for) and ends this process.
void program_run_and_end(const RtString& command);

// Hands a file or address to the desktop's opener (xdg-open, the name as one argument). While
// escape_ends_program is set the engine is shut down first and the program ends.
void document_open(const char* name);
