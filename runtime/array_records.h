// Plain records that the game keeps in language arrays. Every field is a double so that the
// arrays copy them field by field like any other record of the language.
#pragma once

struct RisingBlock {
    double x;             // left edge, screen pixels
    double y;             // top edge, screen pixels
    double size_divisor;  // drawn 64 / size_divisor pixels square
    double speed;         // pixels risen per frame
    double reserved[2];
};

struct ConfettiPiece {
    double x;
    double y;
    double spin;       // degrees added to the angle each frame
    double fall;       // pixels fallen per frame
    double frame;      // animation frame within the colour
    double angle;      // degrees
    double colour;     // colour row of the confetti strip
    double counter;    // frames since the last animation step
    double direction;  // 0 frames count up, 1 down
    double reserved[2];
};

static_assert(sizeof(RisingBlock) == 6 * sizeof(double), "RisingBlock is 6 doubles");
static_assert(sizeof(ConfettiPiece) == 11 * sizeof(double), "ConfettiPiece is 11 doubles");
