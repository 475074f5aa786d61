// Puzzle files on disk: every field read and written byte for byte, the size rule, signed bytes,
// what a smaller puzzle leaves behind, and files that are short, oversized or garbage, which end
// the program (errors 3 and 9) instead of overrunning anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "game/puzzle_file.h"
#include "platform/process.h"
#include "tests/game/game_test_support.h"
#include "tests/support/environment.h"

namespace {

// Each string is a board row, top row first, one digit per cell; then come the tier count and the
// palette indices of tiers 1 to 7. The row and column numbered 0 are not written here, though the
// file stores them too.
const PuzzlePicture kSixByFour = {
    {"112220", "110220", "333022", "330002"}, 3, {10, 24, 34, 0, 0, 0, 5}};

class PuzzleFileTest : public ::testing::Test {
protected:
    PuzzleFileTest() : folder_("puzzles") { game_state_fresh(); }
    // The loader and saver take a bare puzzle number and find the file themselves, so this has to
    // build exactly the name they use.
    std::string path(int n) const {
        return folder_.path() + "gridmaven" + std::to_string(n) + ".dat";
    }
    ScratchFolder folder_;
};

}  // namespace

TEST_F(PuzzleFileTest, LoadFillsEveryFieldAndSaveWritesTheSameBytes) {
    const std::vector<uint8_t> bytes = kSixByFour.file_bytes();
    // A 6 x 4 puzzle stores 7 x 5 = 35 cells, because column 0 and row 0 are included. Each cell
    // takes one solution byte and one clue byte per tier, so 10 + 35 * (1 + 3) = 150.
    ASSERT_EQ(bytes.size(), 10u + 5 * 7 * 4);
    write_bytes(path(3), bytes);
    puzzle_load(3);
    EXPECT_EQ(grid_cols, 6);
    EXPECT_EQ(grid_rows, 4);
    EXPECT_EQ(tier_count, 3);
    // Entry 0 only pads the array so that it can be indexed by tier. All seven indices are
    // compared although this puzzle has three tiers, since the header holds seven whatever the
    // count.
    const int32_t want_index[8] = {0, 10, 24, 34, 0, 0, 0, 5};
    for (int32_t t = 1; t <= 7; ++t) {
        EXPECT_EQ(int_at(&tier_palette_index, t), want_index[t]) << t;
        EXPECT_EQ(int_at(&tier_colours, t), int_at(&palette, want_index[t])) << t;
    }
    EXPECT_EQ(int_at(&tier_colours, 1), 0xFF0000);
    EXPECT_EQ(int_at(&tier_colours, 3), 0x7D00FF);
    for (int32_t y = 0; y <= 4; ++y) {
        for (int32_t x = 0; x <= 6; ++x) {
            EXPECT_EQ(int_at(&solution_grid, x, y), kSixByFour.tier_at(x, y)) << x << "," << y;
            for (int32_t t = 1; t <= 3; ++t) {
                EXPECT_EQ(int_at(&clue_grid, x, y, t), kSixByFour.clue(x, y, t)) << x << "," << y;
            }
        }
    }
    // Fixed numbers, so that a mistake shared by the picture's own clue count would still show.
    // Around (1, 1) the cells (1, 1), (2, 1), (1, 2) and (2, 2) are all tier 1, giving 4; around
    // (6, 4) tier 2 fills (5, 3), (6, 3) and (6, 4), giving 3.
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 1), 4);
    EXPECT_EQ(int_at(&clue_grid, 6, 4, 2), 3);

    // Saving goes to the file of puzzle_number, so a new number keeps the bytes compared below
    // from being those the test wrote itself.
    puzzle_number = 4;
    puzzle_save();
    EXPECT_EQ(read_bytes(path(4)), bytes);
}

TEST_F(PuzzleFileTest, FileLengthFollowsTheSizesWithAndWithoutClueTiers) {
    // The size is 10 + (columns + 1) * (rows + 1) * (tiers + 1). With no tiers only the solution
    // remains: four columns and one row give 10 + 5 * 2 = 20.
    const struct {
        PuzzlePicture picture;
        size_t size;
    } cases[] = {
        {{{"1"}, 1, {7}}, 10 + 2 * 2 * 2},
        {{{"0000"}, 0, {}}, 10 + 2 * 5},
        {{{"12", "34", "56"}, 6, {1, 2, 3, 4, 5, 6}}, 10 + 4 * 3 * 7},
        {{std::vector<std::string>(18, std::string(19, '1')), 1, {9}}, 10 + 19 * 20 * 2},
    };
    for (const auto& c : cases) {
        // Loading overwrites just the part a puzzle covers, so each case starts from fresh globals
        // and cannot pass on values left by the one before.
        game_state_fresh();
        write_bytes(path(1), c.picture.file_bytes());
        puzzle_load(1);
        puzzle_number = 2;
        puzzle_save();
        const std::vector<uint8_t> saved = read_bytes(path(2));
        EXPECT_EQ(saved.size(), c.size);
        EXPECT_EQ(saved, c.picture.file_bytes());
    }
}

