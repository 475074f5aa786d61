// The window service and its message queue: real SDL windows (under Xvfb) and synthetic
// window-system events travelling the same path as real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/support/display.h"

namespace {

// Drives the window service by pushing synthetic events or posting messages, then checks what
// comes out of the queue and what reaches the window procedure. Pushed events turn into
// Windows-style messages that take_all or a single peek removes in order, whereas creation,
// destruction and sent messages go straight to recording_proc. That procedure notes each call as a
// Seen in a global list. The list, the pass_on switch and the queue outlive a test, so SetUp and
// TearDown reset them.
struct Seen {
    WindowHandle window;
    uint32_t message;
    uintptr_t wparam;
};
std::vector<Seen> seen;
// When true, recording_proc hands messages on to the default handling. Tests that leave it false
// see a procedure that answers 0 to everything.
bool pass_on = false;

intptr_t recording_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Noted before it is passed on, so a message that triggers others stands ahead of them in the
    // list.
    seen.push_back(Seen{window, message, wparam});
    if (pass_on) return platform_window_default_proc(window, message, wparam, lparam);
    return 0;
}

class WindowEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QX_NEED_DISPLAY();
        // A registered class lasts beyond a single test, while SetUp runs for every test, so only
        // the first run registers it.
        if (!platform_window_class_registered("QxEventsTest")) {
            ASSERT_TRUE(platform_window_register_class("QxEventsTest", recording_proc));
        }
        seen.clear();
        pass_on = false;
        window_ = platform_window_create("QxEventsTest", "events", WS_CAPTION, 10, 20, 320, 200, 0);
        ASSERT_NE(window_, 0u);
        // Creating the window may leave messages of its own. Emptying the queue and then the list
        // lets each test count from zero.
        platform_window_flush_messages();
        seen.clear();
    }
    void TearDown() override {
        pass_on = false;
        // The handle is 0 when SetUp did not get as far as creating the window, or when a test
        // destroyed it and said so.
        if (window_) platform_window_destroy(window_);
        platform_window_flush_messages();
    }

    // Every message waiting for the window, taken in order.
    std::vector<PlatformMessage> take_all(WindowHandle filter) {
        std::vector<PlatformMessage> out;
        PlatformMessage m;
        while (platform_window_peek_message(&m, filter, true)) out.push_back(m);
        return out;
    }

    WindowHandle window_ = 0;
};

}  // namespace

