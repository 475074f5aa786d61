// Shared libraries loaded at run time for the program's declared routines.
#pragma once

// Loads a library by name (a bare name is searched the usual way, a path is taken as given).
// A name ending in ".dll" that cannot be loaded is tried once more as lib<name>.so in the same
// folder, so "zip.dll" finds libzip.so. Null when neither loads.
void* platform_library_open(const char* name);

// The address of an exported symbol, or null.
void* platform_library_symbol(void* library, const char* name);

void platform_library_close(void* library);