TEST_F(PuzzleFileTest, BytesAreSignedAndBytesAfterTheLastClueAreIgnored) {
    std::vector<uint8_t> bytes = PuzzlePicture{{"12"}, 1, {3}}.file_bytes();
    // Cells are stored row by row: after the 10 header bytes come the three cells of row 0, then
    // (0, 1), then (1, 1). The byte 200 read as signed is 200 - 256 = -56, and saving must turn it
    // back into 200.
    bytes[10 + 3 + 1] = 200;  // solution of cell (1, 1)
    bytes.push_back(77);
    bytes.push_back(78);
    write_bytes(path(1), bytes);
    puzzle_load(1);
    EXPECT_EQ(int_at(&solution_grid, 1, 1), -56);
    puzzle_number = 1;
    puzzle_save();
    // Saving works out the length from the sizes, so the two extra bytes are gone from the
    // rewritten file.
    bytes.resize(bytes.size() - 2);
    EXPECT_EQ(read_bytes(path(1)), bytes);
}

TEST_F(PuzzleFileTest, ASmallerPuzzleLeavesEverythingBeyondItsSizes) {
    write_bytes(path(1), kSixByFour.file_bytes());
    write_bytes(path(2), PuzzlePicture{{"111", "111"}, 1, {4}}.file_bytes());
    // No reset between the two loads: what the second one leaves untouched is the point of the
    // test.
    puzzle_load(1);
    puzzle_load(2);
    EXPECT_EQ(grid_cols, 3);
    EXPECT_EQ(tier_count, 1);
    EXPECT_EQ(int_at(&solution_grid, 3, 2), 1);
    EXPECT_EQ(int_at(&solution_grid, 4, 1), 2);  // from the 6 x 4 puzzle
    EXPECT_EQ(int_at(&solution_grid, 1, 3), 3);
    EXPECT_EQ(int_at(&clue_grid, 5, 2, 2), kSixByFour.clue(5, 2, 2));
    // Cell (2, 2) is inside the 3 x 2 board, yet its tier 3 clue survives, because clues are read
    // just for the tiers the new file has.
    EXPECT_EQ(int_at(&clue_grid, 2, 2, 3), kSixByFour.clue(2, 2, 3));  // tier 3 above T
    EXPECT_EQ(int_at(&tier_palette_index, 2), 0);                      // all seven indices are read
}

TEST_F(PuzzleFileTest, AMissingFileChangesNothing) {
    write_bytes(path(1), kSixByFour.file_bytes());
    puzzle_load(1);
    std::filesystem::create_directory(folder_.path() + "gridmaven5.dat");  // a folder is no file
    // An absent puzzle is no error, unlike a file that is there but too short: the call returns
    // and the loaded puzzle stays as it was.
    puzzle_load(5);
    puzzle_load(6);
    EXPECT_EQ(grid_cols, 6);
    EXPECT_EQ(tier_count, 3);
    EXPECT_EQ(int_at(&tier_colours, 2), 0x0000FF);
}

TEST_F(PuzzleFileTest, ClearZeroesTiersZeroToSixOverTheCurrentSizes) {
    write_bytes(path(1), kSixByFour.file_bytes());
    puzzle_load(1);
    // Narrowing the board after the load leaves real values in column 6, which shows that clearing
    // goes by the current sizes and not by the whole arrays.
    grid_cols = 5;
    for (int32_t t = 0; t <= 7; ++t) int_at(&clue_grid, 2, 2, t) = 5;
    float_at(&painted_grid, 1, 1) = 2;
    float_at(&painted_grid, 6, 1) = 2;
    int_at(&player_grid, 1, 1, 0) = CELL_CROSSED;
    puzzle_clear();
    for (int32_t t = 0; t <= 6; ++t) EXPECT_EQ(int_at(&clue_grid, 2, 2, t), 0) << t;
    EXPECT_EQ(int_at(&clue_grid, 2, 2, 7), 5);
    EXPECT_EQ(int_at(&solution_grid, 1, 1), 0);
    EXPECT_EQ(int_at(&solution_grid, 6, 3), 2);  // column 6 lies beyond the sizes
    EXPECT_EQ(float_at(&painted_grid, 1, 1), 0.0);
    EXPECT_EQ(float_at(&painted_grid, 6, 1), 2.0);
    // The player's marks, the tier count and the tier colours are outside what clearing resets.
    EXPECT_EQ(int_at(&player_grid, 1, 1, 0), CELL_CROSSED);
    EXPECT_EQ(tier_count, 3);
    EXPECT_EQ(int_at(&tier_colours, 1), 0xFF0000);
}

