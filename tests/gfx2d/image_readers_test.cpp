// Each picture loader tries the readers of the one table in its own order, with its own colour
// key, and stops at the first that reads the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "globals/engine_globals.h"
#include "gfx2d/background.h"
#include "gfx2d/commands_pixel_arrays.h"
#include "gfx2d/font.h"
#include "gfx2d/image_readers.h"
#include "tests/gfx2d/gl_draw_fixture.h"
#include "tests/support/recording_image_readers.h"

namespace {

// Runs the picture loaders with recording readers in place, so a test can compare the trace of
// readers tried, with their colour keys, against an expected string. Setup installs the recorder,
// a scratch file and the global renderer, and teardown undoes this in reverse before the base
// fixture goes. Taking the trace also empties it, so each case starts clean.
class ImageReaderOrderTest : public GlDrawTest {
protected:
    void SetUp() override {
        GlDrawTest::SetUp();
        // A skip or fatal failure in the base setup only returns from that call, so it has to be
        // checked here before the renderer is used.
        if (IsSkipped() || HasFatalFailure()) return;
        readers_ = std::make_unique<RecordingImageReaders>();
        ScratchFolder::write("picture.bin", "any bytes");
        engine_renderer = renderer_;
    }
    // Also runs after setup returned early; resetting the empty pointer then does nothing.
    void TearDown() override {
        engine_renderer = nullptr;
        readers_.reset();
        GlDrawTest::TearDown();
    }
    std::unique_ptr<RecordingImageReaders> readers_;
};

TEST_F(ImageReaderOrderTest, EachLoaderTriesItsReadersInOrderWithItsKey) {
    // Two different renderer keys, so the trace shows which one a loader passed on: the font gives
    // 0xabcdef, the image command 0x123456.
    renderer_->colour_key = 0x123456;
    renderer_->font_colour_key = 0xABCDEF;
    RtArray a = {};
    int32_t w = 0, h = 0;
    struct Case {
        const char* loader;
        std::function<int()> load;
        const char* expected;
    } cases[] = {
        {"sprite", [&] { return int(sprite_load_file(renderer_, 30, "picture.bin", 0x8000FF, 0)); },
         "BMP 0x8000ff, PNG 0x8000ff, JPEG"},
        {"background", [&] { return int(background_load_file(renderer_, 0, "picture.bin")); },
         "BMP none, PNG none, JPEG"},
        {"image to array",
         [&] { return int(cmd_image_to_array(RtString("picture.bin"), &w, &h, &a)); },
         "BMP 0x123456, PNG 0x123456, JPEG"},
        {"font", [&] { return int(font_load_image(renderer_, 1, "picture.bin")); },
         "BMP 0xabcdef, PNG 0xabcdef"},
    };
    for (const Case& c : cases) {
        RecordingImageReaders::take();
        // No reader has been told to succeed, so each loader walks its whole list and returns 0.
        EXPECT_EQ(c.load(), 0) << c.loader;
        EXPECT_EQ(RecordingImageReaders::take(), c.expected) << c.loader;
    }
    array_release_int(&a);
}

TEST_F(ImageReaderOrderTest, TheFirstReaderThatReadsTheFileEndsTheWalk) {
    const struct {
        ImageReaderId succeeds;
        const char* expected;
    } cases[] = {
        {IMAGE_READER_BMP, "BMP 0x8000ff"},
        {IMAGE_READER_PNG, "BMP 0x8000ff, PNG 0x8000ff"},
        {IMAGE_READER_JPEG, "BMP 0x8000ff, PNG 0x8000ff, JPEG"},
    };
    for (const auto& c : cases) {
        RecordingImageReaders::take();
        RecordingImageReaders::succeed_at(c.succeeds);
        EXPECT_EQ(sprite_load_file(renderer_, 30, "picture.bin", 0x8000FF, 0), 1) << c.expected;
        EXPECT_EQ(RecordingImageReaders::take(), c.expected);
    }
    RgbaImage image;
    // A null name fails before any reader is called, hence the empty trace below.
    EXPECT_EQ(image_read_first(&image, nullptr, -1, IMAGE_READERS_PICTURE), 0);
    EXPECT_EQ(RecordingImageReaders::take(), "");
}

}  // namespace
