// The software mixer rendered on demand (an offline mixer), and through a real device with SDL's
// disk driver, alone and over music, whose output file holds the bytes the device was given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "globals/engine_globals.h"
#include "input_audio/sound_commands.h"
#include "input_audio/sound_device.h"
#include "platform/audio_output.h"
#include "platform/music_player.h"
#include "platform/sound_buffers.h"
#include "tests/support/event_wait.h"
#include "tests/support/wave_builder.h"
#include "tests/support/file_test_folder.h"

namespace {

class SoundMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mixer_ = platform_audio_open_offline(22050);
        ASSERT_NE(mixer_, 0u);
    }
    void TearDown() override {
        platform_audio_close(mixer_);
        EXPECT_EQ(platform_sound_buffer_count(), 0);
    }
    // A buffer holding bytes, with that format.
    uint32_t buffer(const PlatformSoundFormat& f, const std::vector<uint8_t>& bytes) {
        uint32_t b = platform_sound_buffer_create(mixer_, f, uint32_t(bytes.size()), true);
        EXPECT_NE(b, 0u);
        SoundLock lock{};
        EXPECT_TRUE(platform_sound_buffer_lock(b, 0, uint32_t(bytes.size()), false, &lock));
        std::copy(bytes.begin(), bytes.end(), lock.part1);
        EXPECT_TRUE(platform_sound_buffer_unlock(b, lock));
        return b;
    }
    std::vector<int16_t> render(int32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2, 12345);
        platform_audio_render(mixer_, out.data(), frames);
        return out;
    }
    static std::vector<int16_t> left(const std::vector<int16_t>& s) {
        std::vector<int16_t> l;
        for (size_t i = 0; i < s.size(); i += 2) l.push_back(s[i]);
        return l;
    }
    static std::vector<int16_t> right(const std::vector<int16_t>& s) {
        std::vector<int16_t> r;
        for (size_t i = 1; i < s.size(); i += 2) r.push_back(s[i]);
        return r;
    }
    uint32_t mixer_ = 0;
};

const PlatformSoundFormat kMono16{22050, 1, 16, 2};

constexpr int16_t kToneLevel = 12000;

// How many of the whole 16-bit stereo frames of a disk driver's output hold each (left, right)
// pair, silence left out.
using DeviceFrames = std::map<std::pair<int16_t, int16_t>, size_t>;

DeviceFrames device_frames(const std::string& raw) {
    auto at = [&](size_t k) {
        return int16_t(uint16_t(uint8_t(raw[k]) | uint8_t(raw[k + 1]) << 8));
    };
    DeviceFrames f;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        const std::pair<int16_t, int16_t> frame(at(i), at(i + 2));
        if (frame.first != 0 || frame.second != 0) ++f[frame];
    }
    return f;
}

// The engine's sound device and slot table on SDL's disk driver, which writes what the device
// was fed to a file, at the device's pace.
class SoundDiskOutput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_path.c_str(), 1);
        sound_device_clear(&device);
        slots = new SoundSlot[SOUND_SLOT_COUNT];
        for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) sound_slot_init(&slots[i]);
        sound_device_instance = &device;
        sound_slot_table = slots;
        const int32_t ready = sound_device_init(&device, 0);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        ASSERT_EQ(ready, 1) << platform_audio_last_error();
    }
    void TearDown() override { close(); }
    // Closes the music and releases the slots, then the device: its file then holds all it
    // played.
    void close() {
        if (music != 0) platform_music_close(music);
        music = 0;
        if (!slots) return;
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i) sound_slot_destroy(&slots[i]);
        delete[] slots;
        slots = nullptr;
        sound_device_release(&device);
        sound_device_instance = nullptr;
        sound_slot_table = nullptr;
    }
    // Slot 1 loaded with a tone at kToneLevel of that many frames, played hard left at full
    // volume; its channel.
    int32_t play_tone(size_t frames) {
        dir.write("tone.wav", wave::file({}, wave::constant_s16(kToneLevel, frames)));
        cmd_sound_load(RtString((dir / "tone.wav").c_str()), 1, 1);
        return cmd_sound_play(1, -1, 1);
    }
    FileTestFolder dir;
    const std::string raw_path = dir / "device.raw";
    SoundDevice device;
    SoundSlot* slots = nullptr;
    MusicHandle music = 0;  // music opened on the same device
};

}  // namespace

