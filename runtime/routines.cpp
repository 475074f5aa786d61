// Routine lookup by name and the routine loop. Names compare by length and bytes.
#include "runtime/routines.h"

#include <cstring>
#include <string>

#include "runtime/program_end.h"
#include "runtime/runtime_error.h"

namespace {

// The null routine is the end mark routine_find stops at, so a cleared table still gives it an
// entry to read.
const CallByNameEntry kEmptyTable[] = {{nullptr, nullptr}};
const CallByNameEntry* call_by_name_table = kEmptyTable;
uint64_t routine_calls = 0;

bool name_matches(const CallByNameEntry& entry, const RtString& name) {
    // An entry without a name matches only the empty name, which also keeps strlen away from a
    // null pointer.
    if (!entry.name) return name.length == 0;
    const size_t length = strlen(entry.name);
    return length == static_cast<size_t>(name.length) &&
           memcmp(entry.name, name.text, length) == 0;
}

}  // namespace

RtString routine_loop_current;
RtString routine_loop_pending;
int32_t pause_on_deactivate = 1;
int32_t engine_paused = 0;

void routine_table_set(const CallByNameEntry* table) {
    call_by_name_table = table ? table : kEmptyTable;
}


ProgramRoutine routine_find(const RtString& name) {
    for (const CallByNameEntry* entry = call_by_name_table; entry->routine; ++entry) {
        if (name_matches(*entry, name)) return entry->routine;
    }
    return nullptr;
}

uint64_t routine_calls_made() { return routine_calls; }

int32_t routine_call_once(const RtString& name) {
    if (ProgramRoutine routine = routine_find(name)) {
        // Counted before the call, so a routine that asks routine_calls_made already sees itself
        // included.
        ++routine_calls;
        routine();
        return 1;
    }
    if (string_equals_text(name, "QRX_ON_QUIT") || string_equals_text(name, "QRX_WIN32_MSG")) {
        return 0;
    }
    std::string message = "CALLBYNAME \"";
    message.append(name.text, static_cast<size_t>(name.length));
    message += "\" *** failed ***\n";
    debug_print_text(message.c_str());
    return 0;
}

void routine_loop(RtString name) {
    // Called from inside a running loop, this only leaves a request. If A asks for B, pending
    // becomes B and current becomes empty; once A returns, the outer loop sees the empty current
    // and takes B over. The stack does not grow with each switch.
    if (routine_loop_current.length != 0) {
        string_assign(&routine_loop_pending, name);
        string_assign_text(&routine_loop_current, "");
        return;
    }
    string_assign_text(&routine_loop_pending, "");
    string_assign(&routine_loop_current, name);
    if (routine_loop_current.length == 0) return;
    for (;;) {
        ProgramRoutine routine = routine_find(routine_loop_current);
        if (!routine) {
            // An unknown name ends the loop without a debugger line. Current must be emptied here,
            // or the next routine_loop would take the loop for running and only queue its name.
            string_assign_text(&routine_loop_current, "");
            return;
        }
        // The lookup is done once per switch, so a table set meanwhile takes effect at the next
        // name.
        do {
            ++routine_calls;
            routine();
        } while (routine_loop_current.length != 0);
        string_assign(&routine_loop_current, routine_loop_pending);
        if (routine_loop_current.length == 0) return;
    }
}

void runtime_set_paused(int32_t flag) {
    const int32_t paused = (pause_on_deactivate != 0 && flag != 0) ? 1 : 0;
    if (paused != engine_paused) {
        // Set before the hook so that the hook sees the new state, and again after it because the
        // hook may change the flag through these same functions.
        engine_paused = paused;
        routine_call_once(paused ? RtString("QRX_ON_PAUSE") : RtString("QRX_ON_RESUME"));
    }
    engine_paused = paused;
}

void runtime_set_pause_on_deactivate(int32_t flag) {
    pause_on_deactivate = flag != 0 ? 1 : 0;
    if (flag == 0 && engine_paused != 0) {
        engine_paused = 0;
        routine_call_once(RtString("QRX_ON_RESUME"));
        engine_paused = 0;
    }
}

void runtime_end_statement() {
    // The empty name clears both current and pending, so an enclosing loop stops as soon as its
    // routine returns, should program_end come back.
    routine_loop(RtString());
    runtime_set_error(0);
    program_end();
}
