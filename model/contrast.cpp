/*
 * Chooses legible text colours by contrast ratio, from 1 (equal) to 21 (black on white), computed
 * from the relative luminance of both colours.
 */
#include "model/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Channel(uint32_t value) {
    const double c = value / 255.0;
    // Undoes the sRGB gamma, since luminance weights apply to linear light only.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
    return 0.2126 * Channel((rgb >> 16) & 0xFF) + 0.7152 * Channel((rgb >> 8) & 0xFF) +
           0.0722 * Channel(rgb & 0xFF);
}

} // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t TextColorOn(uint32_t background) {
    constexpr uint32_t black = 0x000000;
    constexpr uint32_t white = 0xFFFFFF;
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

// Candidates stand in order of preference: the first to reach ReadableContrast wins, even over a
// stronger later one. Otherwise the strongest is returned, or black or white for an empty list.
uint32_t ReadableColor(uint32_t background, std::initializer_list<uint32_t> candidates) {
    uint32_t best = TextColorOn(background);
    double bestRatio = 0;
    for (uint32_t c : candidates) {
        const double ratio = ContrastRatio(c, background);
        if (ratio >= ReadableContrast) return c;
        if (ratio > bestRatio) {
            best = c;
            bestRatio = ratio;
        }
    }
    return best;
}
