// The 2D command layer on a real window: argument edge cases and their error codes, loading and
// drawing read back from the window, pixel arrays to and from sprites and files, fonts, screen
// queries with targets, the frame background and the save commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "globals/engine_globals.h"
#include "gfx2d/background.h"
#include "gfx2d/commands_draw.h"
#include "gfx2d/commands_pixel_arrays.h"
#include "gfx2d/commands_screen.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/commands_text.h"
#include "gfx2d/font.h"
#include "gfx2d/image_ops.h"
#include "gfx2d/image_png.h"
#include "gfx2d/image_writers.h"
#include "tests/gfx2d/gl_draw_fixture.h"

namespace {

// Runs the 2D commands against a real window and checks the error code, the tables in renderer_
// and the pixels read back. The commands reach the renderer through the global engine_renderer, so
// the fixture sets it after the window is up and clears it before the window goes; the two tests
// at the end run without the fixture and depend on it being null or on setting it themselves.
// Sprites come from make_solid, from pixel arrays or from generated files. The error code outlives
// a command, so a test that relies on it first clears it or sets it to an unrelated 9.
constexpr int32_t BLUE = 0xFF0000;   // 0xBBGGRR
constexpr int32_t RED = 0x0000FF;
constexpr int32_t GREEN = 0x00FF00;
// Pixels of this colour count as transparent: blue 0x80, green 0, red 0xFF. It is the key in force
// until cmd_colour_key_set picks another one.
constexpr int32_t KEY = 0x8000FF;

class Commands2dTest : public GlDrawTest {
protected:
    // A skipped or failed base set-up may leave no usable renderer, so nothing after the check may
    // run then. Font 0 gets the built-in font, which the text tests measure and print with.
    void SetUp() override {
        GlDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        font_install_builtin(renderer_, 0);
        current_font = 0;
        engine_renderer = renderer_;
    }
    // The global pointer is dropped before the base class tears the window down, so no command can
    // reach a renderer that is gone. Commands2dWithoutRenderer asserts that it is null.
    void TearDown() override {
        engine_renderer = nullptr;
        current_font = 0;
        GlDrawTest::TearDown();
    }
    // Writes an image file made of f(x, y) (0xAABBGGRR); a BMP stores every pixel that is not
    // opaque in the colour key.
    template <typename F>
    void write_image(const char* name, int w, int h, F f) {
        // A failed assertion here returns from this helper but not from the test that called it;
        // the test goes on and fails at its load.
        RgbaImage image = image_test::make_image(w, h, f);
        ASSERT_EQ(image_write_file(name, &image), 1);
    }
    static int32_t error() { return runtime_error_state.error_code; }
};

// Copies the array out as 32-bit integers, so the result stays valid after array_release_int. The
// array must hold int32_t elements.
std::vector<int32_t> elements(const RtArray& a) {
    const int32_t* p = static_cast<const int32_t*>(a.data);
    return std::vector<int32_t>(p, p + a.count);
}

}  // namespace

