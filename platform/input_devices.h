// Whether the window system's input devices (keyboard, mouse, controllers opened as devices) can
// be had. Without them the engine falls back to asynchronous key tests, the bare pointer and
// the plain controller service.
#pragma once

// True when a display is there to deliver keyboard and mouse input, unless tests have
// switched the devices off.
bool platform_input_devices_open();

// Tests: behave as though the devices could (false) or could not (true) be had.
void platform_input_devices_force_absent(bool absent);
