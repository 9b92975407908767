#pragma once
// How readable a text colour is on a background, by the contrast ratio of
// the Web Content Accessibility Guidelines (1:1 to 21:1; 4.5:1 is the least
// for normal text), and the choice of a text colour that reaches it. Colours
// are 0xRRGGBB.

#include <cstdint>
#include <initializer_list>

constexpr double ReadableContrast = 4.5;

double ContrastRatio(uint32_t a, uint32_t b);
// Black or white, whichever stands out more from `background`.
uint32_t TextColorOn(uint32_t background);
// The first of `candidates` readable on `background`; when none is, the one
// that comes closest.
uint32_t ReadableColor(uint32_t background, std::initializer_list<uint32_t> candidates);
