// Colour conversion between red-green-blue and hue-saturation-value, all
// components bytes (hue 0..255 for 0..360 degrees).
#pragma once
#include <cstdint>

namespace vanto {

struct Hsv {
    uint8_t h, s, v;
};
struct Rgb {
    uint8_t r, g, b;
};

Hsv rgb_to_hsv(uint8_t r, uint8_t g, uint8_t b);
Rgb hsv_to_rgb(uint8_t h, uint8_t s, uint8_t v);

}  // namespace vanto
