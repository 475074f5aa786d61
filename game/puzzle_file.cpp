// Loading, saving and clearing puzzles through the language's file channel 1.
#include "game/puzzle_file.h"

#include "game/game_state.h"
#include "runtime/string_concat.h"
#include "system/error_log.h"
#include "system/file_channels.h"
#include "system/file_commands.h"

namespace {
// Moves a puzzle between the shared globals and a flat run of signed bytes, in one fixed order
// that load and save must both follow. Loading reads the sizes straight into the globals and then
// uses them as bounds for its own loops, so the header has to come first. PuzzleReader stands
// between the loops and the channel: it writes a reason to the error log when a byte or index is
// out of range, and then lets the ordinary access go ahead and end the program.
constexpr int32_t PUZZLE_CHANNEL = 1;
constexpr int64_t HEADER_BYTES = 10;

int64_t puzzle_file_length(int32_t cols, int32_t rows, int32_t tiers) {
    // Column 0 and row 0 are stored too. A 6 x 4 puzzle of 2 tiers has 7 * 5 = 35 cells, so 10 +
    // 35 + 70 = 115 bytes. A negative size makes the read loops run zero times, hence 0 cells.
    const int64_t cells = cols >= 0 && rows >= 0 ? int64_t(cols + 1) * (rows + 1) : 0;
    return HEADER_BYTES + cells + (tiers >= 1 ? tiers * cells : 0);
}

// Reads a puzzle through channel 1 as the format lays it out. What ends the program on a bad
// file (a read past its end, a value outside an array) is named first in the error log, once,
// so the log says which file was wrong and how.
class PuzzleReader {
public:
    explicit PuzzleReader(const RtString& name) : name_(name), length_(file_size(name)) {}

    void byte(int32_t* into) {
        if (read_ >= length_) {
            // Inside the header the sizes are not all known yet, so an expected length cannot be
            // named.
            if (read_ < HEADER_BYTES) {
                tell("the file ends after " + string_of_int64(length_) + " bytes, inside its " +
                     string_of_int64(HEADER_BYTES) + "-byte header");
            } else {
                tell("the file ends after " + string_of_int64(length_) + " bytes; " +
                     size_text() + " takes " +
                     string_of_int64(puzzle_file_length(grid_cols, grid_rows, tier_count)));
            }
        }
        ++read_;
        // The check above only logs; this read past the end is what stops the program.
        channel_read_s8(PUZZLE_CHANNEL, into);
    }

    int32_t& palette_entry(int32_t tier, int32_t index) {
        int32_t i = index;
        if (array_offset(palette, i, 0, 0, 0) < 0) {
            tell("tier " + string_of_int(tier) + " has palette index " + string_of_int(index) +
                 ", outside the palette (" + string_of_int(-palette.d0) + " to " +
                 string_of_int(palette.d0 - 1) + ")");
        }
        // Repeats the bounds check with its fatal error, which is why the reason had to be logged
        // first.
        return int_at(&palette, index);
    }

    int32_t& solution_cell(int32_t x, int32_t y) {
        int32_t i = x;
        if (array_offset(solution_grid, i, y, 0, 0) < 0) {
            tell(size_text() + " does not fit the grids (at most " +
                 string_of_int(solution_grid.d0 - 1) + " x " +
                 string_of_int(solution_grid.d1 - 1) + " cells)");
        }
        return int_at(&solution_grid, x, y);
    }

    int32_t& clue_cell(int32_t x, int32_t y, int32_t t) {
        int32_t i = x;
        // The solution was read over the same x and y ranges before any clue, so the message names
        // only the tier limit.
        if (array_offset(clue_grid, i, y, t, 0) < 0) {
            tell(size_text() + " does not fit the clue grids (at most " +
                 string_of_int(clue_grid.d2 - 1) + " tiers)");
        }
        return int_at(&clue_grid, x, y, t);
    }

private:
    RtString size_text() const { return puzzle_size_text(grid_cols, grid_rows, tier_count); }
    void tell(const RtString& why) {
        // Keeps the first reason only, since later ones would follow from it.
        if (told_) return;
        told_ = true;
        error_log_append((name_ + ": " + why + "\n").text);
    }

