// Movies from files the tests write themselves: uncompressed YUV4MPEG2 pictures (which the
// decoder reads without any encoder) and WAV sound. The decoder's clock, pictures and sound,
// the picture's place in the window, drawing read back from a real GL window under Xvfb, and
// the whole movie command with its input drain and interruption.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_system.h"
#include "input_audio/movie_player.h"
#include "input_audio/movie_view.h"
#include "input_audio/typed_chars.h"
#include "platform/audio_output.h"
#include "platform/movie_decoder.h"
#include "platform/sound_buffers.h"
#include "tests/support/event_wait.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/support/screen_pixels.h"
#include "tests/support/wave_builder.h"
#include "tests/support/file_test_folder.h"

namespace {

// frames pictures of width x height at 10 per second; picture k is a flat grey of luma
// 16 + 20 * k (studio range, so 16 is black).
std::string y4m(int32_t width, int32_t height, int32_t frames) {
    std::string out = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                      " F10:1 Ip A1:1 C444\n";
    for (int32_t k = 0; k < frames; ++k) {
        out += "FRAME\n";
        out += std::string(size_t(width) * size_t(height), char(16 + 20 * (k % 10)));
        out += std::string(size_t(width) * size_t(height) * 2, char(128));
    }
    return out;
}

// The picture number whose grey the RGBA pixel shows.
int32_t picture_number(const uint8_t* rgba) {
    double luma = 16.0 + rgba[0] * 219.0 / 255.0;
    return int32_t((luma - 16.0) / 20.0 + 0.5);
}

void sleep_ms(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(MovieDecoder, PicturesFollowTheClockAndTheStartComesBack) {
    FileTestFolder dir;
    dir.write("grey.y4m", y4m(16, 8, 8));
    MovieHandle movie = platform_movie_open((dir / "grey.y4m").c_str(), 0);
    ASSERT_NE(movie, 0u) << platform_movie_last_error();
    MovieInfo info{};
    ASSERT_TRUE(platform_movie_info(movie, &info));
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.start_ms, 0);
    EXPECT_EQ(info.length_ms, 800);
    EXPECT_FALSE(info.has_sound);

    const uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(platform_movie_update(movie, &rgba, &w, &h));  // the first picture, before playing
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(picture_number(rgba), 0);
    EXPECT_NEAR(rgba[0], 0, 2);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_FALSE(platform_movie_update(movie, &rgba, &w, &h));  // nothing new while stopped

    // Played, the position moves on up to the length, and the picture is the one for the
    // position read around it.
    ASSERT_EQ(platform_movie_play(movie), 0);
    ASSERT_TRUE(qx_test::wait_for([&] { return platform_movie_position_ms(movie) >= 250; }));
    int64_t before = platform_movie_position_ms(movie);
    ASSERT_TRUE(platform_movie_update(movie, &rgba, &w, &h));
    int64_t after = platform_movie_position_ms(movie);
    EXPECT_GE(before, 250);
    EXPECT_LE(before, after);
    EXPECT_LE(after, 800);
    EXPECT_GE(picture_number(rgba), before / 100);
    EXPECT_LE(picture_number(rgba), after / 100);

    ASSERT_EQ(platform_movie_stop(movie), 0);
    int64_t stopped = platform_movie_position_ms(movie);
    sleep_ms(30);
    EXPECT_EQ(platform_movie_position_ms(movie), stopped);

    ASSERT_EQ(platform_movie_seek_start(movie), 0);
    EXPECT_EQ(platform_movie_position_ms(movie), 0);
    ASSERT_TRUE(platform_movie_update(movie, &rgba, &w, &h));
    EXPECT_EQ(picture_number(rgba), 0);

    // Played to the end, the position stays at the length and the last picture shows.
    ASSERT_EQ(platform_movie_play(movie), 0);
    EXPECT_TRUE(qx_test::wait_for([&] {
        platform_movie_update(movie, nullptr, nullptr, nullptr);
        return platform_movie_position_ms(movie) >= 800;
    }));
    EXPECT_EQ(platform_movie_position_ms(movie), 800);
    platform_movie_update(movie, &rgba, &w, &h);
    EXPECT_EQ(picture_number(rgba), 7);
    EXPECT_EQ(platform_movie_play(movie), 0);
    EXPECT_EQ(platform_movie_position_ms(movie), 800);
    platform_movie_close(movie);
    EXPECT_EQ(platform_movie_position_ms(movie), 0);
    EXPECT_NE(platform_movie_play(movie), 0);
}

TEST(MovieDecoder, SoundGoesIntoTheMixersStream) {
    FileTestFolder dir;
    std::vector<int16_t> stereo;
    for (int i = 0; i < 22050; ++i) {
        stereo.push_back(3000);
        stereo.push_back(-3000);
    }
    wave::Format f;
    f.channels = 2;
    dir.write("sound.wav", wave::file(f, wave::s16(stereo)));
    uint32_t mixer = platform_audio_open_offline(22050);
    ASSERT_NE(mixer, 0u);
    MovieHandle movie = platform_movie_open((dir / "sound.wav").c_str(), mixer);
    ASSERT_NE(movie, 0u) << platform_movie_last_error();
    MovieInfo info{};
    ASSERT_TRUE(platform_movie_info(movie, &info));
    EXPECT_TRUE(info.has_sound);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.length_ms, 1000);
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(1);
    EXPECT_FALSE(platform_movie_update(movie, &rgba, nullptr, nullptr));
    EXPECT_EQ(rgba, nullptr);

