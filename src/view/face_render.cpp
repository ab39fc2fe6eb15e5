// Plain background colours behind canvases, buttons and windows.
#include "view/face_render.h"

namespace vanto::view {

namespace {

// Colours used when a face names none.
constexpr uint8_t WINDOW_FILL[3] = {224, 224, 224};
constexpr uint8_t BUTTON_FILL[3] = {212, 208, 200};

void fill_with(PixelBuffer& buf, const Value& color, const uint8_t* fallback) {
    if (color.type == T_TUPLE && color.tuple_len >= 3)
        buf.fill(color.tuple[0], color.tuple[1], color.tuple[2]);
    else
        buf.fill(fallback[0], fallback[1], fallback[2]);
}

}  // namespace

void PixelBuffer::resize(int w, int h) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

void PixelBuffer::fill(uint8_t r, uint8_t g, uint8_t b) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
}

void render_face_into(PixelBuffer& buf, const ControlEntry& c) {
    // The window's colour shows behind a canvas; the face's own colour
    // covers it when it has one.
    Value window_face = c.owner ? c.owner->face : make_none();
    fill_with(buf, face_get(window_face, "color"), WINDOW_FILL);
    Value color = face_get(c.face, "color");
    if (color.type == T_TUPLE) fill_with(buf, color, WINDOW_FILL);
}

void render_button_into(PixelBuffer& buf, const ControlEntry& c, bool) {
    fill_with(buf, face_get(c.face, "color"), BUTTON_FILL);
}

void render_window_background(PixelBuffer& buf, const Value& window_face, int, int) {
    fill_with(buf, face_get(window_face, "color"), WINDOW_FILL);
}

}  // namespace vanto::view
