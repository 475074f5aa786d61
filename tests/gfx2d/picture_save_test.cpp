// Saving sprites and the screen to image files, read back with the engine's own readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "globals/engine_globals.h"
#include "gfx2d/commands_draw.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/image_bmp.h"
#include "gfx2d/image_png.h"
#include "gfx2d/picture_save.h"
#include "gfx2d/viewport.h"
#include "runtime/runtime_error.h"
#include "tests/gfx2d/gl_draw_fixture.h"
#include "tests/support/file_size_limit.h"

using image_test::rgba;

// Adds to the drawing fixture a way to name files inside its scratch folder, so the tests pass
// full paths to the save functions and look at the results on disk.
class PictureSaveTest : public GlDrawTest {
protected:
    // Returns the joined path by value; a caller keeps it in a local string while it uses c_str().
    std::string path(const char* name) { return (scratch_->path() / name).string(); }
};

// The same sprite is saved twice, once per format, because the two formats treat transparency
// differently. The image is 6 by 4, so swapped sides would show, and the probes sit on both sides
// of the red edge at x = 3.
TEST_F(PictureSaveTest, SpriteRoundTripsThroughPngAndBmp) {
    // Left half opaque red, right half transparent.
    make_sprite(3, 6, 4, [](int x, int) { return x < 3 ? OPAQUE_RED : 0u; });
    // The upper-case extension must still give a PNG, since the PNG reader opens the file next.
    const std::string png = path("s.PNG");
    ASSERT_EQ(sprite_save_file(renderer_, 3, png.c_str()), 1);
    RgbaImage image;
    ASSERT_EQ(image_read_png(&image, png.c_str(), -1), 1);
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    EXPECT_EQ(image_test::pixel(image, 0, 3), OPAQUE_RED);
    EXPECT_EQ(image_test::pixel(image, 5, 0), 0u);

    // BMP has no alpha: transparent parts take the default colour key and load back keyed.
    const std::string bmp = path("s.bmp");
    ASSERT_EQ(sprite_save_file(renderer_, 3, bmp.c_str()), 1);
    ASSERT_EQ(image_read_bmp(&image, bmp.c_str(), -1), 1);
    EXPECT_EQ(image_test::pixel(image, 5, 0), rgba(255, 0, 128, 255));
    // Loading into sprite 4 leaves the source sprite out of the check: what is read back can come
    // from the file alone.
    ASSERT_EQ(sprite_load_file(renderer_, 4, bmp.c_str(), DEFAULT_COLOUR_KEY, 0), 1);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 4, &back), 1);
    EXPECT_EQ(image_test::pixel(back, 0, 0), OPAQUE_RED);
    // Looks at alpha alone, because keying promises a transparent pixel and not a particular
    // colour beneath it.
    EXPECT_EQ(image_test::pixel(back, 5, 3) >> 24, 0u);
}

TEST_F(PictureSaveTest, FreeSpritesAndMemoryNamesWriteNothing) {
    const std::string none = path("none.png");
    EXPECT_EQ(sprite_save_file(renderer_, 9, none.c_str()), 0);
    EXPECT_FALSE(ScratchFolder::exists(none));
    // Fills sprite 9, so the refusal that follows is due to the name and no longer to a free
    // sprite.
    make_solid(9, 4, 4, OPAQUE_BLUE);
    EXPECT_EQ(sprite_save_file(renderer_, 9, "mem://      10.  1234ab"), 0);
    EXPECT_EQ(screen_save_file(renderer_, "mem://      10.  1234ab"), 0);
}

// Runs once per screen shape: orientation 1 swaps the saved size from 640 x 480 to 480 x 640, yet
// the drawing's top left must stay the picture's top left.
TEST_F(PictureSaveTest, ScreenSaveWritesTheDrawingAreaUpright) {
    for (int orientation : {0, 1}) {
        renderer_->orientation = orientation;
        renderer_set_viewport(renderer_, 0, 0, 0, 0);
        // A 640 x 640 square covers both shapes and wipes the green left by the previous pass.
        renderer_fill_rect(renderer_, 0, 0, 640, 640, 0x000000);
        renderer_fill_rect(renderer_, 0, 0, 5, 3, 0x00FF00);
        const std::string png = path(orientation ? "screen1.png" : "screen0.png");
        ASSERT_EQ(screen_save_file(renderer_, png.c_str()), 1);
        EXPECT_EQ(sprite_free_number(renderer_), SPRITE_LAST_PROGRAM);  // scratch sprite gone
        RgbaImage image;
        ASSERT_EQ(image_read_png(&image, png.c_str(), -1), 1);
        EXPECT_EQ(image.width, orientation ? 480 : 640);
        EXPECT_EQ(image.height, orientation ? 640 : 480);
        // The green block is 5 x 3, so (4, 2) is its last pixel while (5, 2) and (4, 3) lie just
        // outside. The mask drops alpha, which is not under test here.
        EXPECT_EQ(image_test::pixel(image, 4, 2) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(image_test::pixel(image, 5, 2) & 0xFFFFFF, 0u);
        EXPECT_EQ(image_test::pixel(image, 4, 3) & 0xFFFFFF, 0u);
    }
}

// The save commands over an old picture whose new file cannot be written whole: error 3, and the
// old picture stays byte for byte with nothing left beside it.
TEST_F(PictureSaveTest, ASaveCommandThatFailsPartWaySetsError3AndKeepsTheOldPicture) {
    // A noisy pattern keeps the PNG from compressing to almost nothing, so both formats run into
    // the size limit below.
    make_sprite(5, 256, 256, [](int x, int y) { return 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u); });
    // The commands take no renderer argument and work on this global.
    engine_renderer = renderer_;
    for (const char* name : {"old.bmp", "old.png"}) {
        SCOPED_TRACE(name);
        const std::string file = path(name);
        ScratchFolder::write(file, "the old picture");
        // Starting at 1 makes a later 0 proof that the command returned it.
        int32_t sprite_result = 1, screen_result = 1;
        {
            FileSizeLimit limit(256);
            sprite_result = cmd_sprite_save(RtString(file.c_str()), 5);
            EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
            screen_result = cmd_screen_save(RtString(file.c_str()));
        }
        EXPECT_EQ(sprite_result, 0);
        EXPECT_EQ(screen_result, 0);
        EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
        EXPECT_EQ(ScratchFolder::read(file), "the old picture");
        // Counts the folder's entries: a temporary file left beside the old picture would make it
        // two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_->path()),
                                std::filesystem::directory_iterator()),
                  1);
        // Clears the folder for the next name, or the entry count would be two on the second pass.
        std::filesystem::remove(file);
    }
    // The global outlives the test, so it must not keep pointing at this fixture's renderer.
    engine_renderer = nullptr;
}
