// The texture swap file: its name, its record layout, saving and restoring every sprite, damaged
// files, and a link planted under its name in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "globals/engine_globals.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/texture_swap_file.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::make_image;
using image_test::pixel;
using image_test::rgba;

namespace {

// Exercises saving all sprites to one temporary file and restoring them, through
// renderer_swap_textures_file and through the program's command. The file is a plain run of
// records in rising sprite order, each with number, width and height as 32-bit little-endian
// values followed by four bytes per pixel. get32 picks such values out of a saved file, and record
// builds files by hand, damaged ones included. A save leaves the sprites in place. A restore
// removes the file, even when it stops early at a bad record, and reports success as long as there
// was a file.
int32_t get32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t comes first because a plain char may be signed, and a byte such as 0xFF
    // would then fill the higher bits with ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return int32_t(v);
}

// The pixels are appended as given and are not checked against w and h, which lets the tests build
// records that are cut short or claim far too much.
std::string record(int32_t n, int32_t w, int32_t h, const std::string& pixels) {
    std::string out;
    image_test::put32(&out, uint32_t(n));
    image_test::put32(&out, uint32_t(w));
    image_test::put32(&out, uint32_t(h));
    return out + pixels;
}

}  // namespace

class TextureSwapTest : public GlDrawTest {
protected:
    // The command test points the global engine_renderer at this fixture's renderer. It is reset
    // before the base class tears down, so no later test finds a stale pointer.
    void TearDown() override {
        engine_renderer = nullptr;
        GlDrawTest::TearDown();
    }
    std::string swap_name() { return texture_swap_file_name(renderer_); }
};

TEST_F(TextureSwapTest, NameIsInTheTemporaryFolderAndNeverChanges) {
    const std::string name = swap_name();
    const std::string folder = scratch_->path().string() + "/qrxtxs";
    ASSERT_EQ(name.compare(0, folder.size(), folder), 0) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bin");
    // Cuts out what stands between the fixed start and the four characters of .bin, which must be
    // lower-case hex digits without a leading zero.
    const std::string id = name.substr(folder.size(), name.size() - 4 - folder.size());
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_NE(id[0], '0');
    // A second renderer object gets the same name, so the name does not depend on which renderer
    // asks.
    OpenGLVeviveve other;
    EXPECT_EQ(texture_swap_file_name(&other), name);
}

