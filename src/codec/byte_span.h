// The bytes a codec native works on: those of a string or binary value from
// its position to its tail.
//
// A position may lie past the tail when the series was shortened through
// another reference; such a value has no bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/series.h"

namespace vanto {

struct ByteSpan {
    const uint8_t* data;
    std::size_t size;
};

inline ByteSpan bytes_from(const Series* s, int64_t index) {
    if (index < 0) index = 0;
    if (!s || index >= s->tail) return {nullptr, 0};
    return {series_bytes(s) + index, static_cast<std::size_t>(s->tail - index)};
}

// From the value's position (strings, and every any-string type).
inline ByteSpan bytes_at_position(const Value& v) { return bytes_from(v.series, v.index); }

// The whole series from its head, whatever the position.
inline ByteSpan bytes_from_head(const Value& v) { return bytes_from(v.series, 0); }

}  // namespace vanto
