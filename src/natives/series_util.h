// Helpers shared by the series natives (navigation, modification, searching).
//
// A series value is a datatype, a position and a storage (a Series, or the
// ImageRecord of an image).  Another reference may have shortened the series
// since this value was made, so a position can lie past the tail; every
// helper here clamps instead of trusting it, and callers that read elements go
// through them rather than through the raw index.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/series.h"
#include "core/value.h"

namespace vanto {

// These few run on every call of a series native, so they are inline; the
// image case alone is out of line.

// string!, binary!, file!, url!, email!, issue!, tag!: series of bytes.
inline bool is_byte_series(int type) { return type == T_BINARY || is_any_string(type); }
// Pixels of an image, 0 without pixels.
int64_t image_length(const Value& image);
// Elements of a positional value's storage: pixels of an image (0 without pixels), else the tail; 0 for other types.
inline int64_t storage_length(const Value& v) {
    if (v.type == T_IMAGE) return image_length(v);
    if (!is_series_type(v.type) || !v.series) return 0;
    return v.series->tail;
}
// The value's position clamped to 0..storage_length.
inline int64_t clamped_index(const Value& v) {
    int64_t len = storage_length(v);
    if (v.index < 0) return 0;
    return v.index > len ? len : v.index;
}
// Elements from the position to the tail; 0 at or past the tail.
inline int64_t remaining(const Value& v) { return storage_length(v) - clamped_index(v); }
// Elements a /part range designates from the position of `series`, limited to what remains.
int64_t part_count(const Value& series, const Value& range);
// The bytes of a byte-series value from its position to its tail (empty for other types).
std::string_view value_bytes(const Value& v);
// Append the formed text of v to a byte series (an any-string but tag! by its bytes, a char! as one byte).
void append_formed(Series* out, const Value& v);
// An offset or index argument: integer as is, decimal truncated (saturating); false for other types.
bool integer_arg(const Value& v, int64_t* out);
// ASCII-only case mapping; other bytes stay.
inline uint8_t ascii_lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
inline uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace vanto
