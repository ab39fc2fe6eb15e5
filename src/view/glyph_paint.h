// Text painted with real fonts into image pixels.
//
// Layout decides where a run of text goes (text_metrics.h); this draws it the
// way a window system would draw it with the face's font: fontconfig finds
// the file (font_match.h), FreeType renders each glyph as an 8-bit coverage
// map, and the coverage blends the text colour into the pixels.  The
// reference point is the top left of the line cell, so a caller places lines
// by their painted height alone.
//
// Opened FreeType faces are kept between paints, one per font name and
// style (at most a few dozen); they are never handed to the collector.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/image.h"
#include "view/window_list.h"

namespace vanto::view {

// A rectangle of pixels: x1, y1 included, x2, y2 excluded.
struct PixelBox {
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Ascent (baseline below the top of the line) and the painted line height
// of a font, in pixels; false when the font cannot be loaded.
bool font_line_metrics(const FaceFont& font, int* ascent, int* height);
// Width of the text as the font draws it: the sum of its glyph advances.
int64_t font_text_width(const FaceFont& font, const char* text, std::size_t n);
// Paints the text with its line cell's top left at (x, y), in the colour,
// touching only pixels inside both the image and the box.  Bytes are
// Latin-1; control characters draw nothing.
void paint_text(ImageRecord* img, const PixelBox& box, const FaceFont& font, int64_t x, int64_t y,
                const char* text, std::size_t n, uint8_t r, uint8_t g, uint8_t b);

}  // namespace vanto::view
