// Program starts and document opening. Command texts are split into arguments here and handed
// to the platform directly: no text of the program ever passes through a shell.
#include "system/program_launch.h"

#include "platform/process.h"
#include "platform/threads.h"
#include "runtime/program_end.h"

// Starts other programs and hands documents to the desktop's opener, either at once or as a step
// of the program's end. For a direct start, program_run splits the command text into arguments and
// spawns them between the two window steps. The ending calls instead store what to start in the
// pending variables, have hand_over_step registered and call program_end; that step later starts
// whatever is pending through the same functions as a direct start.
int32_t escape_ends_program = 1;

namespace {

void (*window_before_run)() = nullptr;
void (*window_after_run)() = nullptr;

// What the end of the program still has to start, after the engine has shut down.
RtString pending_command;
std::string pending_document;
bool pending_command_set = false;
bool pending_document_set = false;
bool hand_over_registered = false;

void launch_document(const char* name) {
    int64_t process = 0;
    if (platform_process_spawn({"xdg-open", name ? name : ""}, &process)) {
        platform_process_release(process);
    }
}

// The last shutdown step: the engine is gone, so the program or document starts on its own.
void hand_over_step() {
    if (pending_command_set) {
        // Cleared before the start, so running the step again would not start the program twice.
        pending_command_set = false;
        RtString copy = pending_command;
        double exit_code = 0.0;
        program_run(&copy, 0.0, 1.0, &exit_code);
    }
    if (pending_document_set) {
        pending_document_set = false;
        launch_document(pending_document.c_str());
    }
}

void end_with_hand_over() {
    // A second ending call must not register the step again.
    if (!hand_over_registered) {
        hand_over_registered = true;
        program_end_register(hand_over_step);
    }
    program_end();
}

}  // namespace

void program_launch_set_window_steps(void (*before)(), void (*after)()) {
    window_before_run = before;
    window_after_run = after;
}

void sleep_ms(int32_t milliseconds) {
    // Without the test, -1 would convert to 4294967295 ms, a sleep of about 49 days.
    platform_sleep_ms(milliseconds > 0 ? uint32_t(milliseconds) : 0u);
}

std::vector<std::string> command_line_split(const char* command) {
    std::vector<std::string> arguments;
    if (!command) return arguments;
    const char* p = command;
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };

    // Program name: quotes group and vanish, backslashes are plain characters.
    while (is_blank(*p)) ++p;
    if (!*p) return arguments;
    std::string name;
    bool quoted = false;
    // Quotes may open and close in mid-name: "a b"c followed by a blank gives the name a bc.
    for (; *p && (quoted || !is_blank(*p)); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else {
            name += *p;
        }
    }
    arguments.push_back(name);

    for (;;) {
        while (is_blank(*p)) ++p;
        if (!*p) break;
        std::string argument;
        quoted = false;
        // A lone pair of quotes adds no characters but still yields an empty argument.
        while (*p && (quoted || !is_blank(*p))) {
            if (*p == '\\') {
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote. Two
                    // give one backslash and leave the quote in place, for the next pass to treat
                    // as a quoting mark.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2) {
                        argument += '"';
                        ++p;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                // The doubled quote is consumed whole and quoting stays on, so "a""b" gives a"b.
                if (quoted && p[1] == '"') {
                    argument += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

double program_run(RtString* command, double wait, double show, double* exit_code) {
    (void)show;  // windows of other programs are theirs to place
    string_reserve(command, 1024, true);
    double result = 1.0;
    if (exit_code) *exit_code = 0.0;
    if (window_before_run) window_before_run();

    std::vector<std::string> arguments = command_line_split(command->text);
    int64_t process = 0;
    // A null or blank command yields no arguments and ends as a failed start, without a spawn.
    if (!arguments.empty() && platform_process_spawn(arguments, &process)) {
        string_sync_length(command);
        if (wait != 0.0) {
            uint32_t code = 0;
            // When the wait fails, exit_code keeps its 0.0 and the result is still 1.0, because
            // the program did start.
            if (platform_process_wait(process, &code) && exit_code) *exit_code = double(code);
        } else {
            platform_process_release(process);
        }
    } else {
        result = 0.0;
    }

    // Runs after a failed start too, so whatever the first step changed gets its counterpart.
    if (window_after_run) window_after_run();
    return result;
}

void program_run_and_end(const RtString& command) {
    pending_command = command;
    pending_command_set = true;
    end_with_hand_over();
}

void document_open(const char* name) {
    if (!escape_ends_program) {
        launch_document(name);
        return;
    }
    // The name is copied because it is used only later, in hand_over_step; null becomes an empty
    // name.
    pending_document = name ? name : "";
    pending_document_set = true;
    end_with_hand_over();
}
