// The file dialog command around the platform's dialog service.
#include "frame/file_dialog.h"

#include "globals/engine_globals.h"
#include "frame/window_gl.h"
#include "gfx2d/gfx2d.h"
#include "frame/window_modes.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "system/error_log.h"

namespace {

// Turns a filter text into pairs and runs the platform's dialog with them, with the window mode
// and the current folder kept around the call. file_dialog parses first, then gives up early if no
// dialog can be shown, before the window is touched. Otherwise it leaves fullscreen, waits for the
// choice, and puts back the folder and then the window mode before it looks at the result. The
// flag here lives as long as the process and keeps the log to one line.
bool unavailable_logged = false;

}  // namespace

std::vector<FileDialogFilter> file_dialog_filters(const RtString& filter) {
    const size_t length =
        filter.length > FILE_DIALOG_FILTER_MAX ? size_t(FILE_DIALOG_FILTER_MAX) : size_t(filter.length);
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < length; ++i) {
        const char c = filter.text[i];
        // A NUL separates like '|'. "A|*.a||B|*.b" stops at the empty third part and yields only
        // the pair A, *.a.
        if (c == '|' || c == '\0') {
            if (part.empty()) break;
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    std::vector<FileDialogFilter> filters;
    // An odd last part has no partner and is left out: three parts give one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

RtString file_dialog(int32_t open, const RtString& filter) {
    RtString result;
    const std::vector<FileDialogFilter> filters = file_dialog_filters(filter);
    const std::string folder = fs_current_folder_get();
    if (!platform_file_dialog_available()) {
        if (!unavailable_logged) {
            unavailable_logged = true;
            error_log_append("file dialog: no dialog program available\n");
        }
        string_assign_text(&result, "NO_FILE");
        return result;
    }

    OpenGLVeviveve* renderer = engine_renderer;
    if (renderer) renderer_leave_fullscreen(renderer);
    std::string path;
    const FileDialogResult chosen = platform_file_dialog_show(open != 0, filters, folder, &path);
    if (!folder.empty()) fs_current_folder_set(folder.c_str());
    // The engine's renderer may have changed while the dialog was open, so the saved pointer is
    // used only if it is still the current one.
    if (renderer && engine_renderer == renderer) {
        if (screen_fullscreen) {
            screen_mode_set(screen_width, screen_height, 1);
        } else {
            renderer_set_windowed(renderer);
        }
    }

    // A path longer than the engine hands to the platform could not be opened: no file.
    if (chosen != FILE_DIALOG_CHOSEN || path.empty() || path.size() >= PLATFORM_PATH_MAX) {
        string_assign_text(&result, "NO_FILE");
        return result;
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    string_assign_text(&result, path.c_str());
    return result;
}
