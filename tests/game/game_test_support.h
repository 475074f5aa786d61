// Shared pieces of the game tests: a scratch folder made current, puzzle files built from a
// solution picture, and the game's arrays dimensioned afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/game_main.h"
#include "game/game_state.h"
#include "system/file_commands.h"

// A fresh folder that is the current folder for as long as the object lives.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        std::random_device seed;
        path_ = testing::TempDir() + "qx_game_" + name + "_" + std::to_string(seed()) + "/";
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        previous_ = current_folder_get().text;
        RtString here(path_.c_str());
        current_folder_set(&here);
    }
    ~ScratchFolder() {
        RtString back(previous_.c_str());
        current_folder_set(&back);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A puzzle given as rows of tier digits ('0' no tier); clues are the block counts of every
// played cell, as the editor's right press computes them.
struct PuzzlePicture {
    std::vector<std::string> rows;
    int32_t tiers;
    std::vector<int32_t> palette_index;  // tiers 1..7, missing ones 0

    int32_t cols() const { return int32_t(rows[0].size()); }
    int32_t height() const { return int32_t(rows.size()); }
    int32_t tier_at(int32_t x, int32_t y) const {
        if (x < 1 || y < 1 || x > cols() || y > height()) return 0;
        return rows[size_t(y - 1)][size_t(x - 1)] - '0';
    }
    int32_t clue(int32_t x, int32_t y, int32_t t) const {
        if (x < 1 || y < 1 || x > cols() || y > height()) return 0;
        int32_t n = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) n += tier_at(x + dx, y + dy) == t;
        }
        return n;
    }
    std::vector<uint8_t> file_bytes() const {
        std::vector<uint8_t> out = {uint8_t(cols()), uint8_t(height()), uint8_t(tiers)};
        for (int32_t t = 0; t < 7; ++t) {
            out.push_back(uint8_t(size_t(t) < palette_index.size() ? palette_index[size_t(t)] : 0));
        }
        for (int32_t y = 0; y <= height(); ++y) {
            for (int32_t x = 0; x <= cols(); ++x) out.push_back(uint8_t(tier_at(x, y)));
        }
        for (int32_t t = 1; t <= tiers; ++t) {
            for (int32_t y = 0; y <= height(); ++y) {
                for (int32_t x = 0; x <= cols(); ++x) out.push_back(uint8_t(clue(x, y, t)));
            }
        }
        return out;
    }
};

// The game's arrays as game_main leaves them, every grid zero, the sizes cleared.
inline void game_state_fresh() {
    game_tables_dimension();
    game_grids_dimension();
    grid_cols = grid_rows = tier_count = current_tier = 0;
    mouse_x = mouse_y = mouse_left_down = mouse_right_down = 0;
}