TEST_F(TextureSwapTest, SaveAndRestoreBringEverySpriteBackIdentical) {
    // The four channels vary differently over x and y, so swapped channels, rows or columns would
    // show. For 100 x 50 the products stay within a byte: 99 * 2 = 198 and 49 * 5 = 245.
    auto pattern = [](int x, int y) { return rgba(x * 2, y * 5, (x ^ y) & 0xFF, 255 - x); };
    make_sprite(7, 100, 50, pattern);
    make_sprite(2, 5, 3, [](int x, int y) { return rgba(x * 40, y * 80, 9, 128); });
    // A font sprite with a transparent right half checks that fonts are saved too and that zero
    // alpha survives.
    make_sprite(SPRITE_FONT_BASE, 16, 16, [](int x, int) { return x < 8 ? OPAQUE_RED : 0u; });
    // The frame size has no place in a record. It must outlive the restore by staying in the
    // sprite table, which is checked further down.
    sprite_set_frame_size(renderer_, 7, 25, 25);
    RgbaImage before7, before2, before_font;
    ASSERT_EQ(sprite_read_pixels(renderer_, 7, &before7), 1);
    ASSERT_EQ(sprite_read_pixels(renderer_, 2, &before2), 1);
    ASSERT_EQ(sprite_read_pixels(renderer_, SPRITE_FONT_BASE, &before_font), 1);

    ASSERT_EQ(renderer_swap_textures_file(renderer_, 0), 1);
    const std::string bytes = ScratchFolder::read(swap_name());
    // 72 bytes for sprite 2, 20012 for sprite 7 and 1036 for the font sprite make 21120. Nothing
    // else is in the file, neither a header nor an end mark.
    ASSERT_EQ(bytes.size(), size_t(12 + 5 * 3 * 4 + 12 + 100 * 50 * 4 + 12 + 16 * 16 * 4));
    EXPECT_EQ(get32(bytes, 0), 2);  // rising sprite numbers
    EXPECT_EQ(get32(bytes, 4), 5);
    EXPECT_EQ(get32(bytes, 8), 3);
    // The second record starts at 12 + 5 * 3 * 4 = 72.
    EXPECT_EQ(get32(bytes, 72), 7);
    EXPECT_EQ(get32(bytes, 76), 100);
    EXPECT_EQ(get32(bytes, 80), 50);
    EXPECT_EQ(uint8_t(bytes[84 + 4 * 1]), 2);  // pixel (1, 0): red 2, top row first
    // Sprite 7's pixels start at 84 and take 100 * 50 * 4 = 20000 bytes, so the third record
    // follows directly.
    EXPECT_EQ(get32(bytes, 84 + 20000), SPRITE_FONT_BASE);
    // Saving only copies.
    EXPECT_EQ(renderer_->sprites[7].image_width, 100);

    // Sprite 2 is gone meanwhile; the restore brings it back with the others.
    sprite_delete(renderer_, 2);
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
    EXPECT_FALSE(ScratchFolder::exists(swap_name()));
    const SpriteRecord& s = renderer_->sprites[7];
    EXPECT_EQ(s.image_width, 100);
    // The file holds only the image size, so the texture size is worked out again: 100 goes up to
    // 128 and 50 to 64, and both extents become 0.78125.
    EXPECT_EQ(s.texture_width, 128);
    EXPECT_EQ(s.texture_height, 64);
    EXPECT_FLOAT_EQ(s.u_extent, 0.78125f);
    EXPECT_FLOAT_EQ(s.v_extent, 0.78125f);
    // The mipmap is not in the file either. The restore builds it again for program sprites and
    // leaves font sprites without one.
    EXPECT_NE(s.mipmap_texture, 0u);
    EXPECT_EQ(s.frame_width, 25);
    EXPECT_NE(s.texture, 0u);
    EXPECT_EQ(renderer_->sprites[SPRITE_FONT_BASE].mipmap_texture, 0u);
    RgbaImage after;
    for (auto c : {std::pair<int32_t, RgbaImage*>{7, &before7}, {2, &before2},
                   {SPRITE_FONT_BASE, &before_font}}) {
        ASSERT_EQ(sprite_read_pixels(renderer_, c.first, &after), 1);
        ASSERT_EQ(after.width, c.second->width);
        ASSERT_EQ(after.height, c.second->height);
        // Compares every byte of the picture, so the round trip must be exact and not merely
        // close.
        EXPECT_EQ(std::memcmp(after.pixels, c.second->pixels, size_t(after.width) * after.height * 4), 0)
            << c.first;
    }
    // The log holds the lines of both the save and the restore, so each part is searched for
    // rather than the whole text compared.
    const std::string log = ScratchFolder::read(scratch_->path().string() + "/ErrorLog.txt");
    EXPECT_NE(log.find("move textures from mem to temp file\n   \"" + swap_name() + "\"\n   ...done\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("restoring textures from temp file\n   ...done\n"), std::string::npos);
}

TEST_F(TextureSwapTest, EmptySavesRepeatedSavesAndMissingFiles) {
    EXPECT_EQ(renderer_swap_textures_file(renderer_, 1), 0);  // nothing to restore
    // With no sprites loaded the save still succeeds and leaves an empty file.
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 0), 1);
    EXPECT_EQ(ScratchFolder::read(swap_name()), "");
    make_solid(1, 2, 2, OPAQUE_RED);
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 0), 1);  // replaces the first file
    EXPECT_EQ(ScratchFolder::read(swap_name()).size(), size_t(12 + 16));
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 0), 1);
    // The size is unchanged after a second save: the file is written anew, not appended to.
    EXPECT_EQ(ScratchFolder::read(swap_name()).size(), size_t(12 + 16));
    sprite_delete(renderer_, 1);
    ScratchFolder::write(swap_name(), "");
    // Any flag but 0 restores. An empty file counts as a file with no records, so the call
    // succeeds, removes it and leaves sprite 1 deleted.
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 7), 1);
    EXPECT_EQ(renderer_->sprites[1].image_width, 0);
    EXPECT_FALSE(ScratchFolder::exists(swap_name()));
}

