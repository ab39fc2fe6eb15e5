// rgb-to-hsv and hsv-to-rgb: colours as byte tuples in either model.
//
// Hue is scaled to a byte (0..255 for 0..360 degrees).  A hue of exactly 0
// is reported as 360 degrees, so pure red comes out as 255 while a grey,
// which has no hue, stays 0; the inverse reads both as red.
#include <cmath>

#include "core/native.h"
#include "core/native_registry.h"
#include "gfx/colour.h"

namespace vanto {

Hsv rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double max = std::fmax(r, std::fmax(g, b));
    const double d = max - std::fmin(r, std::fmin(g, b));
    const double s = max > 0 ? d / max : 0;
    double h = 0;
    if (d != 0) {
        if (r == max) h = 60 * (g - b) / d;
        else if (g == max) h = 60 * ((b - r) / d + 2);
        else h = 60 * ((r - g) / d + 4);
        if (h < 0) h += 360;
        if (h == 0) h = 360;
    }
    return {static_cast<uint8_t>(h * 255 / 360), static_cast<uint8_t>(s * 255 + 0.0001),
            static_cast<uint8_t>(max * 255 + 0.0001)};
}

Rgb hsv_to_rgb(uint8_t hue, uint8_t saturation, uint8_t value) {
    const double h = hue * 360.0 / 255, s = saturation / 255.0, v = value / 255.0;
    const double k = v * s;
    const double x = k * (1 - std::fabs(std::fmod(h / 60, 2) - 1));
    const double m = v - k;
    double r, g, b;
    if (h < 60) r = k, g = x, b = 0;
    else if (h < 120) r = x, g = k, b = 0;
    else if (h < 180) r = 0, g = k, b = x;
    else if (h < 240) r = 0, g = x, b = k;
    else if (h < 300) r = x, g = 0, b = k;
    else r = k, g = 0, b = x;
    auto byte = [m](double c) { return static_cast<uint8_t>((c + m) * 255 + 0.5); };
    return {byte(r), byte(g), byte(b)};
}

namespace {

void native_rgb_to_hsv(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (v.type != T_TUPLE) {
        *result = v;
        return;
    }
    Hsv c = rgb_to_hsv(v.tuple[0], v.tuple[1], v.tuple[2]);
    *result = make_tuple(c.h, c.s, c.v);
}

void native_hsv_to_rgb(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (v.type != T_TUPLE) {
        *result = v;
        return;
    }
    Rgb c = hsv_to_rgb(v.tuple[0], v.tuple[1], v.tuple[2]);
    *result = make_tuple(c.r, c.g, c.b);
}

const NativeBinding COLOUR_NATIVES[] = {
    {"rgb-to-hsv", native_rgb_to_hsv},
    {"hsv-to-rgb", native_hsv_to_rgb},
};

}  // namespace

void register_colour_natives() { register_natives(COLOUR_NATIVES); }

}  // namespace vanto
