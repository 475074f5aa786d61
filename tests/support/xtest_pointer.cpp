#include "tests/support/xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// One connection for the whole test program; the server drops it at exit.
Display* xtest_display() {
    static Display* display = [] {
        Display* d = XOpenDisplay(nullptr);
        int event_base, error_base, major, minor;
        if (d && !XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
            XCloseDisplay(d);
            d = nullptr;
        }
        return d;
    }();
    return display;
}

}  // namespace

bool xtest_pointer_available() { return xtest_display() != nullptr; }

bool xtest_pointer_move(int x, int y) {
    Display* d = xtest_display();
    if (!d) return false;
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XSync(d, False);
    return true;
}

bool xtest_pointer_warp(int x, int y) {
    Display* d = xtest_display();
    if (!d) return false;
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    return true;
}
