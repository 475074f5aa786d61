// Declared routines bound through the platform's dynamic loader.
#include "system/declare_registry.h"

#include <cstdlib>
#include <string>

#include "platform/ascii_case.h"
#include "platform/dynlib.h"
#include "runtime/runtime_error.h"
#include "system/error_log.h"

namespace {

void report(const std::string& message) {
    std::string line = message + "\n";
    debug_print_text(line.c_str());
    error_log_append(line.c_str());
}

RtString lower_case_copy(const char* text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return RtString(lowered.c_str());
}

// Index of a loaded module by its lower-cased name, -1 when it is not loaded.
int32_t find_module(const DeclareRegistry& registry, const RtString& name) {
    for (int32_t i = 0; i < registry.module_names.count; ++i) {
        if (string_equals(registry.module_names.data[i], name)) return i;
    }
    return -1;
}

// Keeps the two module lists in step: when either cannot grow, both are emptied.
void remember_module(DeclareRegistry& registry, void* handle, const RtString& name) {
    bool kept = grow_array_append(&registry.module_handles, handle) &&
                grow_array_append(&registry.module_names, name);
    if (!kept) {
        grow_array_clear(&registry.module_handles, true);
        grow_array_clear(&registry.module_names, true);
    }
}

}  // namespace

DeclareRegistry& declare_registry_instance() {
    static DeclareRegistry registry;
    // Registered after the registry exists, so the unload runs before its destruction.
    static const bool unload_at_exit = (std::atexit(declare_unload_all), true);
    (void)unload_at_exit;
    return registry;
}

void declare_register(const char* module_name, const char* entry_name, void** slot) {
    *slot = nullptr;
    grow_array_append(&declare_registry_instance().entries,
                      DeclareEntry{module_name, entry_name, slot});
}

void declare_load_all() {
    DeclareRegistry& registry = declare_registry_instance();
    if (registry.entries.count == 0) return;
    error_log_append("Delay load DLLs\n");
    for (int32_t i = 0; i < registry.entries.count; ++i) {
        const DeclareEntry entry = registry.entries.data[i];
        declare_resolve(entry.module_name, entry.entry_name, entry.slot);
    }
}

void declare_resolve(const char* module_name, const char* entry_name, void** slot) {
    DeclareRegistry& registry = declare_registry_instance();
    RtString lowered = lower_case_copy(module_name);
    void* handle = nullptr;
    int32_t index = find_module(registry, lowered);
    if (index >= 0) {
        handle = registry.module_handles.data[index];
    } else {
        handle = platform_library_open(module_name);
        if (!handle) {
            // Not remembered: a later declaration of the same library tries (and reports) again.
            report(std::string("DECLARE module not found: ") + lowered.text);
            return;
        }
        remember_module(registry, handle, lowered);
    }
    *slot = platform_library_symbol(handle, entry_name);
    if (!*slot) report(std::string("DECLARE entry not found: ") + entry_name);
}

void declare_unload_all() {
    DeclareRegistry& registry = declare_registry_instance();
    for (int32_t i = 0; i < registry.module_handles.count; ++i) {
        platform_library_close(registry.module_handles.data[i]);
    }
    grow_array_clear(&registry.module_handles, true);
    grow_array_clear(&registry.module_names, true);
    grow_array_clear(&registry.entries, true);
}
