// Sound slots on a real output device (SDL's dummy driver): RIFF/WAVE loading from disk and
// memory with its broken variants, buffer counts and duplicates, channel numbers, play, stop and
// status, and the volume and pan the commands hand the mixer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "globals/engine_globals.h"
#include "input_audio/sound_commands.h"
#include "input_audio/sound_device.h"
#include "platform/audio_output.h"
#include "platform/sound_buffers.h"
#include "runtime/runtime_error.h"
#include "system/memory_file_name.h"
#include "tests/input_audio/input_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/file_test_folder.h"
#include "tests/support/wave_builder.h"

namespace {

// Each test runs against an opened device and a full slot table, published through the two globals
// that the sound commands work with. The fixture keeps its own pointers to both, so a test can
// call a command and then look at the slot and buffers it changed.
class SoundSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wave::use_dummy_audio_driver();
        device_ = new SoundDevice();
        sound_device_clear(device_);
        slots_ = new SoundSlot[SOUND_SLOT_COUNT];
        // Slots are initialised before the table is published, so no command can meet a raw one.
        for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) sound_slot_init(&slots_[i]);
        sound_device_instance = device_;
        sound_slot_table = slots_;
        // A fatal failure here skips the test body but not TearDown, so both pointers and both
        // globals are set before this check.
        ASSERT_EQ(sound_device_init(device_, 0), 1) << platform_audio_last_error();
    }
    // Slots go first because their buffers were created on the device, then the device, then the
    // memory blocks the sounds were read from. The final count covers the whole test: a buffer
    // that a reload, a failed load or a destroyed slot left behind shows up here.
    void TearDown() override {
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i) sound_slot_destroy(&slots_[i]);
        delete[] slots_;
        sound_device_release(device_);
        delete device_;
        sound_device_instance = nullptr;
        sound_slot_table = nullptr;
        for (MemoryBlock* b : blocks_) memory_block_release(b);
        EXPECT_EQ(platform_sound_buffer_count(), 0);
    }

    // Returns the full path. Tests reuse one file name over all their cases and rely on a later
    // write replacing the earlier bytes.
    std::string on_disk(const std::string& name, const std::vector<uint8_t>& bytes) {
        dir_.write(name, bytes);
        return dir_ / name;
    }
    // A published memory block holding the bytes, by its "mem://" name.
    std::string in_memory(const std::vector<uint8_t>& bytes) {
        MemoryBlock* block = memory_block_create(int64_t(bytes.size()));
        // This helper returns a value, so it can't use ASSERT_ macros, which need a void function.
        EXPECT_NE(block, nullptr);
        // The empty-file case arrives here with no bytes. An empty vector may hand out a null
        // pointer, which memcpy must not be given even for a length of zero.
        if (!bytes.empty()) std::memcpy(block->data, bytes.data(), bytes.size());
        EXPECT_TRUE(memory_block_publish(block));
        // The block is kept until TearDown, so its name stays usable for the rest of the test.
        blocks_.push_back(block);
        char name[64];
        EXPECT_TRUE(memory_file_name_make(block, name, sizeof name));
        return name;
    }
    // Returns the error code the command left behind, 0 for success. Nothing is reset beforehand,
    // so a test that loads after a failure also relies on a successful load leaving 0.
    int32_t load(const std::string& name, uint32_t n, int32_t buffers) {
        cmd_sound_load(RtString(name.c_str()), n, buffers);
        return runtime_error_state.error_code;
    }
    // Reads back a buffer's whole contents, or an empty vector if the format query or the lock
    // fails. The lock starts at offset 0 and spans the full length, so the range doesn't wrap and
    // its first part holds everything. The bytes are copied out while the lock is still held.
    std::vector<uint8_t> samples_of(uint32_t buffer) {
        PlatformSoundFormat f{};
        uint32_t bytes = 0;
        if (!platform_sound_buffer_format(buffer, &f, &bytes)) return {};
        SoundLock lock{};
        if (!platform_sound_buffer_lock(buffer, 0, bytes, false, &lock)) return {};
        std::vector<uint8_t> out(lock.part1, lock.part1 + lock.bytes1);
        platform_sound_buffer_unlock(buffer, lock);
        return out;
    }
    // A minute of a mono 16-bit tone: it still plays across a test's steps on any machine.
    std::string long_sound() {
        // At 22050 samples a second, 60 seconds are 1,323,000 samples, or 2,646,000 bytes.
        return on_disk("long.wav", wave::file({}, wave::constant_s16(1000, 22050 * 60)));
    }

    SoundDevice* device_ = nullptr;
    // Array of SOUND_SLOT_COUNT slots, indexed by slot number and owned by the fixture.
    SoundSlot* slots_ = nullptr;
    FileTestFolder dir_;
    // Blocks made by in_memory, each released once in TearDown.
    std::vector<MemoryBlock*> blocks_;
};