    RtString name_;
    int64_t length_;
    int64_t read_ = 0;
    bool told_ = false;
};

}  // namespace

RtString puzzle_file_name(int32_t n) { return concat_text_int("gridmaven", n) + ".dat"; }

RtString puzzle_size_text(int32_t cols, int32_t rows, int32_t tiers) {
    return "a " + string_of_int(cols) + " x " + string_of_int(rows) + " puzzle of " +
           string_of_int(tiers) + (tiers == 1 ? " tier" : " tiers");
}

void puzzle_load(int32_t n) {
    RtString name = puzzle_file_name(n);
    // Only a file on disk counts: an archive entry of that name is no puzzle of this folder.
    if (!file_exists(name)) return;
    PuzzleReader in(name);
    channel_open(PUZZLE_CHANNEL, name, 1);
    // These three bytes set the bounds of the loops below, so they must be read before anything
    // else.
    in.byte(&grid_cols);
    in.byte(&grid_rows);
    in.byte(&tier_count);
    for (int32_t t = 1; t <= 7; ++t) {
        in.byte(&int_at(&tier_palette_index, t));
        // The file holds no colours: each one is looked up from the index just read, so a changed
        // palette recolours old puzzles.
        int_at(&tier_colours, t) = in.palette_entry(t, int_at(&tier_palette_index, t));
    }
    // Rows outside, columns inside, as in puzzle_save; swapping the loops in one of them would
    // transpose the puzzle.
    for (int32_t y = 0; y <= grid_rows; ++y) {
        for (int32_t x = 0; x <= grid_cols; ++x) in.byte(&in.solution_cell(x, y));
    }
    // Starts at 1: clues of tier 0 are not part of the format.
    for (int32_t t = 1; t <= tier_count; ++t) {
        for (int32_t y = 0; y <= grid_rows; ++y) {
            for (int32_t x = 0; x <= grid_cols; ++x) in.byte(&in.clue_cell(x, y, t));
        }
    }
    channel_close(PUZZLE_CHANNEL);
}

void puzzle_save() {
    channel_open(PUZZLE_CHANNEL, puzzle_file_name(puzzle_number), 0);
    channel_write_s8(PUZZLE_CHANNEL, grid_cols);
    channel_write_s8(PUZZLE_CHANNEL, grid_rows);
    channel_write_s8(PUZZLE_CHANNEL, tier_count);
    // Seven indices go out whatever tier_count is, which keeps the header at 10 bytes.
    for (int32_t t = 1; t <= 7; ++t)
        channel_write_s8(PUZZLE_CHANNEL, int_at(&tier_palette_index, t));
    for (int32_t y = 0; y <= grid_rows; ++y) {
        for (int32_t x = 0; x <= grid_cols; ++x) {
            channel_write_s8(PUZZLE_CHANNEL, int_at(&solution_grid, x, y));
        }
    }
    for (int32_t t = 1; t <= tier_count; ++t) {
        for (int32_t y = 0; y <= grid_rows; ++y) {
            for (int32_t x = 0; x <= grid_cols; ++x) {
                channel_write_s8(PUZZLE_CHANNEL, int_at(&clue_grid, x, y, t));
            }
        }
    }
    channel_close(PUZZLE_CHANNEL);
}

void puzzle_clear() {
    // Sizes, tier count and colours stay as they are, and so do the player's marks, which
    // play_marks_reset handles.
    for (int32_t t = 0; t <= 6; ++t) {
        for (int32_t y = 0; y <= grid_rows; ++y) {
            for (int32_t x = 0; x <= grid_cols; ++x) {
                int_at(&solution_grid, x, y) = 0;
                int_at(&clue_grid, x, y, t) = 0;
                float_at(&painted_grid, x, y) = 0.0;
            }
        }
    }
}
