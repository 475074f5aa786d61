// Routines of other libraries that the program declares (DECLARE): registered before start-up,
// bound once near its end, each library loaded once for the whole run.
#pragma once

#include "runtime/string_value.h"
#include "system/grow_array.h"

struct DeclareEntry {
    const char* module_name;  // as declared; owned by the declaring program
    const char* entry_name;
    void** slot;              // receives the routine's address, 0 while unbound
};

struct DeclareRegistry {
    GrowArray<void*> module_handles;     // in load order
    GrowArray<RtString> module_names;    // lower-cased, same index as the handle
    GrowArray<DeclareEntry> entries;     // in registration order
};

// The one registry, made on first use; its libraries are released at process exit.
DeclareRegistry& declare_registry_instance();

// Sets *slot to 0 and remembers the declaration. Lost (with the others) when the list cannot grow.
void declare_register(const char* module_name, const char* entry_name, void** slot);

// Binds every registered declaration, logging "Delay load DLLs" first; nothing when none exist.
void declare_load_all();

// Binds one declaration: the library is matched without regard to case among those loaded, or
// loaded under its declared name; failures go to the debugger and the error log as
// "DECLARE module not found: " + lower-cased name or "DECLARE entry not found: " + entry name.
void declare_resolve(const char* module_name, const char* entry_name, void** slot);

// Releases every loaded library in load order and empties the lists.
void declare_unload_all();
