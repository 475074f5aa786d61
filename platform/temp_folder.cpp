#include "platform/temp_folder.h"

#include <cstdlib>
#include <cstring>

std::string platform_temp_folder() {
    // A path that long would not fit the engine's 1024-byte path buffers; fall back rather than
    // hand out a name that every file call then rejects.
    const char* env = getenv("TMPDIR");
    std::string folder = (env && env[0] && strlen(env) < 1024) ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}