// Joins finished chunks in the order given and wraps them as one file. Nothing is sorted, padded
// or checked, so a test can leave a chunk out or put the data before its format.
std::vector<uint8_t> with_chunks(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> chunks;
    for (const auto& p : parts) chunks.insert(chunks.end(), p.begin(), p.end());
    return wave::riff(chunks);
}

// Builds one chunk whose header may state a size other than the body's. The parameter is 64 bits
// wide so that a declared 0xFFFFFFFF stays distinct from the default -1, which stands for the real
// size.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body, int64_t declared = -1) {
    std::vector<uint8_t> out;
    wave::put_chunk(out, id, body, declared);
    return out;
}

}  // namespace

TEST_F(SoundSlotsTest, WaveFilesLoadWithTheirFormatFromDiskAndMemory) {
    // 24 bytes divide evenly into every frame size used below: 24 frames of 1 byte, 12 of 2 bytes,
    // or 2 of 12 bytes.
    const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                      17, 18, 19, 20, 21, 22, 23, 24};
    wave::Format mono8;
    mono8.bits = 8;
    mono8.rate = 11025;
    wave::Format six;
    // Six 16-bit channels make a 12-byte frame. The buffer reports two channels but keeps that
    // block align and all 24 bytes.
    six.channels = 6;
    wave::Format long_fmt;
    long_fmt.extra = 2;  // an 18-byte format chunk
    // The expected format reads as rate, channels, bits and block align.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        PlatformSoundFormat format;
    } cases[] = {
        {"mono 8-bit at its own rate", wave::file(mono8, pcm), {11025, 1, 8, 1}},
        {"six channels become a two-channel buffer", wave::file(six, pcm), {22050, 2, 16, 12}},
        {"18-byte format chunk", wave::file(long_fmt, pcm), {22050, 1, 16, 2}},
        {"odd chunk before data, no pad byte",
         with_chunks({chunk("fmt ", wave::fmt_body({})), chunk("LIST", {'a', 'b', 'c'}),
                      chunk("data", pcm)}),
         {22050, 1, 16, 2}},
        {"chunks before the format chunk",
         with_chunks({chunk("JUNK", {0, 0, 0, 0, 0}), chunk("fmt ", wave::fmt_body({})),
                      chunk("data", pcm)}),
         {22050, 1, 16, 2}},
    };
    for (const Case& c : cases) {
        // The same bytes go through a file and a memory block, and both must give the same buffer.
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (memory)" : " (disk)"));
            std::string name = memory ? in_memory(c.file) : on_disk("ok.wav", c.file);
            // Every case loads into slot 12 again, so each load after the first also has to
            // replace a loaded sound.
            ASSERT_EQ(load(name, 12, 1), 0);
            const SoundSlot& s = slots_[12];
            ASSERT_EQ(s.count, 1);
            EXPECT_EQ(s.device, device_);
            EXPECT_EQ(s.file_name, nullptr);
            PlatformSoundFormat f{};
            uint32_t bytes = 0;
            ASSERT_TRUE(platform_sound_buffer_format(s.buffers[0], &f, &bytes));
            EXPECT_EQ(f.rate, c.format.rate);
            EXPECT_EQ(f.channels, c.format.channels);
            EXPECT_EQ(f.bits, c.format.bits);
            EXPECT_EQ(f.block_align, c.format.block_align);
            EXPECT_EQ(samples_of(s.buffers[0]), pcm);
        }
    }
}