// The program's command: flag 0 saves, any other flag restores (a value that is 0 in its low
// byte too); no renderer, or nothing to restore, gives 0.
TEST_F(TextureSwapTest, CommandSavesOnZeroAndRestoresOnAnyOtherFlag) {
    EXPECT_EQ(cmd_textures_swap(0), 0);  // before start-up
    engine_renderer = renderer_;
    EXPECT_EQ(cmd_textures_swap(1), 0);  // no file yet
    make_solid(8, 3, 2, OPAQUE_BLUE);
    for (int32_t restore : {1, -3, 256}) {
        SCOPED_TRACE(restore);
        // Every round needs its own save, because the restore at the end of the round before
        // removed the file.
        ASSERT_EQ(cmd_textures_swap(0), 1);
        EXPECT_EQ(ScratchFolder::read(swap_name()).size(), size_t(12 + 3 * 2 * 4));
        EXPECT_EQ(renderer_->sprites[8].image_width, 3);  // saving only copies
        sprite_delete(renderer_, 8);
        ASSERT_EQ(cmd_textures_swap(restore), 1);
        EXPECT_FALSE(ScratchFolder::exists(swap_name()));
        ASSERT_EQ(renderer_->sprites[8].image_width, 3);
        RgbaImage back;
        ASSERT_EQ(sprite_read_pixels(renderer_, 8, &back), 1);
        // The last pixel of the 3 x 2 picture, so the whole of it must have come back.
        EXPECT_EQ(pixel(back, 2, 1), OPAQUE_BLUE);
    }
    EXPECT_EQ(cmd_textures_swap(2), 0);  // the file went with the last restore
}

TEST_F(TextureSwapTest, DamagedFilesRestoreWhatTheyCanWithoutOverruns) {
    make_solid(3, 4, 4, OPAQUE_RED);
    make_solid(4, 4, 4, OPAQUE_RED);
    std::string pixels;
    // The length is given because the literal contains zero bytes, and without it the string would
    // end at the first one.
    for (int i = 0; i < 4; ++i) pixels += std::string("\xff\x00\x00\xff", 4);
    // Sprite 3: zero width (deleted). Then a record for a number outside the table ends the
    // reading before sprite 4's record.
    ScratchFolder::write(swap_name(), record(3, 0, 2, "") + record(70000, 1, 1, "abcd") +
                                          record(4, 2, 2, pixels));
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
    EXPECT_EQ(renderer_->sprites[3].image_width, 0);
    EXPECT_EQ(renderer_->sprites[4].image_width, 4);  // untouched: reading stopped before it

    // A last record cut short in its pixels: the missing ones are zero.
    ScratchFolder::write(swap_name(), record(5, 2, 2, std::string("\x00\xff\x00\xff", 4)));
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
    // The record needs 16 bytes and the file gives 4, so only pixel (0, 0) has a colour.
    ASSERT_EQ(renderer_->sprites[5].image_width, 2);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 5, &back), 1);
    EXPECT_EQ(pixel(back, 0, 0), OPAQUE_GREEN);
    EXPECT_EQ(pixel(back, 1, 0), 0u);
    EXPECT_EQ(pixel(back, 1, 1), 0u);

    // A negative width, a size of 2^40 pixels that does not fit 32 bits, a negative sprite number,
    // and a file too short for even one sprite number. Each must leave sprite 6 as it was and
    // still remove the file.
    for (const std::string& bad : {record(6, -1, 4, ""), record(6, 1 << 20, 1 << 20, ""),
                                   record(-2, 1, 1, "abcd"), std::string("\x06\x00", 2)}) {
        make_solid(6, 4, 4, OPAQUE_RED);
        ScratchFolder::write(swap_name(), bad);
        ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
        EXPECT_EQ(renderer_->sprites[6].image_width, 4);
        EXPECT_FALSE(ScratchFolder::exists(swap_name()));
    }
}

