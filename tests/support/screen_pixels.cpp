#include "tests/support/screen_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// One connection for the whole test program; the server drops it at exit.
Display* screen_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

std::vector<uint32_t> screen_pixels_read(int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    Display* d = screen_display();
    if (!d || w <= 0 || h <= 0) return pixels;
    // Whatever our own connection sent before, the server has drawn by now.
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes,
                              ZPixmap);
    if (!image) return pixels;
    pixels.reserve(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            pixels.push_back(uint32_t(XGetPixel(image, column, row)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}