TEST_F(SoundSlotsTest, BrokenWaveFilesFailWithError3AndLeaveTheSlotEmpty) {
    const std::vector<uint8_t> pcm(64, 0x10);
    // The block align is passed separately so that it can contradict the other fields. Two
    // channels at 16 bits need 4-byte frames, for example, and one case claims 2.
    auto fmt_with = [](uint16_t channels, uint32_t rate, uint16_t bits, int32_t align) {
        wave::Format f;
        f.channels = channels;
        f.rate = rate;
        f.bits = bits;
        f.block_align = align;
        return chunk("fmt ", wave::fmt_body(f));
    };
    std::vector<uint8_t> not_riff = wave::file({}, pcm);
    // Byte 0 starts the RIFF mark and byte 8 the WAVE mark, so each of these two files breaks just
    // one of them.
    not_riff[0] = 'X';
    std::vector<uint8_t> not_wave = wave::file({}, pcm);
    not_wave[8] = 'X';
    std::vector<uint8_t> header_only = wave::file({}, pcm);
    // The first 12 bytes are the RIFF mark, the size and the WAVE mark, with no chunk after them.
    header_only.resize(12);
    std::vector<uint8_t> cut_in_format = wave::file({}, pcm);
    // 12 bytes of file header, 8 of chunk header and 10 of the 16 format bytes.
    cut_in_format.resize(12 + 8 + 10);
    std::vector<uint8_t> cut_in_samples = wave::file({}, pcm);
    // The data chunk still declares 64 bytes, but only 63 follow.
    cut_in_samples.resize(cut_in_samples.size() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty file", {}},
        {"not RIFF", not_riff},
        {"not WAVE", not_wave},
        {"header only", header_only},
        {"cut inside the format chunk", cut_in_format},
        {"no format chunk", with_chunks({chunk("data", pcm)})},
        {"no data chunk", with_chunks({chunk("fmt ", wave::fmt_body({}))})},
        {"data before format", with_chunks({chunk("data", pcm), chunk("fmt ", wave::fmt_body({}))})},
        {"data one byte short", cut_in_samples},
        {"data chunk far past the end",
         with_chunks({chunk("fmt ", wave::fmt_body({})), chunk("data", pcm, 0x0FFFFFF0)})},
        {"skipped chunk far past the end",
         with_chunks({chunk("fmt ", wave::fmt_body({})), chunk("LIST", {1, 2}, 0xFFFFFFFF),
                      chunk("data", pcm)})},
        {"empty data", with_chunks({chunk("fmt ", wave::fmt_body({})), chunk("data", {})})},
        {"zero channels", with_chunks({fmt_with(0, 22050, 16, 2), chunk("data", pcm)})},
        {"rate 0", with_chunks({fmt_with(1, 0, 16, 2), chunk("data", pcm)})},
        {"absurd rate", with_chunks({fmt_with(1, 4000000000u, 16, 2), chunk("data", pcm)})},
        {"block align 0", with_chunks({fmt_with(1, 22050, 16, 0), chunk("data", pcm)})},
        {"block align below a frame", with_chunks({fmt_with(2, 22050, 16, 2), chunk("data", pcm)})},
        {"24-bit samples", with_chunks({fmt_with(1, 22050, 24, 3), chunk("data", pcm)})},
        {"zero bits", with_chunks({fmt_with(1, 22050, 0, 2), chunk("data", pcm)})},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (memory)" : " (disk)"));
            ASSERT_EQ(load(long_sound(), 30, 2), 0);  // the failed load must empty the slot
            std::string name = memory ? in_memory(c.file) : on_disk("bad.wav", c.file);
            EXPECT_EQ(load(name, 30, 2), ERR_NO_SUCH_FILE);
            EXPECT_EQ(slots_[30].count, 0);
            // The load asked for two buffers, so the duplicate's entry must be cleared as well as
            // the first.
            for (uint32_t b : slots_[30].buffers) EXPECT_EQ(b, 0u);
            EXPECT_EQ(cmd_sound_play(30, 0, 1), -1);
            slots_[30].device = device_;  // a failed buffer creation leaves no device
        }
    }
    EXPECT_EQ(load(dir_ / "missing.wav", 30, 1), ERR_NO_SUCH_FILE);
}

