#pragma once
// The clock's colour code: hue index in the high nibble (0..15, the picker
// offers 0..12), brightness in the low nibble (0..15). Code 0 means "off"
// for the elements that may be switched off.

#include <array>
#include <cstdint>

// Screen colours by hue index, as 0xRRGGBB. Entries 12..15 are white.
extern const std::array<uint32_t, 16> HueColors;

// The screen colour (0xRRGGBB) of a code; it depends on the hue alone.
uint32_t ColorCodeToRgb(uint8_t code);
