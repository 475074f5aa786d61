// dlopen/dlsym behind the declared routines.
#include "platform/dynlib.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/ascii_case.h"

namespace {

// Tries a library under its exact name and then, for a .dll name, under the matching shared object
// name. RTLD_NOW makes unresolved functions fail the load rather than a later call, and RTLD_LOCAL
// keeps the library's symbols out of the lookups of others.
void* open_exactly(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

// "dir/name.dll" -> "dir/libname.so"; empty when the name does not end in ".dll".
std::string shared_object_name(const char* name) {
    size_t length = std::strlen(name);
    // A bare ".dll" has no name to keep. Case is ignored, so "ZIP.DLL" becomes "libZIP.so".
    if (length <= 4 || !ascii_equal_nocase(name + length - 4, ".dll")) return std::string();
    std::string path(name, length - 4);
    size_t slash = path.find_last_of('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    // "dir/.dll" is cut to "dir/", which leaves nothing to put the prefix before.
    if (base == path.size()) return std::string();
    path.insert(base, "lib");
    path += ".so";
    return path;
}

}  // namespace

void* platform_library_open(const char* name) {
    if (!name || !*name) return nullptr;  // dlopen("") would hand back the program itself
    void* library = open_exactly(name);
    if (library) return library;
    std::string fallback = shared_object_name(name);
    return fallback.empty() ? nullptr : open_exactly(fallback.c_str());
}

void* platform_library_symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void platform_library_close(void* library) {
    if (library) dlclose(library);
}
