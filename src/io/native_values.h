// Values as C sees them: the conversions struct fields and routine
// arguments share.
#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/series.h"
#include "core/value.h"

namespace vanto {

// The low 32 bits of a decimal truncated toward zero; a value with no
// integer part to speak of (NaN, infinity) gives 0 rather than whatever the
// processor makes of an out-of-range conversion.
inline int32_t low32_of_decimal(double d) {
    if (!std::isfinite(d)) return 0;
    double wrapped = std::fmod(std::trunc(d), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

// A value as a C int: an integer's low 32 bits, a decimal truncated, a
// char's code, a logic 0 or 1, anything else 0.
inline int32_t native_int32(const Value& v) {
    switch (v.type) {
        case T_INTEGER: return static_cast<int32_t>(static_cast<uint32_t>(v.integer));
        case T_DECIMAL: return low32_of_decimal(v.decimal);
        case T_CHAR: return v.chr;
        case T_LOGIC: return v.logic ? 1 : 0;
        default: return 0;
    }
}

// A value as a C double: a decimal as it is, an integer converted, else 0.
inline double native_double(const Value& v) {
    if (v.type == T_DECIMAL) return v.decimal;
    if (v.type == T_INTEGER) return static_cast<double>(v.integer);
    return 0.0;
}

// The bytes of a byte-series value from its position to the tail (empty
// when the position lies past it).
inline std::string_view text_from_position(const Value& v) {
    const Series* s = v.series;
    if (!s || v.index >= s->tail || v.index < 0) return {};
    return {reinterpret_cast<const char*>(series_bytes(s)) + v.index, static_cast<std::size_t>(s->tail - v.index)};
}

}  // namespace vanto
