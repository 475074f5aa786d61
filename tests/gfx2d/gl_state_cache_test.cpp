// The GL state cache against a recording call table: which switches reach GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx2d/gl_state_cache.h"

namespace {

// Requests that got through the cache, in order. The recorders are plain functions with no
// argument for a test object, so the log has to live at namespace scope.
std::vector<std::string> calls;

void record_enable(uint32_t c) { calls.push_back("enable " + std::to_string(c)); }
void record_disable(uint32_t c) { calls.push_back("disable " + std::to_string(c)); }
void record_colour(float r, float g, float b, float a) {
    calls.push_back("colour " + std::to_string(r) + " " + std::to_string(g) + " " +
                    std::to_string(b) + " " + std::to_string(a));
}

// Swaps the global call table for the recorders, so these tests need no GL context, and puts the
// saved table back afterwards so that later code in the process reaches the real calls.
class GlStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gl_state_calls;
        gl_state_calls = GlStateCalls{record_enable, record_disable, record_colour};
        // Capabilities start out unknown in each test, but the colour record is not reset and
        // carries over from whatever ran before.
        gl_state_cache_reset();
        calls.clear();
    }
    void TearDown() override { gl_state_calls = saved_; }
    GlStateCalls saved_;
};

constexpr uint32_t kTexture2D = 0x0DE1;  // switched directly, never cached

}  // namespace

TEST_F(GlStateCacheTest, ResetMarksEveryEntryUnknownWithBytes7F) {
    // Gives each entry a known state first, so the unknown values found below can only come from
    // the reset.
    for (uint32_t cap : gl_state_cached_capabilities) gl_state_disable(cap);
    gl_state_cache_reset();
    for (int i = 0; i < GL_STATE_CACHE_ENTRIES; ++i) {
        EXPECT_EQ(gl_state_cache.states[i], GL_STATE_UNKNOWN);
        // An entry's place in the cache is its capability's place in the list; the two must keep
        // the same order.
        EXPECT_EQ(gl_state_cache_index(gl_state_cached_capabilities[i]), i);
    }
    // All four bytes are equal, so the check holds for either byte order and a bytewise fill
    // produces the same marker.
    unsigned char bytes[4];
    int32_t unknown = GL_STATE_UNKNOWN;
    std::memcpy(bytes, &unknown, 4);
    for (unsigned char b : bytes) EXPECT_EQ(b, 0x7F);
}

TEST_F(GlStateCacheTest, OnlyChangesReachGl) {
    gl_state_disable(GL_CAP_FOG);  // unknown: reaches GL although fog is off by default
    gl_state_disable(GL_CAP_FOG);
    gl_state_enable(GL_CAP_BLEND);
    gl_state_enable(GL_CAP_BLEND);
    gl_state_disable(GL_CAP_BLEND);
    gl_state_enable(GL_CAP_BLEND);
    // Six requests leave four calls: the second fog disable and the second blend enable repeat a
    // known state and are dropped.
    const std::vector<std::string> want = {
        "disable " + std::to_string(GL_CAP_FOG), "enable " + std::to_string(GL_CAP_BLEND),
        "disable " + std::to_string(GL_CAP_BLEND), "enable " + std::to_string(GL_CAP_BLEND)};
    EXPECT_EQ(calls, want);
}

TEST_F(GlStateCacheTest, ResetMakesTheNextSwitchOfEachCapabilityReachGl) {
    for (uint32_t cap : gl_state_cached_capabilities) gl_state_enable(cap);
    gl_colour_set(0.5f, 0.5f, 0.5f, 1.0f);
    calls.clear();
    // Every state is already known to be on, so this round sends nothing; the same loop after the
    // reset sends one call per entry.
    for (uint32_t cap : gl_state_cached_capabilities) gl_state_enable(cap);
    EXPECT_TRUE(calls.empty());
    gl_state_cache_reset();
    for (uint32_t cap : gl_state_cached_capabilities) gl_state_enable(cap);
    EXPECT_EQ(calls.size(), size_t(GL_STATE_CACHE_ENTRIES));
    calls.clear();
    gl_colour_set(0.5f, 0.5f, 0.5f, 1.0f);  // the reset keeps the colour record
    EXPECT_TRUE(calls.empty());
}

TEST_F(GlStateCacheTest, ColourIsSentOnlyWhenItDiffers) {
    gl_colour_set(1, 1, 1, 1);
    gl_colour_set(1, 1, 1, 1);
    gl_colour_set(1, 1, 1, 0.5f);
    gl_colour_set(1, 1, 1, 0.5f);
    // Four requests make two calls, and a change in alpha alone, from 1 to 0.5, is enough for the
    // second.
    EXPECT_EQ(calls.size(), 2u);
    // A NaN never equals the record, so it always reaches GL.
    gl_colour_set(NAN, 1, 1, 0.5f);
    gl_colour_set(NAN, 1, 1, 0.5f);
    // Both NaN requests went through, though they were alike: 2 + 2 = 4.
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(GlStateCacheTest, ColourSetByAnotherModuleIsSeenByTheNextRequest) {
    gl_colour_set(0.25f, 0.5f, 0.75f, 1.0f);  // say, the 3D engine
    // Whether the first request was sent depends on the colour left by earlier tests, so the log
    // is emptied rather than counted.
    calls.clear();
    gl_colour_set(0.25f, 0.5f, 0.75f, 1.0f);  // the same colour from 2D
    EXPECT_TRUE(calls.empty());
}

TEST_F(GlStateCacheTest, CapabilitiesOutsideTheListAreSwitchedEveryTime) {
    // An index of -1 means there is no entry to compare with, so the repeated enable is sent
    // again: two enables and one disable make three calls.
    EXPECT_EQ(gl_state_cache_index(kTexture2D), -1);
    gl_state_enable(kTexture2D);
    gl_state_enable(kTexture2D);
    gl_state_disable(kTexture2D);
    EXPECT_EQ(calls.size(), 3u);
}