TEST_F(SoundSlotsTest, CompandedSamplesLoadAsSixteenBitPcm) {
    // Joins little-endian byte pairs into signed samples: 0x84, 0x82 gives 0x8284, which is
    // -32124. A single byte left at the end is ignored.
    auto as_s16 = [](const std::vector<uint8_t>& bytes) {
        std::vector<int16_t> out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
        return out;
    };
    wave::Format mu;
    // Tag 7 is mu-law and tag 6 is A-law. Both store 8 bits per sample and load as 16, so the
    // block align doubles: 1 to 2 for mono, 2 to 4 for stereo.
    mu.tag = 7;
    mu.bits = 8;
    mu.rate = 8000;
    wave::Format a_law = mu;
    a_law.tag = 6;
    wave::Format mu_stereo = mu;
    mu_stereo.channels = 2;
    // Most codes come with a partner that differs only in the top bit, such as 0x00 and 0x80, and
    // the two must decode to opposite signs. As mu-law, 0x00 inverts to 0xFF: segment 7, step 15,
    // so ((15 * 8 + 132) << 7) - 132 = 32124, negative because the code's top bit is clear.
    const std::vector<uint8_t> codes = {0x00, 0x01, 0x80, 0xFF, 0x7F, 0xF0, 0x70, 0xD5, 0x55, 0xAA, 0x2A, 0xCF};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        PlatformSoundFormat format;
        std::vector<int16_t> samples;
    } cases[] = {
        {"mu-law", wave::file(mu, codes), {8000, 1, 16, 2},
         {-32124, -31100, 32124, 0, 0, 120, -120, 716, -716, 5372, -5372, 924}},
        {"A-law", wave::file(a_law, codes), {8000, 1, 16, 2},
         {-5504, -5248, 5504, 848, -848, 688, -688, 8, -8, 32256, -32256, 424}},
        {"mu-law, two channels", wave::file(mu_stereo, codes), {8000, 2, 16, 4},
         {-32124, -31100, 32124, 0, 0, 120, -120, 716, -716, 5372, -5372, 924}},
        {"mu-law as an extensible format",
         with_chunks({chunk("fmt ", wave::extensible_body(mu, 7)), chunk("data", codes)}),
         {8000, 1, 16, 2},
         {-32124, -31100, 32124, 0, 0, 120, -120, 716, -716, 5372, -5372, 924}},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (memory)" : " (disk)"));
            ASSERT_EQ(load(memory ? in_memory(c.file) : on_disk("law.wav", c.file), 5, 2), 0);
            PlatformSoundFormat f{};
            uint32_t bytes = 0;
            ASSERT_TRUE(platform_sound_buffer_format(slots_[5].buffers[0], &f, &bytes));
            EXPECT_EQ(f.rate, c.format.rate);
            EXPECT_EQ(f.channels, c.format.channels);
            EXPECT_EQ(f.bits, c.format.bits);
            EXPECT_EQ(f.block_align, c.format.block_align);
            EXPECT_EQ(as_s16(samples_of(slots_[5].buffers[0])), c.samples);
        }
    }
    // Every code: the sign bit only flips the sign, and magnitudes rise with the code's segment
    // and step (mu-law counts down from 0x80, A-law inverts every other bit).
    std::vector<uint8_t> all(256);
    // Each byte equals its index, so sample n in the loaded buffer is the decoded value of code n.
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    for (const wave::Format& law : {mu, a_law}) {
        SCOPED_TRACE(law.tag);
        ASSERT_EQ(load(in_memory(wave::file(law, all)), 6, 1), 0);
        const std::vector<int16_t> s = as_s16(samples_of(slots_[6].buffers[0]));
        ASSERT_EQ(s.size(), 256u);
        // Starts below zero because the first mu-law magnitude is 0 and the comparison is strict.
        int previous = -1;
        for (int step = 0; step < 128; ++step) {
            // Walks the positive codes from quietest to loudest. Mu-law runs from 0xFF down to
            // 0x80. For A-law, step 0 gives 0xD5, which decodes to 8, and step 127 gives 0xAA,
            // which decodes to 32256.
            const int code = law.tag == 7 ? 0xFF - step : (step ^ 0x55) | 0x80;
            EXPECT_EQ(s[size_t(code)], -s[size_t(code ^ 0x80)]) << code;
            EXPECT_GT(std::abs(s[size_t(code)]), previous) << code;
            previous = std::abs(s[size_t(code)]);
        }
    }
}

