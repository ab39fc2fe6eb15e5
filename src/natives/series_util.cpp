#include "natives/series_util.h"

#include <cmath>

#include "core/series.h"
#include "gfx/image.h"
#include "text/mold.h"

namespace vanto {

int64_t image_length(const Value& image) {
    const ImageRecord* img = image.image;
    return img && img->pixels ? int64_t{img->width} * img->height : 0;
}

// The storage a positional value refers to, to tell "same series" apart.
static const void* storage_of(const Value& v) {
    if (v.type == T_IMAGE) return v.image;
    return is_series_type(v.type) ? v.series : nullptr;
}

int64_t part_count(const Value& series, const Value& range) {
    int64_t left = remaining(series);
    int64_t n = left;
    if (integer_arg(range, &n)) {
        // counted from the position
    } else if (is_series_type(range.type)) {
        n = storage_of(range) == storage_of(series) ? int64_t{range.index} - series.index : remaining(range);
    }
    // Any other range leaves the whole rest designated.
    if (n < 0) return 0;
    return n > left ? left : n;
}

std::string_view value_bytes(const Value& v) {
    if (!is_byte_series(v.type) || !v.series) return {};
    int64_t at = clamped_index(v);
    return std::string_view(reinterpret_cast<const char*>(series_bytes(v.series)) + at,
                            static_cast<std::size_t>(v.series->tail - at));
}

void append_formed(Series* out, const Value& v) {
    if (v.type == T_CHAR) {
        series_append_byte(out, v.chr);
    } else if (is_any_string(v.type) && v.type != T_TAG) {
        // The form of these is their own bytes; copying them skips the
        // scratch text a general form would build.  Appending a series to
        // itself is safe: the old data stays valid while it is copied.
        std::string_view bytes = value_bytes(v);
        series_append_bytes(out, bytes.data(), bytes.size());
    } else {
        mold_into(out, v, false);
    }
}

bool integer_arg(const Value& v, int64_t* out) {
    if (v.type == T_INTEGER) {
        *out = v.integer;
        return true;
    }
    if (v.type != T_DECIMAL || std::isnan(v.decimal)) return false;
    // Outside the 64-bit range the conversion is undefined; saturate first.
    constexpr double LIMIT = 9223372036854775807.0;
    if (v.decimal >= LIMIT) *out = INT64_MAX;
    else if (v.decimal <= -LIMIT) *out = INT64_MIN;
    else *out = static_cast<int64_t>(v.decimal);
    return true;
}

}  // namespace vanto
