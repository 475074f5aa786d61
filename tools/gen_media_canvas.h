// Drawing for the media generator: a float RGBA canvas with antialiased shapes, value noise and
// the generator's own 5 x 7 bitmap font. Header only: every tools/*.cpp is a program of its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gen {

// Channels are floats with 1.0 as full strength, and r, g and b are not multiplied by a.
// Canvas::blend relies on that when it weights colours by alpha. Nothing here enforces 0..1;
// values are clamped where they are used.
struct Colour {
    float r, g, b, a;
};

// Takes colour channels as 0..255 but alpha already as 0..1, so rgb(255, 51, 0, 0.5f) gives 1.0,
// 0.2, 0.0 and 0.5. Nothing is clamped here.
inline Colour rgb(int r, int g, int b, float a = 1.0f) {
    return Colour{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Linear blend from p at t = 0 to q at t = 1, alpha included. Clamping t means a position outside
// the range returns the nearer end instead of extrapolating.
inline Colour mix(Colour p, Colour q, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Colour{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                  p.a + (q.a - p.a) * t};
}

// A factor below 1 darkens and one above 1 lightens. Each channel clamps separately, so strong
// lightening can shift the hue: 0.8, 0.4, 0.2 doubled becomes 1.0, 0.8, 0.4. Alpha is kept.
inline Colour shade(Colour c, float factor) {
    return Colour{std::clamp(c.r * factor, 0.0f, 1.0f), std::clamp(c.g * factor, 0.0f, 1.0f),
                  std::clamp(c.b * factor, 0.0f, 1.0f), c.a};
}

// Pixels are stored row by row from the top and start as transparent black. Writes through set and
// blend drop coordinates outside the canvas, so drawing code may run over the edges; at makes no
// such check.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), pixels_(size_t(width) * height, Colour{0, 0, 0, 0}) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // The caller must pass a position for which inside is true, because the index is used
    // unchecked. Widening y to size_t first keeps the product from overflowing int on a large
    // canvas.
    Colour at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    // Replaces the pixel, alpha included, with no mixing; use blend to lay a colour over what is
    // there.
    void set(int x, int y, Colour c) {
        if (inside(x, y)) pixels_[size_t(y) * width_ + x] = c;
    }

    // Source-over with the colour's alpha scaled by coverage; a transparent pixel takes the
    // colour itself, so strips keep clean edges.
    void blend(int x, int y, Colour c, float coverage = 1.0f) {
        if (!inside(x, y)) return;
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        // Leaving here also protects the divisions below: with a above 0, out is above 0 too.
        if (a <= 0.0f) return;
        Colour& d = pixels_[size_t(y) * width_ + x];
        const float out = a + d.a * (1.0f - a);
        // The share of the old pixel that still shows. Half coverage of an opaque colour over a
        // pixel of alpha 0.5 gives a = 0.5, keep = 0.25 and out = 0.75, so the new colour weighs
        // two thirds and the old one third. Dividing by out returns the channels to unmultiplied
        // form.
        const float keep = d.a * (1.0f - a);
        d.r = (c.r * a + d.r * keep) / out;
        d.g = (c.g * a + d.g * keep) / out;
        d.b = (c.b * a + d.b * keep) / out;
        d.a = out;
    }

    void fill(Colour c) { std::fill(pixels_.begin(), pixels_.end(), c); }

    // 8-bit R, G, B, A rows from the top.
    std::vector<uint8_t> rgba() const {
        std::vector<uint8_t> out(pixels_.size() * 4);
        for (size_t i = 0; i < pixels_.size(); ++i) {
            const Colour& c = pixels_[i];
            out[i * 4 + 0] = byte_of(c.r);
            out[i * 4 + 1] = byte_of(c.g);
            out[i * 4 + 2] = byte_of(c.b);
            out[i * 4 + 3] = byte_of(c.a);
        }
        return out;
    }
    // 8-bit blue, green, red, unused: what the JPEG writer takes.
    std::vector<uint8_t> bgrx() const {
        std::vector<uint8_t> out(pixels_.size() * 4);
        for (size_t i = 0; i < pixels_.size(); ++i) {
            const Colour& c = pixels_[i];
            out[i * 4 + 0] = byte_of(c.b);
            out[i * 4 + 1] = byte_of(c.g);
            out[i * 4 + 2] = byte_of(c.r);
            // Alpha is dropped, not composited: a half-transparent pixel comes out at its full
            // stored colour and an untouched one as black. Paint an opaque background first if
            // transparency should show against something.
            out[i * 4 + 3] = 255;
        }
        return out;
    }

private:
    // Clamps before scaling so the result fits a byte, then rounds to nearest instead of
    // truncating: 0.5 becomes 127.5 and is stored as 128.
    static uint8_t byte_of(float v) {
        return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }

    int width_, height_;
    std::vector<Colour> pixels_;
};

// Fills the pixels of the box whose 4 x 4 sample points fall inside the shape, each with the
// share of its samples that did.
template <class Inside>
void fill_shape(Canvas& canvas, float x0, float y0, float x1, float y1, Colour c, Inside inside) {
    // Clipping the box to the canvas first means parts of a shape outside it cost no sampling. The
    // box must enclose the shape, since anything beyond it is not tested.
    const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    const int ix1 = std::min(canvas.width() - 1, int(std::ceil(x1)));
    const int iy1 = std::min(canvas.height() - 1, int(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
        for (int x = ix0; x <= ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Pixel x spans x to x + 1, and its samples sit at offsets 0.125, 0.375, 0.625
                    // and 0.875 on each axis. The predicate therefore receives canvas coordinates,
                    // not pixel indices.
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
                }
            }
            // Each pixel is blended once per shape with its total share, so 4 hits out of 16 give
            // a coverage of 0.25.
            if (hits) canvas.blend(x, y, c, hits / 16.0f);
        }
    }
}