    ASSERT_EQ(platform_movie_play(movie), 0);
    platform_movie_update(movie, nullptr, nullptr, nullptr);
    std::vector<int16_t> out(2 * 2205);
    platform_audio_render(mixer, out.data(), 2205);
    int32_t matching = 0;
    for (size_t i = 0; i < out.size(); i += 2) matching += out[i] == 3000 && out[i + 1] == -3000;
    EXPECT_GT(matching, 2000);  // the resampler may smooth its first samples

    // Stopping drops what was queued.
    ASSERT_EQ(platform_movie_stop(movie), 0);
    platform_audio_render(mixer, out.data(), 2205);
    EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
    platform_movie_close(movie);
    platform_audio_close(mixer);
    EXPECT_EQ(platform_sound_buffer_count(), 0);
}

TEST(MovieDecoder, FilesThatAreNoMoviesAreRefused) {
    FileTestFolder dir;
    dir.write("text.avi", std::string("this is not a movie at all, just some words"));
    dir.write("empty.mp4", std::string());
    EXPECT_EQ(platform_movie_open((dir / "text.avi").c_str(), 0), 0u);
    EXPECT_EQ(platform_movie_open((dir / "empty.mp4").c_str(), 0), 0u);
    EXPECT_EQ(platform_movie_open((dir / "missing.avi").c_str(), 0), 0u);
    EXPECT_EQ(platform_movie_open("", 0), 0u);
    // A sound file without a mixer to play on has nothing to offer.
    dir.write("sound.wav", wave::file({}, wave::constant_s16(1, 100)));
    EXPECT_EQ(platform_movie_open((dir / "sound.wav").c_str(), 0), 0u);
    // Truncated pictures end the movie early without reading past the data.
    std::string cut = y4m(16, 8, 4);
    cut.resize(cut.size() - 100);
    dir.write("cut.y4m", cut);
    MovieHandle movie = platform_movie_open((dir / "cut.y4m").c_str(), 0);
    if (movie) {
        ASSERT_EQ(platform_movie_play(movie), 0);
        for (int i = 0; i < 100; ++i) platform_movie_update(movie, nullptr, nullptr, nullptr);
        platform_movie_close(movie);
    }

    EXPECT_EQ(cmd_movie_play(RtString((dir / "missing.avi").c_str()), 0), 3);
    EXPECT_EQ(cmd_movie_play_once(RtString((dir / "text.avi").c_str())), 3);
    EXPECT_EQ(cmd_movie_play_looped(RtString("")), 3);
}

TEST(MovieDestRect, PicturesAreScaledToFitAndCentred) {
    struct Case {
        int32_t sw, sh, cw, ch;
        MovieRect dest;
    } cases[] = {
        {320, 240, 640, 480, {0, 0, 640, 480}},   {640, 240, 640, 480, {0, 120, 640, 360}},
        {100, 100, 640, 480, {80, 0, 560, 480}},  {1280, 480, 640, 480, {0, 120, 640, 360}},
        {3, 7, 640, 480, {217, 0, 422, 480}},     {0, 0, 640, 480, {0, 0, 640, 480}},
        {320, 240, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.cw << "x" << c.ch);
        MovieRect r = movie_dest_rect(c.sw, c.sh, c.cw, c.ch);
        EXPECT_EQ(r.left, c.dest.left);
        EXPECT_EQ(r.top, c.dest.top);
        EXPECT_EQ(r.right, c.dest.right);
        EXPECT_EQ(r.bottom, c.dest.bottom);
    }
}

