// Rendering a face object into an image without any window system.
//
// `to image! face` paints the face and its pane children into a new image
// with a small software renderer: background colour, the face's image (with
// the `colorize` effect), the `draw` effect, a one-pixel edge, centred text in
// the bitmap font, then the pane children composited at their offsets.  Fields
// that are missing or of another type fall back to defaults; nothing is
// raised by the renderer itself (making an image beyond the size limits of
// image.h raises "no-memory" as everywhere else).
#pragma once

#include "core/value.h"

namespace vanto {

// Faces nested this deep below the converted one are not drawn.
constexpr int FACE_DEPTH_LIMIT = 9;

// The image of a face at a nesting depth (0 for the face converted); none for
// a value that is not an object or at the depth limit.
Value face_to_image(const Value& face, int depth = 0);

// The draw block of a face's `effect`: in a block, the first word `draw`
// (not the last value) followed by a block, or by a word, get-word or
// lit-word whose value is a block; in an object, its `draw` field when that
// is a block.  False when there is none.  Shared with the window renderer.
bool effect_draw_block(const Value& effect, Value* block);

}  // namespace vanto