TEST_F(SoundSlotsTest, RefusedSampleFormsFailWithOneLogLineNamingTheirCode) {
    LogCapture log;
    const std::vector<uint8_t> data(32, 0x40);
    auto fmt = [](uint16_t tag, uint16_t bits) {
        wave::Format f;
        f.tag = tag;
        f.bits = bits;
        return chunk("fmt ", wave::fmt_body(f));
    };
    wave::Format pcm16;
    wave::Format float32;
    float32.bits = 32;
    wave::Format pcm24;
    pcm24.bits = 24;
    wave::Format short_extensible;
    short_extensible.tag = 0xFFFE;
    // Two extra bytes hold only the extension's size field, so the chunk claims to be extensible
    // but has no sub-format to read.
    short_extensible.extra = 2;
    std::vector<uint8_t> odd_guid = wave::extensible_body(pcm16, 1);
    // The format body ends with the sub-format GUID. Changing its last byte leaves the leading
    // code at 1 but breaks the fixed tail, so the code alone must not be enough to accept the
    // file.
    odd_guid.back() ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* line;
    } refused[] = {
        {"ADPCM", with_chunks({fmt(2, 4), chunk("data", data)}), "format tag 2 at 4 bits"},
        {"float", with_chunks({fmt(3, 32), chunk("data", data)}), "format tag 3 at 32 bits"},
        {"16-bit float", with_chunks({fmt(3, 16), chunk("data", data)}), "format tag 3 at 16 bits"},
        {"tag 0", with_chunks({fmt(0, 16), chunk("data", data)}), "format tag 0 at 16 bits"},
        {"16-bit mu-law", with_chunks({fmt(7, 16), chunk("data", data)}), "format tag 7 at 16 bits"},
        {"24-bit PCM", with_chunks({fmt(1, 24), chunk("data", data)}), "format tag 1 at 24 bits"},
        {"32-bit PCM", with_chunks({fmt(1, 32), chunk("data", data)}), "format tag 1 at 32 bits"},
        {"4-bit PCM", with_chunks({fmt(1, 4), chunk("data", data)}), "format tag 1 at 4 bits"},
        {"extensible float",
         with_chunks({chunk("fmt ", wave::extensible_body(float32, 3)), chunk("data", data)}),
         "format tag 65534 with sub-format 3 at 32 bits"},
        {"extensible 24-bit PCM",
         with_chunks({chunk("fmt ", wave::extensible_body(pcm24, 1)), chunk("data", data)}),
         "format tag 65534 with sub-format 1 at 24 bits"},
        {"extensible ADPCM",
         with_chunks({chunk("fmt ", wave::extensible_body(pcm16, 2)), chunk("data", data)}),
         "format tag 65534 with sub-format 2 at 16 bits"},
        {"extensible of an unknown kind",
         with_chunks({chunk("fmt ", odd_guid), chunk("data", data)}),
         "format tag 65534 with an unknown sub-format at 16 bits"},
        {"extensible without its extension",
         with_chunks({chunk("fmt ", wave::fmt_body(short_extensible)), chunk("data", data)}),
         "format tag 65534 without a sub-format at 16 bits"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // The log is emptied for each case, so comparing its full text proves that the load wrote
        // exactly one line.
        error_log_delete();
        const std::string name = on_disk("coded.wav", c.file);
        EXPECT_EQ(load(name, 8, 1), ERR_NO_SUCH_FILE);
        EXPECT_EQ(slots_[8].count, 0);
        EXPECT_EQ(log.text(), "WAVE " + name + ": " + c.line + " per sample is not supported\n");
    }
    // The extensible form of plain PCM loads as the plain form does.
    error_log_delete();
    const std::vector<uint8_t> pcm = wave::constant_s16(-300, 8);
    ASSERT_EQ(load(on_disk("x.wav", with_chunks({chunk("fmt ", wave::extensible_body(pcm16, 1)),
                                                  chunk("data", pcm)})),
                   8, 1),
              0);
    EXPECT_EQ(samples_of(slots_[8].buffers[0]), pcm);
    // A supported format must load without logging anything.
    EXPECT_EQ(log.text(), "");
}