TEST_F(SoundMixerTest, MonoPlaysOnBothSidesThenStopsAtItsEnd) {
    uint32_t b = buffer(kMono16, wave::s16({100, -200, 300, -400}));
    EXPECT_EQ(render(3), std::vector<int16_t>(6, 0));  // nothing plays yet
    ASSERT_TRUE(platform_sound_buffer_play(b, false));
    std::vector<int16_t> out = render(6);
    EXPECT_EQ(left(out), std::vector<int16_t>({100, -200, 300, -400, 0, 0}));
    EXPECT_EQ(right(out), left(out));
    uint32_t status = 9, position = 9;
    ASSERT_TRUE(platform_sound_buffer_status(b, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(platform_sound_buffer_get_position(b, &position, nullptr));
    EXPECT_EQ(position, 0u);  // back at the start for the next play
}

TEST_F(SoundMixerTest, LoopingWrapsAndStopKeepsThePosition) {
    uint32_t b = buffer(kMono16, wave::s16({1, 2, 3}));
    ASSERT_TRUE(platform_sound_buffer_play(b, true));
    uint32_t status = 0;
    ASSERT_TRUE(platform_sound_buffer_status(b, &status));
    EXPECT_EQ(status, SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    EXPECT_EQ(left(render(7)), std::vector<int16_t>({1, 2, 3, 1, 2, 3, 1}));
    ASSERT_TRUE(platform_sound_buffer_stop(b));
    uint32_t position = 0;
    ASSERT_TRUE(platform_sound_buffer_get_position(b, &position, nullptr));
    EXPECT_EQ(position, 2u);  // one frame in, in bytes
    EXPECT_EQ(left(render(2)), std::vector<int16_t>({0, 0}));
    ASSERT_TRUE(platform_sound_buffer_play(b, false));
    EXPECT_EQ(left(render(4)), std::vector<int16_t>({2, 3, 0, 0}));
}

TEST_F(SoundMixerTest, FormatsAreConvertedToSixteenBitStereo) {
    // 8-bit unsigned stereo, with a block wider than the frame (two padding bytes).
    uint32_t b8 = buffer({22050, 2, 8, 4}, {128 + 10, 128 - 20, 0xEE, 0xEE, 255, 0, 0xEE, 0xEE});
    ASSERT_TRUE(platform_sound_buffer_play(b8, false));
    std::vector<int16_t> out = render(2);
    EXPECT_EQ(out, std::vector<int16_t>({10 * 256, -20 * 256, 127 * 256, -128 * 256}));

    // Half the device's rate: every second output frame lies halfway between two samples.
    uint32_t slow = buffer({11025, 1, 16, 2}, wave::s16({0, 1000, 3000}));
    ASSERT_TRUE(platform_sound_buffer_play(slow, false));
    EXPECT_EQ(left(render(7)), std::vector<int16_t>({0, 500, 1000, 2000, 3000, 3000, 0}));

    // Twice the rate: every second sample.
    uint32_t fast = buffer({44100, 1, 16, 2}, wave::s16({10, 11, 20, 21, 30, 31}));
    ASSERT_TRUE(platform_sound_buffer_play(fast, false));
    EXPECT_EQ(left(render(4)), std::vector<int16_t>({10, 20, 30, 0}));
}

TEST_F(SoundMixerTest, VolumeAndPanAttenuateAsDecibels) {
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    } cases[] = {
        {0, 0, 20000, 20000},       {-602, 0, 10001, 10001},   {-2000, 0, 2000, 2000},
        {-10000, 0, 0, 0},          {0, 10000, 0, 20000},      {0, -10000, 20000, 0},
        {0, 602, 10001, 20000},     {0, -2000, 20000, 2000},   {-602, -602, 10001, 5001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        uint32_t b = buffer(kMono16, wave::s16({20000, 20000}));
        ASSERT_TRUE(platform_sound_buffer_set_volume(b, c.volume));
        ASSERT_TRUE(platform_sound_buffer_set_pan(b, c.pan));
        ASSERT_TRUE(platform_sound_buffer_play(b, false));
        std::vector<int16_t> out = render(1);
        EXPECT_NEAR(out[0], c.left, 1);
        EXPECT_NEAR(out[1], c.right, 1);
        platform_sound_buffer_release(b);
    }
    uint32_t b = buffer(kMono16, wave::s16({1, 1}));
    EXPECT_FALSE(platform_sound_buffer_set_volume(b, 1));
    EXPECT_FALSE(platform_sound_buffer_set_volume(b, -10001));
    EXPECT_FALSE(platform_sound_buffer_set_pan(b, 10001));
    int32_t v = 5;
    ASSERT_TRUE(platform_sound_buffer_get_volume(b, &v));
    EXPECT_EQ(v, 0);
    uint32_t plain = platform_sound_buffer_create(mixer_, kMono16, 4, false);
    EXPECT_FALSE(platform_sound_buffer_set_volume(plain, -100));
    EXPECT_FALSE(platform_sound_buffer_set_pan(plain, 0));
}

TEST_F(SoundMixerTest, BuffersAddUpAndSaturate) {
    uint32_t a = buffer(kMono16, wave::s16({30000, -30000, 100}));
    uint32_t b = buffer(kMono16, wave::s16({30000, -30000, 100}));
    uint32_t c = platform_sound_buffer_duplicate(a);
    ASSERT_NE(c, 0u);
    for (uint32_t x : {a, b, c}) ASSERT_TRUE(platform_sound_buffer_play(x, false));
    EXPECT_EQ(left(render(3)), std::vector<int16_t>({32767, -32768, 300}));
}

TEST_F(SoundMixerTest, DuplicatesShareSamplesAndALockSilencesThemAll) {
    uint32_t a = buffer(kMono16, wave::s16({7, 7, 7, 7}));
    uint32_t d = platform_sound_buffer_duplicate(a);
    ASSERT_TRUE(platform_sound_buffer_play(d, true));
    SoundLock lock{};
    ASSERT_TRUE(platform_sound_buffer_lock(a, 0, 8, false, &lock));
    EXPECT_EQ(left(render(2)), std::vector<int16_t>({0, 0}));  // written to: not played
    lock.part1[4] = 9;  // frame 2 of the shared samples
    lock.part1[5] = 0;
    ASSERT_TRUE(platform_sound_buffer_unlock(a, lock));
    EXPECT_EQ(left(render(2)), std::vector<int16_t>({9, 7}));
    EXPECT_FALSE(platform_sound_buffer_unlock(a, lock));  // not locked any more
    ASSERT_TRUE(platform_sound_buffer_release(a));
    EXPECT_EQ(left(render(1)), std::vector<int16_t>({7}));  // the duplicate keeps the samples
}

TEST_F(SoundMixerTest, LocksFromTheWriteCursorWrapAround) {
    uint32_t b = buffer(kMono16, wave::s16({1, 2, 3, 4}));
    ASSERT_TRUE(platform_sound_buffer_set_position(b, 6));
    SoundLock lock{};
    ASSERT_TRUE(platform_sound_buffer_lock(b, 0, 8, true, &lock));
    EXPECT_EQ(lock.bytes1, 2u);
    EXPECT_EQ(lock.bytes2, 6u);
    EXPECT_EQ(lock.part1[0], 4);
    EXPECT_EQ(lock.part2[0], 1);
    ASSERT_TRUE(platform_sound_buffer_unlock(b, lock));
    EXPECT_FALSE(platform_sound_buffer_lock(b, 0, 9, false, &lock));  // more than the buffer
    EXPECT_FALSE(platform_sound_buffer_lock(b, 0, 0, false, &lock));
    EXPECT_FALSE(platform_sound_buffer_set_position(b, 9));
}

TEST_F(SoundMixerTest, RefusedFormatsAndDeadHandles) {
    struct Case {
        PlatformSoundFormat f;
        uint32_t bytes;
    } refused[] = {
        {{22050, 0, 16, 2}, 8}, {{22050, 3, 16, 6}, 12}, {{22050, 1, 12, 2}, 8},
        {{99, 1, 16, 2}, 8},    {{200001, 1, 16, 2}, 8}, {{22050, 2, 16, 3}, 12},
        {{22050, 1, 16, 2}, 3}, {{22050, 1, 16, 2}, 0x10000000},
    };
    for (const Case& c : refused) EXPECT_EQ(platform_sound_buffer_create(mixer_, c.f, c.bytes, true), 0u);
    EXPECT_EQ(platform_sound_buffer_create(0, kMono16, 8, true), 0u);
    uint32_t b = buffer(kMono16, wave::s16({1, 2}));
    ASSERT_TRUE(platform_sound_buffer_release(b));
    uint32_t status = 0;
    EXPECT_FALSE(platform_sound_buffer_play(b, false));
    EXPECT_FALSE(platform_sound_buffer_status(b, &status));
    EXPECT_FALSE(platform_sound_buffer_release(b));
    EXPECT_EQ(platform_sound_buffer_duplicate(b), 0u);
    EXPECT_EQ(platform_audio_open_offline(50), 0u);
}

TEST_F(SoundMixerTest, StreamsPlayWhatIsWrittenOnce) {
    uint32_t s = platform_sound_stream_create(mixer_);
    ASSERT_NE(s, 0u);
    const int16_t frames[] = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(platform_sound_stream_write(s, frames, 3));
    EXPECT_EQ(platform_sound_stream_queued(s), 3);
    EXPECT_EQ(render(2), std::vector<int16_t>({1, -1, 2, -2}));
    EXPECT_EQ(render(2), std::vector<int16_t>({3, -3, 0, 0}));
    EXPECT_EQ(platform_sound_stream_queued(s), 0);
    ASSERT_TRUE(platform_sound_stream_release(s));
    EXPECT_EQ(platform_sound_stream_queued(s), -1);
}

// The whole road on a real device: a slot loaded from a file, played hard left at full volume.
TEST_F(SoundDiskOutput, ThePlayedSoundReachesTheDeviceSampleForSample) {
    const size_t frames = 2205;  // 0.1 s
    const int32_t channel = play_tone(frames);
    ASSERT_EQ(channel, 256);
    EXPECT_TRUE(qx_test::wait_for([&] { return cmd_sound_is_playing(channel) == 0; }));
    // The device writes what it mixed after mixing it, then silence for as long as it is open:
    // the file comes to hold the whole sound while the device runs.
    EXPECT_TRUE(qx_test::wait_for(
        [&] { return device_frames(dir.read("device.raw"))[{kToneLevel, 0}] >= frames; }));
    close();

    // Closed, the device has written all it played: the sound once, and silence besides.
    const std::string raw = dir.read("device.raw");
    ASSERT_EQ(raw.size() % 4, 0u);
    EXPECT_EQ(device_frames(raw), DeviceFrames({{{kToneLevel, 0}, frames}}));
}

// The sounds are added onto the music the device mixed first: while both play, every frame
// holds their sum, and none the sound alone.
TEST_F(SoundDiskOutput, TheSoundIsAddedOntoTheMusic) {
    constexpr int16_t kMusicLevel = 5000;
    const std::pair<int16_t, int16_t> music_alone(kMusicLevel, kMusicLevel);
    const std::pair<int16_t, int16_t> both(kToneLevel + kMusicLevel, kMusicLevel);
    // Far longer than the sound: the music sounds all through it however slow the machine.
    dir.write("music.wav", wave::file({}, wave::constant_s16(kMusicLevel, 22050 * 10)));
    music = platform_music_open((dir / "music.wav").c_str());
    ASSERT_NE(music, 0u) << platform_music_last_error();
    ASSERT_EQ(platform_music_play(music), 0);
    ASSERT_TRUE(qx_test::wait_for(
        [&] { return device_frames(dir.read("device.raw"))[music_alone] > 0; }));

    const size_t frames = 2205;
    const int32_t channel = play_tone(frames);
    ASSERT_EQ(channel, 256);
    EXPECT_TRUE(
        qx_test::wait_for([&] { return device_frames(dir.read("device.raw"))[both] >= frames; }));
    close();

    // The sound once, each frame on the music; besides, the music alone and silence.
    DeviceFrames played = device_frames(dir.read("device.raw"));
    EXPECT_GT(played[music_alone], 0u);
    EXPECT_EQ(played, DeviceFrames({{music_alone, played[music_alone]}, {both, frames}}));
}
