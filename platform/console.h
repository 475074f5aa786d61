// The process's standard streams at their lowest level.
#pragma once

// Writes text unchanged to standard error and flushes; returns the flush result (0 on success).
int console_write_stderr_text(const char* text);