namespace {

// Loads file 1 in a child process: status 0 when puzzle_load came back, else the program's end.
void load_and_exit() {
    puzzle_load(1);
    std::fflush(stdout);
    // _Exit skips exit handlers and static destructors, which are the parent's business, but it
    // does not flush streams either, hence the flush before it.
    std::_Exit(0);
}

// Whether a file loads, following the format and the arrays' sizes ([30][20], [30][20][20],
// palette [40] with negative indices counted from its end).
bool should_load(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 10) return false;
    const int32_t w = int8_t(bytes[0]), h = int8_t(bytes[1]), t = int8_t(bytes[2]);
    for (size_t i = 3; i < 10; ++i) {
        const int32_t index = int8_t(bytes[i]);
        if (index < -40 || index > 39) return false;
    }
    // Testing the signs first matters: -2 by -2 would otherwise multiply to (-1) * (-1) = 1 cell.
    // Without cells the grid limits below do not apply, so 30 columns with -1 rows still load.
    const int64_t cells = (w >= 0 && h >= 0) ? int64_t(w + 1) * (h + 1) : 0;
    if (cells > 0 && (w > 29 || h > 19)) return false;
    const int64_t clues = t >= 1 ? int64_t(t) * cells : 0;
    if (clues > 0 && t > 19) return false;
    // Longer files pass, as bytes after the last clue are ignored.
    return int64_t(bytes.size()) >= 10 + cells + clues;
}

// Loads that may end the program run in a child process, so the test survives them and reads the
// outcome from the exit status and the log file.
class PuzzleFileEnd : public PuzzleFileTest {
protected:
    // The error log goes into the scratch folder, out of the way of anything else.
    void SetUp() override {
        // The fast style forks the running test, so the child sees the puzzle file and folder
        // already prepared here.
        GTEST_FLAG_SET(death_test_style, "fast");
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(folder_.path().c_str());
    }
    void TearDown() override {
        tmpdir_.reset();
    }
    std::string log_text() const {
        const std::vector<uint8_t> b = read_bytes(folder_.path() + "ErrorLog.txt");
        return std::string(b.begin(), b.end());
    }
    // A file that does not load ends the program with status 1, after one log line that names
    // the file and what was wrong (why_logged, when given); an index outside an array prints
    // the bounds report on the way (bounds set).
    void expect_outcome(const std::vector<uint8_t>& bytes, bool loads, const char* why,
                        bool bounds = false, const char* why_logged = nullptr) {
        write_bytes(path(1), bytes);
        // Several cases share one folder, and a line left by an earlier case would spoil the
        // checks for an empty log or a single line.
        std::filesystem::remove(folder_.path() + "ErrorLog.txt");
        // The last argument is matched against the child's error output; an empty pattern accepts
        // whatever was printed.
        EXPECT_EXIT(load_and_exit(), testing::ExitedWithCode(loads ? 0 : 1),
                    bounds ? "bounds: " : "")
            << why;
        const std::string log = log_text();
        if (loads) {
            EXPECT_EQ(log, "") << why;
            return;
        }
        EXPECT_EQ(log.rfind("gridmaven1.dat: ", 0), 0u) << why << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << why << ": " << log;
        if (why_logged) {
            EXPECT_EQ(log, std::string("gridmaven1.dat: ") + why_logged + "\n") << why;
        }
    }

private:
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

// Builds a file of exactly the length its sizes call for, plus extra bytes. Negative sizes wrap
// into their byte, and the indices 1 to 7 are valid, so a failure comes from the sizes or the
// length alone.
std::vector<uint8_t> sized_file(int w, int h, int t, size_t extra = 0) {
    std::vector<uint8_t> b = {uint8_t(w), uint8_t(h), uint8_t(t), 1, 2, 3, 4, 5, 6, 7};
    const int64_t cells = (w >= 0 && h >= 0) ? int64_t(w + 1) * (h + 1) : 0;
    b.resize(size_t(10 + cells + (t >= 1 ? t * cells : 0)) + extra, 1);
    return b;
}

}  // namespace

