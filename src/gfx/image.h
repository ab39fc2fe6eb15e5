// Images: the pixels behind image! values, and the pixel-level operations
// every software renderer shares.
//
// An image! cell holds an `ImageRecord*` and a 0-based pixel position (the
// cell's `index`); copies of the cell share the record, so a change through
// one is seen by all.  Records and their pixel arrays come from the
// collector's heap (core/alloc.h) and are reclaimed when no cell refers to
// them any more.
//
// Pixel format.  A pixel is four bytes in memory: red, green, blue, alpha.
// The fourth byte is TRANSPARENCY, not opacity: 0 is fully opaque, 255 fully
// transparent.  Read as a little-endian uint32_t (as `pixels` is typed) that is
//     pixel = red | green << 8 | blue << 16 | alpha << 24
// so `pack_pixel`/`pixel_red`... below are the only way code should build or
// take apart a pixel.  A fresh image is all zero bytes: opaque black.
//
// Size limit.  No side may exceed IMAGE_MAX_SIDE and no image may hold more
// than IMAGE_MAX_PIXELS pixels (128 MiB of pixels).  Every maker checks it
// before allocating, and the picture decoder checks a file's header against
// it before decoding, so a hostile size can neither exhaust memory nor
// overflow a width*height product.
//
// Renderers (the draw dialect, face-to-image, later the GUI canvases) work on
// plain records: they take an `ImageRecord*` from a value with
// `image_record`, draw with the functions below or write `pixels` directly,
// and never reallocate a record's pixels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto {

struct ImageRecord {
    int32_t width;      // pixels per row, at least 1 for every image the system makes
    int32_t height;     // number of rows, at least 1
    uint32_t* pixels;   // width * height pixels, row by row from the top; owned by the record
};

constexpr int32_t IMAGE_MAX_SIDE = 32768;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t{1} << 25;  // 32 Mi pixels

// ---- pixels ----------------------------------------------------------------

inline uint32_t pack_pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t transparency = 0) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{transparency} << 24;
}
inline uint8_t pixel_red(uint32_t p) { return static_cast<uint8_t>(p); }
inline uint8_t pixel_green(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
inline uint8_t pixel_blue(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
inline uint8_t pixel_alpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }  // transparency

// ---- records and values ----------------------------------------------------

// True when a w by h image is within the limits above (both sides >= 1).
bool image_size_ok(int64_t w, int64_t h);
// A new record of w by h opaque black pixels.  Raises the script error
// "no-memory" when the size is beyond the limits or the heap is exhausted;
// callers pass sides already raised to at least 1.
ImageRecord* image_record_new(int64_t w, int64_t h);
// As image_record_new, but the pixels are left unset: for callers that
// write every pixel straight away (decoders, copies).
ImageRecord* image_record_new_unset(int64_t w, int64_t h);
// An image! value at position 0 on a new record of w by h opaque black pixels
// (raises as image_record_new).
Value make_image_value(int64_t w, int64_t h);
// An image! value at position 0 referring to an existing record.
Value image_value(ImageRecord* img);
// The record of an image! value; null for any other value.
ImageRecord* image_record(const Value& v);
// An image! value holding a copy of w*h pixels given as RGBA bytes in the
// stored format (fourth byte transparency); none when a side is not positive,
// the size is beyond the limits or memory runs out.
Value image_from_pixels(int64_t w, int64_t h, const uint8_t* rgba);

// `make image!` of a spec: a pair or integer size, an image (given back), or
// a block of size, fill colour and transparency; anything else 1 by 1.
// Sides below 1 become 1; sizes beyond the limits raise "no-memory".
Value make_image_from_spec(const Value& spec);

// ---- pixel operations shared by the renderers ------------------------------

// The clip rectangle of the draw run in progress.  set pixel (and so write
// text, flood fills and gradients) ignores writes outside it while `on` is
// set; the draw dialect turns it on and off, and it is off outside a run.
// Bounds are inclusive.
struct PixelClip {
    bool on = false;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
PixelClip& pixel_clip();

// Writes the colour, opaque, at (x, y); ignored outside the image or the clip.
void image_set_pixel(ImageRecord* img, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b);
// Draws src scaled (nearest neighbour) to w by h onto dst with its top left at
// (x, y), blending by the source's transparency (transparency included).  w or
// h below 1 means the source's own width or height.  Not clipped by the draw
// clip, only by dst's bounds.
void image_composite(ImageRecord* dst, const ImageRecord* src, int64_t x, int64_t y, int64_t w, int64_t h);

// ---- the built-in bitmap font ------------------------------------------------

// Glyph cells: 8 rows of 8 bits (bit 7 leftmost); glyphs use 5 columns and 7
// rows plus a descender row.  A character advances GLYPH_ADVANCE pixels and a
// line is LINE_HEIGHT pixels, both times the text scale.
constexpr int GLYPH_ADVANCE = 6;
constexpr int GLYPH_HEIGHT = 8;
constexpr int LINE_HEIGHT = 9;
constexpr int TEXT_SCALE_MAX = 8;
// The 8 row bytes of the glyph of code 32..127; null for any other code.
const uint8_t* bitmap_glyph(int code);
// Writes len bytes of text with its top left at (x, y), each glyph pixel an
// s by s block (s limited to 1..TEXT_SCALE_MAX) set with image_set_pixel.  A
// line feed returns to x and moves down LINE_HEIGHT*s; codes outside 32..126
// draw nothing but advance like any character.
void image_write_text(ImageRecord* img, int64_t x, int64_t y, const char* text, std::size_t len, int scale,
                      uint8_t r, uint8_t g, uint8_t b);

// ---- codecs (image_codec.cpp) -------------------------------------------------

// Decodes picture bytes (PNG, JPEG, GIF, BMP and whatever else stb_image
// reads) into an image! value; none when they are not a picture, are damaged
// or describe an image beyond the size limits.
Value decode_image_bytes(const uint8_t* bytes, std::size_t len);
// True when the bytes start like a picture file the decoder knows.
bool looks_like_image(const uint8_t* bytes, std::size_t len);
// The PNG file of an image (8-bit RGBA, unfiltered rows, one IDAT, zlib level
// 6) appended to out; false when img is null or empty or compression fails.
bool encode_png(const ImageRecord* img, Series* out);
// Writes the PNG file of an image; false when encoding or writing fails.
bool write_png_file(const char* path, const ImageRecord* img);

}  // namespace vanto
