// The engine's plain-text log, ErrorLog.txt in the temporary folder, appended line by line.
#pragma once

#include <string>

// Appends text unchanged (callers add their own "\n"); null appends "NULL".
void error_log_append(const char* text);

// Full path of the log file ($TMPDIR or /tmp, then "ErrorLog.txt").
std::string error_log_path();

// Removes the log (or a folder of that name); start-up calls it before its first line.
void error_log_delete();