class MovieWindowTest : public GlWindowTest {
protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        engine_renderer = renderer_;
        main_window = renderer_->window;
        input_construct(&input_);
        engine_input = &input_;
        platform_window_show(renderer_->window, SW_SHOW);
    }
    void TearDown() override {
        input_shutdown(&input_);
        engine_input = nullptr;
        engine_renderer = nullptr;
        main_window = 0;
        GlWindowTest::TearDown();
    }
    // The colour at (x, y) of the back buffer, y down.
    std::vector<uint8_t> pixel(int32_t x, int32_t y) {
        std::vector<uint8_t> p(4);
        gl_read_pixels_rgba(x, renderer_->height - 1 - y, 1, 1, p.data());
        return p;
    }
    // The number of the grey picture the window shows at its centre, read off the screen.
    int32_t shown_picture() {
        PlatformRect rect{};
        int32_t w = 0, h = 0;
        EXPECT_TRUE(platform_window_get_rect(renderer_->window, &rect));
        EXPECT_TRUE(platform_window_get_client_size(renderer_->window, &w, &h));
        const std::vector<uint32_t> shown =
            screen_pixels_read(rect.left + w / 2, rect.top + h / 2, 1, 1);
        if (shown.size() != 1) return -1;
        const uint8_t rgba[4] = {uint8_t(shown[0] >> 16), uint8_t(shown[0] >> 8),
                                 uint8_t(shown[0]), 255};
        return picture_number(rgba);
    }
    InputSystem input_;
};

TEST_F(MovieWindowTest, ThePictureIsDrawnStretchedIntoItsPlaceOnBlack) {
    const uint8_t picture[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    gl_clear_colour_set(0.5f, 0.5f, 0.5f, 1.0f);
    gl_clear_buffers(true, false);
    MovieView view;
    movie_view_init(&view);
    movie_view_draw(&view, picture, 2, 2, MovieRect{100, 100, 300, 300}, 640, 480);
    EXPECT_EQ(gl_error(), 0u);
    using P = std::vector<uint8_t>;
    EXPECT_EQ(pixel(120, 120), (P{255, 0, 0, 255}));
    EXPECT_EQ(pixel(280, 120), (P{0, 255, 0, 255}));
    EXPECT_EQ(pixel(120, 280), (P{0, 0, 255, 255}));
    EXPECT_EQ(pixel(280, 280), (P{255, 255, 255, 255}));
    EXPECT_EQ(pixel(299, 299), (P{255, 255, 255, 255}));  // no blend into the unused texels
    EXPECT_EQ(pixel(50, 50), (P{0, 0, 0, 255}));
    EXPECT_EQ(pixel(320, 200), (P{0, 0, 0, 255}));
    int32_t viewport[4];
    gl_viewport_get(viewport);
    // Redrawing without a new picture keeps the last one.
    movie_view_draw(&view, nullptr, 0, 0, MovieRect{0, 0, 640, 480}, 640, 480);
    EXPECT_EQ(pixel(10, 10), (P{255, 0, 0, 255}));
    movie_view_release(&view);
    EXPECT_EQ(view.texture, 0u);
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(MovieWindowTest, AMoviePlaysToItsEndAfterTheWaitingInputIsDrained) {
    FileTestFolder dir;
    dir.write("short.y4m", y4m(32, 24, 4));
    char_queue_push('a');  // typed before the movie: swallowed, not an interruption
    EXPECT_EQ(cmd_movie_play_once(RtString((dir / "short.y4m").c_str())), 0);
    EXPECT_EQ(shown_picture(), 3);  // the last of the four: it played to its end
    EXPECT_EQ(input_.typed_chars.count, 0);
}

TEST_F(MovieWindowTest, AKeyTypedDuringTheMovieEndsIt) {
    FileTestFolder dir;
    dir.write("long.y4m", y4m(32, 24, 600));  // a minute
    ASSERT_TRUE(platform_event_push_text(renderer_->window, "x"));
    // A looped movie has no end of its own: its return is the key's doing.
    EXPECT_EQ(cmd_movie_play_looped(RtString((dir / "long.y4m").c_str())), 0);
    EXPECT_EQ(input_.typed_chars.count, 0);  // the key that ended it is taken
}
