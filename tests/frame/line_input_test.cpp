// Line input on a real window: editing by typed characters, Enter at once, the cursor's blink
// read back from the frames drawn, the typed text arriving through the window's own events, and
// the number variants.
#include <gtest/gtest.h>

#include <string>

#include "frame/line_input.h"
#include "input_audio/input_audio.h"
#include "tests/frame/frame_draw_fixture.h"

namespace {

// The built-in font at its factor 4.0 prints 32 x 32 cells.
constexpr int CELL = 32;
constexpr int X = 40, Y = 100;

class LineInputTest : public FrameDrawTest {};

void push_all(const std::string& chars) {
    for (char c : chars) char_queue_push(uint8_t(c));
}

}  // namespace

TEST_F(LineInputTest, EditsInPlaceOneCharacterPerFrameAndFreesItsBackgroundSlot) {
    RtString text("q");
    // Three backspaces empty the line, the fourth finds nothing left; a tab is a byte like any.
    push_all(std::string("ab") + "\b\b\b\b" + "x\t" + "\n");
    text_input_line(&text, X, Y, 0);
    EXPECT_EQ(std::string(text.text, size_t(text.length)), "x\t");
    // The first frame, then one per character before Enter, which is not drawn.
    EXPECT_EQ(frame_draw::frame_count, 1 + 8);
    EXPECT_LE(renderer_->backgrounds[LINE_INPUT_BACKGROUND_SLOT].columns, 0);
    EXPECT_EQ(char_queue_pop(&input_), 0);
}

TEST_F(LineInputTest, EnterAsTheFirstKeyLeavesTheTextAlone) {
    RtString text("keep");
    char_queue_push(13);  // a carriage return arrives as a line feed
    text_input_line(&text, X, Y, 1);
    EXPECT_STREQ(text.text, "keep");
    EXPECT_EQ(frame_draw::frame_count, 1);
}

TEST_F(LineInputTest, CursorIsHiddenForTwentyIdleFramesThenShownForTwentyOne) {
    RtString text("A");
    frame_draw::probes = {{X + CELL, Y, CELL, CELL}};  // the cell after the text
    frame_draw::on_frame = [](int n) {
        if (n == 45) char_queue_push('\n');
    };
    text_input_line(&text, X, Y, 0);
    ASSERT_EQ(frame_draw::frames.size(), 44u);  // loop frames 1..44; the 45th ended the input
    for (int i = 1; i <= 44; ++i) {
        const bool shown = i >= 21 && i <= 41;
        EXPECT_EQ(frame_draw::frames[size_t(i - 1)][0].lit > 0, shown) << "loop frame " << i;
    }
    EXPECT_STREQ(text.text, "A");
}

TEST_F(LineInputTest, TextIsDrawnOverTheGrabbedPictureEveryFrame) {
    // The picture under the line: a red square away from the text, on black.
    renderer_fill_rect(renderer_, 300, 300, 20, 20, 0x0000FF);
    RtString text("H");
    frame_draw::probes = {{X, Y, CELL, CELL}, {305, 305, 10, 10}};
    frame_draw::on_frame = [](int n) {
        if (n == 3) char_queue_push('\n');
    };
    text_input_line(&text, X, Y, 0);
    ASSERT_EQ(frame_draw::frames.size(), 2u);
    for (const std::vector<frame_draw::FrameProbe>& f : frame_draw::frames) {
        EXPECT_GT(f[0].lit, 0);  // the text
        EXPECT_EQ(f[1].centre[0], 255);  // the grabbed picture, redrawn over the frame's clear
        EXPECT_EQ(f[1].centre[1], 0);
        EXPECT_EQ(f[1].centre[2], 0);
    }
}

TEST_F(LineInputTest, CharactersTypedIntoTheWindowReachTheLine) {
    RtString text;
    const WindowHandle window = renderer_->window;
    frame_draw::on_frame = [window](int n) {
        if (n == 2) platform_event_push_text(window, "hi");
        if (n == 4) platform_event_push_key(window, VK_RETURN, true, false);
    };
    text_input_line(&text, X, Y, 0);
    EXPECT_STREQ(text.text, "hi");
}

TEST_F(LineInputTest, NumberVariantsReadTheLine) {
    struct Case {
        const char* typed;
        int32_t as_int;
        double as_double;
    };
    const Case cases[] = {{"12abc\n", 12, 12.0}, {"\n", 0, 0.0}, {"-7.25\n", -7, -7.25}};
    for (const Case& c : cases) {
        push_all(c.typed);
        int32_t i = 99;
        text_input_int(&i, X, Y, 0);
        EXPECT_EQ(i, c.as_int) << c.typed;
        push_all(c.typed);
        double d = 99.0;
        text_input_float(&d, X, Y, 0);
        EXPECT_DOUBLE_EQ(d, c.as_double) << c.typed;
    }
}

TEST(LineInputWithoutEngine, ReturnsAtOnce) {
    RtString text("x");
    text_input_line(&text, 0, 0, 0);
    EXPECT_STREQ(text.text, "x");
}
