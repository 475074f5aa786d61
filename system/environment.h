// The process around the engine: environment variables, the command line, the application name.
#pragma once

#include "runtime/string_value.h"

// A non-empty name gives the variable's value (empty when unset); the empty name gives the whole
// environment, every entry as NAME=value followed by a line feed, in the environment's order.
RtString env_get(const RtString& name);

// Turns name into "name=value" in place and sets the variable from that text: the part before
// its first '=' names the variable, the rest is the value; an empty value removes the variable.
void env_put(RtString* name, const RtString& value);

// The whole command line (program path and arguments); the program entry fills it first.
RtString& command_line_instance();
void command_line_set(const char* text);
RtString command_line();

// The project's application name; the project settings fill it, start-up shows it as caption.
RtString& app_name();
