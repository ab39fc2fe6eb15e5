// Text metrics: the character width model.
//
// Layout never asks the font for widths.  Every width and line height comes
// from two fixed tables of character widths scaled by the face's font size,
// with one width for every character of a fixed-pitch font.  That keeps
// layout identical on every machine and with or without a display; the
// renderer wraps and aligns text with the same model, and only the height of
// a painted line comes from the real font (font_match.h).
//
// The natives `size-text`, `textinfo`, `caret-to-offset` and
// `offset-to-caret` are built on these functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto::view {

struct TextModel {
    int64_t size = 12;    // font/size when an integer above 0, else 12
    bool fixed = false;   // font/name mentions courier, fixed or mono
};

// The model of a face's font (defaults for a face without one).
TextModel text_model(const Value& face);
// Width of one character.
int64_t char_width(const TextModel& m, uint8_t ch);
// Width of a run: the first character whole, each later one 2 pixels
// narrower (characters overlap by their side bearings).
int64_t run_width(const TextModel& m, const uint8_t* text, std::size_t n);
// Height of one line of text.
int64_t line_height(const TextModel& m);
// para/origin plus font/offset of a face.
void text_origin(const Value& face, int64_t& x, int64_t& y);

// The measurements the natives give, on plain values, for the renderer and
// the unit tests.
Value size_text(const Value& face);
Value caret_to_offset(const Value& face, const Value& offset);
Value offset_to_caret(const Value& face, const Value& offset);
void textinfo(const Value& face, const Value& line_info, const Value& line);

}  // namespace vanto::view
