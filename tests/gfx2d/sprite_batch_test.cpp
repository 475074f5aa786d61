// The sprite batch on a real context: whole scenes that mix textures, blend modes, colour keys,
// filters, orientations, targets, text and primitives come out byte for byte as the same scene
// drawn one blit at a time, with rectangles and plain polygons through the single draws they
// used to be; the batch's forms rasterise as the single quads and fans they replace; and every
// reader or changer of GL state draws what is pending first.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "globals/engine_globals.h"
#include "gfx2d/background.h"
#include "gfx2d/commands_draw.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/commands_text.h"
#include "gfx2d/font.h"
#include "gfx2d/gl_state_cache.h"
#include "gfx2d/image_writers.h"
#include "gfx2d/picture_save.h"
#include "gfx2d/polygon_batch.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/sprite_blits.h"
#include "gfx2d/viewport.h"
#include "tests/gfx2d/gl_draw_fixture.h"

namespace {

constexpr int32_t GRADIENT = 1;   // 32 x 32, colours and alpha vary over the image
constexpr int32_t ODD = 2;        // 21 x 13, so texture padding and odd centres take part
constexpr int32_t ANIMATION = 3;  // 96 x 64 in 32 x 32 frames
constexpr int32_t KEYED_GREEN = 4;
constexpr int32_t KEYED_DEFAULT = 5;
constexpr int32_t TARGET_SPRITE = 6;
constexpr int32_t TARGET = 2;

uint32_t gradient(int x, int y) {
    return image_test::rgba(uint32_t(x * 8), uint32_t(y * 8), uint32_t(255 - x * 5),
                            uint32_t(std::min(255, 64 + (x + y) * 4)));
}

// A small pseudo-random sequence, the same on every run.
struct Sequence {
    uint32_t state;
    int32_t next(int32_t below) {
        state = state * 1664525u + 1013904223u;
        return int32_t((state >> 8) % uint32_t(below));
    }
};

struct Picture {
    std::vector<uint8_t> window;
    std::vector<uint8_t> target;
    float current_colour[4];
};

// A rectangle as it was drawn alone: the primitive colour, texturing off, the shared fan, white
// at the global alpha afterwards.
void single_fill(OpenGLVeviveve* r, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
    sprite_batch_flush();
    int64_t x0 = x, y0 = y, ww = w, hh = h;
    if (ww < 0) x0 += ww + 1, ww = -ww;
    if (hh < 0) y0 += hh + 1, hh = -hh;
    const float k = 0.003921569f, left = float(x0), top = float(y0);
    const float right = float(x0 + ww), bottom = float(y0 + hh);
    gl_colour_set(float(colour & 0xFF) * k, float((colour >> 8) & 0xFF) * k,
                  float((colour >> 16) & 0xFF) * k, colour == r->colour_key ? 0.0f : r->global_alpha);
    renderer_bind_sprite_texture(r, -1, -1, 0, nullptr);
    const QuadVertex q[4] = {
        {left, bottom, 0, 0}, {right, bottom, 0, 0}, {right, top, 0, 0}, {left, top, 0, 0}};
    renderer_draw_quad(q);
    gl_colour_set(1.0f, 1.0f, 1.0f, r->global_alpha);
}

// A plain textured polygon fan as it was drawn alone: its own binding, the filter, one fan from
// the polygon buffer's arrays.
void single_polygon_draw(OpenGLVeviveve* r) {
    sprite_batch_flush();
    const PolygonVertex* d = polygon_batch.vertices.data;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &d[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &d[0].u);
    renderer_apply_texture_filter(r);
    glDrawArrays(GL_TRIANGLE_FAN, 0, polygon_batch.vertices.count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

class SpriteBatchTest : public GlDrawTest {
protected:
    void SetUp() override {
        GlDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine_renderer = renderer_;
        font_install_builtin(renderer_, 0);
        current_font = 0;
        make_sprite(GRADIENT, 32, 32, gradient);
        make_sprite(ODD, 21, 13, [](int x, int y) { return gradient(x + 5, y * 2); });
        make_sprite(ANIMATION, 96, 64, [](int x, int y) {
            return image_test::rgba(uint32_t(x * 2), uint32_t(y * 3), uint32_t((x / 32) * 80),
                                    255);
        });
        sprite_set_frame_size(renderer_, ANIMATION, 32, 32);
        // Two files whose keyed pixels differ: green in one, the default key in the other.
        write_keyed("green.bmp", 0xFF00FF00u);
        ASSERT_EQ(sprite_load_file(renderer_, KEYED_GREEN, "green.bmp", 0x00FF00, 0), 1);
        write_keyed("default.bmp", 0xFFFF0080u);
        ASSERT_EQ(sprite_load_file(renderer_, KEYED_DEFAULT, "default.bmp", DEFAULT_COLOUR_KEY, 0),
                  1);
        have_target_ = screen_target_create(renderer_, TARGET, TARGET_SPRITE, 64, 48) == 1;
    }
    void TearDown() override {
        if (renderer_) screen_target_end(renderer_);
        engine_renderer = nullptr;
        GlDrawTest::TearDown();
    }

    // A 16 x 16 BMP with a diagonal band in `keyed` (opaque, so the writer keeps its colour).
    void write_keyed(const char* name, uint32_t keyed) {
        RgbaImage image = image_test::make_image(16, 16, [keyed](int x, int y) {
            return std::abs(x - y) < 3 ? keyed : image_test::rgba(uint32_t(x * 16), 40, 200, 255);
        });
        ASSERT_EQ(image_write_file(name, &image), 1);
    }

    // Runs the scene from a cleared, freshly reset window, flushing after every step when
    // `one_at_a_time`; returns the window and the target sprite's pixels.
    Picture draw(const std::vector<std::function<void()>>& scene, bool one_at_a_time) {
        renderer_->orientation = 0;
        renderer_reset_2d_state(renderer_);
        renderer_set_clear_colour(renderer_, 0x302010);
        if (have_target_) {
            screen_target_use(renderer_, TARGET);
            renderer_fill_rect(renderer_, 0, 0, 64, 48, 0x102030);
            screen_target_end(renderer_);
        }
        most_pending_ = 0;
        single_draws_ = one_at_a_time;
        for (const auto& step : scene) {
            step();
            most_pending_ = std::max(most_pending_, sprite_batch_pending());
            if (one_at_a_time) sprite_batch_flush();
        }
        screen_target_end(renderer_);
        renderer_->orientation = 0;
        renderer_set_viewport(renderer_, 0, 0, 0, 0);
        Picture p;
        p.window.resize(size_t(renderer_->width) * renderer_->height * 4);
        gl_read_pixels_rgba(0, 0, renderer_->width, renderer_->height, p.window.data());
        RgbaImage target;
        if (have_target_ && sprite_read_pixels(renderer_, TARGET_SPRITE, &target)) {
            p.target.assign(target.pixels, target.pixels + size_t(target.width) * target.height * 4);
        }
        glGetFloatv(GL_CURRENT_COLOR, p.current_colour);
        return p;
    }

    // A rectangle step: batched, or alone as it used to be drawn when drawing one at a time.
    std::function<void()> fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
        return [=] {
            if (single_draws_) {
                single_fill(renderer_, x, y, w, h, colour);
            } else {
                cmd_rect_fill(x, y, w, h, colour);
            }
        };
    }
    // A four-corner polygon fan over (x, y) .. (x + w, y + h) showing the sprite's pixels
    // (u0, v0) .. (u1, v1) in `colour`; drawn alone when drawing one at a time, where it is plain.
    std::function<void()> polygon(int32_t sprite, float x, float y, float w, float h, float u0,
                                  float v0, float u1, float v1, int32_t colour) {
        return [=] {
            if (single_draws_) sprite_batch_flush();
            cmd_polygon_begin(sprite, 0);
            cmd_polygon_vertex(x + w, y, u1, v0, colour);
            cmd_polygon_vertex(x, y, u0, v0, colour);
            cmd_polygon_vertex(x, y + h, u0, v1, colour);
            cmd_polygon_vertex(x + w, y + h, u1, v1, colour);
            const bool plain = bound_sprite >= 0 && !polygon_batch.vertex_colours_used &&
                               renderer_->global_alpha == 1.0f;
            if (single_draws_ && plain) {
                single_polygon_draw(renderer_);
            } else {
                cmd_polygon_end();
            }
        };
    }

    // The scene batched, then one blit at a time: equal to the byte, and batched for real.
    void expect_same_picture(const std::vector<std::function<void()>>& scene,
                             int32_t least_batched) {
        const Picture batched = draw(scene, false);
        const int32_t batched_most = most_pending_;
        const Picture single = draw(scene, true);
        EXPECT_GE(batched_most, least_batched);
        ASSERT_EQ(batched.window.size(), single.window.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < batched.window.size(); ++i) {
            if (batched.window[i] != single.window[i] && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % renderer_->width << ", "
                                 << first / 4 / renderer_->width;
        EXPECT_EQ(batched.target, single.target);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(batched.current_colour[i], single.current_colour[i]);
    }

    bool have_target_ = false;
    bool single_draws_ = false;
    int32_t most_pending_ = 0;
};

TEST_F(SpriteBatchTest, ScenesMatchTheSameScenesDrawnOneBlitAtATime) {
    using Scene = std::vector<std::function<void()>>;
    struct Case {
        const char* name;
        std::function<Scene(Sequence&)> make;
        int32_t least_batched;
    };
    // Many sprites of one texture at scattered places, overlapping: the benchmark's picture.
    auto scattered = [](Sequence& r) {
        Scene s;
        for (int i = 0; i < 300; ++i) {
            const int x = r.next(660) - 10, y = r.next(500) - 10;
            s.push_back([x, y] { cmd_sprite_draw(GRADIENT, x, y); });
        }
        return s;
    };
    // Every blit kind and texture interleaved, runs of equal ones between the changes.
    auto mixed_kinds = [](Sequence& r) {
        Scene s;
        for (int i = 0; i < 240; ++i) {
            const int x = r.next(600), y = r.next(440), kind = r.next(7), run = r.next(4);
            const int w = r.next(90) - 20, h = r.next(70) - 15, frame = r.next(7);
            const double angle = r.next(3600) / 10.0, zoom = 0.25 + r.next(300) / 100.0;
            const int32_t sprite = kind % 2 ? GRADIENT : ODD;
            for (int k = 0; k <= run; ++k) {
                const int dx = 7 * k;
                switch (kind) {
                    case 0: s.push_back([=] { cmd_sprite_draw(sprite, x + dx, y); }); break;
                    case 1: s.push_back([=] { cmd_sprite_draw_stretched(sprite, x + dx, y, w, h); }); break;
                    case 2: s.push_back([=] { cmd_anim_frame_draw(ANIMATION, frame, x + dx, y); }); break;
                    case 3:
                        s.push_back([=] { cmd_anim_frame_draw_rotated(ANIMATION, frame, x + dx, y, angle, zoom); });
                        break;
                    case 4:
                        s.push_back([=] { cmd_anim_frame_draw_stretched(ANIMATION, frame, x + dx, y, w, h); });
                        break;
                    case 5: s.push_back([=] { cmd_sprite_draw_rotozoom(sprite, x + dx, y, angle, zoom); }); break;
                    default:
                        s.push_back([=] { cmd_sprite_draw_zoomed(sprite, x + dx, y, zoom, 2.0 - zoom / 2); });
                        break;
                }
            }
        }
        return s;
    };
    // Blend modes, global alpha, alpha test and filtering switched between runs of sprites.
    auto render_states = [](Sequence& r) {
        Scene s;
        const double modes[] = {-1.0, -0.5, 0.0, 0.6, 1.0, -0.25};
        for (int i = 0; i < 120; ++i) {
            const int x = r.next(600), y = r.next(440), change = r.next(4), value = r.next(6);
            if (change == 0) s.push_back([=] { cmd_blend_mode_set(modes[value]); });
            if (change == 1) s.push_back([=] { cmd_smoothing_set(value % 2); });
            if (change == 2) s.push_back([=] { cmd_alpha_test_set(value < 3 ? value * 0.3 : 1.0); });
            s.push_back([=] { cmd_sprite_draw(GRADIENT, x, y); });
            s.push_back([=] { cmd_sprite_draw_stretched(GRADIENT, x + 5, y + 3, 40, 24); });
            s.push_back([=] { cmd_sprite_draw(GRADIENT, x + 11, y + 2); });
        }
        return s;
    };
    // Sprites loaded with different keys, the key changed between draws, fills in the key.
    auto colour_keys = [](Sequence& r) {
        Scene s;
        for (int i = 0; i < 120; ++i) {
            const int x = r.next(600), y = r.next(440), what = r.next(5);
            if (what == 0) s.push_back([=] { cmd_colour_key_set(i % 2 ? 0x00FF00 : DEFAULT_COLOUR_KEY); });
            if (what == 1) s.push_back([=] { cmd_rect_fill(x, y, 30, 20, engine_renderer->colour_key); });
            s.push_back([=] { cmd_sprite_draw(i % 3 ? KEYED_GREEN : KEYED_DEFAULT, x, y); });
            s.push_back([=] { cmd_sprite_draw(KEYED_GREEN, x + 9, y + 4); });
            s.push_back([=] { cmd_sprite_draw_stretched(KEYED_DEFAULT, x, y + 9, 33, 17); });
        }
        return s;
    };
    // The orientation and the viewport turned and moved between runs of sprites.
    auto orientations = [this](Sequence& r) {
        Scene s;
        for (int i = 0; i < 80; ++i) {
            const int x = r.next(400), y = r.next(400), o = r.next(4), vp = r.next(3);
            s.push_back([=] {
                renderer_->orientation = o;
                if (vp == 0) {
                    renderer_set_viewport(renderer_, 20, 30, 300, 200);
                } else {
                    renderer_set_viewport(renderer_, 0, 0, 0, 0);
                }
            });
            for (int k = 0; k < 4; ++k) s.push_back([=] { cmd_sprite_draw(ODD, x + 13 * k, y); });
            for (int k = 0; k < 4; ++k) {
                s.push_back([=] { cmd_anim_frame_draw_rotated(ANIMATION, k, x, y + 20 * k, 33.0 * k, 1.0); });
            }
        }
        return s;
    };
    // Drawing switched between the window and an off-screen target, with pixel reads between,
    // text, lines, polygons and the target's own sprite drawn on the window.
    auto targets_and_others = [this](Sequence& r) {
        Scene s;
        for (int i = 0; i < 60; ++i) {
            const int x = r.next(500), y = r.next(400), what = r.next(6);
            s.push_back([=] { cmd_sprite_draw(GRADIENT, x, y); });
            s.push_back([=] { cmd_sprite_draw(GRADIENT, x + 20, y + 10); });
            switch (what) {
                case 0:
                    s.push_back([=] { screen_target_use(renderer_, TARGET); });
                    s.push_back([=] { cmd_sprite_draw(ODD, x % 50, y % 40); });
                    s.push_back([=] { cmd_sprite_draw(ODD, x % 40, y % 30); });
                    s.push_back([=] { screen_target_end(renderer_); });
                    break;
                case 1: s.push_back([=] { cmd_text_print(RtString("Ab9"), x, y, 1); }); break;
                case 2: s.push_back([=] { cmd_line_draw(x, y, x + 60, y + 25, 0x00FFFF); }); break;
                case 3:
                    s.push_back([=] {
                        cmd_polygon_begin(GRADIENT, 0);
                        cmd_polygon_vertex(x, y, 0, 0, 0xFFFFFF);
                        cmd_polygon_vertex(x + 40, y, 32, 0, 0x80FF80);
                        cmd_polygon_vertex(x + 30, y + 30, 32, 32, 0xFFFFFF);
                        cmd_polygon_end();
                    });
                    break;
                case 4: s.push_back([=] { (void)cmd_pixel_read(x + 3, y + 3); }); break;
                default: s.push_back([=] { cmd_sprite_draw(TARGET_SPRITE, x, y); }); break;
            }
        }
        return s;
    };
    // The play screen's picture: a white page, rising polygons (some showing the texture twice
    // over), buttons on coloured squares, the board's runs of white cells with tinted and crossed
    // ones, crosses in translucent blending, text, unfiltered turned frames.
    auto play_screen = [this](Sequence& r) {
        Scene s;
        s.push_back(fill(0, 0, 640, 480, 0xFFFFFF));
        for (int i = 0; i < 11; ++i) {
            const float x = float(r.next(700) - 30), y = float(r.next(560) - 64);
            const float side = 64.0f / float(r.next(4) + 1), uv = r.next(3) ? 32.0f : 48.0f;
            s.push_back(polygon(GRADIENT, x, y, side, side, 0, 0, uv, uv, 0xFFFFFF));
        }
        s.push_back([] { cmd_anim_frame_draw(ANIMATION, 1, 10, 40); });
        s.push_back([] { cmd_anim_frame_draw(ANIMATION, 3, 10, 110); });
        for (int t = 1; t <= 6; ++t) {
            s.push_back(fill(560, 70 * t - 28, 56, 56, 0x102030 * t));
            s.push_back([t] { cmd_anim_frame_draw(ANIMATION, 0, 558, 70 * t - 30); });
        }
        const int f = 29 + r.next(20);
        s.push_back(fill(90, 30, f * 8 + 16, f * 6 + 16, 0x3080C0));
        s.push_back(fill(98, 38, f * 8 + 2, f * 6 + 2, 0));
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 8; ++col) {
                const float X = float(f * col), Y = float(f * row);
                const int what = r.next(6);
                s.push_back(fill(100 + f * col, 40 + f * row, f - 2, f - 2, 0xFFFFFF));
                if (what == 0) {
                    s.push_back(polygon(ODD, X + 100, Y + 40, float(f - 2), float(f - 2), X / 8,
                                        Y / 8, X / 8 + 12, Y / 8 + 9, 0xFFFFFF));
                } else if (what == 1) {
                    s.push_back(polygon(ODD, X + 100, Y + 40, float(f - 2), float(f - 2), 0, 0,
                                        21, 13, 0x40C0FF));
                    s.push_back([] { cmd_blend_mode_set(-0.75); });
                    s.push_back(polygon(GRADIENT, X + 100, Y + 40, float(f - 2), float(f - 2), 0,
                                        0, 32, 32, 0xFFFFFF));
                    s.push_back([] { cmd_blend_mode_set(-1); });
                }
            }
        }
        for (int i = 0; i < 12; ++i) {
            const int x = r.next(600), y = r.next(440);
            s.push_back([x, y] { cmd_text_print(RtString("12"), x, y, 1); });
        }
        s.push_back([] { cmd_sprite_draw(KEYED_GREEN, 566, 50); });
        for (int i = 0; i < 20; ++i) {
            const int x = r.next(620), y = r.next(470), frame = r.next(6);
            const double angle = r.next(360);
            s.push_back([] { cmd_smoothing_set(0); });
            s.push_back([=] { cmd_anim_frame_draw_rotated(ANIMATION, frame, x, y, angle, 1.0); });
        }
        return s;
    };
    // Rectangles of every sign and size, far off the window too, in runs of a few colours (the
    // key among them) between blend modes and shade models, with polygons of two sprites between
    // runs, filters switched mid-run, a blit between a polygon's start and end, a polygon ended
    // twice.
    auto fills_and_polygons = [this](Sequence& r) {
        Scene s;
        const int32_t colours[] = {0xFFFFFF, 0x000000, 0x3080C0, DEFAULT_COLOUR_KEY};
        const double modes[] = {-1.0, -0.5, 0.0, 0.6, -0.3};
        for (int i = 0; i < 160; ++i) {
            const int what = r.next(12), run = r.next(5);
            const int32_t colour = colours[r.next(4)];
            const double mode = modes[r.next(5)];
            const int32_t sprite = r.next(2) ? GRADIENT : ODD;
            for (int k = 0; k <= run; ++k) {
                const int32_t x = r.next(700) - 30, y = r.next(540) - 30;
                const int32_t w = r.next(120) - 40, h = r.next(90) - 30;
                const float fx = float(r.next(6400)) / 10.0f, fy = float(r.next(4800)) / 10.0f;
                const float side = float(r.next(80) - 10), uv = float(r.next(64));
                switch (what) {
                    case 0: s.push_back([=] { cmd_blend_mode_set(mode); }); break;
                    case 1: s.push_back([k] { cmd_smoothing_set(k % 2); }); break;
                    case 8:
                        // Rectangles drawn under smooth shading too, as 3D drawing leaves it.
                        s.push_back([k] {
                            sprite_batch_flush();
                            glShadeModel(k % 2 ? GL_SMOOTH : GL_FLAT);
                        });
                        s.push_back(fill(x, y, w, h, colour));
                        break;
                    case 2:
                        s.push_back(fill(x, y, w, h, colour));
                        s.push_back([=] { cmd_sprite_draw(sprite, x, y); });
                        break;
                    case 3: {
                        const int32_t big = k % 2 ? INT32_MAX : INT32_MIN;
                        s.push_back(fill(x, y, big, h, colour));
                        s.push_back(fill(big, y, w, h, colour));
                        s.push_back(fill(x, big, w, big, colour));
                        break;
                    }
                    case 4: s.push_back(polygon(sprite, fx, fy, side, side, 0, 0, uv, uv, 0xFFFFFF)); break;
                    case 5:
                        s.push_back(polygon(sprite, fx, fy, side, side / 2, uv, 0, 0, uv, 0x80FF80));
                        break;
                    case 6:
                        s.push_back([=] {
                            cmd_polygon_begin(sprite, 0);
                            cmd_sprite_draw_stretched(sprite, x, y, w, h);
                            for (int c = 0; c < 4; ++c) {
                                cmd_polygon_vertex(fx + side * (c == 0 || c == 3), fy + side * (c > 1),
                                                   uv * (c == 0 || c == 3), uv * (c > 1), 0xFFFFFF);
                            }
                            cmd_polygon_end();
                            cmd_polygon_end();
                        });
                        break;
                    case 7:
                        s.push_back([=] {
                            cmd_polygon_begin(k % 2 ? -1 : sprite, k % 3);
                            cmd_polygon_vertex(fx, fy, 0, 0, 0xFFFFFF);
                            cmd_polygon_vertex(fx + side, fy, uv, 0, 0xFFFFFF);
                            cmd_polygon_vertex(fx, fy + side, 0, uv, 0xFFFFFF);
                            cmd_polygon_end();
                        });
                        break;
                    default: s.push_back(fill(x, y, w, h, colour)); break;
                }
            }
        }
        return s;
    };
    const Case cases[] = {
        {"play screen", play_screen, 11},
        {"fills and polygons", fills_and_polygons, 3},
        {"scattered", scattered, 300},
        {"mixed kinds", mixed_kinds, 3},
        {"render states", render_states, 2},
        {"colour keys", colour_keys, 2},
        {"orientations", orientations, 2},
        {"targets and others", targets_and_others, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "targets and others" && !have_target_) continue;
        for (uint32_t seed : {1u, 77u}) {
            SCOPED_TRACE(seed);
            Sequence r{seed};
            expect_same_picture(c.make(r), c.least_batched);
        }
    }
}

// The batch's quads against immediate-mode quads with integer corners, and its fans against the
// shared fan draw, at scattered places with fractional corners, turned and mirrored.
TEST_F(SpriteBatchTest, FormsRasteriseAsTheSingleQuadsAndFans) {
    Sequence r{5};
    struct Blit {
        QuadVertex corners[4];
        SpriteBatchForm form;
    };
    std::vector<Blit> blits;
    for (int i = 0; i < 400; ++i) {
        Blit b;
        b.form = r.next(2) ? SpriteBatchForm::quads : SpriteBatchForm::fans;
        const float cx = float(r.next(640)), cy = float(r.next(480));
        const float hw = float(r.next(60) - 20), hh = float(r.next(50) - 15);
        const float angle = b.form == SpriteBatchForm::fans ? float(r.next(628)) / 100.0f : 0.0f;
        const float fraction = b.form == SpriteBatchForm::fans ? float(r.next(100)) / 100.0f : 0.0f;
        const float cs = std::cos(angle), sn = std::sin(angle);
        const float offsets[4][2] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
        const float uv[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
        for (int k = 0; k < 4; ++k) {
            const float dx = offsets[k][0], dy = offsets[k][1];
            b.corners[k] = QuadVertex{cx + fraction + dx * cs + dy * sn, cy - dx * sn + dy * cs,
                                      uv[k][0] * 0.9f + 0.05f, uv[k][1] * 0.8f};
        }
        blits.push_back(b);
    }
    auto picture = [] {
        std::vector<uint8_t> p(size_t(640) * 480 * 4);
        gl_read_pixels_rgba(0, 0, 640, 480, p.data());
        return p;
    };
    renderer_set_clear_colour(renderer_, 0);
    for (const Blit& b : blits) sprite_batch_add(renderer_, GRADIENT, b.form, b.corners);
    const std::vector<uint8_t> batched = picture();

    renderer_set_clear_colour(renderer_, 0);
    for (const Blit& b : blits) {
        renderer_bind_sprite_texture(renderer_, GRADIENT, -1, 0, nullptr);
        renderer_apply_texture_filter(renderer_);
        if (b.form == SpriteBatchForm::fans) {
            renderer_draw_quad(b.corners);
            continue;
        }
        glBegin(GL_QUADS);
        for (const QuadVertex& v : b.corners) {
            glTexCoord2f(v.u, v.v);
            glVertex2i(GLint(v.x), GLint(v.y));
        }
        glEnd();
    }
    EXPECT_TRUE(batched == picture());
}

// After blits are queued, each of these draws them before it reads or changes anything, so the
// queue is empty afterwards and the sprite is on the picture it reads or leaves behind.
TEST_F(SpriteBatchTest, EveryReaderAndChangerDrawsThePendingBlitsFirst) {
    struct Case {
        const char* name;
        std::function<void()> act;
        int32_t left_pending = 0;  // what the case itself queues
    };
    uint8_t pixel[4] = {0, 0, 0, 0};
    RgbaImage image;
    const Case cases[] = {
        {"window read", [&] { gl_read_pixels_rgba(0, 0, 1, 1, pixel); }},
        {"pixel read", [&] { (void)renderer_read_pixel(renderer_, 0, 0); }},
        {"blend mode", [] { cmd_blend_mode_set(0.5); }},
        {"alpha test", [] { cmd_alpha_test_set(0.5); }},
        {"viewport", [this] { renderer_set_viewport(renderer_, 10, 10, 100, 100); }},
        {"colour", [] { gl_colour_set(1.0f, 0.0f, 0.0f, 1.0f); }},
        {"capability", [] { gl_state_enable(GL_CAP_DEPTH_TEST); }},
        {"texture binding", [this] { renderer_bind_sprite_texture(renderer_, -1, -1, 0, nullptr); }},
        {"rotated sprite", [] { cmd_sprite_draw_rotated(ODD, 300, 300, 10.0); }},
        {"rectangle", [] { cmd_rect_fill(300, 300, 4, 4, 0xFF); }, 1},
        {"text", [] { cmd_text_print(RtString("x"), 300, 300, 0); }},
        {"polygon", [] { cmd_polygon_begin(-1, 0); cmd_polygon_end(); }},
        {"sprite upload", [this] { make_solid(9, 4, 4, OPAQUE_RED); }},
        {"sprite delete", [this] { sprite_delete(renderer_, 9); }},
        {"sprite read", [&] { (void)sprite_read_pixels(renderer_, ODD, &image); }},
        {"screen grab", [this] { sprite_from_screen_rect(renderer_, 10, 0, 0, 8, 8); }},
        {"background grab", [this] { background_grab_screen(renderer_, 3); }},
        {"frame clear", [this] { renderer_clear_frame(renderer_); }},
        {"clear colour", [this] { renderer_set_clear_colour(renderer_, -1); }},
        {"target", [this] { screen_target_use(renderer_, TARGET); }},
        {"2D reset", [this] { renderer_reset_2d_state(renderer_); }},
        {"context check", [this] { (void)renderer_gl_ready(renderer_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_reset_2d_state(renderer_);
        renderer_set_clear_colour(renderer_, 0);
        cmd_sprite_draw(GRADIENT, 0, 0);
        cmd_sprite_draw(GRADIENT, 40, 0);
        ASSERT_EQ(sprite_batch_pending(), 2);
        c.act();
        EXPECT_EQ(sprite_batch_pending(), c.left_pending);
        screen_target_end(renderer_);
        renderer_reset_2d_state(renderer_);
        gl_state_disable(GL_CAP_DEPTH_TEST);
        if (std::string(c.name) == "frame clear" || std::string(c.name) == "2D reset") continue;
        // The sprite landed on the window (the reset and the frame clear clear it again).
        if (std::string(c.name) != "clear colour") {
            EXPECT_NE(at(45, 5), 0u);
        }
    }
    background_clear(renderer_, 3);
}

// A new batch starts whenever the texture, the filter or the form changes; runs of equal blits
// stay in one batch.
TEST_F(SpriteBatchTest, BatchesBreakWhereTextureFilterOrFormChange) {
    renderer_set_clear_colour(renderer_, 0);
    cmd_sprite_draw(GRADIENT, 0, 0);
    cmd_sprite_draw(GRADIENT, 10, 0);
    cmd_anim_frame_draw(ANIMATION, 1, 0, 0);  // another texture
    EXPECT_EQ(sprite_batch_pending(), 1);
    cmd_anim_frame_draw(ANIMATION, 2, 20, 0);
    EXPECT_EQ(sprite_batch_pending(), 2);
    cmd_anim_frame_draw_stretched(ANIMATION, 2, 20, 0, 10, 10);  // a fan
    EXPECT_EQ(sprite_batch_pending(), 1);
    cmd_anim_frame_draw_rotated(ANIMATION, 2, 20, 0, 45.0, 1.0);
    EXPECT_EQ(sprite_batch_pending(), 2);
    cmd_smoothing_set(0);  // only stored; the next blit starts a batch with the new filter
    EXPECT_EQ(sprite_batch_pending(), 2);
    cmd_anim_frame_draw_rotated(ANIMATION, 2, 20, 0, 45.0, 1.0);
    EXPECT_EQ(sprite_batch_pending(), 1);
    cmd_colour_key_set(0x00FF00);  // sprites took their keys at load: no break
    cmd_anim_frame_draw_rotated(ANIMATION, 3, 20, 0, 45.0, 1.0);
    EXPECT_EQ(sprite_batch_pending(), 2);
    cmd_sprite_draw(99, 0, 0);  // a free number draws nothing and keeps the batch
    EXPECT_EQ(sprite_batch_pending(), 2);
    sprite_batch_flush();
    EXPECT_EQ(sprite_batch_pending(), 0);
    // The texture state a plain draw leaves: repeat wrapping, as a quad draw leaves it.
    cmd_sprite_draw(GRADIENT, 0, 0);
    sprite_batch_flush();
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    cmd_sprite_draw_stretched(GRADIENT, 0, 0, 5, 5);
    sprite_batch_flush();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(bound_sprite, GRADIENT);
}

// Runs of rectangles and of plain polygons of one sprite share a batch; an alpha, sprite or
// filter change, a coloured polygon or any blit ends it.
TEST_F(SpriteBatchTest, RunsOfRectanglesAndPlainPolygonsShareABatch) {
    auto plain_polygon = [](int32_t sprite, int32_t colour) {
        cmd_polygon_begin(sprite, 0);
        for (int c = 0; c < 4; ++c) cmd_polygon_vertex(c * 3, c % 2 * 5, c, c, colour);
        cmd_polygon_end();
    };
    renderer_set_clear_colour(renderer_, 0);
    cmd_rect_fill(0, 0, 5, 5, 0xFFFFFF);
    cmd_rect_fill(9, 0, -5, 5, 0xFFFFFF);
    cmd_rect_fill(0, 0, 5, 5, 0x00FFFF);  // another colour, in the same draw
    cmd_rect_fill(0, 0, 5, 5, renderer_->colour_key);
    EXPECT_EQ(sprite_batch_pending(), 4);
    cmd_blend_mode_set(-0.5);  // another alpha
    cmd_rect_fill(0, 0, 5, 5, 0x00FFFF);
    cmd_rect_fill(0, 0, 5, 5, 0x00FFFF);
    EXPECT_EQ(sprite_batch_pending(), 2);
    cmd_blend_mode_set(-1.0);
    plain_polygon(GRADIENT, 0xFFFFFF);
    plain_polygon(GRADIENT, 0xFFFFFF);
    plain_polygon(GRADIENT, 0xFFFFFF);
    EXPECT_EQ(sprite_batch_pending(), 3);
    plain_polygon(ODD, 0xFFFFFF);
    EXPECT_EQ(sprite_batch_pending(), 1);
    cmd_smoothing_set(0);
    plain_polygon(ODD, 0xFFFFFF);
    EXPECT_EQ(sprite_batch_pending(), 1);
    plain_polygon(ODD, 0x80FF80);  // vertex colours: drawn at once
    EXPECT_EQ(sprite_batch_pending(), 0);
    plain_polygon(ODD, 0xFFFFFF);
    cmd_sprite_draw(ODD, 0, 0);
    EXPECT_EQ(sprite_batch_pending(), 1);
    cmd_rect_fill(0, 0, 5, 5, 0x00FFFF);
    EXPECT_EQ(sprite_batch_pending(), 1);
    // The state a run of rectangles leaves, as the shared fan left it: white at the global
    // alpha, texturing off, the texture still bound clamped at its edges.
    sprite_batch_flush();
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
    EXPECT_EQ(bound_sprite, -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

// Blits left pending when their renderer goes are dropped with its context, never drawn into
// the next one.
TEST_F(SpriteBatchTest, PendingBlitsDoNotOutliveTheirContext) {
    cmd_sprite_draw(GRADIENT, 0, 0);
    ASSERT_EQ(sprite_batch_pending(), 1);
    engine_renderer = nullptr;
    delete renderer_;
    renderer_ = nullptr;
    EXPECT_EQ(sprite_batch_pending(), 0);
    GlWindowTest::SetUp();
    ASSERT_NE(renderer_, nullptr);
    engine_renderer = renderer_;
    renderer_reset_2d_state(renderer_);
    renderer_set_clear_colour(renderer_, 0);
    EXPECT_EQ(at(5, 5), 0u);
}