TEST_F(PuzzleFileEnd, ShortAndOversizedFilesEndTheProgram) {
    std::vector<uint8_t> exact = kSixByFour.file_bytes();
    expect_outcome(exact, true, "exact length");
    std::vector<uint8_t> short_by_one(exact.begin(), exact.end() - 1);
    expect_outcome(short_by_one, false, "one byte short", false,
                   "the file ends after 149 bytes; a 6 x 4 puzzle of 3 tiers takes 150");
    expect_outcome({6, 4}, false, "no tier count", false,
                   "the file ends after 2 bytes, inside its 10-byte header");
    expect_outcome(sized_file(2, 2, 1, 0), true, "2 x 2, one tier");
    std::vector<uint8_t> no_clues = sized_file(2, 2, 1);
    // 19 bytes are the header and the nine solution cells, so the file stops right where the nine
    // clue bytes should start.
    no_clues.resize(19);
    expect_outcome(no_clues, false, "no clues", false,
                   "the file ends after 19 bytes; a 2 x 2 puzzle of 1 tier takes 28");
    expect_outcome(sized_file(29, 19, 19), true, "largest arrays");
    expect_outcome(sized_file(30, 1, 1), false, "30 columns", true,
                   "a 30 x 1 puzzle of 1 tier does not fit the grids (at most 29 x 19 cells)");
    expect_outcome(sized_file(1, 20, 1), false, "20 rows", true,
                   "a 1 x 20 puzzle of 1 tier does not fit the grids (at most 29 x 19 cells)");
    expect_outcome(sized_file(1, 1, 20), false, "20 tiers", true,
                   "a 1 x 1 puzzle of 20 tiers does not fit the clue grids (at most 19 tiers)");
    // Oversized and short: the first cell past the grids comes before the missing bytes.
    std::vector<uint8_t> wide_and_short = sized_file(30, 1, 1);
    // The first stored row has 31 cells, and its cell 30, the first past the grid, is byte 40. It
    // is reached before the data ends at 45, so the log reports the size and not the length.
    wide_and_short.resize(45);
    expect_outcome(wide_and_short, false, "30 columns, short", true,
                   "a 30 x 1 puzzle of 1 tier does not fit the grids (at most 29 x 19 cells)");
    expect_outcome(sized_file(-1, 5, 3), true, "columns -1: no cells");
    expect_outcome(sized_file(3, 3, -2), true, "tiers -2: no clues");
}

TEST_F(PuzzleFileEnd, PaletteIndicesOutsideThePaletteEndTheProgram) {
    const struct {
        int8_t index;
        bool loads;
    } cases[] = {{39, true}, {40, false}, {-1, true}, {-40, true}, {-41, false}, {127, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = kSixByFour.file_bytes();
        // The indices start at byte 3 with tier 1, which makes byte 5 the one of tier 3. The cases
        // sit on both sides of each limit.
        bytes[5] = uint8_t(c.index);
        const std::string line = "tier 3 has palette index " + std::to_string(c.index) +
                                 ", outside the palette (-40 to 39)";
        expect_outcome(bytes, c.loads, std::to_string(c.index).c_str(), !c.loads, line.c_str());
    }
}

TEST_F(PuzzleFileEnd, NegativePaletteIndexCountsFromThePalettesEnd) {
    std::vector<uint8_t> bytes = kSixByFour.file_bytes();
    bytes[3] = uint8_t(-5);  // palette[35]
    // Index -5 is within range, so this load runs in the test's own process, where the resulting
    // colour can be read: 40 - 5 = 35.
    write_bytes(path(1), bytes);
    puzzle_load(1);
    EXPECT_EQ(int_at(&tier_colours, 1), 0xFF66CC);
}

TEST_F(PuzzleFileEnd, GarbageFilesLoadOrEndTheProgramAsTheirBytesSay) {
    std::mt19937 random(20241215);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int loaded = 0;
    for (int i = 0; i < 16; ++i) {
        const int w = in(-2, 31), h = in(-2, 21), t = in(-2, 21);
        std::vector<uint8_t> bytes = sized_file(w, h, t);
        for (size_t k = 3; k < bytes.size(); ++k) bytes[k] = uint8_t(in(-128, 127));
        for (size_t k = 3; k < 10; ++k) {
            // A random byte is a valid index in only 80 of 256 cases, and all seven must be valid.
            // Replacing about three in four keeps some files loadable.
            if (in(0, 3) != 0) bytes[k] = uint8_t(in(-40, 39));
        }
        // Up to three bytes are cut or added. Cutting makes a file too short, if need be inside
        // the header; adding does no harm.
        const int change = in(-3, 3);
        bytes.resize(size_t(std::max<int64_t>(0, int64_t(bytes.size()) + change)));
        const bool loads = should_load(bytes);
        loaded += loads ? 1 : 0;
        expect_outcome(bytes, loads, ("case " + std::to_string(i)).c_str());
    }
    // Both outcomes have to occur, or the comparison with should_load would have tested one side
    // only.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 16);
}
