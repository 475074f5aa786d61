// Fuzzes the puzzle file loader on a file in the current folder. A file that is short or holds a
// value outside an array ends the program; here the end comes back as an exception (the end is
// replaced at link time), so each one is checked against the format instead of leaving the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "game/game_main.h"
#include "game/game_state.h"
#include "game/puzzle_file.h"
#include "runtime/program_end.h"
#include "runtime/runtime_error.h"
#include "system/file_channels.h"
#include "system/error_log.h"
#include "system/file_commands.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct ProgramEnded {};

// The end the file must cause, following the loader's reads in order: 0 none, 3 for a read past
// the end, 9 for an index outside an array ([40] palette counted from either end, [30][20]
// solution, [30][20][20] clues), each array index checked before the read that fills it.
int32_t expected_end(const uint8_t* data, size_t size) {
    size_t at = 0;
    int8_t value = 0;
    auto next = [&] {
        if (at >= size) return false;
        value = int8_t(data[at++]);
        return true;
    };
    if (!next()) return 3;
    const int32_t w = value;
    if (!next()) return 3;
    const int32_t h = value;
    if (!next()) return 3;
    const int32_t tiers = value;
    for (int32_t t = 1; t <= 7; ++t) {
        if (!next()) return 3;
        if (value < -40 || value > 39) return 9;
    }
    for (int32_t t = 0; t <= (tiers > 0 ? tiers : 0); ++t) {  // t = 0: the solution
        for (int32_t y = 0; y <= h; ++y) {
            for (int32_t x = 0; x <= w; ++x) {
                if (x > 29 || y > 19 || t > 19) return 9;
                if (!next()) return 3;
            }
        }
    }
    return 0;
}

bool ended_as_failure = false;
int32_t end_code = 0;

}  // namespace

// The program end, replaced for this target: no shutdown steps, no exit.
void program_end_register(ShutdownStep) {}
void program_end_set_failure() { ended_as_failure = true; }
void program_end() {
    end_code = runtime_error_state.error_code;
    throw ProgramEnded{};
}
bool program_end_under_way() { return false; }  // program_end never returns here

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static bool ready = false;
    if (!ready) {
        RtString folder(platform_temp_folder().c_str());
        current_folder_set(&folder);
        game_tables_dimension();
        game_grids_dimension();
        // The bounds reports go to the standard output; the run has no use for them.
        if (!std::freopen("/dev/null", "w", stdout)) return 0;
        ready = true;
    }
    if (!fuzz_write_file(fuzz_temp_path("gridmaven1.dat"), data, size)) return 0;
    ended_as_failure = false;
    end_code = 0;
    error_log_delete();
    bool ended = false;
    try {
        puzzle_load(1);
    } catch (const ProgramEnded&) {
        ended = true;
        channel_close(1);
    }
    runtime_clear_error();
    const int32_t want = expected_end(data, size);
    FUZZ_CHECK(ended == (want != 0));
    FUZZ_CHECK(!ended || (ended_as_failure && end_code == want));
    // An end is named in the error log in one line that starts with the file's name; a load that
    // comes back writes nothing there.
    std::ifstream log_file(error_log_path(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(log_file)),
                          std::istreambuf_iterator<char>());
    FUZZ_CHECK(ended ? log.rfind("gridmaven1.dat: ", 0) == 0 && log.find('\n') + 1 == log.size()
                     : log.empty());
    if (!ended) {
        FUZZ_CHECK(grid_cols == int8_t(data[0]) && grid_rows == int8_t(data[1]) &&
                   tier_count == int8_t(data[2]));
        if (grid_cols >= 0 && grid_rows >= 0) {
            FUZZ_CHECK(int_at(&solution_grid, grid_cols, grid_rows) ==
                       int8_t(data[10 + (grid_rows + 1) * (grid_cols + 1) - 1]));
        }
    }
    return 0;
}
