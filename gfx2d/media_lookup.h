// The name resolution every 2D loading command shares: a disk file wins, else the packed archive
// entry of that file name comes back as a "mem://" name from the media finder.
#pragma once

#include "runtime/string_value.h"
#include "system/archive_finder.h"

// Resolves name into out (ARCHIVE_NAME_MAX bytes). False, with out empty, when the name is empty
// or found nowhere. A "mem://" result is valid until the media finder's next lookup.
bool media_name_resolve(const RtString& name, char* out);
