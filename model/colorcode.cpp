#include "model/colorcode.h"

// The picker offers hue 0..12 only, but a clock or a profile may hold 13..15;
// those still need a screen colour, and show as white like 12.
const std::array<uint32_t, 16> HueColors = {
    0xFF0000, // red
    0xFFBF00, // amber
    0xFFFF00, // yellow
    0xCBFE01, // yellow-green
    0x00FF00, // green
    0x01FE99, // spring green
    0x00FFFF, // cyan
    0x00A6FF, // azure
    0x0039FF, // blue
    0x7900FF, // violet
    0xFF00FF, // magenta
    0xFF006C, // rose
    0xFFFFFF, // white
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};

// The brightness nibble is ignored: the panels on screen tell the hue only.
uint32_t ColorCodeToRgb(uint8_t code) {
    return HueColors[code >> 4];
}
