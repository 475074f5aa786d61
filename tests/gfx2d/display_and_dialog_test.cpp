// Display modes with their exact-match rule, and message boxes that never block a test.
#include <gtest/gtest.h>

#include <string>

#include "platform/display_mode.h"
#include "platform/message_box.h"
#include "tests/support/display.h"

namespace {

// Checks that a display mode request is taken when it matches a listed mode exactly and is
// forgotten after a restore, and that a message box without dialogs answers IDOK at once and hands
// its text to a log sink. The sink is a plain function without a context argument, so it gathers
// the text in this variable, which the test empties first.
std::string sunk;
void sink(const char* text) { sunk += text; }

}  // namespace

TEST(DisplayMode, OnlyAListedModeIsTakenAndRestoreUndoesIt) {
    QX_NEED_DISPLAY();
    DisplayMode desktop;
    ASSERT_TRUE(platform_display_desktop_mode(&desktop));
    EXPECT_GT(desktop.width, 0);
    EXPECT_EQ(platform_display_desktop_bits(), desktop.bits_per_pixel);
    ASSERT_GT(platform_display_mode_count(), 0);
    DisplayMode first;
    ASSERT_TRUE(platform_display_mode_at(0, &first));
    // Valid indexes end at count - 1, so the count itself is refused.
    EXPECT_FALSE(platform_display_mode_at(platform_display_mode_count(), &first));

    EXPECT_EQ(platform_display_change_mode(first.width + 1, first.height, 0), DISP_CHANGE_BADMODE);
    EXPECT_FALSE(platform_display_mode_changed());
    EXPECT_EQ(platform_display_change_mode(first.width, first.height, first.bits_per_pixel + 1),
              DISP_CHANGE_BADMODE);
    EXPECT_EQ(platform_display_change_mode(first.width, first.height, first.bits_per_pixel),
              DISP_CHANGE_SUCCESSFUL);
    DisplayMode taken;
    ASSERT_TRUE(platform_display_current_request(&taken));
    EXPECT_EQ(taken.width, first.width);
    EXPECT_EQ(taken.height, first.height);
    platform_display_restore();
    EXPECT_FALSE(platform_display_mode_changed());
    EXPECT_FALSE(platform_display_current_request(&taken));

    PlatformRect work;
    ASSERT_TRUE(platform_display_work_area(&work));
    EXPECT_GT(work.right - work.left, 0);
    EXPECT_LE(work.right - work.left, desktop.width);
}

TEST(MessageBox, WithoutDialogsTheBoxGoesToTheSinkAndReturnsAtOnce) {
    sunk.clear();
    platform_message_box_set_log_sink(sink);
    // The counter may already hold boxes from earlier tests, so the difference is what counts.
    int before = platform_message_box_count();
    EXPECT_EQ(platform_message_box(0, "text \xFC", "caption", MB_ICONWARNING), IDOK);
    EXPECT_EQ(platform_message_box(0, nullptr, nullptr, MB_OK), IDOK);
    platform_message_box_set_log_sink(nullptr);
    EXPECT_EQ(platform_message_box_count(), before + 2);
    // The caption comes before the text, null strings print as empty ones, and the byte 0xFC
    // passes through unchanged.
    EXPECT_EQ(sunk, "message box: caption: text \xFC\nmessage box: : \n");
}
