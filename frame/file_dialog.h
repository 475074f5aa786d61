// The file dialog command: the open or save dialog, the chosen path handed back in the engine's
// '/' form. The game window leaves fullscreen while the dialog is open and comes back in the mode
// that was set before; the current folder is the same afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "runtime/string_value.h"

// The filter text's longest usable part: the platform's list holds 1024 bytes with its two
// closing NULs.
constexpr int32_t FILE_DIALOG_FILTER_MAX = 1022;

// Open flag nonzero: the open dialog, else the save dialog. filter holds description and
// pattern pairs separated by '|' ("Images|*.png;*.jpg|All|*.*"); a longer text than
// FILE_DIALOG_FILTER_MAX is cut. The chosen path, or "NO_FILE" when the dialog was cancelled,
// failed, chose nothing or cannot be shown at all (then the window is left as it is and one
// line is logged, once per process). Sets no runtime error.
RtString file_dialog(int32_t open, const RtString& filter);

// The pairs of a filter text as the dialog takes them: '|' ends each part, the list ends at the
// first empty part, and a description without a pattern is dropped.
std::vector<FileDialogFilter> file_dialog_filters(const RtString& filter);
