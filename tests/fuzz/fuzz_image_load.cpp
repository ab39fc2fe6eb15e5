// Fuzz target for the picture loader: any bytes must decode to an image
// within the size limits or give none, without crashing, hanging, touching
// memory out of bounds or allocating beyond the decode budget.  Whatever
// decodes must survive our PNG writer and come back pixel for pixel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/series.h"
#include "gfx/image.h"

namespace {

void start_once() {
    static const bool started = [] {
        vanto::mem_init();
        return true;
    }();
    (void)started;
}

// A fully transparent pixel is stored without colour, so the written file
// reads back the same.
bool same_pixels(const vanto::ImageRecord* a, const vanto::ImageRecord* b) {
    if (a->width != b->width || a->height != b->height) return false;
    return std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->width) * a->height * 4) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    start_once();
    vanto::Value img = vanto::decode_image_bytes(data, size);
    if (img.type == vanto::T_NONE) {
        vanto::mem_release_all();
        return 0;
    }
    if (img.type != vanto::T_IMAGE || !vanto::image_size_ok(img.image->width, img.image->height)) std::abort();
    vanto::Series* png = vanto::series_make(vanto::SER_BYTES, 64);
    if (!vanto::encode_png(img.image, png)) std::abort();
    vanto::Value back = vanto::decode_image_bytes(vanto::series_bytes(png), static_cast<std::size_t>(png->tail));
    if (back.type != vanto::T_IMAGE || !same_pixels(img.image, back.image)) std::abort();
    vanto::mem_release_all();
    return 0;
}
