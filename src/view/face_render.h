// Painting faces into RGBA buffers for the window layer.
//
// The window layer never draws a face itself: it asks for a finished buffer
// of pixels (row by row, width * 4 bytes a row, in the byte order of image
// pixels: red, green, blue, transparency) and shows it.  So canvases,
// owner-drawn buttons and window backgrounds are testable without a display,
// and the pieces they share with `to image!` (the draw dialect, images) are
// the same code.
//
// A canvas paints, in order: the window background behind it (only for the
// canvas itself, not for faces nested in it), its colour, a vertical
// gradient, an arrow, its draw block, a one-pixel edge, its image, its text
// laid out with the text width model and drawn with the real font, then its
// pane children, each at its offset and clipped to its own size.  Missing or
// mistyped face fields fall back to defaults; nothing here raises, and errors
// of script code called on the way (feel/redraw, an iterated pane) are
// caught and reported by the feel call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.h"
#include "gfx/image.h"
#include "view/window_list.h"

namespace vanto::view {

// A paint's pixels.  Buffers are made for every paint and are large (a
// full window is megabytes), so their storage goes back to a small pool when
// they end and the next paint takes it from there: fresh pages from the
// system cost more than painting into them.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes; the fourth byte is 0 (opaque) once painted

    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = default;
    PixelBuffer(PixelBuffer&&) = default;
    PixelBuffer& operator=(const PixelBuffer&) = default;
    PixelBuffer& operator=(PixelBuffer&&) = default;
    ~PixelBuffer();

    // w by h pixels, all bytes 0.
    void resize(int w, int h);
    void fill(uint8_t r, uint8_t g, uint8_t b);
    // The buffer seen as image pixels, for the shared pixel code.  Valid until
    // the next resize.
    ImageRecord record();
};

// Faces nested below this render depth do not paint their panes.
constexpr int RENDER_DEPTH_LIMIT = 10;
// An iterated pane function is asked for at most this many faces per paint.
constexpr int ITERATED_PANE_LIMIT = 600;

// The face of a canvas control (kinds 0, 6, 7), over the whole buffer.
void render_face_into(PixelBuffer& buf, const ControlEntry& c);
// An owner-drawn button (kind 1), over the whole buffer; `pressed` while the
// mouse holds it down, `disabled` greys it.
void render_button_into(PixelBuffer& buf, const ControlEntry& c, bool pressed, bool disabled = false);
// Rows first_row .. first_row + buf.height of a window face's background,
// for a window whose client area is total_height high.
void render_window_background(PixelBuffer& buf, const Value& window_face, int first_row, int total_height);

// One painted line of a face's text: its top left in face coordinates.
struct TextLine {
    int64_t x, y;
    std::string text;
};
// Where a canvas face of width w and height h puts the lines of its text:
// tabs expanded, wrapped and aligned by the text width model, lines as high
// as the entry's real font paints them.
std::vector<TextLine> layout_face_text(const ControlEntry& c, const std::string& text, int64_t w, int64_t h);

// Blends an image, stretched (nearest pixel) to w by h, onto the buffer at
// (x, y): fully transparent pixels leave the buffer alone, opaque ones
// replace it, the rest mix in proportion.
void blend_image_into(PixelBuffer& buf, const ImageRecord* img, int64_t x, int64_t y, int64_t w, int64_t h);

}  // namespace vanto::view
