// Key state by scan code from synthetic key events, the key tables, the asynchronous key test
// without the keyboard device, and the characters of scan codes.
#include <gtest/gtest.h>

#include "input_audio/input_keys.h"
#include "tests/input_audio/input_test_support.h"
#include "platform/keyboard.h"

namespace {

class InputKeysTest : public InputWindowTest {
protected:
    void SetUp() override {
        InputWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(input_test_focus(window_)) << "the window never got the keyboard focus";
    }
    void key(uint32_t vk, bool down, bool alt = false) {
        platform_event_push_key(window_, vk, down, alt);
    }
};

}  // namespace

TEST_F(InputKeysTest, PolledKeyStateFollowsKeyEventsByScanCode) {
    ASSERT_EQ(open(0), 1);
    EXPECT_EQ(input_.keyboard, 1);
    key(VK_MENU, true, true);
    key(VK_F4, true, true);
    key('A', true);
    input_poll_keyboard(&input_);
    EXPECT_EQ(input_key_down(&input_, 56), 1);  // left Alt
    EXPECT_EQ(input_key_down(&input_, 62), 1);  // F4
    EXPECT_EQ(input_key_down(&input_, 30), 1);  // A
    EXPECT_EQ(input_key_down(&input_, 1), 0);
    key(VK_F4, false, true);
    key(VK_UP, true);
    input_poll_keyboard(&input_);
    EXPECT_EQ(input_key_down(&input_, 62), 0);
    EXPECT_EQ(input_key_down(&input_, 200), 1);  // extended keys at 128 + code
    // Losing the focus releases every key.
    platform_event_push_focus(window_, false);
    input_poll_keyboard(&input_);
    EXPECT_EQ(input_key_down(&input_, 56), 0);
    EXPECT_EQ(input_key_down(&input_, 200), 0);
}

TEST_F(InputKeysTest, PollWhileAnotherWindowHasTheFocusKeepsTheState) {
    ASSERT_EQ(open(0), 1);
    key('A', true);
    input_poll_keyboard(&input_);
    ASSERT_EQ(input_key_down(&input_, 30), 1);
    WindowHandle other = input_test_window(700, 60, 200, 200);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(input_test_focus(other));
    key('A', false);
    input_poll_keyboard(&input_);
    EXPECT_EQ(input_key_down(&input_, 30), 1);
    platform_window_destroy(other);
}

TEST_F(InputKeysTest, KeyQueriesPollAfreshOnTheHundredAndTwentyNinth) {
    ASSERT_EQ(open(0), 1);
    key(VK_BACK, true);
    key_query_count = 0;
    EXPECT_EQ(cmd_key_state(256 + 14), 0);  // not polled yet; the code is taken modulo 256
    EXPECT_EQ(key_query_count, 1);
    for (int i = 0; i < 127; ++i) cmd_key_state(14);
    EXPECT_EQ(key_query_count, 128);
    EXPECT_EQ(cmd_key_state(14), 1);  // the 129th polls first
    EXPECT_EQ(key_query_count, 0);
}

TEST_F(InputKeysTest, WithoutTheKeyboardDeviceKeysAreTestedByVirtualKey) {
    platform_input_devices_force_absent(true);
    LogCapture log;
    EXPECT_EQ(open(0), INPUT_NO_DEVICES);
    EXPECT_EQ(log.text(), "No DX_Input\n");
    EXPECT_EQ(input_.keyboard, 0);
    EXPECT_EQ(input_.pointer_visible, 0);  // the pointer is left as it was
    key(VK_RETURN, true);
    EXPECT_EQ(cmd_key_state(156), 1);  // keypad Enter reads virtual key 13
    EXPECT_EQ(cmd_key_state(28), 1);
    key(VK_RETURN, false);
    EXPECT_EQ(cmd_key_state(28), 0);
    // A key that went down and up since the last test still counts, once.
    key('Q', true);
    key('Q', false);
    EXPECT_EQ(cmd_key_state(16), 1);
    EXPECT_EQ(cmd_key_state(16), 0);
    // Caps Lock reads as virtual key 0, which is never down.
    key(VK_CAPITAL, true);
    EXPECT_EQ(cmd_key_state(58), 0);
    key(VK_CAPITAL, false);
}

TEST(InputKeyTable, IdentityWithTheKeyboardElseTheFixedLayout) {
    InputSystem input;
    input_construct(&input);
    input_build_key_table(&input, 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(input.scan_to_vk[i], i);
    input.keyboard = 1;
    input_build_key_table(&input, 0);
    EXPECT_EQ(input.keyboard, 0);
    const struct {
        int scan;
        int vk;
    } cases[] = {{0, 13},   {1, 27},    {2, 49},   {11, 48},  {14, 8},   {16, 81},  {21, 90},
                 {28, 13},  {30, 65},   {44, 89},  {53, 189}, {56, 18},  {57, 32},  {58, 0},
                 {62, 115}, {69, 144},  {83, 110}, {84, 255}, {86, 226}, {88, 123}, {156, 13},
                 {157, 17}, {181, 111}, {184, 18}, {200, 38}, {204, 255}, {211, 46}, {221, 93},
                 {222, 255}};
    for (const auto& c : cases) EXPECT_EQ(input.scan_to_vk[c.scan], c.vk) << c.scan;
    input_shutdown(&input);
}

TEST_F(InputKeysTest, ScanCodesTypeTheirCharactersUnderShift) {
    EXPECT_EQ(input_scan_code_to_char(14), 8);
    EXPECT_EQ(input_scan_code_to_char(28), 10);
    EXPECT_EQ(input_scan_code_to_char(156), 10);
    for (uint32_t modifier : {29u, 42u, 54u, 56u, 58u, 69u, 221u}) {
        EXPECT_EQ(input_scan_code_to_char(modifier), 0) << modifier;
    }
    EXPECT_EQ(input_scan_code_to_char(30), 'a');
    EXPECT_EQ(input_scan_code_to_char(2), '1');
    EXPECT_EQ(input_scan_code_to_char(57), ' ');
    EXPECT_EQ(input_scan_code_to_char(1), 0);   // Escape types 27, a control character
    EXPECT_EQ(input_scan_code_to_char(15), 0);  // so does Tab (9)
    key(VK_SHIFT, true);
    EXPECT_EQ(input_scan_code_to_char(30), 'A');
    EXPECT_EQ(input_scan_code_to_char(2), '!');
    key(VK_SHIFT, false);
    key(VK_CONTROL, true);
    EXPECT_EQ(input_scan_code_to_char(30), 0);  // Control+A types 1
    key(VK_CONTROL, false);
    EXPECT_EQ(input_scan_code_to_char(30), 'a');
}
