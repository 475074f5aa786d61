// Media lookups for the 2D commands.
#include "gfx2d/media_lookup.h"

bool media_name_resolve(const RtString& name, char* out) {
    out[0] = '\0';
    if (name.length <= 0) return false;
    if (!archive_finder_lookup(media_finder, name.text, out, true)) {
        out[0] = '\0';
        return false;
    }
    return true;
}
