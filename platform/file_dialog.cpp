// File dialogs through zenity or kdialog, started as child processes with a pipe on the helper's
// standard output, standard input and error on /dev/null.
#include "platform/file_dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/message_box.h"
#include "platform/process.h"

namespace {

// An answer is one path; anything longer than this is no answer.
constexpr size_t ANSWER_MAX = 65536;

// Tells a list set by the caller, even an empty one, from no list at all: programs_set alone is
// empty in both cases.
bool custom_programs = false;
std::vector<FileDialogProgram> programs_set;

// A list set by the caller is returned before the check for enabled dialogs, so it applies even
// while they are disabled; the default pair does not.
std::vector<FileDialogProgram> programs_in_force() {
    if (custom_programs) return programs_set;
    if (!platform_message_box_dialogs_enabled()) return {};
    return {{FILE_DIALOG_ZENITY, "zenity"}, {FILE_DIALOG_KDIALOG, "kdialog"}};
}

bool executable_file(const std::string& path) {
    struct stat info;
    // Folders usually carry the execute bit too, so X_OK alone would accept a folder that bears
    // the helper's name.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The program's file: the path itself when it holds a '/', else the first match on PATH.
std::string program_file(const std::string& path) {
    if (path.empty()) return "";
    if (path.find('/') != std::string::npos) return executable_file(path) ? path : "";
    const char* search = getenv("PATH");
    std::string list = search ? search : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string folder = list.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry in PATH, as in "/bin::/usr/bin", means the current folder; without this
        // the candidate would become "/name" in the root.
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + path;
        if (executable_file(candidate)) return candidate;
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

// Latin-1 codes equal the first 256 Unicode code points, so one byte gives at most two: 0xE9
// becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "*.png;*.jpg" as the helpers want it: "*.png *.jpg".
std::string patterns_spaced(const std::string& patterns) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t end = patterns.find(';', start);
        std::string one = patterns.substr(start, end == std::string::npos ? end : end - start);
        // Empty pieces are dropped, so "*.png;;*.jpg;" still gives "*.png *.jpg" with single
        // spaces.
        if (!one.empty()) {
            if (!out.empty()) out += ' ';
            out += one;
        }
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// Runs the helper; false when it cannot be started. Otherwise its exit status and what it wrote.
bool run_helper(const std::vector<std::string>& arguments, int* status, std::string* answer) {
    int pipe_ends[2];
    // Close-on-exec keeps these descriptors from leaking into other programs this process starts;
    // a stray write end there would hold back the end of file awaited below.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    ProcessStreams streams;
    streams.output = pipe_ends[1];
    streams.quiet = true;
    int64_t child = 0;
    const bool started = platform_process_spawn(arguments, &child, streams);
    // This must come before the reading: while the parent keeps its own write end open, read never
    // reports the end of the file.
    close(pipe_ends[1]);
    if (!started) {
        close(pipe_ends[0]);
        return false;
    }

    answer->clear();
    bool too_long = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // An overlong answer is still read to its end, only no longer stored, so that the helper
        // does not block on a full pipe and can exit.
        if (answer->size() + size_t(n) > ANSWER_MAX) too_long = true;
        if (!too_long) answer->append(buffer, size_t(n));
    }
    close(pipe_ends[0]);
    // A failed wait and an overlong answer both become -1, which the caller treats like any other
    // non-zero status.
    uint32_t exit_code = 0;
    *status = platform_process_wait(child, &exit_code) && !too_long ? int(exit_code) : -1;
    return true;
}

}  // namespace

void platform_file_dialog_set_programs(const std::vector<FileDialogProgram>* programs) {
    // The list is copied, so the caller need not keep its own.
    custom_programs = programs != nullptr;
    programs_set = programs ? *programs : std::vector<FileDialogProgram>();
}

bool platform_file_dialog_available() {
    for (const FileDialogProgram& program : programs_in_force()) {
        if (!program_file(program.path).empty()) return true;
    }
    return false;
}

std::vector<std::string> platform_file_dialog_arguments(const FileDialogProgram& program,
                                                        bool open,
                                                        const std::vector<FileDialogFilter>& filters,
                                                        const std::string& folder) {
    std::vector<std::string> arguments{program.path};
    if (program.kind == FILE_DIALOG_ZENITY) {
        arguments.push_back("--file-selection");
        if (!open) arguments.push_back("--save");
        arguments.push_back(open ? "--title=Open" : "--title=Save As");
        if (!folder.empty()) {
            // The trailing '/' makes zenity start inside the folder: "/home/a" without it would
            // mean the file "a" in "/home".
            arguments.push_back("--filename=" + folder + (folder.back() == '/' ? "" : "/"));
        }
        for (const FileDialogFilter& filter : filters) {
            arguments.push_back("--file-filter=" + latin1_to_utf8(filter.description) + " | " +
                                patterns_spaced(filter.patterns));
        }
        return arguments;
    }
    // Every kind other than zenity gets kdialog's arguments.
    arguments.push_back("--title");
    arguments.push_back(open ? "Open" : "Save As");
    arguments.push_back(open ? "--getopenfilename" : "--getsavefilename");
    // The start folder is positional and the filter list follows it, so "." holds its place when
    // no folder is given.
    arguments.push_back(folder.empty() ? "." : folder);
    std::string list;
    for (const FileDialogFilter& filter : filters) {
        // One argument carries all filters, a line each, with the patterns first, the reverse of
        // zenity's order: "*.png *.jpg|Images".
        if (!list.empty()) list += '\n';
        list += patterns_spaced(filter.patterns) + "|" + latin1_to_utf8(filter.description);
    }
    if (!list.empty()) arguments.push_back(list);
    return arguments;
}

FileDialogResult platform_file_dialog_show(bool open, const std::vector<FileDialogFilter>& filters,
                                           const std::string& folder, std::string* path) {
    // Cleared first, so the path stays empty for every result but CHOSEN.
    path->clear();
    for (FileDialogProgram program : programs_in_force()) {
        program.path = program_file(program.path);
        if (program.path.empty()) continue;
        int status = -1;
        std::string answer;
        if (!run_helper(platform_file_dialog_arguments(program, open, filters, folder), &status,
                        &answer)) {
            // Only a helper that could not be started passes the turn to the next one.
            continue;
        }
        // Ends the search, since trying the next helper would show a second dialog to a user who
        // has just cancelled the first.
        if (status != 0) return FILE_DIALOG_CANCELLED;
        // The helpers end their answer with one line feed; a name may hold anything else.
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        if (answer.empty()) return FILE_DIALOG_CANCELLED;
        *path = answer;
        return FILE_DIALOG_CHOSEN;
    }
    return FILE_DIALOG_UNAVAILABLE;
}
