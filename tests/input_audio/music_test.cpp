// Music on the real player (SDL's dummy driver, or the disk driver where the output bytes count)
// with generated WAV files: the loop deadline on an injected clock, pause and resume, volume,
// stop, missing files and archived music through the playback finder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input_audio/music.h"
#include "platform/music_player.h"
#include "runtime/runtime_error.h"
#include "system/timer.h"
#include "tests/support/event_wait.h"
#include "tests/support/finder_test_fixture.h"
#include "tests/support/wave_builder.h"

namespace {

double fake_now = 0.0;
double fake_clock() { return fake_now; }

// The player's seeks to the start, noted on their way through (wrapped at link time by the C++
// symbol name, tests/input_audio/CMakeLists.txt).
std::vector<MusicHandle> seeks_to_start;

}  // namespace

extern "C" int32_t __real__Z25platform_music_seek_startj(MusicHandle music);
extern "C" int32_t __wrap__Z25platform_music_seek_startj(MusicHandle music) {
    seeks_to_start.push_back(music);
    return __real__Z25platform_music_seek_startj(music);
}

namespace {

class MusicTest : public FinderTestFixture {
protected:
    void SetUp() override {
        FinderTestFixture::SetUp();
        wave::use_dummy_audio_driver();
        music_clock_ms = fake_clock;
        fake_now = 1000.0;
        seeks_to_start.clear();
    }
    void TearDown() override {
        music_stop();
        music_clock_ms = timer_ms;
        FinderTestFixture::TearDown();
    }
    // A mono 16-bit WAV of that many milliseconds.
    std::string music_file(const std::string& name, int32_t ms, int16_t value = 500) {
        dir.write(name, wave::file({}, wave::constant_s16(value, size_t(22050) * ms / 1000)));
        return dir / name;
    }
    void play(const std::string& name, int32_t loop) { cmd_music_play(RtString(name.c_str()), loop); }
};

}  // namespace

TEST_F(MusicTest, LoopingMusicRestartsWhenItsDeadlineHasCome) {
    play(music_file("three.wav", 3000), 1);
    ASSERT_EQ(runtime_error_state.error_code, 0);
    ASSERT_NE(music_state.window, 0u) << platform_music_last_error();
    EXPECT_EQ(platform_music_length_ms(music_state.window), 3000);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 4000.0);
    EXPECT_EQ(cmd_music_is_playing(), 1);
    EXPECT_EQ(platform_music_is_sounding(music_state.window), 1);

    // Under way, so that the restart below has something to go back from; the play's own seek
    // to the start set aside.
    ASSERT_TRUE(qx_test::wait_for([&] { return platform_music_position_ms(music_state.window) > 0; }));
    seeks_to_start.clear();
    fake_now = 3999.0;
    music_loop_update();
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 4000.0);
    EXPECT_TRUE(seeks_to_start.empty());

    // From the start again: the one seek of the player's to the start, for this music.
    fake_now = 4200.0;
    music_loop_update();
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 7200.0);
    EXPECT_EQ(seeks_to_start, std::vector<MusicHandle>({music_state.window}));
    EXPECT_EQ(platform_music_is_sounding(music_state.window), 1);
}

TEST_F(MusicTest, PausingMovesTheDeadlineOnByThePausedTime) {
    play(music_file("three.wav", 3000), 1);
    ASSERT_NE(music_state.window, 0u);
    fake_now = 2000.0;
    cmd_music_pause(1);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, -4000.0);
    EXPECT_EQ(platform_music_is_sounding(music_state.window), 0);
    EXPECT_EQ(cmd_music_is_playing(), 1);  // paused before its end
    fake_now = 5000.0;
    music_loop_update();  // no restart while paused
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, -4000.0);
    fake_now = 2500.0;
    cmd_music_pause(0);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 4500.0);
    EXPECT_EQ(platform_music_is_sounding(music_state.window), 1);

    // Resuming music that was never paused leaves the deadline alone.
    cmd_music_pause(0);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 4500.0);
}

TEST_F(MusicTest, MusicThatDoesNotLoopPlaysToItsEnd) {
    play(music_file("short.wav", 200), 0);
    ASSERT_NE(music_state.window, 0u);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 0.0);
    EXPECT_EQ(cmd_music_is_playing(), 1);
    ASSERT_TRUE(qx_test::wait_for([] { return cmd_music_is_playing() == 0; }));
    EXPECT_EQ(platform_music_position_ms(music_state.window), 200);
    // Playing at the end stays there; the player's seek goes back to the start, and so does a
    // restart.
    EXPECT_EQ(platform_music_play(music_state.window), 0);
    EXPECT_EQ(cmd_music_is_playing(), 0);
    EXPECT_EQ(platform_music_seek_start(music_state.window), 0);
    EXPECT_EQ(platform_music_position_ms(music_state.window), 0);
    cmd_music_restart();
    EXPECT_EQ(cmd_music_is_playing(), 1);
}