// The left and top edges are inclusive and the right and bottom exclusive, so rectangles sharing
// an edge do not both claim a sample on it. With x = 2 and w = 1.5, column 2 is fully covered and
// column 3 half covered.
inline void fill_rect(Canvas& canvas, float x, float y, float w, float h, Colour c) {
    fill_shape(canvas, x, y, x + w, y + h, c,
               [=](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; });
}

// Scales the offset from the centre by each radius, which turns the test into one against the unit
// circle. Both radii should be positive, as they are divisors.
inline void fill_ellipse(Canvas& canvas, float cx, float cy, float rx, float ry, Colour c) {
    fill_shape(canvas, cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float px, float py) {
        const float dx = (px - cx) / rx, dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}

inline void fill_circle(Canvas& canvas, float cx, float cy, float r, Colour c) {
    fill_ellipse(canvas, cx, cy, r, r, c);
}

inline void fill_round_rect(Canvas& canvas, float x, float y, float w, float h, float radius,
                            Colour c) {
    fill_shape(canvas, x, y, x + w, y + h, c, [=](float px, float py) {
        if (px < x || py < y || px >= x + w || py >= y + h) return false;
        // How far the sample lies past the straight middle part, or 0 within it. Only in a corner
        // are both qx and qy above 0, so only there does the circle test cut anything. For a 20 x
        // 20 box at the origin with radius 4, the sample (1, 1) gives 3 and 3, and 18 > 16 leaves
        // it out. The radius is not clamped; keep it within half the shorter side.
        const float qx = std::max({x + radius - px, px - (x + w - radius), 0.0f});
        const float qy = std::max({y + radius - py, py - (y + h - radius), 0.0f});
        return qx * qx + qy * qy <= radius * radius;
    });
}

inline float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float len2 = vx * vx + vy * vy;
    // Position along the segment of the point nearest to p. A segment of zero length would divide
    // by zero, so it uses t = 0 and the result is the distance to a, which lets draw_line draw a
    // dot when both ends coincide.
    float t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
    // Holding t between the ends is what gives lines their round caps. From (0, 0) to (10, 0), the
    // point (13, 4) gives t = 1.3, clamped to 1, and a distance of 5 from the end.
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// A line of the given thickness with round ends.
inline void draw_line(Canvas& canvas, float ax, float ay, float bx, float by, float thickness,
                      Colour c) {
    // The box passed on is widened by this radius on every side, otherwise the caps and the outer
    // half of the stroke would be cut off.
    const float r = thickness / 2.0f;
    fill_shape(canvas, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r,
               std::max(ay, by) + r, c,
               [=](float px, float py) { return segment_distance(px, py, ax, ay, bx, by) <= r; });
}

struct Point {
    float x, y;
};

inline void fill_polygon(Canvas& canvas, const std::vector<Point>& points, Colour c) {
    // Fewer than three points enclose no area, and the check also guards the read of points[0]
    // below.
    if (points.size() < 3) return;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    fill_shape(canvas, x0, y0, x1, y1, c, [&](float px, float py) {
        bool in = false;
        // Starting j at the last point adds the closing edge, so callers need not repeat the first
        // point at the end.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // Counts edges crossed by a ray going right from the sample; an odd count means
            // inside, so self-overlapping areas can become holes. Comparing both ends with the
            // same strict test counts a shared vertex consistently, and skips horizontal edges,
            // which keeps the division away from zero. The edge (4, 0) to (8, 8) at py = 2 is met
            // at x = 5, so a sample at px = 3 toggles.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) {
                in = !in;
            }
        }
        return in;
    });
}

// Rows y0..y1 blended from top to bottom colour.
inline void fill_gradient(Canvas& canvas, int y0, int y1, Colour top, Colour bottom) {
    for (int y = std::max(0, y0); y <= std::min(canvas.height() - 1, y1); ++y) {
        // Measured from the unclipped y0, so a gradient starting above the canvas keeps its slope:
        // with rows -10 to 10, row 0 is already at 0.5. A single row takes the top colour.
        const float t = y1 > y0 ? float(y - y0) / float(y1 - y0) : 0.0f;
        const Colour c = mix(top, bottom, t);
        for (int x = 0; x < canvas.width(); ++x) canvas.blend(x, y, c);
    }
}