TEST_F(SoundSlotsTest, BufferCountsAreClampedAndDuplicatesShareTheSamples) {
    const std::vector<uint8_t> pcm = wave::s16({100, -100, 200, -200});
    std::string name = on_disk("s.wav", wave::file({}, pcm));
    // Requests are clamped to 1 through 4: 0 and -5 give one buffer, and 9 gives four.
    struct Case {
        int32_t asked, count;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_EQ(load(name, 5, c.asked), 0);
        EXPECT_EQ(slots_[5].count, c.count);
        // Checks the whole array, not just the used part: entries at or above the count must be 0,
        // the value that means no buffer.
        for (int32_t i = 0; i < SOUND_SLOT_BUFFERS; ++i) {
            if (i < c.count) {
                ASSERT_NE(slots_[5].buffers[i], 0u);
                EXPECT_EQ(samples_of(slots_[5].buffers[i]), pcm);
                // Duplicates hold equal bytes but must have distinct handles, since each one plays
                // and stops separately.
                for (int32_t k = 0; k < i; ++k) EXPECT_NE(slots_[5].buffers[k], slots_[5].buffers[i]);
            } else {
                EXPECT_EQ(slots_[5].buffers[i], 0u);
            }
        }
    }
    // Slot numbers end at 4095. The second value would be -1 if read as signed, and it must be
    // refused as well.
    EXPECT_EQ(load(name, 4096, 1), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(load(name, 0xFFFFFFFFu, 1), ERR_OUT_OF_MEMORY);
}

TEST_F(SoundSlotsTest, PlaysRotateThroughTheBuffersAndNameTheirChannels) {
    std::string name = long_sound();
    ASSERT_EQ(load(name, 7, 2), 0);
    // A channel number is the slot times 256 plus the buffer index, so slot 7 answers with 1792
    // and then 1793.
    EXPECT_EQ(cmd_sound_play(7, 0, 1), 7 * 256 + 0);
    EXPECT_EQ(cmd_sound_play(7, 0, 1), 7 * 256 + 1);
    // The third play stops, rewinds and restarts buffer 0.
    EXPECT_EQ(cmd_sound_play(7, 0, 1), 7 * 256 + 0);
    EXPECT_EQ(cmd_sound_is_playing(7 * 256 + 0), 1);
    EXPECT_EQ(cmd_sound_is_playing(7 * 256 + 1), 1);
    EXPECT_EQ(cmd_sound_is_playing(7 * 256 + 2), 0);  // no such buffer

    // One buffer that still plays is not restarted.
    ASSERT_EQ(load(name, 8, 1), 0);
    EXPECT_EQ(cmd_sound_play(8, 0, 1), 8 * 256);
    // Unlike the two-buffer slot above, a single busy buffer makes the play fail with -1 until it
    // is stopped.
    EXPECT_EQ(cmd_sound_play(8, 0, 1), -1);
    cmd_sound_stop(8 * 256);
    EXPECT_EQ(cmd_sound_is_playing(8 * 256), 0);
    EXPECT_EQ(cmd_sound_play(8, 0, 1), 8 * 256);

    // A finished buffer is the one the next play takes again.
    ASSERT_EQ(load(on_disk("short.wav", wave::file({}, wave::constant_s16(5, 64))), 9, 3), 0);
    // 64 samples last about 3 ms at 22050 Hz.
    EXPECT_EQ(cmd_sound_play(9, 0, 1), 9 * 256);
    // The sound ends on the audio device's own time, so the test polls instead of assuming a fixed
    // delay.
    ASSERT_TRUE(qx_test::wait_for([] { return cmd_sound_is_playing(9 * 256) == 0; }));
    // Buffers 1 and 2 are unused and free, yet the answer is index 0 again: a finished buffer is
    // taken before the play moves on to the next.
    EXPECT_EQ(cmd_sound_play(9, 0, 1), 9 * 256);
}

TEST_F(SoundSlotsTest, StopRewindsOneBufferOrTheWholeSlot) {
    ASSERT_EQ(load(long_sound(), 3, 3), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(cmd_sound_play(3, 0, 1), 3 * 256 + i);
    uint32_t position = 0;
    // Waits until buffer 1 has moved off the start. Without that, the position check after the
    // stop could pass with no rewind.
    ASSERT_TRUE(qx_test::wait_for([&] {
        return platform_sound_buffer_get_position(slots_[3].buffers[1], &position, nullptr) &&
               position > 0;
    }));
    cmd_sound_stop(3 * 256 + 1);
    ASSERT_TRUE(platform_sound_buffer_get_position(slots_[3].buffers[1], &position, nullptr));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(cmd_sound_is_playing(3 * 256 + 1), 0);
    EXPECT_EQ(cmd_sound_is_playing(3 * 256 + 0), 1);
    cmd_sound_stop(3 * 256 + 7);  // an index at or above the count stops every buffer
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cmd_sound_is_playing(3 * 256 + i), 0);

    for (int i = 0; i < 3; ++i) cmd_sound_play(3, 0, 1);
    // Slot 4095 is the last in the table, so this also shows that stopping everything reaches the
    // end.
    ASSERT_EQ(load(long_sound(), 4095, 1), 0);
    cmd_sound_play(4095, 0, 1);
    cmd_sound_stop_all();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cmd_sound_is_playing(3 * 256 + i), 0);
    EXPECT_EQ(cmd_sound_is_playing(4095 * 256), 0);

    // Channels outside the table do nothing.
    cmd_sound_stop(-1);
    cmd_sound_stop(4096 * 256);
    EXPECT_EQ(sound_slot_stop(&slots_[100], 0), 0);  // nothing loaded
}

