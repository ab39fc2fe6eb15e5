// Painting faces into RGBA buffers for the window layer.
//
// The window layer never draws a face itself: it asks for a finished buffer
// of R, G, B, A bytes (row by row, width * 4 bytes a row) and shows it.  So
// canvases, owner-drawn buttons and window backgrounds look the same on
// screen as in an image made from the face, and all of it is testable
// without a display.
//
// What is here paints only the plain background colours; the full face
// renderer (images, effects, edges, text) takes these entry points over.
#pragma once
#include <cstdint>
#include <vector>

#include "core/value.h"
#include "view/window_list.h"

namespace vanto::view {

struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    void resize(int w, int h);
    void fill(uint8_t r, uint8_t g, uint8_t b);
};

// The face of a canvas control (kinds 0, 6, 7), over the whole buffer.
void render_face_into(PixelBuffer& buf, const ControlEntry& c);
// An owner-drawn button (kind 1), over the whole buffer; `pressed` while the
// mouse holds it down.
void render_button_into(PixelBuffer& buf, const ControlEntry& c, bool pressed);
// Rows first_row .. first_row + buf.height of a window face's background,
// for a window whose client area is total_height high.
void render_window_background(PixelBuffer& buf, const Value& window_face, int first_row, int total_height);

}  // namespace vanto::view
