// The folder for the engine's temporary files (log, swap file, extracted archive entries).
#pragma once

#include <string>

// $TMPDIR when it is set, non-empty and shorter than 1024 bytes, else "/tmp"; always ends in '/'.
std::string platform_temp_folder();