TEST_F(SoundSlotsTest, BadSlotsAndChannelsAreError7) {
    // The slot is the channel divided by 256, and only the slot is range-checked. 4095 * 256 + 255
    // names a buffer no slot can have, but its slot is valid, so the answer is 0 without an error.
    struct Case {
        int32_t channel;
        int32_t error;
    } cases[] = {{-1, ERR_OUT_OF_MEMORY}, {-256, ERR_OUT_OF_MEMORY}, {4096 * 256, ERR_OUT_OF_MEMORY},
                 {0, 0}, {4095 * 256 + 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // The query returns 0 in every case, so only a freshly cleared error code can tell a bad
        // channel from a silent one.
        runtime_set_error(0);
        EXPECT_EQ(cmd_sound_is_playing(c.channel), 0);
        EXPECT_EQ(runtime_error_state.error_code, c.error);
    }
    runtime_set_error(0);
    // A slot number outside the table returns 0 with an error, while an empty slot returns -1
    // without one.
    EXPECT_EQ(cmd_sound_play(4096, 0, 1), 0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    runtime_set_error(0);
    EXPECT_EQ(cmd_sound_play(17, 0, 1), -1);  // empty slot: nothing plays, no error
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

TEST_F(SoundSlotsTest, PanAndVolumeBecomeHundredthsOfADecibel) {
    ASSERT_EQ(load(long_sound(), 2, 4), 0);
    // Pan is clamped to -1 through 1 and scaled by 10000, dropping the fraction: 0.12345 gives
    // 1234. Volume is clamped, cut to a whole percent, then turned into 2000 * log10(percent /
    // 100): 0.5 gives -602, 0.999 becomes 99 percent and gives -8, and 0.009 becomes 0 percent,
    // which is the floor of -10000. NaN gives a centred pan and silence.
    struct Case {
        double pan, volume;
        int32_t mixer_pan, mixer_volume;
    } cases[] = {
        {3, 0.5, 10000, -602}, {0, 0, 0, -10000},     {-0.5, 2, -5000, 0},   {1, 1, 10000, 0},
        {-1, 0.1, -10000, -2000}, {0.25, 0.009, 2500, -10000}, {0, -3, 0, -10000},
        {0.12345, 0.999, 1234, -8}, {1e300, -1e300, 10000, -10000}, {-1e300, 1e300, -10000, 0},
        {std::nan(""), std::nan(""), 0, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pan << " " << c.volume);
        int32_t channel = cmd_sound_play(2, c.pan, c.volume);
        ASSERT_GE(channel, 2 * 256);
        // The low byte of the channel is the index of the buffer that received these settings.
        // There are more cases than buffers, so later plays also overwrite settings left by
        // earlier ones.
        uint32_t b = slots_[2].buffers[channel & 255];
        // No case expects 1, so a getter that left its output untouched would be noticed.
        int32_t pan = 1, volume = 1;
        ASSERT_TRUE(platform_sound_buffer_get_pan(b, &pan));
        ASSERT_TRUE(platform_sound_buffer_get_volume(b, &volume));
        EXPECT_EQ(pan, c.mixer_pan);
        EXPECT_EQ(volume, c.mixer_volume);
    }
    EXPECT_EQ(sound_volume_to_hundredths(100), 0);
    EXPECT_EQ(sound_volume_to_hundredths(50), -602);
    EXPECT_EQ(sound_volume_to_hundredths(10), -2000);
    EXPECT_EQ(sound_volume_to_hundredths(0), -10000);

    // The plays above went round the buffers and left them at -10000, 0, -10000 and -8, so -602 on
    // all four has to come from this call.
    sound_slot_set_volume(&slots_[2], 50);
    for (int i = 0; i < 4; ++i) {
        int32_t volume = 0;
        ASSERT_TRUE(platform_sound_buffer_get_volume(slots_[2].buffers[i], &volume));
        EXPECT_EQ(volume, -602);
    }
}

TEST_F(SoundSlotsTest, FreeSlotIsTheHighestEmptyNumber) {
    EXPECT_EQ(cmd_sound_free_slot(), 4095);
    ASSERT_EQ(load(long_sound(), 4095, 1), 0);
    EXPECT_EQ(cmd_sound_free_slot(), 4094);
    // Fills the table by writing the counts directly instead of loading thousands of sounds. Slot
    // 4095 keeps its true count of 1, as it holds a real buffer.
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) slots_[i].count = i == 4095 ? 1 : 2;
    runtime_set_error(0);
    EXPECT_EQ(cmd_sound_free_slot(), -1);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    // The invented counts are taken back, since these slots have no buffers behind them.
    for (int32_t i = 0; i < 4095; ++i) slots_[i].count = 0;
    slots_[0].count = -1;  // a negative count counts as empty
    EXPECT_EQ(cmd_sound_free_slot(), 4094);
}

TEST_F(SoundSlotsTest, DeviceRecordAndItsNeutralForm) {
    EXPECT_NE(device_->direct_sound, 0u);
    EXPECT_EQ(device_->caps.size, SOUND_CAPS_SIZE);
    EXPECT_EQ(device_->caps.mixing_rate, 22050u);
    EXPECT_TRUE(device_->caps.flags & SOUND_CAPS_PRIMARY_STEREO);
    sound_device_set_window(device_, 42);
    EXPECT_EQ(device_->window, 42u);

    // A cleared record has no output behind it. Calls on it must report 0 or change nothing, as
    // when the program runs without sound.
    SoundDevice none;
    sound_device_clear(&none);
    EXPECT_EQ(sound_device_read_caps(&none), 0);
    sound_device_set_window(&none, 42);
    EXPECT_EQ(none.window, 0u);
    SoundSlot slot;
    sound_slot_init(&slot);
    std::string name = long_sound();
    // The file is a good one that loads elsewhere, so the refusal comes from the device. A null
    // device gets the same answer.
    EXPECT_EQ(sound_slot_load(&slot, &none, name.c_str(), 2), 0);
    EXPECT_EQ(slot.count, 0);
    EXPECT_EQ(sound_slot_load(&slot, nullptr, name.c_str(), 2), 0);
    EXPECT_EQ(sound_slot_play(&slot, 0, 100, 0), -1);
    // Destroying a slot that never loaded and releasing a device that was never opened must both
    // work.
    sound_slot_destroy(&slot);
    sound_device_release(&none);
}

TEST_F(SoundSlotsTest, UncalledBufferOperationsCreateAndFillBufferZero) {
    SoundSlot& s = slots_[40];
    s.device = device_;
    // No channel count is checked against the file here: a 4-byte frame of 16-bit samples holds 4
    // / 2 = 2 channels, which the format query below confirms. Creation fills entry 0 but leaves
    // the slot's count at 0.
    ASSERT_EQ(sound_slot_create_buffer(&s, 8, 22050, 16, 4, 1), 1);
    EXPECT_EQ(s.count, 0);
    PlatformSoundFormat f{};
    ASSERT_TRUE(platform_sound_buffer_format(s.buffers[0], &f, nullptr));
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(sound_slot_create_buffer(&s, 8, 0, 16, 4, 1), 0);  // refused: the device is dropped
    EXPECT_EQ(s.device, nullptr);
    // The refused call cleared the device, and creating a buffer needs one, so it is put back.
    s.device = device_;
    ASSERT_EQ(sound_slot_create_buffer(&s, 8, 22050, 16, 4, 1), 1);

    // The two leading 9s stand in front of the samples. Filling from offset 2 must skip them and
    // take the remaining 8 bytes.
    std::vector<uint8_t> bytes = {9, 9, 1, 2, 3, 4, 5, 6, 7, 8};
    std::string name = in_memory(bytes);
    FileChannel channel;
    ASSERT_TRUE(file_channel_open(&channel, name.c_str()));
    EXPECT_EQ(sound_slot_fill_buffer(&s, &channel, 8, 2), 1);
    EXPECT_EQ(samples_of(s.buffers[0]), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(sound_slot_fill_buffer(&s, &channel, 8, 11), 0);  // past the block's end
    EXPECT_EQ(sound_slot_fill_buffer(&s, &channel, 8, -1), 0);  // nothing left where it stands
    file_channel_close(&channel);
    // Reset must drop both the buffer and the link to the device.
    sound_slot_reset(&s);
    EXPECT_EQ(s.buffers[0], 0u);
    EXPECT_EQ(s.device, nullptr);
}
