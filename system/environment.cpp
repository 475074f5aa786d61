// Environment variables, command line and application name.
#include "system/environment.h"

#include <cstring>
#include <string>

#include "platform/process.h"

RtString env_get(const RtString& name) {
    RtString result;
    if (name.length > 0) {
        const char* value = platform_env_get(name.text);
        if (value) string_assign_text(&result, value);
        return result;
    }
    std::string all;
    for (const std::string& entry : platform_env_entries()) {
        all += entry;
        all += '\n';
    }
    string_assign_text(&result, all.c_str());
    return result;
}

void env_put(RtString* name, const RtString& value) {
    string_append_text(name, "=");
    string_append_text(name, value.text);
    // Copied into the environment by setenv: the caller's string stays the caller's.
    const char* text = name->text;
    const char* equals = std::strchr(text, '=');
    if (!equals) return;  // a NUL inside the name hid the '='
    std::string variable(text, size_t(equals - text));
    const char* content = equals + 1;
    if (variable.empty()) return;  // "=value" names no variable
    if (*content) {
        platform_env_set(variable.c_str(), content);
    } else {
        platform_env_unset(variable.c_str());
    }
}

RtString& command_line_instance() {
    static RtString line;
    return line;
}

void command_line_set(const char* text) {
    RtString fresh(text ? text : "");
    std::swap(command_line_instance(), fresh);
}

RtString command_line() { return command_line_instance(); }

RtString& app_name() {
    static RtString name;
    return name;
}
