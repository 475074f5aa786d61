#include "tests/support/xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string missing;  // why there is no connection with XTest

// One connection for the whole test program; the server drops it at exit.
Display* xtest_display() {
    static Display* display = [] {
        const std::string name = XDisplayName(nullptr);
        errno = 0;
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            missing = "cannot open the display \"" + name + "\"";
            if (errno != 0) missing += std::string(": ") + std::strerror(errno);
            return d;
        }
        int event_base, error_base, major, minor;
        if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
            missing = "no XTest on the display \"" + name + "\"";
            XCloseDisplay(d);
            d = nullptr;
        }
        return d;
    }();
    return display;
}

// Two round trips: the first one's reply may leave the server before the events the request made
// for other clients do, which are all written out by the time the server reads the second.
void hand_on(Display* d) {
    XSync(d, False);
    XSync(d, False);
}

}  // namespace

bool xtest_pointer_available() { return xtest_display() != nullptr; }

const char* xtest_pointer_missing() {
    xtest_display();
    return missing.c_str();
}

bool xtest_pointer_move(int x, int y) {
    Display* d = xtest_display();
    if (!d) return false;
    XTestFakeMotionEvent(d, -1, x, y, 0);
    hand_on(d);
    return true;
}

bool xtest_pointer_warp(int x, int y) {
    Display* d = xtest_display();
    if (!d) return false;
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    hand_on(d);
    return true;
}
