// The process's standard streams at their lowest level.
#pragma once

// Writes text unchanged to standard error and flushes; returns the flush result (0 on success).
int console_write_stderr_text(const char* text);

// Attaches standard input and output to the controlling terminal (standard error stays as it
// is). False, with nothing changed, when the process has no terminal.
bool console_attach_terminal();