TEST_F(WindowEventsTest, TheWindowExistsWithItsSizeAndTitle) {
    EXPECT_TRUE(platform_window_exists(window_));
    EXPECT_NE(platform_window_native(window_), nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(platform_window_get_client_size(window_, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_FALSE(platform_window_is_visible(window_));
    EXPECT_TRUE(platform_window_set_title(window_, "Gridmaven <pause>"));
    // Room for seven characters and the ending zero. The returned length leaves the zero out.
    char title[8];
    EXPECT_EQ(platform_window_get_title(window_, title, sizeof title), 7);  // cut, terminated
    EXPECT_STREQ(title, "Gridmav");
    // The result tells whether the window was visible before the call, so showing a hidden window
    // gives false although it worked, and hiding it gives true.
    EXPECT_FALSE(platform_window_show(window_, SW_SHOW));
    EXPECT_TRUE(platform_window_is_visible(window_));
    EXPECT_TRUE(platform_window_show(window_, SW_HIDE));
}

TEST_F(WindowEventsTest, CreationAndDestructionReachTheProcedure) {
    WindowHandle other = platform_window_create("QxEventsTest", "x", 0, 0, 0, 50, 50, 0);
    ASSERT_NE(other, 0u);
    ASSERT_FALSE(seen.empty());
    // WM_CREATE has arrived without any message being taken from the queue, so creation calls the
    // procedure directly.
    EXPECT_EQ(seen.back().message, WM_CREATE);
    // Left waiting on purpose: the destruction below must drop it, which take_all confirms.
    EXPECT_TRUE(platform_window_post_message(other, WM_USER, 1, 2));
    EXPECT_TRUE(platform_window_destroy(other));
    EXPECT_EQ(seen.back().message, WM_DESTROY);
    // A destroyed handle is simply no window: nothing touches it, its messages are gone.
    EXPECT_FALSE(platform_window_exists(other));
    EXPECT_FALSE(platform_window_set_title(other, "x"));
    EXPECT_FALSE(platform_window_show(other, SW_SHOW));
    EXPECT_FALSE(platform_window_post_message(other, WM_USER, 0, 0));
    EXPECT_EQ(platform_window_send_message(other, WM_USER, 0, 0), 0);
    EXPECT_TRUE(take_all(other).empty());
    EXPECT_FALSE(platform_window_destroy(other));
}

TEST_F(WindowEventsTest, FocusEventsBecomeActivationMessages) {
    ASSERT_TRUE(platform_event_push_focus(window_, false));
    ASSERT_TRUE(platform_event_push_focus(window_, true));
    std::vector<PlatformMessage> got = take_all(window_);
    // Only the activation messages are compared, so others that come with a focus change do not
    // upset the test.
    std::vector<std::pair<uint32_t, uintptr_t>> activation;
    for (const PlatformMessage& m : got) {
        EXPECT_EQ(m.window, window_);
        if (m.message == WM_ACTIVATE || m.message == WM_ACTIVATEAPP) {
            activation.push_back({m.message, m.wparam});
        }
    }
    // Losing focus tells the window first and then the application. Gaining it goes the other way
    // round.
    const std::vector<std::pair<uint32_t, uintptr_t>> want = {
        {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, 0}, {WM_ACTIVATEAPP, 1},
        {WM_ACTIVATE, WA_ACTIVE}};
    EXPECT_EQ(activation, want);
}

TEST_F(WindowEventsTest, CloseAndQuitBothBecomeCloseMessages) {
    ASSERT_TRUE(platform_event_push_close(window_));
    // The quit event names no window, yet it must arrive as a WM_CLOSE addressed to this one.
    ASSERT_TRUE(platform_event_push_quit());
    int closes = 0;
    for (const PlatformMessage& m : take_all(window_)) closes += m.message == WM_CLOSE;
    EXPECT_EQ(closes, 2);
}

TEST_F(WindowEventsTest, EnterTabAndBackspaceGiveTheirCharactersThroughTranslation) {
    struct Case {
        uint32_t vk;
        uintptr_t ch;
    };
    for (const Case& c : {Case{VK_RETURN, 13}, Case{VK_TAB, 9}, Case{VK_BACK, 8}, Case{VK_ESCAPE, 27}}) {
        ASSERT_TRUE(platform_event_push_key(window_, c.vk, true, false));
        PlatformMessage m;
        ASSERT_TRUE(platform_window_peek_message(&m, window_, true));
        EXPECT_EQ(m.message, WM_KEYDOWN);
        EXPECT_EQ(m.wparam, c.vk);
        // Translation returns true when it has queued a WM_CHAR, which the next peek takes. The
        // key message itself carries no character.
        EXPECT_TRUE(platform_window_translate_message(m));
        ASSERT_TRUE(platform_window_peek_message(&m, window_, true));
        EXPECT_EQ(m.message, WM_CHAR);
        EXPECT_EQ(m.wparam, c.ch);
    }
    // A letter key gives no character of its own: typed text does.
    ASSERT_TRUE(platform_event_push_key(window_, 'A', true, false));
    PlatformMessage m;
    ASSERT_TRUE(platform_window_peek_message(&m, window_, true));
    EXPECT_EQ(m.wparam, uintptr_t('A'));
    // No character is queued for a letter, so the peek after this must find nothing. Otherwise
    // typing one letter would give it twice.
    EXPECT_FALSE(platform_window_translate_message(m));
    EXPECT_FALSE(platform_window_peek_message(&m, window_, true));
}

TEST_F(WindowEventsTest, AltMakesSystemKeysAndReleasesAreKeyUps) {
    // The last two arguments are whether the key goes down and whether Alt is held. Alt alone
    // decides between the system and the plain message.
    ASSERT_TRUE(platform_event_push_key(window_, VK_F4, true, true));
    ASSERT_TRUE(platform_event_push_key(window_, VK_F4, false, true));
    ASSERT_TRUE(platform_event_push_key(window_, VK_LEFT, false, false));
    std::vector<PlatformMessage> got = take_all(window_);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[0].wparam, VK_F4);
    EXPECT_EQ(got[1].message, WM_SYSKEYUP);
    EXPECT_EQ(got[2].message, WM_KEYUP);
    EXPECT_EQ(got[2].wparam, VK_LEFT);
}

TEST_F(WindowEventsTest, TypedTextGivesOneCharacterPerCodeBelow256) {
    // The bytes C3 A9 are code 0xE9, which fits below 256. E2 82 AC is code 0x20AC, which does
    // not, and is left out without a replacement character.
    ASSERT_TRUE(platform_event_push_text(window_, "a\xC3\xA9\xE2\x82\xAC!"));  // a, e-acute, euro, !
    std::vector<uintptr_t> chars;
    for (const PlatformMessage& m : take_all(window_)) {
        if (m.message == WM_CHAR) chars.push_back(m.wparam);
    }
    const std::vector<uintptr_t> want = {'a', 0xE9, '!'};
    EXPECT_EQ(chars, want);
}

TEST_F(WindowEventsTest, FilterSeparatesWindowsAndThreadMessages) {
    WindowHandle other = platform_window_create("QxEventsTest", "other", 0, 0, 0, 40, 40, 0);
    ASSERT_NE(other, 0u);
    // Posted first, so it is the oldest entry and the filtered peeks have to step over it.
    platform_post_quit_message(3);
    ASSERT_TRUE(platform_window_post_message(other, WM_USER + 1, 0, 0));
    ASSERT_TRUE(platform_window_post_message(window_, WM_USER + 2, 0, 0));
    PlatformMessage m;
    ASSERT_TRUE(platform_window_peek_message(&m, window_, false));  // look without taking
    EXPECT_EQ(m.message, WM_USER + 2);
    ASSERT_TRUE(platform_window_peek_message(&m, window_, true));
    EXPECT_EQ(m.message, WM_USER + 2);
    EXPECT_FALSE(platform_window_peek_message(&m, window_, true));  // never the quit message
    // A filter of 0 takes messages for any window and for none, oldest first. That gives the quit
    // message with its exit code 3, then the other window's message.
    ASSERT_TRUE(platform_window_peek_message(&m, 0, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.window, 0u);
    EXPECT_EQ(m.wparam, 3u);
    ASSERT_TRUE(platform_window_peek_message(&m, 0, true));
    EXPECT_EQ(m.window, other);
    platform_window_destroy(other);
}

TEST_F(WindowEventsTest, DispatchAndDefaultHandling) {
    pass_on = true;
    PlatformMessage m{window_, WM_USER + 5, 7, 0};
    // Dispatching a message built by hand calls the procedure at once. The queue plays no part.
    platform_window_dispatch_message(m);
    EXPECT_EQ(seen.back().message, WM_USER + 5);
    EXPECT_EQ(seen.back().wparam, 7u);
    EXPECT_EQ(platform_window_default_proc(window_, WM_ERASEBKGND, 0, 0), 1);
    // SC_CLOSE sends WM_CLOSE, which by default destroys the window.
    seen.clear();
    // The low four bits of a system command are not part of its number, so SC_CLOSE with 0x3 added
    // must still count as a close.
    platform_window_send_message(window_, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
    std::vector<uint32_t> order;
    for (const Seen& s : seen) order.push_back(s.message);
    // Each message is sent from within the default handling of the one before, and the outer one
    // is recorded first.
    const std::vector<uint32_t> want = {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(platform_window_exists(window_));
    // The default handling has destroyed the window already, so TearDown must not try again.
    window_ = 0;
}

TEST_F(WindowEventsTest, ResizeEventsCarryTheNewSize) {
    ASSERT_TRUE(platform_event_push_resize(window_, 800, 600));
    bool found = false;
    for (const PlatformMessage& m : take_all(window_)) {
        if (m.message != WM_SIZE) continue;
        found = true;
        // Width is in the low 16 bits and height in the next 16: 600 * 65536 + 800 = 39322400.
        EXPECT_EQ(m.lparam & 0xFFFF, 800);
        EXPECT_EQ((m.lparam >> 16) & 0xFFFF, 600);
    }
    EXPECT_TRUE(found);
}

TEST_F(WindowEventsTest, PositionStyleAndTopmost) {
    EXPECT_TRUE(platform_window_set_pos(window_, HWND_TOPMOST, 30, 40, 300, 150, SWP_SHOWWINDOW));
    EXPECT_TRUE(platform_window_is_visible(window_));
    EXPECT_EQ(platform_window_get_ex_style(window_) & WS_EX_TOPMOST, WS_EX_TOPMOST);
    int w = 0, h = 0;
    platform_window_get_client_size(window_, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 150);
    // The two flags make the call ignore the zeros, so only the topmost state changes and the
    // window keeps its place and size.
    EXPECT_TRUE(platform_window_set_pos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(platform_window_get_ex_style(window_) & WS_EX_TOPMOST, 0u);
    EXPECT_TRUE(platform_window_set_style(window_, WS_POPUP));
    // Masking with both bits shows that the new style replaces WS_CAPTION from the creation
    // instead of being added to it.
    EXPECT_EQ(platform_window_get_style(window_) & (WS_POPUP | WS_CAPTION), WS_POPUP);
}

TEST_F(WindowEventsTest, AQueueNobodyEmptiesStopsGrowing) {
    int posted = 0;
    // Window 0 makes these thread messages. The loop offers 50 more than the queue takes, and the
    // surplus posts return false.
    for (int i = 0; i < 10050; ++i) posted += platform_window_post_message(0, WM_USER, uintptr_t(i), 0) ? 1 : 0;
    // The exact count holds only because SetUp left the queue empty.
    EXPECT_EQ(posted, 10000);
    platform_window_flush_messages();
    // Once emptied, the queue takes messages again, so the limit is on what is waiting and not on
    // the total ever posted.
    EXPECT_TRUE(platform_window_post_message(0, WM_USER, 0, 0));
}