// Smooth value noise in 0..1 on a lattice of unit cells, and its octave sum.
inline float lattice(int x, int y, uint32_t seed) {
    // Hashes the lattice point, so the same position and seed give the same value in each run. The
    // unsigned casts make negative coordinates and overflow wrap in a defined way.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // A float holds 24-bit integers exactly, so the low 24 bits map onto 0..1 with both ends
    // reachable.
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

inline float value_noise(float x, float y, uint32_t seed) {
    // Floor, not truncation, keeps the fraction in range for negative input: -0.25 falls in cell
    // -1 with a fraction of 0.75.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    // Smoothstep easing has zero slope at 0 and 1, so neighbouring cells meet without visible
    // creases. A fraction of 0.25 becomes about 0.156.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    // Interpolates along the upper edge from a to b and the lower edge from c to d, then between
    // those two results by sy.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

inline float fractal_noise(float x, float y, uint32_t seed, int octaves = 4) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed so that the layers do not repeat the same lattice values
        // at different scales.
        sum += value_noise(x, y, seed + uint32_t(i) * 101u) * amplitude;
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights brings the result back to 0..1; four octaves total 0.9375.
    // This needs octaves to be at least 1, or total stays 0.
    return sum / total;
}

// Adds a little grain so that the photographs are not flat colour.
inline void add_grain(Canvas& canvas, float strength, uint32_t seed) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Centring the noise on 0 limits the shift to half of strength either way, so 0.1
            // moves a channel by at most 0.05. The coarsest cells are 6 pixels wide, then 3, then
            // 1.5. One value serves all three channels, so the grain varies brightness rather than
            // tint.
            const float n = (fractal_noise(x / 6.0f, y / 6.0f, seed, 3) - 0.5f) * strength;
            Colour c = canvas.at(x, y);
            c.r = std::clamp(c.r + n, 0.0f, 1.0f);
            c.g = std::clamp(c.g + n, 0.0f, 1.0f);
            c.b = std::clamp(c.b + n, 0.0f, 1.0f);
            canvas.set(x, y, c);
        }
    }
}

// The generator's font: characters 32..127, 7 rows of 5 pixels, bit 4 the left column.
constexpr uint8_t glyph_rows[96][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x06, 0x06, 0x00, 0x06, 0x06, 0x00}, {0x00, 0x06, 0x06, 0x00, 0x06, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
};

// Anything outside the table or the 5 x 7 cell reads as blank, so callers need not check. For 'L',
// row 0 is 0x10: column 0 shifts by 4 and is set, column 1 shifts by 3 and is clear.
inline bool glyph_bit(int ch, int col, int row) {
    if (ch < 32 || ch > 127 || col < 0 || col > 4 || row < 0 || row > 6) return false;
    return (glyph_rows[ch - 32][row] >> (4 - col)) & 1;
}

// One character with its top-left glyph pixel at (x, y), each font pixel scale x scale, with an
// outline one screen pixel wide around the ink (diagonals included) when outline.a > 0.
inline void draw_glyph(Canvas& canvas, int ch, int x, int y, int scale, Colour fill,
                       Colour outline) {
    const int w = 5 * scale, h = 7 * scale;
    auto ink = [&](int px, int py) {
        // Must come before the division: -1 / scale truncates to 0 for scales above 1, which would
        // repeat the first column or row in the margin.
        if (px < 0 || py < 0 || px >= w || py >= h) return false;
        return glyph_bit(ch, px / scale, py / scale);
    };
    // Runs one pixel beyond the glyph on all sides to leave room for the outline. At scale 2 the
    // ink area is 10 x 14 and px goes from -1 to 10.
    for (int py = -1; py <= h; ++py) {
        for (int px = -1; px <= w; ++px) {
            if (ink(px, py)) {
                // Ink overwrites the canvas, so a translucent fill replaces the pixel and its
                // alpha instead of tinting it. The outline below is blended.
                canvas.set(x + px, y + py, fill);
                continue;
            }
            if (outline.a <= 0) continue;
            bool edge = false;
            // Looks for ink among the surrounding pixels and stops at the first hit.
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) edge = ink(px + dx, py + dy);
            }
            if (edge) canvas.blend(x + px, y + py, outline);
        }
    }
}

inline void draw_text(Canvas& canvas, const char* text, int x, int y, int scale, Colour fill,
                      Colour outline) {
    // Advances by five glyph columns plus one blank. Even at scale 1 that gap holds the outline,
    // so it does not cover the previous character's ink. There is no line breaking: a newline
    // takes up one blank cell.
    for (; *text; ++text, x += 6 * scale) {
        // The cast keeps bytes above 127 from turning negative where char is signed. They draw as
        // blanks, one cell per byte.
        draw_glyph(canvas, static_cast<unsigned char>(*text), x, y, scale, fill, outline);
    }
}

inline int text_width(const char* text, int scale) {
    int n = 0;
    while (text[n]) ++n;
    // Leaves out the gap after the last character, so three characters at scale 2 measure 36 - 2 =
    // 34 pixels. The outline is not counted, and empty text gives 0 rather than a negative width.
    return n > 0 ? n * 6 * scale - scale : 0;
}

}  // namespace gen
