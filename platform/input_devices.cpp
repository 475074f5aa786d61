// The input devices exist wherever the window system does.
#include "platform/input_devices.h"

#include "platform/window.h"

namespace {
bool forced_absent = false;
}

bool platform_input_devices_open() {
    return !forced_absent && platform_video_init();
}

void platform_input_devices_force_absent(bool absent) {
    forced_absent = absent;
}
