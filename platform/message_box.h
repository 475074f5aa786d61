// Message boxes. A box is shown on the display only while dialogs are enabled (the program
// entry enables them; tests never do) and a display exists; otherwise the caption and text go
// to standard error and to the log sink, so nothing ever blocks unattended.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

using MessageLogSink = void (*)(const char* text);

// Shows text with caption; returns IDOK.
int platform_message_box(WindowHandle owner, const char* text, const char* caption,
                         uint32_t flags);
void platform_message_box_enable_dialogs(bool enabled);
// Whether the process may show dialogs on the display (the file dialog asks too).
bool platform_message_box_dialogs_enabled();
// Where an unshown box is recorded besides standard error (the engine's error log).
void platform_message_box_set_log_sink(MessageLogSink sink);
// Boxes handled since process start (shown or recorded).
int platform_message_box_count();

// The warning beep: one line on standard error.
void platform_message_beep(uint32_t type);
