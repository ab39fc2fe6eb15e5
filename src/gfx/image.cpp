// Image records and the pixel operations the renderers share.
#include "gfx/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/error.h"
#include "core/series.h"

namespace vanto {

bool image_size_ok(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE && w * h <= IMAGE_MAX_PIXELS;
}

namespace {

ImageRecord* new_record(int64_t w, int64_t h, bool cleared) {
    if (!image_size_ok(w, h)) raise_no_memory();
    // The record holds a pointer the collector must follow; the pixels hold
    // none, so they come from memory it does not scan.
    auto* img = mem_new<ImageRecord>();
    const std::size_t bytes = static_cast<std::size_t>(w * h) * 4;
    img->pixels = static_cast<uint32_t*>(cleared ? mem_alloc_atomic(bytes) : mem_alloc_bytes(bytes));
    img->width = static_cast<int32_t>(w);
    img->height = static_cast<int32_t>(h);
    return img;
}

}  // namespace

ImageRecord* image_record_new(int64_t w, int64_t h) { return new_record(w, h, true); }

ImageRecord* image_record_new_unset(int64_t w, int64_t h) { return new_record(w, h, false); }

Value image_value(ImageRecord* img) {
    Value v = make_typed(T_IMAGE);
    v.image = img;
    return v;
}

Value make_image_value(int64_t w, int64_t h) { return image_value(image_record_new(w, h)); }

ImageRecord* image_record(const Value& v) { return v.type == T_IMAGE ? v.image : nullptr; }

Value image_from_pixels(int64_t w, int64_t h, const uint8_t* rgba) {
    if (!image_size_ok(w, h) || !rgba) return make_none();
    ImageRecord* img;
    try {
        img = image_record_new_unset(w, h);
    } catch (...) {
        // Running out of memory here gives none, as a failed decode does.
        return make_none();
    }
    std::memcpy(img->pixels, rgba, static_cast<std::size_t>(w * h) * 4);
    return image_value(img);
}

PixelClip& pixel_clip() {
    static PixelClip clip;
    return clip;
}

void image_set_pixel(ImageRecord* img, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (!img || !img->pixels || x < 0 || y < 0 || x >= img->width || y >= img->height) return;
    const PixelClip& clip = pixel_clip();
    if (clip.on && (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2)) return;
    img->pixels[y * img->width + x] = pack_pixel(r, g, b, 0);
}

namespace {

uint8_t blend_byte(double o, uint8_t src, uint8_t dst) {
    // Both terms are non-negative, so adding 0.5 and truncating rounds half
    // away from zero.
    return static_cast<uint8_t>(o * src + (1 - o) * dst + 0.5);
}

// i * n / d for 0 <= i < d, without overflow whatever the requested size.
int64_t scaled_index(int64_t i, int64_t n, int64_t d) {
    return static_cast<int64_t>(static_cast<__int128>(i) * n / d);
}

}  // namespace

void image_composite(ImageRecord* dst, const ImageRecord* src, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!dst || !src || !dst->pixels || !src->pixels) return;
    const int64_t sw = src->width, sh = src->height;
    if (w < 1) w = sw;
    if (h < 1) h = sh;
    if (w < 1 || h < 1) return;
    // Only the rows and columns that land inside the destination are visited,
    // so a huge requested size costs no more than the destination's area.
    const int64_t i0 = std::max<int64_t>(0, -y), i1 = std::min<int64_t>(h, int64_t{dst->height} - y);
    const int64_t j0 = std::max<int64_t>(0, -x), j1 = std::min<int64_t>(w, int64_t{dst->width} - x);
    for (int64_t i = i0; i < i1; i++) {
        const uint32_t* srow = src->pixels + scaled_index(i, sh, h) * sw;
        uint32_t* drow = dst->pixels + (y + i) * dst->width;
        for (int64_t j = j0; j < j1; j++) {
            const uint32_t s = srow[scaled_index(j, sw, w)];
            const uint8_t a = pixel_alpha(s);
            if (a == 255) continue;
            uint32_t& d = drow[x + j];
            if (a == 0) {
                d = s;
                continue;
            }
            const double o = 1 - a / 255.0;
            d = pack_pixel(blend_byte(o, pixel_red(s), pixel_red(d)), blend_byte(o, pixel_green(s), pixel_green(d)),
                           blend_byte(o, pixel_blue(s), pixel_blue(d)), blend_byte(o, a, pixel_alpha(d)));
        }
    }
}

}  // namespace vanto

namespace vanto {

namespace {

int64_t side(int64_t n) { return n < 1 ? 1 : n; }

}  // namespace

Value make_image_from_spec(const Value& spec) {
    switch (spec.type) {
        case T_IMAGE: return spec;
        case T_PAIR: return make_image_value(side(spec.pair.x), side(spec.pair.y));
        case T_INTEGER: return make_image_value(side(spec.integer), side(spec.integer));
        case T_BLOCK: break;
        default: return make_image_value(1, 1);
    }
    const Series* s = spec.series;
    const int32_t at = spec.index < 0 ? 0 : spec.index;
    const Value* items = series_cells(s) + at;
    const int64_t count = s->tail > at ? s->tail - at : 0;
    int64_t w = 1, h = 1;
    if (count > 0 && items[0].type == T_PAIR) w = side(items[0].pair.x), h = side(items[0].pair.y);
    else if (count > 0 && items[0].type == T_INTEGER) w = h = side(items[0].integer);
    Value out = make_image_value(w, h);
    if (count < 2 || items[1].type != T_TUPLE) return out;
    uint8_t alpha = items[1].tuple_len >= 4 ? items[1].tuple[3] : 0;
    if (count > 2 && items[2].type == T_INTEGER) alpha = static_cast<uint8_t>(items[2].integer);
    const uint32_t fill = pack_pixel(items[1].tuple[0], items[1].tuple[1], items[1].tuple[2], alpha);
    std::fill_n(out.image->pixels, int64_t{w} * h, fill);
    return out;
}

}  // namespace vanto