TEST_F(MusicTest, ShortMusicLoopsEvery500Milliseconds) {
    play(music_file("short.wav", 200), 1);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 1500.0);
    fake_now = 1500.0;
    music_loop_update();
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 2000.0);
}

TEST_F(MusicTest, VolumeIsSentOnlyWhenItChangesAndAPlayResetsIt) {
    play(music_file("one.wav", 1000), 0);
    ASSERT_NE(music_state.window, 0u);
    EXPECT_DOUBLE_EQ(music_state.volume, 1.0);
    EXPECT_EQ(platform_music_get_volume(music_state.window), 1000);
    cmd_music_volume_set(0.5);
    EXPECT_EQ(platform_music_get_volume(music_state.window), 500);
    platform_music_set_volume(music_state.window, 77);  // a second 0.5 sends nothing
    cmd_music_volume_set(0.5);
    EXPECT_EQ(platform_music_get_volume(music_state.window), 77);
    cmd_music_volume_set(1.5);  // not clamped
    EXPECT_EQ(platform_music_get_volume(music_state.window), 1500);

    EXPECT_EQ(cmd_music_stop(), 0);
    EXPECT_EQ(music_state.window, 0u);
    EXPECT_DOUBLE_EQ(music_state.volume, -1.0);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 0.0);
    cmd_music_volume_set(0.5);
    EXPECT_DOUBLE_EQ(music_state.volume, 0.5);  // only recorded
    play(music_file("one.wav", 1000), 0);
    EXPECT_DOUBLE_EQ(music_state.volume, 1.0);
    EXPECT_EQ(platform_music_get_volume(music_state.window), 1000);
}

TEST_F(MusicTest, AMissingFileIsError3AfterTheOldMusicStopped) {
    play(music_file("one.wav", 1000), 1);
    ASSERT_NE(music_state.window, 0u);
    play(dir / "missing.ogg", 1);
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    EXPECT_EQ(music_state.window, 0u);
    EXPECT_DOUBLE_EQ(music_state.loop_deadline, 0.0);
    EXPECT_EQ(cmd_music_is_playing(), 0);

    // A file the player cannot decode: no window, and the later calls do nothing.
    dir.write("noise.wav", std::string("RIFF not really a wave file"));
    play(dir / "noise.wav", 1);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(music_state.window, 0u);
    cmd_music_restart();
    cmd_music_pause(1);
    fake_now = 10000.0;
    music_loop_update();
    EXPECT_EQ(cmd_music_is_playing(), 0);
}

TEST_F(MusicTest, ArchivedMusicPlaysFromATemporaryFile) {
    std::vector<uint8_t> wav = wave::file({}, wave::constant_s16(100, 22050 / 2));
    make_carrier({ArchiveInput{"theme.wav", wav}});
    play("music/THEME.WAV", 0);
    ASSERT_EQ(runtime_error_state.error_code, 0);
    ASSERT_NE(music_state.window, 0u) << platform_music_last_error();
    EXPECT_EQ(platform_music_length_ms(music_state.window), 500);
    EXPECT_NE(std::string(music_state.file_name.text), "music/THEME.WAV");
    EXPECT_EQ(cmd_music_is_playing(), 1);
}

// The music's samples reach the device: SDL's disk driver writes what the device was fed.
TEST(MusicDiskOutput, TheMusicReachesTheDeviceSampleForSample) {
    FileTestFolder dir;
    const size_t frames = 4410;
    dir.write("tone.wav", wave::file({}, wave::constant_s16(12000, frames)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "device.raw").c_str(), 1);
    MusicHandle music = platform_music_open((dir / "tone.wav").c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(music, 0u) << platform_music_last_error();
    ASSERT_EQ(platform_music_play(music), 0);
    EXPECT_TRUE(qx_test::wait_for([&] { return platform_music_is_sounding(music) == 0; }));
    platform_music_close(music);

    std::string raw = dir.read("device.raw");
    size_t tone = 0, other = 0;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        auto at = [&](size_t k) { return int16_t(uint16_t(uint8_t(raw[k]) | uint8_t(raw[k + 1]) << 8)); };
        int16_t l = at(i), r = at(i + 2);
        // SDL_mixer may round the last samples of a stream by one step.
        if (l >= 11999 && l <= 12000 && r == l) ++tone;
        else if (l != 0 || r != 0) {
            ++other;
            ADD_FAILURE() << "frame " << i / 4 << ": " << l << " " << r;
        }
    }
    EXPECT_EQ(tone, frames);
    EXPECT_EQ(other, 0u);
}
