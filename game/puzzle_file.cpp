// Loading, saving and clearing puzzles through the language's file channel 1.
#include "game/puzzle_file.h"

#include "game/game_state.h"
#include "runtime/string_concat.h"
#include "system/file_channels.h"
#include "system/file_commands.h"

namespace {
constexpr int32_t PUZZLE_CHANNEL = 1;
}

RtString puzzle_file_name(int32_t n) { return concat_text_int("gridmaven", n) + ".dat"; }

void puzzle_load(int32_t n) {
    RtString name = puzzle_file_name(n);
    // Only a file on disk counts: an archive entry of that name is no puzzle of this folder.
    if (!file_exists(name)) return;
    channel_open(PUZZLE_CHANNEL, name, 1);
    channel_read_s8(PUZZLE_CHANNEL, &grid_cols);
    channel_read_s8(PUZZLE_CHANNEL, &grid_rows);
    channel_read_s8(PUZZLE_CHANNEL, &tier_count);
    for (int32_t t = 1; t <= 7; ++t) {
        channel_read_s8(PUZZLE_CHANNEL, &int_at(&tier_palette_index, t));
        int_at(&tier_colours, t) = int_at(&palette, int_at(&tier_palette_index, t));
    }
    for (int32_t y = 0; y <= grid_rows; ++y) {
        for (int32_t x = 0; x <= grid_cols; ++x) {
            channel_read_s8(PUZZLE_CHANNEL, &int_at(&solution_grid, x, y));
        }
    }
    for (int32_t t = 1; t <= tier_count; ++t) {
        for (int32_t y = 0; y <= grid_rows; ++y) {
            for (int32_t x = 0; x <= grid_cols; ++x) {
                channel_read_s8(PUZZLE_CHANNEL, &int_at(&clue_grid, x, y, t));
            }
        }
    }
    channel_close(PUZZLE_CHANNEL);
}

void puzzle_save() {
    channel_open(PUZZLE_CHANNEL, puzzle_file_name(puzzle_number), 0);
    channel_write_s8(PUZZLE_CHANNEL, grid_cols);
    channel_write_s8(PUZZLE_CHANNEL, grid_rows);
    channel_write_s8(PUZZLE_CHANNEL, tier_count);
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
