// The typed-character queue's rules and the key test of the input object, without a window.
#include <gtest/gtest.h>

#include <string>

#include "globals/engine_globals.h"
#include "input_audio/input_keys.h"
#include "input_audio/typed_chars.h"

namespace {

// The object under test is also published as the global one, because pushing a character and the
// typed-key command take no input object. Pops and direct checks then look at the same queue.
class TypedCharsTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_construct(&input_);
        input_instance = &input_;
    }
    void TearDown() override {
        input_shutdown(&input_);
        input_instance = nullptr;
    }
    // Empties the queue. Popping gives 0 when nothing is left, and a 0 is never queued, so it can
    // end the loop. The cast turns a negative result back into its byte.
    std::string drain() {
        std::string out;
        for (int32_t c; (c = char_queue_pop(&input_)) != 0;) out += char(c);
        return out;
    }
    InputSystem input_;
};

}  // namespace

TEST_F(TypedCharsTest, ControlCodesAreFilteredAndReturnBecomesLineFeed) {
    // A filtered code is returned unchanged but not queued: 0x100 has a low byte of 0 and comes
    // back as 0x100. 0x141 has the low byte 0x41, so 'A' is queued and returned.
    struct Case {
        int32_t pushed;
        int32_t result;
        const char* queued;
    } cases[] = {
        {'a', 'a', "a"},  {13, 10, "\n"},   {10, 10, "\n"}, {8, 8, "\b"}, {9, 9, "\t"},
        {12, 12, ""},     {27, 27, ""},     {1, 1, ""},     {0, 0, ""},   {0x100, 0x100, ""},
        {0x141, 'A', "A"},  // only the low byte counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(char_queue_push(c.pushed), c.result) << c.pushed;
        EXPECT_EQ(drain(), c.queued) << c.pushed;
    }
}

TEST_F(TypedCharsTest, KeepsTheFirstSixteenOldestFirst) {
    // Twenty pushes meet a queue of sixteen, so 'q' to 't' are dropped and the older characters
    // stay.
    for (char c = 'a'; c < 'a' + 20; ++c) char_queue_push(c);
    EXPECT_EQ(input_.typed_chars.count, 16);
    EXPECT_EQ(drain(), "abcdefghijklmnop");
    EXPECT_EQ(char_queue_pop(&input_), 0);
    EXPECT_EQ(input_.typed_chars.count, 0);
}

TEST_F(TypedCharsTest, HighBytesPopAsSignedAndConsumeReportsThem) {
    char_queue_push(0xE4);
    char_queue_push('x');
    // 0xE4 is 228, and as a signed byte 228 - 256 = -28.
    EXPECT_EQ(char_queue_pop(&input_), -28);
    EXPECT_EQ(char_queue_consume(&input_), 1);
    EXPECT_EQ(char_queue_consume(&input_), 0);
}

TEST_F(TypedCharsTest, TypedKeyGivesOneCharacterTextsOldestFirst) {
    char_queue_push('x');
    char_queue_push(0xE4);
    char_queue_push(13);
    EXPECT_TRUE(string_equals_text(cmd_typed_key(), "x"));
    EXPECT_TRUE(string_equals_text(cmd_typed_key(), "\xe4"));
    EXPECT_TRUE(string_equals_text(cmd_typed_key(), "\n"));
    RtString none = cmd_typed_key();
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.capacity, 0u);
}

TEST_F(TypedCharsTest, NoInputObjectStoresNothing) {
    input_instance = nullptr;
    // The return value looks the same as for a stored character.
    EXPECT_EQ(char_queue_push('a'), 'a');
    EXPECT_EQ(char_queue_pop(nullptr), 0);
    input_instance = &input_;
    EXPECT_EQ(drain(), "");
}

TEST(InputObject, ConstructedWithOneMouseRecordAndTestsKeysByBitSeven) {
    InputSystem input;
    input_construct(&input);
    ASSERT_EQ(input.mice.count, 1);
    EXPECT_EQ(input.mice.data[0].prev_x, 100);
    EXPECT_EQ(input.mice.data[0].prev_y, 100);
    EXPECT_EQ(input_key_down(&input, 1), 0);  // no keyboard before input_init
    input.keyboard = 1;
    input.key_state[1] = 0x80;
    // 0x7F sets every bit except bit 7, so a test for any nonzero value would fail here.
    input.key_state[56] = 0x7F;
    EXPECT_EQ(input_key_down(&input, 1), 1);
    EXPECT_EQ(input_key_down(&input, 56), 0);
    input_instance = &input;
    key_query_count = 0;
    EXPECT_EQ(cmd_key_state(256 + 1), 1);  // the code is taken modulo 256
    EXPECT_EQ(key_query_count, 1);
    input_instance = nullptr;
    input_shutdown(&input);
}
