// Rising blocks, confetti and the game's text writer.
#include "game/decorations.h"

#include "game/game_state.h"
#include "gfx2d/gfx2d.h"
#include "runtime/random.h"

void rising_block_spawn() {
    RisingBlock b{};
    b.x = random_int(800);
    b.y = random_int(550);
    b.size_divisor = random_int(4) + 1;
    b.speed = random_int(3) + 1;
    array_push_rising_block(&rising_blocks, b);
}

void rising_blocks_update() {
    for (int32_t i = 0; i < rising_blocks.d0; ++i) {
        RisingBlock& b = *array_element_rising_block(&rising_blocks, i);
        b.y = b.y - b.speed;
        if (b.y < -64) {
            b.x = random_int(800);
            b.y = 500;
            b.size_divisor = random_int(4) + 1;
            b.speed = random_int(3) + 1;
        }
        // The image's top-left 64 x 64 pixels scaled to s x s.
        const double s = 64 / b.size_divisor;
        cmd_polygon_begin(SPRITE_BLOCK, 0);
        cmd_polygon_vertex(b.x + s, b.y, 64, 0, 0xFFFFFF);
        cmd_polygon_vertex(b.x, b.y, 0, 0, 0xFFFFFF);
        cmd_polygon_vertex(b.x, b.y + s, 0, 64, 0xFFFFFF);
        cmd_polygon_vertex(b.x + s, b.y + s, 64, 64, 0xFFFFFF);
        cmd_polygon_end();
    }
}

void confetti_spawn() {
    ConfettiPiece p{};
    p.x = random_int(790) + 5;
    p.y = random_int(470) - 5;
    p.frame = random_int(5);
    p.fall = random_int(3) + 2;
    p.spin = random_int(20) - 10;
    p.colour = random_int(6);
    p.angle = 0;
    p.counter = 0;
    p.direction = 0;
    array_push_confetti(&confetti, p);
}

void confetti_update() {
    for (int32_t i = 0; i < confetti.d0; ++i) {
        ConfettiPiece& p = *array_element_confetti(&confetti, i);
        // Unfiltered, so the small frames stay crisp; the next frame's 2D reset turns it back on.
        cmd_smoothing_set(0);
        p.x = p.x + random_int(6) - 3;
        p.y = p.y + p.fall;
        if (p.y > 480) {
            p.x = random_int(790) + 5;
            p.y = -10;
            p.frame = random_int(5);
        }
        p.angle = p.angle + p.spin;
        if (p.counter + 1 <= 2) {
            p.counter = p.counter + 1;
        } else {
            if (p.direction == 0) p.frame = p.frame + 1;
            if (p.direction == 1) p.frame = p.frame - 1;
            p.counter = 0;
        }
        // The frames bounce between 0 and 4.
        if (p.frame > 4) {
            p.frame = 4;
            p.direction = 1;
        }
        if (p.frame < 0) {
            p.frame = 0;
            p.direction = 0;
        }
        cmd_anim_frame_draw_rotated(STRIP_CONFETTI, int32_t(5 * p.colour + p.frame), int32_t(p.x),
                                    int32_t(p.y), p.angle, 1.0);
    }
}

int32_t game_text_draw(double x, double y, const RtString& text, int32_t colour_set,
                       int32_t hidden) {
    for (int32_t i = 0; i < text.length; ++i) {
        if (hidden != 0) continue;
        const int32_t e = int32_t(static_cast<unsigned char>(text.text[i])) - 32;
        cmd_anim_frame_draw(STRIP_FONT, 96 * colour_set + e, int32_t(x + 8 * i), int32_t(y));
        // The glyphs of I, i and l (and less so f and t) are narrow: close the gap after them.
        if (e == 41 || e == 73 || e == 76) x = x - 9;
        if (e == 70 || e == 84) x = x - 4;
    }
    return 0;
}
