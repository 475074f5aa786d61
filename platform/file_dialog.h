// The open and save file dialogs. There is no system dialog service here, so a desktop helper
// program shows them: zenity, else kdialog, started without a shell with every argument passed
// on as it is, its answer read from its standard output. Without a helper, or while the process
// may not show dialogs (platform_message_box_dialogs_enabled), the dialog is unavailable and
// its callers take the neutral result: nothing ever waits for a user who is not there.
#pragma once

#include <string>
#include <vector>

enum FileDialogKind { FILE_DIALOG_ZENITY, FILE_DIALOG_KDIALOG };

// A helper program and the argument style it understands.
struct FileDialogProgram {
    FileDialogKind kind;
    std::string path;  // absolute, or a name looked up on PATH
};

// One entry of the filter list: a description and its patterns, ';'-separated ("*.png;*.jpg").
struct FileDialogFilter {
    std::string description;
    std::string patterns;
};

enum FileDialogResult {
    FILE_DIALOG_CHOSEN,       // the path holds the choice
    FILE_DIALOG_CANCELLED,    // cancelled, failed, or nothing chosen
    FILE_DIALOG_UNAVAILABLE,  // no helper could be started
};

// The helpers tried in order. The default list is zenity, then kdialog, and applies only while
// dialogs are enabled; a list set here is used as it is (an empty one: never available). Null
// goes back to the default.
void platform_file_dialog_set_programs(const std::vector<FileDialogProgram>* programs);

// True when some helper of the list can be found (an executable file).
bool platform_file_dialog_available();

// The helper's arguments (program path first): the open or save dialog starting in folder, with
// the filters. No overwrite question, single selection. Descriptions are handed over as UTF-8
// (the engine's texts are Latin-1); patterns and the folder go as they are.
std::vector<std::string> platform_file_dialog_arguments(const FileDialogProgram& program,
                                                        bool open,
                                                        const std::vector<FileDialogFilter>& filters,
                                                        const std::string& folder);

// Shows the dialog with the first helper that starts and blocks until it is closed. CHOSEN puts
// the helper's answer, its line end removed, into path; a helper that exits with another status
// or answers nothing gives CANCELLED.
FileDialogResult platform_file_dialog_show(bool open, const std::vector<FileDialogFilter>& filters,
                                           const std::string& folder, std::string* path);