TEST_F(Commands2dTest, NumbersOutsideTheirTablesAreErrorSevenAndChangeNothing) {
    make_solid(5, 4, 4, OPAQUE_RED);
    // Sets a state that the calls below must leave alone: font 3 current with factor 2, next to
    // sprite 5 at 4 x 4.
    cmd_font_select(3, 2.0);
    struct Case {
        const char* what;
        std::function<int32_t()> run;  // the command's result, 0 for none
    };
    // Both sides of each range are tried, and the collide case pairs the valid sprite 5 with -2,
    // so the second number has to be checked too. sprite_size starts from 9 and 9: a sum of 0
    // needs both outputs overwritten.
    const Case cases[] = {
        {"sprite_load -1", [] { cmd_sprite_load(RtString("x.png"), -1); return 0; }},
        {"sprite_load 0x10001", [] { cmd_sprite_load(RtString("x.png"), 0x10001); return 0; }},
        {"anim_load -3", [] { cmd_anim_load(RtString("x.png"), -3, 8, 8); return 0; }},
        {"sprite_texture", [] { return cmd_sprite_texture(70000); }},
        {"sprite_size", [] { int32_t w = 9, h = 9; cmd_sprite_size(-5, &w, &h); return w + h; }},
        {"frame_size_set", [] { cmd_anim_frame_size_set(-1, 8, 8); return 0; }},
        {"draw_zoomed", [] { cmd_sprite_draw_zoomed(0x20000, 0, 0, 2.0, 2.0); return 0; }},
        {"collide", [] { return cmd_sprite_collide(5, 0, 0, -2, 0, 0); }},
        {"sprite_save", [] { return cmd_sprite_save(RtString("s.png"), 99999); }},
        {"font_select 32", [] { cmd_font_select(32, 1.0); return 0; }},
        {"font_select -1", [] { cmd_font_select(-1, 1.0); return 0; }},
        {"font_load 32", [] { cmd_font_load(RtString("f.png"), 32); return 0; }},
    };
    for (const Case& c : cases) {
        // Without this the 7 of one case would still be there for the next and hide a command that
        // reports nothing.
        runtime_clear_error();
        EXPECT_EQ(c.run(), 0) << c.what;
        EXPECT_EQ(error(), 7) << c.what;
    }
    EXPECT_EQ(cmd_font_current(), 3);
    EXPECT_FLOAT_EQ(renderer_->font_size_factors[3], 2.0f);
    int32_t w = 0, h = 0;
    cmd_sprite_size(5, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_FALSE(ScratchFolder::exists("s.png"));
}

TEST_F(Commands2dTest, MissingFilesAreErrorThreeWithWhatEachCommandLeaves) {
    make_solid(5, 4, 4, OPAQUE_RED);
    // The unrelated 9 shows that the 3 comes from the load and not from an earlier command.
    runtime_set_error(9);
    cmd_sprite_load(RtString("absent.png"), 5);
    EXPECT_EQ(error(), 3);
    EXPECT_EQ(cmd_sprite_texture(5), 0);  // deleted

    cmd_sprite_load_normal_map(RtString(""), 5);
    EXPECT_EQ(error(), 3);

    cmd_font_load(RtString("absent.png"), 6);
    EXPECT_EQ(error(), 3);
    EXPECT_EQ(cmd_font_current(), 6);
    // The slot falls back to the built-in font and becomes current. Its cells are 8 x 8, so factor
    // 4 gives the 32 x 32 measured below.
    EXPECT_FLOAT_EQ(renderer_->font_size_factors[6], 4.0f);  // the built-in font
    int32_t cw = 0, ch = 0;
    cmd_font_cell_size(&cw, &ch);
    EXPECT_EQ(cw, 32);
    EXPECT_EQ(ch, 32);

    // Gives slot 0 a background to lose and paints the window red, so that both the removal and
    // the clearing to black can be seen after the failed load.
    background_grab_screen(renderer_, 0);
    renderer_fill_rect(renderer_, 0, 0, 640, 480, RED);
    cmd_background_load(RtString("absent.png"));
    EXPECT_EQ(error(), 3);
    EXPECT_LE(renderer_->backgrounds[0].columns, 0);
    EXPECT_EQ(at(5, 5), 0u);  // cleared to black at once

    RtArray a = {};
    // The 7s are markers: a failed read must not write the size, just as it leaves the array
    // empty.
    int32_t iw = 7, ih = 7;
    runtime_clear_error();
    EXPECT_EQ(cmd_image_to_array(RtString("absent.png"), &iw, &ih, &a), 0);
    EXPECT_EQ(error(), 3);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(iw, 7);

    // The failed load at the top deleted sprite 5. It is made again so that the save fails on its
    // folder and not on a free sprite.
    make_solid(5, 4, 4, OPAQUE_RED);
    EXPECT_EQ(cmd_sprite_save(RtString("/nonexistent-folder/s.png"), 5), 0);
    EXPECT_EQ(error(), 3);
    runtime_clear_error();
    EXPECT_EQ(cmd_screen_save(RtString("/nonexistent-folder/s.bmp")), 0);
    EXPECT_EQ(error(), 3);
}

TEST_F(Commands2dTest, EmptyNamesDeleteTheSpriteOrFreeTheFontWithoutAnError) {
    make_solid(5, 4, 4, OPAQUE_RED);
    // An empty name is a request and not a failure: the command has to replace this 9 with 0.
    runtime_set_error(9);
    cmd_sprite_load(RtString(""), 5);
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(cmd_sprite_texture(5), 0);

    font_install_builtin(renderer_, 2);
    cmd_font_load(RtString(""), 2);
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(cmd_font_current(), 0);
    EXPECT_EQ(renderer_->sprites[SPRITE_FONT_BASE + 2].image_width, 0);
    // The search for a free font runs down from the highest number, so 31 is the answer while it
    // is unused.
    EXPECT_EQ(cmd_font_free_slot(), 31);
}

TEST_F(Commands2dTest, LoadedSpriteDrawsWithItsColourKeyPlainAndStretched) {
    // Left half red, right half transparent: the BMP keeps the right half in the colour key.
    write_image("s.bmp", 8, 8, [](int x, int) { return x < 4 ? OPAQUE_RED : 0u; });
    cmd_sprite_load(RtString("s.bmp"), 3);
    EXPECT_EQ(error(), 0);
    int32_t w = 0, h = 0;
    cmd_sprite_size(3, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    double fw = 0, fh = 0;
    // The fraction is cut off: 3.7 means sprite 3. Rounding would ask for sprite 4, which is free.
    cmd_sprite_size_float(3.7, &fw, &fh);
    EXPECT_EQ(fw, 8.0);
    EXPECT_NE(cmd_sprite_texture(3), 0);
    EXPECT_EQ(cmd_sprite_free_number(), SPRITE_LAST_PROGRAM);

    // Setting the clear colour also repaints the window, so blue shows wherever the sprite is
    // transparent.
    renderer_set_clear_colour(renderer_, BLUE);
    // Smoothing would blend neighbouring texels at the red edge, and the exact comparisons next to
    // it would fail.
    cmd_smoothing_set(0);
    cmd_sprite_draw(3, 10, 10);
    EXPECT_EQ(at(11, 11), uint32_t(RED));
    EXPECT_EQ(at(16, 11), uint32_t(BLUE));
    // Twice the size puts red on x 100..107 and the keyed half on 108..115. The probes at 107 and
    // 109 sit on either side of that edge, and y 116 is the first row below the sprite.
    cmd_sprite_draw_stretched(3, 100, 100, 16, 16);
    EXPECT_EQ(at(107, 108), uint32_t(RED));
    EXPECT_EQ(at(109, 108), uint32_t(BLUE));
    EXPECT_EQ(at(100, 116), uint32_t(BLUE));
}

TEST_F(Commands2dTest, ZoomedSpriteGrowsAndShrinksAboutItsCentre) {
    make_solid(1, 10, 10, OPAQUE_GREEN);
    cmd_smoothing_set(0);
    struct Case {
        double zoom;
        int first, last;  // covered pixels on both axes
    };
    // At (100, 100): 20 x 20 from 95, or 5 x 5 from 102 (trunc(-5) / 2 = -2).
    for (const Case& c : {Case{2.0, 95, 114}, Case{0.5, 102, 106}}) {
        // Wipes the previous case: the 20 x 20 square covers 95..114 and would leave green at 101
        // and 107, where the smaller one expects black.
        renderer_set_clear_colour(renderer_, 0);
        cmd_sprite_draw_zoomed(1, 100, 100, c.zoom, c.zoom);
        EXPECT_EQ(at(c.first, c.first), uint32_t(GREEN)) << c.zoom;
        EXPECT_EQ(at(c.last, c.last), uint32_t(GREEN)) << c.zoom;
        EXPECT_EQ(at(c.first - 1, c.first - 1), 0u) << c.zoom;
        EXPECT_EQ(at(c.last + 1, c.last + 1), 0u) << c.zoom;
    }
}

TEST_F(Commands2dTest, AnimationStripKeepsItsFrameSizeAndDrawsFrames) {
    write_image("a.bmp", 16, 8, [](int x, int) { return x < 8 ? OPAQUE_RED : OPAQUE_GREEN; });
    cmd_anim_load(RtString("a.bmp"), 4, 8, 8);
    EXPECT_EQ(renderer_->sprites[4].frame_width, 8);
    cmd_smoothing_set(0);
    cmd_anim_frame_draw(4, 1, 50, 50);
    EXPECT_EQ(at(53, 53), uint32_t(GREEN));
    // Frame 0 alone fills the 16 x 16 target, x 70..85. Had the whole strip been stretched, x 84
    // would be green.
    cmd_anim_frame_draw_stretched(4, 0, 70, 50, 16, 16);
    EXPECT_EQ(at(84, 64), uint32_t(RED));
    EXPECT_EQ(at(87, 64), 0u);
    // Half a turn about the centre of the frame maps its square onto itself, so the middle stays
    // covered.
    cmd_anim_frame_draw_rotated(4, 0, 200, 200, 180.0, 1.0);
    EXPECT_EQ(at(204, 204), uint32_t(RED));
    // 8 x 8 frames at (0, 0) and (4, 4) share a 4 x 4 corner. The sprite test after it uses the
    // whole 16 pixel strip, so a second one at x 16 just touches it.
    EXPECT_EQ(cmd_anim_frame_collide(4, 0, 0, 0, 4, 1, 4, 4), 1);
    EXPECT_EQ(cmd_sprite_collide(4, 0, 0, 4, 16, 0), 0);  // edges meeting only
    // A free sprite takes no frame size.
    cmd_anim_frame_size_set(9, 8, 8);
    EXPECT_EQ(renderer_->sprites[9].frame_width, 0);
}

TEST_F(Commands2dTest, PrimitivesInTheColourKeyAreInvisible) {
    renderer_set_clear_colour(renderer_, BLUE);
    cmd_rect_fill(10, 10, 5, 5, KEY);
    EXPECT_EQ(at(12, 12), uint32_t(BLUE));
    cmd_rect_fill(10, 10, 5, 5, GREEN);
    EXPECT_EQ(cmd_pixel_read(12, 12), GREEN);
    // The rectangle covers x 10..14, so 15 is the first column outside it.
    EXPECT_EQ(cmd_pixel_read(15, 12), BLUE);
    cmd_pixel_draw(30, 30, KEY);
    EXPECT_EQ(at(30, 30), uint32_t(BLUE));
    cmd_line_draw(40, 40, 50, 40, RED);
    EXPECT_EQ(at(45, 40), uint32_t(RED));
    // Moving the key makes green, visible a moment ago, invisible from here on, and the fonts take
    // over the same key.
    cmd_colour_key_set(GREEN);
    cmd_rect_fill(60, 60, 5, 5, GREEN);
    EXPECT_EQ(at(62, 62), uint32_t(BLUE));
    EXPECT_EQ(renderer_->font_colour_key, GREEN);
    cmd_blend_mode_set(0.0);
    cmd_rect_fill(60, 60, 5, 5, RED);
    EXPECT_EQ(at(62, 62), uint32_t(RED));
}

TEST_F(Commands2dTest, PolygonCommandsDrawAColouredFan) {
    cmd_polygon_begin(-1, 0);
    cmd_polygon_vertex(200, 200, 0, 0, RED);
    cmd_polygon_vertex(240, 200, 0, 0, RED);
    cmd_polygon_vertex(240, 240, 0, 0, RED);
    cmd_polygon_vertex(200, 240, 0, 0, RED);
    cmd_polygon_end();
    // The fan splits the square along the diagonal from (200, 200) to (240, 240). This pixel lies
    // on that seam, so a gap between the two triangles would show here.
    EXPECT_EQ(at(220, 220), uint32_t(RED));
    EXPECT_EQ(at(250, 220), 0u);
}

TEST_F(Commands2dTest, PixelArraysRoundTripThroughASprite) {
    // Bytes from the low one up: 0, 0, 255, 128 is blue at half alpha.
    const int32_t values[6] = {int32_t(0x80FF0000u), int32_t(0xFF0000FFu), 0,
                               int32_t(0xFF00FF00u), int32_t(0x10203040), int32_t(0xFFFFFFFFu)};
    RtArray a = {};
    array_fill_int(&a, 6, values);
    EXPECT_EQ(cmd_sprite_from_array(&a, 6, 3, 2), 1);
    int32_t w = 0, h = 0;
    cmd_sprite_size(6, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    RtArray b = {};
    // Every element must come back bit for bit, also where alpha is low: 0x10203040 keeps its
    // colour bytes, so nothing is multiplied by alpha on the way.
    EXPECT_EQ(cmd_sprite_to_array(&b, 6), 1);
    EXPECT_EQ(b.dims, 1);
    EXPECT_EQ(elements(b), std::vector<int32_t>(values, values + 6));

    // A count that is not w x h changes nothing.
    RtArray four = {};
    array_fill_int(&four, 4, values);
    EXPECT_EQ(cmd_sprite_from_array(&four, 6, 3, 2), 0);
    // -2 x -2 is 4 and matches the count, so the sign of the sizes has to be refused separately.
    EXPECT_EQ(cmd_sprite_from_array(&four, 6, -2, -2), 0);
    cmd_sprite_size(6, &w, &h);
    EXPECT_EQ(w, 3);

    // A free sprite gives nothing and leaves the array alone.
    EXPECT_EQ(cmd_sprite_to_array(&four, 7), 0);
    EXPECT_EQ(four.count, 4);
    array_release_int(&a);
    array_release_int(&b);
    array_release_int(&four);
}

TEST_F(Commands2dTest, ImageFileToArrayKeysOutTheColourKey) {
    write_image("i.bmp", 3, 2, [](int x, int y) { return x == 1 && y == 0 ? 0u : OPAQUE_RED; });
    RtArray a = {};
    int32_t w = 0, h = 0;
    EXPECT_EQ(cmd_image_to_array(RtString("i.bmp"), &w, &h, &a), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const int32_t red = int32_t(0xFF0000FFu);
    // The keyed pixel is transparent black: it has no opaque neighbour inside the inner area.
    EXPECT_EQ(elements(a), (std::vector<int32_t>{red, 0, red, red, red, red}));

    // A file that exists but cannot be decoded returns 0 without setting an error, unlike a
    // missing one, which sets 3. The six elements of the earlier read stay.
    ScratchFolder::write("junk.png", "not an image");
    runtime_clear_error();
    EXPECT_EQ(cmd_image_to_array(RtString("junk.png"), &w, &h, &a), 0);
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(a.count, 6);
    array_release_int(&a);
}

// The picture moves into the array a stretch at a time: the elements are the pixels the reader
// gives, packed as before, while the picture and the array together hold little more than one
// copy. A file one row past the budget is refused with the reader's line and the array stays.
TEST_F(Commands2dTest, ImageFileToArrayHoldsOneCopyOfThePicture) {
    image_test::LogHere log(*scratch_);
    image_test::PngSpec spec;
    spec.width = 4096;
    spec.height = 4096;
    spec.colour_type = PNG_COLOR_TYPE_GRAY;
    spec.bit_depth = 1;
    // One bit per pixel makes 4096 / 8 = 512 bytes a row. The factor 37 gives neighbouring rows
    // different bytes, so a row moved by one is noticed.
    for (int y = 0; y < 4096; ++y) spec.rows.push_back(std::vector<uint8_t>(512, uint8_t(y * 37)));
    ScratchFolder::write("big.png", image_test::png_bytes(spec));
    // The expected picture is read before the first measurement, so its memory is part of the
    // baseline and not of the rise.
    RgbaImage want;
    ASSERT_EQ(image_read_png(&want, "big.png", KEY), 1);
    image_fill_transparent_rgb(&want);
    const int64_t picture_kb = int64_t(4096) * 4096 * 4 / 1024;

    RtArray a = {};
    int32_t w = 0, h = 0;
    const int64_t before = image_test::peak_kb(true);
    ASSERT_EQ(cmd_image_to_array(RtString("big.png"), &w, &h, &a), 1);
    const int64_t rise = image_test::peak_kb(false) - before;
    if (image_test::memory_goes_back_at_once) {
        // The picture takes 65536 KB, so the limit is 81920 KB; a picture and a full array side by
        // side would need 131072 KB.
        EXPECT_LT(rise, picture_kb * 5 / 4);
    }
    ASSERT_EQ(w, 4096);
    ASSERT_EQ(h, 4096);
    ASSERT_EQ(a.count, 4096 * 4096);
    // Mismatches are counted and checked once, as a check per element could print millions of
    // failures.
    int wrong = 0;
    for (int64_t i = 0; i < a.count; ++i) {
        const uint8_t* p = want.pixels + i * 4;
        const int32_t packed = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                       uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        wrong += static_cast<int32_t*>(a.data)[i] != packed;
    }
    EXPECT_EQ(wrong, 0);

    spec.height = 4097;
    // The row data has to grow with the height, so that the file is whole and its size is the
    // reason for the refusal.
    spec.rows.push_back(spec.rows.back());
    ScratchFolder::write("over.png", image_test::png_bytes(spec));
    EXPECT_EQ(cmd_image_to_array(RtString("over.png"), &w, &h, &a), 0);
    EXPECT_EQ(a.count, 4096 * 4096);
    // The comparison is exact, so it also shows that reading big.png logged nothing.
    EXPECT_EQ(log.text(), "PNG over.png: 4096 x 4097 pixels is more than an image may hold\n");
    array_release_int(&a);
}

TEST_F(Commands2dTest, FontCommandsMeasureSelectLoadAndPrint) {
    int32_t w = 0, h = 0;
    cmd_font_cell_size(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(cmd_text_width(RtString("abc"), 0), 96);
    // The factor scales the 8 pixel cell: 8 x 2.5 = 20. Factor 4 is put back afterwards because
    // the print below expects a 32 pixel cell, x and y 10..41.
    cmd_font_select(0, 2.5);
    double fw = 0, fh = 0;
    cmd_font_cell_size_float(&fw, &fh);
    EXPECT_DOUBLE_EQ(fw, 20.0);
    cmd_font_select(0, 4.0);

    cmd_text_print(RtString("H"), 10.0, 10.0, 0);
    int lit = 0;
    for (int y = 10; y < 42; ++y)
        for (int x = 10; x < 42; ++x) lit += at(x, y) != 0u;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(at(60, 20), 0u);

    // A font image: 16 x 8 cells of 8 x 8, white ink in the left columns of each cell.
    write_image("f.png", 128, 64, [](int x, int) { return x % 8 < 3 ? 0xFFFFFFFFu : 0u; });
    runtime_set_error(9);
    cmd_font_load(RtString("f.png"), 5);
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(cmd_font_current(), 5);
    EXPECT_FLOAT_EQ(renderer_->font_size_factors[5], 1.0f);
    cmd_font_cell_size(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Three ink columns and one of spacing make 4 pixels a letter, so 8 for the two against 16 in
    // fixed cells.
    EXPECT_LT(cmd_text_width(RtString("ab"), 1), 16);  // proportional: narrower than the cells
}

TEST_F(Commands2dTest, ScreenSizeFollowsTheOrientationAndTheCurrentTarget) {
    int32_t w = 0, h = 0;
    cmd_screen_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    renderer_->orientation = 1;
    double fw = 0, fh = 0;
    cmd_screen_size_float(&fw, &fh);
    EXPECT_EQ(fw, 480.0);
    EXPECT_EQ(fh, 640.0);
    // Back to the upright orientation, or the window size expected after the target would be
    // swapped.
    renderer_->orientation = 0;

    ASSERT_EQ(cmd_screen_target_create(0, 20, 100, 50), 1);
    EXPECT_EQ(cmd_screen_target_free_slot(), 31);
    cmd_screen_target_use(0);
    cmd_screen_size(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    cmd_rect_fill(0, 0, 10, 10, RED);
    // Drawing and size queries return to the window; the red square stays in sprite 20, the sprite
    // behind target 0.
    cmd_screen_target_use(-1);
    cmd_screen_size(&w, &h);
    EXPECT_EQ(w, 640);
    RtArray a = {};
    ASSERT_EQ(cmd_sprite_to_array(&a, 20), 1);
    // Element 0 is the top left pixel. The square covers just the top 10 of 50 rows, so an
    // upside-down target would fail here.
    EXPECT_EQ(static_cast<int32_t*>(a.data)[0], int32_t(0xFF0000FFu));  // drawn into the sprite
    array_release_int(&a);

    desktop_width = 1920;
    desktop_height = 1080;
    cmd_desktop_size(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(cmd_fullscreen_get(), 0);
}

TEST_F(Commands2dTest, BackgroundIsDrawnAtOnceUntilTheClearColourRemovesIt) {
    write_image("bg.png", 640, 480, [](int, int) { return OPAQUE_GREEN; });
    cmd_background_load(RtString("bg.png"));
    EXPECT_EQ(error(), 0);
    EXPECT_GT(renderer_->backgrounds[0].columns, 0);
    EXPECT_EQ(at(5, 5), uint32_t(GREEN));
    // Setting the colour drops the background and repaints at once, with no new frame begun. The
    // grab below then fills the slot again from the window.
    cmd_clear_colour_set(BLUE);
    EXPECT_LE(renderer_->backgrounds[0].columns, 0);
    EXPECT_EQ(at(5, 5), uint32_t(BLUE));
    cmd_background_grab();
    EXPECT_GT(renderer_->backgrounds[0].columns, 0);
}

TEST_F(Commands2dTest, SavesWriteTheirFiles) {
    make_solid(5, 4, 4, OPAQUE_RED);
    EXPECT_EQ(cmd_sprite_save(RtString("out.png"), 5), 1);
    EXPECT_EQ(cmd_screen_save(RtString("shot.bmp")), 1);
    RtArray a = {};
    int32_t w = 0, h = 0;
    ASSERT_EQ(cmd_image_to_array(RtString("out.png"), &w, &h, &a), 1);
    EXPECT_EQ(w, 4);
    // Element 15 is the last pixel of the 4 x 4 sprite, read back from the saved file.
    EXPECT_EQ(static_cast<int32_t*>(a.data)[15], int32_t(OPAQUE_RED));
    array_release_int(&a);
    EXPECT_TRUE(ScratchFolder::exists("shot.bmp"));
}

TEST(Commands2dWithoutRenderer, DoNothingAndReportZero) {
    ASSERT_EQ(engine_renderer, nullptr);
    runtime_clear_error();
    cmd_sprite_load(RtString("x.png"), 1);
    cmd_sprite_draw(1, 0, 0);
    cmd_text_print(RtString("x"), 0, 0, 0);
    cmd_rect_fill(0, 0, 1, 1, 0);
    EXPECT_EQ(cmd_sprite_free_number(), 0);
    EXPECT_EQ(cmd_text_width(RtString("abc"), 0), 0);
    EXPECT_EQ(cmd_pixel_read(0, 0), 0);
    // Starting at 5 shows that the command writes zeros and does not merely return early.
    int32_t w = 5, h = 5;
    cmd_screen_size(&w, &h);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

TEST(Commands2dPixelArrays, AnEmptyArrayEndsTheProgramWithErrorNine) {
    // In this style the child process runs the test from its start, so the renderer made inside
    // the statement exists there and engine_renderer stays null in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 0 x 4 equals the count of the empty array, so the count check does not turn the call away as
    // it does for a wrong count. The program must end with exit code 1 and name the bounds on
    // stderr.
    EXPECT_EXIT(
        {
            OpenGLVeviveve* renderer = new OpenGLVeviveve();
            engine_renderer = renderer;
            RtArray empty = {};
            cmd_sprite_from_array(&empty, 1, 0, 4);
        },
        ::testing::ExitedWithCode(1), "bounds");
}