TEST_F(TextureSwapTest, ARecordWithoutItsPixelsIsRefusedPastAPage) {
    // Filled with 0x40, so bytes that came from the file can be told from the zeros that stand in
    // for missing ones.
    const std::string page(4096, '\x40');
    // A record whose pixels need more than 4096 bytes is taken only if the file holds more than
    // 4096 of them. 64 x 64 needs 16384, so 4096 is refused and 4097 accepted. 32 x 32 needs
    // exactly 4096 and is accepted with none.
    struct Case {
        const char* what;
        std::string file;
        bool restored;
    } cases[] = {
        {"the largest square picture in a 12-byte file", record(7, 4096, 4096, ""), false},
        {"64 x 64 with no pixels", record(7, 64, 64, ""), false},
        {"64 x 64 with one page of them", record(7, 64, 64, page), false},
        {"64 x 64 with a page and a byte", record(7, 64, 64, page + "\x40"), true},
        {"32 x 32, one page, with no pixels", record(7, 32, 32, ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_solid(7, 4, 4, OPAQUE_RED);
        // The log is emptied for each case so that its whole text can be compared.
        error_log_delete();
        ScratchFolder::write(swap_name(), c.file);
        ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
        EXPECT_FALSE(ScratchFolder::exists(swap_name()));
        const std::string log = ScratchFolder::read(error_log_path());
        const int32_t w = get32(c.file, 4), h = get32(c.file, 8);
        if (c.restored) {
            EXPECT_EQ(log, "restoring textures from temp file\n   ...done\n");
            ASSERT_EQ(renderer_->sprites[7].image_width, w);
            RgbaImage back;
            ASSERT_EQ(sprite_read_pixels(renderer_, 7, &back), 1);
            // The bytes after the 12-byte header: 4097 for the 64 x 64 case that is restored and 0
            // for the 32 x 32 one.
            const int64_t given = int64_t(c.file.size()) - 12;
            EXPECT_EQ(pixel(back, 0, 0), given > 0 ? 0x40404040u : 0u);
            // The last pixel of the 64 x 64 picture starts at byte 16380, far past the 4097 given,
            // so it must be zero.
            EXPECT_EQ(pixel(back, w - 1, h - 1), 0u);
        } else {
            EXPECT_EQ(renderer_->sprites[7].image_width, 4);  // left as it was
            EXPECT_EQ(log, "restoring textures from temp file\n   ...sprite 7: " +
                               std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
                               std::to_string(c.file.size() - 12) +
                               " bytes of them in the file\n   ...done\n");
        }
    }
}

// A record claiming more pixels than an image reader may make ends the restore before anything
// is allocated for it, whatever of its pixels the file holds; the records before it are kept.
TEST_F(TextureSwapTest, ARecordPastThePictureBudgetIsRefused) {
    // More than 4096 bytes, so the record is not refused for missing pixels and the size limit is
    // what stops it.
    const std::string page_and_a_byte(4097, '\x40');
    std::string pixels;
    for (int i = 0; i < 4; ++i) pixels += std::string("\x00\xff\x00\xff", 4);
    for (const int32_t side : {8192, 16384}) {
        SCOPED_TRACE(side);
        make_solid(7, 4, 4, OPAQUE_RED);
        make_solid(8, 4, 4, OPAQUE_RED);
        error_log_delete();
        ScratchFolder::write(swap_name(), record(7, 2, 2, pixels) +
                                              record(8, side, side, page_and_a_byte));
        ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
        // The valid record ahead of the oversized one has already been applied when the reading
        // stops.
        EXPECT_EQ(renderer_->sprites[7].image_width, 2);
        EXPECT_EQ(renderer_->sprites[8].image_width, 4);  // left as it was
        const std::string size = std::to_string(side) + " x " + std::to_string(side);
        EXPECT_EQ(ScratchFolder::read(error_log_path()),
                  "restoring textures from temp file\nSwap file " + swap_name() + ": " + size +
                      " pixels is more than an image may hold\n   ...done\n");
    }
    // One pixel past the budget is refused as well; the reader budget's own edge is tested with
    // the readers.
    make_solid(8, 4, 4, OPAQUE_RED);
    // One column wider than the 4096 x 4096 record of the test above, which was refused for its
    // missing pixels and not for its size.
    ScratchFolder::write(swap_name(), record(8, 4097, 4096, page_and_a_byte));
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 1), 1);
    EXPECT_EQ(renderer_->sprites[8].image_width, 4);
}

TEST_F(TextureSwapTest, APlantedLinkIsReplacedNotFollowed) {
    namespace fs = std::filesystem;
    const std::string victim = (scratch_->path() / "victim.txt").string();
    ScratchFolder::write(victim, "keep me");
    // The link stands where the save will write. If the save opened the path and followed it, the
    // victim's text would be overwritten.
    fs::create_symlink(victim, swap_name());
    make_solid(1, 3, 3, OPAQUE_RED);
    ASSERT_EQ(renderer_swap_textures_file(renderer_, 0), 1);
    EXPECT_EQ(ScratchFolder::read(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(swap_name()));
    EXPECT_TRUE(fs::is_regular_file(swap_name()));
    // The new file gives no rights to group or others, since it holds the program's pictures in a
    // shared kind of folder.
    EXPECT_EQ(fs::status(swap_name()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    // A folder of that name is removed by the renderer like a file.
    fs::remove(swap_name());
    fs::create_directory(swap_name());
    texture_swap_file_remove(renderer_);
    EXPECT_FALSE(fs::exists(swap_name()));
}
